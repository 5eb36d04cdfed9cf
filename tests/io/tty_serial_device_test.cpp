// The real serial device, on pseudo-terminals (ports 1 and 2) and a missing path (port 3): never
// the machine's own ttys.

#include "tty_serial_device.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "failure_of.hpp"

namespace panneau {
namespace {

using panneau_test::failure_of;

namespace fs = std::filesystem;

// This process's descriptors open on `path`.
std::vector<int> descriptors_on(const std::string& path) {
    std::vector<int> fds;
    // Each entry is a symbolic link from a descriptor number to what it has open; an entry whose
    // link cannot be read is skipped through the error code rather than throwing, so a listing
    // never fails on one unreadable entry.
    for (const auto& input : fs::directory_iterator("/proc/self/fd")) {
        std::error_code errnum;
        const fs::path target = fs::read_symlink(input.path(), errnum);
        if (!errnum && target == path) {
            // The entry's file name is the descriptor number itself.
            fds.push_back(std::stoi(input.path().filename().string()));
        }
    }
    return fds;
}

// The file status flags of descriptor `fd`, as /proc tells them.
int open_flags(int fd) {
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
    std::string line_;
    while (std::getline(info, line_)) {
        // rfind at position 0 matches only a line that starts with "flags:"; the value after it is
        // written in octal, hence base 8, and stoi skips the whitespace before it.
        if (line_.rfind("flags:", 0) == 0) {
            return std::stoi(line_.substr(6), nullptr, 8);
        }
    }
    // Returning 0 after the recorded failure makes every later flag check on this descriptor fail
    // instead of passing by chance.
    ADD_FAILURE() << "no flags for " << fd;
    return 0;
}

class SerialPort : public ::testing::Test {
protected:
    // Two pseudo-terminals stand in for ports 1 and 2. grantpt and unlockpt must succeed before
    // the follower side can be opened, and ptsname gives that follower's path, copied at once into
    // a string.
    void SetUp() override {
        for (int& master : masters_) {
            master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            ASSERT_GE(master, 0) << std::strerror(errno);
            ASSERT_EQ(::grantpt(master), 0);
            ASSERT_EQ(::unlockpt(master), 0);
            pty_followers_.push_back(::ptsname(master));
        }
        // mkdtemp rewrites the six X characters in the buffer itself, so the string must be
        // writable and is read back afterwards.
        std::string model = (fs::temp_directory_path() / "panneau-io-XXXXXX").string();
        ASSERT_NE(::mkdtemp(model.data()), nullptr) << std::strerror(errno);
        folder_ = model;
        // The directory was just created empty, so this path cannot exist and opening it fails
        // with ENOENT.
        absent_ = (folder_ / "ttyS2").string();
        // Port 3 maps to the missing path, ports 1 and 2 to follower indices 0 and 1; any other
        // number throws out_of_range from at().
        unit_.emplace([this](std::int16_t number_) {
            return number_ == 3 ? absent_
                                : pty_followers_.at(static_cast<std::size_t>(number_ - 1));
        });
    }
    void TearDown() override {
        // The device is destroyed first, so its descriptor on a follower closes while the masters
        // are still open.
        unit_.reset();
        for (const int master : masters_) {
            // A master stays at -1 when SetUp stopped before opening it.
            if (master >= 0) {
                ::close(master);
            }
        }
        fs::remove_all(folder_);
    }

    // How many descriptors hold port `number_`'s device.
    std::size_t held_ones(std::int16_t number_) const {
        return descriptors_on(pty_followers_.at(static_cast<std::size_t>(number_ - 1))).size();
    }

    int masters_[2] = {-1, -1};
    std::vector<std::string> pty_followers_;
    fs::path folder_;
    std::string absent_;
    std::optional<TtySerialDevice> unit_;
};

TEST_F(SerialPort, StartsClosedOnPortOneAndHoldsItsDeviceExactlyWhileOpen) {
    TtySerialDevice& d = *unit_;
    EXPECT_FALSE(d.PortOpen());
    EXPECT_EQ(d.CommPort(), 1);
    EXPECT_EQ(held_ones(1), 0U);

    d.set_PortOpen(true);
    // Opening twice must still leave exactly one descriptor on the device.
    d.set_PortOpen(true);
    EXPECT_TRUE(d.PortOpen());
    EXPECT_EQ(held_ones(1), 1U);
    EXPECT_EQ(held_ones(2), 0U);

    d.set_PortOpen(false);
    EXPECT_FALSE(d.PortOpen());
    EXPECT_EQ(held_ones(1), 0U);

    d.set_PortOpen(true);
    // Destroying the device while open must release its descriptor.
    unit_.reset();
    EXPECT_EQ(held_ones(1), 0U) << "closed when the device goes";
}

TEST_F(SerialPort, OpensReadWriteWithoutBlockingAndCloseOnExec) {
    unit_->set_PortOpen(true);
    const std::vector<int> fds = descriptors_on(pty_followers_[0]);
    ASSERT_EQ(fds.size(), 1U);
    const int f = open_flags(fds[0]);
    EXPECT_EQ(f & O_ACCMODE, O_RDWR);
    EXPECT_NE(f & O_NONBLOCK, 0);
    EXPECT_NE(f & O_CLOEXEC, 0);
}

TEST_F(SerialPort, ChangingThePortWhileOpenMovesTheDeviceWhileClosedOnlyTheNumber) {
    TtySerialDevice& d = *unit_;
    d.set_PortOpen(true);
    d.set_CommPort(2);
    EXPECT_EQ(d.CommPort(), 2);
    EXPECT_TRUE(d.PortOpen());
    EXPECT_EQ(held_ones(1), 0U);
    EXPECT_EQ(held_ones(2), 1U);

    // The same number keeps the device as it is, not reopened: a mark on it stays.
    const std::vector<int> fds = descriptors_on(pty_followers_[1]);
    ASSERT_EQ(fds.size(), 1U);
    // Clearing every status flag removes O_NONBLOCK, which a fresh open sets; seeing it still
    // cleared later shows the same descriptor was kept.
    ASSERT_EQ(::fcntl(fds[0], F_SETFL, 0), 0);
    d.set_CommPort(2);
    EXPECT_EQ(descriptors_on(pty_followers_[1]), fds);
    EXPECT_EQ(open_flags(fds[0]) & O_NONBLOCK, 0) << "reopened";

    d.set_PortOpen(false);
    d.set_CommPort(1);
    EXPECT_EQ(d.CommPort(), 1);
    EXPECT_EQ(held_ones(1), 0U);
    EXPECT_EQ(held_ones(2), 0U);
    d.set_PortOpen(true);
    EXPECT_EQ(held_ones(1), 1U);
}

TEST_F(SerialPort, AFailedOpenThrowsNamingTheDeviceAndErrnoAndWhatWasSetStaysSet) {
    TtySerialDevice& d = *unit_;
    // While closed, only the number changes; the failure surfaces at the open.
    d.set_CommPort(3);
    Failure e = failure_of([&] { d.set_PortOpen(true); });
    EXPECT_EQ(e.kind, FailureKind::absent);
    EXPECT_EQ(e.call, PortCall::PortOpen);
    EXPECT_EQ(e.device, absent_);
    EXPECT_EQ(e.errnum, ENOENT);
    EXPECT_TRUE(e.to_report);
    // After a failed open the port still reports itself open.
    EXPECT_TRUE(d.PortOpen());

    // Still open as far as anyone asks: moving to another port opens it.
    d.set_CommPort(1);
    EXPECT_EQ(held_ones(1), 1U);
    EXPECT_TRUE(d.PortOpen());

    // Moving back to the missing device closes the one held and fails once more.
    e = failure_of([&] { d.set_CommPort(3); });
    EXPECT_EQ(e.call, PortCall::CommPort);
    EXPECT_EQ(e.errnum, ENOENT);
    EXPECT_EQ(d.CommPort(), 3);
    EXPECT_EQ(held_ones(1), 0U);
    EXPECT_TRUE(d.PortOpen());
}

TEST(ClassicTtyPath, PortNumberNIsTtySNMinusOne) {
    // Port n maps to /dev/ttyS(n-1): 1 gives ttyS0, 3 gives ttyS2.
    EXPECT_EQ(classic_tty_path(1), "/dev/ttyS0");
    EXPECT_EQ(classic_tty_path(2), "/dev/ttyS1");
    EXPECT_EQ(classic_tty_path(3), "/dev/ttyS2");
}

}  // namespace
}  // namespace panneau
