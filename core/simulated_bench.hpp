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
    void write_to(std::uint16_t address, std::uint8_t value_);
    std::uint8_t read_from(std::uint16_t address) const;

private:
    struct Serial {
        std::uint8_t modem_control = 0;
    };
    struct Parallel {
        std::uint8_t data = 0;
        std::uint8_t control = 0;
    };
    std::array<Serial, 3> com_{};
    std::array<Parallel, 3> lpt_{};
};

// Port access on the simulated bench.
class BenchPortAccess final : public RegisterPortAccess {
public:
    explicit BenchPortAccess(SimulatedBench& bench) : bench_(bench) {}

protected:
    std::uint8_t read_byte(std::uint16_t address) override { return bench_.read_from(address); }
    void write_byte(std::uint16_t address, std::uint8_t value_) override {
        bench_.write_to(address, value_);
    }

private:
    SimulatedBench& bench_;
};

// The simulated serial device: remembers what was set; opening or closing changes no line.
class BenchSerialDevice final : public SerialDevice {
public:
    BenchSerialDevice() = default;

    bool PortOpen() override { return opened_; }
    void set_PortOpen(bool opened) override { opened_ = opened; }
    void set_CommPort(std::int16_t number_) override { CommPort_ = number_; }

    std::int16_t CommPort() const { return CommPort_; }

private:
    bool opened_ = false;
    std::int16_t CommPort_ = 1;
};

}  // namespace panneau
