/*
 * Builds the French list of the machine's serial and parallel ports from the sysfs, proc and dev
 * folders in RacinesSysteme, each with a description and the command-line option that selects it.
 * ports_machine walks class/tty in sorted order and keeps each tty that description_serie accepts,
 * then walks bus/parport/devices keeping only the parportN entries. texte_liste_ports prints the
 * serial entries, then the parallel ones, with a line of its own for a kind that has none. The
 * reading helpers turn an unreadable file or a bad number into an empty optional rather than an
 * error, so a missing attribute only shortens a description.
 */
#include "liste_ports.hpp"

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
std::optional<std::string> lire_attribut(const fs::path& fichier) {
    std::ifstream flux(fichier);
    std::string ligne;
    if (!flux || !std::getline(flux, ligne)) {
        return std::nullopt;
    }
    // Blanks are spaces, tabs and carriage returns; a line of blanks only gives an empty string,
    // not nothing, which callers treat as no value.
    const auto debut = ligne.find_first_not_of(" \t\r");
    const auto fin = ligne.find_last_not_of(" \t\r");
    if (debut == std::string::npos) {
        return std::string{};
    }
    // Example: "  0x3f8\r" gives debut 2 and fin 6, so substr(2, 5) is "0x3f8".
    return ligne.substr(debut, fin - debut + 1);
}

std::optional<unsigned long> lire_nombre(const fs::path& fichier, int base) {
    const auto texte = lire_attribut(fichier);
    if (!texte || texte->empty()) {
        return std::nullopt;
    }
    try {
        std::size_t lu = 0;
        // stoul stops at the first character it cannot read; with base 16 a 0x prefix is accepted,
        // so "0x3f8" reads as 1016.
        const unsigned long valeur = std::stoul(*texte, &lu, base);
        return valeur;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string hex(unsigned long valeur) {
    char texte[24];
    // Upper-case hex with a 0x prefix: 1016 gives "0x3F8"; 24 bytes hold any 64-bit value with its
    // prefix.
    std::snprintf(texte, sizeof texte, "0x%lX", valeur);
    return texte;
}

// "ttyUSB10" -> ("ttyUSB", 10): device names in the order of their numbers, the classic ttyS
// lines first.
std::tuple<bool, std::string, long> cle_tri(const std::string& nom) {
    // For "ttyS2" the last non-digit is at index 3, so the prefix is "ttyS" and the digits "2";
    // false sorts before true, which puts every ttyS line before other prefixes. A name without
    // digits gets -1 and sorts before any numbered name of its prefix.
    const auto fin_prefixe = nom.find_last_not_of("0123456789");
    const std::string prefixe = nom.substr(0, fin_prefixe + 1);
    const std::string chiffres = nom.substr(fin_prefixe + 1);
    return {prefixe != "ttyS", prefixe, chiffres.empty() ? -1 : std::stol(chiffres)};
}

// The number that ends `nom` after `prefixe` ("ttyS2", "ttyS" -> 2), if it is only that.
std::optional<long> numero(const std::string& nom, std::string_view prefixe) {
    // Refused: another prefix, the bare prefix, or anything but digits after it, so "ttyS2x" with
    // prefix "ttyS" gives nothing.
    if (!std::string_view(nom).starts_with(prefixe) || nom.size() == prefixe.size() ||
        nom.find_first_not_of("0123456789", prefixe.size()) != std::string::npos) {
        return std::nullopt;
    }
    return std::stol(nom.substr(prefixe.size()));
}

std::vector<std::string> noms_tries(const fs::path& dossier) {
    std::vector<std::string> noms;
    std::error_code erreur;
    // A folder that cannot be opened sets erreur and gives an empty list instead of throwing.
    for (const auto& entree : fs::directory_iterator(dossier, erreur)) {
        noms.push_back(entree.path().filename().string());
    }
    // Tuples compare element by element: ttyS lines first, then by prefix, then by number, so
    // ttyUSB2 comes before ttyUSB10.
    std::sort(noms.begin(), noms.end(),
              [](const std::string& a, const std::string& b) { return cle_tri(a) < cle_tri(b); });
    return noms;
}

// The UART types of the serial core, by their number in `type`.
std::string nom_uart(unsigned long type) {
    constexpr std::array<const char*, 15> noms{"inconnu", "8250",  "16450",   "16550", "16550A",
                                               "Cirrus",  "16650", "16650V2", "16750", "Startech",
                                               "16C950",  "16654", "16850",   "RSA",   "NS16550A"};
    // Numbers past the table are shown as "de type N"; description_serie never passes 0 here.
    return type < noms.size() ? noms[type] : "de type " + std::to_string(type);
}

// The USB device a tty's device hangs from: the nearest ancestor that has an `idVendor`.
std::optional<fs::path> ancetre_usb(const fs::path& peripherique, const fs::path& sys) {
    std::error_code erreur;
    // canonical follows the device link into the real sysfs tree, where the USB device is an
    // ancestor folder.
    fs::path p = fs::canonical(peripherique, erreur);
    if (erreur) {
        return std::nullopt;
    }
    const fs::path racine = fs::canonical(sys, erreur);
    // The climb stops at the canonical sys root or at the filesystem root, so nothing above sysfs
    // is searched.
    while (!p.empty() && p != racine && p != p.root_path()) {
        if (fs::exists(p / "idVendor")) {
            return p;
        }
        p = p.parent_path();
    }
    return std::nullopt;
}

std::string description_usb(const fs::path& usb) {
    std::string quoi = "adaptateur USB";
    for (const char* attribut : {"manufacturer", "product"}) {
        if (const auto valeur = lire_attribut(usb / attribut); valeur && !valeur->empty()) {
            quoi += " " + *valeur;
        }
    }
    const std::string fabricant = lire_attribut(usb / "idVendor").value_or("????");
    const std::string produit = lire_attribut(usb / "idProduct").value_or("????");
    quoi += " (" + fabricant + ":" + produit;
    if (const auto serie = lire_attribut(usb / "serial"); serie && !serie->empty()) {
        quoi += ", n° de série " + *serie;
    }
    return quoi + ")";
}

// What stands behind tty `tty` (its folder in class/tty), or nothing when it is no port.
std::optional<std::string> description_serie(const fs::path& tty, const RacinesSysteme& r) {
    // A tty without a device link is left out.
    if (!fs::exists(tty / "device")) {
        return std::nullopt;
    }
    // Order of tests: a USB ancestor wins, then a UART type, then the driver name; the UART fields
    // are read only when no USB device is found.
    if (const auto usb = ancetre_usb(tty / "device", r.sys)) {
        return description_usb(*usb);
    }
    if (const auto type = lire_nombre(tty / "type", 10)) {
        if (*type == 0) {
            return std::nullopt;  // a ttyS line with no UART behind it
        }
        std::string quoi = "UART " + nom_uart(*type);
        const auto port = lire_nombre(tty / "port", 16);
        const auto memoire = lire_nombre(tty / "iomem_base", 16);
        // An I/O port is preferred to a memory address; when both are zero or unreadable only the
        // UART type is shown.
        if (port && *port != 0) {
            quoi += ", port d'E/S " + hex(*port);
        } else if (memoire && *memoire != 0) {
            quoi += ", en mémoire à " + hex(*memoire);
        }
        return quoi;
    }
    std::error_code erreur;
    // The driver link resolves to the driver's folder, whose last name is the driver; when it
    // cannot be resolved only "port série" is shown.
    const fs::path pilote = fs::canonical(tty / "device" / "driver", erreur);
    return erreur ? std::string("port série")
                  : "port série (pilote " + pilote.filename().string() + ")";
}

// The option that chooses a device: ports 0 to 2 of the classic names are the defaults.
std::string option(const char* genre, std::optional<long> classique, const std::string& chemin) {
    // Only ports 0 to 2 of the classic names are defaults: ttyS1 gives "--com2=/dev/ttyS1 (par
    // défaut)", while ttyUSB0 is offered as --com1 with the other two options named.
    if (classique && *classique >= 0 && *classique < 3) {
        const std::string n = std::to_string(*classique + 1);
        return std::string("--") + genre + n + "=" + chemin + " (par défaut)";
    }
    return std::string("--") + genre + "1=" + chemin + " (ou --" + genre + "2=, --" + genre + "3=)";
}

}  // namespace

std::vector<PortMachine> ports_machine(const RacinesSysteme& r) {
    std::vector<PortMachine> ports;
    const fs::path classe_tty = r.sys / "class" / "tty";
    for (const std::string& nom : noms_tries(classe_tty)) {
        if (const auto quoi = description_serie(classe_tty / nom, r)) {
            // The path is built from the dev root and the tty's name, not read from the device.
            const std::string chemin = (r.dev / nom).string();
            ports.push_back({true, chemin, *quoi, option("com", numero(nom, "ttyS"), chemin)});
        }
    }
    for (const std::string& nom : noms_tries(r.sys / "bus" / "parport" / "devices")) {
        const auto n = numero(nom, "parport");
        if (!n) {
            continue;  // the devices that use a port, not ports
        }
        const std::string chemin = (r.dev / nom).string();
        std::string quoi = "port parallèle";
        // The base address is read from proc and its leading number parsed in base 10; a bad value
        // leaves the description without an address.
        const auto base = lire_attribut(r.proc / "sys" / "dev" / "parport" / nom / "base-addr");
        try {
            if (base && !base->empty()) {
                quoi += " à l'adresse " + hex(std::stoul(*base));
            }
        } catch (const std::exception&) {
        }
        std::error_code erreur;
        // A parport with no dev node is still listed, with a hint to load ppdev.
        if (!fs::exists(r.dev / nom, erreur)) {
            quoi += " (" + chemin + " absent : chargez le module ppdev)";
        }
        ports.push_back({false, chemin, quoi, option("lpt", n, chemin)});
    }
    return ports;
}

std::string texte_liste_ports(const std::vector<PortMachine>& ports) {
    std::string texte;
    // Serial entries are printed first, then parallel ones, each kind with its own "Aucun" line
    // when empty.
    for (const bool serie : {true, false}) {
        bool aucun = true;
        for (const PortMachine& p : ports) {
            if (p.serie == serie) {
                texte += p.chemin + " : " + p.description + " ; " + p.option + "\n";
                aucun = false;
            }
        }
        if (aucun) {
            texte += serie ? "Aucun port série.\n" : "Aucun port parallèle.\n";
        }
    }
    return texte;
}

}  // namespace panneau
