#include "port_access.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace panneau {

NatureEchec nature_errno(int erreur) {
    switch (erreur) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
        case EIO:
            return NatureEchec::absent;
        case EACCES:
        case EPERM:
            return NatureEchec::permission;
        case EBUSY:
            return NatureEchec::occupe;
        default:
            return NatureEchec::autre;
    }
}

std::string adresse_hex(std::uint16_t adresse) {
    char texte[8];
    std::snprintf(texte, sizeof texte, "0x%04X", static_cast<unsigned>(adresse));
    return texte;
}

std::string resume(const Echec& e) {
    std::string texte = e.appel;
    if (e.adresse != 0) {
        texte += ' ' + adresse_hex(static_cast<std::uint16_t>(e.adresse));
    }
    const auto ajouter = [&texte](const std::string& morceau) {
        if (morceau.empty()) {
            return;
        }
        texte += texte.empty() ? morceau : " : " + morceau;
    };
    if (e.nature == NatureEchec::adresse_refusee) {
        ajouter("adresse refusée");
        return texte;
    }
    ajouter(e.programme);
    if (e.nature == NatureEchec::assistant_mort) {
        ajouter("arrêté");
    }
    if (e.erreur_ioperm != 0) {
        ajouter("ioperm " + adresse_hex(e.ioperm_debut) + "-" + adresse_hex(e.ioperm_fin) + " : " +
                std::strerror(e.erreur_ioperm));
    }
    ajouter(e.peripherique);
    if (e.erreur != 0) {
        ajouter(std::strerror(e.erreur));
    }
    ajouter(e.precision);
    return texte;
}

void RegisterPortAccess::relancer(const PortAccessError& e, const char* nom, std::int16_t adresse) {
    Echec echec = e.echec();
    if (echec.appel.empty()) {
        echec.appel = nom;
        echec.adresse = adresse;
    }
    echec.a_signaler = echec.a_signaler && !echec_signale_;
    echec_signale_ = true;
    throw PortAccessError(std::move(echec));
}

void RegisterPortAccess::SORTIE(std::uint8_t valeur, std::int16_t adresse) {
    try {
        ecrire_octet(static_cast<std::uint16_t>(adresse), valeur);
    } catch (const PortAccessError& e) {
        relancer(e, "SORTIE", adresse);
    }
}

std::int16_t RegisterPortAccess::ENTREE(std::int16_t adresse) {
    return static_cast<std::int16_t>(lire("ENTREE", adresse));
}

std::uint8_t RegisterPortAccess::lire(const char* nom, std::int16_t adresse) {
    try {
        return lire_octet(static_cast<std::uint16_t>(adresse));
    } catch (const PortAccessError& e) {
        relancer(e, nom, adresse);
    }
}

std::uint8_t RegisterPortAccess::ligne(const char* nom, std::int16_t adresse, LigneModem l) {
    return niveau_ligne(lire(nom, adresse), l);
}

}  // namespace panneau
