/*
 * Keeps the device path behind each of the six port buttons and words each button's tooltip.
 * choose records the new path in memory, tries to save it, and then hands it to apply_. Only the
 * first failed save per object returns a reason; save_failure_told_ silences the ones after it.
 */
#include "port_devices.hpp"

#include <QFile>

#include <utility>

#include "remembered_ports.hpp"

namespace panneau::ui {

QString port_caption(bool serial, std::size_t index) {
    constexpr std::array<const char*, 3> com{"Com1", "Com 2", "Com 3"};
    constexpr std::array<const char*, 3> lpt{"LPT1", "LPT2", "LPT3"};
    // index must be 0 to 2. The captions keep the exact spacing of the button labels.
    return QString::fromLatin1((serial ? com : lpt)[index]);
}

PortDevices::PortDevices(std::array<std::string, 3> com, std::array<std::string, 3> lpt,
                         Discover discover, Apply apply, Console console, RememberedPorts* store)
    : com_(std::move(com)),
      lpt_(std::move(lpt)),
      discover_(std::move(discover)),
      apply_(std::move(apply)),
      console_(std::move(console)),
      store_(store) {}

std::optional<QString> PortDevices::choose(bool serial, std::size_t index,
                                           const std::string& path) {
    (serial ? com_ : lpt_)[index] = path;
    QString why;
    // A null store counts as a successful save, so without a store no reason is ever returned.
    const bool saved = store_ == nullptr || store_->save(serial, index, path, why);
    apply_(serial, index, path);
    if (saved || save_failure_told_) {
        return std::nullopt;
    }
    save_failure_told_ = true;
    return why;
}

QString PortDevices::tooltip(bool serial, std::size_t index) const {
    const std::string& path = device(serial, index);
    const QString kind = serial ? QStringLiteral("Port série") : QStringLiteral("Port parallèle");
    // An empty path is how a button with no device is represented.
    if (path.empty()) {
        return QStringLiteral(
                   "%1 : aucun périphérique trouvé pour « %2 » ; clic droit pour en "
                   "choisir un")
            .arg(kind, port_caption(serial, index));
    }
    return QStringLiteral("%1 %2 ; clic droit pour en choisir un autre")
        .arg(kind, QFile::decodeName(path.c_str()));
}

}  // namespace panneau::ui
