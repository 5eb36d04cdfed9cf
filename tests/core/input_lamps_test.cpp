// Input lamps: the parallel status decoded through its hexadecimal text, the four serial lines
// read one call each, and where the reads go.

#include <array>
#include <charconv>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "enregistreur.hpp"
#include "input_lamps.hpp"

namespace panneau_test {
namespace {

using panneau::Couleur;
using panneau::lamp_off;
using panneau::lamp_on;

constexpr Couleur V = lamp_on;   // green
constexpr Couleur G = lamp_off;  // grey

// A status value, its hexadecimal text, and the colours of led1(7), led1(6), led1(5), led1(4),
// led1(3): BUSY*, ACK, PAPER, SELECT, ERROR.
struct CasStatut {
    std::string nom;
    std::int16_t w;
    std::string texte;
    std::array<Couleur, 5> couleurs;
};

void PrintTo(const CasStatut& c, std::ostream* os) {
    *os << c.nom;
}

class Statut : public PanneauEnregistre, public ::testing::WithParamInterface<CasStatut> {};

TEST_P(Statut, DecodesTextAndFiveLamps) {
    const CasStatut& c = GetParam();
    EXPECT_EQ(panneau::texte_hex(c.w), c.texte);
    EXPECT_EQ(panneau::couleurs_statut(c.w), c.couleurs);

    acces.reponse_entree = c.w;
    EXPECT_EQ(panneau.lampes.acquerir_parallele(), c.couleurs);
    EXPECT_EQ(journal, (Journal{entree(0x379)}));
}

INSTANTIATE_TEST_SUITE_P(
    Valeurs, Statut,
    ::testing::Values(CasStatut{"x78", 0x78, "78", {G, V, V, V, V}},
                      CasStatut{"x87", 0x87, "87", {V, G, G, G, G}},
                      CasStatut{"x0F_OneDigitTakenAs0F", 0x0F, "F", {G, G, G, G, V}},
                      CasStatut{"x08_ErrorAlone", 0x08, "8", {G, G, G, G, V}},
                      CasStatut{"x07_BitsBelow3NotShown", 0x07, "7", {G, G, G, G, G}},
                      CasStatut{"zero", 0, "0", {G, G, G, G, G}},
                      CasStatut{"x10_SelectAlone", 0x10, "10", {G, G, G, V, G}},
                      CasStatut{"x30", 0x30, "30", {G, G, V, V, G}},
                      CasStatut{"xA5", 0xA5, "A5", {V, G, V, G, G}},
                      CasStatut{"x5A", 0x5A, "5A", {G, V, G, V, V}},
                      CasStatut{"xFF", 0xFF, "FF", {V, V, V, V, V}},
                      CasStatut{"x100_HighByteNotShown", 0x100, "100", {G, G, G, G, G}},
                      CasStatut{"x1FF_KeptFF", 0x1FF, "1FF", {V, V, V, V, V}},
                      CasStatut{"x7FFF", 0x7FFF, "7FFF", {V, V, V, V, V}},
                      CasStatut{"x7F00", 0x7F00, "7F00", {G, G, G, G, G}},
                      CasStatut{"minus1_FFFF", -1, "FFFF", {V, V, V, V, V}},
                      CasStatut{"minus2_FFFE", -2, "FFFE", {V, V, V, V, V}},
                      CasStatut{"minus256_FF00", -256, "FF00", {G, G, G, G, G}},
                      CasStatut{"minus32768_8000", -32768, "8000", {G, G, G, G, G}},
                      CasStatut{"minus32680_8058", -32680, "8058", {G, V, G, V, V}}),
    [](const ::testing::TestParamInfo<CasStatut>& i) { return i.param.nom; });

// Every 16-bit value: the text is the value's upper-case hexadecimal with no leading zero, and
// the five colours are bits 7 to 3 of the low byte, 1 as green.
TEST(CouleursStatut, EveryOneOf65536ValuesShowsBits7To3OfItsLowByte) {
    int fautes = 0;
    for (unsigned u = 0; u <= 0xFFFF && fautes < 10; ++u) {
        const auto w = static_cast<std::int16_t>(static_cast<std::uint16_t>(u));
        std::array<Couleur, 5> attendu{};
        for (int i = 0; i < 5; ++i) {
            attendu[static_cast<std::size_t>(i)] = ((u >> (7 - i)) & 1U) != 0 ? V : G;
        }
        const std::string h = panneau::texte_hex(w);
        unsigned relu = 0x10000;
        const auto [fin, erreur] = std::from_chars(h.data(), h.data() + h.size(), relu, 16);
        const bool texte_juste = erreur == std::errc{} && fin == h.data() + h.size() && relu == u &&
                                 (h == "0" || h.front() != '0') &&
                                 h.find_first_of("abcdef") == std::string::npos;
        if (panneau::couleurs_statut(w) != attendu || !texte_juste) {
            ++fautes;
            ADD_FAILURE() << "w = " << w << " (0x" << std::hex << u << "), text \"" << h << '"';
        }
    }
    EXPECT_EQ(fautes, 0);
}

TEST(BitsChiffre, EachHexDigitGivesItsFourBitsAndAnythingElseNothing) {
    const std::string_view chiffres = "0123456789ABCDEF";
    const std::string_view bits[] = {"0000", "0001", "0010", "0011", "0100", "0101",
                                     "0110", "0111", "1000", "1001", "1010", "1011",
                                     "1100", "1101", "1110", "1111"};
    for (std::size_t i = 0; i < chiffres.size(); ++i) {
        SCOPED_TRACE(chiffres[i]);
        EXPECT_EQ(panneau::bits_chiffre(chiffres[i]), bits[i]);
    }
    for (const char autre : {'a', 'f', 'G', 'g', '/', ':', '@', ' ', '\0', '\xC9'}) {
        SCOPED_TRACE(static_cast<int>(autre));
        EXPECT_EQ(panneau::bits_chiffre(autre), "");
    }
}

// The four serial lines: each result for its own lamp, 0 green, above 0 grey, the four calls in
// the order CTS, DSR, RI, DCD at adr_com + 6 (other ports: port_map_test).
struct CasLignes {
    std::string nom;
    std::array<std::uint8_t, 4> resultats;  // CTS, DSR, RI, DCD
    std::array<Couleur, 4> couleurs;        // Shape2(0) to Shape2(3)
};

void PrintTo(const CasLignes& c, std::ostream* os) {
    *os << c.nom;
}

class Lignes : public PanneauEnregistre, public ::testing::WithParamInterface<CasLignes> {};

TEST_P(Lignes, ZeroIsGreenAnythingAboveIsGrey) {
    acces.reponses_lignes = GetParam().resultats;
    EXPECT_EQ(panneau.lampes.acquerir_serie(), GetParam().couleurs);
    EXPECT_EQ(journal, lignes_modem(0x3FE));
}

INSTANTIATE_TEST_SUITE_P(
    Resultats, Lignes,
    ::testing::Values(CasLignes{"AllZero", {0, 0, 0, 0}, {V, V, V, V}},
                      CasLignes{"AllOne", {1, 1, 1, 1}, {G, G, G, G}},
                      CasLignes{"Cts0", {0, 1, 1, 1}, {V, G, G, G}},
                      CasLignes{"Cts1", {1, 0, 0, 0}, {G, V, V, V}},
                      CasLignes{"Cts16", {16, 0, 0, 0}, {G, V, V, V}},
                      CasLignes{"Cts255", {255, 0, 0, 0}, {G, V, V, V}},
                      CasLignes{"Dsr0", {1, 0, 1, 1}, {G, V, G, G}},
                      CasLignes{"Ri0", {16, 255, 0, 1}, {G, G, V, G}},
                      CasLignes{"Dcd0", {255, 16, 1, 0}, {G, G, G, V}},
                      CasLignes{"MixedHighValues", {0x80, 0, 0x40, 0}, {G, V, G, V}}),
    [](const ::testing::TestParamInfo<CasLignes>& i) { return i.param.nom; });

}  // namespace
}  // namespace panneau_test
