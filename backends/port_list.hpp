#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace panneau {

// Where the system describes its devices; tests give trees of their own.
struct SystemRoots {
    std::filesystem::path sys = "/sys";
    std::filesystem::path proc = "/proc";
    std::filesystem::path dev = "/dev";
};

// One serial or parallel port of the machine.
struct MachinePort {
    bool serial = true;
    std::string path;         // the device, e.g. "/dev/ttyUSB0"
    std::string description;  // what it is, in French
    std::string option;       // how the panel chooses it, e.g. "--com1=/dev/ttyUSB0"
};

// The serial and parallel ports the system knows, serial first (the classic ttyS lines, then the
// others by name), each kind in the order of its device numbers. Reads sysfs and procfs only, and
// opens no device: opening a tty raises its DTR and RTS.
// - Serial: every tty of `sys/class/tty` with a `device`, but a ttyS whose `type` is 0 (no UART
//   behind it). An on-board or PCI port is told by its UART type and I/O address; an adapter by
//   the `manufacturer`, `product`, `idVendor`:`idProduct` and `serial` of its USB device.
// - Parallel: every `parportN` of `sys/bus/parport/devices`, with its base address from
//   `proc/sys/dev/parport/parportN/base-addr` (decimal); its device is `dev/parportN`, which is
//   there only while the ppdev module is loaded.
std::vector<MachinePort> machine_ports(const SystemRoots& roots = {});

// What `--list-ports` prints: one port a line, and one line saying so for a kind with none.
std::string port_list_text(const std::vector<MachinePort>& ports);

}  // namespace panneau
