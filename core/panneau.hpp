#pragma once

#include <string>
#include <utility>

#include "input_lamps.hpp"
#include "port_access.hpp"
#include "port_map.hpp"
#include "switch_groups.hpp"

namespace panneau {

// The whole core of the panel for one run: the port choice, the fourteen switch states and the
// two acquisitions, all on one port-access backend and one serial device, both owned elsewhere.
struct Panneau {
    Panneau(PortAccess& acces, SerialDevice& MSComm1, std::string dossier)
        : ports(MSComm1), interrupteurs(ports, acces, std::move(dossier)), lampes(ports, acces) {}

    PortMap ports;
    SwitchGroups interrupteurs;
    InputLamps lampes;
};

}  // namespace panneau
