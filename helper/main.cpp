// panneau-ports-io: the only part of panneau-ports that ever holds the raw-I/O right. The window
// program starts it at its first port operation, with a socket as standard input, and sends it
// fixed-size requests (protocole_assistant.hpp); it answers each with a fixed-size reply.
//
// Before it reads any request it ignores its environment and checks that its standard input is
// the socket its parent made for it, under its own user. Then it asks for the registers of the
// six classic ports and nothing else (ioperm, else /dev/port); started as root, it becomes
// `nobody` (the rights bound survive); it gives up every capability and sets no-new-privileges.
// It serves only the calls the panel makes (served_call): every other call, at any address, is
// refused untouched. It ends at end of file, at the first malformed request, and when the window
// program dies.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "channel_check.hpp"
#include "direct_port_access.hpp"
#include "invoking_user.hpp"
#include "privileges.hpp"
#include "protocole_assistant.hpp"
#include "root_drop.hpp"

namespace {

using panneau::Echec;
using panneau::NatureEchec;
using panneau::assistant::Operation;
using panneau::assistant::Reponse;
using panneau::assistant::Requete;
using panneau::assistant::Statut;

constexpr int sortie_usage = 2;
constexpr int sortie_requete = 3;
constexpr int sortie_privilege = 4;
constexpr int sortie_canal = 5;

[[noreturn]] void quitter(int statut, const char* raison) {
    std::fprintf(stderr, "panneau-ports-io: %s\n", raison);
    std::_Exit(statut);
}

template <std::size_t N>
void copier(char (&champ)[N], const std::string& texte) {
    const std::size_t n = std::min(texte.size(), N - 1);
    std::memcpy(champ, texte.data(), n);
    champ[n] = '\0';
}

// The reply for a failure of the backend.
Reponse reponse_echec(const Echec& e, bool droit) {
    Reponse r{};
    switch (e.nature) {
        case NatureEchec::adresse_refusee:
            r.statut = static_cast<std::uint8_t>(Statut::adresse_refusee);
            break;
        case NatureEchec::liaison_directe:
            r.statut = static_cast<std::uint8_t>(Statut::liaison_directe);
            break;
        default:
            r.statut = static_cast<std::uint8_t>(Statut::entree_sortie);
            break;
    }
    r.droit = droit ? 1 : 0;
    r.ioperm_debut = e.ioperm_debut;
    r.ioperm_fin = e.ioperm_fin;
    r.erreur_ioperm = e.erreur_ioperm;
    r.erreur = e.erreur;
    copier(r.peripherique, e.peripherique);
    copier(r.verrouillage, e.precision);
    return r;
}

// Ends with the window program `parent`: false when it is already gone. A change of user clears
// this setting, so it is made again after one.
bool finir_avec(pid_t parent) {
    return ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) == 0 && ::getppid() == parent;
}

Reponse executer(panneau::PortAccess& acces, const Requete& q) {
    const auto adresse = static_cast<std::int16_t>(q.adresse);
    Reponse r{};
    r.statut = static_cast<std::uint8_t>(Statut::fait);
    switch (static_cast<Operation>(q.operation)) {
        case Operation::SORTIE:
            acces.SORTIE(q.valeur, adresse);
            break;
        case Operation::ENTREE:
            r.valeur = static_cast<std::uint8_t>(acces.ENTREE(adresse));
            break;
        case Operation::CTS:
            r.valeur = acces.CTS(adresse);
            break;
        case Operation::DSR:
            r.valeur = acces.DSR(adresse);
            break;
        case Operation::RI:
            r.valeur = acces.RI(adresse);
            break;
        case Operation::DCD:
            r.valeur = acces.DCD(adresse);
            break;
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    // Nothing of the caller's environment is read, now or later.
    ::clearenv();
    // Ends with the window program. The window program may have died before this call: then its
    // parent is no longer the one seen just before, or the socket is already at end of file.
    const pid_t parent = ::getppid();
    if (!finir_avec(parent)) {
        return 0;
    }

    std::string dev_port = "/dev/port";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const std::string_view option = panneau::assistant::option_dev_port;
        if (argument.substr(0, option.size()) != option || argument.size() == option.size()) {
            quitter(sortie_usage, "argument inconnu (ce programme est lancé par panneau-ports)");
        }
        dev_port = argument.substr(option.size());
        if (dev_port.size() >= sizeof(Reponse::peripherique)) {
            quitter(sortie_usage, "chemin du périphérique trop long");
        }
    }
    if (dev_port != "/dev/port" && panneau::tient_un_privilege()) {
        quitter(sortie_usage, "--dev-port n'est accepté que d'un programme sans aucun privilège");
    }
    // Only the window program that started it, under this program's own user.
    using panneau::helper::ChannelVerdict;
    const ChannelVerdict canal = panneau::helper::check_channel(STDIN_FILENO, parent, ::getuid());
    if (canal != ChannelVerdict::accepted) {
        quitter(canal == ChannelVerdict::not_a_socket ? sortie_usage : sortie_canal,
                panneau::helper::refusal_reason(canal));
    }

    // The registers of the six ports, and nothing else, while the right is held. The right is
    // held when they could be bound: a capability may be useless (in a user namespace, say).
    panneau::DirectPortAccess acces(panneau::ioperm_systeme, dev_port);
    std::optional<Echec> refus;
    try {
        acces.lier();
    } catch (const panneau::PortAccessError& e) {
        refus = e.echec();
    }
    const bool droit = !refus;
    if (panneau::running_as_root()) {
        if (const std::string raison = panneau::helper::leave_root(); !raison.empty()) {
            quitter(sortie_privilege, ("impossible de quitter root : " + raison).c_str());
        }
        if (!finir_avec(parent)) {
            return 0;
        }
    }
    if (!panneau::abandonner_tout_privilege()) {
        quitter(sortie_privilege, "impossible d'abandonner les privilèges");
    }

    for (;;) {
        // One byte more than a request: a longer record is malformed, not truncated.
        char octets[sizeof(Requete) + 1];
        ssize_t lu;
        do {
            lu = ::recv(STDIN_FILENO, octets, sizeof octets, 0);
        } while (lu < 0 && errno == EINTR);
        if (lu == 0) {
            return 0;
        }
        if (lu != static_cast<ssize_t>(sizeof(Requete))) {
            return sortie_requete;
        }
        Requete q;
        std::memcpy(&q, octets, sizeof q);
        if (!panneau::assistant::operation_valide(q.operation) ||
            (q.operation != static_cast<std::uint8_t>(Operation::SORTIE) && q.valeur != 0)) {
            return sortie_requete;
        }
        Reponse r{};
        const auto adresse = static_cast<std::int16_t>(q.adresse);
        if (!panneau::served_call(panneau::assistant::port_call(static_cast<Operation>(q.operation)),
                                   adresse)) {
            r.statut = static_cast<std::uint8_t>(Statut::adresse_refusee);
        } else if (refus) {
            r = reponse_echec(*refus, droit);
        } else {
            try {
                r = executer(acces, q);
            } catch (const panneau::PortAccessError& e) {
                r = reponse_echec(e.echec(), droit);
            }
        }
        ssize_t envoye;
        do {
            envoye = ::send(STDIN_FILENO, &r, sizeof r, MSG_NOSIGNAL);
        } while (envoye < 0 && errno == EINTR);
        if (envoye != static_cast<ssize_t>(sizeof r)) {
            return 0;  // the window program is gone
        }
    }
}
