#include "messages.hpp"

#include <sys/wait.h>

#include <cerrno>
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

// `texte` as one shell word: as it is when it holds nothing the shell reads specially.
std::string mot_shell(const std::string& texte) {
    const bool simple = !texte.empty() && texte.find_first_not_of(
                                              "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                              "0123456789/._+-,:@") == std::string::npos;
    if (simple) {
        return texte;
    }
    std::string mot = "'";
    for (const char c : texte) {
        mot += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return mot + "'";
}

std::string nom_assistant(const Echec& e) {
    return e.programme.empty() ? std::string("panneau-ports-io") : e.programme;
}

// The command that gives panneau-ports-io at `chemin` the right, and it alone.
std::string commande_setcap(const std::string& chemin) {
    return "sudo setcap cap_sys_rawio+ep " +
           mot_shell(chemin.empty() ? std::string("panneau-ports-io") : chemin);
}

// What ioperm and the port device answered.
std::string refus_liaison(const Echec& e) {
    std::string quoi;
    if (e.erreur_ioperm != 0) {
        quoi = "ioperm n'a pas donné accès aux ports " + hex4(e.ioperm_debut) + " à " +
               hex4(e.ioperm_fin) + " (" + raison(e.erreur_ioperm) + ")";
    }
    if (!e.peripherique.empty()) {
        quoi += (quoi.empty() ? "" : ", et ") + std::string("impossible d'ouvrir ") +
                e.peripherique + " (" + raison(e.erreur) + ")";
    }
    return quoi;
}

const char* const banc = "utilisez le banc simulé avec --ports=bench.";

std::string liaison_directe(const Echec& e) {
    std::string message = "Accès direct aux ports impossible : " + refus_liaison(e) + ".";
    if (!e.precision.empty()) {
        return message + " Le noyau est verrouillé (lockdown « " + e.precision +
               " ») et refuse l'accès direct aux ports même à root. Sur cette machine, " + banc;
    }
    if (e.programme.empty()) {
        return message + " Lancez le panneau en root, ou " + banc;
    }
    return message +
           " Lancez le panneau en root, ou donnez le droit d'accès direct aux ports au seul "
           "programme panneau-ports-io : " +
           commande_setcap(e.programme) + " ; sinon " + banc;
}

std::string assistant_sans_droit(const Echec& e) {
    return "Le programme d'accès aux ports " + nom_assistant(e) +
           " n'a pas le droit d'accès direct aux ports : " + refus_liaison(e) +
           ". Donnez-lui ce droit, à lui seul et une fois après chaque installation ou "
           "compilation : " +
           commande_setcap(e.programme) + " ; ou lancez le panneau en root, ou " + banc;
}

std::string assistant_absent(const Echec& e) {
    const std::string debut = "Le programme d'accès aux ports " + nom_assistant(e);
    if (e.erreur == ENOENT) {
        return debut + " est introuvable (" + raison(e.erreur) +
               ") : il s'installe à côté de panneau-ports. Réinstallez le panneau, ou " + banc;
    }
    return debut + " ne peut pas être lancé (" + raison(e.erreur) +
           "). Vérifiez qu'il est exécutable ou réinstallez le panneau ; sinon " + banc;
}

std::string assistant_mort(const Echec& e) {
    std::string comment = "s'est arrêté";
    if (e.erreur == ETIMEDOUT) {
        comment = "ne répondait plus et a été arrêté";
    } else if (e.fin_programme >= 0 && WIFSIGNALED(e.fin_programme)) {
        const char* nom = ::sigabbrev_np(WTERMSIG(e.fin_programme));
        comment += " (signal " +
                   (nom != nullptr ? "SIG" + std::string(nom)
                                   : std::to_string(WTERMSIG(e.fin_programme))) +
                   ")";
    } else if (e.fin_programme >= 0 && WIFEXITED(e.fin_programme)) {
        comment += " (code de sortie " + std::to_string(WEXITSTATUS(e.fin_programme)) + ")";
    }
    const bool ecriture = e.appel == "SORTIE";
    return "Le programme d'accès aux ports " + nom_assistant(e) + " " + comment + " pendant " +
           (ecriture ? "l'écriture" : "la lecture") + " du port " +
           hex4(static_cast<std::uint16_t>(e.adresse)) + " : " +
           (ecriture ? "l'octet n'a peut-être pas été écrit." : "rien n'a été lu.") +
           " La prochaine opération le relancera.";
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
    switch (e.nature) {
        case NatureEchec::liaison_directe:
            return liaison_directe(e);
        case NatureEchec::assistant_sans_droit:
            return assistant_sans_droit(e);
        case NatureEchec::assistant_absent:
            return assistant_absent(e);
        case NatureEchec::assistant_mort:
            return assistant_mort(e);
        default:
            break;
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

namespace panneau::ui {

std::string message_capacites(bool abandonnees, const std::string& programme,
                              const std::string& assistant) {
    const std::string retrait =
        "sudo setcap -r " + mot_shell(programme.empty() ? "panneau-ports" : programme);
    const std::string droit =
        "le droit d'accès direct aux ports appartient au seul programme "
        "panneau-ports-io (" +
        commande_setcap(assistant) + ")";
    if (!abandonnees) {
        return "ce programme a été lancé avec des capacités du noyau et n'a pas pu les "
               "abandonner : il s'arrête. Retirez-les (" +
               retrait + ") ; " + droit + ".";
    }
    return "ce programme a été lancé avec des capacités du noyau (posées par setcap) : il les "
           "abandonne toutes avant d'ouvrir sa fenêtre. Retirez-les (" +
           retrait + ") : " + droit + ".";
}

}  // namespace panneau::ui
