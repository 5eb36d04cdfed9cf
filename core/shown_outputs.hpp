#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "port_map.hpp"

namespace panneau {

// What the switches show for the outputs that opening or claiming a device changes behind the
// panel's back: DTR and RTS of a serial port (a tty's open raises both), the control register of
// a parallel port (a fresh claim loads 0x0C). The window sets it at every press and every choice
// of port; a backend that has just opened or claimed a device puts those outputs back at once,
// before any other operation on it, and tells `restored`. Read and set from any thread.
class ShownOutputs {
public:
    // The switches of the register at `address` (a serial modem control or parallel control
    // register) now show `value`; any other address is ignored.
    void show(std::int16_t address, std::uint8_t value) {
        if (const auto slot = slot_of(address)) {
            values_[*slot].store(value, std::memory_order_relaxed);
        }
    }
    // What they show (0, all off, until told otherwise).
    std::uint8_t shown(std::int16_t address) const {
        const auto slot = slot_of(address);
        return slot ? values_[*slot].load(std::memory_order_relaxed) : 0;
    }

    // Told each time a backend has put the outputs back: the trace's line, for instance
    // "SORTIE(0x00, 0x3FC) : rétablissement après l'ouverture". Set before any device work.
    std::function<void(const std::string&)> restored{};

private:
    static std::optional<std::size_t> slot_of(std::int16_t address) {
        const auto place = register_place(address);
        if (!place) {
            return std::nullopt;
        }
        if (place->register_ == Register::modem_control) {
            return place->port;
        }
        if (place->register_ == Register::parallel_control) {
            return 3 + place->port;
        }
        return std::nullopt;
    }

    std::array<std::atomic<std::uint8_t>, 6> values_{};
};

}  // namespace panneau
