// Who started the program as root, from the variables sudo and pkexec leave.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "invoking_user.hpp"

namespace panneau {
namespace {

// Checks invoking_user against a table of raw environment values: each row gives the strings sudo
// and pkexec would leave, null when unset, and the expected user or none. The rows fix the rules.
// Sudo wins over pkexec. A uid of 0 means no invoking user through that tool, so pkexec is used
// next. A gid of 0 is dropped. Only plain unsigned decimals that fit are accepted, and 4294967295
// is also refused.
struct Case {
    const char* name;
    const char* sudo_uid;
    const char* sudo_gid;
    const char* pkexec_uid;
    std::optional<InvokingUser> user;
};

// Prints only the row name, so gtest reports a failing row by name instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const Case& c) {
    return os << c.name;
}

class FromVariables : public ::testing::TestWithParam<Case> {};

TEST_P(FromVariables, NamesTheUserOrNobody) {
    const Case& c = GetParam();
    const auto user = invoking_user(c.sudo_uid, c.sudo_gid, c.pkexec_uid);
    // Comparing presence first with ASSERT stops the test before the field checks could read an
    // empty expected optional.
    ASSERT_EQ(user.has_value(), c.user.has_value());
    if (user) {
        EXPECT_EQ(user->uid, c.user->uid);
        EXPECT_EQ(user->gid, c.user->gid);
        EXPECT_EQ(std::string(user->through), c.user->through);
    }
}

// Each row's name becomes its test name, so names must stay unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, FromVariables,
    ::testing::Values(
        Case{"PlainRootLogin", nullptr, nullptr, nullptr, std::nullopt},
        Case{"Sudo", "1000", "1000", nullptr, InvokingUser{1000, 1000, "sudo"}},
        Case{"SudoWithAnotherGroup", "1000", "27", nullptr, InvokingUser{1000, 27, "sudo"}},
        Case{"SudoWithoutGroup", "1001", nullptr, nullptr,
             InvokingUser{1001, std::nullopt, "sudo"}},
        Case{"SudoWithRootsGroup", "1000", "0", nullptr, InvokingUser{1000, std::nullopt, "sudo"}},
        Case{"Pkexec", nullptr, nullptr, "1002", InvokingUser{1002, std::nullopt, "pkexec"}},
        Case{"SudoBeforePkexec", "1000", "1000", "1002", InvokingUser{1000, 1000, "sudo"}},
        Case{"RootThroughSudo", "0", "0", nullptr, std::nullopt},
        Case{"RootThroughSudoThenPkexecUser", "0", "0", "1002",
             InvokingUser{1002, std::nullopt, "pkexec"}},
        Case{"Empty", "", "", "", std::nullopt},
        Case{"Signed", "+1000", nullptr, "-1", std::nullopt},
        Case{"Spaces", " 1000", nullptr, "1000 ", std::nullopt},
        Case{"NotANumber", "alice", nullptr, "0x3e8", std::nullopt},
        Case{"NoUserId", "4294967295", nullptr, nullptr, std::nullopt},
        Case{"TooLarge", "99999999999999999999", nullptr, nullptr, std::nullopt}),
    [](const ::testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace panneau
