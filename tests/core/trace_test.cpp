// The trace decorators: one line per call, in order, flushed at once, every value passed through.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "enregistreur.hpp"
#include "input_lamps.hpp"
#include "panneau.hpp"
#include "simulated_bench.hpp"
#include "trace.hpp"

namespace panneau_test {
namespace {

using panneau::Groupe;

// A string buffer that counts the flushes reaching it.
class TamponCompte final : public std::stringbuf {
public:
    int synchros = 0;

protected:
    int sync() override {
        ++synchros;
        return std::stringbuf::sync();
    }
};

// Reads what was written since the last look, and checks that every line came with its own
// flush.
class Sortie {
public:
    std::string nouveau() {
        const std::string tout = tampon_.str();
        std::string r = tout.substr(lu_);
        lu_ = tout.size();
        return r;
    }
    int lignes() const {
        const std::string tout = tampon_.str();
        return static_cast<int>(std::count(tout.begin(), tout.end(), '\n'));
    }
    int synchros() const { return tampon_.synchros; }
    std::ostream& flux() { return flux_; }

private:
    TamponCompte tampon_;
    std::ostream flux_{&tampon_};
    std::size_t lu_ = 0;
};

// The panel on the simulated bench, every call traced.
class TraceSurBanc : public ::testing::Test {
protected:
    TraceSurBanc() {
        MSComm1.set_PortOpen(true);
        panneau.ports.init_ports();
    }

    // Each operation of the panel writes exactly `lignes`, each line flushed as it is written.
    void attendre(const std::string& lignes) {
        EXPECT_EQ(trace.nouveau(), lignes);
        EXPECT_EQ(trace.synchros(), trace.lignes());
    }

    Sortie trace;
    panneau::SimulatedBench banc;
    panneau::BenchPortAccess bench{banc};
    panneau::BenchSerialDevice MSComm1;
    panneau::TracingPortAccess acces{bench, trace.flux()};
    panneau::TracingSerialDevice appareil{MSComm1, trace.flux()};
    panneau::Panneau panneau{acces, appareil, "/opt/panneau"};
};

TEST_F(TraceSurBanc, WritesOneFlushedLinePerCallAndPassesEverythingThrough) {
    attendre("");

    EXPECT_EQ(panneau.lampes.acquerir_parallele(), panneau::couleurs_statut(0x30));
    attendre("ENTREE(0x379) -> 0x0030\n");

    panneau.interrupteurs.basculer(Groupe::d7, 0);
    attendre("");
    panneau.interrupteurs.ecrire_groupe(Groupe::d7);
    attendre("SORTIE(0x01, 0x378)\n");
    EXPECT_EQ(banc.lire(0x378), 0x01);

    panneau.lampes.acquerir_serie();
    attendre("CTS(0x3FE) -> 0x01\nDSR(0x3FE) -> 0x01\nRI(0x3FE) -> 0x01\nDCD(0x3FE) -> 0x01\n");

    panneau.interrupteurs.basculer(Groupe::Inter1, 0);
    panneau.interrupteurs.ecrire_groupe(Groupe::Inter1);
    attendre("SORTIE(0x01, 0x3FC)\n");
    EXPECT_EQ(panneau.lampes.acquerir_serie(),
              (std::array<panneau::Couleur, 4>{panneau::lamp_off, panneau::lamp_on,
                                               panneau::lamp_on, panneau::lamp_on}));
    attendre("CTS(0x3FE) -> 0x01\nDSR(0x3FE) -> 0x00\nRI(0x3FE) -> 0x00\nDCD(0x3FE) -> 0x00\n");

    panneau.ports.choisir_com(2);
    attendre("PortOpen -> true\nPortOpen = false\nCommPort = 2\n");
    EXPECT_FALSE(MSComm1.PortOpen());
    EXPECT_EQ(MSComm1.CommPort(), 2);

    panneau.ports.choisir_com(2);
    attendre("PortOpen -> false\nCommPort = 2\n");

    panneau.ports.choisir_lpt(3);
    attendre("");
    panneau.interrupteurs.ecrire_groupe(Groupe::d7);
    attendre("SORTIE(0x01, 0x3BC)\n");
}

// On the recording stand-ins: exact arguments passed on, scripted results handed back, and the
// text of values the bench never gives.
class TraceEnregistre : public ::testing::Test {
protected:
    Sortie trace;
    Journal journal;
    RecordingPortAccess suivant{journal};
    RecordingSerialDevice suivant_appareil{journal};
    panneau::TracingPortAccess acces{suivant, trace.flux()};
    panneau::TracingSerialDevice appareil{suivant_appareil, trace.flux()};
};

TEST_F(TraceEnregistre, PassesArgumentsAndResultsThroughUnchanged) {
    suivant.reponse_entree = -1;
    EXPECT_EQ(acces.ENTREE(0x379), -1);
    suivant.reponse_entree = 0x1FF;
    EXPECT_EQ(acces.ENTREE(0x9), 0x1FF);
    suivant.reponses_lignes = {0x80, 0, 255, 16};
    EXPECT_EQ(acces.CTS(0x2FE), 0x80);
    EXPECT_EQ(acces.DSR(0x2FE), 0);
    EXPECT_EQ(acces.RI(0x3EE), 255);
    EXPECT_EQ(acces.DCD(0x3EE), 16);
    acces.SORTIE(0xFF, 0x27A);
    acces.SORTIE(0x00, -1);
    appareil.set_PortOpen(true);
    EXPECT_TRUE(appareil.PortOpen());
    appareil.set_CommPort(3);

    EXPECT_EQ(journal, (Journal{entree(0x379), entree(0x9), cts(0x2FE), dsr(0x2FE), ri(0x3EE),
                                dcd(0x3EE), sortie(0xFF, 0x27A), sortie(0x00, -1),
                                regler_PortOpen(true), lire_PortOpen(), regler_CommPort(3)}));
    EXPECT_EQ(trace.nouveau(),
              "ENTREE(0x379) -> 0xFFFF\n"
              "ENTREE(0x9) -> 0x01FF\n"
              "CTS(0x2FE) -> 0x80\n"
              "DSR(0x2FE) -> 0x00\n"
              "RI(0x3EE) -> 0xFF\n"
              "DCD(0x3EE) -> 0x10\n"
              "SORTIE(0xFF, 0x27A)\n"
              "SORTIE(0x00, 0xFFFF)\n"
              "PortOpen = true\n"
              "PortOpen -> true\n"
              "CommPort = 3\n");
    EXPECT_EQ(trace.synchros(), 11);
}

// A backend and a device whose every call fails with the same error.
class AccesEnEchec final : public panneau::PortAccess {
public:
    explicit AccesEnEchec(std::string raison) : raison_(std::move(raison)) {}

    void SORTIE(std::uint8_t, std::int16_t) override { echouer(); }
    std::int16_t ENTREE(std::int16_t) override { echouer(); }
    std::uint8_t CTS(std::int16_t) override { echouer(); }
    std::uint8_t DSR(std::int16_t) override { echouer(); }
    std::uint8_t RI(std::int16_t) override { echouer(); }
    std::uint8_t DCD(std::int16_t) override { echouer(); }

private:
    [[noreturn]] void echouer() const { throw panneau::PortAccessError(raison_); }
    std::string raison_;
};

class AppareilEnEchec final : public panneau::SerialDevice {
public:
    explicit AppareilEnEchec(std::string raison) : raison_(std::move(raison)) {}

    bool PortOpen() override { echouer(); }
    void set_PortOpen(bool) override { echouer(); }
    void set_CommPort(std::int16_t) override { echouer(); }

private:
    [[noreturn]] void echouer() const { throw panneau::PortAccessError(raison_); }
    std::string raison_;
};

struct CasEchec {
    const char* nom;
    std::function<void(panneau::PortAccess&, panneau::SerialDevice&)> appel;
    // The line of the same call had it succeeded, up to its result.
    const char* appel_trace;
};

void PrintTo(const CasEchec& cas, std::ostream* os) {
    *os << cas.appel_trace;
}

class TraceEchec : public ::testing::TestWithParam<CasEchec> {};

// A failed call writes one flushed line, the call and the reason, then throws the very same error
// on.
TEST_P(TraceEchec, WritesTheCallAndTheReasonThenThrowsOn) {
    const std::string raison = "ioperm(0x378, 3) : Operation not permitted";
    Sortie trace;
    AccesEnEchec suivant{raison};
    AppareilEnEchec suivant_appareil{raison};
    panneau::TracingPortAccess acces{suivant, trace.flux()};
    panneau::TracingSerialDevice appareil{suivant_appareil, trace.flux()};

    try {
        GetParam().appel(acces, appareil);
        ADD_FAILURE() << "the error was not thrown on";
    } catch (const panneau::PortAccessError& e) {
        EXPECT_EQ(std::string(e.what()), raison);
    }
    EXPECT_EQ(trace.nouveau(),
              std::string(GetParam().appel_trace) + " -> erreur : " + raison + "\n");
    EXPECT_EQ(trace.synchros(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    ChaqueAppel, TraceEchec,
    ::testing::Values(
        CasEchec{"SORTIE", [](auto& a, auto&) { a.SORTIE(0x01, 0x378); }, "SORTIE(0x01, 0x378)"},
        CasEchec{"ENTREE", [](auto& a, auto&) { a.ENTREE(0x379); }, "ENTREE(0x379)"},
        CasEchec{"CTS", [](auto& a, auto&) { a.CTS(0x3FE); }, "CTS(0x3FE)"},
        CasEchec{"DSR", [](auto& a, auto&) { a.DSR(0x2FE); }, "DSR(0x2FE)"},
        CasEchec{"RI", [](auto& a, auto&) { a.RI(0x3EE); }, "RI(0x3EE)"},
        CasEchec{"DCD", [](auto& a, auto&) { a.DCD(0x3FE); }, "DCD(0x3FE)"},
        CasEchec{"PortOpenRead", [](auto&, auto& d) { d.PortOpen(); }, "PortOpen"},
        CasEchec{"PortOpenSetTrue", [](auto&, auto& d) { d.set_PortOpen(true); },
                 "PortOpen = true"},
        CasEchec{"PortOpenSetFalse", [](auto&, auto& d) { d.set_PortOpen(false); },
                 "PortOpen = false"},
        CasEchec{"CommPort", [](auto&, auto& d) { d.set_CommPort(2); }, "CommPort = 2"}),
    [](const ::testing::TestParamInfo<CasEchec>& cas) { return std::string(cas.param.nom); });

// A reason that spans several lines still makes one line of trace; the error keeps its text.
TEST(TraceEchecTexte, AReasonOnSeveralLinesStaysOnOneLine) {
    Sortie trace;
    AccesEnEchec suivant{"ouverture de /dev/port\nrefusée"};
    panneau::TracingPortAccess acces{suivant, trace.flux()};
    EXPECT_THROW(acces.SORTIE(0xFF, 0x27A), panneau::PortAccessError);
    EXPECT_EQ(trace.nouveau(), "SORTIE(0xFF, 0x27A) -> erreur : ouverture de /dev/port refusée\n");
}

// Calls that succeed around a failed one keep their usual lines.
TEST(TraceEchecTexte, SuccessfulCallsAroundAFailureKeepTheirLines) {
    Sortie trace;
    Journal journal;
    RecordingPortAccess sain{journal};
    AccesEnEchec en_echec{"EIO"};
    panneau::TracingPortAccess acces_sain{sain, trace.flux()};
    panneau::TracingPortAccess acces_en_echec{en_echec, trace.flux()};
    acces_sain.SORTIE(0x01, 0x378);
    EXPECT_THROW(acces_en_echec.ENTREE(0x379), panneau::PortAccessError);
    sain.reponse_entree = 0x30;
    EXPECT_EQ(acces_sain.ENTREE(0x379), 0x30);
    EXPECT_EQ(trace.nouveau(),
              "SORTIE(0x01, 0x378)\nENTREE(0x379) -> erreur : EIO\nENTREE(0x379) -> 0x0030\n");
}

TEST(TraceTexte, AnyOperationNameIsWrittenWhole) {
    const std::string nom(80, 'X');
    EXPECT_EQ(panneau::trace_ligne(nom.c_str(), 0x3FE, 1), nom + "(0x3FE) -> 0x01");
}

}  // namespace
}  // namespace panneau_test
