#include "port_map.hpp"

namespace panneau {

void PortMap::init_ports() {
    adr_lpt_ = bases_lpt[0];
    adr_com_ = bases_com[0];
}

void PortMap::choisir_com(int n) {
    if (n < 1 || n > static_cast<int>(bases_com.size())) {
        return;
    }
    if (n == 2 && MSComm1_.PortOpen()) {
        MSComm1_.set_PortOpen(false);
    }
    const std::int16_t adresse = bases_com[static_cast<std::size_t>(n - 1)];
    try {
        MSComm1_.set_CommPort(static_cast<std::int16_t>(n));
    } catch (...) {
        // The device could not open the new port: the panel still works on the port chosen.
        adr_com_ = adresse;
        throw;
    }
    adr_com_ = adresse;
}

void PortMap::choisir_lpt(int n) {
    if (n < 1 || n > static_cast<int>(bases_lpt.size())) {
        return;
    }
    adr_lpt_ = bases_lpt[static_cast<std::size_t>(n - 1)];
}

}  // namespace panneau
