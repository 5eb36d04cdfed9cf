#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "port_access.hpp"
#include "port_map.hpp"

namespace panneau {

// The lines of the two connectors as wires: where each one lies on its connector and in its
// port's registers, and whether the port inverts it between the bit and the pin.

enum class ConnectorKind : std::uint8_t { serial, parallel };

enum class WireLine : std::uint8_t {
    DTR,
    RTS,
    CTS,
    DSR,
    RI,
    DCD,
    D0,
    D1,
    D2,
    D3,
    D4,
    D5,
    D6,
    D7,
    STROBE,
    AUTOFEED,
    INIT,
    SELECTIN,
    ERROR,
    SELECT,
    PAPER,
    ACK,
    BUSY,
};

struct LineFacts {
    WireLine line;
    ConnectorKind kind;
    bool output;
    std::string_view name;   // for scripts: no asterisk, no blank ("AUTOFEED")
    std::string_view label;  // as the panel shows it ("AUTO FEED*")
    int pin;                 // on the DB-9 (serial) or DB-25 (parallel) connector
    Register register_;      // the register that holds its bit (serial inputs: modem status)
    std::uint8_t mask;       // its bit in that register
    bool inverted;           // the pin carries the inverse of the bit
};

// One row per line, in the order of WireLine. A serial line is high while it is asserted.
inline constexpr std::array<LineFacts, 23> wire_lines{{
    {WireLine::DTR, ConnectorKind::serial, true, "DTR", "DTR", 4, Register::modem_control, 0x01,
     false},
    {WireLine::RTS, ConnectorKind::serial, true, "RTS", "RTS", 7, Register::modem_control, 0x02,
     false},
    {WireLine::CTS, ConnectorKind::serial, false, "CTS", "CTS", 8, Register::modem_status,
     static_cast<std::uint8_t>(ModemLine::CTS), false},
    {WireLine::DSR, ConnectorKind::serial, false, "DSR", "DSR", 6, Register::modem_status,
     static_cast<std::uint8_t>(ModemLine::DSR), false},
    {WireLine::RI, ConnectorKind::serial, false, "RI", "RI", 9, Register::modem_status,
     static_cast<std::uint8_t>(ModemLine::RI), false},
    {WireLine::DCD, ConnectorKind::serial, false, "DCD", "DCD", 1, Register::modem_status,
     static_cast<std::uint8_t>(ModemLine::DCD), false},
    {WireLine::D0, ConnectorKind::parallel, true, "D0", "D0", 2, Register::data, 0x01, false},
    {WireLine::D1, ConnectorKind::parallel, true, "D1", "D1", 3, Register::data, 0x02, false},
    {WireLine::D2, ConnectorKind::parallel, true, "D2", "D2", 4, Register::data, 0x04, false},
    {WireLine::D3, ConnectorKind::parallel, true, "D3", "D3", 5, Register::data, 0x08, false},
    {WireLine::D4, ConnectorKind::parallel, true, "D4", "D4", 6, Register::data, 0x10, false},
    {WireLine::D5, ConnectorKind::parallel, true, "D5", "D5", 7, Register::data, 0x20, false},
    {WireLine::D6, ConnectorKind::parallel, true, "D6", "D6", 8, Register::data, 0x40, false},
    {WireLine::D7, ConnectorKind::parallel, true, "D7", "D7", 9, Register::data, 0x80, false},
    {WireLine::STROBE, ConnectorKind::parallel, true, "STROBE", "STROBE*", 1,
     Register::parallel_control, 0x01, true},
    {WireLine::AUTOFEED, ConnectorKind::parallel, true, "AUTOFEED", "AUTO FEED*", 14,
     Register::parallel_control, 0x02, true},
    {WireLine::INIT, ConnectorKind::parallel, true, "INIT", "INIT", 16, Register::parallel_control,
     0x04, false},
    {WireLine::SELECTIN, ConnectorKind::parallel, true, "SELECTIN", "SELECT IN*", 17,
     Register::parallel_control, 0x08, true},
    {WireLine::ERROR, ConnectorKind::parallel, false, "ERROR", "ERROR", 15,
     Register::parallel_status, 0x08, false},
    {WireLine::SELECT, ConnectorKind::parallel, false, "SELECT", "SELECT", 13,
     Register::parallel_status, 0x10, false},
    {WireLine::PAPER, ConnectorKind::parallel, false, "PAPER", "PAPER", 12,
     Register::parallel_status, 0x20, false},
    {WireLine::ACK, ConnectorKind::parallel, false, "ACK", "ACK", 10, Register::parallel_status,
     0x40, false},
    {WireLine::BUSY, ConnectorKind::parallel, false, "BUSY", "BUSY*", 11, Register::parallel_status,
     0x80, true},
}};

constexpr const LineFacts& facts(WireLine l) {
    return wire_lines[static_cast<std::size_t>(l)];
}

// The outputs and the inputs of a port of `kind`, in the panel's order.
inline constexpr std::array<WireLine, 2> serial_outputs{WireLine::DTR, WireLine::RTS};
inline constexpr std::array<WireLine, 4> serial_inputs{WireLine::CTS, WireLine::DSR, WireLine::RI,
                                                       WireLine::DCD};
inline constexpr std::array<WireLine, 12> parallel_outputs{
    WireLine::D0,     WireLine::D1,       WireLine::D2,   WireLine::D3,
    WireLine::D4,     WireLine::D5,       WireLine::D6,   WireLine::D7,
    WireLine::STROBE, WireLine::AUTOFEED, WireLine::INIT, WireLine::SELECTIN};
inline constexpr std::array<WireLine, 5> parallel_inputs{
    WireLine::ERROR, WireLine::SELECT, WireLine::PAPER, WireLine::ACK, WireLine::BUSY};

constexpr std::span<const WireLine> outputs_of(ConnectorKind kind) {
    return kind == ConnectorKind::serial ? std::span<const WireLine>(serial_outputs)
                                         : std::span<const WireLine>(parallel_outputs);
}
constexpr std::span<const WireLine> inputs_of(ConnectorKind kind) {
    return kind == ConnectorKind::serial ? std::span<const WireLine>(serial_inputs)
                                         : std::span<const WireLine>(parallel_inputs);
}

// A line by its name for scripts ("DTR", "AUTOFEED"), nothing for another name.
std::optional<WireLine> line_named(std::string_view name);

// The pin level a line has for its bit in `register_value`, and the bit for a pin level.
constexpr bool pin_level(WireLine l, std::uint8_t register_value) {
    return ((register_value & facts(l).mask) != 0) != facts(l).inverted;
}
constexpr std::uint8_t bit_for(WireLine l, bool level) {
    return level != facts(l).inverted ? facts(l).mask : 0;
}

// One of the six ports: its kind and number - 1.
struct CheckedPort {
    ConnectorKind kind = ConnectorKind::serial;
    std::size_t number = 0;

    friend bool operator==(const CheckedPort&, const CheckedPort&) = default;
};

// "com1" ... "lpt3".
std::string port_name(CheckedPort port);
// The port named so, nothing for another name.
std::optional<CheckedPort> port_named(std::string_view name);

// The port of `kind` the panel works on now.
CheckedPort chosen_port(const PortMap& ports, ConnectorKind kind);

// The address of `r` on `port`.
constexpr std::int16_t register_address(CheckedPort port, Register r) {
    const ClassicPort& p =
        port.kind == ConnectorKind::serial ? com_ports[port.number] : lpt_ports[port.number];
    return static_cast<std::int16_t>(p.base + register_offset(r));
}

}  // namespace panneau
