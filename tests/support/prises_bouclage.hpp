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
inline const char* nom_requete_connue(unsigned long requete) {
    switch (requete) {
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
inline int lignes_modem(bool dtr, bool rts) {
    panneau::SimulatedBench banc;
    banc.ecrire(0x3FC, static_cast<std::uint8_t>((dtr ? 1 : 0) | (rts ? 2 : 0)));
    const std::uint8_t msr = banc.lire(0x3FE);
    int lignes = (dtr ? TIOCM_DTR : 0) | (rts ? TIOCM_RTS : 0);
    lignes |= (msr & 0x10) != 0 ? TIOCM_CTS : 0;
    lignes |= (msr & 0x20) != 0 ? TIOCM_DSR : 0;
    lignes |= (msr & 0x40) != 0 ? TIOCM_RI : 0;
    lignes |= (msr & 0x80) != 0 ? TIOCM_CD : 0;
    return lignes;
}

// Applies TIOCMBIS, TIOCMBIC or TIOCMSET with the line mask `masque` to the outputs `dtr` and
// `rts`, as the tty driver does. False, nothing changed, for another request.
inline bool regler_lignes_modem(unsigned long requete, int masque, bool& dtr, bool& rts) {
    switch (requete) {
        case TIOCMBIS:
        case TIOCMBIC: {
            const bool niveau = requete == TIOCMBIS;
            if ((masque & TIOCM_DTR) != 0) {
                dtr = niveau;
            }
            if ((masque & TIOCM_RTS) != 0) {
                rts = niveau;
            }
            return true;
        }
        case TIOCMSET:
            dtr = (masque & TIOCM_DTR) != 0;
            rts = (masque & TIOCM_RTS) != 0;
            return true;
        default:
            return false;
    }
}

// What PPRSTATUS answers on a parallel port fitted with the plug, its data and control registers
// at `donnees` and `controle`: the bench's parallel plug, read back through its status register.
inline std::uint8_t statut_parallele(std::uint8_t donnees, std::uint8_t controle) {
    panneau::SimulatedBench banc;
    banc.ecrire(0x378, donnees);
    banc.ecrire(0x37A, controle);
    return banc.lire(0x379);
}

}  // namespace panneau_test
