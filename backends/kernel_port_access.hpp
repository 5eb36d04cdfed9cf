#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "port_access.hpp"
#include "port_calls.hpp"
#include "port_map.hpp"
#include "report_rule.hpp"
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
//   refused permission the owning group, for a busy device its holder (`device_failure`). The
//   device is then closed, and the next operation on that port opens it anew. Whether the user is
//   told (`to_report`) follows `rule`, which hears of every success too.
//
// Every call must come from one thread (the window's).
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

    // Puts `path` behind COM `port` + 1 (`serial`) or LPT `port` + 1, `port` 0 to 2. The file of
    // the device it replaces is closed (a claim still waiting on it closes it when it ends); the
    // next operation on that port opens the new one. Nothing is written.
    void set_device(bool serial, std::size_t port, std::string path);

private:
    struct Claim;
    struct Device {
        std::string path;
        int fd = -1;
        bool claimed = false;
        // A claim under way, and the thread that waits for it.
        std::shared_ptr<Claim> claim;
        std::thread worker;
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
    std::uint8_t line_(PortCall call, std::int16_t address, int mask);
    [[noreturn]] void fail_with(Device& p, int errnum, const CallSite& c);
    void shut(Device& p);
    void let_go(Device& p);

    std::array<Device, 3> com_;
    std::array<Device, 3> lpt_;
    ReportRule& rule_;
    SystemCalls& calls_;
    std::chrono::milliseconds claim_delay_;
};

}  // namespace panneau
