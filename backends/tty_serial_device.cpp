#include "tty_serial_device.hpp"

#include "port_map.hpp"

#include <fcntl.h>

#include <cerrno>
#include <string_view>
#include <utility>

namespace panneau {

std::string classic_tty_path(std::int16_t number_) {
    return number_ >= 1 && number_ <= static_cast<std::int16_t>(com_ports.size())
               ? std::string(com_ports[static_cast<std::size_t>(number_ - 1)].device)
               : std::string{};
}

SerialPortPath serial_port_paths(std::array<std::string, 3> paths) {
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
    shut();
    CommPort_ = number_;
    if (opened_) {
        open_it(PortCall::CommPort);
    }
}

void TtySerialDevice::device_changed(std::int16_t number_) {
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
    const int fd =
        path.empty() ? -ENOENT : calls_.open_it(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int errnum = -fd;
        Failure e = device_failure(calls_, call, 0, path, errnum);
        if (rule_ != nullptr && e.call == PortCall::CommPort) {
            e.to_report = rule_->failure(e);
        }
        throw PortAccessError(std::move(e));
    }
    fd_ = fd;
    if (rule_ != nullptr) {
        rule_->success(path);
    }
}

void TtySerialDevice::shut() {
    if (fd_ >= 0) {
        calls_.shut(fd_);
        fd_ = -1;
    }
}

}  // namespace panneau
