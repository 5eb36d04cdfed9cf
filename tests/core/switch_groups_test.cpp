// Output switch groups: the press flips one state, the click writes its whole group, composed
// anew, to the group's register of the port chosen at that moment.

#include <climits>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "enregistreur.hpp"
#include "switch_groups.hpp"

namespace panneau_test {
namespace {

using panneau::Etat;
using panneau::Groupe;

const char* nom(Groupe g) {
    switch (g) {
        case Groupe::Inter1:
            return "Inter1";
        case Groupe::inter3:
            return "inter3";
        case Groupe::d7:
            return "d7";
    }
    return "?";
}

using SwitchGroupsTest = PanneauEnregistre;

std::vector<Etat> etats(const panneau::SwitchGroups& s, Groupe g) {
    const auto e = s.etats(g);
    return {e.begin(), e.end()};
}

TEST_F(SwitchGroupsTest, BasculerFlipsOnlyItsOwnSwitchUnsetThenOneZeroOne) {
    auto& inter = panneau.interrupteurs;
    for (const Groupe g : panneau::tous_les_groupes) {
        for (int i = 0; i < panneau::taille(g); ++i) {
            SCOPED_TRACE(std::string(nom(g)) + "(" + std::to_string(i) + ")");
            std::vector<Etat> attendu = etats(inter, g);
            ASSERT_EQ(attendu[static_cast<std::size_t>(i)], std::nullopt);
            const std::vector<Etat> autres_avant[] = {etats(inter, Groupe::Inter1),
                                                      etats(inter, Groupe::inter3),
                                                      etats(inter, Groupe::d7)};

            for (const int nouvel : {1, 0, 1}) {
                EXPECT_EQ(inter.basculer(g, i), nouvel);
                attendu[static_cast<std::size_t>(i)] = nouvel;
                EXPECT_EQ(etats(inter, g), attendu);
            }
            for (const Groupe autre : panneau::tous_les_groupes) {
                if (autre != g) {
                    EXPECT_EQ(etats(inter, autre), autres_avant[static_cast<int>(autre)]);
                }
            }
        }
    }
    EXPECT_TRUE(journal.empty()) << "a press writes nothing";
}

struct HorsGroupe {
    Groupe groupe;
    int index;
};

class BasculerHorsGroupe : public PanneauEnregistre,
                           public ::testing::WithParamInterface<HorsGroupe> {};

TEST_P(BasculerHorsGroupe, ReturnsNothingAndChangesNothing) {
    auto& inter = panneau.interrupteurs;
    // Some states set, some unset, so that any stray write would show.
    inter.basculer(Groupe::Inter1, 1);
    inter.basculer(Groupe::inter3, 0);
    inter.basculer(Groupe::inter3, 0);
    inter.basculer(Groupe::d7, 7);
    const std::vector<Etat> avant[] = {etats(inter, Groupe::Inter1), etats(inter, Groupe::inter3),
                                       etats(inter, Groupe::d7)};

    EXPECT_EQ(inter.basculer(GetParam().groupe, GetParam().index), std::nullopt);

    EXPECT_EQ(etats(inter, Groupe::Inter1), avant[0]);
    EXPECT_EQ(etats(inter, Groupe::inter3), avant[1]);
    EXPECT_EQ(etats(inter, Groupe::d7), avant[2]);
    EXPECT_TRUE(journal.empty());
}

void PrintTo(const HorsGroupe& h, std::ostream* os) {
    *os << nom(h.groupe) << '(' << h.index << ')';
}

INSTANTIATE_TEST_SUITE_P(
    Index, BasculerHorsGroupe,
    ::testing::Values(HorsGroupe{Groupe::Inter1, 2}, HorsGroupe{Groupe::Inter1, -1},
                      HorsGroupe{Groupe::inter3, 4}, HorsGroupe{Groupe::inter3, -1},
                      HorsGroupe{Groupe::d7, 8}, HorsGroupe{Groupe::d7, -1},
                      HorsGroupe{Groupe::d7, 14}, HorsGroupe{Groupe::d7, INT_MAX},
                      HorsGroupe{Groupe::Inter1, INT_MIN}),
    [](const ::testing::TestParamInfo<HorsGroupe>& i) {
        const int n = i.param.index;
        return std::string(nom(i.param.groupe)) + "_" +
               (n < 0 ? "minus" + std::to_string(n).substr(1) : std::to_string(n));
    });

TEST(ImageInterrupteur, JoinsTheFolderAndTheFileWithThePlatformSeparator) {
    Journal journal;
    RecordingPortAccess acces{journal};
    RecordingSerialDevice MSComm1{journal};
    const panneau::PortMap ports{MSComm1};
    const std::string sep(1, std::filesystem::path::preferred_separator);
    for (const std::string dossier : {"/opt/panneau", "/home/élève/panneau ports"}) {
        SCOPED_TRACE(dossier);
        const panneau::SwitchGroups inter{ports, acces, dossier};
        EXPECT_EQ(inter.image_interrupteur(1), dossier + sep + "int_on.dib");
        EXPECT_EQ(inter.image_interrupteur(0), dossier + sep + "int_off.dib");
    }
}

// composer_octet alone: bit i set exactly when state i is 1; unset and anything else count 0.
TEST(ComposerOctet, SetsBitIExactlyWhenStateIIsOne) {
    const Etat u = std::nullopt;
    struct Cas {
        std::vector<Etat> etats;
        std::uint8_t octet;
    };
    const Cas table[] = {
        {{}, 0x00},
        {{u, u}, 0x00},
        {{1}, 0x01},
        {{0, 1}, 0x02},
        {{1, 1}, 0x03},
        {{u, 0, 1, u}, 0x04},
        {{1, u, 1, 0}, 0x05},
        {{1, 1, 1, 1}, 0x0F},
        {{u, u, u, u, u, u, u, 1}, 0x80},
        {{1, u, u, u, u, u, u, 1}, 0x81},
        {{1, 0, 1, 0, 0, 1, 0, 1}, 0xA5},
        {{1, 1, 1, 1, 1, 1, 1, 1}, 0xFF},
        {{0, 0, 0, 0, 0, 0, 0, 0}, 0x00},
        {{2, 1, -1}, 0x02},
    };
    for (const Cas& c : table) {
        SCOPED_TRACE(::testing::PrintToString(c.etats));
        EXPECT_EQ(panneau::composer_octet(c.etats), c.octet);
    }
}

// Clicks (press then click) and port choices, and every write they make, in order.
struct Clic {
    Groupe groupe;
    int index;
};
struct Appui {  // a press whose click never comes
    Groupe groupe;
    int index;
};
struct ChoixLpt {
    int n;
};
struct ChoixCom {
    int n;
};
using Pas = std::variant<Clic, Appui, ChoixLpt, ChoixCom>;

struct Scenario {
    std::string nom;
    std::vector<Pas> pas;
    Journal ecritures;
};

void PrintTo(const Scenario& c, std::ostream* os) {
    *os << c.nom;
}

class EcrireGroupe : public PanneauEnregistre, public ::testing::WithParamInterface<Scenario> {
protected:
    void jouer(const Pas& p) {
        if (const auto* c = std::get_if<Clic>(&p)) {
            clic(c->groupe, c->index);
        } else if (const auto* a = std::get_if<Appui>(&p)) {
            panneau.interrupteurs.basculer(a->groupe, a->index);
        } else if (const auto* l = std::get_if<ChoixLpt>(&p)) {
            panneau.ports.choisir_lpt(l->n);
        } else {
            panneau.ports.choisir_com(std::get<ChoixCom>(p).n);
        }
    }
};

TEST_P(EcrireGroupe, WritesTheWholeGroupComposedAnew) {
    for (const Pas& p : GetParam().pas) {
        jouer(p);
    }
    EXPECT_EQ(journal, GetParam().ecritures);
}

Clic d7(int i) {
    return {Groupe::d7, i};
}
Clic inter3(int i) {
    return {Groupe::inter3, i};
}
Clic Inter1(int i) {
    return {Groupe::Inter1, i};
}

INSTANTIATE_TEST_SUITE_P(
    Clics, EcrireGroupe,
    ::testing::Values(
        Scenario{"d7_0_OnThenOff", {d7(0), d7(0)}, {sortie(0x01, 0x378), sortie(0x00, 0x378)}},
        Scenario{"d7_7_Alone", {d7(7)}, {sortie(0x80, 0x378)}},
        Scenario{"d7_0_Then_d7_7", {d7(0), d7(7)}, {sortie(0x01, 0x378), sortie(0x81, 0x378)}},
        Scenario{
            "AllEightDataSwitches",
            {d7(0), d7(1), d7(2), d7(3), d7(4), d7(5), d7(6), d7(7)},
            {sortie(0x01, 0x378), sortie(0x03, 0x378), sortie(0x07, 0x378), sortie(0x0F, 0x378),
             sortie(0x1F, 0x378), sortie(0x3F, 0x378), sortie(0x7F, 0x378), sortie(0xFF, 0x378)}},
        Scenario{
            "AllFourControlSwitches",
            {inter3(3), inter3(2), inter3(1), inter3(0)},
            {sortie(0x08, 0x37A), sortie(0x0C, 0x37A), sortie(0x0E, 0x37A), sortie(0x0F, 0x37A)}},
        Scenario{"DtrThenRts", {Inter1(0), Inter1(1)}, {sortie(0x01, 0x3FC), sortie(0x03, 0x3FC)}},
        Scenario{"OffAgainInTheMiddleOfTheRow",
                 {d7(2), d7(5), d7(2)},
                 {sortie(0x04, 0x378), sortie(0x24, 0x378), sortie(0x20, 0x378)}},
        Scenario{
            "GroupsAreWrittenApart",
            {d7(1), inter3(1), Inter1(1), d7(6)},
            {sortie(0x02, 0x378), sortie(0x02, 0x37A), sortie(0x02, 0x3FC), sortie(0x42, 0x378)}},
        Scenario{"APressWithoutClickWritesNothingUntilTheNextClickOfItsGroup",
                 {Appui{Groupe::d7, 1}, inter3(0), d7(2)},
                 {sortie(0x01, 0x37A), sortie(0x06, 0x378)}},
        Scenario{"AfterLpt2_inter3_2_WritesAllControlStatesTo27A",
                 {inter3(0), ChoixLpt{2}, inter3(2)},
                 {sortie(0x01, 0x37A), sortie(0x05, 0x27A)}},
        Scenario{"AfterLpt3DataGoesTo3BC",
                 {d7(4), ChoixLpt{3}, d7(0), ChoixLpt{1}, d7(0)},
                 {sortie(0x10, 0x378), sortie(0x11, 0x3BC), sortie(0x10, 0x378)}},
        Scenario{"AfterCom2_Rts_WritesBothLinesTo2FC",
                 {Inter1(0), ChoixCom{2}, Inter1(1)},
                 {sortie(0x01, 0x3FC), lire_PortOpen(), regler_PortOpen(false), regler_CommPort(2),
                  sortie(0x03, 0x2FC)}},
        Scenario{"AfterCom3_Dtr_WritesTo3EC",
                 {ChoixCom{3}, Inter1(0)},
                 {regler_CommPort(3), sortie(0x01, 0x3EC)}}),
    [](const ::testing::TestParamInfo<Scenario>& i) { return i.param.nom; });

TEST_F(SwitchGroupsTest, AClickOnANeverPressedGroupWritesZero) {
    panneau.interrupteurs.ecrire_groupe(Groupe::d7);
    panneau.interrupteurs.ecrire_groupe(Groupe::inter3);
    panneau.interrupteurs.ecrire_groupe(Groupe::Inter1);
    EXPECT_EQ(journal, (Journal{sortie(0x00, 0x378), sortie(0x00, 0x37A), sortie(0x00, 0x3FC)}));
}

}  // namespace
}  // namespace panneau_test
