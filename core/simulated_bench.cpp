#include "simulated_bench.hpp"

#include <cstddef>
#include <optional>

namespace panneau {

namespace {

// Which of three ports `address` falls in, and at which offset from its base.
struct Spot {
    std::size_t port;
    int register_offset;
};

template <std::size_t N>
std::optional<Spot> find_it(const std::array<std::int16_t, N>& bases, std::uint16_t address,
                            int extent) {
    for (std::size_t i = 0; i < N; ++i) {
        const int d = static_cast<int>(address) - bases[i];
        if (d >= 0 && d < extent) {
            return Spot{i, d};
        }
    }
    return std::nullopt;
}

constexpr bool bit(std::uint8_t byte_, int n) {
    return ((byte_ >> n) & 1U) != 0;
}

std::uint8_t modem_status(std::uint8_t mcr) {
    const bool dtr = bit(mcr, 0);
    const bool rts = bit(mcr, 1);
    const bool cts = rts;
    const bool dsr = dtr, ri = dtr, dcd = dtr;
    return static_cast<std::uint8_t>((cts ? 0x10 : 0) | (dsr ? 0x20 : 0) | (ri ? 0x40 : 0) |
                                     (dcd ? 0x80 : 0));
}

std::uint8_t parallel_status(std::uint8_t data, std::uint8_t control) {
    // Pins driven by the port.
    const bool strobe = !bit(control, 0);
    const bool auto_feed = !bit(control, 1);
    const bool init = bit(control, 2);
    const bool select_in = !bit(control, 3);
    const bool d0 = bit(data, 0);
    // Pins read back through the plug.
    const bool error = d0;
    const bool select = strobe;
    const bool paper = auto_feed;
    const bool ack = init;
    const bool busy = select_in;
    return static_cast<std::uint8_t>((error ? 0x08 : 0) | (select ? 0x10 : 0) | (paper ? 0x20 : 0) |
                                     (ack ? 0x40 : 0) | (busy ? 0 : 0x80));
}

}  // namespace

void SimulatedBench::write_to(std::uint16_t address, std::uint8_t value_) {
    if (const auto com = find_it(com_bases, address, 8)) {
        if (com->register_offset == register_offset(Register::modem_control)) {
            com_[com->port].modem_control = value_;
        }
    } else if (const auto lpt = find_it(lpt_bases, address, 3)) {
        if (lpt->register_offset == register_offset(Register::data)) {
            lpt_[lpt->port].data = value_;
        } else if (lpt->register_offset == register_offset(Register::parallel_control)) {
            lpt_[lpt->port].control = value_;
        }
    }
}

std::uint8_t SimulatedBench::read_from(std::uint16_t address) const {
    if (const auto com = find_it(com_bases, address, 8)) {
        const Serial& s = com_[com->port];
        if (com->register_offset == register_offset(Register::modem_control)) {
            return s.modem_control;
        }
        if (com->register_offset == register_offset(Register::modem_status)) {
            return modem_status(s.modem_control);
        }
    } else if (const auto lpt = find_it(lpt_bases, address, 3)) {
        const Parallel& p = lpt_[lpt->port];
        switch (lpt->register_offset) {
            case 0:
                return p.data;
            case 1:
                return parallel_status(p.data, p.control);
            default:
                return p.control;
        }
    }
    return 0xFF;
}

}  // namespace panneau
