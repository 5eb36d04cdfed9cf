#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace panneau {

// The serial communications device `MSComm1`: the panel uses its `PortOpen` (read and set) and
// sets its `CommPort`, nothing else. One instance belongs to the window and is shared with the
// core.
class SerialDevice {
public:
    virtual ~SerialDevice() = default;

    // Reads `PortOpen`: what was last set.
    virtual bool PortOpen() = 0;
    // Sets `PortOpen`: opens (true) or closes (false) the port of the current `CommPort`.
    virtual void set_PortOpen(bool ouvert) = 0;
    // Sets `CommPort`, the port number 1, 2 or 3. Either setter may throw PortAccessError when the
    // device cannot open its port; what was set stays set.
    virtual void set_CommPort(std::int16_t numero) = 0;

protected:
    SerialDevice() = default;
    SerialDevice(const SerialDevice&) = default;
    SerialDevice& operator=(const SerialDevice&) = default;
};

// The classic base addresses, indexed by port number - 1.
inline constexpr std::array<std::int16_t, 3> bases_com{0x3F8, 0x2F8, 0x3E8};
inline constexpr std::array<std::int16_t, 3> bases_lpt{0x378, 0x278, 0x3BC};

// The five registers the panel reaches, as offsets from their port's base address.
enum class Registre : std::int16_t {
    controle_modem,      // serial, adr_com + 4, written whole: bit 0 DTR, bit 1 RTS
    etat_modem,          // serial, adr_com + 6, read one line at a time
    donnees,             // parallel, adr_lpt + 0, written whole: bit i = D i
    etat_parallele,      // parallel, adr_lpt + 1, read whole: bits 3..7
    controle_parallele,  // parallel, adr_lpt + 2, written whole: bits 0..3
};

constexpr std::int16_t decalage(Registre r) {
    switch (r) {
        case Registre::controle_modem:
            return 4;
        case Registre::etat_modem:
            return 6;
        case Registre::donnees:
            return 0;
        case Registre::etat_parallele:
            return 1;
        case Registre::controle_parallele:
            return 2;
    }
    return 0;
}

constexpr bool est_serie(Registre r) {
    return r == Registre::controle_modem || r == Registre::etat_modem;
}

// Which of the five registers of the six classic ports an address is, and of which port.
struct PlaceRegistre {
    Registre registre;
    std::size_t port;  // 0 for COM1 or LPT1, ..., 2
};

constexpr std::optional<PlaceRegistre> place_registre(std::int16_t adresse) {
    constexpr std::array<Registre, 5> registres{Registre::controle_modem, Registre::etat_modem,
                                                Registre::donnees, Registre::etat_parallele,
                                                Registre::controle_parallele};
    for (std::size_t n = 0; n < bases_com.size(); ++n) {
        for (const Registre r : registres) {
            const int base = est_serie(r) ? bases_com[n] : bases_lpt[n];
            if (adresse == base + decalage(r)) {
                return PlaceRegistre{r, n};
            }
        }
    }
    return std::nullopt;
}

// Which serial port and which parallel port the panel works on, and the serial device whose
// port number follows the COM choice.
class PortMap {
public:
    explicit PortMap(SerialDevice& MSComm1) : MSComm1_(MSComm1) {}

    // Sets adr_lpt to LPT1 (0x378), then adr_com to COM1 (0x3F8).
    void init_ports();
    // COM n, n = 1, 2 or 3. For COM 2 an open device is closed first; for COM 1 and 3 only the
    // port number is set. Any other n changes nothing. When the device throws on the new port
    // number (it could not open it), adr_com still moves to port n and the error passes on.
    void choisir_com(int n);
    // LPT n, n = 1, 2 or 3. Any other n changes nothing.
    void choisir_lpt(int n);

    std::int16_t adr_com() const { return adr_com_; }
    std::int16_t adr_lpt() const { return adr_lpt_; }

    // Address of a register, computed from the current base.
    std::int16_t adresse(Registre r) const {
        return static_cast<std::int16_t>((est_serie(r) ? adr_com_ : adr_lpt_) + decalage(r));
    }

private:
    SerialDevice& MSComm1_;
    std::int16_t adr_com_ = 0;
    std::int16_t adr_lpt_ = 0;
};

}  // namespace panneau
