/*
 * Writes I/O addresses as text and keeps PortMap's current COM and LPT base addresses, taken from
 * the classic port tables. The serial device's port number moves with the COM choice.
 */
#include "port_map.hpp"

#include <cstdio>

namespace panneau {

std::string hex_address(std::uint16_t address) {
    char text_[8];
    // "0x%X" writes upper-case digits. The longest text, "0xFFFF" with its terminator, fits in 8
    // bytes.
    std::snprintf(text_, sizeof text_, "0x%X", static_cast<unsigned>(address));
    return text_;
}

void PortMap::init_ports() {
    adr_lpt_ = lpt_ports[0].base;
    adr_com_ = com_ports[0].base;
}

void PortMap::choisir_com(int n) {
    // Out of range: neither the device nor the addresses are touched.
    if (n < 1 || n > static_cast<int>(com_ports.size())) {
        return;
    }
    // Only a move to COM 2 closes the device first.
    if (n == 2 && MSComm1_.PortOpen()) {
        MSComm1_.set_PortOpen(false);
    }
    const std::int16_t address = com_ports[static_cast<std::size_t>(n - 1)].base;
    try {
        MSComm1_.set_CommPort(static_cast<std::int16_t>(n));
    } catch (...) {
        // The device could not open the new port: the panel still works on the port chosen.
        adr_com_ = address;
        throw;
    }
    adr_com_ = address;
}

void PortMap::choisir_lpt(int n) {
    if (n < 1 || n > static_cast<int>(lpt_ports.size())) {
        return;
    }
    adr_lpt_ = lpt_ports[static_cast<std::size_t>(n - 1)].base;
}

}  // namespace panneau
