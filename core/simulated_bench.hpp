#pragma once

#include <array>
#include <cstdint>

#include "port_access.hpp"
#include "port_map.hpp"

namespace panneau {

// The six classic ports modelled at pin level, each with a loopback test plug on its connector.
//
// COM1-3 (0x3F8, 0x2F8, 0x3E8), 16550 style: the modem control register (base + 4) holds what was
// written; the modem status register (base + 6) reads bit 4 CTS, 5 DSR, 6 RI, 7 DCD, 1 = asserted,
// bits 0-3 as 0. Serial plug: RTS -> CTS; DTR -> DSR, DCD and RI.
//
// LPT1-3 (0x378, 0x278, 0x3BC): data (+0) and control (+2) hold what was written; status (+1)
// reads the pins. As on a real PC port the pins STROBE, AUTO FEED and SELECT IN carry the inverse
// of control bits 0, 1 and 3 and INIT carries bit 2; status bit 7 is the inverse of the BUSY pin,
// bits 3-6 the ERROR, SELECT, PAPER and ACK pins, bits 0-2 read 0. Parallel plug: STROBE ->
// SELECT, AUTO FEED -> PAPER, INIT -> ACK, SELECT IN -> BUSY, D0 -> ERROR.
//
// Every register starts at 0. A write to any other address is ignored; a read of one gives 0xFF,
// as on an empty bus.
class SimulatedBench {
public:
    void ecrire(std::uint16_t adresse, std::uint8_t valeur);
    std::uint8_t lire(std::uint16_t adresse) const;

private:
    struct Serie {
        std::uint8_t controle_modem = 0;
    };
    struct Parallele {
        std::uint8_t donnees = 0;
        std::uint8_t controle = 0;
    };
    std::array<Serie, 3> com_{};
    std::array<Parallele, 3> lpt_{};
};

// Port access on the simulated bench.
class BenchPortAccess final : public RegisterPortAccess {
public:
    explicit BenchPortAccess(SimulatedBench& banc) : banc_(banc) {}

protected:
    std::uint8_t lire_octet(std::uint16_t adresse) override { return banc_.lire(adresse); }
    void ecrire_octet(std::uint16_t adresse, std::uint8_t valeur) override {
        banc_.ecrire(adresse, valeur);
    }

private:
    SimulatedBench& banc_;
};

// The simulated serial device: remembers what was set; opening or closing changes no line.
class BenchSerialDevice final : public SerialDevice {
public:
    BenchSerialDevice() = default;

    bool PortOpen() override { return ouvert_; }
    void set_PortOpen(bool ouvert) override { ouvert_ = ouvert; }
    void set_CommPort(std::int16_t numero) override { CommPort_ = numero; }

    std::int16_t CommPort() const { return CommPort_; }

private:
    bool ouvert_ = false;
    std::int16_t CommPort_ = 1;
};

}  // namespace panneau
