// Port selection: which registers every operation reaches after start-up and after each choice,
// and what choisir_com asks of the serial device.

#include <climits>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recorder.hpp"

namespace panneau_test {
namespace {

using panneau::Group;

class PortMapTest : public RecordedPanel {
protected:
    // One write of each group (each with its switch 0 on) and both acquisitions.
    void touch_each_register() {
        click(Group::d7, 0);
        click(Group::inter3, 0);
        click(Group::Inter1, 0);
        panneau.lamps.acquerir_parallele();
        panneau.lamps.acquerir_serie();
    }
};

TEST_F(PortMapTest, StartsOnLpt1AndCom1WithoutTouchingDeviceOrPorts) {
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(panneau.ports.adr_lpt(), 0x378);
    EXPECT_EQ(panneau.ports.adr_com(), 0x3F8);

    touch_each_register();

    EXPECT_EQ(log_, (Log{output(0x01, 0x378), output(0x01, 0x37A), output(0x01, 0x3FC),
                         input(0x379), cts(0x3FE), dsr(0x3FE), ri(0x3FE), dcd(0x3FE)}));
}

// After choosing one port, every later write and read of that port goes to its registers, the
// other kind of port keeps its default.
struct PortCase {
    std::string name;
    bool lpt;
    int n;
    std::int16_t adr_lpt, adr_com;
    // Where touch_each_register then goes: data, control, modem control, status, modem status.
    std::int16_t data, control, modem_control, etat, modem_status;
};

void PrintTo(const PortCase& c, std::ostream* os) {
    *os << c.name;
}

class PortChoice : public PortMapTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PortChoice, MovesEveryLaterAccessToTheChosenPortsRegisters) {
    const PortCase& c = GetParam();
    if (c.lpt) {
        panneau.ports.choisir_lpt(c.n);
        EXPECT_TRUE(log_.empty()) << "choisir_lpt touches neither device nor ports";
    } else {
        panneau.ports.choisir_com(c.n);
    }
    EXPECT_EQ(panneau.ports.adr_lpt(), c.adr_lpt);
    EXPECT_EQ(panneau.ports.adr_com(), c.adr_com);

    log_.clear();
    touch_each_register();
    EXPECT_EQ(log_, (Log{output(0x01, c.data), output(0x01, c.control),
                         output(0x01, c.modem_control), input(c.etat), cts(c.modem_status),
                         dsr(c.modem_status), ri(c.modem_status), dcd(c.modem_status)}));
}

INSTANTIATE_TEST_SUITE_P(
    Backend, PortChoice,
    ::testing::Values(PortCase{"LPT1", true, 1, 0x378, 0x3F8, 0x378, 0x37A, 0x3FC, 0x379, 0x3FE},
                      PortCase{"LPT2", true, 2, 0x278, 0x3F8, 0x278, 0x27A, 0x3FC, 0x279, 0x3FE},
                      PortCase{"LPT3", true, 3, 0x3BC, 0x3F8, 0x3BC, 0x3BE, 0x3FC, 0x3BD, 0x3FE},
                      PortCase{"COM1", false, 1, 0x378, 0x3F8, 0x378, 0x37A, 0x3FC, 0x379, 0x3FE},
                      PortCase{"COM2", false, 2, 0x378, 0x2F8, 0x378, 0x37A, 0x2FC, 0x379, 0x2FE},
                      PortCase{"COM3", false, 3, 0x378, 0x3E8, 0x378, 0x37A, 0x3EC, 0x379, 0x3EE}),
    [](const ::testing::TestParamInfo<PortCase>& i) { return i.param.name; });

// A series of COM choices from the device as start-up leaves it (open on port 1): the exact
// device calls, in order, and where the port ends.
struct ComCase {
    std::string name;
    std::vector<int> choice;
    Log calls;
    std::int16_t adr_com;
    std::int16_t CommPort;
    bool opened;
};

void PrintTo(const ComCase& c, std::ostream* os) {
    *os << c.name;
}

class ComChoice : public PortMapTest, public ::testing::WithParamInterface<ComCase> {};

TEST_P(ComChoice, AsksTheDeviceExactlyThis) {
    const ComCase& c = GetParam();
    for (const int n : c.choice) {
        panneau.ports.choisir_com(n);
    }
    EXPECT_EQ(log_, c.calls);
    EXPECT_EQ(panneau.ports.adr_com(), c.adr_com);
    EXPECT_EQ(MSComm1.CommPort, c.CommPort);
    EXPECT_EQ(MSComm1.opened, c.opened);
    EXPECT_EQ(panneau.ports.adr_lpt(), 0x378);
}

INSTANTIATE_TEST_SUITE_P(
    Suites, ComChoice,
    ::testing::Values(
        // COM 1 and COM 3 set the port number on the open device without asking.
        ComCase{"Com1", {1}, {set_CommPort_(1)}, 0x3F8, 1, true},
        ComCase{"Com3", {3}, {set_CommPort_(3)}, 0x3E8, 3, true},
        ComCase{"Com1TwiceRepeatsTheSameSteps",
                {1, 1},
                {set_CommPort_(1), set_CommPort_(1)},
                0x3F8,
                1,
                true},
        // COM 2 asks, closes the open device, then sets the number.
        ComCase{"Com2ClosesTheOpenDevice",
                {2},
                {read_PortOpen(), set_PortOpen_(false), set_CommPort_(2)},
                0x2F8,
                2,
                false},
        ComCase{"Com2ThenCom1LeavesItClosed",
                {2, 1},
                {read_PortOpen(), set_PortOpen_(false), set_CommPort_(2), set_CommPort_(1)},
                0x3F8,
                1,
                false},
        ComCase{"Com2TwiceClosesNothingTheSecondTime",
                {2, 2},
                {read_PortOpen(), set_PortOpen_(false), set_CommPort_(2), read_PortOpen(),
                 set_CommPort_(2)},
                0x2F8,
                2,
                false},
        ComCase{"Com3AfterCom2",
                {2, 3},
                {read_PortOpen(), set_PortOpen_(false), set_CommPort_(2), set_CommPort_(3)},
                0x3E8,
                3,
                false},
        ComCase{"Com3ThenCom2",
                {3, 2},
                {set_CommPort_(3), read_PortOpen(), set_PortOpen_(false), set_CommPort_(2)},
                0x2F8,
                2,
                false}),
    [](const ::testing::TestParamInfo<ComCase>& i) { return i.param.name; });

TEST_F(PortMapTest, Com2OnADeviceThatFailedToOpenOnlySetsTheNumber) {
    MSComm1.opened = false;
    panneau.ports.choisir_com(2);
    EXPECT_EQ(log_, (Log{read_PortOpen(), set_CommPort_(2)}));
    EXPECT_EQ(panneau.ports.adr_com(), 0x2F8);
}

// A number that names no port changes nothing, from whatever port was chosen before.
class NumberOutsideTable : public PortMapTest, public ::testing::WithParamInterface<int> {};

TEST_P(NumberOutsideTable, ChangesNothing) {
    panneau.ports.choisir_com(3);
    panneau.ports.choisir_lpt(2);
    log_.clear();

    panneau.ports.choisir_com(GetParam());
    panneau.ports.choisir_lpt(GetParam());

    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(panneau.ports.adr_com(), 0x3E8);
    EXPECT_EQ(panneau.ports.adr_lpt(), 0x278);
    EXPECT_EQ(MSComm1.CommPort, 3);
    EXPECT_TRUE(MSComm1.opened);
}

INSTANTIATE_TEST_SUITE_P(Numbers, NumberOutsideTable,
                         ::testing::Values(0, 4, 5, -1, -2, INT_MIN, INT_MAX),
                         [](const ::testing::TestParamInfo<int>& i) {
                             const std::string n = std::to_string(i.param);
                             return i.param < 0 ? "minus" + n.substr(1) : n;
                         });

}  // namespace
}  // namespace panneau_test
