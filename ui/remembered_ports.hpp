#pragma once

#include <QString>

#include <array>
#include <optional>
#include <string>

namespace panneau::ui {

// The device the user chose for each port button from the window, kept from one run to the next
// in the user's configuration file (QSettings: `$XDG_CONFIG_HOME/panneau-ports/panneau-ports.conf`,
// by default under ~/.config), by the name that stays the same from one plug-in to the next.
class RememberedPorts {
public:
    RememberedPorts();

    // The remembered device of each button of one kind, nothing for a button never chosen.
    std::array<std::optional<std::string>, 3> load(bool serial) const;
    // Remembers `device` for button `index` (0 to 2) of one kind. False, with `why` set, when the
    // file could not be written.
    bool save(bool serial, std::size_t index, const std::string& device, QString& why);

    // The configuration file.
    QString file() const;

private:
    static QString key(bool serial, std::size_t index);
};

}  // namespace panneau::ui
