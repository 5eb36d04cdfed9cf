#include "tty_serial_device.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace panneau {

std::string chemin_tty_classique(std::int16_t numero) {
    return "/dev/ttyS" + std::to_string(numero - 1);
}

TtySerialDevice::TtySerialDevice(CheminPortSerie chemin) : chemin_(std::move(chemin)) {}

TtySerialDevice::~TtySerialDevice() {
    fermer();
}

void TtySerialDevice::set_PortOpen(bool ouvert) {
    ouvert_ = ouvert;
    if (ouvert_) {
        ouvrir("PortOpen");
    } else {
        fermer();
    }
}

void TtySerialDevice::set_CommPort(std::int16_t numero) {
    if (numero == CommPort_) {
        return;
    }
    fermer();
    CommPort_ = numero;
    if (ouvert_) {
        ouvrir("CommPort");
    }
}

void TtySerialDevice::ouvrir(const char* appel) {
    if (fd_ >= 0) {
        return;
    }
    const std::string chemin = chemin_(CommPort_);
    fd_ = ::open(chemin.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        const int erreur = errno;
        throw PortAccessError(Echec{.nature = nature_errno(erreur),
                                    .appel = appel,
                                    .peripherique = chemin,
                                    .erreur = erreur});
    }
}

void TtySerialDevice::fermer() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace panneau
