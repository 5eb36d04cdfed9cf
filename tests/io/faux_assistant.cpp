// A stand-in for panneau-ports-io that fails in a chosen way, for the tests of the window's side.
// Usage: faux-panneau-ports-io MODE JOURNAL
// It appends to JOURNAL, at start, "depart PID", then what it was started with ("env N",
// "fds 0 1 2", "sigign HEX", "sigblk HEX"), and "requete OP VALEUR ADRESSE" for each request.
// MODE:
//   repond          answers every request from 64 KiB of registers, all 0 at start
//   meurt-apres=N   answers N requests as `repond`, then is killed (SIGKILL) at the next one
//   sans-droit      answers every request: registers refused, ioperm EPERM, /dev/port EACCES,
//                   CAP_SYS_RAWIO not held
//   sort            ends at once with status 5, before reading anything
//   ferme           closes its socket and waits, alive
//   muet            reads requests and never answers
//   reponse-courte  answers with a 3-byte record

#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "protocole_assistant.hpp"

extern char** environ;

namespace {

using panneau::assistant::Operation;
using panneau::assistant::Reponse;
using panneau::assistant::Requete;
using panneau::assistant::Statut;

std::string ligne_status(const std::string& nom) {
    std::ifstream status("/proc/self/status");
    std::string ligne;
    while (std::getline(status, ligne)) {
        if (ligne.rfind(nom + ":", 0) == 0) {
            return ligne.substr(ligne.find_first_not_of(" \t", nom.size() + 1));
        }
    }
    return "?";
}

std::string descripteurs() {
    std::string liste;
    DIR* dossier = ::opendir("/proc/self/fd");
    const int propre = dossier != nullptr ? ::dirfd(dossier) : -1;
    std::array<bool, 1024> ouverts{};
    while (dossier != nullptr) {
        const dirent* entree = ::readdir(dossier);
        if (entree == nullptr) {
            break;
        }
        const int fd = std::atoi(entree->d_name);
        if (entree->d_name[0] != '.' && fd != propre && fd >= 0 && fd < 1024) {
            ouverts[static_cast<std::size_t>(fd)] = true;
        }
    }
    if (dossier != nullptr) {
        ::closedir(dossier);
    }
    for (std::size_t fd = 0; fd < ouverts.size(); ++fd) {
        if (ouverts[fd]) {
            if (!liste.empty()) {
                liste += ' ';
            }
            liste += std::to_string(fd);
        }
    }
    return liste;
}

bool envoyer(const void* octets, std::size_t taille) {
    return ::send(STDIN_FILENO, octets, taille, MSG_NOSIGNAL) == static_cast<ssize_t>(taille);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    const std::string mode = argv[1];
    // Listed before this program opens anything.
    const std::string fds = descripteurs();
    std::FILE* journal = std::fopen(argv[2], "a");
    if (journal == nullptr) {
        return 2;
    }
    int environnement = 0;
    while (environ != nullptr && environ[environnement] != nullptr) {
        ++environnement;
    }
    std::fprintf(journal, "depart %d\nenv %d\nfds %s\nsigign %s\nsigblk %s\n",
                 static_cast<int>(::getpid()), environnement, fds.c_str(),
                 ligne_status("SigIgn").c_str(), ligne_status("SigBlk").c_str());
    std::fflush(journal);

    if (mode == "sort") {
        return 5;
    }
    if (mode == "ferme") {
        ::close(STDIN_FILENO);
        for (;;) {
            ::pause();
        }
    }
    long reste = -1;
    if (mode.rfind("meurt-apres=", 0) == 0) {
        reste = std::atol(mode.c_str() + std::strlen("meurt-apres="));
    }
    std::array<std::uint8_t, 65536> registres{};
    for (;;) {
        Requete q{};
        const ssize_t lu = ::recv(STDIN_FILENO, &q, sizeof q, 0);
        if (lu <= 0) {
            return 0;
        }
        std::fprintf(journal, "requete %d %d 0x%X\n", q.operation, q.valeur, q.adresse);
        std::fflush(journal);
        if (reste == 0) {
            ::kill(::getpid(), SIGKILL);
        }
        if (reste > 0) {
            --reste;
        }
        if (mode == "muet") {
            continue;
        }
        if (mode == "reponse-courte") {
            if (!envoyer("abc", 3)) {
                return 0;
            }
            continue;
        }
        Reponse r{};
        if (mode == "sans-droit") {
            r.statut = static_cast<std::uint8_t>(Statut::liaison_directe);
            r.droit = 0;
            r.ioperm_debut = 0x3F8;
            r.ioperm_fin = 0x3FF;
            r.erreur_ioperm = EPERM;
            r.erreur = EACCES;
            std::strcpy(r.peripherique, "/dev/port");
        } else {
            r.statut = static_cast<std::uint8_t>(Statut::fait);
            std::uint8_t& registre = registres[q.adresse];
            switch (static_cast<Operation>(q.operation)) {
                case Operation::SORTIE:
                    registre = q.valeur;
                    break;
                case Operation::ENTREE:
                    r.valeur = registre;
                    break;
                default:
                    r.valeur = 1;
                    break;
            }
        }
        if (!envoyer(&r, sizeof r)) {
            return 0;
        }
    }
}
