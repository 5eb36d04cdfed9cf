#include "trace.hpp"

#include <algorithm>
#include <cstdio>

namespace panneau {

namespace {

unsigned non_signe(std::int16_t v) {
    return static_cast<std::uint16_t>(v);
}

template <typename... Args>
std::string format(const char* modele, Args... args) {
    // Sized from the text itself: snprintf returns the full length, which may exceed any buffer.
    const int n = std::snprintf(nullptr, 0, modele, args...);
    if (n <= 0) {
        return {};
    }
    std::string texte(static_cast<std::size_t>(n), '\0');
    std::snprintf(texte.data(), texte.size() + 1, modele, args...);
    return texte;
}

void ecrire_ligne(std::ostream& sortie, const std::string& texte) {
    sortie << texte << '\n' << std::flush;
}

// The line of a call that failed: its text, then the reason on the same line, any line break in
// the reason turned into a space so that one call stays one line.
void ecrire_echec(std::ostream& sortie, const std::string& appel, const PortAccessError& e) {
    std::string raison = e.what();
    std::replace(raison.begin(), raison.end(), '\n', ' ');
    ecrire_ligne(sortie, appel + " -> erreur : " + raison);
}

// Runs `appel`; when it throws PortAccessError, writes the failure line of the call `texte()`
// names and throws the error on. The text is only composed for a failure.
template <typename Texte, typename Appel>
auto tracer_echec(std::ostream& sortie, Texte texte, Appel appel) {
    try {
        return appel();
    } catch (const PortAccessError& e) {
        ecrire_echec(sortie, texte(), e);
        throw;
    }
}

}  // namespace

std::string trace_sortie(std::uint8_t valeur, std::int16_t adresse) {
    return format("SORTIE(0x%02X, 0x%X)", unsigned{valeur}, non_signe(adresse));
}

std::string trace_entree(std::int16_t adresse, std::int16_t resultat) {
    return format("ENTREE(0x%X) -> 0x%04X", non_signe(adresse), non_signe(resultat));
}

std::string trace_ligne(const char* nom, std::int16_t adresse, std::uint8_t resultat) {
    return format("%s(0x%X) -> 0x%02X", nom, non_signe(adresse), unsigned{resultat});
}

void TracingPortAccess::SORTIE(std::uint8_t valeur, std::int16_t adresse) {
    tracer_echec(
        sortie_, [&] { return trace_sortie(valeur, adresse); },
        [&] { suivant_.SORTIE(valeur, adresse); });
    ecrire_ligne(sortie_, trace_sortie(valeur, adresse));
}

std::int16_t TracingPortAccess::ENTREE(std::int16_t adresse) {
    const std::int16_t r = tracer_echec(
        sortie_, [&] { return format("ENTREE(0x%X)", non_signe(adresse)); },
        [&] { return suivant_.ENTREE(adresse); });
    ecrire_ligne(sortie_, trace_entree(adresse, r));
    return r;
}

std::uint8_t TracingPortAccess::ligne(std::uint8_t (PortAccess::*operation)(std::int16_t),
                                      const char* nom, std::int16_t adresse) {
    const std::uint8_t r = tracer_echec(
        sortie_, [&] { return format("%s(0x%X)", nom, non_signe(adresse)); },
        [&] { return (suivant_.*operation)(adresse); });
    ecrire_ligne(sortie_, trace_ligne(nom, adresse, r));
    return r;
}

std::uint8_t TracingPortAccess::CTS(std::int16_t adresse) {
    return ligne(&PortAccess::CTS, "CTS", adresse);
}
std::uint8_t TracingPortAccess::DSR(std::int16_t adresse) {
    return ligne(&PortAccess::DSR, "DSR", adresse);
}
std::uint8_t TracingPortAccess::RI(std::int16_t adresse) {
    return ligne(&PortAccess::RI, "RI", adresse);
}
std::uint8_t TracingPortAccess::DCD(std::int16_t adresse) {
    return ligne(&PortAccess::DCD, "DCD", adresse);
}

bool TracingSerialDevice::PortOpen() {
    const bool r = tracer_echec(
        sortie_, [] { return std::string("PortOpen"); }, [&] { return suivant_.PortOpen(); });
    ecrire_ligne(sortie_, r ? "PortOpen -> true" : "PortOpen -> false");
    return r;
}

void TracingSerialDevice::set_PortOpen(bool ouvert) {
    const std::string texte = ouvert ? "PortOpen = true" : "PortOpen = false";
    tracer_echec(
        sortie_, [&] { return texte; }, [&] { suivant_.set_PortOpen(ouvert); });
    ecrire_ligne(sortie_, texte);
}

void TracingSerialDevice::set_CommPort(std::int16_t numero) {
    const std::string texte = "CommPort = " + std::to_string(numero);
    tracer_echec(
        sortie_, [&] { return texte; }, [&] { suivant_.set_CommPort(numero); });
    ecrire_ligne(sortie_, texte);
}

}  // namespace panneau
