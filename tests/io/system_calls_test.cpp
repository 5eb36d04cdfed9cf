// What the system says of a refused file, as the advice needs it: read from a file and a link the
// test makes, for the user running the test.

#include "system_calls.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace panneau {
namespace {

namespace fs = std::filesystem;

TEST(FileAccessFacts, GivesTheBitsTheOwnerTheGroupAndThisSessionsGroups) {
    const fs::path folder =
        fs::temp_directory_path() / ("panneau-facts-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "ttyUSB9";
    std::ofstream(file) << "";
    ::chmod(file.c_str(), 0640);
    fs::create_symlink(file, folder / "usb-by-id-link");

    const auto facts = file_access_facts((folder / "usb-by-id-link").string());
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->name, "ttyUSB9");  // the link followed
    EXPECT_EQ(facts->mode, static_cast<unsigned>(S_IFREG | 0640));
    EXPECT_EQ(facts->owner_uid, ::geteuid());
    EXPECT_EQ(facts->group_gid, ::getegid());
    EXPECT_FALSE(facts->group.empty());
    EXPECT_FALSE(facts->owner.empty());
    EXPECT_EQ(facts->user_uid, ::getuid());
    EXPECT_NE(std::find(facts->process_groups.begin(), facts->process_groups.end(), ::getegid()),
              facts->process_groups.end());
    EXPECT_EQ(ownership_text(*facts).substr(0, 11), "-rw-r----- ");

    EXPECT_FALSE(file_access_facts((folder / "absent").string()));
    fs::remove_all(folder);
}

}  // namespace
}  // namespace panneau
