/*
 * Models the six ports' registers, with each connector fitted with a shared plug. Writes land in
 * com_ or lpt_ by register; reads of an output register return what was written. A status read
 * instead asks the socket's plug for each input pin, and the plug may drive that pin from output
 * registers of this port or, for a cable, of the port on its other side.
 */
#include "simulated_bench.hpp"

namespace panneau {

SimulatedBench::SimulatedBench() {
    mount(usual_plug(ConnectorKind::serial));
    mount(usual_plug(ConnectorKind::parallel));
}

void SimulatedBench::mount(const Plug& plug) {
    auto shared = std::make_shared<const Plug>(plug);
    auto& sockets = plug.kind == ConnectorKind::serial ? com_sockets_ : lpt_sockets_;
    if (plug.sides == 1) {
        // A one-sided plug fills all three sockets of its kind with the same shared plug, side 0;
        // a cable takes sockets 0 and 1 and leaves socket 2 as it was.
        sockets.fill(Socket{shared, 0});
    } else {
        sockets[0] = Socket{shared, 0};
        sockets[1] = Socket{shared, 1};
    }
}

void SimulatedBench::write_to(std::uint16_t address, std::uint8_t value_) {
    const auto place = register_place(static_cast<std::int16_t>(address));
    if (!place) {
        return;
    }
    switch (place->register_) {
        case Register::modem_control:
            com_[place->port].modem_control = value_;
            break;
        case Register::data:
            lpt_[place->port].data = value_;
            break;
        case Register::parallel_control:
            lpt_[place->port].control = value_;
            break;
        case Register::modem_status:
        case Register::parallel_status:
            // Writes to the status registers are dropped.
            break;  // read-only
    }
}

std::uint8_t SimulatedBench::register_of(CheckedPort port, Register r) const {
    switch (r) {
        case Register::modem_control:
            return com_[port.number].modem_control;
        case Register::data:
            return lpt_[port.number].data;
        case Register::parallel_control:
            return lpt_[port.number].control;
        case Register::modem_status:
        case Register::parallel_status:
            return inputs_of_port(port);
    }
    // Only reached for a value outside the enumerators; it gives the empty bus's 0xFF.
    return 0xFF;
}

// The status byte of `port`: each input pin as its plug drives it, turned into its bit.
std::uint8_t SimulatedBench::inputs_of_port(CheckedPort port) const {
    const auto& sockets = port.kind == ConnectorKind::serial ? com_sockets_ : lpt_sockets_;
    const Socket& socket = sockets[port.number];
    const Plug& plug = *socket.plug;
    // A cable's side s is on port s of its kind; a plug's only side on this port.
    const auto driven = [&](PlugPin output) {
        // An output pin is read on the port of its own side: for a cable, side 1 is read from port
        // number 1 (COM2 or LPT2), whatever port is being read.
        const CheckedPort there{port.kind, plug.sides == 1 ? port.number : output.side};
        return pin_level(output.line, register_of(there, facts(output.line).register_));
    };
    // Every status read takes the next number, and input_level receives it with the plug and the
    // pin.
    const std::uint32_t read_number = reads_++;
    std::uint8_t status = 0;
    for (const WireLine input : inputs_of(port.kind)) {
        status = static_cast<std::uint8_t>(
            status | bit_for(input, input_level(plug, {socket.side, input}, driven, read_number)));
    }
    return status;
}

std::uint8_t SimulatedBench::read_from(std::uint16_t address) const {
    const auto place = register_place(static_cast<std::int16_t>(address));
    if (!place) {
        return 0xFF;
    }
    // The register alone tells the kind of port, so a serial address and a parallel one reach
    // different arrays.
    const ConnectorKind kind = is_serial(place->register_) ? ConnectorKind::serial : ConnectorKind::parallel;
    return register_of({kind, place->port}, place->register_);
}

}  // namespace panneau
