// Port selection: which registers every operation reaches after start-up and after each choice,
// and what choisir_com asks of the serial device.

#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "enregistreur.hpp"

namespace panneau_test {
namespace {

using panneau::Groupe;

class PortMapTest : public PanneauEnregistre {
protected:
    // One write of each group (each with its switch 0 on) and both acquisitions.
    void toucher_chaque_registre() {
        clic(Groupe::d7, 0);
        clic(Groupe::inter3, 0);
        clic(Groupe::Inter1, 0);
        panneau.lampes.acquerir_parallele();
        panneau.lampes.acquerir_serie();
    }
};

TEST_F(PortMapTest, StartsOnLpt1AndCom1WithoutTouchingDeviceOrPorts) {
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(panneau.ports.adr_lpt(), 0x378);
    EXPECT_EQ(panneau.ports.adr_com(), 0x3F8);

    toucher_chaque_registre();

    EXPECT_EQ(journal, (Journal{sortie(0x01, 0x378), sortie(0x01, 0x37A), sortie(0x01, 0x3FC),
                                entree(0x379), cts(0x3FE), dsr(0x3FE), ri(0x3FE), dcd(0x3FE)}));
}

// After choosing one port, every later write and read of that port goes to its registers, the
// other kind of port keeps its default.
struct CasPort {
    std::string nom;
    bool lpt;
    int n;
    std::int16_t adr_lpt, adr_com;
    // Where toucher_chaque_registre then goes: data, control, modem control, status, modem status.
    std::int16_t donnees, controle, controle_modem, etat, etat_modem;
};

void PrintTo(const CasPort& c, std::ostream* os) {
    *os << c.nom;
}

class ChoixDePort : public PortMapTest, public ::testing::WithParamInterface<CasPort> {};

TEST_P(ChoixDePort, MovesEveryLaterAccessToTheChosenPortsRegisters) {
    const CasPort& c = GetParam();
    if (c.lpt) {
        panneau.ports.choisir_lpt(c.n);
        EXPECT_TRUE(journal.empty()) << "choisir_lpt touches neither device nor ports";
    } else {
        panneau.ports.choisir_com(c.n);
    }
    EXPECT_EQ(panneau.ports.adr_lpt(), c.adr_lpt);
    EXPECT_EQ(panneau.ports.adr_com(), c.adr_com);

    journal.clear();
    toucher_chaque_registre();
    EXPECT_EQ(journal, (Journal{sortie(0x01, c.donnees), sortie(0x01, c.controle),
                                sortie(0x01, c.controle_modem), entree(c.etat), cts(c.etat_modem),
                                dsr(c.etat_modem), ri(c.etat_modem), dcd(c.etat_modem)}));
}

INSTANTIATE_TEST_SUITE_P(
    Ports, ChoixDePort,
    ::testing::Values(CasPort{"LPT1", true, 1, 0x378, 0x3F8, 0x378, 0x37A, 0x3FC, 0x379, 0x3FE},
                      CasPort{"LPT2", true, 2, 0x278, 0x3F8, 0x278, 0x27A, 0x3FC, 0x279, 0x3FE},
                      CasPort{"LPT3", true, 3, 0x3BC, 0x3F8, 0x3BC, 0x3BE, 0x3FC, 0x3BD, 0x3FE},
                      CasPort{"COM1", false, 1, 0x378, 0x3F8, 0x378, 0x37A, 0x3FC, 0x379, 0x3FE},
                      CasPort{"COM2", false, 2, 0x378, 0x2F8, 0x378, 0x37A, 0x2FC, 0x379, 0x2FE},
                      CasPort{"COM3", false, 3, 0x378, 0x3E8, 0x378, 0x37A, 0x3EC, 0x379, 0x3EE}),
    [](const ::testing::TestParamInfo<CasPort>& i) { return i.param.nom; });

// A series of COM choices from the device as start-up leaves it (open on port 1): the exact
// device calls, in order, and where the port ends.
struct CasCom {
    std::string nom;
    std::vector<int> choix;
    Journal appels;
    std::int16_t adr_com;
    std::int16_t CommPort;
    bool ouvert;
};

void PrintTo(const CasCom& c, std::ostream* os) {
    *os << c.nom;
}

class ChoixCom : public PortMapTest, public ::testing::WithParamInterface<CasCom> {};

TEST_P(ChoixCom, AsksTheDeviceExactlyThis) {
    const CasCom& c = GetParam();
    for (const int n : c.choix) {
        panneau.ports.choisir_com(n);
    }
    EXPECT_EQ(journal, c.appels);
    EXPECT_EQ(panneau.ports.adr_com(), c.adr_com);
    EXPECT_EQ(MSComm1.CommPort, c.CommPort);
    EXPECT_EQ(MSComm1.ouvert, c.ouvert);
    EXPECT_EQ(panneau.ports.adr_lpt(), 0x378);
}

INSTANTIATE_TEST_SUITE_P(
    Suites, ChoixCom,
    ::testing::Values(
        // COM 1 and COM 3 set the port number on the open device without asking.
        CasCom{"Com1", {1}, {regler_CommPort(1)}, 0x3F8, 1, true},
        CasCom{"Com3", {3}, {regler_CommPort(3)}, 0x3E8, 3, true},
        CasCom{"Com1TwiceRepeatsTheSameSteps",
               {1, 1},
               {regler_CommPort(1), regler_CommPort(1)},
               0x3F8,
               1,
               true},
        // COM 2 asks, closes the open device, then sets the number.
        CasCom{"Com2ClosesTheOpenDevice",
               {2},
               {lire_PortOpen(), regler_PortOpen(false), regler_CommPort(2)},
               0x2F8,
               2,
               false},
        CasCom{"Com2ThenCom1LeavesItClosed",
               {2, 1},
               {lire_PortOpen(), regler_PortOpen(false), regler_CommPort(2), regler_CommPort(1)},
               0x3F8,
               1,
               false},
        CasCom{"Com2TwiceClosesNothingTheSecondTime",
               {2, 2},
               {lire_PortOpen(), regler_PortOpen(false), regler_CommPort(2), lire_PortOpen(),
                regler_CommPort(2)},
               0x2F8,
               2,
               false},
        CasCom{"Com3AfterCom2",
               {2, 3},
               {lire_PortOpen(), regler_PortOpen(false), regler_CommPort(2), regler_CommPort(3)},
               0x3E8,
               3,
               false},
        CasCom{"Com3ThenCom2",
               {3, 2},
               {regler_CommPort(3), lire_PortOpen(), regler_PortOpen(false), regler_CommPort(2)},
               0x2F8,
               2,
               false}),
    [](const ::testing::TestParamInfo<CasCom>& i) { return i.param.nom; });

TEST_F(PortMapTest, Com2OnADeviceThatFailedToOpenOnlySetsTheNumber) {
    MSComm1.ouvert = false;
    panneau.ports.choisir_com(2);
    EXPECT_EQ(journal, (Journal{lire_PortOpen(), regler_CommPort(2)}));
    EXPECT_EQ(panneau.ports.adr_com(), 0x2F8);
}

// A number that names no port changes nothing, from whatever port was chosen before.
class NumeroHorsTable : public PortMapTest, public ::testing::WithParamInterface<int> {};

TEST_P(NumeroHorsTable, ChangesNothing) {
    panneau.ports.choisir_com(3);
    panneau.ports.choisir_lpt(2);
    journal.clear();

    panneau.ports.choisir_com(GetParam());
    panneau.ports.choisir_lpt(GetParam());

    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(panneau.ports.adr_com(), 0x3E8);
    EXPECT_EQ(panneau.ports.adr_lpt(), 0x278);
    EXPECT_EQ(MSComm1.CommPort, 3);
    EXPECT_TRUE(MSComm1.ouvert);
}

INSTANTIATE_TEST_SUITE_P(Numeros, NumeroHorsTable,
                         ::testing::Values(0, 4, 5, -1, -2, INT_MIN, INT_MAX),
                         [](const ::testing::TestParamInfo<int>& i) {
                             const std::string n = std::to_string(i.param);
                             return i.param < 0 ? "minus" + n.substr(1) : n;
                         });

}  // namespace
}  // namespace panneau_test
