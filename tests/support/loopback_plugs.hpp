#pragma once

// The loopback plugs of the simulated bench as the kernel's drivers show them: the modem lines
// of a tty (RTS -> CTS; DTR -> DSR, DCD, RI) and the status register of a parallel port. Shared
// by the fake kernel of the tests and by the stand-in library the end-to-end test preloads (which
// is built without sanitizers, so this stays header-only).

#include <linux/ppdev.h>
#include <linux/serial.h>
#include <sys/ioctl.h>

#include <array>
#include <cstddef>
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
        case TIOCMIWAIT:
            return "TIOCMIWAIT";
        case TIOCGICOUNT:
            return "TIOCGICOUNT";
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

// The input lines of a tty with the serial plug, as the outside world may also drive them: their
// levels, and the transition counters TIOCGICOUNT gives (CTS, DSR, RI, DCD).
struct InputLines {
    static constexpr std::array<int, 4> lines{TIOCM_CTS, TIOCM_DSR, TIOCM_RNG, TIOCM_CD};
    int forced_mask = 0;  // the lines the outside world drives, whatever the plug says
    int forced_lines = 0;
    int levels = 0;  // as last settled
    std::array<int, 4> counters{};

    // The transition counts as TIOCGICOUNT gives them.
    serial_icounter_struct icount() const {
        serial_icounter_struct c{};
        c.cts = counters[0];
        c.dsr = counters[1];
        c.rng = counters[2];
        c.dcd = counters[3];
        return c;
    }

    // The levels now, the outputs at `dtr` and `rts`.
    int now(bool dtr, bool rts) const {
        const int all = TIOCM_CTS | TIOCM_DSR | TIOCM_RNG | TIOCM_CD;
        return ((modem_lines(dtr, rts) & ~forced_mask) | (forced_lines & forced_mask)) & all;
    }
    // Takes the levels as they are now: each line that changed counted; returns those lines.
    int settle(bool dtr, bool rts) {
        const int levels_now = now(dtr, rts);
        const int changed = levels_now ^ levels;
        levels = levels_now;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            counters[k] += (changed & lines[k]) != 0 ? 1 : 0;
        }
        return changed;
    }
    // The outside world drives `line` to `on`.
    void drive(int line, bool on) {
        forced_mask |= line;
        forced_lines = on ? (forced_lines | line) : (forced_lines & ~line);
    }
    // `line` changes and comes back at once: two changes, its level unchanged.
    void pulse(int line) {
        for (std::size_t k = 0; k < lines.size(); ++k) {
            counters[k] += lines[k] == line ? 2 : 0;
        }
    }
};

// What PPRSTATUS answers on a parallel port fitted with the plug, its data and control registers
// at `data` and `control`: the bench's parallel plug, read back through its status register.
inline std::uint8_t statut_parallele(std::uint8_t data, std::uint8_t control) {
    panneau::SimulatedBench bench;
    bench.write_to(0x378, data);
    bench.write_to(0x37A, control);
    return bench.read_from(0x379);
}

}  // namespace panneau_test
