// Whom panneau-ports-io serves: only the socket its parent made for it, under its own user. A
// socket made by another process (of another user above all) or of another type is refused:
// the program ends with its own exit status, without a reply and without touching the stand-in
// of the port device. The cases with two users run as root only (skipped otherwise); the program
// itself always runs unprivileged (as `nobody` under root), the only way it takes a stand-in.

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "devenir_nobody.hpp"
#include "fichier_port.hpp"
#include "protocole_assistant.hpp"

namespace panneau {
namespace {

const std::string programme_assistant = PANNEAU_ASSISTANT;

constexpr int sortie_usage = 2;
constexpr int sortie_canal = 5;

enum class Canal { seqpacket, stream, datagram, tube };

// Who makes the channel, relative to the process that starts the program.
enum class Createur {
    parent,                      // the process that starts it: the window program's way
    autre_processus,             // another process of the same user hands it over
    parent_sous_root,            // its parent, while still root, then becomes nobody
    autre_processus_autre_user,  // a root process hands it over to a nobody process
};

struct Cas {
    const char* nom;
    Canal canal;
    Createur createur;
    bool servi;
    int statut;  // the program's exit status once its channel is closed
};

std::ostream& operator<<(std::ostream& os, const Cas& c) {
    return os << c.nom;
}

// What the process that talks to the program saw.
struct Issue {
    int fin = -1;      // the program's wait status, -1 when it did not end within 10 s
    int reponse = -1;  // bytes of the reply to the write, 0 for none
};

// Waits up to 10 s for `pid`; its wait status, -1 when it did not end.
int attendre(pid_t pid) {
    for (int i = 0; i < 1000; ++i) {
        int statut = 0;
        if (::waitpid(pid, &statut, WNOHANG) == pid) {
            return statut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

pid_t lancer(const std::string& dev_port, int entree) {
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, entree, STDIN_FILENO);
    std::string argument = assistant::option_dev_port + dev_port;
    std::string chemin = programme_assistant;
    char* argv[] = {chemin.data(), argument.data(), nullptr};
    char* env[] = {nullptr};
    pid_t pid = -1;
    const int erreur = ::posix_spawn(&pid, chemin.c_str(), &actions, nullptr, argv, env);
    ::posix_spawn_file_actions_destroy(&actions);
    return erreur == 0 ? pid : -1;
}

// In a child of the test: makes the channel as `cas` says, has the program started on it by
// the right process, writes 0x42 at 0x378 through it and reports what came back on `rapport`.
[[noreturn]] void jouer(const Cas& cas, const std::string& dev_port, int rapport) {
    const bool root_d_abord = cas.createur == Createur::parent_sous_root ||
                              cas.createur == Createur::autre_processus_autre_user;
    if (!root_d_abord && !panneau_test::devenir_nobody_si_root()) {
        ::_exit(120);
    }
    int paire[2];
    int fait = -1;
    switch (cas.canal) {
        case Canal::seqpacket:
            fait = ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, paire);
            break;
        case Canal::stream:
            fait = ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, paire);
            break;
        case Canal::datagram:
            fait = ::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, paire);
            break;
        case Canal::tube:
            fait = ::pipe2(paire, O_CLOEXEC);  // the program reads paire[0], this end writes
            std::swap(paire[0], paire[1]);
            break;
    }
    if (fait != 0) {
        ::_exit(121);
    }
    if (cas.createur == Createur::parent_sous_root && !panneau_test::devenir_nobody_si_root()) {
        ::_exit(120);
    }
    Issue issue;
    pid_t programme = -1;
    pid_t intermediaire = -1;
    if (cas.createur == Createur::parent || cas.createur == Createur::parent_sous_root) {
        programme = lancer(dev_port, paire[1]);
    } else {
        // Another process starts the program on the channel this one made, and passes its
        // wait status on as its own exit status (a signal as 128 + its number).
        intermediaire = ::fork();
        if (intermediaire == 0) {
            ::close(paire[0]);
            if (cas.createur == Createur::autre_processus_autre_user &&
                !panneau_test::devenir_nobody_si_root()) {
                ::_exit(120);
            }
            const pid_t pid = lancer(dev_port, paire[1]);
            ::close(paire[1]);
            const int statut = pid > 0 ? attendre(pid) : -1;
            ::_exit(statut < 0            ? 122
                    : WIFSIGNALED(statut) ? 128 + WTERMSIG(statut)
                                          : WEXITSTATUS(statut));
        }
    }
    ::close(paire[1]);
    const assistant::Requete ecriture{static_cast<std::uint8_t>(assistant::Operation::SORTIE), 0x42,
                                      0x378};
    (void)::send(paire[0], &ecriture, sizeof ecriture, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (cas.canal == Canal::tube) {
        (void)::write(paire[0], &ecriture, sizeof ecriture);
    }
    const auto repondu = [&] {
        char octets[256];
        const ssize_t n = ::recv(paire[0], octets, sizeof octets, MSG_DONTWAIT);
        return static_cast<int>(std::max<ssize_t>(n, 0));  // ECONNRESET, EAGAIN: none
    };
    if (cas.servi) {
        pollfd attente{.fd = paire[0], .events = POLLIN, .revents = 0};
        issue.reponse = ::poll(&attente, 1, 5000) > 0 ? repondu() : 0;
        ::close(paire[0]);
        issue.fin = attendre(programme > 0 ? programme : intermediaire);
    } else {
        // A refused program ends by itself, its channel still open here.
        issue.fin = attendre(programme > 0 ? programme : intermediaire);
        issue.reponse = cas.canal == Canal::tube ? 0 : repondu();
        ::close(paire[0]);
    }
    if (intermediaire > 0 && issue.fin >= 0 && WIFEXITED(issue.fin)) {
        // Back to the program's own wait status.
        const int code = WEXITSTATUS(issue.fin);
        issue.fin = code >= 128 ? code - 128 : code << 8;
    }
    const bool ecrit = ::write(rapport, &issue, sizeof issue) == static_cast<ssize_t>(sizeof issue);
    ::_exit(ecrit ? 0 : 123);
}

class CanalAssistant : public FichierPort, public ::testing::WithParamInterface<Cas> {};

TEST_P(CanalAssistant, ServesOnlyTheSocketItsParentMadeUnderItsOwnUser) {
    const Cas& cas = GetParam();
    if ((cas.createur == Createur::parent_sous_root ||
         cas.createur == Createur::autre_processus_autre_user) &&
        ::geteuid() != 0) {
        GTEST_SKIP() << "two users: run as root";
    }
    creer();
    // Readable and writable by the program run as nobody.
    fs::permissions(dossier_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(chemin_, fs::perms::owner_read | fs::perms::owner_write |
                                 fs::perms::group_read | fs::perms::group_write |
                                 fs::perms::others_read | fs::perms::others_write);
    int rapport[2];
    ASSERT_EQ(::pipe2(rapport, O_CLOEXEC), 0);
    const pid_t joueur = ::fork();
    ASSERT_GE(joueur, 0);
    if (joueur == 0) {
        ::close(rapport[0]);
        jouer(cas, chemin_, rapport[1]);
    }
    ::close(rapport[1]);
    Issue issue;
    const ssize_t lu = ::read(rapport[0], &issue, sizeof issue);
    ::close(rapport[0]);
    int statut_joueur = 0;
    ::waitpid(joueur, &statut_joueur, 0);
    ASSERT_EQ(lu, static_cast<ssize_t>(sizeof issue)) << "the test's child ended " << statut_joueur;

    ASSERT_GE(issue.fin, 0) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(issue.fin)) << issue.fin;
    EXPECT_EQ(WEXITSTATUS(issue.fin), cas.statut);
    if (cas.servi) {
        EXPECT_EQ(issue.reponse, static_cast<int>(sizeof(assistant::Reponse)));
        octets_[0x378] = 0x42;
    } else {
        EXPECT_EQ(issue.reponse, 0) << "a refused channel got a reply";
    }
    EXPECT_EQ(ecarts(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, CanalAssistant,
    ::testing::Values(Cas{"MadeByItsParent", Canal::seqpacket, Createur::parent, true, 0},
                      Cas{"HandedOverByAnotherProcess", Canal::seqpacket, Createur::autre_processus,
                          false, sortie_canal},
                      Cas{"MadeByItsParentUnderAnotherUser", Canal::seqpacket,
                          Createur::parent_sous_root, false, sortie_canal},
                      Cas{"HandedOverByAnotherUsersProcess", Canal::seqpacket,
                          Createur::autre_processus_autre_user, false, sortie_canal},
                      Cas{"StreamSocket", Canal::stream, Createur::parent, false, sortie_canal},
                      Cas{"DatagramSocket", Canal::datagram, Createur::parent, false, sortie_canal},
                      Cas{"Pipe", Canal::tube, Createur::parent, false, sortie_usage}),
    [](const ::testing::TestParamInfo<Cas>& ligne) { return std::string(ligne.param.nom); });

}  // namespace
}  // namespace panneau
