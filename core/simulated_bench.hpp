#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "plugs.hpp"
#include "port_access.hpp"
#include "port_map.hpp"

namespace panneau {

// The six classic ports modelled at pin level, each connector fitted with a plug of the
// catalogue (plugs.hpp): at start the usual loopback plugs, serial-loop-a on COM1-3 and
// parallel-loop-a on LPT1-3.
//
// COM1-3 (0x3F8, 0x2F8, 0x3E8), 16550 style: the modem control register (base + 4) holds what was
// written; the modem status register (base + 6) reads bit 4 CTS, 5 DSR, 6 RI, 7 DCD, 1 = asserted,
// bits 0-3 as 0.
//
// LPT1-3 (0x378, 0x278, 0x3BC): data (+0) and control (+2) hold what was written; status (+1)
// reads the pins. As on a real PC port the pins STROBE, AUTO FEED and SELECT IN carry the inverse
// of control bits 0, 1 and 3 and INIT carries bit 2; status bit 7 is the inverse of the BUSY pin,
// bits 3-6 the ERROR, SELECT, PAPER and ACK pins, bits 0-2 read 0 (the line table, wire_lines.hpp).
//
// Every register starts at 0. A write to any other address is ignored; a read of one gives 0xFF,
// as on an empty bus.
class SimulatedBench {
public:
    SimulatedBench();

    // Fits `plug`: a plug on the three ports of its kind, a cable between ports 1 and 2 of its
    // kind (side 0 on port 1, side 1 on port 2).
    void mount(const Plug& plug);

    void write_to(std::uint16_t address, std::uint8_t value_);
    std::uint8_t read_from(std::uint16_t address) const;

private:
    struct Socket {
        std::shared_ptr<const Plug> plug;
        std::uint8_t side = 0;
    };
    std::uint8_t register_of(CheckedPort port, Register r) const;
    std::uint8_t inputs_of_port(CheckedPort port) const;

    struct Serial {
        std::uint8_t modem_control = 0;
    };
    struct Parallel {
        std::uint8_t data = 0;
        std::uint8_t control = 0;
    };
    std::array<Serial, 3> com_{};
    std::array<Parallel, 3> lpt_{};
    std::array<Socket, 3> com_sockets_{};
    std::array<Socket, 3> lpt_sockets_{};
    // Reads of a status register so far, for a flickering input.
    mutable std::uint32_t reads_ = 0;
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
