#pragma once

// What the window program and `panneau-ports-io` say to each other over their socket pair
// (AF_UNIX, SOCK_SEQPACKET): one request record, then one reply record, each of a fixed size.
// Both ends are built from this tree for the same machine, so the records are the structures
// below as they lie in memory.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "port_access.hpp"

namespace panneau::helper {

// The name of the program, installed beside the window program.
inline constexpr const char* program_name = "panneau-ports-io";

// The option that gives the program another port device than /dev/port; a program that holds
// any privilege refuses it.
inline constexpr const char* dev_port_option = "--dev-port=";

// A request names one of the six operations of the port-access library by its PortCall value.
constexpr bool valid_operation(std::uint8_t code) {
    return code >= static_cast<std::uint8_t>(PortCall::SORTIE) &&
           code <= static_cast<std::uint8_t>(PortCall::DCD);
}

struct Request {
    std::uint8_t operation;  // a PortCall, SORTIE to DCD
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
    std::uint8_t status;  // a Status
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

// The two ends of a reply that tells a failure, kept side by side so that they cannot drift.

// The reply that tells `failure`, a failure of the direct backend (refused_address,
// direct_binding, input_output); `right_granted`: whether the program holds the right, that is,
// could bind the registers.
Reply encode_failure(const Failure& failure, bool right_granted);

// Whether `status` is one of the Status values.
bool valid_status(std::uint8_t status);

// The failure a valid reply tells, nullopt for `done`. `program` is the program that answered.
std::optional<Failure> decode_failure(const Reply& reply, const std::string& program);

}  // namespace panneau::helper

namespace panneau {

// Which failure a refusal to bind the registers is, from the program's reply: it held no right
// (`right_granted` false: whatever its capabilities, it could not bind the registers) and ioperm
// or the port device refused it for want of permission, on a kernel that is not locked down; or
// any other reason.
FailureKind binding_kind(bool right_granted, int ioperm_errnum, int errnum, bool locked);

}  // namespace panneau
