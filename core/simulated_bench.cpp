#include "simulated_bench.hpp"

namespace panneau {

namespace {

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
    const auto place = register_place(static_cast<std::int16_t>(address));
    if (!place) {
        return;
    }
    switch (place->register_) {
        case Register::modem_control:
            com_[place->port].modem_control = value_;
            break;
        case Register::data:
            lpt_[place->port].data = value_;
            break;
        case Register::parallel_control:
            lpt_[place->port].control = value_;
            break;
        case Register::modem_status:
        case Register::parallel_status:
            break;  // read-only
    }
}

std::uint8_t SimulatedBench::read_from(std::uint16_t address) const {
    const auto place = register_place(static_cast<std::int16_t>(address));
    if (!place) {
        return 0xFF;
    }
    const Serial& s = com_[place->port];
    const Parallel& p = lpt_[place->port];
    switch (place->register_) {
        case Register::modem_control:
            return s.modem_control;
        case Register::modem_status:
            return modem_status(s.modem_control);
        case Register::data:
            return p.data;
        case Register::parallel_status:
            return parallel_status(p.data, p.control);
        case Register::parallel_control:
            return p.control;
    }
    return 0xFF;
}

}  // namespace panneau
