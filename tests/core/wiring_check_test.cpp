// The wiring check on the simulated bench: every plug of the catalogue and each fault told
// apart, the comparison with a plug, the outputs put back, the patterns and the settle time.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "port_access_stand_in.hpp"
#include "simulated_bench.hpp"
#include "wiring_check.hpp"
#include "wiring_report.hpp"

namespace panneau_test {
namespace {

using panneau::CheckedPort;
using panneau::ConnectorKind;
using panneau::InputFault;
using panneau::InputState;
using panneau::Link;
using panneau::Plug;
using panneau::PlugPin;
using panneau::WireLine;
using panneau::WiringResult;
using panneau::WiringSettings;
using L = WireLine;

// Only the settle time is set; every other field of WiringSettings keeps its default. A settle of
// zero is reported as 0 in the TextAndJson and settle checks.
const WiringSettings on_bench{.settle = std::chrono::milliseconds{0}};

// The check of `plug` fitted on the bench, on ports 1 (and 2) of its kind.
WiringResult check_on_bench(const Plug& plug, const WiringSettings& settings = on_bench) {
    panneau::SimulatedBench bench;
    bench.mount(plug);
    panneau::BenchPortAccess access(bench);
    std::vector<CheckedPort> ports{{plug.kind, 0}};
    if (plug.sides == 2) {
        ports.push_back({plug.kind, 1});
    }
    return panneau::check_wiring(access, ports, settings);
}

using LinkSet = std::set<std::tuple<int, WireLine, int, WireLine, bool>>;

// A set makes the comparison ignore the order of the links and fold any repeated link into one.
LinkSet link_set(const std::vector<Link>& links) {
    LinkSet s;
    for (const Link& l : links) {
        s.insert({l.from.side, l.from.line, l.to.side, l.to.line, l.inverted});
    }
    return s;
}

// Takes the first finding for that input. If there is none, the test is marked failed and unstable
// is returned only so that the caller can go on.
InputState state_of(const WiringResult& r, PlugPin input) {
    for (const auto& f : r.inputs) {
        if (f.input == input) {
            return f.state;
        }
    }
    ADD_FAILURE() << "no finding for that input";
    return InputState::unstable;
}

const Plug& named(const char* name) {
    const Plug* p = panneau::plug_named(name);
    EXPECT_NE(p, nullptr) << name;
    return *p;
}

// Every plug of the catalogue: one link per wire, at the same level, every input it reaches
// linked, every other one holding still at the open level of its port; the plug matches itself
// and no other plug of its kind and size.
TEST(WiringCheck, EveryCataloguePlugIsFoundAsWired) {
    // SCOPED_TRACE adds the plug's name to every failure raised inside this pass of the loop.
    for (const Plug& plug : panneau::plug_catalogue()) {
        SCOPED_TRACE(plug.name);
        const WiringResult r = check_on_bench(plug);
        LinkSet wires;
        // Each catalogue wire is expected back as one link at the same level, so the inverted flag
        // here is always false.
        for (const auto& w : plug.wires) {
            wires.insert({w.from.side, w.from.line, w.to.side, w.to.line, false});
        }
        EXPECT_EQ(link_set(r.links), wires);
        // One finding per input of the connector, for each side the plug has.
        EXPECT_EQ(r.inputs.size(), panneau::inputs_of(plug.kind).size() * plug.sides);
        for (const auto& f : r.inputs) {
            const bool reached = std::any_of(plug.wires.begin(), plug.wires.end(),
                                             [&](const auto& w) { return w.to == f.input; });
            // An input that no wire reaches rests low on a serial port and high on a parallel one;
            // that is the state expected for it.
            const InputState open =
                plug.kind == ConnectorKind::serial ? InputState::stuck_low : InputState::stuck_high;
            EXPECT_EQ(f.state, reached ? InputState::linked : open) << panneau::pin_id(r, f.input);
        }
        for (const Plug& other : panneau::plug_catalogue()) {
            // Only plugs of the same kind and the same number of sides are compared; among these,
            // the plug must match only itself, and it must match exactly when no difference is
            // listed.
            if (other.kind == plug.kind && other.sides == plug.sides) {
                const auto c = panneau::compare_wiring(r, other);
                EXPECT_EQ(c.match, other.name == plug.name) << "against " << other.name;
                EXPECT_EQ(c.match, c.differences.empty());
            }
        }
    }
}

// The bench's usual plugs are catalogue entries: a bench as it starts is found wired so.
TEST(WiringCheck, TheBenchStartsWithTheLoopAPlugs) {
    panneau::SimulatedBench bench;
    panneau::BenchPortAccess access(bench);
    // Indices 0 to 2 cover three ports of each kind, and each one is checked on its own.
    for (std::size_t n = 0; n < 3; ++n) {
        for (const char* name : {"serial-loop-a", "parallel-loop-a"}) {
            const Plug& plug = named(name);
            const auto r = panneau::check_wiring(access, {{plug.kind, n}}, on_bench);
            EXPECT_TRUE(panneau::compare_wiring(r, plug).match) << name << " port " << n;
        }
    }
}

// Each fault a bench can fit, found for what it is and told as a difference.
struct FaultCase {
    const char* what;
    Plug faulty;
    const char* plug;  // the good plug it is compared with
    PlugPin input;     // the input the fault shows on
    InputState state;
    // The number of differences that compare_wiring must list for this fault.
    std::size_t differences;
};

TEST(WiringCheck, EachFaultIsRecognised) {
    const Plug& loop_a = named("serial-loop-a");
    const Plug& full = named("null-modem-full");
    const Plug& laplink = named("laplink");
    const Plug& parallel_a = named("parallel-loop-a");
    const FaultCase cases[] = {
        // Wire 1 of serial-loop-a is DTR -> DSR.
        {"open wire",
         panneau::with_open_wire(loop_a, 1),
         "serial-loop-a",
         {0, L::DSR},
         InputState::stuck_low,
         1},
        {"open wire, parallel",
         panneau::with_open_wire(parallel_a, 4),
         "parallel-loop-a",
         {0, L::ERROR},
         InputState::stuck_high,
         1},
        // DTR and RTS tied: every input follows both.
        {"two outputs shorted",
         panneau::with_shorted_outputs(loop_a, {0, L::DTR}, {0, L::RTS}),
         "serial-loop-a",
         {0, L::CTS},
         InputState::several,
         4},
        {"two outputs shorted across a cable",
         panneau::with_shorted_outputs(laplink, {0, L::D0}, {1, L::D0}),
         "laplink",
         {1, L::ERROR},
         InputState::several,
         2},
        // Wires 0 and 1 of null-modem-full: RTS -> CTS and DTR -> DSR of the other end.
        {"pair swapped",
         panneau::with_swapped_inputs(full, 0, 1),
         "null-modem-full",
         {1, L::CTS},
         InputState::linked,
         2},
        {"input stuck high",
         panneau::with_faulty_input(full, {1, L::DCD}, InputFault::stuck_high),
         "null-modem-full",
         {1, L::DCD},
         InputState::stuck_high,
         1},
        {"input stuck low",
         panneau::with_faulty_input(parallel_a, {0, L::BUSY}, InputFault::stuck_low),
         "parallel-loop-a",
         {0, L::BUSY},
         InputState::stuck_low,
         1},
        {"flickering input",
         panneau::with_faulty_input(loop_a, {0, L::RI}, InputFault::flickering),
         "serial-loop-a",
         {0, L::RI},
         InputState::unstable,
         1},
        {"flickering free input",
         panneau::with_faulty_input(named("serial-loop-c"), {0, L::RI}, InputFault::flickering),
         "serial-loop-c",
         {0, L::RI},
         InputState::unstable,
         1},
    };
    // Each faulty plug is checked on a fresh bench; its state is read at the input where the fault
    // shows, and then it is compared with the good plug it came from.
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        const WiringResult r = check_on_bench(c.faulty);
        EXPECT_EQ(state_of(r, c.input), c.state);
        const auto comparison = panneau::compare_wiring(r, named(c.plug));
        EXPECT_FALSE(comparison.match);
        EXPECT_EQ(comparison.differences.size(), c.differences);
        for (const std::string& d : comparison.differences) {
            // Every difference, whatever the fault, is worded with " : attendu " between the pin
            // and what it should have been linked to.
            EXPECT_NE(d.find(" : attendu "), std::string::npos) << d;
        }
    }
}

TEST(WiringCheck, TellsTheFaultsInWords) {
    const auto r = check_on_bench(panneau::with_swapped_inputs(named("null-modem-full"), 0, 1));
    const auto c = panneau::compare_wiring(r, named("null-modem-full"));
    ASSERT_EQ(c.differences.size(), 2U);
    // Side 1 is named com2 and side 0 com1; each pin is given with its number on the connector.
    EXPECT_EQ(c.differences[0],
              "com2.CTS (broche 8) : attendu relié à com1.RTS (broche 7) ; trouvé : relié à "
              "com1.DTR (broche 4)");
    const auto open = check_on_bench(panneau::with_open_wire(named("serial-loop-a"), 1));
    EXPECT_EQ(panneau::compare_wiring(open, named("serial-loop-a")).differences.at(0),
              "com1.DSR (broche 6) : attendu relié à com1.DTR (broche 4) ; trouvé : ne suit "
              "aucune sortie, reste basse");
}

// The port's inversions are taken out: a wire through an inverter reads inverted, whether
// the bits on either end are inverted or not.
TEST(WiringCheck, TellsInvertedLinksApart) {
    // A copy of the catalogue plug, with its wires replaced so that two links run through an
    // inverter and one does not.
    Plug plug = named("parallel-loop-a");
    plug.wires = {{{0, L::STROBE}, {0, L::BUSY}, true},
                  {{0, L::D3}, {0, L::ACK}, true},
                  {{0, L::INIT}, {0, L::SELECT}, false}};
    const auto r = check_on_bench(plug);
    EXPECT_EQ(link_set(r.links), (LinkSet{{0, L::STROBE, 0, L::BUSY, true},
                                          {0, L::D3, 0, L::ACK, true},
                                          {0, L::INIT, 0, L::SELECT, false}}));
    // PAPER is reached by none of the new wires, so it holds at the parallel open level.
    EXPECT_EQ(state_of(r, {0, L::PAPER}), InputState::stuck_high);
}

TEST(WiringCheck, PatternsSingleOutEachOutputOnce) {
    // These are the expected counts for 2, 4, 12 and 24 outputs. The 50 for two parallel ports
    // matches the laplink check in the next test.
    EXPECT_EQ(panneau::wiring_patterns(2).size(), 4U);    // one serial port
    EXPECT_EQ(panneau::wiring_patterns(4).size(), 10U);   // two
    EXPECT_EQ(panneau::wiring_patterns(12).size(), 26U);  // one parallel port
    EXPECT_EQ(panneau::wiring_patterns(24).size(), 50U);  // two
}

// A real port waits the settle time once per pattern, and nothing else; the bench never waits.
TEST(WiringCheck, WaitsTheSettleTimeOncePerPattern) {
    std::vector<std::chrono::milliseconds> waits;
    std::vector<std::size_t> progress;
    // wait records each requested pause in place of sleeping, and progress records the count of
    // patterns done.
    WiringSettings settings{
        .settle = std::chrono::milliseconds{7},
        .wait = [&](std::chrono::milliseconds ms) { waits.push_back(ms); },
        .progress = [&](std::size_t done, std::size_t) { progress.push_back(done); }};
    const auto r = check_on_bench(named("laplink"), settings);
    EXPECT_EQ(r.patterns, 50U);
    // Fifty patterns for laplink, with one 7 ms wait each and no other wait.
    EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>(50, std::chrono::milliseconds{7}));
    EXPECT_EQ(progress.size(), 50U);
    EXPECT_EQ(progress.back(), 50U);
    // Under the default bench settings, the settle time reported back is 0.
    EXPECT_EQ(check_on_bench(named("laplink")).settle.count(), 0);
}

// Afterwards every output is what it was when that is known, else off.
TEST(WiringCheck, PutsTheOutputsBack) {
    panneau::SimulatedBench bench;
    panneau::BenchPortAccess access(bench);
    bench.write_to(0x378, 0xA5);
    bench.write_to(0x37A, 0x05);
    bench.write_to(0x278, 0x11);
    // Only the two registers of the first parallel port have a known earlier value; those of the
    // second do not.
    const WiringSettings known{
        .settle = std::chrono::milliseconds{0},
        .known_output = [](std::int16_t address) -> std::optional<std::uint8_t> {
            if (address == 0x378) {
                return 0xA5;
            }
            if (address == 0x37A) {
                return 0x05;
            }
            return std::nullopt;
        }};
    const auto r = panneau::check_wiring(
        access, {{ConnectorKind::parallel, 0}, {ConnectorKind::parallel, 1}}, known);
    // The first port is restored to its known values, while the second is reported as not restored
    // and its outputs are set to 0, even though 0x278 held 0x11 before the check.
    EXPECT_EQ(r.restored, (std::vector<bool>{true, false}));
    EXPECT_EQ(bench.read_from(0x378), 0xA5);
    EXPECT_EQ(bench.read_from(0x37A), 0x05);
    EXPECT_EQ(bench.read_from(0x278), 0x00);
    EXPECT_EQ(bench.read_from(0x27A), 0x00);
}

// A port that fails during the check: the failure passes on, after the outputs went back.
class FailingAfter final : public PortAccessStandIn {
public:
    // Passes the first `calls` calls to inner and throws on the next one.
    FailingAfter(panneau::PortAccess& inner, int calls) : inner_(inner), left_(calls) {}
    std::vector<std::pair<std::uint8_t, std::int16_t>> writes;

protected:
    // Each write is recorded before the count is checked, so the write that throws is also in
    // writes.
    std::int16_t answer(panneau::PortCall call, std::int16_t address, std::uint8_t value) override {
        if (call == panneau::PortCall::SORTIE) {
            writes.emplace_back(value, address);
        }
        // The post-decrement leaves left_ at -1 after the throw, so every later call no longer
        // matches 0 and goes through to inner; this lets the outputs be put back after the
        // failure.
        if (left_-- == 0) {
            throw panneau::PortAccessError("lost");
        }
        return pass_on(inner_, call, address, value);
    }

private:
    panneau::PortAccess& inner_;
    int left_;
};

TEST(WiringCheck, AFailurePassesOnAfterTheOutputsGoBack) {
    panneau::SimulatedBench bench;
    panneau::BenchPortAccess bench_access(bench);
    // The sixth port call throws partway through the check.
    FailingAfter access(bench_access, 5);
    EXPECT_THROW(panneau::check_wiring(access, {{ConnectorKind::serial, 2}}, on_bench),
                 panneau::PortAccessError);
    ASSERT_FALSE(access.writes.empty());
    // The last write attempted is 0 at 0x3EC, and the bench holds 0 there, so the outputs went
    // back before the error left check_wiring.
    EXPECT_EQ(access.writes.back(), (std::pair<std::uint8_t, std::int16_t>{0, 0x3EC}));
    EXPECT_EQ(bench.read_from(0x3EC), 0);
}

// Faulty plugs named in words, as --bench-plug and the stand-ins take them.
TEST(WiringCheck, PlugsFromText) {
    struct Case {
        const char* text;
        bool known;
        PlugPin input;  // where its fault shows
        InputState state;
    };
    // Each text with known true names a catalogue plug and may carry one fault; each with known
    // false must give no plug, whether because of an unknown plug or fault name, a wire index it
    // lacks, a missing value, or pins that do not fit it. Their input and state are left empty and
    // are never read.
    const Case cases[] = {
        {"serial-loop-b", true, {0, L::RI}, InputState::linked},
        {"serial-loop-a/open=1", true, {0, L::DSR}, InputState::stuck_low},
        {"null-modem-full/swap=0,1", true, {1, L::CTS}, InputState::linked},
        {"laplink/short=0.D0,1.D0", true, {1, L::ERROR}, InputState::several},
        {"parallel-loop-b/stuck-low=0.ACK", true, {0, L::ACK}, InputState::stuck_low},
        {"null-modem-loopback/stuck-high=1.DSR", true, {1, L::DSR}, InputState::stuck_high},
        {"serial-loop-a/flicker=0.CTS", true, {0, L::CTS}, InputState::unstable},
        {"serial-loop-z", false, {}, {}},
        {"serial-loop-a/open=9", false, {}, {}},
        {"serial-loop-a/open", false, {}, {}},
        {"serial-loop-a/short=0.DTR,0.CTS", false, {}, {}},
        {"serial-loop-a/flicker=1.CTS", false, {}, {}},
        {"serial-loop-a/flicker=0.ACK", false, {}, {}},
        {"serial-loop-a/melt=0.CTS", false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto plug = panneau::plug_from_text(c.text);
        // ASSERT stops the test at the first text whose result is wrong, so the dereference below
        // only runs on a plug that came back.
        ASSERT_EQ(plug.has_value(), c.known);
        if (plug) {
            EXPECT_EQ(state_of(check_on_bench(*plug), c.input), c.state);
        }
    }
}

TEST(WiringReport, TextAndJson) {
    // serial-loop-c leaves RI unlinked where serial-loop-a links it, so there is one difference.
    // With no known_output in the settings, the report says every output was set to 0.
    const auto r = check_on_bench(named("serial-loop-c"));
    const auto c = panneau::compare_wiring(r, named("serial-loop-a"));
    EXPECT_EQ(panneau::wiring_text(r, c),
              "Câblage de com1 (4 motifs, 3 lectures par motif, 0 ms d'attente par motif)\n"
              "Liaisons :\n"
              "  com1.RTS (broche 7) -> com1.CTS (broche 8) : même niveau\n"
              "  com1.DTR (broche 4) -> com1.DSR (broche 6) : même niveau\n"
              "  com1.DTR (broche 4) -> com1.DCD (broche 1) : même niveau\n"
              "Entrées qui ne suivent aucune sortie :\n"
              "  com1.RI (broche 9) : reste basse\n"
              "Non conforme à la fiche serial-loop-a :\n"
              "  - com1.RI (broche 9) : attendu relié à com1.DTR (broche 4) ; trouvé : ne suit "
              "aucune sortie, reste basse\n"
              "Sorties de com1 : toutes mises à 0 (leur état d'avant n'est pas connu).\n");
    // Given no comparison, the JSON has no match part; it lists the ports, the links with their
    // level, the state of each input, the pattern count and what was done with each port's
    // outputs.
    EXPECT_EQ(panneau::wiring_json(r, std::nullopt),
              "{\"ports\": [\"com1\"], \"links\": [{\"from\": \"com1.RTS\", \"to\": \"com1.CTS\", "
              "\"level\": \"same\"}, {\"from\": \"com1.DTR\", \"to\": \"com1.DSR\", \"level\": "
              "\"same\"}, {\"from\": \"com1.DTR\", \"to\": \"com1.DCD\", \"level\": \"same\"}], "
              "\"inputs\": {\"com1.CTS\": \"linked\", \"com1.DSR\": \"linked\", \"com1.RI\": "
              "\"stuck-low\", \"com1.DCD\": \"linked\"}, \"patterns\": 4, \"restored\": "
              "{\"com1\": \"off\"}}\n");
}

TEST(WiringReport, PlugsThatDoNotFit) {
    EXPECT_EQ(panneau::plug_mismatch(named("laplink"), ConnectorKind::parallel, 1),
              "la fiche laplink est un câble : nommez ses deux ports");
    EXPECT_EQ(panneau::plug_mismatch(named("laplink"), ConnectorKind::serial, 2),
              "la fiche laplink ne va pas sur un port série");
    // An empty string means the plug fits the given kind and number of ports.
    EXPECT_EQ(panneau::plug_mismatch(named("serial-loop-b"), ConnectorKind::serial, 1), "");
}

}  // namespace
}  // namespace panneau_test
