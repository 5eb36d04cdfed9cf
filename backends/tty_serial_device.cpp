#include "tty_serial_device.hpp"

#include <fcntl.h>

#include <cerrno>
#include <string_view>
#include <utility>

namespace panneau {

std::string chemin_tty_classique(std::int16_t numero) {
    return "/dev/ttyS" + std::to_string(numero - 1);
}

CheminPortSerie chemins_ports_serie(std::array<std::string, 3> chemins) {
    return [chemins = std::move(chemins)](std::int16_t numero) {
        return numero >= 1 && numero <= static_cast<std::int16_t>(chemins.size())
                   ? chemins[static_cast<std::size_t>(numero - 1)]
                   : std::string{};
    };
}

TtySerialDevice::TtySerialDevice(CheminPortSerie chemin, RegleSignalement* regle,
                                 AppelsSysteme& systeme)
    : chemin_(std::move(chemin)), regle_(regle), systeme_(systeme) {}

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
    const int fd = chemin.empty()
                       ? -ENOENT
                       : systeme_.ouvrir(chemin, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int erreur = -fd;
        Echec e{.nature = nature_errno(erreur),
                .appel = appel,
                .peripherique = chemin,
                .erreur = erreur};
        if (e.nature == NatureEchec::permission) {
            e.precision = systeme_.groupe(chemin);
        } else if (e.nature == NatureEchec::occupe) {
            e.precision = systeme_.occupant(chemin);
        }
        if (regle_ != nullptr && e.appel == std::string_view("CommPort")) {
            e.a_signaler = regle_->echec(chemin, e.nature);
        }
        throw PortAccessError(std::move(e));
    }
    fd_ = fd;
    if (regle_ != nullptr) {
        regle_->reussite(chemin);
    }
}

void TtySerialDevice::fermer() {
    if (fd_ >= 0) {
        systeme_.fermer(fd_);
        fd_ = -1;
    }
}

}  // namespace panneau
