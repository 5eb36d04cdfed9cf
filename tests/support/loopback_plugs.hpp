#pragma once

// The loopback plugs of the simulated bench as the kernel's drivers show them: the modem lines
// of a tty (RTS -> CTS; DTR -> DSR, DCD, RI) and the status register of a parallel port. Shared
// by the fake kernel of the tests and by the stand-in library the end-to-end test preloads (which
// is built without sanitizers, so this stays header-only).

#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cstdint>

#include "simulated_bench.hpp"

namespace panneau_test {

// The name of a modem-line or ppdev request, nullptr for another one.
inline const char* known_request_name(unsigned long request) {
    switch (request) {
        case TIOCMGET:
            return "TIOCMGET";
        case TIOCMBIS:
            return "TIOCMBIS";
        case TIOCMBIC:
            return "TIOCMBIC";
        case TIOCMSET:
            return "TIOCMSET";
        case PPCLAIM:
            return "PPCLAIM";
        case PPRELEASE:
            return "PPRELEASE";
        case PPWDATA:
            return "PPWDATA";
        case PPWCONTROL:
            return "PPWCONTROL";
        case PPRSTATUS:
            return "PPRSTATUS";
        case PPRCONTROL:
            return "PPRCONTROL";
        case PPRDATA:
            return "PPRDATA";
        default:
            return nullptr;
    }
}

// What TIOCMGET answers on a tty fitted with the serial plug, its outputs at `dtr` and `rts`:
// the bench's serial plug, read back through its modem status register.
inline int modem_lines(bool dtr, bool rts) {
    panneau::SimulatedBench bench;
    bench.write_to(0x3FC, static_cast<std::uint8_t>((dtr ? 1 : 0) | (rts ? 2 : 0)));
    const std::uint8_t msr = bench.read_from(0x3FE);
    int lines_ = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    lines_ |= (msr & 0x10) != 0 ? TIOCM_CTS : 0;
    lines_ |= (msr & 0x20) != 0 ? TIOCM_DSR : 0;
    lines_ |= (msr & 0x40) != 0 ? TIOCM_RI : 0;
    lines_ |= (msr & 0x80) != 0 ? TIOCM_CD : 0;
    return lines_;
}

// Applies TIOCMBIS, TIOCMBIC or TIOCMSET with the line mask `mask` to the outputs `dtr` and
// `rts`, as the tty driver does. False, nothing changed, for another request.
inline bool set_modem_lines(unsigned long request, int mask, bool& dtr, bool& rts) {
    switch (request) {
        case TIOCMBIS:
        case TIOCMBIC: {
            const bool level_ = request == TIOCMBIS;
            if ((mask & TIOCM_DTR) != 0) {
                dtr = level_;
            }
            if ((mask & TIOCM_RTS) != 0) {
                rts = level_;
            }
            return true;
        }
        case TIOCMSET:
            dtr = (mask & TIOCM_DTR) != 0;
            rts = (mask & TIOCM_RTS) != 0;
            return true;
        default:
            return false;
    }
}

// What PPRSTATUS answers on a parallel port fitted with the plug, its data and control registers
// at `data` and `control`: the bench's parallel plug, read back through its status register.
inline std::uint8_t statut_parallele(std::uint8_t data, std::uint8_t control) {
    panneau::SimulatedBench bench;
    bench.write_to(0x378, data);
    bench.write_to(0x37A, control);
    return bench.read_from(0x379);
}

}  // namespace panneau_test
