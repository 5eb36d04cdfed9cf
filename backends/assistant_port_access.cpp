/*
 * Performs port operations through a separate program, started at the first served call, over a
 * socket pair of the SOCK_SEQPACKET type. Each call sends one Requete record and waits, at most
 * delai_, for one Reponse record of exactly its size. Every failure becomes an Echec thrown as
 * PortAccessError. A failed start or a refused binding is kept in echec_garde_ and thrown again by
 * every later call without asking the program. A dead or misbehaving program is closed, reaped and
 * reported with its wait status.
 */
#include "assistant_port_access.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "privileges.hpp"

namespace panneau {

namespace {

using assistant::Operation;
using assistant::Reponse;
using assistant::Requete;
using assistant::Statut;
using std::chrono::milliseconds;

// A NUL-terminated text field of a reply, never read past its end.
template <std::size_t N>
std::string champ(const char (&texte)[N]) {
    // strnlen stops at N, so a field filled to its end without a NUL still yields at most N
    // characters.
    return std::string(texte, ::strnlen(texte, N));
}

// Reaps `pid`, which has ended or is ending; its wait status, -1 when it is not ours to reap
// (SIGCHLD ignored).
int reaper(pid_t pid) {
    int statut = 0;
    pid_t fini;
    do {
        fini = ::waitpid(pid, &statut, 0);
    } while (fini < 0 && errno == EINTR);
    // When SIGCHLD is ignored, waitpid fails with ECHILD, and -1 is returned.
    return fini == pid ? statut : -1;
}

// Waits for `pid`'s end for at most `patience` and reaps it; its wait status, or nullopt while it
// runs. A pidfd wakes this at the end itself; without one (kernels before 5.3), it looks every
// millisecond.
std::optional<int> attendre_fin(pid_t pid, milliseconds patience) {
    // The pidfd becomes readable when the process ends. A failed pidfd_open (negative) selects the
    // polling loop below.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));  // close-on-exec
    if (pidfd >= 0) {
        pollfd attente{.fd = pidfd, .events = POLLIN, .revents = 0};
        int pret;
        do {
            pret = ::poll(&attente, 1, static_cast<int>(patience.count()));
        } while (pret < 0 && errno == EINTR);
        ::close(pidfd);
        // A poll timeout means the program still runs; any other outcome goes to the blocking
        // reap.
        if (pret == 0) {
            return std::nullopt;
        }
        return reaper(pid);
    }
    const auto limite = std::chrono::steady_clock::now() + patience;
    for (;;) {
        int statut = 0;
        // WNOHANG returns 0 while the child runs; -1 with EINTR just tries again.
        const pid_t fini = ::waitpid(pid, &statut, WNOHANG);
        if (fini == pid) {
            return statut;
        }
        if (fini < 0 && errno != EINTR) {
            return -1;
        }
        if (std::chrono::steady_clock::now() >= limite) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(milliseconds(1));
    }
}

// Ends `pid` for good and reaps it; its wait status, -1 when unknown.
int finir(pid_t pid, milliseconds patience) {
    // The SIGKILL sent when patience runs out guarantees that the blocking reap below returns.
    if (const auto statut = attendre_fin(pid, patience)) {
        return *statut;
    }
    (void)::kill(pid, SIGKILL);
    return reaper(pid);
}

}  // namespace

NatureEchec nature_liaison(bool droit, int erreur_ioperm, int erreur, bool verrouille) {
    const auto refus = [](int e) { return e == EPERM || e == EACCES; };
    // Example: droit false, erreur_ioperm EPERM and no lockdown give assistant_sans_droit. The
    // same refusal under a lockdown mode gives liaison_directe, because the lockdown, not a
    // missing right, explains it.
    if (!droit && !verrouille && (refus(erreur_ioperm) || refus(erreur))) {
        return NatureEchec::assistant_sans_droit;
    }
    return NatureEchec::liaison_directe;
}

AssistantPortAccess::AssistantPortAccess(std::string programme, std::vector<std::string> arguments,
                                         milliseconds delai)
    : programme_(std::move(programme)), arguments_(std::move(arguments)), delai_(delai) {}

AssistantPortAccess::~AssistantPortAccess() {
    arreter();
}

void AssistantPortAccess::arreter() {
    // The socket is closed first, so the program sees end of file on its standard input before the
    // wait of up to one second and the SIGKILL.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (pid_ > 0) {
        (void)finir(pid_, std::chrono::seconds(1));
        pid_ = -1;
    }
}

Echec AssistantPortAccess::mort(int erreur, milliseconds patience) {
    int statut = -1;
    // The wait status stays -1 when no program was running.
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (pid_ > 0) {
        statut = finir(pid_, patience);
        pid_ = -1;
    }
    return Echec{.nature = NatureEchec::assistant_mort,
                 .erreur = erreur,
                 .programme = programme_,
                 .fin_programme = statut};
}

std::optional<Echec> AssistantPortAccess::demarrer() {
    int paire[2];
    // SOCK_SEQPACKET keeps record boundaries, so each send and recv moves one whole record.
    // SOCK_CLOEXEC keeps both ends out of other programs this process starts.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, paire) != 0) {
        return Echec{
            .nature = NatureEchec::assistant_absent, .erreur = errno, .programme = programme_};
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributs;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributs);
    // The socket becomes its standard input (dup2 drops close-on-exec there), /dev/null its
    // standard output; nothing else of this process reaches it.
    ::posix_spawn_file_actions_adddup2(&actions, paire[1], STDIN_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // Every signal at its default action and none blocked, whatever this process ignores
    // (SIGPIPE among them).
    sigset_t tous, aucun;
    ::sigfillset(&tous);
    ::sigemptyset(&aucun);
    ::posix_spawnattr_setsigdefault(&attributs, &tous);
    ::posix_spawnattr_setsigmask(&attributs, &aucun);
    ::posix_spawnattr_setflags(&attributs, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // The argv strings point into programme_ and arguments_, which outlive the spawn.
    std::vector<char*> argv;
    argv.push_back(programme_.data());
    for (std::string& argument : arguments_) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // An empty environment: the program inherits no variable.
    char* environnement[] = {nullptr};
    pid_t pid = -1;
    // posix_spawn, not posix_spawnp: the path is used as it is, never looked for in PATH. It
    // reports the exec's own failure (ENOENT, EACCES, ENOEXEC).
    const int erreur =
        ::posix_spawn(&pid, programme_.c_str(), &actions, &attributs, argv.data(), environnement);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributs);
    ::close(paire[1]);
    // The parent closes its copy of the child's end first, so the child alone holds it and its
    // exit shows as end of file on paire[0].
    if (erreur != 0) {
        ::close(paire[0]);
        return Echec{
            .nature = NatureEchec::assistant_absent, .erreur = erreur, .programme = programme_};
    }
    // fd_ and pid_ are set only on success; a failure leaves both at -1.
    fd_ = paire[0];
    pid_ = pid;
    return std::nullopt;
}

void AssistantPortAccess::start_now() {
    // Starts at most once: a failed start stays in echec_garde_, and a running program keeps fd_
    // open.
    if (fd_ < 0 && !echec_garde_) {
        echec_garde_ = demarrer();
    }
}

void AssistantPortAccess::echouer(Echec echec, const char* nom, std::int16_t adresse) {
    echec.appel = nom;
    echec.adresse = adresse;
    // a_signaler is true only for the first failure this object throws; every later one is marked
    // as already told.
    echec.a_signaler = !echec_signale_;
    echec_signale_ = true;
    throw PortAccessError(std::move(echec));
}

std::uint8_t AssistantPortAccess::demander(Operation operation, const char* nom,
                                           std::int16_t adresse, std::uint8_t valeur) {
    const auto adresse16 = static_cast<std::uint16_t>(adresse);
    // An address outside the served calls is refused before anything is started or sent.
    if (!served_call(assistant::port_call(operation), adresse)) {
        echouer(Echec{.nature = NatureEchec::adresse_refusee}, nom, adresse);
    }
    start_now();
    if (echec_garde_) {
        echouer(*echec_garde_, nom, adresse);
    }

    const Requete requete{static_cast<std::uint8_t>(operation), valeur, adresse16};
    ssize_t envoye;
    do {
        // MSG_NOSIGNAL makes a closed peer give EPIPE instead of raising SIGPIPE.
        envoye = ::send(fd_, &requete, sizeof requete, MSG_NOSIGNAL);
    } while (envoye < 0 && errno == EINTR);
    // A short send is treated as a protocol error (EPROTO). The 250 ms lets the program be reaped
    // with its own status.
    if (envoye != static_cast<ssize_t>(sizeof requete)) {
        echouer(mort(envoye < 0 ? errno : EPROTO, milliseconds(250)), nom, adresse);
    }

    const auto limite = std::chrono::steady_clock::now() + delai_;
    for (;;) {
        // The remaining time is recomputed after each interruption, so the whole wait stays within
        // delai_. A negative rest is clamped to 0.
        const auto reste =
            std::chrono::duration_cast<milliseconds>(limite - std::chrono::steady_clock::now());
        pollfd attente{.fd = fd_, .events = POLLIN, .revents = 0};
        const int pret = ::poll(&attente, 1, static_cast<int>(std::max<long>(reste.count(), 0)));
        if (pret > 0) {
            break;
        }
        // A timeout gives ETIMEDOUT, and the program is killed at once (patience 0).
        if (pret == 0 || errno != EINTR) {
            echouer(mort(pret == 0 ? ETIMEDOUT : errno, milliseconds(0)), nom, adresse);
        }
    }
    // One byte more than a reply: a longer record is a broken reply, not a truncated one.
    char octets[sizeof(Reponse) + 1];
    ssize_t lu;
    do {
        lu = ::recv(fd_, octets, sizeof octets, 0);
    } while (lu < 0 && errno == EINTR);
    // Any size but exactly sizeof(Reponse) fails. 0 is end of file with erreur 0, a negative value
    // carries errno, and any other size is EPROTO.
    if (lu != static_cast<ssize_t>(sizeof(Reponse))) {
        // End of file: the program ended; give it a moment to be reaped with its own status.
        echouer(mort(lu < 0    ? errno
                     : lu == 0 ? 0
                               : EPROTO,
                     milliseconds(lu == 0 ? 250 : 0)),
                nom, adresse);
    }
    Reponse r;
    // Copied into an object of its own type, so the fields are read with their proper alignment.
    std::memcpy(&r, octets, sizeof r);
    switch (static_cast<Statut>(r.statut)) {
        case Statut::fait:
            // ENTREE returns this byte widened to std::int16_t, so its value stays within 0 to
            // 255.
            return r.valeur;
        case Statut::adresse_refusee:
            echouer(Echec{.nature = NatureEchec::adresse_refusee}, nom, adresse);
        case Statut::liaison_directe: {
            const std::string verrouillage = champ(r.verrouillage);
            // Kept in echec_garde_, so every later call throws this refusal again without asking
            // the program.
            echec_garde_ = Echec{.nature = nature_liaison(r.droit != 0, r.erreur_ioperm, r.erreur,
                                                          !verrouillage.empty()),
                                 .peripherique = champ(r.peripherique),
                                 .erreur = r.erreur,
                                 .ioperm_debut = r.ioperm_debut,
                                 .ioperm_fin = r.ioperm_fin,
                                 .erreur_ioperm = r.erreur_ioperm,
                                 .precision = verrouillage,
                                 .programme = programme_};
            echouer(*echec_garde_, nom, adresse);
        }
        // An I/O error fails this call only; it is not kept.
        case Statut::entree_sortie:
            echouer(Echec{.nature = NatureEchec::entree_sortie,
                          .peripherique = champ(r.peripherique),
                          .erreur = r.erreur,
                          .programme = programme_},
                    nom, adresse);
    }
    // A status outside the switch is a protocol error: the program is killed and EPROTO is
    // reported.
    echouer(mort(EPROTO, milliseconds(0)), nom, adresse);
}

void AssistantPortAccess::SORTIE(std::uint8_t valeur, std::int16_t adresse) {
    (void)demander(Operation::SORTIE, "SORTIE", adresse, valeur);
}

std::int16_t AssistantPortAccess::ENTREE(std::int16_t adresse) {
    return demander(Operation::ENTREE, "ENTREE", adresse);
}

std::uint8_t AssistantPortAccess::CTS(std::int16_t adresse) {
    return demander(Operation::CTS, "CTS", adresse);
}

std::uint8_t AssistantPortAccess::DSR(std::int16_t adresse) {
    return demander(Operation::DSR, "DSR", adresse);
}

std::uint8_t AssistantPortAccess::RI(std::int16_t adresse) {
    return demander(Operation::RI, "RI", adresse);
}

std::uint8_t AssistantPortAccess::DCD(std::int16_t adresse) {
    return demander(Operation::DCD, "DCD", adresse);
}

std::string chemin_assistant() {
    const std::string dossier = dossier_du_programme();
    // An empty folder gives an empty path, which then fails at the first start as
    // assistant_absent.
    return dossier.empty() ? std::string{} : dossier + "/" + assistant::nom_programme;
}

std::unique_ptr<AssistantPortAccess> creer_acces_assistant() {
    return std::make_unique<AssistantPortAccess>(chemin_assistant());
}

}  // namespace panneau
