#include "kernel_port_access.hpp"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>

namespace panneau {

// A claim of a parallel port, made by a thread of its own and collected by the window's.
struct KernelPortAccess::Reservation {
    std::mutex verrou;
    std::condition_variable fin;
    bool finie = false;
    int erreur = 0;
};

std::optional<CibleNoyau> cible_noyau(AppelPort appel, std::int16_t adresse) {
    const auto place = place_registre(adresse);
    if (!place) {
        return std::nullopt;
    }
    const Registre r = place->registre;
    bool servi = false;
    switch (appel) {
        case AppelPort::SORTIE:
            servi = r == Registre::controle_modem || r == Registre::donnees ||
                    r == Registre::controle_parallele;
            break;
        case AppelPort::ENTREE:
            servi = r == Registre::etat_parallele;
            break;
        case AppelPort::CTS:
        case AppelPort::DSR:
        case AppelPort::RI:
        case AppelPort::DCD:
            servi = r == Registre::etat_modem;
            break;
    }
    if (!servi) {
        return std::nullopt;
    }
    return CibleNoyau{est_serie(r), place->port, r};
}

KernelPortAccess::KernelPortAccess(std::array<std::string, 3> com, std::array<std::string, 3> lpt,
                                   RegleSignalement& regle, AppelsSysteme& systeme,
                                   std::chrono::milliseconds delai_reservation)
    : regle_(regle), systeme_(systeme), delai_reservation_(delai_reservation) {
    for (std::size_t n = 0; n < com_.size(); ++n) {
        com_[n].chemin = std::move(com[n]);
        lpt_[n].chemin = std::move(lpt[n]);
    }
}

KernelPortAccess::~KernelPortAccess() {
    for (auto* ports : {&com_, &lpt_}) {
        for (Peripherique& p : *ports) {
            if (p.reservation) {
                bool finie;
                {
                    const std::lock_guard verrou(p.reservation->verrou);
                    finie = p.reservation->finie;
                }
                if (!finie) {
                    // The claim still waits in the kernel on this file: leave both to it.
                    p.fil.detach();
                    continue;
                }
                p.fil.join();
            }
            if (p.fd >= 0) {
                systeme_.fermer(p.fd);
            }
        }
    }
}

void KernelPortAccess::fermer(Peripherique& p) {
    if (p.fd >= 0) {
        systeme_.fermer(p.fd);
        p.fd = -1;
    }
    p.reserve = false;
}

void KernelPortAccess::echouer(Peripherique& p, int erreur, const Contexte& c) {
    // erreur 0: the claim did not come in time.
    Echec e{.nature = erreur == 0 ? NatureEchec::occupe : nature_errno(erreur),
            .appel = c.appel,
            .adresse = c.adresse,
            .peripherique = p.chemin,
            .erreur = erreur};
    if (e.nature == NatureEchec::permission) {
        e.precision = systeme_.groupe(p.chemin);
    } else if (e.nature == NatureEchec::occupe) {
        e.precision = systeme_.occupant(p.chemin);
    }
    if (erreur != 0) {
        // The next operation opens the device anew: an adapter plugged back in is a new file.
        fermer(p);
    }
    e.a_signaler = regle_.echec(p.chemin, e.nature);
    throw PortAccessError(std::move(e));
}

KernelPortAccess::Peripherique& KernelPortAccess::peripherique(AppelPort appel,
                                                               std::int16_t adresse,
                                                               const Contexte& c,
                                                               CibleNoyau& cible) {
    const auto trouvee = cible_noyau(appel, adresse);
    if (!trouvee) {
        Echec e{.nature = NatureEchec::adresse_refusee, .appel = c.appel, .adresse = adresse};
        e.a_signaler = regle_.echec(resume(e), e.nature);
        throw PortAccessError(std::move(e));
    }
    cible = *trouvee;
    Peripherique& p = (cible.serie ? com_ : lpt_)[cible.port];
    preparer(p, cible.serie, c);
    return p;
}

void KernelPortAccess::preparer(Peripherique& p, bool serie, const Contexte& c) {
    if (p.fd < 0) {
        const int drapeaux =
            serie ? O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC : O_RDWR | O_CLOEXEC;
        const int fd = systeme_.ouvrir(p.chemin, drapeaux);
        if (fd < 0) {
            echouer(p, -fd, c);
        }
        p.fd = fd;
    }
    if (!serie && !p.reserve) {
        reserver(p, c);
    }
}

void KernelPortAccess::reserver(Peripherique& p, const Contexte& c) {
    if (!p.reservation) {
        auto reservation = std::make_shared<Reservation>();
        try {
            p.fil = std::thread([reservation, &systeme = systeme_, fd = p.fd] {
                const int erreur = systeme.ioctl(fd, PPCLAIM, nullptr);
                const std::lock_guard verrou(reservation->verrou);
                reservation->finie = true;
                reservation->erreur = erreur;
                reservation->fin.notify_all();
            });
        } catch (const std::system_error& e) {
            echouer(p, e.code().value() != 0 ? e.code().value() : EAGAIN, c);
        }
        p.reservation = std::move(reservation);
    }
    Reservation& r = *p.reservation;
    bool finie;
    {
        std::unique_lock verrou(r.verrou);
        finie = r.fin.wait_for(verrou, delai_reservation_, [&r] { return r.finie; });
    }
    if (!finie) {
        echouer(p, 0, c);
    }
    p.fil.join();
    const int erreur = r.erreur;
    p.reservation.reset();
    if (erreur != 0) {
        echouer(p, erreur, c);
    }
    p.reserve = true;
}

void KernelPortAccess::commander(Peripherique& p, unsigned long requete, void* argument,
                                 const Contexte& c) {
    if (const int erreur = systeme_.ioctl(p.fd, requete, argument); erreur != 0) {
        echouer(p, erreur, c);
    }
}

void KernelPortAccess::SORTIE(std::uint8_t valeur, std::int16_t adresse) {
    const Contexte c{"SORTIE", adresse};
    CibleNoyau cible{};
    Peripherique& p = peripherique(AppelPort::SORTIE, adresse, c, cible);
    if (cible.serie) {
        int lever = 0;
        int baisser = 0;
        ((valeur & 0x01) != 0 ? lever : baisser) |= TIOCM_DTR;
        ((valeur & 0x02) != 0 ? lever : baisser) |= TIOCM_RTS;
        if (lever != 0) {
            commander(p, TIOCMBIS, &lever, c);
        }
        if (baisser != 0) {
            commander(p, TIOCMBIC, &baisser, c);
        }
    } else {
        unsigned char octet = valeur;
        commander(p, cible.registre == Registre::donnees ? PPWDATA : PPWCONTROL, &octet, c);
    }
    regle_.reussite(p.chemin);
}

std::int16_t KernelPortAccess::ENTREE(std::int16_t adresse) {
    const Contexte c{"ENTREE", adresse};
    CibleNoyau cible{};
    Peripherique& p = peripherique(AppelPort::ENTREE, adresse, c, cible);
    unsigned char etat = 0;
    commander(p, PPRSTATUS, &etat, c);
    regle_.reussite(p.chemin);
    return etat;
}

std::uint8_t KernelPortAccess::ligne(AppelPort appel, const char* nom, std::int16_t adresse,
                                     int masque) {
    const Contexte c{nom, adresse};
    CibleNoyau cible{};
    Peripherique& p = peripherique(appel, adresse, c, cible);
    int lignes = 0;
    commander(p, TIOCMGET, &lignes, c);
    regle_.reussite(p.chemin);
    return (lignes & masque) != 0 ? 0 : 1;
}

std::uint8_t KernelPortAccess::CTS(std::int16_t adresse) {
    return ligne(AppelPort::CTS, "CTS", adresse, TIOCM_CTS);
}
std::uint8_t KernelPortAccess::DSR(std::int16_t adresse) {
    return ligne(AppelPort::DSR, "DSR", adresse, TIOCM_DSR);
}
std::uint8_t KernelPortAccess::RI(std::int16_t adresse) {
    return ligne(AppelPort::RI, "RI", adresse, TIOCM_RI);
}
std::uint8_t KernelPortAccess::DCD(std::int16_t adresse) {
    return ligne(AppelPort::DCD, "DCD", adresse, TIOCM_CD);
}

}  // namespace panneau
