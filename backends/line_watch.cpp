/*
 * Runs one thread per watch that reads the four modem-input lines of a tty and reports them
 * through `seen`, ending with `ended` on a file error. The constructor installs the wake signal
 * once and starts `follow`; the destructor sets `stopping_`, signals the thread until it sets
 * `left_`, joins it and closes the file. `mutex_` guards `stopping_`, `left_` and `waits_`, which
 * both threads read; `counts_` is touched only by the watching thread. `follow` waits with
 * TIOCMIWAIT, and falls back to sleeping whole periods through `pause` when the driver refuses
 * that wait.
 */
#include "line_watch.hpp"

#include <linux/serial.h>
#include <pthread.h>
#include <sys/ioctl.h>

#include <array>
#include <cerrno>
#include <csignal>

#include "modem_lines.hpp"

namespace panneau {

namespace {

// The lines TIOCMIWAIT wakes on: the four inputs whose levels modem_status_byte turns into the
// status byte.
constexpr int followed_lines = TIOCM_CTS | TIOCM_DSR | TIOCM_RNG | TIOCM_CD;

// Does nothing: its only effect is that a system call blocked on the signalled thread returns
// EINTR.
extern "C" void on_wake_signal(int) {}

}  // namespace

int wake_signal() {
    // Ignored by default: a stray one harms nothing.
    return SIGURG;
}

void install_wake_signal() {
    // A function-local static runs the lambda once, even when watches are created from several
    // threads at once; a failed sigaction is not reported.
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = on_wake_signal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: the interrupted wait returns EINTR
        return sigaction(wake_signal(), &action, nullptr) == 0;
    }();
    (void)installed;
}

LineWatch::LineWatch(SystemCalls& system_, int fd, std::function<void(const LineLook&)> seen,
                     std::function<void(int)> ended, std::chrono::milliseconds period)
    : calls_(system_), fd_(fd), seen_(std::move(seen)), ended_(std::move(ended)), period_(period) {
    install_wake_signal();
    thread_ = std::thread([this] { follow(); });
}

LineWatch::~LineWatch() {
    std::unique_lock lock_(mutex_);
    stopping_ = true;
    change_.notify_all();
    // The signal may come just before the thread enters its wait: send it again until it has left.
    while (!left_) {
        // pthread_kill reaches only the watch thread, so other threads' waits are untouched; the 5
        // ms wait_for bounds each retry.
        pthread_kill(thread_.native_handle(), wake_signal());
        change_.wait_for(lock_, std::chrono::milliseconds(5), [this] { return left_; });
    }
    lock_.unlock();
    thread_.join();
    // The descriptor is closed only after the thread has ended, so no ioctl on it can run against
    // a closed or reused descriptor.
    calls_.shut(fd_);
}

bool LineWatch::on_events() const {
    const std::lock_guard lock_(mutex_);
    return waits_;
}

int LineWatch::look(LineLook& l) {
    int lines_ = 0;
    if (const int errnum = calls_.ioctl(fd_, TIOCMGET, &lines_); errnum != 0) {
        return errnum;
    }
    l.msr = modem_status_byte(lines_);
    // Cleared first, so a look whose counters cannot be read carries none instead of the previous
    // ones.
    l.counters.reset();
    if (counts_) {
        serial_icounter_struct c{};
        // Once the driver refuses TIOCGICOUNT, counts_ stays false for the rest of the watch and
        // later looks skip the call.
        if (calls_.ioctl(fd_, TIOCGICOUNT, &c) == 0) {
            l.counters = std::array<std::uint32_t, 4>{
                static_cast<std::uint32_t>(c.cts), static_cast<std::uint32_t>(c.dsr),
                static_cast<std::uint32_t>(c.rng), static_cast<std::uint32_t>(c.dcd)};
        } else {
            // Refused: the changes seen are counted instead.
            counts_ = false;
        }
    }
    return 0;
}

bool LineWatch::pause() {
    std::unique_lock lock_(mutex_);
    // wait_for with a predicate returns true when stopping_ became true, so the negation is true
    // after a full period and false when stopped.
    return !change_.wait_for(lock_, period_, [this] { return stopping_; });
}

void LineWatch::follow() {
    auto stopped = [this] {
        const std::lock_guard lock_(mutex_);
        return stopping_;
    };
    int errnum = 0;
    LineLook last;
    // The first look is told at once; if it fails, the loop never runs and ended_ gets that errno.
    if (errnum = look(last); errnum == 0) {
        seen_(last);
    }
    while (errnum == 0 && !stopped()) {
        bool waits;
        {
            const std::lock_guard lock_(mutex_);
            waits = waits_;
        }
        // waits_ is copied under the lock and the lock is dropped before blocking, so on_events
        // and the destructor can still take mutex_.
        if (waits) {
            const int r = calls_.wait_modem_change(fd_, followed_lines);
            // EINTR comes from wake_signal or any other signal; the loop checks stopped() before
            // waiting again.
            if (r == EINTR) {
                continue;
            }
            // ENOTTY or EINVAL: the driver has no TIOCMIWAIT, so this round and every later one
            // poll through pause instead.
            if (r == ENOTTY || r == EINVAL) {
                const std::lock_guard lock_(mutex_);
                waits_ = false;
                continue;
            }
            if (r != 0) {
                errnum = r;
                break;
            }
        } else if (!pause()) {
            break;
        }
        LineLook now;
        if (errnum = look(now); errnum != 0) {
            break;
        }
        // After a wait, every look is told, even when levels and counters look unchanged; a polled
        // look is told only when something moved.
        if (waits || now.msr != last.msr || now.counters != last.counters) {
            seen_(now);
        }
        last = now;
    }
    // An error seen after stopping was asked for is not told.
    if (errnum != 0 && !stopped()) {
        ended_(errnum);
    }
    const std::lock_guard lock_(mutex_);
    left_ = true;
    change_.notify_all();
}

}  // namespace panneau
