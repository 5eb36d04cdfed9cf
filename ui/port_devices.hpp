#pragma once

#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace panneau::ui {

class RememberedPorts;

// A device the window offers for a port button: its stable path and what it is.
struct DeviceOffer {
    std::string path;
    QString description;
};

// The device behind each of the six port buttons while the kernel's drivers drive the ports, and
// the user's changes to it from the window. A change reaches the ports through `apply` (the
// backend and the serial device take it; nothing is written), is remembered (unless `store` is
// null), and shows in the button's tooltip.
class PortDevices {
public:
    // The devices found now, of one kind (`serial` or parallel), the consoles left out.
    using Discover = std::function<std::vector<DeviceOffer>(bool serial)>;
    // The backends take the new device of a button. May throw PortAccessError when the serial
    // device, which follows its port's device, cannot open the new one.
    using Apply = std::function<void(bool serial, std::size_t index, const std::string& path)>;
    // The active console a path names ("ttyS0"), "" for none.
    using Console = std::function<std::string(const std::string& path)>;

    PortDevices(std::array<std::string, 3> com, std::array<std::string, 3> lpt, Discover discover,
                Apply apply, Console console, RememberedPorts* store);

    const std::string& device(bool serial, std::size_t index) const {
        return devices(serial)[index];
    }
    const std::array<std::string, 3>& devices(bool serial) const { return serial ? com_ : lpt_; }
    std::vector<DeviceOffer> offers(bool serial) const { return discover_(serial); }
    std::string console(const std::string& path) const { return console_(path); }

    // Puts `path` behind button `index` of one kind and remembers it, then hands it to the
    // backends (see Apply). The change holds for the run; when it could not be remembered the
    // first time, returns why (later failures return nothing).
    std::optional<QString> choose(bool serial, std::size_t index, const std::string& path);

    // The tooltip of a button: its device, or that it has none and how to choose one.
    QString tooltip(bool serial, std::size_t index) const;

private:
    std::array<std::string, 3> com_;
    std::array<std::string, 3> lpt_;
    Discover discover_;
    Apply apply_;
    Console console_;
    RememberedPorts* store_;
    bool save_failure_told_ = false;
};

// The caption of a port button: "Com1", "Com 2", "Com 3", "LPT1"...
QString port_caption(bool serial, std::size_t index);

}  // namespace panneau::ui
