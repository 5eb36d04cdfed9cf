// Output switch groups: the press flips one state, the click writes its whole group, composed
// anew, to the group's register of the port chosen at that moment.

#include <climits>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "recorder.hpp"
#include "switch_groups.hpp"

namespace panneau_test {
namespace {

using panneau::Group;
using panneau::State;

// Readable group names for trace messages and generated test names.
const char* name(Group g) {
    switch (g) {
        case Group::Inter1:
            return "Inter1";
        case Group::inter3:
            return "inter3";
        case Group::d7:
            return "d7";
    }
    // Reached only for a value outside the three enumerators.
    return "?";
}

using SwitchGroupsTest = RecordedPanel;

// Copies the group's states into a vector so that they can be compared and printed.
std::vector<State> states(const panneau::SwitchGroups& s, Group g) {
    const auto e = s.states(g);
    return {e.begin(), e.end()};
}

// Each switch in every group starts unset, and pressing it returns its new state: 1, then 0, then
// 1.
TEST_F(SwitchGroupsTest, BasculerFlipsOnlyItsOwnSwitchUnsetThenOneZeroOne) {
    auto& inter_row = panneau.switches;
    for (const Group g : panneau::all_groups) {
        for (int i = 0; i < panneau::size_(g); ++i) {
            SCOPED_TRACE(std::string(name(g)) + "(" + std::to_string(i) + ")");
            std::vector<State> wanted = states(inter_row, g);
            ASSERT_EQ(wanted[static_cast<std::size_t>(i)], std::nullopt);
            // Indexed below by the group's enum value, so this order must match Group's numbering:
            // Inter1, inter3, then d7.
            const std::vector<State> others_before[] = {states(inter_row, Group::Inter1),
                                                        states(inter_row, Group::inter3),
                                                        states(inter_row, Group::d7)};

            // The expected row changes only at index i, so any change to a neighbouring state
            // fails the comparison.
            for (const int fresh_one : {1, 0, 1}) {
                EXPECT_EQ(inter_row.basculer(g, i), fresh_one);
                wanted[static_cast<std::size_t>(i)] = fresh_one;
                EXPECT_EQ(states(inter_row, g), wanted);
            }
            for (const Group other : panneau::all_groups) {
                if (other != g) {
                    EXPECT_EQ(states(inter_row, other), others_before[static_cast<int>(other)]);
                }
            }
        }
    }
    // basculer only changes memory; any port or device access would appear in the log.
    EXPECT_TRUE(log_.empty()) << "a press writes nothing";
}

// A group and an index outside its range; the rows imply sizes of 2, 4 and 8 switches.
struct OutsideGroup {
    Group groupe;
    int index;
};

class BasculerOutsideGroup : public RecordedPanel,
                             public ::testing::WithParamInterface<OutsideGroup> {};

TEST_P(BasculerOutsideGroup, ReturnsNothingAndChangesNothing) {
    auto& inter_row = panneau.switches;
    // Some states set, some unset, so that any stray write would show.
    inter_row.basculer(Group::Inter1, 1);
    inter_row.basculer(Group::inter3, 0);
    inter_row.basculer(Group::inter3, 0);
    inter_row.basculer(Group::d7, 7);
    const std::vector<State> before[] = {states(inter_row, Group::Inter1),
                                         states(inter_row, Group::inter3),
                                         states(inter_row, Group::d7)};

    // An index outside the group returns std::nullopt instead of a state.
    EXPECT_EQ(inter_row.basculer(GetParam().groupe, GetParam().index), std::nullopt);

    EXPECT_EQ(states(inter_row, Group::Inter1), before[0]);
    EXPECT_EQ(states(inter_row, Group::inter3), before[1]);
    EXPECT_EQ(states(inter_row, Group::d7), before[2]);
    EXPECT_TRUE(log_.empty());
}

void PrintTo(const OutsideGroup& h, std::ostream* os) {
    *os << name(h.groupe) << '(' << h.index << ')';
}

// Rows cover one past the end, -1, and extreme values in each group.
INSTANTIATE_TEST_SUITE_P(
    Index, BasculerOutsideGroup,
    ::testing::Values(OutsideGroup{Group::Inter1, 2}, OutsideGroup{Group::Inter1, -1},
                      OutsideGroup{Group::inter3, 4}, OutsideGroup{Group::inter3, -1},
                      OutsideGroup{Group::d7, 8}, OutsideGroup{Group::d7, -1},
                      OutsideGroup{Group::d7, 14}, OutsideGroup{Group::d7, INT_MAX},
                      OutsideGroup{Group::Inter1, INT_MIN}),
    [](const ::testing::TestParamInfo<OutsideGroup>& i) {
        const int n = i.param.index;
        // Test names cannot hold '-', so a negative index is named "minus" followed by its digits;
        // working on the text avoids negating INT_MIN.
        return std::string(name(i.param.groupe)) + "_" +
               (n < 0 ? "minus" + std::to_string(n).substr(1) : std::to_string(n));
    });

// This test builds its own recording objects rather than using the fixture; image paths need only
// the folder.
TEST(SwitchImage, JoinsTheFolderAndTheFileWithThePlatformSeparator) {
    Log log_;
    RecordingPortAccess access{log_};
    RecordingSerialDevice MSComm1{log_};
    const panneau::PortMap ports{MSComm1};
    const std::string sep(1, std::filesystem::path::preferred_separator);
    // One folder contains a space and a non-ASCII letter, and both must pass through unchanged.
    for (const std::string folder : {"/opt/panneau", "/home/élève/panneau ports"}) {
        SCOPED_TRACE(folder);
        const panneau::SwitchGroups inter_row{ports, access, folder};
        // State 1 chooses int_on.dib and state 0 chooses int_off.dib, each joined to the folder
        // with one separator.
        EXPECT_EQ(inter_row.image_interrupteur(1), folder + sep + "int_on.dib");
        EXPECT_EQ(inter_row.image_interrupteur(0), folder + sep + "int_off.dib");
    }
}

// compose_byte alone: bit i set exactly when state i is 1; unset and anything else count 0.
TEST(ComposerOctet, SetsBitIExactlyWhenStateIIsOne) {
    // u stands for an unset state.
    const State u = std::nullopt;
    struct Case {
        std::vector<State> states;
        std::uint8_t byte_;
    };
    // The index in the vector is the bit number, so {u, 0, 1, u} gives 0x04. The last row shows
    // that 2 and -1 count as 0: only state 1 at index 1 sets a bit, giving 0x02.
    const Case table[] = {
        {{}, 0x00},
        {{u, u}, 0x00},
        {{1}, 0x01},
        {{0, 1}, 0x02},
        {{1, 1}, 0x03},
        {{u, 0, 1, u}, 0x04},
        {{1, u, 1, 0}, 0x05},
        {{1, 1, 1, 1}, 0x0F},
        {{u, u, u, u, u, u, u, 1}, 0x80},
        {{1, u, u, u, u, u, u, 1}, 0x81},
        {{1, 0, 1, 0, 0, 1, 0, 1}, 0xA5},
        {{1, 1, 1, 1, 1, 1, 1, 1}, 0xFF},
        {{0, 0, 0, 0, 0, 0, 0, 0}, 0x00},
        {{2, 1, -1}, 0x02},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(::testing::PrintToString(c.states));
        EXPECT_EQ(panneau::compose_byte(c.states), c.byte_);
    }
}

// Clicks (press then click) and port choices, and every write they make, in order.
struct Click {
    Group groupe;
    int index;
};
// Only basculer runs, so the state changes but nothing is written until a later click in the same
// group.
struct Press {  // a press whose click never comes
    Group groupe;
    int index;
};
struct LptChoice {
    int n;
};
struct ComChoice {
    int n;
};
using Stride = std::variant<Click, Press, LptChoice, ComChoice>;

// A named sequence of steps and the full log expected from it, including device calls and not only
// port writes.
struct Scenario {
    std::string name;
    std::vector<Stride> stride;
    Log writes;
};

void PrintTo(const Scenario& c, std::ostream* os) {
    *os << c.name;
}

class EcrireGroupe : public RecordedPanel, public ::testing::WithParamInterface<Scenario> {
protected:
    // Dispatches one step to a click, a press or a port choice; anything else is a COM choice.
    void play(const Stride& p) {
        if (const auto* c = std::get_if<Click>(&p)) {
            click(c->groupe, c->index);
        } else if (const auto* a = std::get_if<Press>(&p)) {
            panneau.switches.basculer(a->groupe, a->index);
        } else if (const auto* l = std::get_if<LptChoice>(&p)) {
            panneau.ports.choisir_lpt(l->n);
        } else {
            panneau.ports.choisir_com(std::get<ComChoice>(p).n);
        }
    }
};

// The log is compared whole, so an extra or missing access fails the test as surely as a wrong
// value.
TEST_P(EcrireGroupe, WritesTheWholeGroupComposedAnew) {
    for (const Stride& p : GetParam().stride) {
        play(p);
    }
    EXPECT_EQ(log_, GetParam().writes);
}

// These three helpers build a Click in the named group.
Click d7(int i) {
    return {Group::d7, i};
}
Click inter3(int i) {
    return {Group::inter3, i};
}
Click Inter1(int i) {
    return {Group::Inter1, i};
}

// Each click writes its group's full byte: data to 0x378, control to 0x37A and modem control to
// 0x3FC for port 1. The write goes to the port chosen at click time: LPT2 0x27A, LPT3 0x3BC, COM2
// 0x2FC, COM3 0x3EC. In the COM2 case the expected log also holds a PortOpen read, a close and a
// port change; in the COM3 case it holds only the port change.
INSTANTIATE_TEST_SUITE_P(
    Clicks, EcrireGroupe,
    ::testing::Values(
        Scenario{"d7_0_OnThenOff", {d7(0), d7(0)}, {output(0x01, 0x378), output(0x00, 0x378)}},
        Scenario{"d7_7_Alone", {d7(7)}, {output(0x80, 0x378)}},
        Scenario{"d7_0_Then_d7_7", {d7(0), d7(7)}, {output(0x01, 0x378), output(0x81, 0x378)}},
        Scenario{
            "AllEightDataSwitches",
            {d7(0), d7(1), d7(2), d7(3), d7(4), d7(5), d7(6), d7(7)},
            {output(0x01, 0x378), output(0x03, 0x378), output(0x07, 0x378), output(0x0F, 0x378),
             output(0x1F, 0x378), output(0x3F, 0x378), output(0x7F, 0x378), output(0xFF, 0x378)}},
        Scenario{
            "AllFourControlSwitches",
            {inter3(3), inter3(2), inter3(1), inter3(0)},
            {output(0x08, 0x37A), output(0x0C, 0x37A), output(0x0E, 0x37A), output(0x0F, 0x37A)}},
        Scenario{"DtrThenRts", {Inter1(0), Inter1(1)}, {output(0x01, 0x3FC), output(0x03, 0x3FC)}},
        Scenario{"OffAgainInTheMiddleOfTheRow",
                 {d7(2), d7(5), d7(2)},
                 {output(0x04, 0x378), output(0x24, 0x378), output(0x20, 0x378)}},
        Scenario{
            "GroupsAreWrittenApart",
            {d7(1), inter3(1), Inter1(1), d7(6)},
            {output(0x02, 0x378), output(0x02, 0x37A), output(0x02, 0x3FC), output(0x42, 0x378)}},
        Scenario{"APressWithoutClickWritesNothingUntilTheNextClickOfItsGroup",
                 {Press{Group::d7, 1}, inter3(0), d7(2)},
                 {output(0x01, 0x37A), output(0x06, 0x378)}},
        Scenario{"AfterLpt2_inter3_2_WritesAllControlStatesTo27A",
                 {inter3(0), LptChoice{2}, inter3(2)},
                 {output(0x01, 0x37A), output(0x05, 0x27A)}},
        Scenario{"AfterLpt3DataGoesTo3BC",
                 {d7(4), LptChoice{3}, d7(0), LptChoice{1}, d7(0)},
                 {output(0x10, 0x378), output(0x11, 0x3BC), output(0x10, 0x378)}},
        Scenario{"AfterCom2_Rts_WritesBothLinesTo2FC",
                 {Inter1(0), ComChoice{2}, Inter1(1)},
                 {output(0x01, 0x3FC), read_PortOpen(), set_PortOpen_(false), set_CommPort_(2),
                  output(0x03, 0x2FC)}},
        Scenario{"AfterCom3_Dtr_WritesTo3EC",
                 {ComChoice{3}, Inter1(0)},
                 {set_CommPort_(3), output(0x01, 0x3EC)}}),
    [](const ::testing::TestParamInfo<Scenario>& i) { return i.param.name; });

// ecrire_groupe without any press writes 0 to each group's register, because unset states count as
// 0.
TEST_F(SwitchGroupsTest, AClickOnANeverPressedGroupWritesZero) {
    panneau.switches.ecrire_groupe(Group::d7);
    panneau.switches.ecrire_groupe(Group::inter3);
    panneau.switches.ecrire_groupe(Group::Inter1);
    EXPECT_EQ(log_, (Log{output(0x00, 0x378), output(0x00, 0x37A), output(0x00, 0x3FC)}));
}

}  // namespace
}  // namespace panneau_test
