#include "messages.hpp"

#include <cstdio>
#include <cstring>

namespace panneau::ui {

namespace {

std::string hex4(unsigned valeur) {
    char texte[8];
    std::snprintf(texte, sizeof texte, "0x%04X", valeur & 0xFFFFu);
    return texte;
}

std::string raison(int erreur) {
    return std::strerror(erreur);
}

bool ouverture_serie(const Echec& e) {
    return e.appel == "PortOpen" || e.appel == "CommPort";
}

std::string liaison_directe(const Echec& e) {
    std::string quoi;
    if (e.erreur_ioperm != 0) {
        quoi = "ioperm n'a pas donné accès aux ports " + hex4(e.ioperm_debut) + " à " +
               hex4(e.ioperm_fin) + " (" + raison(e.erreur_ioperm) + ")";
    }
    if (!e.peripherique.empty()) {
        quoi += (quoi.empty() ? "" : ", et ") + std::string("impossible d'ouvrir ") +
                e.peripherique + " (" + raison(e.erreur) + ")";
    }
    std::string message = "Accès direct aux ports impossible : " + quoi + ".";
    if (!e.precision.empty()) {
        message += " Le noyau est verrouillé (lockdown « " + e.precision +
                   " ») et refuse l'accès direct aux ports même à root.";
    }
    message +=
        " Lancez panneau-ports en root, ou donnez-lui la capacité CAP_SYS_RAWIO "
        "(sudo setcap cap_sys_rawio+ep panneau-ports), ou utilisez le banc simulé avec "
        "--ports=bench.";
    return message;
}

}  // namespace

std::string message_echec(const Echec& e) {
    const auto adresse = static_cast<std::uint16_t>(e.adresse);
    if (e.nature == NatureEchec::adresse_refusee) {
        return "Adresse " + hex4(adresse) +
               " refusée : le panneau ne touche que les registres des ports COM1 à COM3 (0x3F8, "
               "0x2F8, 0x3E8, 8 registres chacun) et LPT1 à LPT3 (0x378, 0x278, 0x3BC, 3 registres "
               "chacun).";
    }
    if (e.nature == NatureEchec::liaison_directe) {
        return liaison_directe(e);
    }
    if (ouverture_serie(e)) {
        return "impossible d'ouvrir le port série " + e.peripherique + " : " + raison(e.erreur);
    }
    if (e.nature == NatureEchec::entree_sortie) {
        return std::string(e.appel == "SORTIE" ? "Écriture" : "Lecture") + " du port " +
               hex4(adresse) + " par " + e.peripherique + " impossible (" + raison(e.erreur) + ").";
    }
    if (e.peripherique.empty()) {
        return e.precision;
    }
    return "Accès à " + e.peripherique + " impossible (" + raison(e.erreur) + ").";
}

}  // namespace panneau::ui
