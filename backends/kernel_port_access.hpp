#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "port_access.hpp"
#include "port_calls.hpp"
#include "port_map.hpp"
#include "remote_port.hpp"
#include "report_rule.hpp"
#include "shown_outputs.hpp"
#include "system_calls.hpp"

namespace panneau {

// Where a call lands on the kernel's drivers: which kind of port, which of the three, which
// register.
struct KernelTarget {
    bool serial;
    std::size_t port;  // 0 for COM1 or LPT1, ..., 2
    Register register_;

    friend bool operator==(const KernelTarget&, const KernelTarget&) = default;
};

// The only calls the kernel backend serves: the panel's own (served_call), SORTIE(COMn + 4),
// CTS/DSR/RI/DCD(COMn + 6), SORTIE(LPTn + 0), ENTREE(LPTn + 1) and SORTIE(LPTn + 2). Nothing for
// any other call or address.
std::optional<KernelTarget> kernel_target(PortCall call, std::int16_t address);

// How long a parallel port's first claim may wait for another driver (for instance `lp`, while
// it prints) to let the port go, before the operation fails as busy.
inline constexpr std::chrono::milliseconds default_claim_delay{500};

// Port access through the kernel's own drivers, for `--ports=kernel`: the tty driver's
// modem-control ioctls for the serial lines, `ppdev` for the parallel registers. README, "Real
// ports through the kernel's drivers", says what each call becomes and why; the contract:
//
// - `com[n]` and `lpt[n]` are the devices behind COM n+1 and LPT n+1. A device is opened at the
//   first operation on its port and kept open for the run; a parallel port is claimed then, and
//   a claim that has not come within `claim_delay` fails that operation as busy while it goes on
//   waiting.
// - Only the calls `kernel_target` serves reach a device; any other throws PortAccessError
//   (refused_address) and touches nothing.
// - A failure throws PortAccessError: the call, the address, the device, the errno, and for a
//   refused permission the owning group, for a busy device its holder (`device_failure`; the
//   holder only when the user is told, the search may read all of /proc). The device is then
//   closed, unless the failure was transient (see below), and the next operation on that port
//   opens it anew. Whether the user is told (`to_report`) follows `rule`, which hears of every
//   success too.
// - Opening a tty raises DTR and RTS; a fresh claim loads the control register with 0x0C. With
//   `keep_outputs`, the backend puts those outputs back to what `ShownOutputs` says the
//   switches of that port show, at once after the open or claim and before the operation that
//   needed it, and tells ShownOutputs::restored.
// - A file the kernel has hung up (EIO or ENODEV: an adapter unplugged, perhaps plugged back in)
//   is closed and the device opened once more within the same operation; when it cannot be
//   (the device is gone), `gone` is told the device's path, so that every other file of it is
//   closed too. A transient failure (a timeout, anything not tied to the file) keeps it open.
//
// Operations on one port must come one at a time; different ports may be used from different
// threads at once. `rule` must then bear being called from several threads.
class KernelPortAccess final : public PortAccess {
public:
    KernelPortAccess(std::array<std::string, 3> com, std::array<std::string, 3> lpt,
                     ReportRule& rule, SystemCalls& system_ = system_calls(),
                     std::chrono::milliseconds claim_delay = default_claim_delay);
    // Closes the devices. A claim still waiting is left to end on its own.
    ~KernelPortAccess() override;
    KernelPortAccess(const KernelPortAccess&) = delete;
    KernelPortAccess& operator=(const KernelPortAccess&) = delete;

    void SORTIE(std::uint8_t value_, std::int16_t address) override;
    std::int16_t ENTREE(std::int16_t address) override;
    std::uint8_t CTS(std::int16_t address) override;
    std::uint8_t DSR(std::int16_t address) override;
    std::uint8_t RI(std::int16_t address) override;
    std::uint8_t DCD(std::int16_t address) override;

    // A second descriptor of the tty behind the modem status register at `address` (opened as
    // for a line operation, outputs put back), for following its lines (LineWatch): no new open,
    // so the lines stay as the switches show them. The caller owns it. Throws as a line
    // operation does (for CTS). Runs as an operation on that port.
    struct WatchFile {
        int fd;
        std::string path;  // the device's
    };
    WatchFile watch_file(std::int16_t address);

    // Puts outputs back after opens and claims (see above); set before the first operation.
    void keep_outputs(ShownOutputs& shown) { shown_ = &shown; }
    // Told the path of a device found gone; set before the first operation.
    std::function<void(const std::string&)> gone{};
    // Each device opened takes the advisory lock serial programs take (flock, exclusive, without
    // waiting). When another program, or another port of this panel, holds it, the operation goes
    // on, and this is told once per device a failure record (kind shared_device, who holds it in
    // `holder`, `to_report` following `rule`), from the thread of the operation.
    std::function<void(const Failure&)> shared_device{};
    // A serial device named by an URL, rfc2217://HOST:PORT or rfc2217s://HOST:PORT, is a remote
    // port (RemotePort), reached through its server instead of a file: SORTIE(COMn + 4) sets its
    // DTR and RTS, CTS(COMn + 6) asks the server for the current state of its lines and DSR, RI
    // and DCD read that same answer. Its failures are told like a device's (the device is the
    // URL); a connection the server dropped is made again once within the same operation, and a
    // new connection puts DTR and RTS back as the switches show. When no fresh state comes in
    // time, the last known one is returned and `stale_state` is told (kind remote_stale,
    // `to_report` following `rule`). Set before the first operation.
    void remote_settings(RemoteSettings settings) { remote_settings_ = std::move(settings); }
    std::function<void(const Failure&)> stale_state{};
    // Puts `path` behind COM `port` + 1 (`serial`) or LPT `port` + 1, `port` 0 to 2. The file of
    // the device it replaces is closed (a claim still waiting on it closes it when it ends); the
    // next operation on that port opens the new one. Nothing is written.
    void set_device(bool serial, std::size_t port, std::string path);

private:
    struct Claim;
    struct Device {
        std::string path;
        bool serial = false;
        // The register whose value an open or claim changes: modem control or parallel control.
        std::int16_t restored_address = 0;
        int fd = -1;
        // The file was opened during the operation under way.
        bool fresh = false;
        bool claimed = false;
        // A claim under way, and the thread that waits for it.
        std::shared_ptr<Claim> claim;
        std::thread worker;
        // A remote port's connection (the path is its URL).
        std::unique_ptr<RemotePort> remote;
    };
    // What one call is doing, for its failure.
    struct CallSite {
        PortCall call;
        std::int16_t address;
    };

    Device& device(PortCall call, std::int16_t address, const CallSite& c, KernelTarget& target);
    void prepare(Device& p, bool serial, const CallSite& c);
    void claim_port(Device& p, const CallSite& c);
    void command(Device& p, unsigned long request, void* argument, const CallSite& c);
    void set_modem_lines(Device& p, std::uint8_t value_, const CallSite& c);
    void restore(Device& p, const CallSite& c);
    void take_lock(Device& p);
    std::uint8_t line_(PortCall call, std::int16_t address, ModemLine l);
    [[noreturn]] void fail_with(Device& p, int errnum, const CallSite& c);
    void shut(Device& p);
    void let_go(Device& p);
    // Runs `operation` on the remote port behind `p`, connected (see remote_settings).
    template <typename Operation>
    auto on_remote(Device& p, const CallSite& c, Operation operation);

    std::array<Device, 3> com_;
    std::array<Device, 3> lpt_;
    ReportRule& rule_;
    SystemCalls& calls_;
    std::chrono::milliseconds claim_delay_;
    ShownOutputs* shown_ = nullptr;
    RemoteSettings remote_settings_{};
};

}  // namespace panneau
