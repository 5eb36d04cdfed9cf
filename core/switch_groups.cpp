#include "switch_groups.hpp"

#include <cstddef>
#include <filesystem>
#include <utility>

namespace panneau {

std::uint8_t composer_octet(std::span<const Etat> etats) {
    unsigned v = 0;
    for (std::size_t i = 0; i < etats.size(); ++i) {
        if (etats[i] == 1) {
            v += 1U << i;
        }
    }
    return static_cast<std::uint8_t>(v);
}

SwitchGroups::SwitchGroups(const PortMap& ports, PortAccess& acces, std::string dossier)
    : ports_(ports), acces_(acces), dossier_(std::move(dossier)) {}

std::span<const Etat> SwitchGroups::etats(Groupe groupe) const {
    return std::span<const Etat>(etats_).subspan(static_cast<std::size_t>(premier(groupe)),
                                                 static_cast<std::size_t>(taille(groupe)));
}

std::optional<int> SwitchGroups::basculer(Groupe groupe, int index) {
    if (index < 0 || index >= taille(groupe)) {
        return std::nullopt;
    }
    Etat& etat = etats_[static_cast<std::size_t>(premier(groupe) + index)];
    etat = etat_bascule(etat);
    return etat;
}

std::string SwitchGroups::image_interrupteur(int etat) const {
    return (std::filesystem::path(dossier_) / (etat == 1 ? "int_on.dib" : "int_off.dib")).string();
}

void SwitchGroups::ecrire_groupe(Groupe groupe) {
    acces_.SORTIE(composer_octet(etats(groupe)), ports_.adresse(registre(groupe)));
}

}  // namespace panneau
