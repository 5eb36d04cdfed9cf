/*
 * Holds the fourteen switch states in one flat array that states() slices by group. basculer flips
 * one state, and ecrire_groupe composes the group's byte from all its states and sends it with
 * SORTIE to the address that ports_ gives for the group's register.
 */
#include "switch_groups.hpp"

#include <cstddef>
#include <filesystem>
#include <utility>

namespace panneau {

std::uint8_t compose_byte(std::span<const State> states) {
    unsigned v = 0;
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (states[i] == 1) {
            // Example: states {1, unset, 1, 0} give 1 + 4 = 5.
            v += 1U << i;
        }
    }
    return static_cast<std::uint8_t>(v);
}

SwitchGroups::SwitchGroups(const PortMap& ports, PortAccess& access, std::string folder)
    : ports_(ports), access_(access), folder_(std::move(folder)) {}

std::span<const State> SwitchGroups::states(Group groupe) const {
    return std::span<const State>(states_).subspan(static_cast<std::size_t>(first_one(groupe)),
                                                   static_cast<std::size_t>(size_(groupe)));
}

std::optional<int> SwitchGroups::basculer(Group groupe, int index) {
    // An index outside the group is refused before it can reach the states of a neighbouring
    // group.
    if (index < 0 || index >= size_(groupe)) {
        return std::nullopt;
    }
    State& etat = states_[static_cast<std::size_t>(first_one(groupe) + index)];
    // An unset switch becomes 1 on its first press.
    etat = toggled_state(etat);
    return etat;
}

std::string SwitchGroups::image_interrupteur(int etat) const {
    return (std::filesystem::path(folder_) / (etat == 1 ? "int_on.dib" : "int_off.dib")).string();
}

void SwitchGroups::ecrire_groupe(Group groupe) {
    access_.SORTIE(compose_byte(states(groupe)), ports_.address(register_(groupe)));
}

}  // namespace panneau
