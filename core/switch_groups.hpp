#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "port_access.hpp"
#include "port_map.hpp"

namespace panneau {

// The three rows of output switches, one per output register.
enum class Group {
    Inter1,  // 2 switches: serial modem control, DTR and RTS
    inter3,  // 4 switches: parallel control, STROBE*, AUTO FEED*, INIT, SELECT IN*
    d7,      // 8 switches: parallel data, D0 to D7
};

inline constexpr std::array<Group, 3> all_groups{Group::Inter1, Group::inter3, Group::d7};

// A switch's state: unset before its first press, then 0 (off) or 1 (on).
using State = std::optional<int>;

constexpr int size_(Group g) {
    switch (g) {
        case Group::Inter1:
            return 2;
        case Group::inter3:
            return 4;
        case Group::d7:
            return 8;
    }
    return 0;
}

constexpr Register register_(Group g) {
    switch (g) {
        case Group::Inter1:
            return Register::modem_control;
        case Group::inter3:
            return Register::parallel_control;
        case Group::d7:
            return Register::data;
    }
    return Register::data;
}

// Where a group's states start among the fourteen.
constexpr int first_one(Group g) {
    switch (g) {
        case Group::Inter1:
            return 0;
        case Group::inter3:
            return 2;
        case Group::d7:
            return 6;
    }
    return 0;
}

// The new state of a pressed switch: 1 when it was 0 or unset, 0 otherwise.
constexpr int toggled_state(State e) {
    return (!e || *e == 0) ? 1 : 0;
}

// A group's byte: bit i set exactly when switch i is 1; unset counts as 0.
std::uint8_t compose_byte(std::span<const State> states);

// The fourteen switch states, and the two steps of a click: the press flips a state, the click
// writes its whole group.
class SwitchGroups {
public:
    // `folder` is the program's folder, without a trailing separator.
    SwitchGroups(const PortMap& ports, PortAccess& access, std::string folder);

    // The press on switch `index` of `groupe`: returns its new state, or nothing (and changes
    // nothing) when the group has no such switch.
    std::optional<int> basculer(Group groupe, int index);
    // The picture file for a state: the folder joined with int_on.dib (1) or int_off.dib (0).
    std::string image_interrupteur(int etat) const;
    // The click on any switch of `groupe`: writes the group's byte, composed anew from all its
    // states, with SORTIE at the group's register of the current port.
    void ecrire_groupe(Group groupe);

    std::span<const State> states(Group groupe) const;

private:
    const PortMap& ports_;
    PortAccess& access_;
    std::string folder_;
    // Inter1 at 0..1, inter3 at 2..5, d7 at 6..13.
    std::array<State, 14> states_{};
};

}  // namespace panneau
