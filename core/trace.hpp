#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "port_access.hpp"
#include "port_map.hpp"

namespace panneau {

// Text of one traced call, without its line end, e.g. "SORTIE(0x01, 0x378)",
// "ENTREE(0x379) -> 0x0030", "CTS(0x3FE) -> 0x01".
std::string trace_sortie(std::uint8_t valeur, std::int16_t adresse);
std::string trace_entree(std::int16_t adresse, std::int16_t resultat);
std::string trace_ligne(const char* nom, std::int16_t adresse, std::uint8_t resultat);

// Passes every call on to `suivant` and writes one line per call to `sortie`, flushed at once.
// A call that throws PortAccessError still gets its line, the call's text followed by
// " -> erreur : " and the error's what() (its line breaks made spaces), e.g.
// "SORTIE(0x01, 0x378) -> erreur : ...", "CTS(0x3FE) -> erreur : ..."; the error is then thrown
// on unchanged.
class TracingPortAccess final : public PortAccess {
public:
    TracingPortAccess(PortAccess& suivant, std::ostream& sortie)
        : suivant_(suivant), sortie_(sortie) {}

    void SORTIE(std::uint8_t valeur, std::int16_t adresse) override;
    std::int16_t ENTREE(std::int16_t adresse) override;
    std::uint8_t CTS(std::int16_t adresse) override;
    std::uint8_t DSR(std::int16_t adresse) override;
    std::uint8_t RI(std::int16_t adresse) override;
    std::uint8_t DCD(std::int16_t adresse) override;

private:
    std::uint8_t ligne(std::uint8_t (PortAccess::*operation)(std::int16_t), const char* nom,
                       std::int16_t adresse);

    PortAccess& suivant_;
    std::ostream& sortie_;
};

// The same for the serial device: "PortOpen -> true", "PortOpen = false", "CommPort = 2"; a
// failed call reads "PortOpen = true -> erreur : ...", "CommPort = 2 -> erreur : ...",
// "PortOpen -> erreur : ...".
class TracingSerialDevice final : public SerialDevice {
public:
    TracingSerialDevice(SerialDevice& suivant, std::ostream& sortie)
        : suivant_(suivant), sortie_(sortie) {}
    // Owns the device it passes the calls on to.
    TracingSerialDevice(std::unique_ptr<SerialDevice> suivant, std::ostream& sortie)
        : possede_(std::move(suivant)), suivant_(*possede_), sortie_(sortie) {}

    bool PortOpen() override;
    void set_PortOpen(bool ouvert) override;
    void set_CommPort(std::int16_t numero) override;

private:
    std::unique_ptr<SerialDevice> possede_;
    SerialDevice& suivant_;
    std::ostream& sortie_;
};

}  // namespace panneau
