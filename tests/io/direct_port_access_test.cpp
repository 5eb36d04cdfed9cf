// Direct register access. The port device is a 64 KiB file made here, ioperm a recorder; the
// system's own ioperm is only asked (and here refused), never followed by an in or out.

#include "direct_port_access.hpp"
#include "port_file.hpp"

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

#include "failure_of.hpp"

namespace panneau {
namespace {

using panneau_test::failure_of;

// The same failure, but for what may differ from one call to the next.
void check_same_failure(const Failure& e, const Failure& first_one) {
    // Call, address, ioperm_last and to_report are not compared here.
    EXPECT_EQ(e.kind, first_one.kind);
    EXPECT_EQ(e.device, first_one.device);
    EXPECT_EQ(e.errnum, first_one.errnum);
    EXPECT_EQ(e.ioperm_first, first_one.ioperm_first);
    EXPECT_EQ(e.ioperm_errnum, first_one.ioperm_errnum);
}

// Every ioperm request, in order; refuses from request number `refusal` on (0 = the first) with
// `errnum`. It grants nothing for real: tests using it never let a granted access reach in/out.
struct FakeIoperm {
    struct Call {
        std::uint16_t range_start;
        std::uint16_t number;
        bool grant;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
    // A refusal of 0 refuses the very first grant request, since that request already counts as
    // one.
    std::size_t refusal = 0;
    int errnum = EPERM;

    // Each request is recorded before it is answered. Only grant requests are counted, and this
    // one is included, so with refusal 5 the first five grants get 0 and the sixth gets errnum.
    // Give-back requests (grant false) always get 0. The lambda captures this, so the FakeIoperm
    // must outlive any access holding it; every test declares it first.
    IopermRequest asked() {
        return [this](std::uint16_t range_start, std::uint16_t number, bool grant) {
            calls.push_back({range_start, number, grant});
            const auto asked_ones =
                std::count_if(calls.begin(), calls.end(), [](const Call& a) { return a.grant; });
            return grant && static_cast<std::size_t>(asked_ones) > refusal ? errnum : 0;
        };
    }
};

// Lets gtest print mismatching Call vectors: the range start in hex, the count in decimal and
// grant as 0 or 1.
std::ostream& operator<<(std::ostream& os, const FakeIoperm::Call& a) {
    return os << "{0x" << std::hex << a.range_start << std::dec << ", " << a.number << ", "
              << a.grant << "}";
}

// ---- the port device ----

using DevPort = PortFile;

TEST_F(DevPort, SortieWritesTheByteUnchangedAtItsAddressAndNowhereElse) {
    make();
    DirectPortAccess access(no_ioperm, path_);
    for (const std::uint16_t address : classic_addresses()) {
        // The byte is truncated to eight bits, so different addresses give different values. For
        // 0x378: 888*13+128 = 11672, which is 0x98. A write landing on the wrong address would
        // leave a gap.
        const auto value_ = static_cast<std::uint8_t>(address * 13 + 0x80);
        access.SORTIE(value_, a16(address));
        pending_bytes_[address] = value_;
    }
    EXPECT_EQ(gaps(), "");
}

TEST_F(DevPort, EntreeReturnsTheByteAtItsAddressZeroExtended) {
    const std::vector<std::uint16_t> addresses = classic_addresses();
    for (const std::uint16_t address : addresses) {
        // 0xFF - address wraps modulo 256; for 0x378 it gives 0x87.
        pending_bytes_[address] = static_cast<std::uint8_t>(0xFF - address);
    }
    // 0xFF and 0x80 have the top bit set, so a sign-extending read would return -1 or -128 instead
    // of 255 or 128. 0x00 covers the low end.
    pending_bytes_[0x379] = 0xFF;
    pending_bytes_[0x3BD] = 0x80;
    pending_bytes_[0x27A] = 0x00;
    make();
    DirectPortAccess access(no_ioperm, path_);
    for (const std::uint16_t address : addresses) {
        SCOPED_TRACE(address);
        EXPECT_EQ(access.ENTREE(a16(address)), std::int16_t{pending_bytes_[address]});
    }
}

TEST_F(DevPort, LineOperationsReadTheModemStatusRegisterAndGiveZeroWhileAsserted) {
    struct Case {
        std::uint8_t msr;
        std::uint8_t cts, dsr, ri, dcd;
    };
    // Bits 4 to 7 of the MSR drive CTS, DSR, RI and DCD; each gives 0 when its bit is set. For
    // 0xA5 (bits 7, 5, 2, 0), DCD and DSR are 0 while CTS and RI are 1.
    const Case table[] = {
        {0x00, 1, 1, 1, 1}, {0x10, 0, 1, 1, 1}, {0x20, 1, 0, 1, 1},
        {0x40, 1, 1, 0, 1}, {0x80, 1, 1, 1, 0}, {0xF0, 0, 0, 0, 0},
        {0x0F, 1, 1, 1, 1}, {0xA5, 1, 0, 1, 0}, {0x5A, 0, 1, 0, 1},
    };
    make();
    DirectPortAccess access(no_ioperm, path_);
    for (const PortRange& com : {classic_ranges[0], classic_ranges[1], classic_ranges[2]}) {
        // The register read is the one six past the range start, for example 0x3FE for a range at
        // 0x3F8.
        const auto msr = static_cast<std::uint16_t>(com.range_start + 6);
        for (const Case& c : table) {
            SCOPED_TRACE(::testing::Message()
                         << "MSR 0x" << std::hex << msr << " = 0x" << int{c.msr});
            // Every other register of the port holds the opposite byte.
            for (int i = 0; i < com.number; ++i) {
                // Filling every register with the complement first makes a read from any wrong
                // register flip the expected answers.
                set_lines(static_cast<std::uint16_t>(com.range_start + i),
                          static_cast<std::uint8_t>(~c.msr));
            }
            set_lines(msr, c.msr);
            EXPECT_EQ(access.CTS(a16(msr)), c.cts);
            EXPECT_EQ(access.DSR(a16(msr)), c.dsr);
            EXPECT_EQ(access.RI(a16(msr)), c.ri);
            EXPECT_EQ(access.DCD(a16(msr)), c.dcd);
        }
    }
    EXPECT_EQ(gaps(), "");
}

TEST_F(DevPort, AccessIsBoundAtTheFirstCallAndKeptForTheRun) {
    // Construction opens nothing; the device is only bound by the first operation, after make().
    DirectPortAccess access(no_ioperm, path_);  // nothing there yet
    make();
    access.SORTIE(0x42, 0x378);
    pending_bytes_[0x378] = 0x42;
    EXPECT_EQ(gaps(), "");

    // Another file put in its spot afterwards is not seen: the device opened first is kept.
    const std::string first_one = (folder_ / "premier").string();
    // The hard link keeps the file opened first reachable under another name once the rename
    // replaces path_.
    fs::create_hard_link(path_, first_one);
    const std::vector<std::uint8_t> stand_in(dev_port_size, 0x00);
    write_file((folder_ / "remplacant").string(), stand_in);
    // rename replaces path_ atomically with an all-zero file. The next write must still reach the
    // first file through the link, and the newcomer must stay all zero.
    fs::rename(folder_ / "remplacant", path_);
    access.SORTIE(0x43, 0x37A);
    pending_bytes_[0x37A] = 0x43;
    EXPECT_EQ(gaps(first_one, pending_bytes_), "");
    EXPECT_EQ(gaps(path_, stand_in), "");
}

TEST_F(DevPort, MissingDeviceFailsWithItsPathAndErrnoAndEveryLaterCallFailsTheSameUntold) {
    DirectPortAccess access(no_ioperm, path_);
    // No make() yet, so binding fails with ENOENT, and the failure is marked to be reported.
    const Failure e = failure_of([&] { access.SORTIE(0x01, 0x378); });
    EXPECT_EQ(e.kind, FailureKind::direct_binding);
    EXPECT_EQ(e.call, PortCall::SORTIE);
    EXPECT_EQ(e.address, 0x378);
    EXPECT_EQ(e.device, path_);
    EXPECT_EQ(e.errnum, ENOENT);
    EXPECT_TRUE(e.to_report);

    // The failure is kept: a device appearing later is not tried again, and is not told again.
    make();
    // Three different operations and addresses all get the first failure back, marked not to
    // report, even though the device now exists.
    for (const auto& call : std::vector<std::function<void()>>{[&] { access.SORTIE(0x01, 0x378); },
                                                               [&] { access.ENTREE(0x379); },
                                                               [&] { access.DCD(0x3FE); }}) {
        const Failure next_ = failure_of(call);
        check_same_failure(next_, e);
        EXPECT_FALSE(next_.to_report);
    }
    EXPECT_EQ(gaps(), "");
}

// ---- refused addresses, on both backends that can reach the stand-in ----

class RefusedAddress : public PortFile, public ::testing::WithParamInterface<bool> {};

// Refused addresses are checked before any binding. That is why the fake ioperm must stay unasked,
// the file untouched, and errnum 0.
TEST_P(RefusedAddress, EveryOperationRefusesItWithoutBindingOrTouchingThePorts) {
    // 0x7FFF, 0x8000 and 0xFFFF test the edge where a16 turns the address into the signed type the
    // operations take.
    const std::uint16_t refused[] = {0x0000, 0x0080, 0x02F7, 0x0300, 0x0377, 0x037B,
                                     0x027B, 0x03BB, 0x03BF, 0x03E7, 0x03F0, 0x03F7,
                                     0x0400, 0x7FFF, 0x8000, 0xFFFF};
    make();
    FakeIoperm ioperm;
    std::unique_ptr<PortAccess> access;
    // true gives the backend with a recording ioperm, false the one with no_ioperm; either one can
    // still reach the file.
    if (GetParam()) {
        access = std::make_unique<DirectPortAccess>(ioperm.asked(), path_);
    } else {
        access = std::make_unique<DirectPortAccess>(no_ioperm, path_);
    }
    const std::function<void(std::int16_t)> operations[] = {
        [&](std::int16_t a) { access->SORTIE(0xFF, a); },
        [&](std::int16_t a) { access->ENTREE(a); },
        [&](std::int16_t a) { access->CTS(a); },
        [&](std::int16_t a) { access->DSR(a); },
        [&](std::int16_t a) { access->RI(a); },
        [&](std::int16_t a) { access->DCD(a); },
    };
    for (const std::uint16_t address : refused) {
        for (std::size_t op = 0; op < std::size(operations); ++op) {
            SCOPED_TRACE(::testing::Message() << std::hex << address << ", operation " << op);
            const Failure e = failure_of([&] { operations[op](a16(address)); });
            EXPECT_EQ(e.kind, FailureKind::refused_address);
            EXPECT_EQ(e.address, a16(address));
            EXPECT_EQ(e.errnum, 0);
        }
    }
    EXPECT_EQ(gaps(), "");
    EXPECT_TRUE(ioperm.calls.empty());
}

// The parameter names become the instance suffixes, Direct and DevPort.
INSTANTIATE_TEST_SUITE_P(Backends, RefusedAddress, ::testing::Bool(),
                         [](const auto& cas) { return cas.param ? "Direct" : "DevPort"; });

// ---- ioperm ----

#if defined(__x86_64__) || defined(__i386__)
constexpr bool ioperm_exists = true;
#else
// Where ioperm does not exist, the tests skip or leave unchecked the ioperm_* fields of a failure.
constexpr bool ioperm_exists = false;
#endif

TEST(Ioperm, AsksForExactlyTheSixPortRangesAndGivesThemBackWhenOneIsRefused) {
    if (!ioperm_exists) {
        GTEST_SKIP() << "no ioperm on this architecture";
    }
    FakeIoperm ioperm;
    // The sixth grant request is refused, so the five ranges already granted must be given back.
    ioperm.refusal = 5;  // LPT3, the last
    ioperm.errnum = EINVAL;
    DirectPortAccess access(ioperm.asked(), "");
    const Failure e = failure_of([&] { access.bind(); });
    EXPECT_EQ(e.kind, FailureKind::direct_binding);
    EXPECT_EQ(e.ioperm_first, 0x3BC);
    EXPECT_EQ(e.ioperm_last, 0x3BE);
    EXPECT_EQ(e.ioperm_errnum, EINVAL);

    std::vector<FakeIoperm::Call> asked_ones, rendered;
    for (const PortRange& p : classic_ranges) {
        asked_ones.push_back({p.range_start, p.number, true});
        if (rendered.size() < 5) {
            rendered.push_back({p.range_start, p.number, false});
        }
    }
    // The count is asserted first: six requests in classic_ranges order plus five give-backs make
    // eleven calls. That guarantees begin()+6 is in range for the slices below.
    ASSERT_EQ(ioperm.calls.size(), asked_ones.size() + rendered.size());
    auto facts = ioperm.calls;
    EXPECT_EQ(std::vector(facts.begin(), facts.begin() + 6), asked_ones);
    // Given back in any order.
    const auto order = [](const auto& a, const auto& b) { return a.range_start < b.range_start; };
    // Both the recorded give-backs and the expected ones are sorted by range start, so any order
    // of release compares equal.
    std::sort(facts.begin() + 6, facts.end(), order);
    std::sort(rendered.begin(), rendered.end(), order);
    EXPECT_EQ(std::vector(facts.begin() + 6, facts.end()), rendered);
}

TEST(Ioperm, RefusalIsKeptWithoutAskingAgain) {
    FakeIoperm ioperm;
    // An empty device path and the default refusal of 0 make the very first grant request fail
    // with EPERM.
    DirectPortAccess access(ioperm.asked(), "");
    const Failure e = failure_of([&] { access.SORTIE(0x03, 0x3FC); });
    EXPECT_EQ(e.kind, FailureKind::direct_binding);
    EXPECT_EQ(e.call, PortCall::SORTIE);
    EXPECT_EQ(e.address, 0x3FC);
    if (ioperm_exists) {
        // The reported range is 0x3F8 to 0x3FF, the eight registers that contain the address asked
        // for.
        EXPECT_EQ(e.ioperm_first, 0x3F8);
        EXPECT_EQ(e.ioperm_last, 0x3FF);
        EXPECT_EQ(e.ioperm_errnum, EPERM);
    }
    const std::size_t calls = ioperm.calls.size();
    check_same_failure(failure_of([&] { access.CTS(0x3FE); }), e);
    check_same_failure(failure_of([&] { access.ENTREE(0x379); }), e);
    // The call count is unchanged, which shows the stored failure is returned without asking
    // ioperm again.
    EXPECT_EQ(ioperm.calls.size(), calls);
}

// The system's ioperm, refused here even to root: its refusal comes with the system's reason.
// Where it is granted, the test stops there and reaches no port.
TEST(Ioperm, TheSystemsRefusalBecomesAPortAccessErrorWithItsErrno) {
    DirectPortAccess access(system_ioperm, "");
    // If bind() does not throw, the test stops at the skip below without ever touching a port.
    try {
        access.bind();
    } catch (const PortAccessError& e) {
        EXPECT_EQ(e.failure().kind, FailureKind::direct_binding);
        EXPECT_NE(e.failure().ioperm_errnum, 0);
        // The message must name ioperm so a user can tell which step was refused.
        EXPECT_NE(std::string(e.what()).find("ioperm"), std::string::npos) << e.what();
        return;
    }
    GTEST_SKIP() << "ioperm is granted on this machine";
}

// ---- ioperm, else the port device ----

using Direct = PortFile;

TEST_F(Direct, FallsBackToThePortDeviceChosenAtTheFirstCallWhenIopermIsRefused) {
    FakeIoperm ioperm;
    // The device path is only resolved when binding; make() runs after construction and before the
    // first call.
    DirectPortAccess access(ioperm.asked(), path_);  // nothing there yet
    EXPECT_TRUE(ioperm.calls.empty());
    make();
    set_lines(0x3EE, 0x20);
    access.SORTIE(0x5A, 0x3EC);
    pending_bytes_[0x3EC] = 0x5A;
    // 0x3EE is 0x3E8 plus 6, its MSR. With bit 0x20 set, DSR reads as asserted, giving 0.
    EXPECT_EQ(access.DSR(0x3EE), 0);
    EXPECT_EQ(access.ENTREE(0x3EC), 0x5A);
    EXPECT_EQ(gaps(), "");
    // One call only: the first grant request is refused, so nothing needs giving back, and the
    // fallback asks nothing more.
    EXPECT_EQ(ioperm.calls.size(), 1U);
}

TEST_F(Direct, BothRefusalsAreToldTogetherOnceAndKept) {
    FakeIoperm ioperm;
    DirectPortAccess access(ioperm.asked(), path_);
    // Both the ioperm refusal and the missing device (ENOENT) end up in one Failure, reported
    // once.
    const Failure e = failure_of([&] { access.RI(0x2FE); });
    EXPECT_EQ(e.kind, FailureKind::direct_binding);
    EXPECT_EQ(e.call, PortCall::RI);
    if (ioperm_exists) {
        EXPECT_EQ(e.ioperm_errnum, EPERM);
        EXPECT_EQ(e.ioperm_first, 0x3F8);
    }
    EXPECT_EQ(e.device, path_);
    EXPECT_EQ(e.errnum, ENOENT);
    EXPECT_TRUE(e.to_report);

    const std::size_t calls = ioperm.calls.size();
    make();
    const Failure next_ = failure_of([&] { access.SORTIE(0x01, 0x278); });
    check_same_failure(next_, e);
    EXPECT_FALSE(next_.to_report);
    // An explicit bind() after a failed binding also returns the stored failure instead of
    // retrying.
    check_same_failure(failure_of([&] { access.bind(); }), e);
    EXPECT_EQ(ioperm.calls.size(), calls);
    EXPECT_EQ(gaps(), "");
}

// ---- privileges ----

// The calling thread's capability set `name` ("CapEff", "CapPrm", "CapBnd"), as a bit mask.
std::uint64_t capabilities(const std::string& name) {
    std::ifstream status("/proc/thread-self/status");
    std::string line_;
    while (std::getline(status, line_)) {
        // rfind with position 0 is a starts-with test, so "CapEff:" matches only at the start of a
        // line.
        if (line_.rfind(name + ":", 0) == 0) {
            // The value after the colon is parsed as hexadecimal; stoull skips the tab that
            // precedes it.
            return std::stoull(line_.substr(name.size() + 1), nullptr, 16);
        }
    }
    // A missing field counts as a test failure and reads as no capabilities.
    ADD_FAILURE() << "no " << name;
    return 0;
}

// 17 and 8 are the Linux capability numbers for CAP_SYS_RAWIO and CAP_SETPCAP.
constexpr std::uint64_t cap_sys_rawio = std::uint64_t{1} << 17;
constexpr std::uint64_t cap_setpcap = std::uint64_t{1} << 8;

TEST_F(DevPort, CapSysRawioIsGivenUpOnceTheDeviceIsOpen) {
    if ((capabilities("CapPrm") & cap_sys_rawio) == 0) {
        GTEST_SKIP() << "this process does not hold CAP_SYS_RAWIO";
    }
    // Dropping a capability from the bounding set needs CAP_SETPCAP, so CapBnd is only checked
    // when that capability is effective.
    const bool adjustable_bound = (capabilities("CapEff") & cap_setpcap) != 0;
    make();
    DirectPortAccess access(no_ioperm, path_);
    // The capability must still be held after construction, because opening the device happens at
    // the first call.
    EXPECT_NE(capabilities("CapEff") & cap_sys_rawio, 0U) << "given up before binding";
    // After the first call has opened the device, CAP_SYS_RAWIO must be gone from both the
    // effective and the permitted sets.
    access.SORTIE(0x00, 0x378);
    EXPECT_EQ(capabilities("CapEff") & cap_sys_rawio, 0U);
    EXPECT_EQ(capabilities("CapPrm") & cap_sys_rawio, 0U);
    if (adjustable_bound) {
        EXPECT_EQ(capabilities("CapBnd") & cap_sys_rawio, 0U);
    }
}

}  // namespace
}  // namespace panneau
