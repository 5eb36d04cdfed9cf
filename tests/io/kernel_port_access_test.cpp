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

#include "failure_of.hpp"
#include "fake_kernel.hpp"
#include "panel.hpp"
#include "simulated_bench.hpp"
#include "switch_groups.hpp"
#include "tty_serial_device.hpp"

namespace panneau {
namespace {

using panneau_test::FakeKernel;
using panneau_test::SeenIoctl;

// Tests the kernel-driver port backend on a FakeKernel holding three serial and three parallel
// devices that stand for COM1 to COM3 and LPT1 to LPT3. kernel_target maps each legacy port call
// and I/O address to a port index and register, or refuses it. The Calls sequences check that each
// call becomes the expected modem-line or ppdev ioctls and reads back what the fake's loopback
// plugs return. The fixture tests follow failures, each reported once until the device works again
// or fails another way: refused addresses, unplugged adapters, permission refusals, busy or slow
// claims and unknown ioctls. The last tests run TtySerialDevice on the same fake beside the line
// access.
const std::array<std::string, 3> com{"/dev/ttyUSB0", "/dev/ttyS1", "/dev/ttyACM0"};
// Parallel paths, in LPT order: index 0 is LPT1 at 0x378, index 1 LPT2 at 0x278, index 2 LPT3 at
// 0x3BC, as the Target rows show.
const std::array<std::string, 3> lpt{"/dev/parport0", "/dev/parport1", "/dev/parport2"};

// ---- the address of each call ----

struct TargetCase {
    std::string name;
    PortCall call;
    std::int16_t address;
    // Empty when the call must be refused; otherwise the first field is true for a serial port,
    // followed by the port index and the register.
    std::optional<KernelTarget> target;
};

// Names the row in gtest output instead of dumping its bytes.
void PrintTo(const TargetCase& c, std::ostream* os) {
    *os << c.name;
}

class Target : public ::testing::TestWithParam<TargetCase> {};

TEST_P(Target, EachCallAndAddressLandsOnItsPortAndRegisterOrNowhere) {
    EXPECT_EQ(kernel_target(GetParam().call, GetParam().address), GetParam().target);
}

constexpr auto mcr = Register::modem_control;
constexpr auto msr = Register::modem_status;
constexpr auto data = Register::data;
constexpr auto etat = Register::parallel_status;
constexpr auto control = Register::parallel_control;
constexpr auto SORTIE = PortCall::SORTIE;
constexpr auto ENTREE = PortCall::ENTREE;

// Serial rows add 4 (modem control) or 6 (modem status) to a COM base, parallel rows add 0 (data),
// 1 (status) or 2 (control) to an LPT base. Example: 0x2FC is COM2 base 0x2F8 plus 4, so it maps
// to port 1, modem control. 0x3BD is LPT3 base 0x3BC plus 1, so it maps to port 2, status. Only
// SORTIE may write modem control, data and control, and only ENTREE may read status.
INSTANTIATE_TEST_SUITE_P(
    Addresses, Target,
    ::testing::Values(
        TargetCase{"SortieCom1Plus4", SORTIE, 0x3FC, KernelTarget{true, 0, mcr}},
        TargetCase{"SortieCom2Plus4", SORTIE, 0x2FC, KernelTarget{true, 1, mcr}},
        TargetCase{"SortieCom3Plus4", SORTIE, 0x3EC, KernelTarget{true, 2, mcr}},
        TargetCase{"CtsCom1Plus6", PortCall::CTS, 0x3FE, KernelTarget{true, 0, msr}},
        TargetCase{"DsrCom2Plus6", PortCall::DSR, 0x2FE, KernelTarget{true, 1, msr}},
        TargetCase{"RiCom3Plus6", PortCall::RI, 0x3EE, KernelTarget{true, 2, msr}},
        TargetCase{"DcdCom1Plus6", PortCall::DCD, 0x3FE, KernelTarget{true, 0, msr}},
        TargetCase{"SortieLpt1Plus0", SORTIE, 0x378, KernelTarget{false, 0, data}},
        TargetCase{"SortieLpt2Plus2", SORTIE, 0x27A, KernelTarget{false, 1, control}},
        TargetCase{"EntreeLpt3Plus1", ENTREE, 0x3BD, KernelTarget{false, 2, etat}},
        TargetCase{"SortieLpt3Plus0", SORTIE, 0x3BC, KernelTarget{false, 2, data}},
        TargetCase{"EntreeLpt1Plus1", ENTREE, 0x379, KernelTarget{false, 0, etat}},
        // Refused: every other call on these registers, other registers, other addresses.
        TargetCase{"SortieCom1Plus6Refused", SORTIE, 0x3FE, std::nullopt},
        TargetCase{"SortieCom1DataRegisterRefused", SORTIE, 0x3F8, std::nullopt},
        TargetCase{"SortieLpt1StatusRefused", SORTIE, 0x379, std::nullopt},
        TargetCase{"EntreeCom1Plus6Refused", ENTREE, 0x3FE, std::nullopt},
        TargetCase{"EntreeCom1Plus4Refused", ENTREE, 0x3FC, std::nullopt},
        TargetCase{"EntreeLpt1DataRefused", ENTREE, 0x378, std::nullopt},
        TargetCase{"EntreeLpt1ControlRefused", ENTREE, 0x37A, std::nullopt},
        TargetCase{"CtsLpt1StatusRefused", PortCall::CTS, 0x379, std::nullopt},
        TargetCase{"CtsCom1Plus4Refused", PortCall::CTS, 0x3FC, std::nullopt},
        TargetCase{"SortieLpt1Plus3Refused", SORTIE, 0x37B, std::nullopt},
        TargetCase{"SortieUnknownAddressRefused", SORTIE, 0x1234, std::nullopt},
        TargetCase{"EntreeNegativeAddressRefused", ENTREE, -1, std::nullopt}),
    [](const ::testing::TestParamInfo<TargetCase>& i) { return i.param.name; });

// ---- the backend on the fake kernel ----

using panneau_test::failure_of;

class Kernel : public ::testing::Test {
protected:
    // Serial devices are registered as owned by group dialout and parallel ones by lp; the
    // permission tests expect those names back in the failure.
    Kernel() {
        for (const std::string& c : com) {
            kernel.add(c, FakeKernel::Kind::serial, "dialout");
        }
        for (const std::string& l : lpt) {
            kernel.add(l, FakeKernel::Kind::parallel, "lp");
        }
        // The same rule object is handed to this backend, the mixed backend and each serial device
        // built in these tests.
        access.emplace(com, lpt, rule, kernel, std::chrono::milliseconds(50));
    }

    // The ioctls since the last call, then forgets them.
    std::vector<SeenIoctl> ioctls() {
        auto seen_ones = kernel.ioctls();
        kernel.forget_ioctls();
        return seen_ones;
    }

    FakeKernel kernel;
    ReportRule rule;
    // Held in an optional so it is built after the fake devices exist and can be destroyed early
    // with reset.
    std::optional<KernelPortAccess> access;
};

// value_ defaults to 0 for requests that carry no argument, such as TIOCMGET, PPCLAIM and
// PPRSTATUS, so those rows match only if the fake records 0 for them.
SeenIoctl seen(const std::string& path, unsigned long request, int value_ = 0) {
    return {path, request, value_};
}

// One call of a sequence, the ioctls it must make and what it must return.
struct Step {
    std::function<int(PortAccess&)> call;
    std::vector<SeenIoctl> ioctls;
    // Expected return; output steps return 0 from their own lambda, so for them only the ioctls
    // are checked.
    int result_ = 0;
};

struct CallCase {
    std::string name;
    std::vector<Step> steps;
};

void PrintTo(const CallCase& c, std::ostream* os) {
    *os << c.name;
}

Step output(std::uint8_t v, std::int16_t a, std::vector<SeenIoctl> ioctls) {
    return {[v, a](PortAccess& p) {
                p.SORTIE(v, a);
                return 0;
            },
            std::move(ioctls)};
}
Step input(std::int16_t a, std::vector<SeenIoctl> ioctls, int result_) {
    return {[a](PortAccess& p) { return p.ENTREE(a); }, std::move(ioctls), result_};
}
// Takes a pointer to one of the PortAccess line readers, which all take an address and return a
// byte, so one helper serves CTS, DSR, RI and DCD.
Step line_(std::uint8_t (PortAccess::*op)(std::int16_t), std::int16_t a,
           std::vector<SeenIoctl> ioctls, int result_) {
    return {[op, a](PortAccess& p) { return (p.*op)(a); }, std::move(ioctls), result_};
}

// Combines the fixture with a parameter, so each sequence runs on a fresh fake kernel and backend.
class Calls : public Kernel, public ::testing::WithParamInterface<CallCase> {};

TEST_P(Calls, EachCallIsOneIoctlPerLineOrRegisterAndReadsThePlug) {
    int n = 0;
    for (const Step& e : GetParam().steps) {
        // The step index labels any failure, since one row holds several steps.
        SCOPED_TRACE("step " + std::to_string(n++));
        EXPECT_EQ(e.call(*access), e.result_);
        // ioctls() also clears the record, so each step is compared only with the requests it
        // caused itself.
        EXPECT_EQ(ioctls(), e.ioctls);
    }
}

// usb is COM1 and acm COM3; lp0 to lp2 are LPT1 to LPT3. All are references into the arrays above.
const std::string& usb = com[0];
const std::string& acm = com[2];
const std::string& lp0 = lpt[0];
const std::string& lp1 = lpt[1];
const std::string& lp2 = lpt[2];

// Bit 0 of modem control is DTR and bit 1 RTS. Example: 0x01 raises DTR with TIOCMBIS and lowers
// RTS with TIOCMBIC, 0x03 needs one BIS and 0x00 one BIC, and 0xFC has both low bits clear, so its
// upper bits change nothing. The plug wires DTR to DSR, RI and DCD and RTS to CTS, and a line
// reads 0 while driven, 1 otherwise. With DTR up and RTS down, CTS is 1 and DSR 0. Parallel ports
// are claimed once on first use; then each register access is one ioctl.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Calls,
    ::testing::Values(
        CallCase{
            "DtrOnRtsOffIsOneBisAndOneBic",
            {output(0x01, 0x3FC, {seen(usb, TIOCMBIS, TIOCM_DTR), seen(usb, TIOCMBIC, TIOCM_RTS)}),
             line_(&PortAccess::DSR, 0x3FE, {seen(usb, TIOCMGET)}, 0),
             line_(&PortAccess::CTS, 0x3FE, {seen(usb, TIOCMGET)}, 1)}},
        CallCase{"BothOnIsOneBisBothOffOneBic",
                 {output(0x03, 0x3EC, {seen(acm, TIOCMBIS, TIOCM_DTR | TIOCM_RTS)}),
                  line_(&PortAccess::CTS, 0x3EE, {seen(acm, TIOCMGET)}, 0),
                  output(0x00, 0x3EC, {seen(acm, TIOCMBIC, TIOCM_DTR | TIOCM_RTS)}),
                  line_(&PortAccess::CTS, 0x3EE, {seen(acm, TIOCMGET)}, 1),
                  line_(&PortAccess::RI, 0x3EE, {seen(acm, TIOCMGET)}, 1)}},
        CallCase{"OtherModemControlBitsAreIgnored",
                 {output(0xFC, 0x3FC, {seen(usb, TIOCMBIC, TIOCM_DTR | TIOCM_RTS)}),
                  output(0xFE, 0x3FC,
                         {seen(usb, TIOCMBIS, TIOCM_RTS), seen(usb, TIOCMBIC, TIOCM_DTR)})}},
        CallCase{
            "DtrLightsDsrRiAndDcdRtsLightsCts",
            {output(0x01, 0x3FC, {seen(usb, TIOCMBIS, TIOCM_DTR), seen(usb, TIOCMBIC, TIOCM_RTS)}),
             line_(&PortAccess::CTS, 0x3FE, {seen(usb, TIOCMGET)}, 1),
             line_(&PortAccess::DSR, 0x3FE, {seen(usb, TIOCMGET)}, 0),
             line_(&PortAccess::RI, 0x3FE, {seen(usb, TIOCMGET)}, 0),
             line_(&PortAccess::DCD, 0x3FE, {seen(usb, TIOCMGET)}, 0),
             output(0x02, 0x3FC, {seen(usb, TIOCMBIS, TIOCM_RTS), seen(usb, TIOCMBIC, TIOCM_DTR)}),
             line_(&PortAccess::CTS, 0x3FE, {seen(usb, TIOCMGET)}, 0),
             line_(&PortAccess::DCD, 0x3FE, {seen(usb, TIOCMGET)}, 1)}},
        CallCase{"FirstParallelUseClaimsOnceThenOneIoctlPerRegister",
                 {output(0x5A, 0x378, {seen(lp0, PPCLAIM), seen(lp0, PPWDATA, 0x5A)}),
                  output(0x01, 0x378, {seen(lp0, PPWDATA, 0x01)}),
                  output(0x0B, 0x37A, {seen(lp0, PPWCONTROL, 0x0B)}),
                  input(0x379, {seen(lp0, PPRSTATUS)}, 0x88)}},
        CallCase{"FreshClaimLoadsControlWith0x0CUntilTheFirstControlWrite",
                 {input(0x279, {seen(lp1, PPCLAIM), seen(lp1, PPRSTATUS)}, 0xF0),
                  output(0x00, 0x27A, {seen(lp1, PPWCONTROL, 0x00)}),
                  input(0x279, {seen(lp1, PPRSTATUS)}, 0x30)}},
        CallCase{"ControlWrittenAsIsEachPinThroughThePlug",
                 {output(0x01, 0x3BE, {seen(lp2, PPCLAIM), seen(lp2, PPWCONTROL, 0x01)}),
                  input(0x3BD, {seen(lp2, PPRSTATUS)}, 0x20),
                  output(0x02, 0x3BE, {seen(lp2, PPWCONTROL, 0x02)}),
                  input(0x3BD, {seen(lp2, PPRSTATUS)}, 0x10),
                  output(0x04, 0x3BE, {seen(lp2, PPWCONTROL, 0x04)}),
                  input(0x3BD, {seen(lp2, PPRSTATUS)}, 0x70),
                  output(0x08, 0x3BE, {seen(lp2, PPWCONTROL, 0x08)}),
                  input(0x3BD, {seen(lp2, PPRSTATUS)}, 0xB0),
                  output(0x01, 0x3BC, {seen(lp2, PPWDATA, 0x01)}),
                  input(0x3BD, {seen(lp2, PPRSTATUS)}, 0xB8)}}),
    [](const ::testing::TestParamInfo<CallCase>& i) { return i.param.name; });

// Five rounds on COM1 and LPT1 show each file stays open and claimed across calls, while COM2,
// never addressed, is never opened. Serial devices open non-blocking without becoming a
// controlling tty. No TIOCMSET appears, so lines change only through BIS and BIC.
TEST_F(Kernel, EachDeviceIsOpenedOnceWithItsFlagsAndNeverWithTiocmset) {
    for (int i = 0; i < 5; ++i) {
        access->SORTIE(static_cast<std::uint8_t>(i), 0x3FC);
        access->CTS(0x3FE);
        access->SORTIE(static_cast<std::uint8_t>(i), 0x378);
        access->ENTREE(0x379);
    }
    EXPECT_EQ(kernel.openings(usb), 1);
    EXPECT_EQ(kernel.openings(lp0), 1);
    EXPECT_EQ(kernel.openings(com[1]), 0);
    EXPECT_EQ(kernel.open_flags(usb), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_EQ(kernel.open_flags(lp0), O_RDWR | O_CLOEXEC);
    int claims = 0;
    for (const SeenIoctl& i : kernel.ioctls()) {
        EXPECT_NE(i.request, static_cast<unsigned long>(TIOCMSET));
        claims += i.request == static_cast<unsigned long>(PPCLAIM) ? 1 : 0;
    }
    EXPECT_EQ(claims, 1);
}

// Refusal comes before any open. ENTREE on LPT1 data is reported the first time but not on an
// identical repeat, while a different call or address is reported anew.
TEST_F(Kernel, RefusedCallsTouchNoDeviceAndAreToldOncePerCall) {
    const Failure e = failure_of([&] { access->ENTREE(0x378); });
    EXPECT_EQ(e.kind, FailureKind::refused_address);
    EXPECT_EQ(e.call, PortCall::ENTREE);
    EXPECT_EQ(e.address, 0x378);
    EXPECT_TRUE(e.to_report);
    EXPECT_FALSE(failure_of([&] { access->ENTREE(0x378); }).to_report);
    EXPECT_TRUE(failure_of([&] { access->SORTIE(0, 0x3F8); }).to_report);
    EXPECT_TRUE(failure_of([&] { access->DCD(0x2F8); }).to_report);
    for (const std::string& c : com) {
        EXPECT_EQ(kernel.openings(c), 0);
    }
    for (const std::string& l : lpt) {
        EXPECT_EQ(kernel.openings(l), 0);
    }
    EXPECT_TRUE(kernel.ioctls().empty());
}

// The whole panel on this backend shows what it shows on the simulated bench, once each register
// has been written.
TEST_F(Kernel, ThePanelShowsTheLampsOfTheBenchOnceEachRegisterIsWritten) {
    SimulatedBench bench;
    BenchPortAccess bench_access(bench);
    BenchSerialDevice on_bench;
    BenchSerialDevice on_kernel;
    Panel p_bench(bench_access, on_bench, "/opt");
    Panel p_kernel(*access, on_kernel, "/opt");
    // Both panels get the same init and then the same clicks, so any difference in lamps comes
    // from the backend.
    for (Panel* p : {&p_bench, &p_kernel}) {
        p->ports.init_ports();
    }
    const auto compare_to = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(p_kernel.lamps.acquerir_serie(), p_bench.lamps.acquerir_serie());
        EXPECT_EQ(p_kernel.lamps.acquerir_parallele(), p_bench.lamps.acquerir_parallele());
    };
    // Toggles one switch of a group, then writes that group's whole register, on both panels in
    // turn.
    const auto click = [&](Group g, int i) {
        for (Panel* p : {&p_bench, &p_kernel}) {
            p->switches.basculer(g, i);
            p->switches.ecrire_groupe(g);
        }
    };
    // Per the trace texts, Inter1 switches 0 and 1 drive DTR and RTS, inter3 the parallel control
    // pins and d7 the data bits.
    click(Group::Inter1, 0);
    click(Group::inter3, 2);
    click(Group::d7, 0);
    compare_to("DTR, INIT and D0 on");
    click(Group::Inter1, 1);
    click(Group::inter3, 3);
    compare_to("RTS and SELECT IN* on too");
    click(Group::Inter1, 0);
    click(Group::inter3, 0);
    click(Group::inter3, 1);
    click(Group::d7, 0);
    compare_to("DTR and D0 off, STROBE* and AUTO FEED* on");
    // Changing ports moves the writes onto COM3 and LPT2, so the last comparison checks that the
    // port choice reaches other kernel devices too.
    for (Panel* p : {&p_bench, &p_kernel}) {
        p->ports.choisir_com(3);
        p->ports.choisir_lpt(2);
    }
    click(Group::Inter1, 0);
    click(Group::inter3, 0);
    click(Group::d7, 0);
    compare_to("on COM3 and LPT2");
}

// The first write opens COM1. After unplugging, the next call fails as absent with EIO, is
// reported, and the dead file is closed.
TEST_F(Kernel, AnUnpluggedAdapterIsToldOnceClosedAndTakenUpAgainWhenPluggedBack) {
    access->SORTIE(0x01, 0x3FC);
    ASSERT_EQ(kernel.open_ones(usb), 1);

    kernel.unplug(usb);
    Failure e = failure_of([&] { access->CTS(0x3FE); });
    EXPECT_EQ(e.kind, FailureKind::absent);
    EXPECT_EQ(e.call, PortCall::CTS);
    EXPECT_EQ(e.address, 0x3FE);
    EXPECT_EQ(e.device, usb);
    EXPECT_EQ(e.errnum, EIO);
    EXPECT_TRUE(e.to_report);
    EXPECT_EQ(kernel.open_ones(usb), 0) << "the dead file is closed";

    // Reopening fails with ENOENT: the same event, not told again.
    e = failure_of([&] { access->SORTIE(0x03, 0x3FC); });
    EXPECT_EQ(e.errnum, ENOENT);
    EXPECT_FALSE(e.to_report);
    EXPECT_FALSE(failure_of([&] { access->DSR(0x3FE); }).to_report);
    EXPECT_EQ(kernel.openings(usb), 1) << "a missing device opens nothing";

    // After replugging, the next call reopens the device, making a second opening. CTS reads 0
    // because 0x03 raised RTS.
    kernel.replug(usb);
    access->SORTIE(0x03, 0x3FC);
    EXPECT_EQ(access->CTS(0x3FE), 0);
    EXPECT_EQ(kernel.openings(usb), 2);

    // It worked again: the next unplugging is told again.
    kernel.unplug(usb);
    EXPECT_TRUE(failure_of([&] { access->CTS(0x3FE); }).to_report);
}

// A permission failure carries the owning group registered with the fake. Unlike refused
// addresses, a later failure on the same device stays silent even for a different call.
TEST_F(Kernel, APermissionRefusalNamesTheOwningGroupOnceUntilItIsGranted) {
    kernel.refuse_open(lp1, EACCES);
    Failure e = failure_of([&] { access->SORTIE(0x01, 0x278); });
    EXPECT_EQ(e.kind, FailureKind::permission);
    EXPECT_EQ(e.errnum, EACCES);
    EXPECT_EQ(e.device, lp1);
    ASSERT_TRUE(e.access);
    EXPECT_EQ(e.access->group, "lp");
    EXPECT_TRUE(e.to_report);
    EXPECT_FALSE(failure_of([&] { access->ENTREE(0x279); }).to_report);

    // Another device fails on its own account.
    kernel.refuse_open(com[1], EPERM);
    e = failure_of([&] { access->RI(0x2FE); });
    ASSERT_TRUE(e.access);
    EXPECT_EQ(e.access->group, "dialout");
    EXPECT_TRUE(e.to_report);

    // refuse_open with 0 lifts the refusal; status reads 0xF0 as in the fresh-claim row, so the
    // open now works.
    kernel.refuse_open(lp1, 0);
    EXPECT_EQ(access->ENTREE(0x279), 0xF0);
    // Another kind of failure on the same device is told.
    kernel.unplug(lp1);
    EXPECT_TRUE(failure_of([&] { access->ENTREE(0x279); }).to_report);
}

// A claim refused with EBUSY names the holder given to the fake, and the file is closed, so each
// retry opens again. Openings end at 3: the first attempt, the silent retry and the successful
// one.
TEST_F(Kernel, ABusyPortRefusingTheClaimNamesItsHolderAndIsTriedAgain) {
    kernel.refuse_claim(lp0, EBUSY, "lp0");
    Failure e = failure_of([&] { access->SORTIE(0x01, 0x378); });
    EXPECT_EQ(e.kind, FailureKind::busy_);
    EXPECT_EQ(e.errnum, EBUSY);
    EXPECT_EQ(e.holder, "lp0");
    EXPECT_TRUE(e.to_report);
    EXPECT_EQ(kernel.open_ones(lp0), 0) << "closed after the refused claim";
    EXPECT_FALSE(failure_of([&] { access->SORTIE(0x01, 0x378); }).to_report);

    kernel.refuse_claim(lp0, 0);
    access->SORTIE(0x01, 0x378);
    EXPECT_EQ(access->ENTREE(0x379), 0xF8);
    EXPECT_EQ(kernel.openings(lp0), 3);
}

// A claim still pending when the wait ends is reported busy with errnum 0. The file stays open and
// the same claim keeps waiting, so after release one opening and one PPCLAIM cover everything.
TEST_F(Kernel, AClaimThatDoesNotComeInTimeFailsAsBusyAndIsTakenWhenThePortIsLetGo) {
    kernel.hold_port(lp2, "lp2");
    Failure e = failure_of([&] { access->SORTIE(0x04, 0x3BE); });
    EXPECT_EQ(e.kind, FailureKind::busy_);
    EXPECT_EQ(e.errnum, 0) << "no errno: the claim is still waiting";
    EXPECT_EQ(e.holder, "lp2");
    EXPECT_TRUE(e.to_report);
    EXPECT_EQ(kernel.claims_in_progress(), 1);

    // Still held: the same claim goes on waiting, silently, on the same file.
    EXPECT_FALSE(failure_of([&] { access->ENTREE(0x3BD); }).to_report);
    EXPECT_EQ(kernel.claims_in_progress(), 1);

    kernel.release(lp2);
    access->SORTIE(0x04, 0x3BE);
    // 0x70 matches the status read after control 0x04 in the ControlWrittenAsIs row, so the
    // control write took effect once the claim came through.
    EXPECT_EQ(access->ENTREE(0x3BD), 0x70);
    EXPECT_EQ(kernel.openings(lp2), 1);
    int claims = 0;
    for (const SeenIoctl& i : kernel.ioctls()) {
        claims += i.request == static_cast<unsigned long>(PPCLAIM) ? 1 : 0;
    }
    EXPECT_EQ(claims, 1);
}

// Destroying the backend while its claim waits leaves the claim pending in the fake, with the
// count still 1. The final release lets that claim finish.
TEST_F(Kernel, ABackendEndingWhileAClaimWaitsLeavesTheClaimToItself) {
    kernel.hold_port(lp0, "lp0");
    EXPECT_EQ(failure_of([&] { access->SORTIE(0x01, 0x378); }).kind, FailureKind::busy_);
    access.reset();
    EXPECT_EQ(kernel.claims_in_progress(), 1);
    kernel.release(lp0);
}

TEST_F(Kernel, AnIoctlTheDeviceDoesNotKnowIsToldAsAnotherKind) {
    // A parallel device given for a COM port: ppdev knows no modem-line ioctl.
    KernelPortAccess mixed({lp0, lp1, lp2}, lpt, rule, kernel);
    // CTS on COM1 reaches lp0 as TIOCMGET. ppdev answers EINVAL, which is reported with kind
    // other.
    const Failure e = failure_of([&] { mixed.CTS(0x3FE); });
    EXPECT_EQ(e.kind, FailureKind::other);
    EXPECT_EQ(e.errnum, EINVAL);
    EXPECT_TRUE(e.to_report);
}

// ---- the serial device on the devices of the command line ----

TEST_F(Kernel, TheSerialDeviceOpensTheChosenTtyBesideTheLineAccessAndSharesItsFailures) {
    // Built from the same COM list; with no port chosen, opening it opens usb, the first entry.
    TtySerialDevice MSComm1(serial_port_paths(com), &rule, kernel);
    MSComm1.set_PortOpen(true);
    EXPECT_EQ(kernel.openings(usb), 1);
    EXPECT_EQ(kernel.open_flags(usb), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);

    // Neither locks the other out; the lines stay as the line access set them while it holds
    // the tty, whatever the serial device does.
    access->SORTIE(0x01, 0x3FC);
    // Two open files on the same tty: the line access opens its own beside the serial device's.
    EXPECT_EQ(kernel.open_ones(usb), 2);
    MSComm1.set_PortOpen(false);
    // Closing the serial device leaves DTR raised as SORTIE 0x01 set it, so DSR still reads 0.
    EXPECT_TRUE(kernel.dtr(usb));
    EXPECT_EQ(access->DSR(0x3FE), 0);

    // A failure of the serial device on a device counts for the line access too.
    MSComm1.set_PortOpen(true);
    kernel.unplug(acm);
    // Switching to COM3 while open tries the unplugged acm. The failure names CommPort as its call
    // and is reported, and the line access's next failure on acm is then silent.
    Failure e = failure_of([&] { MSComm1.set_CommPort(3); });
    EXPECT_EQ(e.call, PortCall::CommPort);
    EXPECT_EQ(e.device, acm);
    EXPECT_TRUE(e.to_report);
    EXPECT_FALSE(failure_of([&] { access->SORTIE(0x01, 0x3EC); }).to_report);
    kernel.replug(acm);
    // After replugging, going to COM1 and back to COM3 opens acm only once, because the failed
    // attempt opened nothing.
    MSComm1.set_CommPort(1);
    MSComm1.set_CommPort(3);
    EXPECT_EQ(kernel.openings(acm), 1);

    // The open at start-up is always marked to be told: the window only logs it.
    TtySerialDevice other(serial_port_paths({"/dev/absent", "", ""}), &rule, kernel);
    EXPECT_TRUE(failure_of([&] { other.set_PortOpen(true); }).to_report);
    EXPECT_TRUE(failure_of([&] { other.set_PortOpen(true); }).to_report);
}

// Switching an open serial device to a refused COM2 reports dialout, the group the fake gave
// serial devices.
TEST_F(Kernel, TheSerialDeviceNamesTheGroupWhenRefused) {
    kernel.refuse_open(com[1], EACCES);
    TtySerialDevice MSComm1(serial_port_paths(com), &rule, kernel);
    MSComm1.set_PortOpen(true);
    const Failure e = failure_of([&] { MSComm1.set_CommPort(2); });
    EXPECT_EQ(e.kind, FailureKind::permission);
    ASSERT_TRUE(e.access);
    EXPECT_EQ(e.access->group, "dialout");
}

}  // namespace
}  // namespace panneau
