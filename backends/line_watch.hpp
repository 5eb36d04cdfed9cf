#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "live_lamps.hpp"
#include "system_calls.hpp"

namespace panneau {

// The signal that ends a wait for a modem-line change: installed without SA_RESTART, so that a
// blocked TIOCMIWAIT, which closing its file does not wake, returns EINTR. Its handler does
// nothing; it is installed once, before the first watch starts (install_wake_signal).
int wake_signal();
void install_wake_signal();

// Follows the four modem lines of one open tty file on a thread of its own, and tells each look
// through `seen`, on that thread:
// - first a look at once, then one after every change: TIOCMIWAIT on CTS, DSR, RI and DCD, and
//   when it returns one TIOCMGET for the levels and one TIOCGICOUNT for the transition counters;
// - where the driver refuses the wait (ENOTTY, EINVAL), one TIOCMGET every `period`, told only when
//   the lines or the counters moved; where it refuses the counters, looks carry none;
// - the wait is started before the counters are trusted: a driver (the 8250) counts only while
//   its modem-status interrupt is on, which the first wait turns on.
// When the file fails (EIO or ENODEV: hung up, unplugged; anything else), `ended` is told the
// errno once, on that thread, and the watch stops. Destroying it stops it promptly, from any
// state: the wait is ended by wake_signal(), sent to its thread until it has left. It owns `fd`
// and closes it.
class LineWatch final : public LineFollowing {
public:
    LineWatch(SystemCalls& system_, int fd, std::function<void(const LineLook&)> seen,
              std::function<void(int)> ended, std::chrono::milliseconds period = live_period);
    ~LineWatch() override;
    LineWatch(const LineWatch&) = delete;
    LineWatch& operator=(const LineWatch&) = delete;

    bool on_events() const override;

private:
    void follow();
    // One look: 0, or the errno of the TIOCMGET that failed.
    int look(LineLook& l);
    // Sleeps one period, or less when stopped; false when stopped.
    bool pause();

    SystemCalls& calls_;
    const int fd_;
    std::function<void(const LineLook&)> seen_;
    std::function<void(int)> ended_;
    const std::chrono::milliseconds period_;
    mutable std::mutex mutex_;
    std::condition_variable change_;
    bool stopping_ = false;
    bool left_ = false;
    bool waits_ = true;
    bool counts_ = true;
    std::thread thread_;
};

}  // namespace panneau
