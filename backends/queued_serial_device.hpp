#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "device_work.hpp"
#include "port_access.hpp"
#include "port_map.hpp"

namespace panneau {

// The serial device as the window sees it when devices work on threads of their own. It answers
// at once, `PortOpen` from what was last set (which is what the device reports), and hands each
// call to the device it concerns as a job: reading `PortOpen`, opening and closing on the lane of
// the current COM port, a change of port on the lane of the new one, where `real` runs it (one
// call at a time). So the serial device's open of a tty comes in order with the line operations
// on that tty, and a tty that takes long to open holds up neither the window nor another port.
//
// A call that fails, or does not end within the bound of device work, is handed to `failed` on
// the asker's side, with the call's name ("PortOpen", "CommPort") and `path_of(number)` as the
// device (kind no_answer for the latter).
class QueuedSerialDevice final : public SerialDevice {
public:
    using Failed = std::function<void(const Failure&)>;

    // `settle` runs on the device's side after each call of `real` (to put back the outputs an
    // open moved, see TtySerialDevice::restore_outputs).
    QueuedSerialDevice(std::unique_ptr<SerialDevice> real, DeviceWork& work,
                       std::function<std::string(std::int16_t)> path_of, Failed failed,
                       std::function<void()> settle = {});
    ~QueuedSerialDevice() override;
    QueuedSerialDevice(const QueuedSerialDevice&) = delete;
    QueuedSerialDevice& operator=(const QueuedSerialDevice&) = delete;

    bool PortOpen() override;
    void set_PortOpen(bool opened) override;
    void set_CommPort(std::int16_t number_) override;

    // Runs `f` on the real device, one call at a time with its jobs (from any thread).
    void with_device(const std::function<void()>& f);

private:
    void hand(std::int16_t number_, PortCall call, std::function<void(SerialDevice&)> f);

    struct Shared {
        std::mutex m;
        std::unique_ptr<SerialDevice> real;
        std::function<void()> settle;
    };
    // Shared with the jobs, which may outlive this object when a device never answers.
    std::shared_ptr<Shared> shared_;
    DeviceWork& work_;
    std::function<std::string(std::int16_t)> path_of_;
    Failed failed_;
    bool opened_ = false;
    std::int16_t CommPort_ = 1;
};

}  // namespace panneau
