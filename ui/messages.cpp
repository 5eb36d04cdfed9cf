#include "messages.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "port_map.hpp"

namespace panneau::ui {

namespace {

std::string raison(int erreur) {
    return std::strerror(erreur);
}

bool ouverture_serie(const Echec& e) {
    return e.appel == "PortOpen" || e.appel == "CommPort";
}

// What the operation was about to do, after "Impossible ".
std::string operation(const Echec& e, const std::optional<PlaceRegistre>& p) {
    if (ouverture_serie(e)) {
        return "d'ouvrir le port série " + e.peripherique;
    }
    if (!p) {
        return "d'accéder à " + e.peripherique;
    }
    if (est_serie(p->registre)) {
        return (e.appel == "SORTIE" ? std::string("de régler DTR et RTS") : "de lire " + e.appel) +
               " sur le port série " + e.peripherique;
    }
    if (e.appel != "SORTIE") {
        return "de lire l'état du port parallèle " + e.peripherique;
    }
    return std::string(p->registre == Registre::donnees ? "d'écrire les lignes de données"
                                                        : "d'écrire le registre de contrôle") +
           " du port parallèle " + e.peripherique;
}

// What to do about a failure of a device, by its kind.
std::string conseil(const Echec& e, bool parallele) {
    switch (e.nature) {
        case NatureEchec::absent: {
            std::string texte =
                "Le périphérique n'existe pas ou a été débranché : branchez-le, ou choisissez-en "
                "un autre (« panneau-ports --list-ports » liste les ports de cette machine et "
                "l'option qui choisit chacun).";
            if (parallele) {
                texte +=
                    " Un port parallèle n'apparaît que si les modules parport_pc et ppdev sont "
                    "chargés (sudo modprobe -a parport_pc ppdev).";
            }
            return texte;
        }
        case NatureEchec::permission:
            if (e.precision.empty()) {
                return "Ce périphérique vous est refusé : demandez-en l'accès en lecture et "
                       "écriture.";
            }
            return "Ce périphérique appartient au groupe « " + e.precision +
                   " » : ajoutez-vous à ce groupe (sudo usermod -aG " + e.precision +
                   " $USER), puis fermez la session et reconnectez-vous.";
        case NatureEchec::occupe: {
            const std::string qui = e.precision.empty() ? "" : " (" + e.precision + ")";
            if (parallele) {
                return "Un autre pilote tient ce port" + qui +
                       ", souvent le pilote d'impression lp : attendez la fin de l'impression, "
                       "ou retirez ce pilote (sudo rmmod lp), puis recommencez.";
            }
            return "Un autre programme tient ce port" + qui + " : fermez-le, puis recommencez.";
        }
        default:
            if (e.erreur == ENOTTY || e.erreur == EINVAL) {
                return std::string("Ce périphérique n'est pas ") +
                       (parallele ? "un port parallèle (/dev/parportN, module ppdev)"
                                  : "un port série (tty)") +
                       " : choisissez-en un autre (« panneau-ports --list-ports » liste les "
                       "ports de cette machine).";
            }
            return {};
    }
}

// A failure of a device reached through the kernel: what failed, the system's reason, what to do.
std::string echec_peripherique(const Echec& e) {
    const auto p = ouverture_serie(e)
                       ? std::optional<PlaceRegistre>{PlaceRegistre{Registre::controle_modem, 0}}
                       : place_registre(e.adresse);
    std::string message = "Impossible " + operation(e, p) + " : ";
    if (e.erreur != 0) {
        message += raison(e.erreur);
    } else {
        message += "le port n'a pas été libéré à temps";
    }
    message += ".";
    const std::string que_faire = conseil(e, p && !est_serie(p->registre));
    if (!que_faire.empty()) {
        message += " " + que_faire;
    }
    return message;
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
        quoi = "ioperm n'a pas donné accès aux ports " + adresse_hex(e.ioperm_debut) + " à " +
               adresse_hex(e.ioperm_fin) + " (" + raison(e.erreur_ioperm) + ")";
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
           adresse_hex(static_cast<std::uint16_t>(e.adresse)) + " : " +
           (ecriture ? "l'octet n'a peut-être pas été écrit." : "rien n'a été lu.") +
           " La prochaine opération le relancera.";
}

}  // namespace

std::string message_echec(const Echec& e) {
    const auto adresse = static_cast<std::uint16_t>(e.adresse);
    if (e.nature == NatureEchec::adresse_refusee) {
        return "Adresse " + adresse_hex(adresse) +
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
    if (e.nature == NatureEchec::entree_sortie) {
        return std::string(e.appel == "SORTIE" ? "Écriture" : "Lecture") + " du port " +
               adresse_hex(adresse) + " par " + e.peripherique + " impossible (" +
               raison(e.erreur) + ").";
    }
    if (e.peripherique.empty()) {
        return e.precision;
    }
    return echec_peripherique(e);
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

std::string message_root_quitte(const std::string& utilisateur, unsigned uid, const char* moyen,
                                bool assistant_lance) {
    return std::string("lancé en root par ") + moyen + " : " +
           (assistant_lance ? "panneau-ports-io a été démarré avec les droits de root, puis le "
                              "panneau continue"
                            : "le panneau continue") +
           " en tant que « " + utilisateur + " » (uid " + std::to_string(uid) +
           ") avant d'ouvrir sa fenêtre : l'interface graphique ne tourne jamais en root.";
}

std::string message_root_impossible(const char* moyen, const std::string& raison) {
    return std::string("lancé en root par ") + moyen +
           ", le panneau ne peut pas redevenir l'utilisateur qui l'a lancé (" + raison +
           ") : il s'arrête plutôt que d'ouvrir sa fenêtre en root.";
}

std::string message_root_garde() {
    return "attention : lancé en root sans que l'on sache par qui (ni SUDO_UID ni PKEXEC_UID) : "
           "le panneau garde tous les droits de root, son interface graphique aussi. Lancez-le "
           "plutôt en utilisateur ordinaire : seul son programme d'accès aux ports a besoin "
           "d'un droit, pour --ports=io.";
}

std::string message_root_inutile_noyau() {
    return "--ports=kernel n'a pas besoin de root : ajoutez-vous au groupe propriétaire des "
           "périphériques (souvent dialout pour les ports série, lp pour les ports parallèles : "
           "sudo usermod -aG dialout,lp $USER), puis fermez la session et reconnectez-vous.";
}

}  // namespace panneau::ui
