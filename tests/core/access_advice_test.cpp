// The advice for a refused access, from the permission bits of the file, its owner and group, the
// group's members and the groups of the process: a device for read and write, a program to run.

#include "access_advice.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>
#include <string>

namespace panneau {
namespace {

// User and group IDs for the table; alice and her own group share 1000, so the owner case can use
// alice_group as the file's group.
constexpr std::uint32_t root = 0;
constexpr std::uint32_t dialout = 20;
constexpr std::uint32_t io_group = 990;
constexpr std::uint32_t alice_group = 1000;
constexpr std::uint32_t alice = 1000;

struct AdviceCase {
    std::string name;
    FileAccessFacts facts;
    NeededAccess needed;
    AccessAdvice advice;
};

// Lets gtest name a failing case by its name instead of printing its bytes.
void PrintTo(const AdviceCase& c, std::ostream* os) {
    *os << c.name;
}

// A file of `mode` owned by root and group `gid` (named `group`, members `members`), refused to
// alice, whose session has `session` groups and whose own group is `primary`.
FileAccessFacts facts(unsigned mode, std::uint32_t gid, std::string group,
                      std::vector<std::string> members, std::vector<std::uint32_t> session,
                      std::uint32_t primary = alice_group, std::uint32_t owner = root) {
    // The name is always ttyS0, even for program cases. The owner's name follows `owner`: root for
    // 0, alice otherwise.
    return {.name = "ttyS0",
            .mode = mode,
            .owner_uid = owner,
            .owner = owner == root ? "root" : "alice",
            .group_gid = gid,
            .group = std::move(group),
            .group_members = std::move(members),
            .process_groups = std::move(session),
            .user_uid = alice,
            .user = "alice",
            .user_primary_gid = primary};
}

class Advice : public ::testing::TestWithParam<AdviceCase> {};

// Each row gives the file facts, the access needed and the advice expected.
TEST_P(Advice, FollowsTheBitsTheGroupAndTheMemberships) {
    const AdviceCase& c = GetParam();
    EXPECT_EQ(access_advice(c.facts, c.needed), c.advice);
}

// The file-type bit is combined with the permission bits: tty | 0660 is a character device that
// its owner and group may read and write.
constexpr unsigned tty = S_IFCHR;
constexpr unsigned program = S_IFREG;
constexpr auto rw = NeededAccess::read_write;
constexpr auto exec = NeededAccess::execute;

// The rules these rows pin down are these. The root group is never advised. For read and write,
// the group bits must grant both, and for a program the group must have execute. Joining is
// advised only when alice is neither listed in the group nor has it as her primary group; either
// of those without the session holding it means logging in again. If the session already holds the
// group, or other or owner bits grant her, the refusal is unexplained. Bits that grant nobody at
// all give granted_to_nobody.
INSTANTIATE_TEST_SUITE_P(
    Table, Advice,
    ::testing::Values(
        AdviceCase{"RootOnlyDeviceIsForTheAdministrator",
                   facts(tty | 0600, root, "root", {}, {alice_group}), rw,
                   AccessAdvice::administrator_only},
        AdviceCase{"RootGroupIsNeverAdvisedEvenWhenItGrants",
                   facts(tty | 0660, root, "root", {}, {alice_group}), rw,
                   AccessAdvice::administrator_only},
        AdviceCase{"GroupThatOnlyReadsIsNotAdvised",
                   facts(tty | 0640, 15, "kmem", {}, {alice_group}), rw,
                   AccessAdvice::administrator_only},
        AdviceCase{"GroupThatOnlyWritesIsNotAdvised",
                   facts(tty | 0620, 5, "tty", {}, {alice_group}), rw,
                   AccessAdvice::administrator_only},
        AdviceCase{"NotAMemberOfTheDevicesGroupJoinsIt",
                   facts(tty | 0660, dialout, "dialout", {"bob"}, {alice_group}), rw,
                   AccessAdvice::join_group},
        AdviceCase{"ListedInTheGroupButNotInThisSessionLogsInAgain",
                   facts(tty | 0660, dialout, "dialout", {"bob", "alice"}, {alice_group}), rw,
                   AccessAdvice::log_in_again},
        AdviceCase{"PrimaryGroupNotInThisSessionLogsInAgain",
                   facts(tty | 0660, dialout, "dialout", {}, {alice_group}, dialout), rw,
                   AccessAdvice::log_in_again},
        AdviceCase{"SessionAlreadyInTheGroupHasNothingToJoin",
                   facts(tty | 0660, dialout, "dialout", {"alice"}, {alice_group, dialout}), rw,
                   AccessAdvice::unexplained},
        AdviceCase{"BitsThatGrantEveryoneLeaveTheRefusalUnexplained",
                   facts(tty | 0666, root, "root", {}, {alice_group}), rw,
                   AccessAdvice::unexplained},
        AdviceCase{"OwnersBitsGrantTheOwner",
                   facts(tty | 0600, alice_group, "alice", {}, {alice_group}, alice_group, alice),
                   rw, AccessAdvice::unexplained},
        AdviceCase{"HelperOfAGroupThatMayRunItJoinsTheGroup",
                   facts(program | 0750, io_group, "panneau-io", {}, {alice_group}), exec,
                   AccessAdvice::join_group},
        AdviceCase{"HelperJoinedSinceLoginLogsInAgain",
                   facts(program | 0750, io_group, "panneau-io", {"alice"}, {alice_group}), exec,
                   AccessAdvice::log_in_again},
        AdviceCase{"HelperNoGroupMayRunIsForTheAdministrator",
                   facts(program | 0700, io_group, "panneau-io", {"alice"}, {alice_group}), exec,
                   AccessAdvice::administrator_only},
        AdviceCase{"ProgramNobodyMayRunIsToBeMendedNotJoined",
                   facts(program | 0640, io_group, "panneau-io", {}, {alice_group}), exec,
                   AccessAdvice::granted_to_nobody},
        AdviceCase{"DeviceWithNoBitsAtAll", facts(tty | 0000, dialout, "dialout", {}, {}), rw,
                   AccessAdvice::granted_to_nobody},
        AdviceCase{"ReadWriteGroupDoesNotRunAProgram",
                   facts(program | 0760, io_group, "panneau-io", {}, {alice_group}), exec,
                   AccessAdvice::administrator_only}),
    [](const ::testing::TestParamInfo<AdviceCase>& cas) { return cas.param.name; });

// The text is the type letter (c for a character device, - for a regular file), nine permission
// characters, then the owner's and group's names.
TEST(OwnershipText, WritesTheBitsOwnerAndGroupAsLsDoes) {
    EXPECT_EQ(ownership_text(facts(tty | 0600, root, "root", {}, {})), "crw------- root root");
    EXPECT_EQ(ownership_text(facts(tty | 0660, dialout, "dialout", {}, {})),
              "crw-rw---- root dialout");
    EXPECT_EQ(ownership_text(facts(program | 0750, io_group, "panneau-io", {}, {})),
              "-rwxr-x--- root panneau-io");
}

}  // namespace
}  // namespace panneau
