// A stand-in for the kernel's serial and parallel drivers, preloaded into the real program by
// the end-to-end test (LD_PRELOAD). It answers for the device paths the test names, and lets
// every other file through untouched:
// - PANNEAU_FAUX_SERIE, PANNEAU_FAUX_PARALLELE: the fake device paths, separated by ':';
// - PANNEAU_FAUX_JOURNAL: a file that gets one line per call it answers ("open PATH",
//   "ioctl PATH TIOCMBIS 0x2", "close PATH"), written at once, so the test can count them.
// A serial path is backed by a pseudo-terminal, so that termios calls work on it; the modem-line
// ioctls, which a pseudo-terminal refuses, are answered here, with a serial loopback plug
// (RTS -> CTS; DTR -> DSR, DCD, RI): opening raises DTR and RTS, the last close drops them. A
// parallel path is backed by /dev/null and answers ppdev's ioctls with a parallel loopback plug,
// wired as the simulated bench (which computes the status here); a claim loads the control
// register with 0x0C, and every register ioctl before the claim fails with EINVAL.

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "prises_bouclage.hpp"

namespace {

using panneau_test::nom_requete_connue;

using OpenFn = int (*)(const char*, int, ...);
using OpenatFn = int (*)(int, const char*, int, ...);
using IoctlFn = int (*)(int, unsigned long, ...);
using CloseFn = int (*)(int);

struct Suivants {
    OpenFn open;
    OpenFn open64;
    OpenatFn openat;
    OpenatFn openat64;
    IoctlFn ioctl;
    CloseFn close;
};

struct Peripherique {
    bool serie = true;
    // Serial lines.
    bool dtr = false;
    bool rts = false;
    // Parallel registers.
    std::uint8_t donnees = 0;
    std::uint8_t controle = 0;
};

struct Fichier {
    std::string chemin;
    int maitre = -1;  // the pseudo-terminal's master, for a serial path
    bool reserve = false;
    int controle_ecrit = 0x0C;
};

struct Etat {
    Suivants suivants{};
    std::map<std::string, Peripherique> peripheriques;
    std::map<int, Fichier> fichiers;
    int journal = -1;
    // Recursive: the C library may come back through these functions while one holds it.
    std::recursive_mutex verrou;
};

Etat* etat = nullptr;
pthread_once_t une_fois = PTHREAD_ONCE_INIT;

void ajouter(const char* liste, bool serie) {
    if (liste == nullptr) {
        return;
    }
    std::string reste = liste;
    std::size_t debut = 0;
    while (debut <= reste.size()) {
        const std::size_t fin = reste.find(':', debut);
        const std::string chemin =
            reste.substr(debut, fin == std::string::npos ? std::string::npos : fin - debut);
        if (!chemin.empty()) {
            etat->peripheriques[chemin].serie = serie;
        }
        if (fin == std::string::npos) {
            break;
        }
        debut = fin + 1;
    }
}

void initialiser() {
    etat = new Etat;
    etat->suivants.open = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open"));
    etat->suivants.open64 = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open64"));
    etat->suivants.openat = reinterpret_cast<OpenatFn>(dlsym(RTLD_NEXT, "openat"));
    etat->suivants.openat64 = reinterpret_cast<OpenatFn>(dlsym(RTLD_NEXT, "openat64"));
    etat->suivants.ioctl = reinterpret_cast<IoctlFn>(dlsym(RTLD_NEXT, "ioctl"));
    etat->suivants.close = reinterpret_cast<CloseFn>(dlsym(RTLD_NEXT, "close"));
    ajouter(getenv("PANNEAU_FAUX_SERIE"), true);
    ajouter(getenv("PANNEAU_FAUX_PARALLELE"), false);
    if (const char* journal = getenv("PANNEAU_FAUX_JOURNAL")) {
        etat->journal =
            etat->suivants.open(journal, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    }
}

Etat& e() {
    pthread_once(&une_fois, initialiser);
    return *etat;
}

// One line of the journal: the words separated by blanks.
void noter(std::initializer_list<std::string_view> mots) {
    if (etat->journal < 0) {
        return;
    }
    std::string texte;
    for (const std::string_view mot : mots) {
        if (!texte.empty()) {
            texte += ' ';
        }
        texte.append(mot);
    }
    texte += '\n';
    (void)!write(etat->journal, texte.data(), texte.size());
}

std::string hex(int valeur) {
    char texte[16];
    snprintf(texte, sizeof texte, "0x%X", static_cast<unsigned>(valeur));
    return texte;
}

// Opens the stand-in of fake device `chemin`: a fresh descriptor, or -1 with errno.
int ouvrir_factice(const std::string& chemin, int drapeaux) {
    Etat& s = e();
    const int cloexec = drapeaux & O_CLOEXEC;
    Fichier f{chemin};
    int fd;
    Peripherique& p = s.peripheriques.at(chemin);
    if (p.serie) {
        f.maitre = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (f.maitre < 0 || grantpt(f.maitre) != 0 || unlockpt(f.maitre) != 0) {
            return -1;
        }
        fd = s.suivants.open(ptsname(f.maitre), (drapeaux & ~O_CREAT) | O_NOCTTY);
        if (fd < 0) {
            const int erreur = errno;
            s.suivants.close(f.maitre);
            errno = erreur;
            return -1;
        }
        // The tty driver raises DTR and RTS at every open.
        p.dtr = p.rts = true;
    } else {
        fd = s.suivants.open("/dev/null", O_RDWR | cloexec);
        if (fd < 0) {
            return -1;
        }
    }
    s.fichiers[fd] = f;
    noter({"open", chemin});
    return fd;
}

// False when `chemin` is no fake device; else true, with the stand-in's descriptor (or -1 and
// errno) in *fd.
bool factice(const char* chemin, int drapeaux, int* fd) {
    Etat& s = e();
    const std::lock_guard verrou(s.verrou);
    if (s.peripheriques.find(chemin) == s.peripheriques.end()) {
        return false;
    }
    *fd = ouvrir_factice(chemin, drapeaux);
    return true;
}

int ioctl_serie(Peripherique& p, unsigned long requete, void* argument) {
    if (requete == TIOCMGET) {
        *static_cast<int*>(argument) = panneau_test::lignes_modem(p.dtr, p.rts);
        return 0;
    }
    if (requete == TIOCMBIS || requete == TIOCMBIC || requete == TIOCMSET) {
        panneau_test::regler_lignes_modem(requete, *static_cast<int*>(argument), p.dtr, p.rts);
        return 0;
    }
    return -2;  // not a modem-line ioctl: the pseudo-terminal answers
}

int ioctl_parallele(Peripherique& p, Fichier& f, unsigned long requete, void* argument) {
    if (requete == PPCLAIM) {
        if (f.reserve) {
            return EINVAL;
        }
        f.reserve = true;
        p.controle = static_cast<std::uint8_t>(f.controle_ecrit);
        return 0;
    }
    if (nom_requete_connue(requete) == nullptr || !f.reserve) {
        return EINVAL;
    }
    auto* octet = static_cast<unsigned char*>(argument);
    switch (requete) {
        case PPRELEASE:
            f.reserve = false;
            return 0;
        case PPWDATA:
            p.donnees = *octet;
            return 0;
        case PPWCONTROL:
            p.controle = *octet;
            f.controle_ecrit = *octet;
            return 0;
        case PPRDATA:
            *octet = p.donnees;
            return 0;
        case PPRCONTROL:
            *octet = p.controle;
            return 0;
        case PPRSTATUS:
            *octet = panneau_test::statut_parallele(p.donnees, p.controle);
            return 0;
        default:
            return EINVAL;
    }
}

// The mode argument of open and openat, present when `drapeaux` creates a file.
mode_t mode_de(int drapeaux, va_list va) {
    return (drapeaux & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(va, mode_t) : 0;
}

// open and open64: the stand-in of a fake device, else the next library's `suivant`.
int ouvrir(OpenFn Suivants::*suivant, const char* chemin, int drapeaux, mode_t mode) {
    int fd;
    if (factice(chemin, drapeaux, &fd)) {
        return fd;
    }
    return (e().suivants.*suivant)(chemin, drapeaux, mode);
}

// openat and openat64: the same for an absolute path, else the next library's `suivant`.
int ouvrir_depuis(OpenatFn Suivants::*suivant, int dossier, const char* chemin, int drapeaux,
                  mode_t mode) {
    int fd;
    if (chemin[0] == '/' && factice(chemin, drapeaux, &fd)) {
        return fd;
    }
    return (e().suivants.*suivant)(dossier, chemin, drapeaux, mode);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int open(const char* chemin, int drapeaux, ...) {
    va_list va;
    va_start(va, drapeaux);
    const mode_t mode = mode_de(drapeaux, va);
    va_end(va);
    return ouvrir(&Suivants::open, chemin, drapeaux, mode);
}

__attribute__((visibility("default"))) int open64(const char* chemin, int drapeaux, ...) {
    va_list va;
    va_start(va, drapeaux);
    const mode_t mode = mode_de(drapeaux, va);
    va_end(va);
    return ouvrir(&Suivants::open64, chemin, drapeaux, mode);
}

// What a program built with _FORTIFY_SOURCE calls for open() with flags unknown at compile time.
__attribute__((visibility("default"))) int __open_2(const char* chemin, int drapeaux) {
    return open(chemin, drapeaux);
}

__attribute__((visibility("default"))) int __open64_2(const char* chemin, int drapeaux) {
    return open64(chemin, drapeaux);
}

__attribute__((visibility("default"))) int openat(int dossier, const char* chemin, int drapeaux,
                                                  ...) {
    va_list va;
    va_start(va, drapeaux);
    const mode_t mode = mode_de(drapeaux, va);
    va_end(va);
    return ouvrir_depuis(&Suivants::openat, dossier, chemin, drapeaux, mode);
}

__attribute__((visibility("default"))) int openat64(int dossier, const char* chemin, int drapeaux,
                                                    ...) {
    va_list va;
    va_start(va, drapeaux);
    const mode_t mode = mode_de(drapeaux, va);
    va_end(va);
    return ouvrir_depuis(&Suivants::openat64, dossier, chemin, drapeaux, mode);
}

__attribute__((visibility("default"))) int ioctl(int fd, unsigned long requete, ...) noexcept {
    va_list va;
    va_start(va, requete);
    void* argument = va_arg(va, void*);
    va_end(va);
    Etat& s = e();
    {
        const std::lock_guard verrou(s.verrou);
        const auto trouve = s.fichiers.find(fd);
        if (trouve != s.fichiers.end()) {
            Fichier& f = trouve->second;
            Peripherique& p = s.peripheriques.at(f.chemin);
            const char* nom = nom_requete_connue(requete);
            const std::string code = nom != nullptr ? nom : hex(static_cast<int>(requete));
            std::string valeur;
            if (requete == TIOCMBIS || requete == TIOCMBIC || requete == TIOCMSET) {
                valeur = hex(*static_cast<int*>(argument));
            } else if (requete == PPWDATA || requete == PPWCONTROL) {
                valeur = hex(*static_cast<unsigned char*>(argument));
            }
            if (valeur.empty()) {
                noter({"ioctl", f.chemin, code});
            } else {
                noter({"ioctl", f.chemin, code, valeur});
            }
            const int resultat = p.serie ? ioctl_serie(p, requete, argument)
                                         : ioctl_parallele(p, f, requete, argument);
            if (resultat != -2) {
                if (resultat != 0) {
                    errno = resultat;
                    return -1;
                }
                return 0;
            }
        }
    }
    return s.suivants.ioctl(fd, requete, argument);
}

__attribute__((visibility("default"))) int close(int fd) {
    Etat& s = e();
    {
        const std::lock_guard verrou(s.verrou);
        const auto trouve = s.fichiers.find(fd);
        if (trouve != s.fichiers.end()) {
            const Fichier f = trouve->second;
            s.fichiers.erase(trouve);
            Peripherique& p = s.peripheriques.at(f.chemin);
            bool dernier = true;
            for (const auto& [autre, g] : s.fichiers) {
                dernier = dernier && g.chemin != f.chemin;
            }
            if (p.serie && dernier) {
                // HUPCL: the last close drops DTR and RTS.
                p.dtr = p.rts = false;
            }
            if (f.maitre >= 0) {
                s.suivants.close(f.maitre);
            }
            noter({"close", f.chemin});
        }
    }
    return s.suivants.close(fd);
}

}  // extern "C"
