/*
 * Implements AppelsSysteme with the real system calls. open and ioctl are made again while a
 * signal interrupts them. The owning group comes from stat and getgrgid_r. The holder of a device
 * is found by reading /proc: a device whose resolved name starts with "parport" is asked of the
 * parport layer, and any other device is looked for among the open descriptors of the other
 * processes.
 */
#include "appels_systeme.hpp"

#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

namespace panneau {

namespace {

namespace fs = std::filesystem;

// The driver that holds parallel port `nom` ("parport0"), as the parport layer tells it.
std::string pilote_parport(const std::string& nom) {
    std::ifstream fichier("/proc/sys/dev/parport/" + nom + "/devices/active");
    std::string actif;
    std::getline(fichier, actif);
    // A missing file leaves the line empty, and "none" means no driver holds the port; both give
    // "".
    return actif == "none" ? std::string{} : actif;
}

// The programs, other than this one, that have `cible` open: "name, pid N", separated by " ; ".
// Only the processes this user may examine are seen.
std::string programmes_tenant(const fs::path& cible) {
    std::string liste;
    std::error_code erreur;
    const std::string soi = std::to_string(::getpid());
    // With the error_code overloads, an unreadable /proc, or a process whose fd folder this user
    // may not list, yields no entries instead of an exception.
    for (const auto& processus : fs::directory_iterator("/proc", erreur)) {
        const std::string pid = processus.path().filename().string();
        // Only numeric entries are processes. Names such as "self", and this process's own pid,
        // are skipped.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid == soi) {
            continue;
        }
        std::error_code e;
        for (const auto& fd : fs::directory_iterator(processus.path() / "fd", e)) {
            std::error_code e_lien;
            // A link that cannot be read gives an empty path, which never equals the canonical
            // target.
            if (fs::read_symlink(fd.path(), e_lien) != cible) {
                continue;
            }
            std::ifstream comm(processus.path() / "comm");
            std::string nom;
            std::getline(comm, nom);
            liste += (liste.empty() ? "" : " ; ") + nom + ", pid " + pid;
            // One match is enough, so a process is listed once however many descriptors it has on
            // the target, as in "cat, pid 812 ; getty, pid 90".
            break;
        }
    }
    return liste;
}

class SystemeReel final : public AppelsSysteme {
public:
    int ouvrir(const std::string& chemin, int drapeaux) override {
        int fd;
        do {
            fd = ::open(chemin.c_str(), drapeaux);
        } while (fd < 0 && errno == EINTR);
        // A failure is returned as a negative errno, so it never overlaps a valid descriptor.
        // ioctl below returns errno as a positive value instead.
        return fd >= 0 ? fd : -errno;
    }

    void fermer(int fd) override { ::close(fd); }

    int ioctl(int fd, unsigned long requete, void* argument) override {
        int resultat;
        do {
            resultat = ::ioctl(fd, requete, argument);
        } while (resultat < 0 && errno == EINTR);
        return resultat < 0 ? errno : 0;
    }

    std::string groupe(const std::string& chemin) override {
        struct stat etat {};
        if (::stat(chemin.c_str(), &etat) != 0) {
            return {};
        }
        std::vector<char> tampon(4096);
        struct group g {};
        struct group* trouve = nullptr;
        while (::getgrgid_r(etat.st_gid, &g, tampon.data(), tampon.size(), &trouve) == ERANGE) {
            tampon.resize(tampon.size() * 2);
        }
        return trouve != nullptr ? std::string(trouve->gr_name) : std::to_string(etat.st_gid);
    }

    std::string occupant(const std::string& chemin) override {
        std::error_code erreur;
        // canonical resolves links, so a link to /dev/parport0 is judged by the name "parport0".
        const fs::path reel = fs::canonical(chemin, erreur);
        if (erreur) {
            return {};
        }
        const std::string nom = reel.filename().string();
        if (std::string_view(nom).starts_with("parport")) {
            return pilote_parport(nom);
        }
        return programmes_tenant(reel);
    }
};

}  // namespace

AppelsSysteme& appels_systeme() {
    // Never destroyed: a claim still waiting in its own thread at exit may use it.
    static AppelsSysteme* const systeme = new SystemeReel;
    return *systeme;
}

}  // namespace panneau
