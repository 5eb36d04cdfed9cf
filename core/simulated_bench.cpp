#include "simulated_bench.hpp"

#include <cstddef>
#include <optional>

namespace panneau {

namespace {

// Which of three ports `adresse` falls in, and at which offset from its base.
struct Place {
    std::size_t port;
    int decalage;
};

template <std::size_t N>
std::optional<Place> trouver(const std::array<std::int16_t, N>& bases, std::uint16_t adresse,
                             int etendue) {
    for (std::size_t i = 0; i < N; ++i) {
        const int d = static_cast<int>(adresse) - bases[i];
        if (d >= 0 && d < etendue) {
            return Place{i, d};
        }
    }
    return std::nullopt;
}

constexpr bool bit(std::uint8_t octet, int n) {
    return ((octet >> n) & 1U) != 0;
}

std::uint8_t etat_modem(std::uint8_t mcr) {
    const bool dtr = bit(mcr, 0);
    const bool rts = bit(mcr, 1);
    const bool cts = rts;
    const bool dsr = dtr, ri = dtr, dcd = dtr;
    return static_cast<std::uint8_t>((cts ? 0x10 : 0) | (dsr ? 0x20 : 0) | (ri ? 0x40 : 0) |
                                     (dcd ? 0x80 : 0));
}

std::uint8_t etat_parallele(std::uint8_t donnees, std::uint8_t controle) {
    // Pins driven by the port.
    const bool strobe = !bit(controle, 0);
    const bool auto_feed = !bit(controle, 1);
    const bool init = bit(controle, 2);
    const bool select_in = !bit(controle, 3);
    const bool d0 = bit(donnees, 0);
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

void SimulatedBench::ecrire(std::uint16_t adresse, std::uint8_t valeur) {
    if (const auto com = trouver(bases_com, adresse, 8)) {
        if (com->decalage == decalage(Registre::controle_modem)) {
            com_[com->port].controle_modem = valeur;
        }
    } else if (const auto lpt = trouver(bases_lpt, adresse, 3)) {
        if (lpt->decalage == decalage(Registre::donnees)) {
            lpt_[lpt->port].donnees = valeur;
        } else if (lpt->decalage == decalage(Registre::controle_parallele)) {
            lpt_[lpt->port].controle = valeur;
        }
    }
}

std::uint8_t SimulatedBench::lire(std::uint16_t adresse) const {
    if (const auto com = trouver(bases_com, adresse, 8)) {
        const Serie& s = com_[com->port];
        if (com->decalage == decalage(Registre::controle_modem)) {
            return s.controle_modem;
        }
        if (com->decalage == decalage(Registre::etat_modem)) {
            return etat_modem(s.controle_modem);
        }
    } else if (const auto lpt = trouver(bases_lpt, adresse, 3)) {
        const Parallele& p = lpt_[lpt->port];
        switch (lpt->decalage) {
            case 0:
                return p.donnees;
            case 1:
                return etat_parallele(p.donnees, p.controle);
            default:
                return p.controle;
        }
    }
    return 0xFF;
}

}  // namespace panneau
