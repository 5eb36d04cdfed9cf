/*
 * Looks lines and ports up by their script names through linear searches of the constant tables,
 * and maps the configured COM or LPT base address back to one of the classic ports.
 */
#include "wire_lines.hpp"

namespace panneau {

std::optional<WireLine> line_named(std::string_view name) {
    for (const LineFacts& f : wire_lines) {
        if (f.name == name) {
            return f.line;
        }
    }
    return std::nullopt;
}

std::string port_name(CheckedPort port) {
    // number counts from 0, so {serial, 1} is "com2".
    return (port.kind == ConnectorKind::serial ? "com" : "lpt") + std::to_string(port.number + 1);
}

std::optional<CheckedPort> port_named(std::string_view name) {
    for (const ConnectorKind kind : {ConnectorKind::serial, ConnectorKind::parallel}) {
        // Three numbers per kind are tried, serial first, so "lpt3" is the last name found.
        for (std::size_t n = 0; n < 3; ++n) {
            if (port_name({kind, n}) == name) {
                return CheckedPort{kind, n};
            }
        }
    }
    return std::nullopt;
}

CheckedPort chosen_port(const PortMap& ports, ConnectorKind kind) {
    const bool serial = kind == ConnectorKind::serial;
    const auto& table = serial ? com_ports : lpt_ports;
    for (std::size_t n = 0; n < table.size(); ++n) {
        if (table[n].base == (serial ? ports.adr_com() : ports.adr_lpt())) {
            return {kind, n};
        }
    }
    // An address that matches no row of the table falls back to the first port of that kind.
    return {kind, 0};
}

}  // namespace panneau
