#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "port_access.hpp"

namespace panneau {

// Direct access to the registers of the real ports, in the process that holds the raw-I/O right:
// panneau-ports-io, which `--ports=io` reaches through AssistantPortAccess.
//
// Common to the three backends below:
// - Only the registers of the six classic ports are reached (`plages_classiques`). A call for
//   any other address throws PortAccessError (adresse_refusee); it binds
//   nothing and never reaches the hardware.
// - Nothing is asked of the system at construction: access is bound at the first call of an
//   operation on an allowed address and kept for the rest of the run.
// - Once access holds, CAP_SYS_RAWIO is given up by the calling thread: from its effective,
//   permitted and inheritable sets, and from the bounding set when CAP_SETPCAP allows it.
// - When access cannot be bound, that call throws PortAccessError (liaison_directe) with the
//   system's reasons and the kernel's lockdown mode, if any. The failure is kept: every later
//   call throws it again, without asking the system a second time; a new backend (a new run) is
//   needed to try again. Only the first failure of the run is marked to be told.
// - An I/O error on a bound device throws PortAccessError (entree_sortie) for that call only.
// ioperm grants access to the calling thread only: every call must come from one thread
// (panneau-ports-io has no other).

// `nombre` consecutive I/O ports from `debut`.
struct PlagePorts {
    std::uint16_t debut;
    std::uint16_t nombre;
};

// COM1-3 (8 registers each), then LPT1-3 (3 registers each): all the direct backends may reach.
inline constexpr std::array<PlagePorts, 6> plages_classiques{{
    {0x3F8, 8},
    {0x2F8, 8},
    {0x3E8, 8},
    {0x378, 3},
    {0x278, 3},
    {0x3BC, 3},
}};

constexpr bool adresse_classique(std::uint16_t adresse) {
    for (const PlagePorts& p : plages_classiques) {
        if (adresse >= p.debut && adresse - p.debut < p.nombre) {
            return true;
        }
    }
    return false;
}

// How access to a range of I/O ports is asked for or given back (`accorder` false): returns 0,
// or the errno value of the refusal.
using DemandeIoperm = std::function<int(std::uint16_t debut, std::uint16_t nombre, bool accorder)>;

// The system's ioperm(2) for the calling thread; ENOSYS where the architecture has none.
int ioperm_systeme(std::uint16_t debut, std::uint16_t nombre, bool accorder);

class DirectPortAccess;

// Registers reached with in/out instructions after ioperm(2), x86 and x86-64 only (elsewhere
// binding always fails). At binding, the six ranges are asked for one by one; at the first
// refusal those already granted are given back.
class IopermPortAccess final : public RegisterPortAccess {
public:
    // `demande` must really grant what it reports as granted: the in/out instructions follow.
    explicit IopermPortAccess(DemandeIoperm demande = ioperm_systeme);

    // Binds access now if it is not bound yet; throws PortAccessError as an operation would.
    void lier();

protected:
    std::uint8_t lire_octet(std::uint16_t adresse) override;
    void ecrire_octet(std::uint16_t adresse, std::uint8_t valeur) override;

private:
    friend class DirectPortAccess;
    // Binds if needed; what failed, or nothing once bound.
    std::optional<Echec> tenter();

    DemandeIoperm demande_;
    bool lie_ = false;
    std::optional<Echec> raison_;
};

// Registers reached through the port device (`/dev/port`): the byte at offset `adresse` of the
// device is the I/O port `adresse`. The device is opened read-write at binding and kept open.
class DevPortAccess final : public RegisterPortAccess {
public:
    explicit DevPortAccess(std::string chemin = "/dev/port");
    ~DevPortAccess() override;
    DevPortAccess(const DevPortAccess&) = delete;
    DevPortAccess& operator=(const DevPortAccess&) = delete;

    // Binds access now if it is not bound yet; throws PortAccessError as an operation would.
    void lier();

protected:
    std::uint8_t lire_octet(std::uint16_t adresse) override;
    void ecrire_octet(std::uint16_t adresse, std::uint8_t valeur) override;

private:
    friend class DirectPortAccess;
    std::optional<Echec> tenter();

    std::string chemin_;
    int fd_ = -1;
    std::optional<Echec> raison_;
};

// What panneau-ports-io binds: at the first call, ioperm first; when it is refused or missing, the
// port device. Fails only when both fail, and then tells both reasons.
class DirectPortAccess final : public RegisterPortAccess {
public:
    explicit DirectPortAccess(DemandeIoperm demande = ioperm_systeme,
                              std::string chemin_dev_port = "/dev/port");

    // Binds access now if it is not bound yet; throws PortAccessError as an operation would.
    void lier();

protected:
    std::uint8_t lire_octet(std::uint16_t adresse) override;
    void ecrire_octet(std::uint16_t adresse, std::uint8_t valeur) override;

private:
    enum class Voie { aucune, ioperm, dev_port };

    IopermPortAccess ioperm_;
    DevPortAccess dev_port_;
    Voie voie_ = Voie::aucune;
    std::optional<Echec> echec_;
};

}  // namespace panneau
