// Which failures a device backend tells: once per device and kind, silent until the device has
// worked again or fails in another way.

#include "report_rule.hpp"

#include <cerrno>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "port_access.hpp"

namespace panneau_test {
namespace {

using panneau::FailureKind;
using panneau::ReportRule;

// One event on a device: a failure of kind `kind`, or a success when it has none.
struct Occurrence {
    std::string device;
    // A failure holds its kind; std::nullopt marks a success.
    std::optional<FailureKind> kind;
};

// Short builders keep the case rows on one line.
Occurrence failure(const std::string& p, FailureKind n) {
    return {p, n};
}
Occurrence success(const std::string& p) {
    return {p, std::nullopt};
}

struct Case {
    std::string name;
    std::vector<Occurrence> occurrences;
    // For each failure in order, whether it is told.
    std::vector<bool> told_ones;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class Reporting : public ::testing::TestWithParam<Case> {};

// A fresh ReportRule takes the occurrences in order. Only failures record whether failure()
// reports them, while successes just call success() for their device.
TEST_P(Reporting, TellsEachFailureOncePerDeviceAndKindUntilTheDeviceWorksAgain) {
    ReportRule rule;
    std::vector<bool> told_ones;
    for (const Occurrence& e : GetParam().occurrences) {
        if (e.kind) {
            told_ones.push_back(
                rule.failure(panneau::Failure{.kind = *e.kind, .device = e.device}));
        } else {
            // For the device named here, a success lets its next failure be told again, whatever
            // its kind.
            rule.success(e.device);
        }
    }
    EXPECT_EQ(told_ones, GetParam().told_ones);
}

// Two device paths make it possible to check that the rule's memory is kept per device.
const std::string usb = "/dev/ttyUSB0";
const std::string lpt = "/dev/parport0";
constexpr auto absent = FailureKind::absent;
constexpr auto permission = FailureKind::permission;
constexpr auto busy_ = FailureKind::busy_;
constexpr auto other = FailureKind::other;

// In the unplugged-adapter row, EIO and then ENOENT on the same device are expected to count as
// one event, so the second failure stays silent. In the last row, no failures means an empty told
// list.
INSTANTIATE_TEST_SUITE_P(
    Case, Reporting,
    ::testing::Values(
        Case{"FirstFailureOfADeviceIsTold", {failure(usb, absent)}, {true}},
        Case{"SameKindAgainStaysSilent",
             {failure(usb, absent), failure(usb, absent), failure(usb, absent)},
             {true, false, false}},
        Case{"UnpluggedAdapterEioThenEnoentOnReopeningAreOneEvent",
             {failure(usb, panneau::errno_kind(EIO)), failure(usb, panneau::errno_kind(ENOENT))},
             {true, false}},
        Case{"ASuccessInBetweenMakesTheSameKindToldAgain",
             {failure(usb, absent), success(usb), failure(usb, absent)},
             {true, true}},
        Case{"AnotherKindOnTheSameDeviceIsTold",
             {failure(lpt, busy_), failure(lpt, permission), failure(lpt, permission)},
             {true, true, false}},
        Case{"BackToTheFirstKindAfterAnotherOneIsToldAgain",
             {failure(lpt, busy_), failure(lpt, other), failure(lpt, busy_)},
             {true, true, true}},
        Case{"EachDeviceHasItsOwnMemory",
             {failure(usb, permission), failure(lpt, permission), failure(usb, permission)},
             {true, true, false}},
        Case{"ASuccessOfAnotherDeviceChangesNothing",
             {failure(usb, absent), success(lpt), failure(usb, absent)},
             {true, false}},
        Case{"SuccessesAloneTellNothing", {success(usb), success(usb)}, {}}),
    [](const ::testing::TestParamInfo<Case>& i) { return i.param.name; });

}  // namespace
}  // namespace panneau_test
