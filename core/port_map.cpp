#include "port_map.hpp"

namespace panneau {

void PortMap::init_ports() {
    adr_lpt_ = lpt_bases[0];
    adr_com_ = com_bases[0];
}

void PortMap::choisir_com(int n) {
    if (n < 1 || n > static_cast<int>(com_bases.size())) {
        return;
    }
    if (n == 2 && MSComm1_.PortOpen()) {
        MSComm1_.set_PortOpen(false);
    }
    const std::int16_t address = com_bases[static_cast<std::size_t>(n - 1)];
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
    if (n < 1 || n > static_cast<int>(lpt_bases.size())) {
        return;
    }
    adr_lpt_ = lpt_bases[static_cast<std::size_t>(n - 1)];
}

}  // namespace panneau
