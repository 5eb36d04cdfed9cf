/*
 * Stores and retrieves the device path chosen for each button in user-scope QSettings, under keys
 * "kernel/com1" to "kernel/lpt3". Each call builds a fresh QSettings, so load reads what an
 * earlier save has synced.
 */
#include "remembered_ports.hpp"

#include <QFile>
#include <QSettings>

namespace panneau::ui {

namespace {

QSettings settings() {
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("panneau-ports"),
                     QStringLiteral("panneau-ports"));
}

}  // namespace

RememberedPorts::RememberedPorts() = default;

// index 0 to 2 becomes suffix 1 to 3: a serial button with index 1 gives "kernel/com2".
QString RememberedPorts::key(bool serial, std::size_t index) {
    return QStringLiteral("kernel/%1%2")
        .arg(serial ? QStringLiteral("com") : QStringLiteral("lpt"))
        .arg(index + 1);
}

std::array<std::optional<std::string>, 3> RememberedPorts::load(bool serial) const {
    std::array<std::optional<std::string>, 3> devices;
    const QSettings s = settings();
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const QString value = s.value(key(serial, i)).toString();
        // A missing or empty value leaves that button's optional empty, meaning never chosen.
        if (!value.isEmpty()) {
            devices[i] = QFile::encodeName(value).toStdString();
        }
    }
    return devices;
}

bool RememberedPorts::save(bool serial, std::size_t index, const std::string& device,
                           QString& why) {
    QSettings s = settings();
    s.setValue(key(serial, index), QFile::decodeName(device.c_str()));
    // sync writes the file now, so status() reports this save's result.
    s.sync();
    switch (s.status()) {
        case QSettings::NoError:
            return true;
        case QSettings::AccessError:
            why = QStringLiteral("écriture impossible dans ") + s.fileName();
            return false;
        case QSettings::FormatError:
            why = QStringLiteral("fichier illisible : ") + s.fileName();
            return false;
    }
    // Reached only for a status outside the three handled; why is left unchanged then.
    return false;
}

QString RememberedPorts::file() const {
    return settings().fileName();
}

}  // namespace panneau::ui
