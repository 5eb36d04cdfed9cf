#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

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

// Thrown by a backend whose operation cannot reach the ports at all (no permission, no device).
// `what()` is a French sentence for the user: what failed and what to do about it.
class PortAccessError : public std::runtime_error {
public:
    explicit PortAccessError(const std::string& message) : std::runtime_error(message) {}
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
// read and a byte write of an unsigned 16-bit I/O address.
class RegisterPortAccess : public PortAccess {
public:
    void SORTIE(std::uint8_t valeur, std::int16_t adresse) override {
        ecrire_octet(static_cast<std::uint16_t>(adresse), valeur);
    }
    std::int16_t ENTREE(std::int16_t adresse) override {
        return static_cast<std::int16_t>(lire_octet(static_cast<std::uint16_t>(adresse)));
    }
    std::uint8_t CTS(std::int16_t adresse) override { return ligne(adresse, LigneModem::CTS); }
    std::uint8_t DSR(std::int16_t adresse) override { return ligne(adresse, LigneModem::DSR); }
    std::uint8_t RI(std::int16_t adresse) override { return ligne(adresse, LigneModem::RI); }
    std::uint8_t DCD(std::int16_t adresse) override { return ligne(adresse, LigneModem::DCD); }

protected:
    virtual std::uint8_t lire_octet(std::uint16_t adresse) = 0;
    virtual void ecrire_octet(std::uint16_t adresse, std::uint8_t valeur) = 0;

private:
    std::uint8_t ligne(std::int16_t adresse, LigneModem l) {
        return niveau_ligne(lire_octet(static_cast<std::uint16_t>(adresse)), l);
    }
};

}  // namespace panneau
