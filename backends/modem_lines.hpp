#pragma once

#include <sys/ioctl.h>

#include <cstdint>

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

}  // namespace panneau
