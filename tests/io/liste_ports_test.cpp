// The list of the machine's ports, read from sysfs and procfs trees made by the test in the
// layout of the kernel's: on-board UARTs, ttyS lines with no UART, USB adapters, virtual ttys,
// parallel ports with and without their ppdev device.

#include "liste_ports.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace panneau {
namespace {

namespace fs = std::filesystem;

class ListePorts : public ::testing::Test {
protected:
    void SetUp() override {
        std::string modele = (fs::temp_directory_path() / "panneau-sysfs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(modele.data()), nullptr) << std::strerror(errno);
        racines_.sys = fs::path(modele) / "sys";
        racines_.proc = fs::path(modele) / "proc";
        racines_.dev = fs::path(modele) / "dev";
        fs::create_directories(racines_.sys / "class" / "tty");
        fs::create_directories(racines_.dev);
        racine_ = modele;
    }
    void TearDown() override { fs::remove_all(racine_); }

    static void ecrire(const fs::path& fichier, const std::string& contenu) {
        fs::create_directories(fichier.parent_path());
        std::ofstream(fichier) << contenu << "\n";
    }

    // A tty in class/tty, a link to its folder under devices/ as in sysfs; its `device` links to
    // `peripherique` (under devices/) unless that is empty.
    fs::path tty(const std::string& nom, const std::string& peripherique) {
        const fs::path dossier = racines_.sys / "devices" / "tty" / nom;
        fs::create_directories(dossier);
        if (!peripherique.empty()) {
            fs::create_directories(racines_.sys / "devices" / peripherique);
            fs::create_directory_symlink(racines_.sys / "devices" / peripherique,
                                         dossier / "device");
        }
        fs::create_directory_symlink(dossier, racines_.sys / "class" / "tty" / nom);
        return dossier;
    }

    // A ttyS of the 8250 driver: UART `type`, I/O port `port`.
    void uart(const std::string& nom, int type, const std::string& port) {
        const fs::path d = tty(nom, "pnp0/00:0" + nom.substr(4));
        ecrire(d / "type", std::to_string(type));
        ecrire(d / "port", port);
        ecrire(d / "iomem_base", "0x0");
    }

    // A USB device at `usb` (under devices/) with its descriptors; "" leaves one out.
    void usb(const std::string& usb, const std::string& fabricant, const std::string& produit,
             const std::string& vendeur, const std::string& id_produit, const std::string& serie) {
        const fs::path d = racines_.sys / "devices" / usb;
        ecrire(d / "idVendor", vendeur);
        ecrire(d / "idProduct", id_produit);
        if (!fabricant.empty()) {
            ecrire(d / "manufacturer", fabricant);
        }
        if (!produit.empty()) {
            ecrire(d / "product", produit);
        }
        if (!serie.empty()) {
            ecrire(d / "serial", serie);
        }
    }

    // Parallel port `n` at base `base` (decimal in procfs), its ppdev device there or not.
    void parport(int n, int base, bool ppdev) {
        const std::string nom = "parport" + std::to_string(n);
        fs::create_directories(racines_.sys / "bus" / "parport" / "devices" / nom);
        ecrire(racines_.proc / "sys" / "dev" / "parport" / nom / "base-addr",
               std::to_string(base) + "\t" + std::to_string(base + 0x400));
        if (ppdev) {
            ecrire(racines_.dev / nom, "");
        }
    }

    std::string dev(const std::string& nom) const { return (racines_.dev / nom).string(); }

    RacinesSysteme racines_;
    fs::path racine_;
};

TEST_F(ListePorts, EmptyMachineSaysThereIsNoPortOfEitherKind) {
    tty("tty0", "");
    tty("console", "");
    EXPECT_TRUE(ports_machine(racines_).empty());
    EXPECT_EQ(texte_liste_ports(ports_machine(racines_)),
              "Aucun port série.\nAucun port parallèle.\n");
}

TEST_F(ListePorts, EachPortOnOneLineWithWhatItIsAndTheOptionThatChoosesIt) {
    // Given out of order: the list follows the device numbers.
    uart("ttyS10", 4, "0xE010");
    uart("ttyS1", 0, "0x2F8");  // no UART behind it: not listed
    uart("ttyS0", 4, "0x3F8");
    tty("tty1", "");
    tty("ttyUSB0", "pci0000:00/0000:00:14.0/usb1/1-2/1-2:1.0/ttyUSB0");
    usb("pci0000:00/0000:00:14.0/usb1/1-2", "FTDI", "FT232R USB UART", "0403", "6001", "A50285BI");
    tty("ttyACM0", "pci0000:00/0000:00:14.0/usb1/1-3/1-3:1.0");
    usb("pci0000:00/0000:00:14.0/usb1/1-3", "", "", "2341", "0043", "");
    parport(0, 888, true);
    parport(1, 632, false);
    fs::create_directories(racines_.sys / "bus" / "parport" / "devices" / "lp0");

    const std::string texte = texte_liste_ports(ports_machine(racines_));
    const std::string attendu =
        dev("ttyS0") + " : UART 16550A, port d'E/S 0x3F8 ; --com1=" + dev("ttyS0") +
        " (par défaut)\n" + dev("ttyS10") +
        " : UART 16550A, port d'E/S 0xE010 ; --com1=" + dev("ttyS10") + " (ou --com2=, --com3=)\n" +
        dev("ttyACM0") + " : adaptateur USB (2341:0043) ; --com1=" + dev("ttyACM0") +
        " (ou --com2=, --com3=)\n" + dev("ttyUSB0") +
        " : adaptateur USB FTDI FT232R USB UART (0403:6001, n° de série " +
        "A50285BI) ; --com1=" + dev("ttyUSB0") + " (ou --com2=, --com3=)\n" + dev("parport0") +
        " : port parallèle à l'adresse 0x378 ; --lpt1=" + dev("parport0") + " (par défaut)\n" +
        dev("parport1") + " : port parallèle à l'adresse 0x278 (" + dev("parport1") +
        " absent : chargez le module ppdev) ; --lpt2=" + dev("parport1") + " (par défaut)\n";
    EXPECT_EQ(texte, attendu);
}

TEST_F(ListePorts, SerialOnlyMachineStillSaysItHasNoParallelPort) {
    uart("ttyS0", 4, "0x3F8");
    const std::string texte = texte_liste_ports(ports_machine(racines_));
    EXPECT_EQ(texte, dev("ttyS0") + " : UART 16550A, port d'E/S 0x3F8 ; --com1=" + dev("ttyS0") +
                         " (par défaut)\nAucun port parallèle.\n");
}

TEST_F(ListePorts, MissingTreesListNothingAndDoNotFail) {
    RacinesSysteme nulle_part{racine_ / "rien", racine_ / "rien", racine_ / "rien"};
    EXPECT_TRUE(ports_machine(nulle_part).empty());
}

}  // namespace
}  // namespace panneau
