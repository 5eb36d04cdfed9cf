#pragma once

// A fake kernel behind the system-call seam of the kernel-driver backends: serial devices with
// the tty driver's modem-control ioctls and parallel devices with ppdev's, each fitted with the
// loopback plug of the simulated bench (same wiring: the bench itself computes the inputs).
// It keeps a log_ of every ioctl and counts opens, and can unplug a device, refuse it to the
// user, or have another driver hold a parallel port.
//
// What it models of the kernel:
// - A tty open raises DTR and RTS; the last close of a device drops them (HUPCL).
// - TIOCMGET, TIOCMBIS, TIOCMBIC and TIOCMSET on a tty; anything else on it fails with ENOTTY.
// - ppdev refuses every register ioctl with EINVAL until the file has claimed the port, and a
//   second claim too. A claim loads the control register with what the file last wrote there,
//   0x0C for a file that never did. While another driver holds the port, a claim sleeps until it
//   lets the port go (or fails at once with the errno set by `refuse_claim`).
// - An unplugged device: its open files fail every ioctl with EIO for good, opening it fails
//   with ENOENT; plugged back in it opens again, its old files still fail. A device hung up
//   (`hang_up`) has its open files fail the same way, and opens again at once.
// - What a slow or flaky driver does: ioctls on a device that `block` stops sleep until
//   `unblock` (or the fake kernel's end); `fail_next` makes its next ioctl fail once.
// - A tty's input lines follow its plug, or what `set_input` forces on them. Each change of an
//   input line counts (TIOCGICOUNT) and wakes the TIOCMIWAIT calls waiting on it; `pulse` makes
//   a line change twice, its level unchanged. A wait blocks in a real read of an eventfd, so
//   that a signal without SA_RESTART ends it with EINTR; an unplug or hang-up ends it with EIO.
//   `refuse_wait` (ENOTTY) and `refuse_counts` (EINVAL) stand for drivers without either.
//   `duplicate` gives a second descriptor of an open file (same device, no new open).
// - flock(LOCK_EX | LOCK_NB): one open file of a device holds it until it is closed; `hold_lock`
//   has another program (`who`, then its holder) hold it.

#include <fcntl.h>
#include <linux/ppdev.h>
#include <linux/serial.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "loopback_plugs.hpp"
#include "system_calls.hpp"

namespace panneau_test {

// One ioctl as the fake kernel saw it: the device, the request, and the value passed in (the
// line mask of TIOCMBIS/TIOCMBIC/TIOCMSET, the byte of PPWDATA/PPWCONTROL), else 0.
struct SeenIoctl {
    std::string path;
    unsigned long request;
    int value_ = 0;

    friend bool operator==(const SeenIoctl&, const SeenIoctl&) = default;
};

inline const char* request_name(unsigned long request) {
    const char* name = known_request_name(request);
    return name != nullptr ? name : "ioctl?";
}

inline void PrintTo(const SeenIoctl& i, std::ostream* os) {
    *os << request_name(i.request) << "(" << i.path << ", 0x" << std::hex << i.value_ << std::dec
        << ")";
}

class FakeKernel final : public panneau::SystemCalls {
public:
    enum class Kind { serial, parallel };

    FakeKernel() = default;
    // Lets every claim still sleeping go, and waits until each has left.
    ~FakeKernel() override {
        std::unique_lock lock_(mutex_);
        for (auto& [path, p] : devices_) {
            p.held_by_other = false;
            p.blocked = false;
        }
        // Waits end as on a hang-up, for good.
        closing_ = true;
        for (auto& [path, p] : devices_) {
            wake_all(p);
        }
        change_.notify_all();
        change_.wait(lock_, [this] { return claims_in_progress_ == 0 && waiting_calls_ == 0; });
    }
    FakeKernel(const FakeKernel&) = delete;
    FakeKernel& operator=(const FakeKernel&) = delete;

    // A device at `path`, owned by `group`.
    void add(const std::string& path, Kind port_kind, std::string group = "dialout") {
        const std::lock_guard lock_(mutex_);
        Device& p = devices_[path];
        p.port_kind = port_kind;
        p.group = std::move(group);
    }

    // ---- what a test does to a device ----
    void unplug(const std::string& path) {
        const std::lock_guard lock_(mutex_);
        Device& p = devices_.at(path);
        p.present = false;
        p.dtr = p.rts = false;
        for (auto& [fd, f] : files_) {
            if (f.path == path) {
                f.dead = true;
            }
        }
        wake_all(p);
    }
    void replug(const std::string& path) {
        const std::lock_guard lock_(mutex_);
        devices_.at(path).present = true;
    }
    // Opening fails with `errnum` (0: opens again).
    void refuse_open(const std::string& path, int errnum) {
        const std::lock_guard lock_(mutex_);
        devices_.at(path).open_refusal = errnum;
    }
    // Another driver (`who`) holds the parallel port: claims sleep until `release`.
    void hold_port(const std::string& path, std::string who) {
        const std::lock_guard lock_(mutex_);
        Device& p = devices_.at(path);
        p.held_by_other = true;
        p.holder = std::move(who);
    }
    void release(const std::string& path) {
        const std::lock_guard lock_(mutex_);
        Device& p = devices_.at(path);
        p.held_by_other = false;
        p.holder.clear();
        change_.notify_all();
    }
    // The device's open files fail for good (EIO); it opens again at once.
    void hang_up(const std::string& path) {
        const std::lock_guard lock_(mutex_);
        for (auto& [fd, f] : files_) {
            if (f.path == path) {
                f.dead = true;
            }
        }
        wake_all(devices_.at(path));
    }
    // The outside world drives input `line` (TIOCM_CTS, TIOCM_DSR, TIOCM_RNG, TIOCM_CD) to `on`,
    // whatever the plug says, from now on.
    void set_input(const std::string& path, int line, bool on) {
        const std::lock_guard lock_(mutex_);
        Device& p = devices_.at(path);
        p.inputs.drive(line, on);
        settle(p);
    }
    // Input `line` changes and comes back at once: two changes counted, its level unchanged.
    void pulse(const std::string& path, int line) {
        const std::lock_guard lock_(mutex_);
        Device& p = devices_.at(path);
        p.inputs.pulse(line);
        wake(p, line);
    }
    // The driver refuses TIOCMIWAIT (ENOTTY), or TIOCGICOUNT (EINVAL).
    void refuse_wait(const std::string& path) {
        const std::lock_guard lock_(mutex_);
        devices_.at(path).refuses_wait = true;
    }
    void refuse_counts(const std::string& path) {
        const std::lock_guard lock_(mutex_);
        devices_.at(path).refuses_counts = true;
    }
    // TIOCMIWAIT calls waiting right now.
    int waiting_calls() const {
        const std::lock_guard lock_(mutex_);
        return waiting_calls_;
    }
    // Every ioctl on the device, TIOCMIWAIT included, since the fake kernel began.
    int calls_on(const std::string& path) const {
        const std::lock_guard lock_(mutex_);
        return devices_.at(path).calls;
    }
    // Its ioctls sleep until unblock().
    void block(const std::string& path) {
        const std::lock_guard lock_(mutex_);
        devices_.at(path).blocked = true;
    }
    void unblock(const std::string& path) {
        const std::lock_guard lock_(mutex_);
        devices_.at(path).blocked = false;
        change_.notify_all();
    }
    // Calls sleeping in a blocked device right now.
    int blocked_calls() const {
        const std::lock_guard lock_(mutex_);
        return blocked_calls_;
    }
    // Its next ioctl fails with `errnum`, once; the file stays good.
    void fail_next(const std::string& path, int errnum) {
        const std::lock_guard lock_(mutex_);
        devices_.at(path).fail_next = errnum;
    }
    // Another program, `who`, holds the device's advisory lock.
    void hold_lock(const std::string& path, std::string who) {
        const std::lock_guard lock_(mutex_);
        Device& p = devices_.at(path);
        p.lock_holder = -2;
        p.holder = std::move(who);
    }
    // Claims fail at once with `errnum` (0: they succeed again).
    void refuse_claim(const std::string& path, int errnum, std::string who = {}) {
        const std::lock_guard lock_(mutex_);
        Device& p = devices_.at(path);
        p.claim_refusal = errnum;
        p.holder = std::move(who);
    }

    // ---- what a test reads ----
    std::vector<SeenIoctl> ioctls() const {
        const std::lock_guard lock_(mutex_);
        return ioctls_;
    }
    void forget_ioctls() {
        const std::lock_guard lock_(mutex_);
        ioctls_.clear();
    }
    int openings(const std::string& path) const {
        const std::lock_guard lock_(mutex_);
        const auto p = devices_.find(path);
        return p == devices_.end() ? 0 : p->second.openings;
    }
    // Open files of the device, alive or dead.
    int open_ones(const std::string& path) const {
        const std::lock_guard lock_(mutex_);
        int n = 0;
        for (const auto& [fd, f] : files_) {
            n += f.path == path ? 1 : 0;
        }
        return n;
    }
    // The flags of the last open of the device.
    int open_flags(const std::string& path) const {
        const std::lock_guard lock_(mutex_);
        return devices_.at(path).open_flags;
    }
    bool dtr(const std::string& path) const {
        const std::lock_guard lock_(mutex_);
        return devices_.at(path).dtr;
    }
    bool rts(const std::string& path) const {
        const std::lock_guard lock_(mutex_);
        return devices_.at(path).rts;
    }
    std::uint8_t control(const std::string& path) const {
        const std::lock_guard lock_(mutex_);
        return devices_.at(path).control;
    }
    // Claims sleeping right now.
    int claims_in_progress() const {
        const std::lock_guard lock_(mutex_);
        return claims_in_progress_;
    }

    // False: the log_ of ioctls stays empty (for benchmarks, whose runs are long).
    bool log_line = true;

    // ---- the system calls ----
    int open_it(const std::string& path, int open_flags) override {
        const std::lock_guard lock_(mutex_);
        const auto found = devices_.find(path);
        if (found == devices_.end() || !found->second.present) {
            return -ENOENT;
        }
        Device& p = found->second;
        if (p.open_refusal != 0) {
            return -p.open_refusal;
        }
        ++p.openings;
        p.open_flags = open_flags;
        if (p.port_kind == Kind::serial) {
            p.dtr = p.rts = true;
            settle(p);
        }
        const int fd = next_fd_++;
        files_[fd] = File{path};
        return fd;
    }

    int lock_exclusive(int fd) override {
        const std::lock_guard lock_(mutex_);
        const auto found = files_.find(fd);
        if (found == files_.end()) {
            return EBADF;
        }
        Device& p = devices_.at(found->second.path);
        if (p.lock_holder != -1 && p.lock_holder != fd) {
            return EWOULDBLOCK;
        }
        p.lock_holder = fd;
        return 0;
    }

    void shut(int fd) override {
        const std::lock_guard lock_(mutex_);
        const auto found = files_.find(fd);
        if (found == files_.end()) {
            return;
        }
        const std::string path = found->second.path;
        files_.erase(found);
        Device& p = devices_.at(path);
        if (p.lock_holder == fd) {
            p.lock_holder = -1;
        }
        bool last = true;
        for (const auto& [other_fd, f] : files_) {
            last = last && (f.path != path || f.dead);
        }
        if (p.port_kind == Kind::serial && last) {
            p.dtr = p.rts = false;
            settle(p);
        }
    }

    int duplicate(int fd) override {
        const std::lock_guard lock_(mutex_);
        const auto found = files_.find(fd);
        if (found == files_.end()) {
            return -EBADF;
        }
        const int copy = next_fd_++;
        files_[copy] = found->second;
        return copy;
    }

    int wait_modem_change(int fd, int lines) override {
        std::unique_lock lock_(mutex_);
        const auto found = files_.find(fd);
        if (found == files_.end()) {
            return EBADF;
        }
        const std::string path = found->second.path;
        Device& p = devices_.at(path);
        ++p.calls;
        if (log_line) {
            ioctls_.push_back({path, TIOCMIWAIT, lines});
        }
        if (found->second.dead || closing_) {
            return EIO;
        }
        if (p.port_kind != Kind::serial || p.refuses_wait) {
            return ENOTTY;
        }
        auto w = std::make_shared<Waiter>();
        w->event = ::eventfd(0, EFD_CLOEXEC);
        w->lines = lines;
        p.waiters.push_back(w);
        ++waiting_calls_;
        change_.notify_all();
        lock_.unlock();
        std::uint64_t value_ = 0;
        const ssize_t r = ::read(w->event, &value_, sizeof value_);
        const int errnum = r < 0 ? errno : 0;
        lock_.lock();
        auto& list_ = devices_.at(path).waiters;
        list_.erase(std::remove(list_.begin(), list_.end(), w), list_.end());
        ::close(w->event);
        --waiting_calls_;
        change_.notify_all();
        if (errnum != 0) {
            return errnum;
        }
        const auto again = files_.find(fd);
        return again == files_.end() ? EBADF : again->second.dead || closing_ ? EIO : 0;
    }

    int ioctl(int fd, unsigned long request, void* argument) override {
        std::unique_lock lock_(mutex_);
        const auto found = files_.find(fd);
        if (found == files_.end()) {
            return EBADF;
        }
        File& f = found->second;
        Device& p = devices_.at(f.path);
        int value_ = 0;
        if (request == TIOCMBIS || request == TIOCMBIC || request == TIOCMSET) {
            value_ = *static_cast<int*>(argument);
        } else if (request == PPWDATA || request == PPWCONTROL) {
            value_ = *static_cast<unsigned char*>(argument);
        }
        if (log_line) {
            ioctls_.push_back({f.path, request, value_});
        }
        ++p.calls;
        if (p.blocked) {
            ++blocked_calls_;
            change_.notify_all();
            change_.wait(lock_, [&] { return !devices_.at(f.path).blocked; });
            --blocked_calls_;
            change_.notify_all();
        }
        const auto again = files_.find(fd);
        if (again == files_.end()) {
            return EBADF;
        }
        if (again->second.dead) {
            return EIO;
        }
        if (const int transient = p.fail_next; transient != 0) {
            p.fail_next = 0;
            return transient;
        }
        return p.port_kind == Kind::serial ? ioctl_tty(p, request, argument, value_)
                                           : ioctl_ppdev(lock_, fd, request, argument, value_);
    }

    // crw-rw---- root `group`; the process is in no group but its own.
    std::optional<panneau::FileAccessFacts> access_facts(const std::string& path) override {
        const std::lock_guard lock_(mutex_);
        const auto p = devices_.find(path);
        if (p == devices_.end()) {
            return std::nullopt;
        }
        return panneau::FileAccessFacts{.name = path.substr(path.rfind('/') + 1),
                                        .mode = 020660,
                                        .owner = "root",
                                        .group_gid = 20,
                                        .group = p->second.group,
                                        .process_groups = {1000},
                                        .user_uid = 1000,
                                        .user = "user",
                                        .user_primary_gid = 1000};
    }
    // How many times the holder of a device was asked for.
    int holder_lookups() const {
        const std::lock_guard lock_(mutex_);
        return holder_lookups_;
    }

    std::string holder(const std::string& path) override {
        const std::lock_guard lock_(mutex_);
        ++holder_lookups_;
        const auto p = devices_.find(path);
        return p == devices_.end() ? std::string{} : p->second.holder;
    }

private:
    struct Waiter {
        int event = -1;
        int lines = 0;
    };
    struct Device {
        Kind port_kind = Kind::serial;
        std::string group;
        bool present = true;
        int open_refusal = 0;
        int openings = 0;
        int open_flags = 0;
        // Serial: the two output lines.
        bool dtr = false;
        bool rts = false;
        // Parallel: the registers written, and who else wants the port.
        std::uint8_t data = 0;
        std::uint8_t control = 0;
        bool held_by_other = false;
        bool blocked = false;
        int fail_next = 0;
        // The file holding the advisory lock: -1 none, -2 another program.
        int lock_holder = -1;
        int claim_refusal = 0;
        std::string holder;
        // Serial inputs: the lines the outside world drives, their last levels, their counters
        // (CTS, DSR, RI, DCD), the waits on them; what the driver refuses.
        InputLines inputs;
        std::vector<std::shared_ptr<Waiter>> waiters;
        bool refuses_wait = false;
        bool refuses_counts = false;
        int calls = 0;
    };
    struct File {
        std::string path;
        bool dead = false;
        bool claimed = false;
        int written_control = 0x0C;
    };

    static void wake(Device& p, int changed) {
        for (const auto& w : p.waiters) {
            if ((w->lines & changed) != 0) {
                const std::uint64_t one = 1;
                [[maybe_unused]] const auto r = ::write(w->event, &one, sizeof one);
            }
        }
    }
    static void wake_all(Device& p) { wake(p, ~0); }
    // The inputs as the outputs and the outside world now make them: each change counted, its
    // waits woken.
    static void settle(Device& p) {
        if (const int changed = p.inputs.settle(p.dtr, p.rts); changed != 0) {
            wake(p, changed);
        }
    }

    int ioctl_tty(Device& p, unsigned long request, void* argument, int value_) {
        if (request == TIOCMGET) {
            *static_cast<int*>(argument) =
                (p.dtr ? TIOCM_DTR : 0) | (p.rts ? TIOCM_RTS : 0) | p.inputs.now(p.dtr, p.rts);
            return 0;
        }
        if (request == TIOCGICOUNT) {
            if (p.refuses_counts) {
                return EINVAL;
            }
            *static_cast<serial_icounter_struct*>(argument) = p.inputs.icount();
            return 0;
        }
        if (!set_modem_lines(request, value_, p.dtr, p.rts)) {
            return ENOTTY;
        }
        settle(p);
        return 0;
    }

    int ioctl_ppdev(std::unique_lock<std::mutex>& lock_, int fd, unsigned long request,
                    void* argument, int value_) {
        if (request == PPCLAIM) {
            if (files_.at(fd).claimed) {
                return EINVAL;
            }
            const std::string path = files_.at(fd).path;
            if (const int refusal = devices_.at(path).claim_refusal; refusal != 0) {
                return refusal;
            }
            ++claims_in_progress_;
            change_.wait(lock_, [&] { return !devices_.at(path).held_by_other; });
            --claims_in_progress_;
            change_.notify_all();
            const auto f = files_.find(fd);
            if (f == files_.end()) {
                return EBADF;
            }
            f->second.claimed = true;
            devices_.at(path).control = static_cast<std::uint8_t>(f->second.written_control);
            return 0;
        }
        File& f = files_.at(fd);
        Device& p = devices_.at(f.path);
        if (!f.claimed) {
            return EINVAL;
        }
        switch (request) {
            case PPRELEASE:
                f.claimed = false;
                return 0;
            case PPWDATA:
                p.data = static_cast<std::uint8_t>(value_);
                return 0;
            case PPWCONTROL:
                p.control = static_cast<std::uint8_t>(value_);
                f.written_control = value_;
                return 0;
            case PPRSTATUS:
                *static_cast<unsigned char*>(argument) = statut_parallele(p.data, p.control);
                return 0;
            default:
                return EINVAL;
        }
    }

    mutable std::mutex mutex_;
    std::condition_variable change_;
    std::map<std::string, Device> devices_;
    std::map<int, File> files_;
    std::vector<SeenIoctl> ioctls_;
    int next_fd_ = 1000;
    int claims_in_progress_ = 0;
    int blocked_calls_ = 0;
    int waiting_calls_ = 0;
    bool closing_ = false;
    int holder_lookups_ = 0;
};

}  // namespace panneau_test
