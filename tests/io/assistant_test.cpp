// panneau-ports-io and the window's side of it. The program is run on the 64 KiB stand-in of the
// port device, which it accepts only from a process without any privilege: started as root,
// these tests first become `nobody` (see main). The window's side is also run against a stand-in
// program that fails in chosen ways (faux_assistant.cpp).

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "assistant_port_access.hpp"
#include "devenir_nobody.hpp"
#include "fichier_port.hpp"
#include "port_calls.hpp"
#include "protocole_assistant.hpp"

namespace panneau {
namespace {

using assistant::Operation;
using assistant::Reponse;
using assistant::Requete;
using assistant::Statut;
using std::chrono::milliseconds;

const std::string programme_assistant = PANNEAU_ASSISTANT;
const std::string programme_faux = PANNEAU_FAUX_ASSISTANT;

constexpr int sortie_requete = 3;

std::string lire_texte(const std::string& chemin) {
    std::ifstream f(chemin, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The value of `nom` in /proc/PID/status ("CapEff", "NoNewPrivs", "State"), "" when absent.
std::string champ_status(pid_t pid, const std::string& nom) {
    std::istringstream status(lire_texte("/proc/" + std::to_string(pid) + "/status"));
    std::string ligne;
    while (std::getline(status, ligne)) {
        if (ligne.rfind(nom + ":", 0) == 0) {
            return ligne.substr(ligne.find_first_not_of(" \t", nom.size() + 1));
        }
    }
    return {};
}

// The children of this process, from every thread.
std::set<pid_t> enfants() {
    std::set<pid_t> liste;
    for (const auto& tache : fs::directory_iterator("/proc/self/task")) {
        std::istringstream texte(lire_texte((tache.path() / "children").string()));
        pid_t pid = 0;
        while (texte >> pid) {
            liste.insert(pid);
        }
    }
    return liste;
}

// True once `pid` has ended (gone, or a zombie waiting for its new parent), within 5 s.
bool fini_bientot(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
        const std::string etat = champ_status(pid, "State");
        if (etat.empty() || etat[0] == 'Z' || etat[0] == 'X') {
            return true;
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
    return false;
}

// panneau-ports-io started by hand on a socket pair, to speak its protocol directly.
class AssistantBrut {
public:
    explicit AssistantBrut(const std::string& dev_port) {
        int paire[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, paire), 0);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, paire[1], STDIN_FILENO);
        std::string argument = assistant::option_dev_port + dev_port;
        std::string chemin = programme_assistant;
        char* argv[] = {chemin.data(), argument.data(), nullptr};
        char* env[] = {nullptr};
        EXPECT_EQ(::posix_spawn(&pid_, chemin.c_str(), &actions, nullptr, argv, env), 0);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(paire[1]);
        fd_ = paire[0];
    }
    ~AssistantBrut() {
        ::close(fd_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    AssistantBrut(const AssistantBrut&) = delete;
    AssistantBrut& operator=(const AssistantBrut&) = delete;

    bool envoyer(const void* octets, std::size_t taille) {
        return ::send(fd_, octets, taille, MSG_NOSIGNAL) == static_cast<ssize_t>(taille);
    }
    // The reply to `q`; statut 0xFF when none came.
    Reponse demander(const Requete& q) {
        Reponse r{};
        r.statut = 0xFF;
        if (envoyer(&q, sizeof q) && ::recv(fd_, &r, sizeof r, 0) != sizeof r) {
            r.statut = 0xFF;
        }
        return r;
    }
    // Bytes of the next record: 0 at end of file.
    ssize_t recevoir() {
        char octets[256];
        return ::recv(fd_, octets, sizeof octets, 0);
    }
    void fermer_ecriture() { ::shutdown(fd_, SHUT_WR); }
    // Its wait status once it has ended by itself (after 10 s, -1).
    int fin() {
        for (int i = 0; i < 1000; ++i) {
            int statut = 0;
            if (::waitpid(pid_, &statut, WNOHANG) == pid_) {
                pid_ = -1;
                return statut;
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
        return -1;
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
};

Requete requete(Operation op, std::uint16_t adresse, std::uint8_t valeur = 0) {
    return Requete{static_cast<std::uint8_t>(op), valeur, adresse};
}

// ---- panneau-ports-io on the stand-in of the port device ----

using Assistant = FichierPort;

// Every operation at every address of the six ports, spoken to the program directly: the calls
// the panel makes give what direct access gives on a twin file; every other one is refused and
// touches nothing, so the file ends as the panel's writes alone leave it.
TEST_F(Assistant, OnlyThePanelsCallsReachTheFileAndGiveWhatDirectAccessGives) {
    creer();
    const std::string jumeau = (dossier_ / "jumeau").string();
    ecrire_fichier(jumeau, octets_);
    AssistantBrut programme(chemin_);
    DevPortAccess direct(jumeau);
    const std::uint8_t valeurs[] = {0x00, 0xFF, 0x10, 0x20, 0x40, 0x80, 0xA5, 0x5A};
    int servies = 0;
    for (const std::uint16_t adresse : adresses_classiques()) {
        const std::int16_t a = a16(adresse);
        for (std::uint8_t op = 1; op <= 6; ++op) {
            const auto operation = static_cast<Operation>(op);
            const auto appel = static_cast<PortCall>(op - 1);
            const bool servie = served_call(appel, a).has_value();
            servies += servie ? 1 : 0;
            for (const std::uint8_t valeur : valeurs) {
                if (operation != Operation::SORTIE && valeur != valeurs[0]) {
                    break;
                }
                SCOPED_TRACE(::testing::Message() << "address 0x" << std::hex << adresse << ", op "
                                                  << int{op} << ", value 0x" << int{valeur});
                const std::uint8_t envoyee = operation == Operation::SORTIE ? valeur : 0;
                const Reponse r = programme.demander(requete(operation, adresse, envoyee));
                if (!servie) {
                    EXPECT_EQ(r.statut, static_cast<std::uint8_t>(Statut::adresse_refusee));
                    continue;
                }
                ASSERT_EQ(r.statut, static_cast<std::uint8_t>(Statut::fait));
                switch (operation) {
                    case Operation::SORTIE:
                        direct.SORTIE(valeur, a);
                        octets_[adresse] = valeur;
                        break;
                    case Operation::ENTREE:
                        EXPECT_EQ(r.valeur, direct.ENTREE(a));
                        break;
                    case Operation::CTS:
                        EXPECT_EQ(r.valeur, direct.CTS(a));
                        break;
                    case Operation::DSR:
                        EXPECT_EQ(r.valeur, direct.DSR(a));
                        break;
                    case Operation::RI:
                        EXPECT_EQ(r.valeur, direct.RI(a));
                        break;
                    case Operation::DCD:
                        EXPECT_EQ(r.valeur, direct.DCD(a));
                        break;
                }
            }
        }
    }
    EXPECT_EQ(servies, 24) << "the panel's calls: 3 + 12 + 9";
    EXPECT_EQ(ecarts(), "");
    EXPECT_EQ(ecarts(jumeau, octets_), "");
}

// The four line reads of a modem status register and the status read of a parallel port give
// every byte the register may hold as direct access does.
TEST_F(Assistant, ThePanelsReadsGiveWhatDirectAccessGivesForEveryByte) {
    creer();
    const std::string jumeau = (dossier_ / "jumeau").string();
    AssistantPortAccess par_assistant(programme_assistant, {assistant::option_dev_port + chemin_});
    for (unsigned octet = 0; octet <= 0xFF; ++octet) {
        SCOPED_TRACE(::testing::Message() << "byte 0x" << std::hex << octet);
        poser(0x2FE, static_cast<std::uint8_t>(octet));
        poser(0x279, static_cast<std::uint8_t>(octet));
        ecrire_fichier(jumeau, octets_);
        DevPortAccess direct(jumeau);
        EXPECT_EQ(par_assistant.CTS(0x2FE), direct.CTS(0x2FE));
        EXPECT_EQ(par_assistant.DSR(0x2FE), direct.DSR(0x2FE));
        EXPECT_EQ(par_assistant.RI(0x2FE), direct.RI(0x2FE));
        EXPECT_EQ(par_assistant.DCD(0x2FE), direct.DCD(0x2FE));
        EXPECT_EQ(par_assistant.ENTREE(0x279), direct.ENTREE(0x279));
    }
    EXPECT_EQ(ecarts(), "");
}

// The program's own check, reached without the window's: every operation on an address outside
// the six ports is refused and touches nothing; the program goes on answering.
TEST_F(Assistant, RefusesEveryOtherAddressWithoutTouchingTheFile) {
    creer();
    AssistantBrut programme(chemin_);
    const std::uint16_t refusees[] = {0x0000, 0x0080, 0x02F7, 0x0300, 0x0377, 0x037B,
                                      0x027B, 0x03BB, 0x03BF, 0x03E7, 0x03F0, 0x03F7,
                                      0x0400, 0x7FFF, 0x8000, 0xFFFF};
    for (const std::uint16_t adresse : refusees) {
        for (std::uint8_t op = 1; op <= 6; ++op) {
            SCOPED_TRACE(::testing::Message() << "0x" << std::hex << adresse << ", op " << int{op});
            const auto operation = static_cast<Operation>(op);
            const Reponse r = programme.demander(
                requete(operation, adresse, operation == Operation::SORTIE ? 0xFF : 0));
            EXPECT_EQ(r.statut, static_cast<std::uint8_t>(Statut::adresse_refusee));
        }
    }
    const Reponse r = programme.demander(requete(Operation::ENTREE, 0x379));
    EXPECT_EQ(r.statut, static_cast<std::uint8_t>(Statut::fait));
    EXPECT_EQ(r.valeur, octets_[0x379]);
    EXPECT_EQ(ecarts(), "");
}

// A request of the wrong size or with an unknown operation ends the program at once, without a
// reply and without touching the file; so does the end of its input.
TEST_F(Assistant, MalformedOrShortRequestEndsItWithoutTouchingTheFile) {
    struct Cas {
        const char* nom;
        std::vector<std::uint8_t> octets;
    };
    // SORTIE is 1; 0x378 is 78 03.
    const Cas table[] = {
        {"one byte", {1}},
        {"three bytes of a write", {1, 0x55, 0x78}},
        {"five bytes: a write and one more", {1, 0x55, 0x78, 0x03, 0x00}},
        {"eight bytes: two writes", {1, 0x55, 0x78, 0x03, 1, 0x66, 0x79, 0x03}},
        {"operation 0", {0, 0x55, 0x78, 0x03}},
        {"operation 7", {7, 0x55, 0x78, 0x03}},
        {"operation 255", {0xFF, 0x55, 0x78, 0x03}},
        {"a read carrying a value", {2, 0x55, 0x78, 0x03}},
    };
    creer();
    for (const Cas& cas : table) {
        SCOPED_TRACE(cas.nom);
        AssistantBrut programme(chemin_);
        ASSERT_EQ(programme.demander(requete(Operation::ENTREE, 0x379)).statut, 0);
        ASSERT_TRUE(programme.envoyer(cas.octets.data(), cas.octets.size()));
        EXPECT_EQ(programme.recevoir(), 0) << "a reply, or no end";
        const int statut = programme.fin();
        EXPECT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == sortie_requete) << statut;
        EXPECT_EQ(ecarts(), "");
    }

    AssistantBrut programme(chemin_);
    ASSERT_EQ(programme.demander(requete(Operation::SORTIE, 0x378, 0x42)).statut, 0);
    octets_[0x378] = 0x42;
    programme.fermer_ecriture();
    const int statut = programme.fin();
    EXPECT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0) << "end of file: " << statut;
    EXPECT_EQ(ecarts(), "");
}

// Once the program has answered, it holds no capability, has no-new-privileges set, runs with
// an empty environment, default signal handling, and no descriptor of the window but its socket
// and standard error.
TEST_F(Assistant, ItRunsBareOnceItsSetupIsDone) {
    creer();
    const int fuite = ::open("/dev/null", O_RDONLY);  // not close-on-exec
    ASSERT_GE(fuite, 0);
    const auto ancien_sigpipe = ::signal(SIGPIPE, SIG_IGN);
    sigset_t bloques, ancien_masque;
    ::sigemptyset(&bloques);
    ::sigaddset(&bloques, SIGUSR1);
    ::sigprocmask(SIG_BLOCK, &bloques, &ancien_masque);

    AssistantPortAccess acces(programme_assistant, {assistant::option_dev_port + chemin_});
    EXPECT_TRUE(enfants().empty()) << "started before the first operation";
    (void)acces.ENTREE(0x379);
    const std::set<pid_t> lances = enfants();
    ::signal(SIGPIPE, ancien_sigpipe);
    ::sigprocmask(SIG_SETMASK, &ancien_masque, nullptr);
    ::close(fuite);
    ASSERT_EQ(lances.size(), 1U);
    const pid_t pid = *lances.begin();

    for (const char* nom : {"CapInh", "CapPrm", "CapEff", "CapAmb"}) {
        EXPECT_EQ(champ_status(pid, nom), "0000000000000000") << nom;
    }
    EXPECT_EQ(champ_status(pid, "NoNewPrivs"), "1");
    // No standard signal ignored (SIGPIPE among them); the C library keeps its own two (32, 33).
    EXPECT_EQ(std::stoull(champ_status(pid, "SigIgn"), nullptr, 16) & 0x7FFFFFFFU, 0U)
        << champ_status(pid, "SigIgn");
    EXPECT_EQ(champ_status(pid, "SigBlk"), "0000000000000000");
    EXPECT_EQ(lire_texte("/proc/" + std::to_string(pid) + "/environ"), "");

    std::map<int, std::string> descripteurs;
    for (const auto& lien : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        descripteurs[std::stoi(lien.path().filename().string())] =
            fs::read_symlink(lien.path()).string();
    }
    ASSERT_EQ(descripteurs.size(), 4U);
    EXPECT_EQ(descripteurs[0].rfind("socket:", 0), 0U) << descripteurs[0];
    EXPECT_EQ(descripteurs[1], "/dev/null");
    EXPECT_EQ(descripteurs[2], fs::read_symlink("/proc/self/fd/2").string());
    EXPECT_EQ(descripteurs[3], chemin_) << "the port device, and nothing else";
}

// The program ends with the window program, even while something else keeps its socket open.
TEST_F(Assistant, EndsWhenTheWindowProgramDies) {
    creer();
    int tube[2];
    ASSERT_EQ(::pipe2(tube, O_CLOEXEC), 0);
    const pid_t fenetre = ::fork();
    ASSERT_GE(fenetre, 0);
    if (fenetre == 0) {
        AssistantPortAccess acces(programme_assistant, {assistant::option_dev_port + chemin_});
        (void)acces.ENTREE(0x379);
        pid_t pids[2] = {*enfants().begin(), ::fork()};
        if (pids[1] == 0) {
            ::sleep(20);  // holds every descriptor of the window, the socket among them
            ::_exit(0);
        }
        const bool ecrit = ::write(tube[1], pids, sizeof pids) == static_cast<ssize_t>(sizeof pids);
        ::_exit(ecrit ? 0 : 1);  // dies without closing anything
    }
    ::close(tube[1]);
    pid_t pids[2] = {-1, -1};
    ASSERT_EQ(::read(tube[0], pids, sizeof pids), static_cast<ssize_t>(sizeof pids));
    ::close(tube[0]);
    ::waitpid(fenetre, nullptr, 0);
    EXPECT_TRUE(fini_bientot(pids[0]));
    ::kill(pids[1], SIGKILL);
    EXPECT_EQ(ecarts(), "");
}

// ---- the window's side against programs that fail ----

class CoteFenetre : public ::testing::Test {
protected:
    void SetUp() override {
        std::string modele = (fs::temp_directory_path() / "panneau-assistant-XXXXXX").string();
        ASSERT_NE(::mkdtemp(modele.data()), nullptr) << std::strerror(errno);
        dossier_ = modele;
        journal_ = (dossier_ / "journal").string();
    }
    void TearDown() override { fs::remove_all(dossier_); }

    // `delai` is how long the window waits for an answer: long enough for a loaded machine to
    // start the stand-in, except where the test waits for it to run out.
    AssistantPortAccess faux(const std::string& mode,
                             milliseconds delai = milliseconds(5000)) const {
        return AssistantPortAccess(programme_faux, {mode, journal_}, delai);
    }
    // Lines of the stand-in's journal that start with `debut`.
    std::vector<std::string> lignes(const std::string& debut) const {
        std::vector<std::string> trouvees;
        std::istringstream texte(lire_texte(journal_));
        std::string ligne;
        while (std::getline(texte, ligne)) {
            if (ligne.rfind(debut, 0) == 0) {
                trouvees.push_back(ligne);
            }
        }
        return trouvees;
    }
    std::vector<pid_t> departs() const {
        std::vector<pid_t> pids;
        for (const std::string& ligne : lignes("depart ")) {
            pids.push_back(std::stoi(ligne.substr(7)));
        }
        return pids;
    }

    fs::path dossier_;
    std::string journal_;
};

TEST_F(CoteFenetre, ProgramThatCannotBeStartedIsToldOnceAndKept) {
    struct Cas {
        const char* nom;
        fs::perms droits;  // of a copy of the stand-in; none: no file at all
        int erreur;
    };
    const Cas table[] = {
        {"missing", fs::perms::none, ENOENT},
        {"not executable", fs::perms::owner_read | fs::perms::owner_write, EACCES},
    };
    for (const Cas& cas : table) {
        SCOPED_TRACE(cas.nom);
        const std::string chemin = (dossier_ / cas.nom).string();
        if (cas.droits != fs::perms::none) {
            fs::copy_file(programme_faux, chemin);
            fs::permissions(chemin, cas.droits);
        }
        AssistantPortAccess acces(chemin, {"repond", journal_});
        const Echec e = echec_de([&] { acces.SORTIE(0x01, 0x378); });
        EXPECT_EQ(e.nature, NatureEchec::assistant_absent);
        EXPECT_EQ(e.erreur, cas.erreur);
        EXPECT_EQ(e.programme, chemin);
        EXPECT_EQ(e.appel, "SORTIE");
        EXPECT_EQ(e.adresse, 0x378);
        EXPECT_TRUE(e.a_signaler);
        if (cas.droits != fs::perms::none) {
            fs::permissions(chemin, fs::perms::owner_all);  // mended: a new run would start it
        }
        const Echec suivant = echec_de([&] { acces.CTS(0x3FE); });
        EXPECT_EQ(suivant.nature, NatureEchec::assistant_absent);
        EXPECT_EQ(suivant.erreur, cas.erreur);
        EXPECT_EQ(suivant.appel, "CTS");
        EXPECT_FALSE(suivant.a_signaler);
        EXPECT_TRUE(departs().empty());
    }
}

TEST_F(CoteFenetre, ProgramWithoutTheRightIsToldOnceAndNotAskedAgain) {
    AssistantPortAccess acces = faux("sans-droit");
    const Echec e = echec_de([&] { acces.ENTREE(0x379); });
    EXPECT_EQ(e.nature, NatureEchec::assistant_sans_droit);
    EXPECT_EQ(e.programme, programme_faux);
    EXPECT_EQ(e.peripherique, "/dev/port");
    EXPECT_EQ(e.erreur, EACCES);
    EXPECT_EQ(e.erreur_ioperm, EPERM);
    EXPECT_EQ(e.ioperm_debut, 0x3F8);
    EXPECT_EQ(e.ioperm_fin, 0x3FF);
    EXPECT_TRUE(e.a_signaler);
    for (int i = 0; i < 3; ++i) {
        const Echec suivant = echec_de([&] { acces.SORTIE(0x01, 0x278); });
        EXPECT_EQ(suivant.nature, NatureEchec::assistant_sans_droit);
        EXPECT_EQ(suivant.appel, "SORTIE");
        EXPECT_FALSE(suivant.a_signaler);
    }
    EXPECT_EQ(lignes("requete ").size(), 1U);
    EXPECT_EQ(departs().size(), 1U);
}

// Each way a running program can fail an operation: that operation fails (told, as the run's
// first failure), the program is ended and reaped, and the next operation starts a new one.
TEST_F(CoteFenetre, DeadProgramFailsItsOperationAndTheNextOneStartsANewProgram) {
    struct Cas {
        const char* mode;
        int erreur;  // -1: any
        int fin;     // the wait status
    };
    const Cas table[] = {
        {"sort", -1, 5 << 8},           // ended before reading: exit status 5
        {"meurt-apres=0", 0, SIGKILL},  // killed while reading the request
        {"ferme", -1, SIGKILL},         // closed its socket, stayed: ended by the window
        {"muet", ETIMEDOUT, SIGKILL},   // never answers
        {"reponse-courte", EPROTO, SIGKILL},
    };
    // Writes to a dead program must not kill the window, whatever it does with SIGPIPE.
    const auto ancien_sigpipe = ::signal(SIGPIPE, SIG_DFL);
    for (const Cas& cas : table) {
        SCOPED_TRACE(cas.mode);
        fs::remove(journal_);
        AssistantPortAccess acces =
            faux(cas.mode, cas.erreur == ETIMEDOUT ? milliseconds(300) : milliseconds(5000));
        const Echec e = echec_de([&] { acces.SORTIE(0x80, 0x37A); });
        EXPECT_EQ(e.nature, NatureEchec::assistant_mort);
        EXPECT_EQ(e.programme, programme_faux);
        EXPECT_EQ(e.appel, "SORTIE");
        EXPECT_EQ(e.adresse, 0x37A);
        if (cas.erreur >= 0) {
            EXPECT_EQ(e.erreur, cas.erreur) << std::strerror(e.erreur);
        }
        EXPECT_EQ(e.fin_programme, cas.fin);
        EXPECT_TRUE(e.a_signaler);
        ASSERT_EQ(departs().size(), 1U);
        EXPECT_TRUE(enfants().empty()) << "not reaped";

        const Echec suivant = echec_de([&] { acces.ENTREE(0x379); });
        EXPECT_EQ(suivant.nature, NatureEchec::assistant_mort);
        EXPECT_FALSE(suivant.a_signaler);
        EXPECT_EQ(departs().size(), 2U);
    }
    ::signal(SIGPIPE, ancien_sigpipe);
}

TEST_F(CoteFenetre, ProgramDyingMidRunIsReplacedAtTheNextOperation) {
    AssistantPortAccess acces = faux("meurt-apres=1");
    acces.SORTIE(0x5A, 0x378);
    const Echec e = echec_de([&] { acces.ENTREE(0x379); });
    EXPECT_EQ(e.nature, NatureEchec::assistant_mort);
    EXPECT_EQ(e.fin_programme, SIGKILL);
    EXPECT_TRUE(e.a_signaler);
    acces.SORTIE(0x33, 0x278);  // a new program
    EXPECT_FALSE(echec_de([&] { acces.DCD(0x3FE); }).a_signaler);
    acces.SORTIE(0x34, 0x278);
    const std::vector<pid_t> pids = departs();
    ASSERT_EQ(pids.size(), 3U);
    EXPECT_EQ(std::set<pid_t>(pids.begin(), pids.end()).size(), 3U);
    EXPECT_EQ(lignes("requete ").size(), 5U);
}

TEST_F(CoteFenetre, StartsNothingForARefusedCallAndReapsItsProgramAtTheEnd) {
    {
        AssistantPortAccess acces = faux("repond");
        const Echec e = echec_de([&] { acces.SORTIE(0x01, 0x0080); });
        EXPECT_EQ(e.nature, NatureEchec::adresse_refusee);
        EXPECT_EQ(e.adresse, 0x0080);
        EXPECT_TRUE(e.a_signaler);
        // A register of the six ports, but not one the panel reads.
        const Echec lecture = echec_de([&] { acces.ENTREE(0x3F8); });
        EXPECT_EQ(lecture.nature, NatureEchec::adresse_refusee);
        EXPECT_EQ(lecture.adresse, 0x3F8);
        EXPECT_FALSE(lecture.a_signaler);
        EXPECT_TRUE(departs().empty());
        acces.SORTIE(0x07, 0x378);
        EXPECT_EQ(acces.ENTREE(0x379), 0);  // its registers start at 0
        EXPECT_EQ(enfants().size(), 1U);
    }
    EXPECT_TRUE(enfants().empty());
    // What the window gave it: its socket, /dev/null and standard error; no environment, no
    // ignored or blocked signal.
    EXPECT_EQ(lignes("fds "), std::vector<std::string>{"fds 0 1 2"});
    EXPECT_EQ(lignes("env "), std::vector<std::string>{"env 0"});
}

TEST(NatureLiaison, LackingTheRightOnlyWhenAPermissionRefusalCameFromAProgramWithoutIt) {
    struct Cas {
        bool droit;
        int erreur_ioperm;
        int erreur;
        bool verrouille;
        NatureEchec nature;
    };
    const Cas table[] = {
        {false, EPERM, EACCES, false, NatureEchec::assistant_sans_droit},   // x86 PC, no setcap
        {false, EPERM, ENOENT, false, NatureEchec::assistant_sans_droit},   // no /dev/port
        {false, ENOSYS, EACCES, false, NatureEchec::assistant_sans_droit},  // no ioperm
        {false, ENOSYS, ENOENT, false, NatureEchec::liaison_directe},       // neither exists
        {true, EPERM, EACCES, false, NatureEchec::liaison_directe},         // refused with it
        {false, EPERM, EPERM, true, NatureEchec::liaison_directe},          // locked down
    };
    for (const Cas& c : table) {
        SCOPED_TRACE(::testing::Message() << c.droit << " " << c.erreur_ioperm << " " << c.erreur
                                          << " " << c.verrouille);
        EXPECT_EQ(nature_liaison(c.droit, c.erreur_ioperm, c.erreur, c.verrouille), c.nature);
    }
}

}  // namespace
}  // namespace panneau

// The stand-in port device is accepted only from a process without privilege: as root, the
// tests run as `nobody`.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!panneau_test::devenir_nobody_si_root()) {
        return 1;
    }
    return RUN_ALL_TESTS();
}
