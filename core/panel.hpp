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
struct Panel {
    Panel(PortAccess& access, SerialDevice& MSComm1, std::string folder)
        : ports(MSComm1), switches(ports, access, std::move(folder)), lamps(ports, access) {}

    PortMap ports;
    SwitchGroups switches;
    InputLamps lamps;
};

}  // namespace panneau
