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
//   with ENOENT; plugged back in it opens again, its old files still fail.

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <map>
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
        }
        change_.notify_all();
        change_.wait(lock_, [this] { return claims_in_progress_ == 0; });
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
        }
        const int fd = next_fd_++;
        files_[fd] = File{path};
        return fd;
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
        bool last = true;
        for (const auto& [other_fd, f] : files_) {
            last = last && (f.path != path || f.dead);
        }
        if (p.port_kind == Kind::serial && last) {
            p.dtr = p.rts = false;
        }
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
        if (f.dead) {
            return EIO;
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
    std::string holder(const std::string& path) override {
        const std::lock_guard lock_(mutex_);
        const auto p = devices_.find(path);
        return p == devices_.end() ? std::string{} : p->second.holder;
    }

private:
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
        int claim_refusal = 0;
        std::string holder;
    };
    struct File {
        std::string path;
        bool dead = false;
        bool claimed = false;
        int written_control = 0x0C;
    };

    int ioctl_tty(Device& p, unsigned long request, void* argument, int value_) {
        if (request == TIOCMGET) {
            *static_cast<int*>(argument) = modem_lines(p.dtr, p.rts);
            return 0;
        }
        return set_modem_lines(request, value_, p.dtr, p.rts) ? 0 : ENOTTY;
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
};

}  // namespace panneau_test
