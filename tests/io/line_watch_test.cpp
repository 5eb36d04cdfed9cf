// Following a tty's modem lines on a thread of its own, against the fake kernel: the lamps'
// looks in event mode and, where the driver refuses the wait, by polling; a pulse between two
// looks counted; counters refused; a blocked wait ended promptly by the watch's end; an unplug
// told once; the file the kernel backend gives for it opened as a line operation opens.

#include "line_watch.hpp"

#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fake_kernel.hpp"
#include "kernel_port_access.hpp"
#include "report_rule.hpp"

namespace panneau {
namespace {

using namespace std::chrono_literals;
using panneau_test::FakeKernel;

const std::string tty = "/dev/fake/ttyUSB0";

// What a watch told, collected for the test.
class Seen {
public:
    void look(const LineLook& l) {
        const std::lock_guard lock_(mutex_);
        looks_.push_back(l);
        change_.notify_all();
    }
    void ended(int errnum) {
        const std::lock_guard lock_(mutex_);
        ended_.push_back(errnum);
        change_.notify_all();
    }
    // Waits (10 s at most) until `done` holds of the looks.
    template <typename Done>
    bool until(Done done) {
        std::unique_lock lock_(mutex_);
        return change_.wait_for(lock_, 10s, [&] { return done(looks_, ended_); });
    }
    std::vector<LineLook> looks() {
        const std::lock_guard lock_(mutex_);
        return looks_;
    }
    std::vector<int> endings() {
        const std::lock_guard lock_(mutex_);
        return ended_;
    }

private:
    std::mutex mutex_;
    std::condition_variable change_;
    std::vector<LineLook> looks_;
    std::vector<int> ended_;
};

bool last_has(const std::vector<LineLook>& looks, std::uint8_t msr) {
    return !looks.empty() && looks.back().msr == msr;
}

constexpr auto cts = static_cast<std::uint8_t>(ModemLine::CTS);
constexpr auto dcd = static_cast<std::uint8_t>(ModemLine::DCD);

struct Watched {
    FakeKernel kernel;
    Seen seen;
    std::unique_ptr<LineWatch> watch;

    explicit Watched(bool refuse_wait = false, bool refuse_counts = false) {
        kernel.add(tty, FakeKernel::Kind::serial);
        if (refuse_wait) {
            kernel.refuse_wait(tty);
        }
        if (refuse_counts) {
            kernel.refuse_counts(tty);
        }
        const int fd = kernel.open_it(tty, 0);
        // The plug follows the outputs: both down, every input down.
        int both = TIOCM_DTR | TIOCM_RTS;
        kernel.ioctl(fd, TIOCMBIC, &both);
        watch = std::make_unique<LineWatch>(
            kernel, fd, [this](const LineLook& l) { seen.look(l); },
            [this](int e) { seen.ended(e); }, 5ms);
    }
    ~Watched() { watch.reset(); }
    // Waits until the watch waits in the kernel again (or, polling, for a while): a change made
    // between a look and the next wait is seen only at the change after it, as with the kernel.
    void settled() {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (watch->on_events() && kernel.waiting_calls() == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(1ms);
        }
    }
    Watched(const Watched&) = delete;
    Watched& operator=(const Watched&) = delete;
};

struct ModeCase {
    const char* name;
    bool refuse_wait;
    bool refuse_counts;
};

class LineWatchModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(LineWatchModes, FollowsEachChangeOfTheLines) {
    Watched w(GetParam().refuse_wait, GetParam().refuse_counts);
    ASSERT_TRUE(w.seen.until([](const auto& l, const auto&) { return last_has(l, 0); }));
    w.settled();
    w.kernel.set_input(tty, TIOCM_CTS, true);
    ASSERT_TRUE(w.seen.until([](const auto& l, const auto&) { return last_has(l, cts); }));
    w.settled();
    w.kernel.set_input(tty, TIOCM_CD, true);
    ASSERT_TRUE(w.seen.until([](const auto& l, const auto&) { return last_has(l, cts | dcd); }));
    w.settled();
    w.kernel.set_input(tty, TIOCM_CTS, false);
    ASSERT_TRUE(w.seen.until([](const auto& l, const auto&) { return last_has(l, dcd); }));
    EXPECT_EQ(w.watch->on_events(), !GetParam().refuse_wait);
    EXPECT_EQ(w.seen.looks().back().counters.has_value(), !GetParam().refuse_counts);
    EXPECT_TRUE(w.seen.endings().empty());
}

INSTANTIATE_TEST_SUITE_P(Drivers, LineWatchModes,
                         ::testing::Values(ModeCase{"wait_and_counts_8250_ftdi", false, false},
                                           ModeCase{"wait_without_counts_pl2303", false, true},
                                           ModeCase{"counts_without_wait_cp210x", true, false},
                                           ModeCase{"neither_pty", true, true}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(LineWatch, APulseBetweenTwoLooksIsCountedAndShownAsSuch) {
    Watched w;
    ASSERT_TRUE(w.seen.until([](const auto& l, const auto&) { return !l.empty(); }));
    w.settled();
    w.kernel.pulse(tty, TIOCM_DSR);
    ASSERT_TRUE(w.seen.until([](const auto& l, const auto&) { return l.size() >= 2; }));
    LiveCounts<4> counts;
    const std::vector<LineLook> looks = w.seen.looks();
    for (std::size_t i = 0; i < looks.size(); ++i) {
        ASSERT_TRUE(looks[i].counters.has_value());
        const LiveLamps<4> shown = counts.look(modem_colours(looks[i].msr), looks[i].counters);
        EXPECT_EQ(shown.pulsed[1], i > 0);
        EXPECT_EQ(shown.colours, modem_colours(0));
    }
    EXPECT_EQ(counts.changes()[1], 2U);
    EXPECT_EQ(counts.changes()[0], 0U);
}

TEST(LineWatch, EndsPromptlyWhileItsWaitIsBlocked) {
    Watched w;
    // The wait blocks in the kernel: only a signal ends it.
    w.settled();
    ASSERT_EQ(w.kernel.waiting_calls(), 1);
    w.watch.reset();
    EXPECT_EQ(w.kernel.waiting_calls(), 0);
    EXPECT_EQ(w.kernel.open_ones(tty), 0);
    EXPECT_TRUE(w.seen.endings().empty());
}

TEST(LineWatch, AnUnplugEndsTheWatchAndIsToldOnce) {
    Watched w;
    ASSERT_TRUE(w.seen.until([](const auto& l, const auto&) { return !l.empty(); }));
    w.kernel.unplug(tty);
    ASSERT_TRUE(w.seen.until([](const auto&, const auto& e) { return !e.empty(); }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(w.seen.endings(), std::vector<int>{EIO});
    EXPECT_EQ(w.kernel.waiting_calls(), 0);
}

TEST(LineWatch, IdleInEventModeMakesNoCall) {
    Watched w;
    ASSERT_TRUE(w.seen.until([](const auto& l, const auto&) { return !l.empty(); }));
    w.settled();
    const int before = w.kernel.calls_on(tty);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(w.kernel.calls_on(tty), before);
}

TEST(LineWatch, TheKernelBackendGivesItsOwnFileWithoutOpeningAgain) {
    FakeKernel kernel;
    const std::array<std::string, 3> com{tty, "/dev/fake/ttyUSB1", "/dev/fake/ttyUSB2"};
    const std::array<std::string, 3> lpt{"/dev/fake/parport0", "/dev/fake/parport1",
                                         "/dev/fake/parport2"};
    kernel.add(tty, FakeKernel::Kind::serial);
    ReportRule rule;
    KernelPortAccess access(com, lpt, rule, kernel);
    const auto [fd, path] = access.watch_file(0x3FE);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(path, tty);
    EXPECT_EQ(kernel.openings(tty), 1);
    EXPECT_EQ(kernel.open_ones(tty), 2);
    kernel.shut(fd);
    access.CTS(0x3FE);
    EXPECT_EQ(kernel.openings(tty), 1);
}

}  // namespace
}  // namespace panneau
