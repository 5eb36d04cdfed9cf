// Direct register access. The port device is a 64 KiB file made here, ioperm a recorder; the
// system's own ioperm is only asked (and here refused), never followed by an in or out.

#include "direct_port_access.hpp"
#include "fichier_port.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "echec_de.hpp"

namespace panneau {
namespace {

using panneau_test::echec_de;

// The same failure, but for what may differ from one call to the next.
void verifier_meme_echec(const Echec& e, const Echec& premier) {
    EXPECT_EQ(e.nature, premier.nature);
    EXPECT_EQ(e.peripherique, premier.peripherique);
    EXPECT_EQ(e.erreur, premier.erreur);
    EXPECT_EQ(e.ioperm_debut, premier.ioperm_debut);
    EXPECT_EQ(e.erreur_ioperm, premier.erreur_ioperm);
}

// Every ioperm request, in order; refuses from request number `refus` on (0 = the first) with
// `erreur`. It grants nothing for real: tests using it never let a granted access reach in/out.
struct FauxIoperm {
    struct Appel {
        std::uint16_t debut;
        std::uint16_t nombre;
        bool accorder;
        bool operator==(const Appel&) const = default;
    };
    std::vector<Appel> appels;
    std::size_t refus = 0;
    int erreur = EPERM;

    DemandeIoperm demande() {
        return [this](std::uint16_t debut, std::uint16_t nombre, bool accorder) {
            appels.push_back({debut, nombre, accorder});
            const auto demandes = std::count_if(appels.begin(), appels.end(),
                                                [](const Appel& a) { return a.accorder; });
            return accorder && static_cast<std::size_t>(demandes) > refus ? erreur : 0;
        };
    }
};

std::ostream& operator<<(std::ostream& os, const FauxIoperm::Appel& a) {
    return os << "{0x" << std::hex << a.debut << std::dec << ", " << a.nombre << ", " << a.accorder
              << "}";
}

// ---- the port device ----

using DevPort = FichierPort;

TEST_F(DevPort, SortieWritesTheByteUnchangedAtItsAddressAndNowhereElse) {
    creer();
    DevPortAccess acces(chemin_);
    for (const std::uint16_t adresse : adresses_classiques()) {
        const auto valeur = static_cast<std::uint8_t>(adresse * 13 + 0x80);
        acces.SORTIE(valeur, a16(adresse));
        octets_[adresse] = valeur;
    }
    EXPECT_EQ(ecarts(), "");
}

TEST_F(DevPort, EntreeReturnsTheByteAtItsAddressZeroExtended) {
    const std::vector<std::uint16_t> adresses = adresses_classiques();
    for (const std::uint16_t adresse : adresses) {
        octets_[adresse] = static_cast<std::uint8_t>(0xFF - adresse);
    }
    octets_[0x379] = 0xFF;
    octets_[0x3BD] = 0x80;
    octets_[0x27A] = 0x00;
    creer();
    DevPortAccess acces(chemin_);
    for (const std::uint16_t adresse : adresses) {
        SCOPED_TRACE(adresse);
        EXPECT_EQ(acces.ENTREE(a16(adresse)), std::int16_t{octets_[adresse]});
    }
}

TEST_F(DevPort, LineOperationsReadTheModemStatusRegisterAndGiveZeroWhileAsserted) {
    struct Cas {
        std::uint8_t msr;
        std::uint8_t cts, dsr, ri, dcd;
    };
    const Cas table[] = {
        {0x00, 1, 1, 1, 1}, {0x10, 0, 1, 1, 1}, {0x20, 1, 0, 1, 1},
        {0x40, 1, 1, 0, 1}, {0x80, 1, 1, 1, 0}, {0xF0, 0, 0, 0, 0},
        {0x0F, 1, 1, 1, 1}, {0xA5, 1, 0, 1, 0}, {0x5A, 0, 1, 0, 1},
    };
    creer();
    DevPortAccess acces(chemin_);
    for (const PlagePorts& com :
         {plages_classiques[0], plages_classiques[1], plages_classiques[2]}) {
        const auto msr = static_cast<std::uint16_t>(com.debut + 6);
        for (const Cas& c : table) {
            SCOPED_TRACE(::testing::Message()
                         << "MSR 0x" << std::hex << msr << " = 0x" << int{c.msr});
            // Every other register of the port holds the opposite byte.
            for (int i = 0; i < com.nombre; ++i) {
                poser(static_cast<std::uint16_t>(com.debut + i), static_cast<std::uint8_t>(~c.msr));
            }
            poser(msr, c.msr);
            EXPECT_EQ(acces.CTS(a16(msr)), c.cts);
            EXPECT_EQ(acces.DSR(a16(msr)), c.dsr);
            EXPECT_EQ(acces.RI(a16(msr)), c.ri);
            EXPECT_EQ(acces.DCD(a16(msr)), c.dcd);
        }
    }
    EXPECT_EQ(ecarts(), "");
}

TEST_F(DevPort, AccessIsBoundAtTheFirstCallAndKeptForTheRun) {
    DevPortAccess acces(chemin_);  // nothing there yet
    creer();
    acces.SORTIE(0x42, 0x378);
    octets_[0x378] = 0x42;
    EXPECT_EQ(ecarts(), "");

    // Another file put in its place afterwards is not seen: the device opened first is kept.
    const std::string premier = (dossier_ / "premier").string();
    fs::create_hard_link(chemin_, premier);
    const std::vector<std::uint8_t> remplacant(taille_dev_port, 0x00);
    ecrire_fichier((dossier_ / "remplacant").string(), remplacant);
    fs::rename(dossier_ / "remplacant", chemin_);
    acces.SORTIE(0x43, 0x37A);
    octets_[0x37A] = 0x43;
    EXPECT_EQ(ecarts(premier, octets_), "");
    EXPECT_EQ(ecarts(chemin_, remplacant), "");
}

TEST_F(DevPort, MissingDeviceFailsWithItsPathAndErrnoAndEveryLaterCallFailsTheSameUntold) {
    DevPortAccess acces(chemin_);
    const Echec e = echec_de([&] { acces.SORTIE(0x01, 0x378); });
    EXPECT_EQ(e.nature, NatureEchec::liaison_directe);
    EXPECT_EQ(e.appel, "SORTIE");
    EXPECT_EQ(e.adresse, 0x378);
    EXPECT_EQ(e.peripherique, chemin_);
    EXPECT_EQ(e.erreur, ENOENT);
    EXPECT_TRUE(e.a_signaler);

    // The failure is kept: a device appearing later is not tried again, and is not told again.
    creer();
    for (const auto& appel : std::vector<std::function<void()>>{[&] { acces.SORTIE(0x01, 0x378); },
                                                                [&] { acces.ENTREE(0x379); },
                                                                [&] { acces.DCD(0x3FE); }}) {
        const Echec suivant = echec_de(appel);
        verifier_meme_echec(suivant, e);
        EXPECT_FALSE(suivant.a_signaler);
    }
    EXPECT_EQ(ecarts(), "");
}

// ---- refused addresses, on both backends that can reach the stand-in ----

class AdresseRefusee : public FichierPort, public ::testing::WithParamInterface<bool> {};

TEST_P(AdresseRefusee, EveryOperationRefusesItWithoutBindingOrTouchingThePorts) {
    const std::uint16_t refusees[] = {0x0000, 0x0080, 0x02F7, 0x0300, 0x0377, 0x037B,
                                      0x027B, 0x03BB, 0x03BF, 0x03E7, 0x03F0, 0x03F7,
                                      0x0400, 0x7FFF, 0x8000, 0xFFFF};
    creer();
    FauxIoperm ioperm;
    std::unique_ptr<PortAccess> acces;
    if (GetParam()) {
        acces = std::make_unique<DirectPortAccess>(ioperm.demande(), chemin_);
    } else {
        acces = std::make_unique<DevPortAccess>(chemin_);
    }
    const std::function<void(std::int16_t)> operations[] = {
        [&](std::int16_t a) { acces->SORTIE(0xFF, a); }, [&](std::int16_t a) { acces->ENTREE(a); },
        [&](std::int16_t a) { acces->CTS(a); },          [&](std::int16_t a) { acces->DSR(a); },
        [&](std::int16_t a) { acces->RI(a); },           [&](std::int16_t a) { acces->DCD(a); },
    };
    for (const std::uint16_t adresse : refusees) {
        for (std::size_t op = 0; op < std::size(operations); ++op) {
            SCOPED_TRACE(::testing::Message() << std::hex << adresse << ", operation " << op);
            const Echec e = echec_de([&] { operations[op](a16(adresse)); });
            EXPECT_EQ(e.nature, NatureEchec::adresse_refusee);
            EXPECT_EQ(e.adresse, a16(adresse));
            EXPECT_EQ(e.erreur, 0);
        }
    }
    EXPECT_EQ(ecarts(), "");
    EXPECT_TRUE(ioperm.appels.empty());
}

INSTANTIATE_TEST_SUITE_P(Backends, AdresseRefusee, ::testing::Bool(),
                         [](const auto& cas) { return cas.param ? "Direct" : "DevPort"; });

// ---- ioperm ----

#if defined(__x86_64__) || defined(__i386__)
constexpr bool ioperm_existe = true;
#else
constexpr bool ioperm_existe = false;
#endif

TEST(Ioperm, AsksForExactlyTheSixPortRangesAndGivesThemBackWhenOneIsRefused) {
    if (!ioperm_existe) {
        GTEST_SKIP() << "no ioperm on this architecture";
    }
    FauxIoperm ioperm;
    ioperm.refus = 5;  // LPT3, the last
    ioperm.erreur = EINVAL;
    IopermPortAccess acces(ioperm.demande());
    const Echec e = echec_de([&] { acces.lier(); });
    EXPECT_EQ(e.nature, NatureEchec::liaison_directe);
    EXPECT_EQ(e.ioperm_debut, 0x3BC);
    EXPECT_EQ(e.ioperm_fin, 0x3BE);
    EXPECT_EQ(e.erreur_ioperm, EINVAL);

    std::vector<FauxIoperm::Appel> demandes, rendus;
    for (const PlagePorts& p : plages_classiques) {
        demandes.push_back({p.debut, p.nombre, true});
        if (rendus.size() < 5) {
            rendus.push_back({p.debut, p.nombre, false});
        }
    }
    ASSERT_EQ(ioperm.appels.size(), demandes.size() + rendus.size());
    auto faits = ioperm.appels;
    EXPECT_EQ(std::vector(faits.begin(), faits.begin() + 6), demandes);
    // Given back in any order.
    const auto ordre = [](const auto& a, const auto& b) { return a.debut < b.debut; };
    std::sort(faits.begin() + 6, faits.end(), ordre);
    std::sort(rendus.begin(), rendus.end(), ordre);
    EXPECT_EQ(std::vector(faits.begin() + 6, faits.end()), rendus);
}

TEST(Ioperm, RefusalIsKeptWithoutAskingAgain) {
    FauxIoperm ioperm;
    IopermPortAccess acces(ioperm.demande());
    const Echec e = echec_de([&] { acces.SORTIE(0x03, 0x3FC); });
    EXPECT_EQ(e.nature, NatureEchec::liaison_directe);
    EXPECT_EQ(e.appel, "SORTIE");
    EXPECT_EQ(e.adresse, 0x3FC);
    if (ioperm_existe) {
        EXPECT_EQ(e.ioperm_debut, 0x3F8);
        EXPECT_EQ(e.ioperm_fin, 0x3FF);
        EXPECT_EQ(e.erreur_ioperm, EPERM);
    }
    const std::size_t appels = ioperm.appels.size();
    verifier_meme_echec(echec_de([&] { acces.CTS(0x3FE); }), e);
    verifier_meme_echec(echec_de([&] { acces.ENTREE(0x379); }), e);
    EXPECT_EQ(ioperm.appels.size(), appels);
}

// The system's ioperm, refused here even to root: its refusal comes with the system's reason.
// Where it is granted, the test stops there and reaches no port.
TEST(Ioperm, TheSystemsRefusalBecomesAPortAccessErrorWithItsErrno) {
    IopermPortAccess acces;
    try {
        acces.lier();
    } catch (const PortAccessError& e) {
        EXPECT_EQ(e.echec().nature, NatureEchec::liaison_directe);
        EXPECT_NE(e.echec().erreur_ioperm, 0);
        EXPECT_NE(std::string(e.what()).find("ioperm"), std::string::npos) << e.what();
        return;
    }
    GTEST_SKIP() << "ioperm is granted on this machine";
}

// ---- ioperm, else the port device ----

using Direct = FichierPort;

TEST_F(Direct, FallsBackToThePortDeviceChosenAtTheFirstCallWhenIopermIsRefused) {
    FauxIoperm ioperm;
    DirectPortAccess acces(ioperm.demande(), chemin_);  // nothing there yet
    EXPECT_TRUE(ioperm.appels.empty());
    creer();
    poser(0x3EE, 0x20);
    acces.SORTIE(0x5A, 0x3EC);
    octets_[0x3EC] = 0x5A;
    EXPECT_EQ(acces.DSR(0x3EE), 0);
    EXPECT_EQ(acces.ENTREE(0x3EC), 0x5A);
    EXPECT_EQ(ecarts(), "");
    EXPECT_EQ(ioperm.appels.size(), 1U);
}

TEST_F(Direct, BothRefusalsAreToldTogetherOnceAndKept) {
    FauxIoperm ioperm;
    DirectPortAccess acces(ioperm.demande(), chemin_);
    const Echec e = echec_de([&] { acces.RI(0x2FE); });
    EXPECT_EQ(e.nature, NatureEchec::liaison_directe);
    EXPECT_EQ(e.appel, "RI");
    if (ioperm_existe) {
        EXPECT_EQ(e.erreur_ioperm, EPERM);
        EXPECT_EQ(e.ioperm_debut, 0x3F8);
    }
    EXPECT_EQ(e.peripherique, chemin_);
    EXPECT_EQ(e.erreur, ENOENT);
    EXPECT_TRUE(e.a_signaler);

    const std::size_t appels = ioperm.appels.size();
    creer();
    const Echec suivant = echec_de([&] { acces.SORTIE(0x01, 0x278); });
    verifier_meme_echec(suivant, e);
    EXPECT_FALSE(suivant.a_signaler);
    verifier_meme_echec(echec_de([&] { acces.lier(); }), e);
    EXPECT_EQ(ioperm.appels.size(), appels);
    EXPECT_EQ(ecarts(), "");
}

// ---- privileges ----

// The calling thread's capability set `nom` ("CapEff", "CapPrm", "CapBnd"), as a bit mask.
std::uint64_t capacites(const std::string& nom) {
    std::ifstream status("/proc/thread-self/status");
    std::string ligne;
    while (std::getline(status, ligne)) {
        if (ligne.rfind(nom + ":", 0) == 0) {
            return std::stoull(ligne.substr(nom.size() + 1), nullptr, 16);
        }
    }
    ADD_FAILURE() << "no " << nom;
    return 0;
}

constexpr std::uint64_t cap_sys_rawio = std::uint64_t{1} << 17;
constexpr std::uint64_t cap_setpcap = std::uint64_t{1} << 8;

TEST_F(DevPort, CapSysRawioIsGivenUpOnceTheDeviceIsOpen) {
    if ((capacites("CapPrm") & cap_sys_rawio) == 0) {
        GTEST_SKIP() << "this process does not hold CAP_SYS_RAWIO";
    }
    const bool bornage_modifiable = (capacites("CapEff") & cap_setpcap) != 0;
    creer();
    DevPortAccess acces(chemin_);
    EXPECT_NE(capacites("CapEff") & cap_sys_rawio, 0U) << "given up before binding";
    acces.SORTIE(0x00, 0x378);
    EXPECT_EQ(capacites("CapEff") & cap_sys_rawio, 0U);
    EXPECT_EQ(capacites("CapPrm") & cap_sys_rawio, 0U);
    if (bornage_modifiable) {
        EXPECT_EQ(capacites("CapBnd") & cap_sys_rawio, 0U);
    }
}

}  // namespace
}  // namespace panneau
