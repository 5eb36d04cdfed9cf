#pragma once

#include <sys/ioctl.h>

#include <cstdint>

#include "port_access.hpp"

namespace panneau {

// What a modem control byte (bit 0 DTR, bit 1 RTS) asks of a tty: the lines to raise with
// TIOCMBIS and those to drop with TIOCMBIC (never TIOCMSET, which would also clear OUT1, OUT2 and
// LOOP). A mask of 0 needs no call.
struct ModemLineChange {
    int raise = 0;
    int lower = 0;
};

constexpr ModemLineChange modem_line_change(std::uint8_t value) {
    ModemLineChange c;
    ((value & 0x01) != 0 ? c.raise : c.lower) |= TIOCM_DTR;
    ((value & 0x02) != 0 ? c.raise : c.lower) |= TIOCM_RTS;
    return c;
}

// The modem status byte (bits as ModemLine) of the lines TIOCMGET gives: what the line
// operations and the live lamps decode, the same way (line_level).
constexpr std::uint8_t modem_status_byte(int tiocm_lines) {
    int msr = 0;
    msr |= (tiocm_lines & TIOCM_CTS) != 0 ? static_cast<int>(ModemLine::CTS) : 0;
    msr |= (tiocm_lines & TIOCM_DSR) != 0 ? static_cast<int>(ModemLine::DSR) : 0;
    msr |= (tiocm_lines & TIOCM_RNG) != 0 ? static_cast<int>(ModemLine::RI) : 0;
    msr |= (tiocm_lines & TIOCM_CD) != 0 ? static_cast<int>(ModemLine::DCD) : 0;
    return static_cast<std::uint8_t>(msr);
}

}  // namespace panneau
