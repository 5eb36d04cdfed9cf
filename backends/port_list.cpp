#include "port_list.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string_view>
#include <tuple>

namespace panneau {

namespace {

namespace fs = std::filesystem;

// The first line of a small attribute file, without surrounding blanks; nothing when it cannot
// be read.
std::optional<std::string> read_attribute(const fs::path& file) {
    std::ifstream stream(file);
    std::string line_;
    if (!stream || !std::getline(stream, line_)) {
        return std::nullopt;
    }
    const auto range_start = line_.find_first_not_of(" \t\r");
    const auto finish = line_.find_last_not_of(" \t\r");
    if (range_start == std::string::npos) {
        return std::string{};
    }
    return line_.substr(range_start, finish - range_start + 1);
}

std::optional<unsigned long> read_number(const fs::path& file, int base) {
    const auto text_ = read_attribute(file);
    if (!text_ || text_->empty()) {
        return std::nullopt;
    }
    try {
        std::size_t read_value = 0;
        const unsigned long value_ = std::stoul(*text_, &read_value, base);
        return value_;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string hex(unsigned long value_) {
    char text_[24];
    std::snprintf(text_, sizeof text_, "0x%lX", value_);
    return text_;
}

// "ttyUSB10" -> ("ttyUSB", 10): device names in the order of their numbers, the classic ttyS
// lines first.
std::tuple<bool, std::string, long> sort_key(const std::string& name) {
    const auto prefix_end = name.find_last_not_of("0123456789");
    const std::string prefixe = name.substr(0, prefix_end + 1);
    const std::string digits = name.substr(prefix_end + 1);
    return {prefixe != "ttyS", prefixe, digits.empty() ? -1 : std::stol(digits)};
}

// The number that ends `name` after `prefixe` ("ttyS2", "ttyS" -> 2), if it is only that.
std::optional<long> number_(const std::string& name, std::string_view prefixe) {
    if (!std::string_view(name).starts_with(prefixe) || name.size() == prefixe.size() ||
        name.find_first_not_of("0123456789", prefixe.size()) != std::string::npos) {
        return std::nullopt;
    }
    return std::stol(name.substr(prefixe.size()));
}

std::vector<std::string> sorted_names(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code errnum;
    for (const auto& input : fs::directory_iterator(folder, errnum)) {
        names.push_back(input.path().filename().string());
    }
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return sort_key(a) < sort_key(b); });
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
    std::error_code errnum;
    fs::path p = fs::canonical(device, errnum);
    if (errnum) {
        return std::nullopt;
    }
    const fs::path root = fs::canonical(sys, errnum);
    while (!p.empty() && p != root && p != p.root_path()) {
        if (fs::exists(p / "idVendor")) {
            return p;
        }
        p = p.parent_path();
    }
    return std::nullopt;
}

std::string describe_usb(const fs::path& usb) {
    std::string what_failed = "adaptateur USB";
    for (const char* attribute : {"manufacturer", "product"}) {
        if (const auto value_ = read_attribute(usb / attribute); value_ && !value_->empty()) {
            what_failed += " " + *value_;
        }
    }
    const std::string manufacturer = read_attribute(usb / "idVendor").value_or("????");
    const std::string product = read_attribute(usb / "idProduct").value_or("????");
    what_failed += " (" + manufacturer + ":" + product;
    if (const auto serial_number = read_attribute(usb / "serial");
        serial_number && !serial_number->empty()) {
        what_failed += ", n° de série " + *serial_number;
    }
    return what_failed + ")";
}

// What stands behind tty `tty` (its folder in class/tty), or nothing when it is no port.
std::optional<std::string> describe_serial(const fs::path& tty, const SystemRoots& r) {
    if (!fs::exists(tty / "device")) {
        return std::nullopt;
    }
    if (const auto usb = usb_ancestor(tty / "device", r.sys)) {
        return describe_usb(*usb);
    }
    if (const auto type = read_number(tty / "type", 10)) {
        if (*type == 0) {
            return std::nullopt;  // a ttyS line with no UART behind it
        }
        std::string what_failed = "UART " + uart_name(*type);
        const auto port = read_number(tty / "port", 16);
        const auto memory_ = read_number(tty / "iomem_base", 16);
        if (port && *port != 0) {
            what_failed += ", port d'E/S " + hex(*port);
        } else if (memory_ && *memory_ != 0) {
            what_failed += ", en mémoire à " + hex(*memory_);
        }
        return what_failed;
    }
    std::error_code errnum;
    const fs::path driver = fs::canonical(tty / "device" / "driver", errnum);
    return errnum ? std::string("port série")
                  : "port série (pilote " + driver.filename().string() + ")";
}

// The option that chooses a device: ports 0 to 2 of the classic names are the defaults.
std::string option(const char* port_kind, std::optional<long> classic, const std::string& path) {
    if (classic && *classic >= 0 && *classic < 3) {
        const std::string n = std::to_string(*classic + 1);
        return std::string("--") + port_kind + n + "=" + path + " (par défaut)";
    }
    return std::string("--") + port_kind + "1=" + path + " (ou --" + port_kind + "2=, --" +
           port_kind + "3=)";
}

}  // namespace

std::vector<MachinePort> machine_ports(const SystemRoots& r) {
    std::vector<MachinePort> ports;
    const fs::path tty_class = r.sys / "class" / "tty";
    for (const std::string& name : sorted_names(tty_class)) {
        if (const auto what_failed = describe_serial(tty_class / name, r)) {
            const std::string path = (r.dev / name).string();
            ports.push_back({true, path, *what_failed, option("com", number_(name, "ttyS"), path)});
        }
    }
    for (const std::string& name : sorted_names(r.sys / "bus" / "parport" / "devices")) {
        const auto n = number_(name, "parport");
        if (!n) {
            continue;  // the devices that use a port, not ports
        }
        const std::string path = (r.dev / name).string();
        std::string what_failed = "port parallèle";
        const auto base = read_attribute(r.proc / "sys" / "dev" / "parport" / name / "base-addr");
        try {
            if (base && !base->empty()) {
                what_failed += " à l'adresse " + hex(std::stoul(*base));
            }
        } catch (const std::exception&) {
        }
        std::error_code errnum;
        if (!fs::exists(r.dev / name, errnum)) {
            what_failed += " (" + path + " absent : chargez le module ppdev)";
        }
        ports.push_back({false, path, what_failed, option("lpt", n, path)});
    }
    return ports;
}

std::string port_list_text(const std::vector<MachinePort>& ports) {
    std::string text_;
    for (const bool serial : {true, false}) {
        bool no_one = true;
        for (const MachinePort& p : ports) {
            if (p.serial == serial) {
                text_ += p.path + " : " + p.description + " ; " + p.option + "\n";
                no_one = false;
            }
        }
        if (no_one) {
            text_ += serial ? "Aucun port série.\n" : "Aucun port parallèle.\n";
        }
    }
    return text_;
}

}  // namespace panneau
