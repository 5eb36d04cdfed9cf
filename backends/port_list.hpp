#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace panneau {

// Where the system describes its devices; tests give trees of their own.
struct SystemRoots {
    std::filesystem::path sys = "/sys";
    std::filesystem::path proc = "/proc";
    std::filesystem::path dev = "/dev";
};

// What kind of port a device is, in the order the panel gives them to its port buttons.
enum class PortKind : std::uint8_t {
    uart,      // a UART the serial core reports (`type` not 0): on-board, PCI card
    usb,       // a USB-serial adapter (ttyUSB: ftdi_sio, pl2303, ch341, cp210x...)
    acm,       // a USB modem-class device (ttyACM: cdc_acm boards and modems)
    other,     // any other tty with a device behind it: listed, never chosen by itself
    parallel,  // a parallel port (parport)
};

// One serial or parallel port of the machine, as sysfs, procfs and /dev tell it.
struct DetectedPort {
    PortKind kind = PortKind::other;
    std::string name;    // the kernel's name: "ttyUSB0", "parport0"
    std::string device;  // its device file: "/dev/ttyUSB0"
    // The name that stays the same from one plug-in to the next: its link in /dev/serial/by-id
    // when there is one, `device` otherwise.
    std::string stable;
    std::string description;  // what it is, in French
    bool console = false;     // an active system console: never chosen by itself
    bool present = true;      // its device file exists (a parallel port needs ppdev for it)

    bool serial() const { return kind != PortKind::parallel; }
};

// The ttys that are active system consoles ("ttyS0"), from `sys/class/tty/console/active` and
// `proc/consoles`.
std::set<std::string> active_consoles(const SystemRoots& roots = {});

// The machine's ports, serial first, each kind in the order the panel uses them: UARTs by number,
// then USB adapters and ACM devices, each by stable name (their kernel numbers follow the order
// of plugging), then the other ttys; parallel ports by number. Reads sysfs, procfs and the links
// of /dev/serial/by-id only, and opens no device: opening a tty raises its DTR and RTS.
std::vector<DetectedPort> discover_ports(const SystemRoots& roots = {});

// Where a port button's device comes from.
enum class DeviceSource : std::uint8_t { command_line, remembered, found, none };

struct ChosenDevice {
    std::string path;  // "" when no device is left for the button
    DeviceSource source = DeviceSource::none;

    friend bool operator==(const ChosenDevice&, const ChosenDevice&) = default;
};

// The devices behind the three buttons of one kind: a device named on the command line wins;
// then a remembered device that still exists (`exists`); the buttons left get, in order, the
// `candidates` not taken already by another button (`identity` tells two names of one file
// apart: a by-id link and its ttyUSB are one).
std::array<ChosenDevice, 3> choose_devices(
    const std::array<std::optional<std::string>, 3>& command_line,
    const std::array<std::optional<std::string>, 3>& remembered,
    const std::vector<std::string>& candidates,
    const std::function<bool(const std::string&)>& exists,
    const std::function<std::string(const std::string&)>& identity);

// The stable names of the ports of one kind (`serial` or parallel) that the panel may choose by
// itself, in order: no console, no `other` tty.
std::vector<std::string> candidates(const std::vector<DetectedPort>& ports, bool serial);

// The active console that `path` names (after links), "" when it names none. "/dev/console"
// itself counts as one.
std::string console_named(const std::string& path, const std::set<std::string>& consoles);

// The captions of the port buttons, as the window shows them.
inline constexpr std::array<const char*, 3> com_captions{"Com1", "Com 2", "Com 3"};
inline constexpr std::array<const char*, 3> lpt_captions{"LPT1", "LPT2", "LPT3"};

// What `--list-ports` prints: the serial ports (consoles marked), the parallel ports (or, with
// none, the modules to load), then the device each button would get with `--ports=kernel`.
std::string port_list_text(const std::vector<DetectedPort>& ports,
                           const std::array<ChosenDevice, 3>& com,
                           const std::array<ChosenDevice, 3>& lpt);

}  // namespace panneau
