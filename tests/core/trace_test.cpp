// The trace decorators: one line per call, in order, flushed at once, every value passed through.

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "input_lamps.hpp"
#include "panel.hpp"
#include "port_access_stand_in.hpp"
#include "recorder.hpp"
#include "simulated_bench.hpp"
#include "trace.hpp"

namespace panneau_test {
namespace {

using panneau::Group;

// A string buffer that counts the flushes reaching it.
class CountingBuffer final : public std::stringbuf {
public:
    // Raised by each call to sync(), which is how a flush of the std::ostream built on this buffer
    // reaches it; Output::syncs() hands it to the tests, which compare it with the count of
    // newlines to show that each line was flushed.
    int syncs = 0;

protected:
    // The count goes up first, then the call is passed to std::stringbuf, so the text held in the
    // buffer is not altered by counting.
    int sync() override {
        ++syncs;
        return std::stringbuf::sync();
    }
};

// Reads what was written since the last look, and checks that every line came with its own
// flush.
class Output {
public:
    // Returns only the text appended since the previous call; read_value_ is the offset already
    // handed out. For example, if the buffer holds "A\n" the first call returns it and stores 2,
    // and once the buffer holds "A\nB\n" the next call returns "B\n".
    std::string fresh() {
        const std::string everything = buffer_store_.str();
        std::string r = everything.substr(read_value_);
        read_value_ = everything.size();
        return r;
    }
    // Counts every newline in the whole buffer, not just the fresh part, so it is a running total
    // to set against the running total of syncs.
    int lines_() const {
        const std::string everything = buffer_store_.str();
        return static_cast<int>(std::count(everything.begin(), everything.end(), '\n'));
    }
    int syncs() const { return buffer_store_.syncs; }
    std::ostream& stream() { return stream_; }

private:
    // Declared before stream_ so it is built first and stream_ can take its address, and it is
    // destroyed after stream_.
    CountingBuffer buffer_store_;
    std::ostream stream_{&buffer_store_};
    std::size_t read_value_ = 0;
};

// The panel on the simulated bench, every call traced.
class TraceOnBench : public ::testing::Test {
protected:
    // The device is opened on MSComm1 itself, not through the tracing unit, so this step leaves no
    // line; the first await("") shows that init_ports writes none either. Because the port starts
    // open, the first choisir_com reads "PortOpen -> true".
    TraceOnBench() {
        MSComm1.set_PortOpen(true);
        panneau.ports.init_ports();
    }

    // Each operation of the panel writes exactly `lines_`, each line flushed as it is written.
    void await(const std::string& lines_) {
        // fresh() compares only the new text, while syncs and lines are totals since construction,
        // so a line written without its flush keeps failing every later await.
        EXPECT_EQ(trace.fresh(), lines_);
        EXPECT_EQ(trace.syncs(), trace.lines_());
    }

    // Declared first because access and unit take trace.stream() when they are built, and members
    // are built in declaration order.
    Output trace;
    panneau::SimulatedBench bench;
    panneau::BenchPortAccess bench_port{bench};
    panneau::BenchSerialDevice MSComm1;
    // The panel is given these wrappers, not bench_port and MSComm1, so each port and device call
    // it makes writes a line before reaching the bench.
    panneau::TracingPortAccess access{bench_port, trace.stream()};
    panneau::TracingSerialDevice unit{MSComm1, trace.stream()};
    panneau::Panel panneau{access, unit, "/opt/panneau"};
};

TEST_F(TraceOnBench, WritesOneFlushedLinePerCallAndPassesEverythingThrough) {
    await("");

    // The bench answers 0x30 at 0x379. An ENTREE result is written with four hex digits, while the
    // line reads below use two.
    EXPECT_EQ(panneau.lamps.acquerir_parallele(), panneau::status_colours(0x30));
    await("ENTREE(0x379) -> 0x0030\n");

    // basculer only changes the panel's stored switches and makes no port call, so nothing is
    // traced until ecrire_groupe sends the group out.
    panneau.switches.basculer(Group::d7, 0);
    await("");
    panneau.switches.ecrire_groupe(Group::d7);
    await("SORTIE(0x01, 0x378)\n");
    EXPECT_EQ(bench.read_from(0x378), 0x01);

    panneau.lamps.acquerir_serie();
    await("CTS(0x3FE) -> 0x01\nDSR(0x3FE) -> 0x01\nRI(0x3FE) -> 0x01\nDCD(0x3FE) -> 0x01\n");

    // Writing 0x01 at 0x3FC changes what the bench returns on the four line reads at 0x3FE, as the
    // next await shows: CTS stays at 0x01 and the other three drop to 0x00.
    panneau.switches.basculer(Group::Inter1, 0);
    panneau.switches.ecrire_groupe(Group::Inter1);
    await("SORTIE(0x01, 0x3FC)\n");
    EXPECT_EQ(panneau.lamps.acquerir_serie(),
              (std::array<panneau::Colour, 4>{panneau::lamp_off, panneau::lamp_on, panneau::lamp_on,
                                              panneau::lamp_on}));
    await("CTS(0x3FE) -> 0x01\nDSR(0x3FE) -> 0x00\nRI(0x3FE) -> 0x00\nDCD(0x3FE) -> 0x00\n");

    panneau.ports.choisir_com(2);
    await("PortOpen -> true\nPortOpen = false\nCommPort = 2\n");
    EXPECT_FALSE(MSComm1.PortOpen());
    EXPECT_EQ(MSComm1.CommPort(), 2);

    panneau.ports.choisir_com(2);
    await("PortOpen -> false\nCommPort = 2\n");

    // choisir_lpt makes no port call; the next write of group d7 goes to 0x3BC instead of 0x378.
    panneau.ports.choisir_lpt(3);
    await("");
    panneau.switches.ecrire_groupe(Group::d7);
    await("SORTIE(0x01, 0x3BC)\n");
}

// On the recording stand-ins: exact arguments passed on, scripted results handed back, and the
// text of values the bench never gives.
class RecordedTrace : public ::testing::Test {
protected:
    Output trace;
    Log log_;
    RecordingPortAccess next_{log_};
    RecordingSerialDevice next_unit{log_};
    panneau::TracingPortAccess access{next_, trace.stream()};
    panneau::TracingSerialDevice unit{next_unit, trace.stream()};
};

TEST_F(RecordedTrace, PassesArgumentsAndResultsThroughUnchanged) {
    // A reply of -1 is written as 0xFFFF and 0x1FF as 0x01FF, so ENTREE results show as four hex
    // digits of the 16-bit value. The address -1 in the second SORTIE is likewise written as
    // 0xFFFF.
    next_.input_reply = -1;
    EXPECT_EQ(access.ENTREE(0x379), -1);
    next_.input_reply = 0x1FF;
    EXPECT_EQ(access.ENTREE(0x9), 0x1FF);
    // The four line reads take these replies in turn, and each is written with two hex digits: 255
    // becomes 0xFF and 16 becomes 0x10.
    next_.line_replies = {0x80, 0, 255, 16};
    EXPECT_EQ(access.CTS(0x2FE), 0x80);
    EXPECT_EQ(access.DSR(0x2FE), 0);
    EXPECT_EQ(access.RI(0x3EE), 255);
    EXPECT_EQ(access.DCD(0x3EE), 16);
    access.SORTIE(0xFF, 0x27A);
    access.SORTIE(0x00, -1);
    unit.set_PortOpen(true);
    EXPECT_TRUE(unit.PortOpen());
    unit.set_CommPort(3);

    EXPECT_EQ(log_, (Log{input(0x379), input(0x9), cts(0x2FE), dsr(0x2FE), ri(0x3EE), dcd(0x3EE),
                         output(0xFF, 0x27A), output(0x00, -1), set_PortOpen_(true),
                         read_PortOpen(), set_CommPort_(3)}));
    EXPECT_EQ(trace.fresh(),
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
    // Eleven calls give eleven lines, and each brought its own flush.
    EXPECT_EQ(trace.syncs(), 11);
}

// A backend and a device whose every call fails with the same error.
class FailingAccess final : public panneau_test::PortAccessStandIn {
public:
    explicit FailingAccess(std::string reason) : reason_(std::move(reason)) {}

protected:
    // fail_with is [[noreturn]], so this non-void override needs no return statement; whatever
    // call reaches answer ends in the same throw.
    std::int16_t answer(panneau::PortCall, std::int16_t, std::uint8_t) override { fail_with(); }

private:
    [[noreturn]] void fail_with() const { throw panneau::PortAccessError(reason_); }
    std::string reason_;
};

class FailingUnit final : public panneau::SerialDevice {
public:
    explicit FailingUnit(std::string reason) : reason_(std::move(reason)) {}

    // It is not void but ends in the [[noreturn]] throw, so it needs no return value.
    bool PortOpen() override { fail_with(); }
    void set_PortOpen(bool) override { fail_with(); }
    void set_CommPort(std::int16_t) override { fail_with(); }

private:
    [[noreturn]] void fail_with() const { throw panneau::PortAccessError(reason_); }
    std::string reason_;
};

struct FailureCase {
    const char* name;
    // Runs a single call on either the tracing port access or the tracing device. Each lambda uses
    // only the argument it needs.
    std::function<void(panneau::PortAccess&, panneau::SerialDevice&)> call;
    // The line of the same call had it succeeded, up to its result.
    const char* traced_call;
};

// Google Test uses this to print a parameter in failure messages; without it, the struct would be
// shown as raw bytes.
void PrintTo(const FailureCase& cas, std::ostream* os) {
    *os << cas.traced_call;
}

class TraceFailure : public ::testing::TestWithParam<FailureCase> {};

// A failed call writes one flushed line, the call and the reason, then throws the very same error
// on.
TEST_P(TraceFailure, WritesTheCallAndTheReasonThenThrowsOn) {
    const std::string reason = "ioperm(0x378, 3) : Operation not permitted";
    Output trace;
    FailingAccess next_{reason};
    FailingUnit next_unit{reason};
    panneau::TracingPortAccess access{next_, trace.stream()};
    panneau::TracingSerialDevice unit{next_unit, trace.stream()};

    try {
        GetParam().call(access, unit);
        ADD_FAILURE() << "the error was not thrown on";
    } catch (const panneau::PortAccessError& e) {
        EXPECT_EQ(std::string(e.what()), reason);
    }
    // The line is the call as it would have been traced, then " -> erreur : " and the reason, with
    // no result part.
    EXPECT_EQ(trace.fresh(), std::string(GetParam().traced_call) + " -> erreur : " + reason + "\n");
    // A fresh Output is made in each run, so the one failing call must account for the single
    // flush.
    EXPECT_EQ(trace.syncs(), 1);
}

// Each traced call is covered once, and set_PortOpen with both values; the last argument turns
// each case's name into the name of its test.
INSTANTIATE_TEST_SUITE_P(
    EachCall, TraceFailure,
    ::testing::Values(
        FailureCase{"SORTIE", [](auto& a, auto&) { a.SORTIE(0x01, 0x378); }, "SORTIE(0x01, 0x378)"},
        FailureCase{"ENTREE", [](auto& a, auto&) { a.ENTREE(0x379); }, "ENTREE(0x379)"},
        FailureCase{"CTS", [](auto& a, auto&) { a.CTS(0x3FE); }, "CTS(0x3FE)"},
        FailureCase{"DSR", [](auto& a, auto&) { a.DSR(0x2FE); }, "DSR(0x2FE)"},
        FailureCase{"RI", [](auto& a, auto&) { a.RI(0x3EE); }, "RI(0x3EE)"},
        FailureCase{"DCD", [](auto& a, auto&) { a.DCD(0x3FE); }, "DCD(0x3FE)"},
        FailureCase{"PortOpenRead", [](auto&, auto& d) { d.PortOpen(); }, "PortOpen"},
        FailureCase{"PortOpenSetTrue", [](auto&, auto& d) { d.set_PortOpen(true); },
                    "PortOpen = true"},
        FailureCase{"PortOpenSetFalse", [](auto&, auto& d) { d.set_PortOpen(false); },
                    "PortOpen = false"},
        FailureCase{"CommPort", [](auto&, auto& d) { d.set_CommPort(2); }, "CommPort = 2"}),
    [](const ::testing::TestParamInfo<FailureCase>& cas) { return std::string(cas.param.name); });

// A reason that spans several lines still makes one line of trace; the error keeps its text.
TEST(TraceFailureText, AReasonOnSeveralLinesStaysOnOneLine) {
    Output trace;
    FailingAccess next_{"ouverture de /dev/port\nrefusée"};
    panneau::TracingPortAccess access{next_, trace.stream()};
    EXPECT_THROW(access.SORTIE(0xFF, 0x27A), panneau::PortAccessError);
    // The newline inside the reason becomes a space in the trace, so each call keeps to one line.
    EXPECT_EQ(trace.fresh(), "SORTIE(0xFF, 0x27A) -> erreur : ouverture de /dev/port refusée\n");
}

// Calls that succeed around a failed one keep their usual lines.
TEST(TraceFailureText, SuccessfulCallsAroundAFailureKeepTheirLines) {
    Output trace;
    Log log_;
    RecordingPortAccess healthy{log_};
    FailingAccess failing{"EIO"};
    // Both wrappers write to the same stream, so their lines interleave in call order, and a
    // failure on one leaves the next line of the other intact.
    panneau::TracingPortAccess healthy_access{healthy, trace.stream()};
    panneau::TracingPortAccess failing_access{failing, trace.stream()};
    healthy_access.SORTIE(0x01, 0x378);
    EXPECT_THROW(failing_access.ENTREE(0x379), panneau::PortAccessError);
    healthy.input_reply = 0x30;
    EXPECT_EQ(healthy_access.ENTREE(0x379), 0x30);
    EXPECT_EQ(trace.fresh(),
              "SORTIE(0x01, 0x378)\nENTREE(0x379) -> erreur : EIO\nENTREE(0x379) -> 0x0030\n");
}

TEST(TraceText, AnyOperationNameIsWrittenWhole) {
    const std::string name(80, 'X');
    // trace_line builds the text of a line without its newline; an 80-character name comes out in
    // full, and the value 1 is written as 0x01.
    EXPECT_EQ(panneau::trace_line(name.c_str(), 0x3FE, 1), name + "(0x3FE) -> 0x01");
}

}  // namespace
}  // namespace panneau_test
