#pragma once

// Recording stand-ins for the port-access library and the serial device: every call lands, with
// its exact values and addresses, in one journal shared by both, in the order it was made; reads
// return what the test scripted.

#include <array>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "panneau.hpp"
#include "port_access.hpp"
#include "port_map.hpp"

namespace panneau_test {

enum class Operation { SORTIE, ENTREE, CTS, DSR, RI, DCD, PortOpen, set_PortOpen, set_CommPort };

// One call: `adresse` for the six port operations, `valeur` for SORTIE's byte, set_PortOpen's
// flag and set_CommPort's number; the unused field stays 0.
struct Appel {
    Operation operation;
    int valeur = 0;
    std::int16_t adresse = 0;

    friend bool operator==(const Appel&, const Appel&) = default;
};

inline Appel sortie(int valeur, std::int16_t adresse) {
    return {Operation::SORTIE, valeur, adresse};
}
inline Appel entree(std::int16_t adresse) {
    return {Operation::ENTREE, 0, adresse};
}
inline Appel cts(std::int16_t adresse) {
    return {Operation::CTS, 0, adresse};
}
inline Appel dsr(std::int16_t adresse) {
    return {Operation::DSR, 0, adresse};
}
inline Appel ri(std::int16_t adresse) {
    return {Operation::RI, 0, adresse};
}
inline Appel dcd(std::int16_t adresse) {
    return {Operation::DCD, 0, adresse};
}
inline Appel lire_PortOpen() {
    return {Operation::PortOpen};
}
inline Appel regler_PortOpen(bool ouvert) {
    return {Operation::set_PortOpen, ouvert ? 1 : 0};
}
inline Appel regler_CommPort(int numero) {
    return {Operation::set_CommPort, numero};
}

// The four serial line reads of one acquisition, all at `adresse`.
inline std::vector<Appel> lignes_modem(std::int16_t adresse) {
    return {cts(adresse), dsr(adresse), ri(adresse), dcd(adresse)};
}

// GoogleTest prints a call as it reads in the code: SORTIE(0x01, 0x378), CommPort = 2.
inline void PrintTo(const Appel& a, std::ostream* os) {
    char texte[48];
    const auto adresse = static_cast<unsigned>(static_cast<std::uint16_t>(a.adresse));
    switch (a.operation) {
        case Operation::SORTIE:
            std::snprintf(texte, sizeof texte, "SORTIE(0x%02X, 0x%X)",
                          static_cast<unsigned>(a.valeur), adresse);
            break;
        case Operation::ENTREE:
            std::snprintf(texte, sizeof texte, "ENTREE(0x%X)", adresse);
            break;
        case Operation::CTS:
            std::snprintf(texte, sizeof texte, "CTS(0x%X)", adresse);
            break;
        case Operation::DSR:
            std::snprintf(texte, sizeof texte, "DSR(0x%X)", adresse);
            break;
        case Operation::RI:
            std::snprintf(texte, sizeof texte, "RI(0x%X)", adresse);
            break;
        case Operation::DCD:
            std::snprintf(texte, sizeof texte, "DCD(0x%X)", adresse);
            break;
        case Operation::PortOpen:
            std::snprintf(texte, sizeof texte, "PortOpen?");
            break;
        case Operation::set_PortOpen:
            std::snprintf(texte, sizeof texte, "PortOpen = %s", a.valeur != 0 ? "true" : "false");
            break;
        case Operation::set_CommPort:
            std::snprintf(texte, sizeof texte, "CommPort = %d", a.valeur);
            break;
    }
    *os << texte;
}

using Journal = std::vector<Appel>;

class RecordingPortAccess final : public panneau::PortAccess {
public:
    explicit RecordingPortAccess(Journal& journal) : journal_(journal) {}

    void SORTIE(std::uint8_t valeur, std::int16_t adresse) override {
        journal_.push_back(sortie(valeur, adresse));
    }
    std::int16_t ENTREE(std::int16_t adresse) override {
        journal_.push_back(entree(adresse));
        return reponse_entree;
    }
    std::uint8_t CTS(std::int16_t adresse) override {
        journal_.push_back(cts(adresse));
        return reponses_lignes[0];
    }
    std::uint8_t DSR(std::int16_t adresse) override {
        journal_.push_back(dsr(adresse));
        return reponses_lignes[1];
    }
    std::uint8_t RI(std::int16_t adresse) override {
        journal_.push_back(ri(adresse));
        return reponses_lignes[2];
    }
    std::uint8_t DCD(std::int16_t adresse) override {
        journal_.push_back(dcd(adresse));
        return reponses_lignes[3];
    }

    // What ENTREE returns.
    std::int16_t reponse_entree = 0;
    // What CTS, DSR, RI and DCD return, in that order.
    std::array<std::uint8_t, 4> reponses_lignes{};

private:
    Journal& journal_;
};

// PortOpen reports what was last set, as the panel relies on; `ouvert` scripts the start.
class RecordingSerialDevice final : public panneau::SerialDevice {
public:
    explicit RecordingSerialDevice(Journal& journal) : journal_(journal) {}

    bool PortOpen() override {
        journal_.push_back(lire_PortOpen());
        return ouvert;
    }
    void set_PortOpen(bool valeur) override {
        journal_.push_back(regler_PortOpen(valeur));
        ouvert = valeur;
    }
    void set_CommPort(std::int16_t numero) override {
        journal_.push_back(regler_CommPort(numero));
        CommPort = numero;
    }

    bool ouvert = false;
    std::int16_t CommPort = 1;

private:
    Journal& journal_;
};

}  // namespace panneau_test
