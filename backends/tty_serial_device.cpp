/*
 * Maps port numbers to device paths and keeps the tty of the current port open while PortOpen is
 * set. Every change of state closes through shut() first, then reopens through open_it, which does
 * nothing while a descriptor is held. A failed open lets the rule decide whether to report it,
 * then throws. A successful open marks the modem outputs due for restore when keep_outputs was
 * given, and restore_outputs then writes the shown modem control value back.
 */
#include "tty_serial_device.hpp"

#include "port_map.hpp"

#include <fcntl.h>

#include <cerrno>
#include <string_view>
#include <utility>

#include "modem_lines.hpp"
#include "rfc2217.hpp"
#include "trace.hpp"

namespace panneau {

std::string classic_tty_path(std::int16_t number_) {
    // Numbers 1 to com_ports.size() index com_ports[number_ - 1], so 2 gives com_ports[1].device;
    // 0, negatives and larger numbers give "".
    return number_ >= 1 && number_ <= static_cast<std::int16_t>(com_ports.size())
               ? std::string(com_ports[static_cast<std::size_t>(number_ - 1)].device)
               : std::string{};
}

SerialPortPath serial_port_paths(std::array<std::string, 3> paths) {
    // The array is moved into the lambda, so the returned function owns its paths.
    return [paths = std::move(paths)](std::int16_t number_) {
        return number_ >= 1 && number_ <= static_cast<std::int16_t>(paths.size())
                   ? paths[static_cast<std::size_t>(number_ - 1)]
                   : std::string{};
    };
}

TtySerialDevice::TtySerialDevice(SerialPortPath path, ReportRule* rule, SystemCalls& system_)
    : path_(std::move(path)), rule_(rule), calls_(system_) {}

TtySerialDevice::~TtySerialDevice() {
    shut();
}

void TtySerialDevice::set_PortOpen(bool opened) {
    opened_ = opened;
    if (opened_) {
        open_it(PortCall::PortOpen);
    } else {
        shut();
    }
}

void TtySerialDevice::set_CommPort(std::int16_t number_) {
    if (number_ == CommPort_) {
        return;
    }
    // The close comes before the number changes, since open_it returns at once while fd_ is still
    // held.
    shut();
    CommPort_ = number_;
    if (opened_) {
        open_it(PortCall::CommPort);
    }
}

void TtySerialDevice::device_changed(std::int16_t number_) {
    // Only the current port's device matters; another port's change is picked up at its own open.
    if (number_ != CommPort_) {
        return;
    }
    shut();
    if (opened_) {
        open_it(PortCall::CommPort);
    }
}

void TtySerialDevice::open_it(PortCall call) {
    if (fd_ >= 0) {
        return;
    }
    const std::string path = path_(CommPort_);
    if (is_remote(path)) {
        // A remote port has no file here: its line access holds the connection to its server.
        return;
    }
    // An empty path fails as -ENOENT without a system call; a negative result is taken as minus
    // errno.
    const int fd =
        path.empty() ? -ENOENT : calls_.open_it(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int errnum = -fd;
        Failure e = device_failure(calls_, call, 0, path, errnum, false);
        // Only a failed change of port asks the rule; a failed set_PortOpen keeps the mark from
        // device_failure.
        if (rule_ != nullptr && e.call == PortCall::CommPort) {
            e.to_report = rule_->failure(e);
        }
        if (e.kind == FailureKind::busy_ && e.to_report) {
            // Looked for only when the user is told: the search may read all of /proc.
            e.holder = calls_.holder(path);
        }
        throw PortAccessError(std::move(e));
    }
    fd_ = fd;
    if (rule_ != nullptr) {
        rule_->success(path);
    }
    restore_due_ = shown_ != nullptr;
}

void TtySerialDevice::restore_outputs() {
    if (restore_due_ && fd_ >= 0) {
        restore();
    }
    // Cleared even when nothing was restored, so only the next open makes a call do work.
    restore_due_ = false;
}

void TtySerialDevice::restore() {
    if (shown_ == nullptr || CommPort_ < 1 ||
        CommPort_ > static_cast<std::int16_t>(com_ports.size())) {
        return;
    }
    const auto address =
        static_cast<std::int16_t>(com_ports[static_cast<std::size_t>(CommPort_ - 1)].base +
                                  register_offset(Register::modem_control));
    const std::uint8_t value_ = shown_->shown(address);
    ModemLineChange change = modem_line_change(value_);
    // Lines to raise are set first, and lines to lower are cleared only if that succeeded; errnum
    // keeps the first failure.
    int errnum = change.raise != 0 ? calls_.ioctl(fd_, TIOCMBIS, &change.raise) : 0;
    if (errnum == 0 && change.lower != 0) {
        errnum = calls_.ioctl(fd_, TIOCMBIC, &change.lower);
    }
    // With no restored callback, failures go unreported.
    if (!shown_->restored) {
        return;
    }
    if (errnum != 0) {
        const PortAccessError e(Failure{.kind = errno_kind(errnum),
                                        .call = PortCall::SORTIE,
                                        .address = address,
                                        .device = path_(CommPort_),
                                        .errnum = errnum});
        shown_->restored(trace_restore(value_, address, "l'ouverture", &e));
    } else {
        shown_->restored(trace_restore(value_, address, "l'ouverture"));
    }
}

void TtySerialDevice::release(const std::string& path) {
    if (fd_ >= 0 && path_(CommPort_) == path) {
        shut();
    }
}

void TtySerialDevice::shut() {
    if (fd_ >= 0) {
        calls_.shut(fd_);
        fd_ = -1;
    }
}

}  // namespace panneau
