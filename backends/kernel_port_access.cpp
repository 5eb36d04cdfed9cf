/*
 * Serves the panel's register calls through kernel devices, for three COM and three LPT ports.
 * Serial ports are driven by modem-line ioctls on a tty, or through a RemotePort when the path is
 * remote; parallel ports go through ppdev. device() maps the address with kernel_target. prepare
 * then opens the file lazily, takes an exclusive flock, and claims a parallel port on a worker
 * thread within claim_delay_. It also writes back the value last shown for the port's control
 * register. Failures go through fail_with, which asks rule_ whether to tell them and throws
 * PortAccessError; each success is recorded with rule_.success.
 */
#include "kernel_port_access.hpp"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <utility>

#include "modem_lines.hpp"
#include "rfc2217.hpp"
#include "trace.hpp"

namespace panneau {

// A claim of a parallel port, made by a thread of its own and collected by the window's.
struct KernelPortAccess::Claim {
    // Guards ended, errnum and abandoned, which the worker thread and the owner both touch; the
    // Claim is shared through shared_ptr so that it outlives either side.
    std::mutex lock_;
    std::condition_variable finish;
    bool ended = false;
    int errnum = 0;
    // Nobody waits for it any more: the thread closes the file when the claim ends.
    bool abandoned = false;
};

// nullopt for any call the panel does not make at that address.
std::optional<KernelTarget> kernel_target(PortCall call, std::int16_t address) {
    const auto spot = served_call(call, address);
    if (!spot) {
        return std::nullopt;
    }
    return KernelTarget{is_serial(spot->register_), spot->port, spot->register_};
}

KernelPortAccess::KernelPortAccess(std::array<std::string, 3> com, std::array<std::string, 3> lpt,
                                   ReportRule& rule, SystemCalls& system_,
                                   std::chrono::milliseconds claim_delay)
    : rule_(rule), calls_(system_), claim_delay_(claim_delay) {
    for (std::size_t n = 0; n < com_.size(); ++n) {
        com_[n].path = std::move(com[n]);
        com_[n].serial = true;
        // restored_address is the register whose shown value is written back after an open or a
        // claim: modem control for a COM port, parallel control for an LPT port.
        com_[n].restored_address =
            static_cast<std::int16_t>(com_ports[n].base + register_offset(Register::modem_control));
        lpt_[n].path = std::move(lpt[n]);
        lpt_[n].restored_address = static_cast<std::int16_t>(
            lpt_ports[n].base + register_offset(Register::parallel_control));
    }
}

KernelPortAccess::~KernelPortAccess() {
    for (auto* ports : {&com_, &lpt_}) {
        for (Device& p : *ports) {
            if (p.claim) {
                bool ended;
                {
                    const std::lock_guard lock_(p.claim->lock_);
                    ended = p.claim->ended;
                }
                if (!ended) {
                    // The claim still waits in the kernel on this file: leave both to it.
                    p.worker.detach();
                    continue;
                }
                // The thread of a finished claim is joined before its file is closed.
                p.worker.join();
            }
            if (p.fd >= 0) {
                calls_.shut(p.fd);
            }
        }
    }
}

void KernelPortAccess::shut(Device& p) {
    if (p.fd >= 0) {
        calls_.shut(p.fd);
        p.fd = -1;
    }
    // Resetting claimed makes the next operation claim the port again.
    p.claimed = false;
}

void KernelPortAccess::let_go(Device& p) {
    if (p.claim) {
        std::unique_lock lock(p.claim->lock_);
        // The check and the setting of abandoned happen under the same lock the worker takes.
        // Exactly one side therefore closes the file: the thread when its PPCLAIM returns, or shut
        // below.
        if (!p.claim->ended) {
            // The claim still waits in the kernel on this file: its thread closes it.
            p.claim->abandoned = true;
            lock.unlock();
            p.worker.detach();
            p.claim.reset();
            // The file now belongs to the detached thread, so it is forgotten here and closed only
            // once.
            p.fd = -1;
            p.claimed = false;
            return;
        }
        lock.unlock();
        p.worker.join();
        p.claim.reset();
    }
    shut(p);
}

void KernelPortAccess::set_device(bool serial, std::size_t port, std::string path) {
    Device& p = (serial ? com_ : lpt_).at(port);
    // The same path is a no-op that keeps the open file, the claim and any remote connection.
    if (p.path == path) {
        return;
    }
    let_go(p);
    p.remote.reset();
    p.path = std::move(path);
}

void KernelPortAccess::fail_with(Device& p, int errnum, const CallSite& c) {
    // errnum 0: the claim did not come in time.
    Failure e = device_failure(calls_, c.call, c.address, p.path, errnum, false);
    e.to_report = rule_.failure(e);
    if (e.kind == FailureKind::busy_ && e.to_report) {
        // Looked for only when the user is told: the search may read all of /proc.
        e.holder = calls_.holder(p.path);
    }
    // An errnum of 0 (a claim timeout) keeps the file, so the pending claim is waited on again by
    // the next operation instead of a new one being started.
    if (errnum != 0 && e.kind != FailureKind::other) {
        // The next operation opens the device anew: an adapter plugged back in is a new file. A
        // transient failure keeps the file, whose opening would move the lines.
        shut(p);
    }
    if (e.kind == FailureKind::absent && gone) {
        gone(p.path);
    }
    throw PortAccessError(std::move(e));
}

KernelPortAccess::Device& KernelPortAccess::device(PortCall call, std::int16_t address,
                                                   const CallSite& c, KernelTarget& target) {
    const auto found_one = kernel_target(call, address);
    if (!found_one) {
        // The address is refused before any device is opened or touched.
        Failure e{.kind = FailureKind::refused_address, .call = c.call, .address = address};
        e.to_report = rule_.failure(e);
        throw PortAccessError(std::move(e));
    }
    target = *found_one;
    Device& p = (target.serial ? com_ : lpt_)[target.port];
    // Cleared on each operation so that fresh means the file was opened during this call; command
    // retries only on files that are not fresh.
    p.fresh = false;
    // Remote serial paths are not opened here; on_remote connects them.
    if (!(target.serial && is_remote(p.path))) {
        prepare(p, target.serial, c);
    }
    return p;
}

void KernelPortAccess::prepare(Device& p, bool serial, const CallSite& c) {
    if (p.fd < 0) {
        const int open_flags =
            serial ? O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC : O_RDWR | O_CLOEXEC;
        const int fd = calls_.open_it(p.path, open_flags);
        if (fd < 0) {
            // open_it returns a negative errno on failure.
            fail_with(p, -fd, c);
        }
        p.fd = fd;
        p.fresh = true;
        take_lock(p);
        if (serial) {
            restore(p, c);
        }
    }
    // A parallel port is claimed whenever it is unclaimed, even on a file already open, and its
    // control register is restored only after the claim.
    if (!serial && !p.claimed) {
        claim_port(p, c);
        restore(p, c);
    }
}

void KernelPortAccess::take_lock(Device& p) {
    const int errnum = calls_.lock_exclusive(p.fd);
    // Only EWOULDBLOCK is reported, and only when shared_device is set; the device is used in
    // either case.
    if (errnum != EWOULDBLOCK || !shared_device) {
        return;
    }
    Failure e{.kind = FailureKind::shared_device, .device = p.path, .errnum = errnum};
    // Told once for the run: the device's own failures and successes do not count here.
    Failure once = e;
    // The suffix makes the lock a separate entry for rule_, so the device's own failures and
    // successes do not reset it.
    once.device += " (flock)";
    e.to_report = rule_.failure(once);
    if (!e.to_report) {
        return;
    }
    bool ours = false;
    for (const auto* ports : {&com_, &lpt_}) {
        for (const Device& other : *ports) {
            // Another Device of this object with the same path means the lock is held by this
            // panel itself, and no search of /proc is needed.
            ours = ours || (&other != &p && other.path == p.path);
        }
    }
    e.holder = ours ? std::string("un autre port de ce panneau") : calls_.holder(p.path);
    shared_device(e);
}

void KernelPortAccess::restore(Device& p, const CallSite& c) {
    // Without shown_ no value is written back after an open or a claim.
    if (shown_ == nullptr) {
        return;
    }
    const std::uint8_t value_ = shown_->shown(p.restored_address);
    const char* after = p.serial ? "l'ouverture" : "la réservation";
    try {
        if (p.remote) {
            p.remote->set_lines(value_, c.call, c.address);
        } else if (p.serial) {
            set_modem_lines(p, value_, c);
        } else {
            unsigned char byte_ = value_;
            command(p, PPWCONTROL, &byte_, c);
        }
    } catch (const PortAccessError& e) {
        // The restored callback is told of the failing write before the error goes on to the
        // caller.
        if (shown_->restored) {
            shown_->restored(trace_restore(value_, p.restored_address, after, &e));
        }
        throw;
    }
    if (shown_->restored) {
        shown_->restored(trace_restore(value_, p.restored_address, after));
    }
}

void KernelPortAccess::claim_port(Device& p, const CallSite& c) {
    if (!p.claim) {
        auto claim = std::make_shared<Claim>();
        try {
            // The thread copies the descriptor and keeps the Claim alive through its own
            // shared_ptr; PPCLAIM may block for as long as the port is held elsewhere.
            p.worker = std::thread([claim, &system_ = calls_, fd = p.fd] {
                const int errnum = system_.ioctl(fd, PPCLAIM, nullptr);
                const std::lock_guard lock_(claim->lock_);
                claim->ended = true;
                claim->errnum = errnum;
                if (claim->abandoned) {
                    system_.shut(fd);
                }
                claim->finish.notify_all();
            });
        } catch (const std::system_error& e) {
            // A system_error with code 0 becomes EAGAIN, since an errnum of 0 would read as a
            // claim timeout.
            fail_with(p, e.code().value() != 0 ? e.code().value() : EAGAIN, c);
        }
        p.claim = std::move(claim);
    }
    Claim& r = *p.claim;
    bool ended;
    {
        std::unique_lock lock_(r.lock_);
        // On a timeout the claim and its thread stay in place, so the next operation waits on this
        // same claim.
        ended = r.finish.wait_for(lock_, claim_delay_, [&r] { return r.ended; });
    }
    if (!ended) {
        fail_with(p, 0, c);
    }
    p.worker.join();
    // errnum is copied before the Claim is released.
    const int errnum = r.errnum;
    p.claim.reset();
    if (errnum != 0) {
        fail_with(p, errnum, c);
    }
    p.claimed = true;
}

void KernelPortAccess::command(Device& p, unsigned long request, void* argument,
                               const CallSite& c) {
    int errnum = calls_.ioctl(p.fd, request, argument);
    // Example: EIO on a file opened by an earlier operation shuts it, opens it again (marking it
    // fresh) and repeats the ioctl once. A second failure is thrown, as is any failure on a file
    // opened in this call.
    if ((errnum == EIO || errnum == ENODEV) && !p.fresh) {
        // Hung up by the kernel (the adapter was unplugged, and may be back): a new file, once.
        shut(p);
        prepare(p, p.serial, c);
        errnum = calls_.ioctl(p.fd, request, argument);
    }
    if (errnum != 0) {
        fail_with(p, errnum, c);
    }
}

void KernelPortAccess::set_modem_lines(Device& p, std::uint8_t value_, const CallSite& c) {
    // The byte is split into lines to raise (TIOCMBIS) and lines to lower (TIOCMBIC); an empty
    // mask costs no ioctl.
    ModemLineChange change = modem_line_change(value_);
    if (change.raise != 0) {
        command(p, TIOCMBIS, &change.raise, c);
    }
    if (change.lower != 0) {
        command(p, TIOCMBIC, &change.lower, c);
    }
}

template <typename Operation>
auto KernelPortAccess::on_remote(Device& p, const CallSite& c, Operation operation) {
    if (!p.remote) {
        p.remote = std::make_unique<RemotePort>(p.path, remote_settings_);
    }
    try {
        // The loop runs at most twice. A second pass happens only when a connection made by an
        // earlier operation failed with remote_dropped; a new connection is first restored.
        for (bool again = true;; again = false) {
            const bool fresh = p.remote->connect(c.call, c.address);
            try {
                if (fresh) {
                    restore(p, c);
                }
                return operation(*p.remote);
            } catch (const PortAccessError& e) {
                // A connection of an earlier operation that the server dropped (it restarted, say):
                // a new one, once.
                if (fresh || !again || e.failure().kind != FailureKind::remote_dropped) {
                    throw;
                }
            }
        }
    } catch (const PortAccessError& e) {
        // Remote failures are rethrown with to_report set by rule_.
        Failure f = e.failure();
        f.to_report = rule_.failure(f);
        throw PortAccessError(std::move(f));
    }
}

void KernelPortAccess::SORTIE(std::uint8_t value_, std::int16_t address) {
    const CallSite c{PortCall::SORTIE, address};
    KernelTarget target{};
    Device& p = device(PortCall::SORTIE, address, c, target);
    if (target.serial && is_remote(p.path)) {
        on_remote(p, c, [&](RemotePort& r) {
            r.set_lines(value_, c.call, c.address);
            return 0;
        });
    } else if (target.serial) {
        set_modem_lines(p, value_, c);
    } else {
        unsigned char byte_ = value_;
        // The data register is written with PPWDATA; every other parallel register is written with
        // PPWCONTROL.
        command(p, target.register_ == Register::data ? PPWDATA : PPWCONTROL, &byte_, c);
    }
    rule_.success(p.path);
}

std::int16_t KernelPortAccess::ENTREE(std::int16_t address) {
    const CallSite c{PortCall::ENTREE, address};
    KernelTarget target{};
    Device& p = device(PortCall::ENTREE, address, c, target);
    unsigned char etat = 0;
    command(p, PPRSTATUS, &etat, c);
    rule_.success(p.path);
    // The status byte is widened, so the result lies between 0 and 255.
    return etat;
}

std::uint8_t KernelPortAccess::line_(PortCall call, std::int16_t address, ModemLine l) {
    const CallSite c{call, address};
    KernelTarget target{};
    Device& p = device(call, address, c, target);
    if (is_remote(p.path)) {
        // CTS, the first line of an acquisition, asks for the current state; the other three
        // read the same answer.
        const RemoteState s = on_remote(
            p, c, [&](RemotePort& r) { return r.lines(call == PortCall::CTS, call, address); });
        // A stale answer is still returned. remote_stale goes to stale_state, when the rule tells
        // it, rather than being thrown, and no success is recorded.
        if (s.fresh) {
            rule_.success(p.path);
        } else {
            Failure e{.kind = FailureKind::remote_stale,
                      .call = call,
                      .address = address,
                      .device = p.path};
            e.to_report = rule_.failure(e);
            if (e.to_report && stale_state) {
                stale_state(e);
            }
        }
        return line_level(s.msr, l);
    }
    int lines_ = 0;
    command(p, TIOCMGET, &lines_, c);
    rule_.success(p.path);
    // The TIOCMGET bits are turned into a modem status byte, from which the line's level is taken.
    return line_level(modem_status_byte(lines_), l);
}

std::uint8_t KernelPortAccess::CTS(std::int16_t address) {
    return line_(PortCall::CTS, address, ModemLine::CTS);
}
std::uint8_t KernelPortAccess::DSR(std::int16_t address) {
    return line_(PortCall::DSR, address, ModemLine::DSR);
}
std::uint8_t KernelPortAccess::RI(std::int16_t address) {
    return line_(PortCall::RI, address, ModemLine::RI);
}
std::uint8_t KernelPortAccess::DCD(std::int16_t address) {
    return line_(PortCall::DCD, address, ModemLine::DCD);
}

// Hands out a duplicate of the serial file for the caller to watch, which then owns the copy;
// remote ports are refused because they have no file.
KernelPortAccess::WatchFile KernelPortAccess::watch_file(std::int16_t address) {
    const CallSite c{PortCall::CTS, address};
    KernelTarget target{};
    Device& p = device(PortCall::CTS, address, c, target);
    if (is_remote(p.path)) {
        Failure e{.kind = FailureKind::other,
                  .call = PortCall::CTS,
                  .address = address,
                  .device = p.path,
                  .text = "un port distant n'a pas de fichier à suivre"};
        e.to_report = rule_.failure(e);
        throw PortAccessError(std::move(e));
    }
    // A file the kernel hung up (an adapter unplugged and back) is opened anew here, not handed
    // on dead.
    int lines_ = 0;
    command(p, TIOCMGET, &lines_, c);
    // duplicate returns a negative errno on failure, which fail_with classifies for this device.
    const int copy = calls_.duplicate(p.fd);
    if (copy < 0) {
        fail_with(p, -copy, c);
    }
    rule_.success(p.path);
    return {copy, p.path};
}

}  // namespace panneau
