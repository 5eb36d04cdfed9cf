#pragma once

#include <cstdint>
#include <optional>

#include "port_access.hpp"
#include "port_map.hpp"

namespace panneau {

// How the panel reaches a register: which call it makes there, and no other.
// - SORTIE, written whole: the modem control register and the two parallel output registers;
// - ENTREE, read whole: the parallel status register;
// - CTS, DSR, RI and DCD, one line each: the modem status register.
constexpr bool register_takes(Register r, PortCall call) {
    switch (r) {
        case Register::modem_control:
        case Register::data:
        case Register::parallel_control:
            return call == PortCall::SORTIE;
        case Register::parallel_status:
            return call == PortCall::ENTREE;
        case Register::modem_status:
            return call == PortCall::CTS || call == PortCall::DSR || call == PortCall::RI ||
                   call == PortCall::DCD;
    }
    return false;
}

// Where `call` at `address` lands when it is one the panel makes: writes to COMn + 4, the four
// line reads of COMn + 6, writes to LPTn + 0 and LPTn + 2, reads of LPTn + 1, on the classic
// addresses of the three COM and three LPT ports (register_place). Nothing for every other pair:
// the backends refuse it and touch nothing. The UART's other registers (divisor, line control,
// interrupts, FIFO, receive buffer, line status) are never written nor read: reading some of them
// consumes received bytes or clears status.
constexpr std::optional<RegisterPlace> served_call(PortCall call, std::int16_t address) {
    const auto place = register_place(address);
    if (!place || !register_takes(place->register_, call)) {
        return std::nullopt;
    }
    return place;
}

}  // namespace panneau
