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

// Port access through the kernel's own drivers, for `--ports=kernel`: the modem-control ioctls of
// the tty driver for the serial lines, `ppdev` for the parallel registers. Any serial or parallel
// device will do (USB adapters, PCI cards); an ordinary user needs only read-write access to it.
//
// - `com[n]` and `lpt[n]` are the devices behind COM n+1 and LPT n+1. A device is opened at the
//   first operation on its port and kept open: one system call per line read or set, no opening
//   per operation. Ttys are opened read-write, without controlling terminal, non-blocking,
//   close-on-exec, without exclusivity, so the serial device may hold the same tty at once.
// - SORTIE(v, COMn + 4) sets DTR to bit 0 of v and RTS to bit 1 with TIOCMBIS (the lines to
//   raise, if any) and TIOCMBIC (the lines to drop, if any), never TIOCMSET, which would also
//   clear OUT1, OUT2 and LOOP. CTS/DSR/RI/DCD(COMn + 6) make one TIOCMGET each and return 0
//   while the line is asserted, 1 while it is not.
// - A parallel port is claimed (PPCLAIM) once, at its first operation, and held for the run.
//   The claim waits in a thread of its own; when it has not come within `claim_delay`, the
//   operation fails as busy and the claim goes on waiting: a later operation takes it once it has
//   come. Then SORTIE(v, LPTn + 0) is PPWDATA v, SORTIE(v, LPTn + 2) PPWCONTROL v as written,
//   ENTREE(LPTn + 1) PPRSTATUS, the byte zero-extended.
// - Any other call or address throws PortAccessError (refused_address); no device is touched.
// - A failure throws PortAccessError with the call, the address, the device and the errno; for a
//   refused permission the group that owns the device, for a busy device who holds it. The device
//   is closed (an open file of an unplugged adapter fails for good), and the next operation on
//   that port opens it anew. Whether the user is told (`to_report`) follows `rule`, which the
//   backend tells of every success too.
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

    std::array<Device, 3> com_;
    std::array<Device, 3> lpt_;
    ReportRule& rule_;
    SystemCalls& calls_;
    std::chrono::milliseconds claim_delay_;
};

}  // namespace panneau
