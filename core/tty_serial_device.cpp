/*
 * Opens and closes a POSIX file descriptor on a serial device to follow two settings: whether the
 * port should be open, and its number. The path comes from the function given at construction. A
 * failed open is written to the error stream and is not thrown.
 */
#include "tty_serial_device.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace panneau {

std::string chemin_tty_classique(std::int16_t numero) {
    // Port numbers count from 1, so 1 gives "/dev/ttyS0".
    return "/dev/ttyS" + std::to_string(numero - 1);
}

TtySerialDevice::TtySerialDevice(CheminPortSerie chemin, std::ostream& erreurs)
    : chemin_(std::move(chemin)), erreurs_(erreurs) {}

TtySerialDevice::~TtySerialDevice() {
    fermer();
}

void TtySerialDevice::set_PortOpen(bool ouvert) {
    // The wanted state is kept even when the open below fails, so a later change of number retries
    // the open.
    ouvert_ = ouvert;
    if (ouvert_) {
        ouvrir();
    } else {
        fermer();
    }
}

void TtySerialDevice::set_CommPort(std::int16_t numero) {
    if (numero == CommPort_) {
        return;
    }
    // The old descriptor is closed first; ouvrir returns at once while one is open, so without
    // this the new path would never be opened.
    fermer();
    CommPort_ = numero;
    if (ouvert_) {
        ouvrir();
    }
}

void TtySerialDevice::ouvrir() {
    if (fd_ >= 0) {
        return;
    }
    const std::string chemin = chemin_(CommPort_);
    fd_ = ::open(chemin.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // fd_ stays negative on failure, which lets the next set_PortOpen(true) or change of number
    // try again.
    if (fd_ < 0) {
        const int erreur = errno;
        erreurs_ << "panneau-ports: impossible d'ouvrir le port série " << chemin << " : "
                 << std::strerror(erreur) << '\n'
                 << std::flush;
    }
}

void TtySerialDevice::fermer() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

}  // namespace panneau
