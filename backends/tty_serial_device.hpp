#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "port_access.hpp"
#include "port_map.hpp"

namespace panneau {

// Which device file serves port number `numero`.
using CheminPortSerie = std::function<std::string(std::int16_t numero)>;

// "/dev/ttyS{numero - 1}": COM1 is /dev/ttyS0.
std::string chemin_tty_classique(std::int16_t numero);

// The real serial device: holds the tty of the current port number open while `PortOpen` is
// set. It starts on port number 1, closed.
//
// - set_PortOpen(true) opens the device read-write, without making it the controlling terminal,
//   without waiting for carrier, close-on-exec; nothing is done when it is already held open.
//   set_PortOpen(false) closes it.
// - set_CommPort while `PortOpen` is set moves to the new port: closes the device held, opens the
//   new one. Setting the number already in use changes nothing.
// - An open that fails throws PortAccessError naming the device and the system's errno, after
//   the new state is in place: `PortOpen` still reports true and `CommPort` the new number, as
//   set. The next set_PortOpen(true) or set_CommPort tries again.
// - `PortOpen` reports what was last set, whether the device could be opened or not.
class TtySerialDevice final : public SerialDevice {
public:
    explicit TtySerialDevice(CheminPortSerie chemin = chemin_tty_classique);
    ~TtySerialDevice() override;
    TtySerialDevice(const TtySerialDevice&) = delete;
    TtySerialDevice& operator=(const TtySerialDevice&) = delete;

    bool PortOpen() override { return ouvert_; }
    void set_PortOpen(bool ouvert) override;
    void set_CommPort(std::int16_t numero) override;

    std::int16_t CommPort() const { return CommPort_; }

private:
    void ouvrir(const char* appel);
    void fermer();

    CheminPortSerie chemin_;
    bool ouvert_ = false;
    std::int16_t CommPort_ = 1;
    int fd_ = -1;
};

}  // namespace panneau
