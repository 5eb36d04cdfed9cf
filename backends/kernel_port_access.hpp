#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "appels_systeme.hpp"
#include "port_access.hpp"
#include "port_map.hpp"
#include "signalement.hpp"

namespace panneau {

// The six operations of the port-access interface.
enum class AppelPort : std::uint8_t { SORTIE, ENTREE, CTS, DSR, RI, DCD };

// Where a call lands on the kernel's drivers: which kind of port, which of the three, which
// register.
struct CibleNoyau {
    bool serie;
    std::size_t port;  // 0 for COM1 or LPT1, ..., 2
    Registre registre;

    friend bool operator==(const CibleNoyau&, const CibleNoyau&) = default;
};

// The only calls the kernel backend serves, on the classic addresses of the six ports:
// SORTIE(COMn + 4), CTS/DSR/RI/DCD(COMn + 6), SORTIE(LPTn + 0), ENTREE(LPTn + 1) and
// SORTIE(LPTn + 2). Nothing for any other call or address.
std::optional<CibleNoyau> cible_noyau(AppelPort appel, std::int16_t adresse);

// How long a parallel port's first claim may wait for another driver (for instance `lp`, while
// it prints) to let the port go, before the operation fails as busy.
inline constexpr std::chrono::milliseconds delai_reservation_defaut{500};

// Port access through the kernel's own drivers, for `--ports=kernel`: the modem-control ioctls of
// the tty driver for the serial lines, `ppdev` for the parallel registers. Any serial or parallel
// device will do (USB adapters, PCI cards); an ordinary user needs only read-write access to it.
//
// - `com[n]` and `lpt[n]` are the devices behind COM n+1 and LPT n+1. A device is opened at the
//   first operation on its port and kept open: one system call per line read or set, no opening
//   per operation. Ttys are opened read-write, without controlling terminal, non-blocking,
//   close-on-exec, without exclusivity, so the serial device may hold the same tty at once.
// - SORTIE(v, COMn + 4) sets DTR to bit 0 of v and RTS to bit 1 with TIOCMBIS (the lines to
//   raise, if any) and TIOCMBIC (the lines to drop, if any), never TIOCMSET, which would also
//   clear OUT1, OUT2 and LOOP. CTS/DSR/RI/DCD(COMn + 6) make one TIOCMGET each and return 0
//   while the line is asserted, 1 while it is not.
// - A parallel port is claimed (PPCLAIM) once, at its first operation, and held for the run.
//   The claim waits in a thread of its own; when it has not come within `delai_reservation`, the
//   operation fails as busy and the claim goes on waiting: a later operation takes it once it has
//   come. Then SORTIE(v, LPTn + 0) is PPWDATA v, SORTIE(v, LPTn + 2) PPWCONTROL v as written,
//   ENTREE(LPTn + 1) PPRSTATUS, the byte zero-extended.
// - Any other call or address throws PortAccessError (adresse_refusee); no device is touched.
// - A failure throws PortAccessError with the call, the address, the device and the errno; for a
//   refused permission the group that owns the device, for a busy device who holds it. The device
//   is closed (an open file of an unplugged adapter fails for good), and the next operation on
//   that port opens it anew. Whether the user is told (`a_signaler`) follows `regle`, which the
//   backend tells of every success too.
//
// Every call must come from one thread (the window's).
class KernelPortAccess final : public PortAccess {
public:
    KernelPortAccess(std::array<std::string, 3> com, std::array<std::string, 3> lpt,
                     RegleSignalement& regle, AppelsSysteme& systeme = appels_systeme(),
                     std::chrono::milliseconds delai_reservation = delai_reservation_defaut);
    // Closes the devices. A claim still waiting is left to end on its own.
    ~KernelPortAccess() override;
    KernelPortAccess(const KernelPortAccess&) = delete;
    KernelPortAccess& operator=(const KernelPortAccess&) = delete;

    void SORTIE(std::uint8_t valeur, std::int16_t adresse) override;
    std::int16_t ENTREE(std::int16_t adresse) override;
    std::uint8_t CTS(std::int16_t adresse) override;
    std::uint8_t DSR(std::int16_t adresse) override;
    std::uint8_t RI(std::int16_t adresse) override;
    std::uint8_t DCD(std::int16_t adresse) override;

private:
    struct Reservation;
    struct Peripherique {
        std::string chemin;
        int fd = -1;
        bool reserve = false;
        // A claim under way, and the thread that waits for it.
        std::shared_ptr<Reservation> reservation;
        std::thread fil;
    };
    // What one call is doing, for its failure.
    struct Contexte {
        const char* appel;
        std::int16_t adresse;
    };

    Peripherique& peripherique(AppelPort appel, std::int16_t adresse, const Contexte& c,
                               CibleNoyau& cible);
    void preparer(Peripherique& p, bool serie, const Contexte& c);
    void reserver(Peripherique& p, const Contexte& c);
    void commander(Peripherique& p, unsigned long requete, void* argument, const Contexte& c);
    std::uint8_t ligne(AppelPort appel, const char* nom, std::int16_t adresse, int masque);
    [[noreturn]] void echouer(Peripherique& p, int erreur, const Contexte& c);
    void fermer(Peripherique& p);

    std::array<Peripherique, 3> com_;
    std::array<Peripherique, 3> lpt_;
    RegleSignalement& regle_;
    AppelsSysteme& systeme_;
    std::chrono::milliseconds delai_reservation_;
};

}  // namespace panneau
