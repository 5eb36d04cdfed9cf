// Which failures a device backend tells: once per device and kind, silent until the device has
// worked again or fails in another way.

#include "signalement.hpp"

#include <cerrno>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "port_access.hpp"

namespace panneau_test {
namespace {

using panneau::NatureEchec;
using panneau::RegleSignalement;

// One event on a device: a failure of kind `nature`, or a success when it has none.
struct Evenement {
    // The device path; memory is kept per path, so two paths never share a remembered failure.
    std::string peripherique;
    // std::nullopt marks a success; any value marks a failure of that kind.
    std::optional<NatureEchec> nature;
};

// Builds a failure event for the given device.
Evenement echec(const std::string& p, NatureEchec n) {
    return {p, n};
}
// Builds a success event for the given device.
Evenement reussite(const std::string& p) {
    return {p, std::nullopt};
}

// A table row: its name, the events played in order, and the expected told flag for each failure
// only.
struct Cas {
    std::string nom;
    std::vector<Evenement> evenements;
    // For each failure in order, whether it is told.
    std::vector<bool> signales;
};

void PrintTo(const Cas& c, std::ostream* os) {
    *os << c.nom;
}

class Signalement : public ::testing::TestWithParam<Cas> {};

// A single RegleSignalement sees all of a row's events, so what one event returns depends on every
// earlier event.
TEST_P(Signalement, TellsEachFailureOncePerDeviceAndKindUntilTheDeviceWorksAgain) {
    RegleSignalement regle;
    std::vector<bool> signales;
    for (const Evenement& e : GetParam().evenements) {
        if (e.nature) {
            // echec returns whether this failure should be told; only these results are recorded.
            signales.push_back(regle.echec(e.peripherique, *e.nature));
        } else {
            // reussite returns nothing, so a success adds no entry to signales.
            regle.reussite(e.peripherique);
        }
    }
    EXPECT_EQ(signales, GetParam().signales);
}

// Two device paths, so that rows can check that memory is kept per device.
const std::string usb = "/dev/ttyUSB0";
const std::string lpt = "/dev/parport0";
constexpr auto absent = NatureEchec::absent;
constexpr auto permission = NatureEchec::permission;
constexpr auto occupe = NatureEchec::occupe;
constexpr auto autre = NatureEchec::autre;

// The rule remembers only the latest kind per device: a repeat is silent, another kind is told,
// and the first kind is told again after it. A success of that same device clears the memory.
// nature_errno must map EIO and ENOENT to one kind, because an unplugged adapter gives one of them
// and then the other.
INSTANTIATE_TEST_SUITE_P(
    Cas, Signalement,
    ::testing::Values(Cas{"FirstFailureOfADeviceIsTold", {echec(usb, absent)}, {true}},
                      Cas{"SameKindAgainStaysSilent",
                          {echec(usb, absent), echec(usb, absent), echec(usb, absent)},
                          {true, false, false}},
                      Cas{"UnpluggedAdapterEioThenEnoentOnReopeningAreOneEvent",
                          {echec(usb, panneau::nature_errno(EIO)),
                           echec(usb, panneau::nature_errno(ENOENT))},
                          {true, false}},
                      Cas{"ASuccessInBetweenMakesTheSameKindToldAgain",
                          {echec(usb, absent), reussite(usb), echec(usb, absent)},
                          {true, true}},
                      Cas{"AnotherKindOnTheSameDeviceIsTold",
                          {echec(lpt, occupe), echec(lpt, permission), echec(lpt, permission)},
                          {true, true, false}},
                      Cas{"BackToTheFirstKindAfterAnotherOneIsToldAgain",
                          {echec(lpt, occupe), echec(lpt, autre), echec(lpt, occupe)},
                          {true, true, true}},
                      Cas{"EachDeviceHasItsOwnMemory",
                          {echec(usb, permission), echec(lpt, permission), echec(usb, permission)},
                          {true, true, false}},
                      Cas{"ASuccessOfAnotherDeviceChangesNothing",
                          {echec(usb, absent), reussite(lpt), echec(usb, absent)},
                          {true, false}},
                      Cas{"SuccessesAloneTellNothing", {reussite(usb), reussite(usb)}, {}}),
    [](const ::testing::TestParamInfo<Cas>& i) { return i.param.nom; });

}  // namespace
}  // namespace panneau_test
