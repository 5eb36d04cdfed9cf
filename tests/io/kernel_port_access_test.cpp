// The kernel-driver backend against a fake kernel whose devices carry the loopback plugs of the
// simulated bench: what each call becomes, which calls are refused, how failures are told, how a
// device that comes back is taken up again, and the serial device on the chosen tty.

#include "kernel_port_access.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "echec_de.hpp"
#include "faux_noyau.hpp"
#include "panneau.hpp"
#include "simulated_bench.hpp"
#include "switch_groups.hpp"
#include "tty_serial_device.hpp"

namespace panneau {
namespace {

using panneau_test::FauxNoyau;
using panneau_test::IoctlVu;

const std::array<std::string, 3> com{"/dev/ttyUSB0", "/dev/ttyS1", "/dev/ttyACM0"};
const std::array<std::string, 3> lpt{"/dev/parport0", "/dev/parport1", "/dev/parport2"};

// ---- the address of each call ----

struct CasCible {
    std::string nom;
    AppelPort appel;
    std::int16_t adresse;
    std::optional<CibleNoyau> cible;
};

void PrintTo(const CasCible& c, std::ostream* os) {
    *os << c.nom;
}

class Cible : public ::testing::TestWithParam<CasCible> {};

TEST_P(Cible, EachCallAndAddressLandsOnItsPortAndRegisterOrNowhere) {
    EXPECT_EQ(cible_noyau(GetParam().appel, GetParam().adresse), GetParam().cible);
}

constexpr auto mcr = Registre::controle_modem;
constexpr auto msr = Registre::etat_modem;
constexpr auto donnees = Registre::donnees;
constexpr auto etat = Registre::etat_parallele;
constexpr auto controle = Registre::controle_parallele;
constexpr auto SORTIE = AppelPort::SORTIE;
constexpr auto ENTREE = AppelPort::ENTREE;

INSTANTIATE_TEST_SUITE_P(
    Adresses, Cible,
    ::testing::Values(
        CasCible{"SortieCom1Plus4", SORTIE, 0x3FC, CibleNoyau{true, 0, mcr}},
        CasCible{"SortieCom2Plus4", SORTIE, 0x2FC, CibleNoyau{true, 1, mcr}},
        CasCible{"SortieCom3Plus4", SORTIE, 0x3EC, CibleNoyau{true, 2, mcr}},
        CasCible{"CtsCom1Plus6", AppelPort::CTS, 0x3FE, CibleNoyau{true, 0, msr}},
        CasCible{"DsrCom2Plus6", AppelPort::DSR, 0x2FE, CibleNoyau{true, 1, msr}},
        CasCible{"RiCom3Plus6", AppelPort::RI, 0x3EE, CibleNoyau{true, 2, msr}},
        CasCible{"DcdCom1Plus6", AppelPort::DCD, 0x3FE, CibleNoyau{true, 0, msr}},
        CasCible{"SortieLpt1Plus0", SORTIE, 0x378, CibleNoyau{false, 0, donnees}},
        CasCible{"SortieLpt2Plus2", SORTIE, 0x27A, CibleNoyau{false, 1, controle}},
        CasCible{"EntreeLpt3Plus1", ENTREE, 0x3BD, CibleNoyau{false, 2, etat}},
        CasCible{"SortieLpt3Plus0", SORTIE, 0x3BC, CibleNoyau{false, 2, donnees}},
        CasCible{"EntreeLpt1Plus1", ENTREE, 0x379, CibleNoyau{false, 0, etat}},
        // Refused: every other call on these registers, other registers, other addresses.
        CasCible{"SortieCom1Plus6Refused", SORTIE, 0x3FE, std::nullopt},
        CasCible{"SortieCom1DataRegisterRefused", SORTIE, 0x3F8, std::nullopt},
        CasCible{"SortieLpt1StatusRefused", SORTIE, 0x379, std::nullopt},
        CasCible{"EntreeCom1Plus6Refused", ENTREE, 0x3FE, std::nullopt},
        CasCible{"EntreeCom1Plus4Refused", ENTREE, 0x3FC, std::nullopt},
        CasCible{"EntreeLpt1DataRefused", ENTREE, 0x378, std::nullopt},
        CasCible{"EntreeLpt1ControlRefused", ENTREE, 0x37A, std::nullopt},
        CasCible{"CtsLpt1StatusRefused", AppelPort::CTS, 0x379, std::nullopt},
        CasCible{"CtsCom1Plus4Refused", AppelPort::CTS, 0x3FC, std::nullopt},
        CasCible{"SortieLpt1Plus3Refused", SORTIE, 0x37B, std::nullopt},
        CasCible{"SortieUnknownAddressRefused", SORTIE, 0x1234, std::nullopt},
        CasCible{"EntreeNegativeAddressRefused", ENTREE, -1, std::nullopt}),
    [](const ::testing::TestParamInfo<CasCible>& i) { return i.param.nom; });

// ---- the backend on the fake kernel ----

using panneau_test::echec_de;

class Noyau : public ::testing::Test {
protected:
    Noyau() {
        for (const std::string& c : com) {
            noyau.ajouter(c, FauxNoyau::Genre::serie, "dialout");
        }
        for (const std::string& l : lpt) {
            noyau.ajouter(l, FauxNoyau::Genre::parallele, "lp");
        }
        acces.emplace(com, lpt, regle, noyau, std::chrono::milliseconds(50));
    }

    // The ioctls since the last call, then forgets them.
    std::vector<IoctlVu> ioctls() {
        auto vus = noyau.ioctls();
        noyau.oublier_ioctls();
        return vus;
    }

    FauxNoyau noyau;
    RegleSignalement regle;
    std::optional<KernelPortAccess> acces;
};

IoctlVu vu(const std::string& chemin, unsigned long requete, int valeur = 0) {
    return {chemin, requete, valeur};
}

// One call of a sequence, the ioctls it must make and what it must return.
struct Etape {
    std::function<int(PortAccess&)> appel;
    std::vector<IoctlVu> ioctls;
    int resultat = 0;
};

struct CasAppels {
    std::string nom;
    std::vector<Etape> etapes;
};

void PrintTo(const CasAppels& c, std::ostream* os) {
    *os << c.nom;
}

Etape sortie(std::uint8_t v, std::int16_t a, std::vector<IoctlVu> ioctls) {
    return {[v, a](PortAccess& p) {
                p.SORTIE(v, a);
                return 0;
            },
            std::move(ioctls)};
}
Etape entree(std::int16_t a, std::vector<IoctlVu> ioctls, int resultat) {
    return {[a](PortAccess& p) { return p.ENTREE(a); }, std::move(ioctls), resultat};
}
Etape ligne(std::uint8_t (PortAccess::*op)(std::int16_t), std::int16_t a,
            std::vector<IoctlVu> ioctls, int resultat) {
    return {[op, a](PortAccess& p) { return (p.*op)(a); }, std::move(ioctls), resultat};
}

class Appels : public Noyau, public ::testing::WithParamInterface<CasAppels> {};

TEST_P(Appels, EachCallIsOneIoctlPerLineOrRegisterAndReadsThePlug) {
    int n = 0;
    for (const Etape& e : GetParam().etapes) {
        SCOPED_TRACE("step " + std::to_string(n++));
        EXPECT_EQ(e.appel(*acces), e.resultat);
        EXPECT_EQ(ioctls(), e.ioctls);
    }
}

const std::string& usb = com[0];
const std::string& acm = com[2];
const std::string& lp0 = lpt[0];
const std::string& lp1 = lpt[1];
const std::string& lp2 = lpt[2];

INSTANTIATE_TEST_SUITE_P(
    Sequences, Appels,
    ::testing::Values(
        CasAppels{
            "DtrOnRtsOffIsOneBisAndOneBic",
            {sortie(0x01, 0x3FC, {vu(usb, TIOCMBIS, TIOCM_DTR), vu(usb, TIOCMBIC, TIOCM_RTS)}),
             ligne(&PortAccess::DSR, 0x3FE, {vu(usb, TIOCMGET)}, 0),
             ligne(&PortAccess::CTS, 0x3FE, {vu(usb, TIOCMGET)}, 1)}},
        CasAppels{"BothOnIsOneBisBothOffOneBic",
                  {sortie(0x03, 0x3EC, {vu(acm, TIOCMBIS, TIOCM_DTR | TIOCM_RTS)}),
                   ligne(&PortAccess::CTS, 0x3EE, {vu(acm, TIOCMGET)}, 0),
                   sortie(0x00, 0x3EC, {vu(acm, TIOCMBIC, TIOCM_DTR | TIOCM_RTS)}),
                   ligne(&PortAccess::CTS, 0x3EE, {vu(acm, TIOCMGET)}, 1),
                   ligne(&PortAccess::RI, 0x3EE, {vu(acm, TIOCMGET)}, 1)}},
        CasAppels{
            "OtherModemControlBitsAreIgnored",
            {sortie(0xFC, 0x3FC, {vu(usb, TIOCMBIC, TIOCM_DTR | TIOCM_RTS)}),
             sortie(0xFE, 0x3FC, {vu(usb, TIOCMBIS, TIOCM_RTS), vu(usb, TIOCMBIC, TIOCM_DTR)})}},
        CasAppels{
            "DtrLightsDsrRiAndDcdRtsLightsCts",
            {sortie(0x01, 0x3FC, {vu(usb, TIOCMBIS, TIOCM_DTR), vu(usb, TIOCMBIC, TIOCM_RTS)}),
             ligne(&PortAccess::CTS, 0x3FE, {vu(usb, TIOCMGET)}, 1),
             ligne(&PortAccess::DSR, 0x3FE, {vu(usb, TIOCMGET)}, 0),
             ligne(&PortAccess::RI, 0x3FE, {vu(usb, TIOCMGET)}, 0),
             ligne(&PortAccess::DCD, 0x3FE, {vu(usb, TIOCMGET)}, 0),
             sortie(0x02, 0x3FC, {vu(usb, TIOCMBIS, TIOCM_RTS), vu(usb, TIOCMBIC, TIOCM_DTR)}),
             ligne(&PortAccess::CTS, 0x3FE, {vu(usb, TIOCMGET)}, 0),
             ligne(&PortAccess::DCD, 0x3FE, {vu(usb, TIOCMGET)}, 1)}},
        CasAppels{"FirstParallelUseClaimsOnceThenOneIoctlPerRegister",
                  {sortie(0x5A, 0x378, {vu(lp0, PPCLAIM), vu(lp0, PPWDATA, 0x5A)}),
                   sortie(0x01, 0x378, {vu(lp0, PPWDATA, 0x01)}),
                   sortie(0x0B, 0x37A, {vu(lp0, PPWCONTROL, 0x0B)}),
                   entree(0x379, {vu(lp0, PPRSTATUS)}, 0x88)}},
        CasAppels{"FreshClaimLoadsControlWith0x0CUntilTheFirstControlWrite",
                  {entree(0x279, {vu(lp1, PPCLAIM), vu(lp1, PPRSTATUS)}, 0xF0),
                   sortie(0x00, 0x27A, {vu(lp1, PPWCONTROL, 0x00)}),
                   entree(0x279, {vu(lp1, PPRSTATUS)}, 0x30)}},
        CasAppels{"ControlWrittenAsIsEachPinThroughThePlug",
                  {sortie(0x01, 0x3BE, {vu(lp2, PPCLAIM), vu(lp2, PPWCONTROL, 0x01)}),
                   entree(0x3BD, {vu(lp2, PPRSTATUS)}, 0x20),
                   sortie(0x02, 0x3BE, {vu(lp2, PPWCONTROL, 0x02)}),
                   entree(0x3BD, {vu(lp2, PPRSTATUS)}, 0x10),
                   sortie(0x04, 0x3BE, {vu(lp2, PPWCONTROL, 0x04)}),
                   entree(0x3BD, {vu(lp2, PPRSTATUS)}, 0x70),
                   sortie(0x08, 0x3BE, {vu(lp2, PPWCONTROL, 0x08)}),
                   entree(0x3BD, {vu(lp2, PPRSTATUS)}, 0xB0),
                   sortie(0x01, 0x3BC, {vu(lp2, PPWDATA, 0x01)}),
                   entree(0x3BD, {vu(lp2, PPRSTATUS)}, 0xB8)}}),
    [](const ::testing::TestParamInfo<CasAppels>& i) { return i.param.nom; });

TEST_F(Noyau, EachDeviceIsOpenedOnceWithItsFlagsAndNeverWithTiocmset) {
    for (int i = 0; i < 5; ++i) {
        acces->SORTIE(static_cast<std::uint8_t>(i), 0x3FC);
        acces->CTS(0x3FE);
        acces->SORTIE(static_cast<std::uint8_t>(i), 0x378);
        acces->ENTREE(0x379);
    }
    EXPECT_EQ(noyau.ouvertures(usb), 1);
    EXPECT_EQ(noyau.ouvertures(lp0), 1);
    EXPECT_EQ(noyau.ouvertures(com[1]), 0);
    EXPECT_EQ(noyau.drapeaux(usb), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_EQ(noyau.drapeaux(lp0), O_RDWR | O_CLOEXEC);
    int reservations = 0;
    for (const IoctlVu& i : noyau.ioctls()) {
        EXPECT_NE(i.requete, static_cast<unsigned long>(TIOCMSET));
        reservations += i.requete == static_cast<unsigned long>(PPCLAIM) ? 1 : 0;
    }
    EXPECT_EQ(reservations, 1);
}

TEST_F(Noyau, RefusedCallsTouchNoDeviceAndAreToldOncePerCall) {
    const Echec e = echec_de([&] { acces->ENTREE(0x378); });
    EXPECT_EQ(e.nature, NatureEchec::adresse_refusee);
    EXPECT_EQ(e.appel, "ENTREE");
    EXPECT_EQ(e.adresse, 0x378);
    EXPECT_TRUE(e.a_signaler);
    EXPECT_FALSE(echec_de([&] { acces->ENTREE(0x378); }).a_signaler);
    EXPECT_TRUE(echec_de([&] { acces->SORTIE(0, 0x3F8); }).a_signaler);
    EXPECT_TRUE(echec_de([&] { acces->DCD(0x2F8); }).a_signaler);
    for (const std::string& c : com) {
        EXPECT_EQ(noyau.ouvertures(c), 0);
    }
    for (const std::string& l : lpt) {
        EXPECT_EQ(noyau.ouvertures(l), 0);
    }
    EXPECT_TRUE(noyau.ioctls().empty());
}

// The whole panel on this backend shows what it shows on the simulated bench, once each register
// has been written.
TEST_F(Noyau, ThePanelShowsTheLampsOfTheBenchOnceEachRegisterIsWritten) {
    SimulatedBench banc;
    BenchPortAccess acces_banc(banc);
    BenchSerialDevice sur_banc;
    BenchSerialDevice sur_noyau;
    Panneau p_banc(acces_banc, sur_banc, "/opt");
    Panneau p_noyau(*acces, sur_noyau, "/opt");
    for (Panneau* p : {&p_banc, &p_noyau}) {
        p->ports.init_ports();
    }
    const auto comparer = [&](const char* quand) {
        SCOPED_TRACE(quand);
        EXPECT_EQ(p_noyau.lampes.acquerir_serie(), p_banc.lampes.acquerir_serie());
        EXPECT_EQ(p_noyau.lampes.acquerir_parallele(), p_banc.lampes.acquerir_parallele());
    };
    const auto clic = [&](Groupe g, int i) {
        for (Panneau* p : {&p_banc, &p_noyau}) {
            p->interrupteurs.basculer(g, i);
            p->interrupteurs.ecrire_groupe(g);
        }
    };
    clic(Groupe::Inter1, 0);
    clic(Groupe::inter3, 2);
    clic(Groupe::d7, 0);
    comparer("DTR, INIT and D0 on");
    clic(Groupe::Inter1, 1);
    clic(Groupe::inter3, 3);
    comparer("RTS and SELECT IN* on too");
    clic(Groupe::Inter1, 0);
    clic(Groupe::inter3, 0);
    clic(Groupe::inter3, 1);
    clic(Groupe::d7, 0);
    comparer("DTR and D0 off, STROBE* and AUTO FEED* on");
    for (Panneau* p : {&p_banc, &p_noyau}) {
        p->ports.choisir_com(3);
        p->ports.choisir_lpt(2);
    }
    clic(Groupe::Inter1, 0);
    clic(Groupe::inter3, 0);
    clic(Groupe::d7, 0);
    comparer("on COM3 and LPT2");
}

TEST_F(Noyau, AnUnpluggedAdapterIsToldOnceClosedAndTakenUpAgainWhenPluggedBack) {
    acces->SORTIE(0x01, 0x3FC);
    ASSERT_EQ(noyau.ouverts(usb), 1);

    noyau.debrancher(usb);
    Echec e = echec_de([&] { acces->CTS(0x3FE); });
    EXPECT_EQ(e.nature, NatureEchec::absent);
    EXPECT_EQ(e.appel, "CTS");
    EXPECT_EQ(e.adresse, 0x3FE);
    EXPECT_EQ(e.peripherique, usb);
    EXPECT_EQ(e.erreur, EIO);
    EXPECT_TRUE(e.a_signaler);
    EXPECT_EQ(noyau.ouverts(usb), 0) << "the dead file is closed";

    // Reopening fails with ENOENT: the same event, not told again.
    e = echec_de([&] { acces->SORTIE(0x03, 0x3FC); });
    EXPECT_EQ(e.erreur, ENOENT);
    EXPECT_FALSE(e.a_signaler);
    EXPECT_FALSE(echec_de([&] { acces->DSR(0x3FE); }).a_signaler);
    EXPECT_EQ(noyau.ouvertures(usb), 1) << "a missing device opens nothing";

    noyau.rebrancher(usb);
    acces->SORTIE(0x03, 0x3FC);
    EXPECT_EQ(acces->CTS(0x3FE), 0);
    EXPECT_EQ(noyau.ouvertures(usb), 2);

    // It worked again: the next unplugging is told again.
    noyau.debrancher(usb);
    EXPECT_TRUE(echec_de([&] { acces->CTS(0x3FE); }).a_signaler);
}

TEST_F(Noyau, APermissionRefusalNamesTheOwningGroupOnceUntilItIsGranted) {
    noyau.refuser_ouverture(lp1, EACCES);
    Echec e = echec_de([&] { acces->SORTIE(0x01, 0x278); });
    EXPECT_EQ(e.nature, NatureEchec::permission);
    EXPECT_EQ(e.erreur, EACCES);
    EXPECT_EQ(e.peripherique, lp1);
    EXPECT_EQ(e.precision, "lp");
    EXPECT_TRUE(e.a_signaler);
    EXPECT_FALSE(echec_de([&] { acces->ENTREE(0x279); }).a_signaler);

    // Another device fails on its own account.
    noyau.refuser_ouverture(com[1], EPERM);
    e = echec_de([&] { acces->RI(0x2FE); });
    EXPECT_EQ(e.precision, "dialout");
    EXPECT_TRUE(e.a_signaler);

    noyau.refuser_ouverture(lp1, 0);
    EXPECT_EQ(acces->ENTREE(0x279), 0xF0);
    // Another kind of failure on the same device is told.
    noyau.debrancher(lp1);
    EXPECT_TRUE(echec_de([&] { acces->ENTREE(0x279); }).a_signaler);
}

TEST_F(Noyau, ABusyPortRefusingTheClaimNamesItsHolderAndIsTriedAgain) {
    noyau.refuser_reservation(lp0, EBUSY, "lp0");
    Echec e = echec_de([&] { acces->SORTIE(0x01, 0x378); });
    EXPECT_EQ(e.nature, NatureEchec::occupe);
    EXPECT_EQ(e.erreur, EBUSY);
    EXPECT_EQ(e.precision, "lp0");
    EXPECT_TRUE(e.a_signaler);
    EXPECT_EQ(noyau.ouverts(lp0), 0) << "closed after the refused claim";
    EXPECT_FALSE(echec_de([&] { acces->SORTIE(0x01, 0x378); }).a_signaler);

    noyau.refuser_reservation(lp0, 0);
    acces->SORTIE(0x01, 0x378);
    EXPECT_EQ(acces->ENTREE(0x379), 0xF8);
    EXPECT_EQ(noyau.ouvertures(lp0), 3);
}

TEST_F(Noyau, AClaimThatDoesNotComeInTimeFailsAsBusyAndIsTakenWhenThePortIsLetGo) {
    noyau.tenir(lp2, "lp2");
    Echec e = echec_de([&] { acces->SORTIE(0x04, 0x3BE); });
    EXPECT_EQ(e.nature, NatureEchec::occupe);
    EXPECT_EQ(e.erreur, 0) << "no errno: the claim is still waiting";
    EXPECT_EQ(e.precision, "lp2");
    EXPECT_TRUE(e.a_signaler);
    EXPECT_EQ(noyau.reservations_en_cours(), 1);

    // Still held: the same claim goes on waiting, silently, on the same file.
    EXPECT_FALSE(echec_de([&] { acces->ENTREE(0x3BD); }).a_signaler);
    EXPECT_EQ(noyau.reservations_en_cours(), 1);

    noyau.liberer(lp2);
    acces->SORTIE(0x04, 0x3BE);
    EXPECT_EQ(acces->ENTREE(0x3BD), 0x70);
    EXPECT_EQ(noyau.ouvertures(lp2), 1);
    int reservations = 0;
    for (const IoctlVu& i : noyau.ioctls()) {
        reservations += i.requete == static_cast<unsigned long>(PPCLAIM) ? 1 : 0;
    }
    EXPECT_EQ(reservations, 1);
}

TEST_F(Noyau, ABackendEndingWhileAClaimWaitsLeavesTheClaimToItself) {
    noyau.tenir(lp0, "lp0");
    EXPECT_EQ(echec_de([&] { acces->SORTIE(0x01, 0x378); }).nature, NatureEchec::occupe);
    acces.reset();
    EXPECT_EQ(noyau.reservations_en_cours(), 1);
    noyau.liberer(lp0);
}

TEST_F(Noyau, AnIoctlTheDeviceDoesNotKnowIsToldAsAnotherKind) {
    // A parallel device given for a COM port: ppdev knows no modem-line ioctl.
    KernelPortAccess melange({lp0, lp1, lp2}, lpt, regle, noyau);
    const Echec e = echec_de([&] { melange.CTS(0x3FE); });
    EXPECT_EQ(e.nature, NatureEchec::autre);
    EXPECT_EQ(e.erreur, EINVAL);
    EXPECT_TRUE(e.a_signaler);
}

// ---- the serial device on the devices of the command line ----

TEST_F(Noyau, TheSerialDeviceOpensTheChosenTtyBesideTheLineAccessAndSharesItsFailures) {
    TtySerialDevice MSComm1(chemins_ports_serie(com), &regle, noyau);
    MSComm1.set_PortOpen(true);
    EXPECT_EQ(noyau.ouvertures(usb), 1);
    EXPECT_EQ(noyau.drapeaux(usb), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);

    // Neither locks the other out; the lines stay as the line access set them while it holds
    // the tty, whatever the serial device does.
    acces->SORTIE(0x01, 0x3FC);
    EXPECT_EQ(noyau.ouverts(usb), 2);
    MSComm1.set_PortOpen(false);
    EXPECT_TRUE(noyau.dtr(usb));
    EXPECT_EQ(acces->DSR(0x3FE), 0);

    // A failure of the serial device on a device counts for the line access too.
    MSComm1.set_PortOpen(true);
    noyau.debrancher(acm);
    Echec e = echec_de([&] { MSComm1.set_CommPort(3); });
    EXPECT_EQ(e.appel, "CommPort");
    EXPECT_EQ(e.peripherique, acm);
    EXPECT_TRUE(e.a_signaler);
    EXPECT_FALSE(echec_de([&] { acces->SORTIE(0x01, 0x3EC); }).a_signaler);
    noyau.rebrancher(acm);
    MSComm1.set_CommPort(1);
    MSComm1.set_CommPort(3);
    EXPECT_EQ(noyau.ouvertures(acm), 1);

    // The open at start-up is always marked to be told: the window only logs it.
    TtySerialDevice autre(chemins_ports_serie({"/dev/absent", "", ""}), &regle, noyau);
    EXPECT_TRUE(echec_de([&] { autre.set_PortOpen(true); }).a_signaler);
    EXPECT_TRUE(echec_de([&] { autre.set_PortOpen(true); }).a_signaler);
}

TEST_F(Noyau, TheSerialDeviceNamesTheGroupWhenRefused) {
    noyau.refuser_ouverture(com[1], EACCES);
    TtySerialDevice MSComm1(chemins_ports_serie(com), &regle, noyau);
    MSComm1.set_PortOpen(true);
    const Echec e = echec_de([&] { MSComm1.set_CommPort(2); });
    EXPECT_EQ(e.nature, NatureEchec::permission);
    EXPECT_EQ(e.precision, "dialout");
}

}  // namespace
}  // namespace panneau
