#pragma once

#include <QString>

#include <array>
#include <string>

namespace panneau::ui {

// Which backend drives the ports: the simulated bench, direct register access, or the kernel's
// serial and parallel drivers.
enum class Backend { bench, io, kernel };

// What stands behind the panel's port choices, as the window tells it: the tooltip of each of
// the six option buttons and the About box's line naming the backend.
struct PortDescription {
    std::array<QString, 3> com;  // "Com1", "Com 2", "Com 3"
    std::array<QString, 3> lpt;  // "LPT1" to "LPT3"
    QString engine;
};

// The texts for `ports`: on the bench the simulated port and its address, on direct access the
// address, on the kernel's drivers the device path (`com`, `lpt`, as given on the command line).
PortDescription describe_ports(Backend ports, const std::array<std::string, 3>& com = {},
                               const std::array<std::string, 3>& lpt = {});

}  // namespace panneau::ui
