#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "port_access.hpp"
#include "port_map.hpp"

namespace panneau {

// Direct access to the registers of the real ports, in the process that holds the raw-I/O right:
// panneau-ports-io, which `--ports=io` reaches through HelperPortAccess.
//
// Common to both ways in:
// - Only the registers of the six classic ports are reached (`classic_ranges`). A call for
//   any other address throws PortAccessError (refused_address); it binds
//   nothing and never reaches the hardware.
// - Nothing is asked of the system at construction: access is bound at the first call of an
//   operation on an allowed address and kept for the rest of the run.
// - Once access holds, CAP_SYS_RAWIO is given up by the calling thread: from its effective,
//   permitted and inheritable sets, and from the bounding set when CAP_SETPCAP allows it.
// - When access cannot be bound, that call throws PortAccessError (direct_binding) with the
//   system's reasons and the kernel's lockdown mode, if any. The failure is kept: every later
//   call throws it again, without asking the system a second time; a new backend (a new run) is
//   needed to try again. Only the first failure of the run is marked to be told.
// - An I/O error on a bound device throws PortAccessError (input_output) for that call only.
// ioperm grants access to the calling thread only: every call must come from one thread
// (panneau-ports-io has no other).

// `number` consecutive I/O ports from `range_start`.
struct PortRange {
    std::uint16_t range_start;
    std::uint16_t number;
};

// The registers of the six classic ports (`classic_ports`), COM1-3 then LPT1-3: all the direct
// backends may reach.
inline constexpr std::array<PortRange, 6> classic_ranges = [] {
    std::array<PortRange, 6> ranges{};
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        ranges[i] = {static_cast<std::uint16_t>(classic_ports[i].base), classic_ports[i].extent};
    }
    return ranges;
}();

// How access to a range of I/O ports is asked for or given back (`grant` false): returns 0,
// or the errno value of the refusal.
using IopermRequest =
    std::function<int(std::uint16_t range_start, std::uint16_t number, bool grant)>;

// The system's ioperm(2) for the calling thread; ENOSYS where the architecture has none.
int system_ioperm(std::uint16_t range_start, std::uint16_t number, bool grant);

// Direct access to the registers, with two ways in tried in this order at the first call: in/out
// instructions after ioperm(2), through `asked` (x86 and x86-64 only; elsewhere it always fails),
// asking for the six ranges one by one and giving back those granted at the first refusal; then
// the port device at `dev_port_path` (the byte at offset `address` of `/dev/port` is the I/O port
// `address`), opened read-write and kept open. An empty `asked` or path leaves that way out.
// Binding fails only when every way given fails, and then tells every reason.
class DirectPortAccess final : public RegisterPortAccess {
public:
    // `asked` must really grant what it reports as granted: the in/out instructions follow.
    explicit DirectPortAccess(IopermRequest asked = system_ioperm,
                              std::string dev_port_path = "/dev/port");
    ~DirectPortAccess() override;
    DirectPortAccess(const DirectPortAccess&) = delete;
    DirectPortAccess& operator=(const DirectPortAccess&) = delete;

    // Binds access now if it is not bound yet; throws PortAccessError as an operation would.
    void bind();

protected:
    std::uint8_t read_byte(std::uint16_t address) override;
    void write_byte(std::uint16_t address, std::uint8_t value) override;

private:
    enum class Channel { none, ioperm, dev_port };

    std::optional<Failure> bind_ioperm();
    std::optional<Failure> open_dev_port();

    IopermRequest asked_;
    std::string dev_port_path_;
    int fd_ = -1;
    Channel channel_ = Channel::none;
    std::optional<Failure> failure_;
};

// No ioperm: the port device only.
inline const IopermRequest no_ioperm{};

}  // namespace panneau
