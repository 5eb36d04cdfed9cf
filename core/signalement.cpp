/*
 * Keeps the kind last told for each device name: echec is true for a new device or a changed kind,
 * and reussite forgets the device so its next failure is told.
 */
#include "signalement.hpp"

namespace panneau {

bool RegleSignalement::echec(const std::string& peripherique, NatureEchec nature) {
    const auto [place, nouveau] = dernier_signale_.try_emplace(peripherique, nature);
    if (nouveau) {
        return true;
    }
    if (place->second == nature) {
        return false;
    }
    place->second = nature;
    return true;
}

void RegleSignalement::reussite(const std::string& peripherique) {
    if (!dernier_signale_.empty()) {
        dernier_signale_.erase(peripherique);
    }
}

}  // namespace panneau
