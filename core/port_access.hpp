#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace panneau {

// The port-access library, reached through exactly its six operations. Every address is the
// final register address, computed by the caller at the moment of the call; nothing is kept.
class PortAccess {
public:
    virtual ~PortAccess() = default;

    // Writes the byte to the I/O port at `adresse` before returning.
    virtual void SORTIE(std::uint8_t valeur, std::int16_t adresse) = 0;
    // Current content of the I/O port at `adresse`, the byte zero-extended.
    virtual std::int16_t ENTREE(std::int16_t adresse) = 0;
    // Each reads the modem status register at `adresse` and returns 0 while its line is
    // asserted, a value above 0 while it is not.
    virtual std::uint8_t CTS(std::int16_t adresse) = 0;
    virtual std::uint8_t DSR(std::int16_t adresse) = 0;
    virtual std::uint8_t RI(std::int16_t adresse) = 0;
    virtual std::uint8_t DCD(std::int16_t adresse) = 0;

protected:
    PortAccess() = default;
    PortAccess(const PortAccess&) = default;
    PortAccess& operator=(const PortAccess&) = default;
};

// What kind of failure stopped an operation, as the user is told it.
enum class NatureEchec : std::uint8_t {
    adresse_refusee,  // the address is none of the registers the backend may reach: untouched
    liaison_directe,  // direct register access could not be bound (ioperm, then the port device)
    absent,           // the device is missing or gone (ENOENT, ENODEV, ENXIO, EIO)
    permission,       // the device refuses this user (EACCES, EPERM)
    occupe,           // another driver or program holds the device (EBUSY, a claim not in time)
    entree_sortie,    // a read or write of a device already bound failed
    // The program that holds the direct-access right (`programme`) on behalf of the window:
    assistant_absent,      // it could not be started: missing or not executable (errno)
    assistant_sans_droit,  // it runs but was refused the registers for want of the right
    assistant_mort,        // it ended or stopped answering during the operation
    autre,                 // anything else
};

// The kind of failure an errno value stands for, for the device kinds above.
NatureEchec nature_errno(int erreur);

// Everything known of one failed operation; the sentence the user reads is composed from it in
// one place of the window.
struct Echec {
    NatureEchec nature = NatureEchec::autre;
    std::string appel{};         // the operation: "SORTIE", "ENTREE", "CTS", ..., "PortOpen"
    std::int16_t adresse = 0;    // the register address of the call, when it has one
    std::string peripherique{};  // the device the operation went to ("/dev/port", "/dev/ttyUSB0")
    int erreur = 0;              // the system's errno, 0 when the system was not asked
    // Direct access only: the ioperm range that was refused and ioperm's errno.
    std::uint16_t ioperm_debut = 0;
    std::uint16_t ioperm_fin = 0;
    int erreur_ioperm = 0;
    std::string precision{};  // what more the sentence needs: lockdown mode, owning group, holder
    // The program the operation went through, when the registers are reached by another process.
    std::string programme{};
    // How that program ended (a wait status, as waitpid gives it), for assistant_mort; -1 when
    // that is not known.
    int fin_programme = -1;
    // False when the backend has already reported this same failure and the user need not be
    // told again.
    bool a_signaler = true;
};

// An I/O address as the messages write it: "0x03F8".
std::string adresse_hex(std::uint16_t adresse);

// One line, for the trace and logs: the call, the device and the system's reason, e.g.
// "SORTIE 0x378 : /dev/parport0 : Permission denied".
std::string resume(const Echec& echec);

// Thrown by a backend whose operation cannot reach the ports. `what()` is `resume(echec())`.
class PortAccessError : public std::runtime_error {
public:
    explicit PortAccessError(Echec echec)
        : std::runtime_error(resume(echec)), echec_(std::move(echec)) {}
    // A failure known only by its text (stand-ins, other components).
    explicit PortAccessError(const std::string& texte)
        : PortAccessError(Echec{.nature = NatureEchec::autre, .precision = texte}) {}

    const Echec& echec() const { return echec_; }

private:
    Echec echec_;
};

}  // namespace panneau

namespace panneau {

// The four lines of a 16550 modem status register, as their bit masks (1 = line asserted).
enum class LigneModem : std::uint8_t { CTS = 0x10, DSR = 0x20, RI = 0x40, DCD = 0x80 };

// What a line operation returns for a modem status byte: 0 while the line is asserted, 1 while it
// is not (the level of the UART's active-low input).
constexpr std::uint8_t niveau_ligne(std::uint8_t msr, LigneModem ligne) {
    return (msr & static_cast<std::uint8_t>(ligne)) != 0 ? 0 : 1;
}

// A backend that reaches registers one byte at a time: the six operations are built on a byte
// read and a byte write of an unsigned 16-bit I/O address. A PortAccessError thrown by either is
// completed with the operation's name and address; only the first failure of the run is marked
// to be told to the user, later ones pass silently.
class RegisterPortAccess : public PortAccess {
public:
    void SORTIE(std::uint8_t valeur, std::int16_t adresse) override;
    std::int16_t ENTREE(std::int16_t adresse) override;
    std::uint8_t CTS(std::int16_t adresse) override {
        return ligne("CTS", adresse, LigneModem::CTS);
    }
    std::uint8_t DSR(std::int16_t adresse) override {
        return ligne("DSR", adresse, LigneModem::DSR);
    }
    std::uint8_t RI(std::int16_t adresse) override { return ligne("RI", adresse, LigneModem::RI); }
    std::uint8_t DCD(std::int16_t adresse) override {
        return ligne("DCD", adresse, LigneModem::DCD);
    }

protected:
    virtual std::uint8_t lire_octet(std::uint16_t adresse) = 0;
    virtual void ecrire_octet(std::uint16_t adresse, std::uint8_t valeur) = 0;

private:
    std::uint8_t ligne(const char* nom, std::int16_t adresse, LigneModem l);
    std::uint8_t lire(const char* nom, std::int16_t adresse);
    [[noreturn]] void relancer(const PortAccessError& e, const char* nom, std::int16_t adresse);

    bool echec_signale_ = false;
};

}  // namespace panneau
