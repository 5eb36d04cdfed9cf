/*
 * Finds the machine's serial and parallel ports under the sysfs, proc and dev roots of
 * SystemRoots, picks the devices behind the three COM and LPT buttons, and writes the French text
 * that lists both. discover_ports classifies each tty, marks active consoles, uses a
 * dev/serial/by-id link as its stable name when one leads to it, adds the parportN entries, then
 * sorts them. candidates filters that list into the stable names that may be chosen unasked.
 * choose_devices fills each slot from the command line, then a remembered path, then those
 * candidates, never giving one identity twice. port_list_text prints the ports and the resulting
 * mapping.
 */
#include "port_list.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>
#include <tuple>

namespace panneau {

namespace {

namespace fs = std::filesystem;

// The first line of a small attribute file, without surrounding blanks; nothing when it cannot
// be read.
std::optional<std::string> read_attribute(const fs::path& file) {
    std::ifstream stream(file);
    std::string line;
    if (!stream || !std::getline(stream, line)) {
        return std::nullopt;
    }
    const auto first = line.find_first_not_of(" \t\r");
    const auto last = line.find_last_not_of(" \t\r");
    if (first == std::string::npos) {
        return std::string{};
    }
    return line.substr(first, last - first + 1);
}

std::optional<unsigned long> read_number(const fs::path& file, int base) {
    const auto text = read_attribute(file);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    try {
        // nullptr: any text after the leading number is ignored; an unparsable or too-large value
        // throws and gives nothing.
        return std::stoul(*text, nullptr, base);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string hex(unsigned long value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%lX", value);
    return text;
}

// "ttyUSB10" -> ("ttyUSB", 10).
std::pair<std::string, long> split_number(const std::string& name) {
    // For "parport0" the prefix is "parport" and the number 0; a name without trailing digits gets
    // -1, which discover_ports uses to skip parport devices that are no ports.
    const auto end_of_prefix = name.find_last_not_of("0123456789");
    const std::string digits = name.substr(end_of_prefix + 1);
    return {name.substr(0, end_of_prefix + 1), digits.empty() ? -1 : std::stol(digits)};
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // The names come in the directory's own order; an unreadable folder gives an empty list.
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// The UART types of the serial core, by their number in `type`.
std::string uart_name(unsigned long type) {
    constexpr std::array<const char*, 15> names{"inconnu", "8250",  "16450",   "16550", "16550A",
                                                "Cirrus",  "16650", "16650V2", "16750", "Startech",
                                                "16C950",  "16654", "16850",   "RSA",   "NS16550A"};
    return type < names.size() ? names[type] : "de type " + std::to_string(type);
}

// The USB device a tty's device hangs from: the nearest ancestor that has an `idVendor`.
std::optional<fs::path> usb_ancestor(const fs::path& device, const fs::path& sys) {
    std::error_code error;
    fs::path p = fs::canonical(device, error);
    if (error) {
        return std::nullopt;
    }
    const fs::path top = fs::canonical(sys, error);
    // The climb stops at the canonical sys root or at the filesystem root, so nothing above sysfs
    // is searched.
    while (!p.empty() && p != top && p != p.root_path()) {
        if (fs::exists(p / "idVendor")) {
            return p;
        }
        p = p.parent_path();
    }
    return std::nullopt;
}

std::string usb_description(const fs::path& usb, PortKind kind) {
    // ACM ttys are named as USB CDC-ACM devices and other USB ttys as adapters; both get the IDs
    // and serial number the same way.
    std::string what = kind == PortKind::acm ? "périphérique USB CDC-ACM" : "adaptateur USB";
    for (const char* attribute : {"manufacturer", "product"}) {
        if (const auto value = read_attribute(usb / attribute); value && !value->empty()) {
            what += " " + *value;
        }
    }
    what += " (" + read_attribute(usb / "idVendor").value_or("????") + ":" +
            read_attribute(usb / "idProduct").value_or("????");
    if (const auto serial = read_attribute(usb / "serial"); serial && !serial->empty()) {
        what += ", n° de série " + *serial;
    }
    return what + ")";
}

// What stands behind tty `name`, or nothing when it is no port (no device, or a ttyS line with
// no UART behind it).
std::optional<DetectedPort> serial_port(const std::string& name, const SystemRoots& r) {
    const fs::path tty = r.sys / "class" / "tty" / name;
    if (!fs::exists(tty / "device")) {
        return std::nullopt;
    }
    DetectedPort port;
    port.name = name;
    port.device = (r.dev / name).string();
    // The prefix only tells ttyACM apart among USB ttys: ttyACM0 becomes acm, ttyUSB0 usb.
    const std::string prefix = split_number(name).first;
    if (const auto usb = usb_ancestor(tty / "device", r.sys)) {
        port.kind = prefix == "ttyACM" ? PortKind::acm : PortKind::usb;
        port.description = usb_description(*usb, port.kind);
    } else if (const auto type = read_number(tty / "type", 10)) {
        if (*type == 0) {
            return std::nullopt;
        }
        port.kind = PortKind::uart;
        port.description = "UART " + uart_name(*type);
        const auto io = read_number(tty / "port", 16);
        const auto memory = read_number(tty / "iomem_base", 16);
        // An I/O port is preferred to a memory address; when both are zero or unreadable only the
        // UART type is shown.
        if (io && *io != 0) {
            port.description += ", port d'E/S " + hex(*io);
        } else if (memory && *memory != 0) {
            port.description += ", en mémoire à " + hex(*memory);
        }
    } else {
        // No USB ancestor and no type: the kind is left as set by DetectedPort, and the driver
        // name is shown when its link resolves.
        std::error_code error;
        const fs::path driver = fs::canonical(tty / "device" / "driver", error);
        port.description = error ? std::string("port série")
                                 : "port série (pilote " + driver.filename().string() + ")";
    }
    return port;
}

// The kernel name each link of dev/serial/by-id leads to, with the link: the first link of each
// in the order of their names.
std::vector<std::pair<std::string, std::string>> by_id_links(const fs::path& dev) {
    const fs::path folder = dev / "serial" / "by-id";
    std::vector<std::string> links = names_in(folder);
    // Sorted so that, when several links lead to one tty, the first by name wins: discover_ports
    // takes the first match.
    std::sort(links.begin(), links.end());
    std::vector<std::pair<std::string, std::string>> found;
    for (const std::string& link : links) {
        std::error_code error;
        // read_symlink gives the link's own text; a relative one such as "../../ttyUSB0" is joined
        // to the folder and normalized to the dev root's ttyUSB0.
        fs::path target = fs::read_symlink(folder / link, error);
        if (error) {
            continue;
        }
        if (target.is_relative()) {
            target = folder / target;
        }
        target = target.lexically_normal();
        // Only links whose target lies directly in the dev root are kept; a link leading elsewhere
        // is skipped.
        if (target.parent_path() == dev.lexically_normal()) {
            found.emplace_back(target.filename().string(), (folder / link).string());
        }
    }
    return found;
}

std::set<std::string> words(std::istream& stream) {
    std::set<std::string> found;
    // Splits on whitespace; duplicates collapse into one.
    for (std::string word; stream >> word;) {
        found.insert(word);
    }
    return found;
}

}  // namespace

std::set<std::string> active_consoles(const SystemRoots& r) {
    // Two sources are merged: the names in class/tty/console/active and the first word of each
    // line of proc/consoles; a missing file adds nothing.
    std::ifstream active(r.sys / "class" / "tty" / "console" / "active");
    std::set<std::string> consoles = words(active);
    std::ifstream listed(r.proc / "consoles");
    for (std::string line; std::getline(listed, line);) {
        std::istringstream first(line);
        if (std::string name; first >> name) {
            consoles.insert(name);
        }
    }
    return consoles;
}

std::vector<DetectedPort> discover_ports(const SystemRoots& r) {
    const std::set<std::string> consoles = active_consoles(r);
    const auto links = by_id_links(r.dev);
    std::vector<DetectedPort> ports;
    for (const std::string& name : names_in(r.sys / "class" / "tty")) {
        auto port = serial_port(name, r);
        if (!port) {
            continue;
        }
        port->console = consoles.contains(name);
        // The kernel path is the stable name unless a by-id link leads to this tty.
        port->stable = port->device;
        const auto link = std::find_if(links.begin(), links.end(),
                                       [&](const auto& l) { return l.first == name; });
        if (link != links.end()) {
            port->stable = link->second;
        }
        ports.push_back(std::move(*port));
    }
    for (const std::string& name : names_in(r.sys / "bus" / "parport" / "devices")) {
        const auto [prefix, number] = split_number(name);
        // Entries with another prefix or no number are skipped.
        if (prefix != "parport" || number < 0) {
            continue;  // the devices that use a port, not ports
        }
        DetectedPort port;
        port.kind = PortKind::parallel;
        port.name = name;
        port.device = (r.dev / name).string();
        port.stable = port.device;
        port.description = "port parallèle";
        // The base address is read from proc and its leading number parsed in base 10; a bad value
        // leaves the description without an address.
        const auto base = read_attribute(r.proc / "sys" / "dev" / "parport" / name / "base-addr");
        try {
            if (base && !base->empty()) {
                port.description += " à l'adresse " + hex(std::stoul(*base));
            }
        } catch (const std::exception&) {
        }
        std::error_code error;
        // False when the node is missing or cannot be checked; the error code keeps a failing
        // check from throwing.
        port.present = fs::exists(r.dev / name, error);
        ports.push_back(std::move(port));
    }
    // UARTs, parallel ports and the other ttys in the order of their numbers; adapters by their
    // stable names, those without one after, by number.
    const auto key = [](const DetectedPort& p) {
        // Tuple order: kind first, in PortKind's order; then adapters with a by-id link before
        // those without, by link name. For all others the third element is empty, so prefix and
        // number decide, putting ttyS2 before ttyS10. stable_sort keeps equal keys in directory
        // order.
        const bool adapter = p.kind == PortKind::usb || p.kind == PortKind::acm;
        const bool by_id = adapter && p.stable != p.device;
        const auto [prefix, number] = split_number(p.name);
        return std::tuple(p.kind, !by_id, by_id ? p.stable : std::string{}, prefix, number);
    };
    std::stable_sort(ports.begin(), ports.end(),
                     [&](const DetectedPort& a, const DetectedPort& b) { return key(a) < key(b); });
    return ports;
}

std::vector<std::string> candidates(const std::vector<DetectedPort>& ports, bool serial) {
    std::vector<std::string> found;
    for (const DetectedPort& p : ports) {
        // Consoles and ports of kind other are never offered; the stable name is what is returned.
        if (p.serial() == serial && !p.console && p.kind != PortKind::other) {
            found.push_back(p.stable);
        }
    }
    return found;
}

std::array<ChosenDevice, 3> choose_devices(
    const std::array<std::optional<std::string>, 3>& command_line,
    const std::array<std::optional<std::string>, 3>& remembered,
    const std::vector<std::string>& found, const std::function<bool(const std::string&)>& exists,
    const std::function<std::string(const std::string&)>& identity) {
    std::array<ChosenDevice, 3> chosen;
    std::set<std::string> taken;
    // First pass: the command line wins even when its path is empty; a remembered path counts only
    // if non-empty and `exists` accepts it. Each chosen identity is marked taken.
    for (std::size_t i = 0; i < chosen.size(); ++i) {
        if (command_line[i]) {
            chosen[i] = {*command_line[i], DeviceSource::command_line};
        } else if (remembered[i] && !remembered[i]->empty() && exists(*remembered[i])) {
            chosen[i] = {*remembered[i], DeviceSource::remembered};
        } else {
            continue;
        }
        taken.insert(identity(chosen[i].path));
    }
    // Second pass: free slots take candidates in order, skipping any whose identity is taken.
    // Example: com2 given as X, found [X, Y]: com1 skips X and gets Y, com2 is kept, com3 finds
    // the list at its end and stays unchosen.
    auto next = found.begin();
    for (ChosenDevice& c : chosen) {
        if (c.source != DeviceSource::none) {
            continue;
        }
        while (next != found.end() && taken.contains(identity(*next))) {
            ++next;
        }
        // Once the candidates run out, the remaining slots keep their default source none.
        if (next == found.end()) {
            break;
        }
        c = {*next, DeviceSource::found};
        taken.insert(identity(*next));
        ++next;
    }
    return chosen;
}

std::string console_named(const std::string& path, const std::set<std::string>& consoles) {
    std::error_code error;
    // weakly_canonical resolves links even when the tail does not exist; on error the path's own
    // last name is used. A name of "console" or of an active console is returned, any other gives
    // an empty string.
    const fs::path real = fs::weakly_canonical(path, error);
    const std::string name = (error ? fs::path(path) : real).filename().string();
    return name == "console" || consoles.contains(name) ? name : std::string{};
}

namespace {

std::string line_of(const DetectedPort& p) {
    // The stable name leads, with the kernel path in parentheses when they differ.
    std::string line = "  " + p.stable;
    if (p.stable != p.device) {
        line += " (" + p.device + ")";
    }
    line += " : " + p.description;
    if (p.console) {
        line += " ; console du système : jamais choisi d'office";
    } else if (p.kind == PortKind::other) {
        line += " ; jamais choisi d'office";
    }
    // A port marked not present gets the hint to load ppdev.
    if (!p.present) {
        line += " ; " + p.device + " absent : chargez le module ppdev (sudo modprobe ppdev)";
    }
    return line + "\n";
}

std::string source_text(DeviceSource source) {
    switch (source) {
        case DeviceSource::command_line:
            return " (ligne de commande)";
        case DeviceSource::remembered:
            return " (choix retenu)";
        case DeviceSource::found:
            return " (trouvé)";
        // none adds nothing after the path.
        case DeviceSource::none:
            break;
    }
    return {};
}

std::string mapping_lines(const std::array<const char*, 3>& captions,
                          const std::array<ChosenDevice, 3>& chosen) {
    std::string text;
    for (std::size_t i = 0; i < captions.size(); ++i) {
        std::string caption = captions[i];
        // resize pads or cuts each caption to six characters, so the colons line up.
        caption.resize(6, ' ');
        text += "  " + caption + ": " +
                (chosen[i].path.empty() ? std::string("aucun périphérique") : chosen[i].path) +
                source_text(chosen[i].source) + "\n";
    }
    return text;
}

}  // namespace

std::string port_list_text(const std::vector<DetectedPort>& ports,
                           const std::array<ChosenDevice, 3>& com,
                           const std::array<ChosenDevice, 3>& lpt) {
    std::string text;
    for (const bool serial : {true, false}) {
        text += serial ? "Ports série :\n" : "Ports parallèles :\n";
        bool none = true;
        for (const DetectedPort& p : ports) {
            if (p.serial() == serial) {
                text += line_of(p);
                none = false;
            }
        }
        if (none) {
            text += serial
                        ? "  aucun\n"
                        : "  aucun : un port parallèle n'apparaît qu'avec les modules parport_pc "
                          "et ppdev (sudo modprobe -a parport_pc ppdev)\n";
        }
    }
    // The mapping shows what `com` and `lpt` hold, COM slots first, and an empty path as "aucun
    // périphérique".
    return text + "Avec --ports=kernel, les boutons du panneau ouvriraient :\n" +
           mapping_lines(com_captions, com) + mapping_lines(lpt_captions, lpt);
}

}  // namespace panneau
