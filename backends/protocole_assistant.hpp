#pragma once

// What the window program and `panneau-ports-io` say to each other over their socket pair
// (AF_UNIX, SOCK_SEQPACKET): one request record, then one reply record, each of a fixed size.
// Both ends are built from this tree for the same machine, so the records are the structures
// below as they lie in memory.

#include <cstdint>
#include <type_traits>

#include "port_calls.hpp"

namespace panneau::assistant {

// The name of the program, installed beside the window program.
inline constexpr const char* nom_programme = "panneau-ports-io";

// The option that gives the program another port device than /dev/port; a program that holds
// any privilege refuses it.
inline constexpr const char* option_dev_port = "--dev-port=";

// The six operations of the port-access library.
enum class Operation : std::uint8_t { SORTIE = 1, ENTREE, CTS, DSR, RI, DCD };

constexpr bool operation_valide(std::uint8_t code) {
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

struct Requete {
    std::uint8_t operation;  // an Operation
    std::uint8_t valeur;     // the byte SORTIE writes; 0 for the others
    std::uint16_t adresse;   // the register address
};

// How a request ended.
enum class Statut : std::uint8_t {
    fait = 0,         // `valeur` is the result (0 for SORTIE)
    adresse_refusee,  // not a call the panel makes at that address (served_call): untouched
    liaison_directe,  // the registers could not be bound at start: the reasons below
    entree_sortie,    // the read or write of the bound port device failed (`erreur`)
};

struct Reponse {
    std::uint8_t statut;  // a Statut
    std::uint8_t valeur;
    // 1 when the program holds the right: it could bind the registers (a capability alone may be
    // useless, in a user namespace for one).
    std::uint8_t droit;
    std::uint8_t reserve;
    std::uint16_t ioperm_debut;  // the ioperm range refused, and ioperm's errno
    std::uint16_t ioperm_fin;
    std::int32_t erreur_ioperm;
    std::int32_t erreur;    // the port device's errno
    char peripherique[80];  // the port device, NUL-terminated
    char verrouillage[16];  // the kernel's lockdown mode, "" when none; NUL-terminated
};

static_assert(sizeof(Requete) == 4);
static_assert(sizeof(Reponse) == 112);
static_assert(std::is_trivially_copyable_v<Requete> && std::is_trivially_copyable_v<Reponse>);

}  // namespace panneau::assistant
