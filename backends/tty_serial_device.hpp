#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "port_access.hpp"
#include "port_map.hpp"
#include "report_rule.hpp"
#include "shown_outputs.hpp"
#include "system_calls.hpp"

namespace panneau {

// Which device file serves port number `number_`.
using SerialPortPath = std::function<std::string(std::int16_t number_)>;

// "/dev/ttyS{numero - 1}": COM1 is /dev/ttyS0.
std::string classic_tty_path(std::int16_t number_);

// The device chosen for each port number: `paths[number_ - 1]` ("" for a number beyond them).
SerialPortPath serial_port_paths(std::array<std::string, 3> paths);

// The real serial device: holds the tty of the current port number open while `PortOpen` is
// set. It starts on port number 1, closed.
//
// - set_PortOpen(true) opens the device read-write, without making it the controlling terminal,
//   without waiting for carrier, close-on-exec; nothing is done when it is already held open.
//   set_PortOpen(false) closes it.
// - set_CommPort while `PortOpen` is set moves to the new port: closes the device held, opens the
//   new one. Setting the number already in use changes nothing.
// - An open that fails throws PortAccessError naming the device and the system's errno (with the
//   group that owns the device when permission is refused, who holds it when it is busy), after
//   the new state is in spot: `PortOpen` still reports true and `CommPort` the new number, as
//   set. The next set_PortOpen(true) or set_CommPort tries again.
// - With a `rule`, shared with the port-access backend on the same devices, a failed change of
//   port is told following it, and every open that succeeds counts as the device working. A
//   failed set_PortOpen(true) is always marked to be told: at start-up the window writes it on
//   its error stream only, so it does not count as told to the user.
// - `PortOpen` reports what was last set, whether the device could be opened or not.
// - A remote port's URL (rfc2217://...) opens nothing: the port-access backend connects to it.
// - The device is opened without exclusivity: the port-access backend may hold it too.
// - Opening a tty raises DTR and RTS. With `keep_outputs`, restore_outputs() puts them back,
//   after an open, to what ShownOutputs says the switches show for that port (COM n's classic
//   modem control register), and tells ShownOutputs::restored; a failure there is only traced.
//   Whoever opens it calls restore_outputs() at once after set_PortOpen and set_CommPort (after
//   tracing the open, so that the trace keeps the device's order).
class TtySerialDevice final : public SerialDevice {
public:
    explicit TtySerialDevice(SerialPortPath path = classic_tty_path, ReportRule* rule = nullptr,
                             SystemCalls& system_ = system_calls());
    ~TtySerialDevice() override;
    TtySerialDevice(const TtySerialDevice&) = delete;
    TtySerialDevice& operator=(const TtySerialDevice&) = delete;

    bool PortOpen() override { return opened_; }
    void set_PortOpen(bool opened) override;
    void set_CommPort(std::int16_t number_) override;

    std::int16_t CommPort() const { return CommPort_; }

    // Puts DTR and RTS back after each open (see above); set before the first open.
    void keep_outputs(ShownOutputs& shown) { shown_ = &shown; }
    // Puts DTR and RTS back when the device was opened since the last call (see above).
    void restore_outputs();
    // The device at `path` is gone: its file, if held, is closed (a replugged adapter would
    // otherwise get a new name). `PortOpen` stays as set.
    void release(const std::string& path);
    // The device behind port `number_` may have changed (the path function now gives another):
    // when that port's device is held open, it is closed and the new one opened, as set_CommPort
    // does; otherwise the new device is taken at the next open.
    void device_changed(std::int16_t number_);

private:
    void open_it(PortCall call);
    void shut();
    void restore();

    SerialPortPath path_;
    ReportRule* rule_;
    SystemCalls& calls_;
    bool opened_ = false;
    std::int16_t CommPort_ = 1;
    int fd_ = -1;
    ShownOutputs* shown_ = nullptr;
    bool restore_due_ = false;
};

}  // namespace panneau
