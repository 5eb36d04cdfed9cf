#pragma once

// What the window program and `panneau-ports-io` say to each other over their socket pair
// (AF_UNIX, SOCK_SEQPACKET): one request record, then one reply record, each of a fixed size.
// Both ends are built from this tree for the same machine, so the records are the structures
// below as they lie in memory.

#include <cstdint>
#include <type_traits>

#include "port_calls.hpp"

namespace panneau::helper {

// The name of the program, installed beside the window program.
inline constexpr const char* program_name = "panneau-ports-io";

// The option that gives the program another port device than /dev/port; a program that holds
// any privilege refuses it.
inline constexpr const char* dev_port_option = "--dev-port=";

// The six operations of the port-access library.
enum class Operation : std::uint8_t { SORTIE = 1, ENTREE, CTS, DSR, RI, DCD };

constexpr bool valid_operation(std::uint8_t code) {
    return code >= static_cast<std::uint8_t>(Operation::SORTIE) &&
           code <= static_cast<std::uint8_t>(Operation::DCD);
}

// The operation's call of the port-access interface; each code is its call's rank + 1.
constexpr PortCall port_call(Operation operation) {
    return static_cast<PortCall>(static_cast<std::uint8_t>(operation) - 1);
}
static_assert(port_call(Operation::SORTIE) == PortCall::SORTIE &&
              port_call(Operation::ENTREE) == PortCall::ENTREE &&
              port_call(Operation::CTS) == PortCall::CTS &&
              port_call(Operation::DSR) == PortCall::DSR &&
              port_call(Operation::RI) == PortCall::RI &&
              port_call(Operation::DCD) == PortCall::DCD);

struct Request {
    std::uint8_t operation;  // an Operation
    std::uint8_t value_;     // the byte SORTIE writes; 0 for the others
    std::uint16_t address;   // the register address
};

// How a request ended.
enum class Status : std::uint8_t {
    done = 0,         // `value_` is the result (0 for SORTIE)
    refused_address,  // not a call the panel makes at that address (served_call): untouched
    direct_binding,   // the registers could not be bound at start: the reasons below
    input_output,     // the read or write of the bound port device failed (`errnum`)
};

struct Reply {
    std::uint8_t statut;  // a Status
    std::uint8_t value_;
    // 1 when the program holds the right: it could bind the registers (a capability alone may be
    // useless, in a user namespace for one).
    std::uint8_t right_granted;
    std::uint8_t claimed;
    std::uint16_t ioperm_first;  // the ioperm range refused, and ioperm's errno
    std::uint16_t ioperm_last;
    std::int32_t ioperm_errnum;
    std::int32_t errnum;  // the port device's errno
    char device[80];      // the port device, NUL-terminated
    char lockdown[16];    // the kernel's lockdown mode, "" when none; NUL-terminated
};

static_assert(sizeof(Request) == 4);
static_assert(sizeof(Reply) == 112);
static_assert(std::is_trivially_copyable_v<Request> && std::is_trivially_copyable_v<Reply>);

}  // namespace panneau::helper
