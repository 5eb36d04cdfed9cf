#include "input_lamps.hpp"

#include <cstddef>

namespace panneau {

std::string texte_hex(std::int16_t w) {
    static constexpr std::string_view chiffres = "0123456789ABCDEF";
    auto v = static_cast<std::uint16_t>(w);
    std::string texte;
    do {
        texte.insert(texte.begin(), chiffres[v % 16U]);
        v = static_cast<std::uint16_t>(v / 16U);
    } while (v != 0);
    return texte;
}

std::string_view bits_chiffre(char chiffre) {
    static constexpr std::array<std::string_view, 16> table{
        "0000", "0001", "0010", "0011", "0100", "0101", "0110", "0111",
        "1000", "1001", "1010", "1011", "1100", "1101", "1110", "1111"};
    if (chiffre >= '0' && chiffre <= '9') {
        return table[static_cast<std::size_t>(chiffre - '0')];
    }
    if (chiffre >= 'A' && chiffre <= 'F') {
        return table[static_cast<std::size_t>(chiffre - 'A' + 10)];
    }
    return {};
}

std::array<Couleur, 5> couleurs_statut(std::int16_t w) {
    std::string h = texte_hex(w);
    if (h.size() == 1) {
        h.insert(h.begin(), '0');
    }
    const std::string_view deux = std::string_view(h).substr(h.size() - 2);
    std::string bits(bits_chiffre(deux[0]));
    bits += bits_chiffre(deux[1]);
    std::array<Couleur, 5> couleurs{};
    for (std::size_t i = 0; i < couleurs.size(); ++i) {
        couleurs[i] = bits[i] == '1' ? lamp_on : lamp_off;
    }
    return couleurs;
}

std::array<Couleur, 4> InputLamps::acquerir_serie() {
    // One call per line, in this order, each at the address of the moment.
    const Couleur cts = couleur_ligne(acces_.CTS(ports_.adresse(Registre::etat_modem)));
    const Couleur dsr = couleur_ligne(acces_.DSR(ports_.adresse(Registre::etat_modem)));
    const Couleur ri = couleur_ligne(acces_.RI(ports_.adresse(Registre::etat_modem)));
    const Couleur dcd = couleur_ligne(acces_.DCD(ports_.adresse(Registre::etat_modem)));
    return {cts, dsr, ri, dcd};
}

std::array<Couleur, 5> InputLamps::acquerir_parallele() {
    return couleurs_statut(acces_.ENTREE(ports_.adresse(Registre::etat_parallele)));
}

}  // namespace panneau
