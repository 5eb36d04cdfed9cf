#pragma once

// A fake kernel behind the system-call seam of the kernel-driver backends: serial devices with
// the tty driver's modem-control ioctls and parallel devices with ppdev's, each fitted with the
// loopback plug of the simulated bench (same wiring: the bench itself computes the inputs).
// It keeps a journal of every ioctl and counts opens, and can unplug a device, refuse it to the
// user, or have another driver hold a parallel port.
//
// What it models of the kernel:
// - A tty open raises DTR and RTS; the last close of a device drops them (HUPCL).
// - TIOCMGET, TIOCMBIS, TIOCMBIC and TIOCMSET on a tty; anything else on it fails with ENOTTY.
// - ppdev refuses every register ioctl with EINVAL until the file has claimed the port, and a
//   second claim too. A claim loads the control register with what the file last wrote there,
//   0x0C for a file that never did. While another driver holds the port, a claim sleeps until it
//   lets the port go (or fails at once with the errno set by `refuser_reservation`).
// - An unplugged device: its open files fail every ioctl with EIO for good, opening it fails
//   with ENOENT; plugged back in it opens again, its old files still fail.

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "appels_systeme.hpp"
#include "prises_bouclage.hpp"

namespace panneau_test {

// One ioctl as the fake kernel saw it: the device, the request, and the value passed in (the
// line mask of TIOCMBIS/TIOCMBIC/TIOCMSET, the byte of PPWDATA/PPWCONTROL), else 0.
struct IoctlVu {
    std::string chemin;
    unsigned long requete;
    int valeur = 0;

    friend bool operator==(const IoctlVu&, const IoctlVu&) = default;
};

inline const char* nom_requete(unsigned long requete) {
    const char* nom = nom_requete_connue(requete);
    return nom != nullptr ? nom : "ioctl?";
}

inline void PrintTo(const IoctlVu& i, std::ostream* os) {
    *os << nom_requete(i.requete) << "(" << i.chemin << ", 0x" << std::hex << i.valeur << std::dec
        << ")";
}

class FauxNoyau final : public panneau::AppelsSysteme {
public:
    enum class Genre { serie, parallele };

    FauxNoyau() = default;
    // Lets every claim still sleeping go, and waits until each has left.
    ~FauxNoyau() override {
        std::unique_lock verrou(verrou_);
        for (auto& [chemin, p] : peripheriques_) {
            p.tenu_par_autre = false;
        }
        changement_.notify_all();
        changement_.wait(verrou, [this] { return reservations_en_cours_ == 0; });
    }
    FauxNoyau(const FauxNoyau&) = delete;
    FauxNoyau& operator=(const FauxNoyau&) = delete;

    // A device at `chemin`, owned by `groupe`.
    void ajouter(const std::string& chemin, Genre genre, std::string groupe = "dialout") {
        const std::lock_guard verrou(verrou_);
        Peripherique& p = peripheriques_[chemin];
        p.genre = genre;
        p.groupe = std::move(groupe);
    }

    // ---- what a test does to a device ----
    void debrancher(const std::string& chemin) {
        const std::lock_guard verrou(verrou_);
        Peripherique& p = peripheriques_.at(chemin);
        p.present = false;
        p.dtr = p.rts = false;
        for (auto& [fd, f] : fichiers_) {
            if (f.chemin == chemin) {
                f.mort = true;
            }
        }
    }
    void rebrancher(const std::string& chemin) {
        const std::lock_guard verrou(verrou_);
        peripheriques_.at(chemin).present = true;
    }
    // Opening fails with `erreur` (0: opens again).
    void refuser_ouverture(const std::string& chemin, int erreur) {
        const std::lock_guard verrou(verrou_);
        peripheriques_.at(chemin).refus_ouverture = erreur;
    }
    // Another driver (`qui`) holds the parallel port: claims sleep until `liberer`.
    void tenir(const std::string& chemin, std::string qui) {
        const std::lock_guard verrou(verrou_);
        Peripherique& p = peripheriques_.at(chemin);
        p.tenu_par_autre = true;
        p.occupant = std::move(qui);
    }
    void liberer(const std::string& chemin) {
        const std::lock_guard verrou(verrou_);
        Peripherique& p = peripheriques_.at(chemin);
        p.tenu_par_autre = false;
        p.occupant.clear();
        changement_.notify_all();
    }
    // Claims fail at once with `erreur` (0: they succeed again).
    void refuser_reservation(const std::string& chemin, int erreur, std::string qui = {}) {
        const std::lock_guard verrou(verrou_);
        Peripherique& p = peripheriques_.at(chemin);
        p.refus_reservation = erreur;
        p.occupant = std::move(qui);
    }

    // ---- what a test reads ----
    std::vector<IoctlVu> ioctls() const {
        const std::lock_guard verrou(verrou_);
        return ioctls_;
    }
    void oublier_ioctls() {
        const std::lock_guard verrou(verrou_);
        ioctls_.clear();
    }
    int ouvertures(const std::string& chemin) const {
        const std::lock_guard verrou(verrou_);
        const auto p = peripheriques_.find(chemin);
        return p == peripheriques_.end() ? 0 : p->second.ouvertures;
    }
    // Open files of the device, alive or dead.
    int ouverts(const std::string& chemin) const {
        const std::lock_guard verrou(verrou_);
        int n = 0;
        for (const auto& [fd, f] : fichiers_) {
            n += f.chemin == chemin ? 1 : 0;
        }
        return n;
    }
    // The flags of the last open of the device.
    int drapeaux(const std::string& chemin) const {
        const std::lock_guard verrou(verrou_);
        return peripheriques_.at(chemin).drapeaux;
    }
    bool dtr(const std::string& chemin) const {
        const std::lock_guard verrou(verrou_);
        return peripheriques_.at(chemin).dtr;
    }
    bool rts(const std::string& chemin) const {
        const std::lock_guard verrou(verrou_);
        return peripheriques_.at(chemin).rts;
    }
    std::uint8_t controle(const std::string& chemin) const {
        const std::lock_guard verrou(verrou_);
        return peripheriques_.at(chemin).controle;
    }
    // Claims sleeping right now.
    int reservations_en_cours() const {
        const std::lock_guard verrou(verrou_);
        return reservations_en_cours_;
    }

    // False: the journal of ioctls stays empty (for benchmarks, whose runs are long).
    bool journaliser = true;

    // ---- the system calls ----
    int ouvrir(const std::string& chemin, int drapeaux) override {
        const std::lock_guard verrou(verrou_);
        const auto trouve = peripheriques_.find(chemin);
        if (trouve == peripheriques_.end() || !trouve->second.present) {
            return -ENOENT;
        }
        Peripherique& p = trouve->second;
        if (p.refus_ouverture != 0) {
            return -p.refus_ouverture;
        }
        ++p.ouvertures;
        p.drapeaux = drapeaux;
        if (p.genre == Genre::serie) {
            p.dtr = p.rts = true;
        }
        const int fd = prochain_fd_++;
        fichiers_[fd] = Fichier{chemin};
        return fd;
    }

    void fermer(int fd) override {
        const std::lock_guard verrou(verrou_);
        const auto trouve = fichiers_.find(fd);
        if (trouve == fichiers_.end()) {
            return;
        }
        const std::string chemin = trouve->second.chemin;
        fichiers_.erase(trouve);
        Peripherique& p = peripheriques_.at(chemin);
        bool dernier = true;
        for (const auto& [autre_fd, f] : fichiers_) {
            dernier = dernier && (f.chemin != chemin || f.mort);
        }
        if (p.genre == Genre::serie && dernier) {
            p.dtr = p.rts = false;
        }
    }

    int ioctl(int fd, unsigned long requete, void* argument) override {
        std::unique_lock verrou(verrou_);
        const auto trouve = fichiers_.find(fd);
        if (trouve == fichiers_.end()) {
            return EBADF;
        }
        Fichier& f = trouve->second;
        Peripherique& p = peripheriques_.at(f.chemin);
        int valeur = 0;
        if (requete == TIOCMBIS || requete == TIOCMBIC || requete == TIOCMSET) {
            valeur = *static_cast<int*>(argument);
        } else if (requete == PPWDATA || requete == PPWCONTROL) {
            valeur = *static_cast<unsigned char*>(argument);
        }
        if (journaliser) {
            ioctls_.push_back({f.chemin, requete, valeur});
        }
        if (f.mort) {
            return EIO;
        }
        return p.genre == Genre::serie ? ioctl_tty(p, requete, argument, valeur)
                                       : ioctl_ppdev(verrou, fd, requete, argument, valeur);
    }

    std::string groupe(const std::string& chemin) override {
        const std::lock_guard verrou(verrou_);
        const auto p = peripheriques_.find(chemin);
        return p == peripheriques_.end() ? std::string{} : p->second.groupe;
    }
    std::string occupant(const std::string& chemin) override {
        const std::lock_guard verrou(verrou_);
        const auto p = peripheriques_.find(chemin);
        return p == peripheriques_.end() ? std::string{} : p->second.occupant;
    }

private:
    struct Peripherique {
        Genre genre = Genre::serie;
        std::string groupe;
        bool present = true;
        int refus_ouverture = 0;
        int ouvertures = 0;
        int drapeaux = 0;
        // Serial: the two output lines.
        bool dtr = false;
        bool rts = false;
        // Parallel: the registers written, and who else wants the port.
        std::uint8_t donnees = 0;
        std::uint8_t controle = 0;
        bool tenu_par_autre = false;
        int refus_reservation = 0;
        std::string occupant;
    };
    struct Fichier {
        std::string chemin;
        bool mort = false;
        bool reserve = false;
        int controle_ecrit = 0x0C;
    };

    int ioctl_tty(Peripherique& p, unsigned long requete, void* argument, int valeur) {
        if (requete == TIOCMGET) {
            *static_cast<int*>(argument) = lignes_modem(p.dtr, p.rts);
            return 0;
        }
        return regler_lignes_modem(requete, valeur, p.dtr, p.rts) ? 0 : ENOTTY;
    }

    int ioctl_ppdev(std::unique_lock<std::mutex>& verrou, int fd, unsigned long requete,
                    void* argument, int valeur) {
        if (requete == PPCLAIM) {
            if (fichiers_.at(fd).reserve) {
                return EINVAL;
            }
            const std::string chemin = fichiers_.at(fd).chemin;
            if (const int refus = peripheriques_.at(chemin).refus_reservation; refus != 0) {
                return refus;
            }
            ++reservations_en_cours_;
            changement_.wait(verrou, [&] { return !peripheriques_.at(chemin).tenu_par_autre; });
            --reservations_en_cours_;
            changement_.notify_all();
            const auto f = fichiers_.find(fd);
            if (f == fichiers_.end()) {
                return EBADF;
            }
            f->second.reserve = true;
            peripheriques_.at(chemin).controle =
                static_cast<std::uint8_t>(f->second.controle_ecrit);
            return 0;
        }
        Fichier& f = fichiers_.at(fd);
        Peripherique& p = peripheriques_.at(f.chemin);
        if (!f.reserve) {
            return EINVAL;
        }
        switch (requete) {
            case PPRELEASE:
                f.reserve = false;
                return 0;
            case PPWDATA:
                p.donnees = static_cast<std::uint8_t>(valeur);
                return 0;
            case PPWCONTROL:
                p.controle = static_cast<std::uint8_t>(valeur);
                f.controle_ecrit = valeur;
                return 0;
            case PPRSTATUS:
                *static_cast<unsigned char*>(argument) = statut_parallele(p.donnees, p.controle);
                return 0;
            default:
                return EINVAL;
        }
    }

    mutable std::mutex verrou_;
    std::condition_variable changement_;
    std::map<std::string, Peripherique> peripheriques_;
    std::map<int, Fichier> fichiers_;
    std::vector<IoctlVu> ioctls_;
    int prochain_fd_ = 1000;
    int reservations_en_cours_ = 0;
};

}  // namespace panneau_test
