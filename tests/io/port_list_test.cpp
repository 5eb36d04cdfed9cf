// The list of the machine's ports, read from sysfs and procfs trees made by the test in the
// layout of the kernel's: on-board UARTs, ttyS lines with no UART, USB adapters, virtual ttys,
// parallel ports with and without their ppdev device.

#include "port_list.hpp"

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

class PortList : public ::testing::Test {
protected:
    void SetUp() override {
        std::string model = (fs::temp_directory_path() / "panneau-sysfs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(model.data()), nullptr) << std::strerror(errno);
        roots_.sys = fs::path(model) / "sys";
        roots_.proc = fs::path(model) / "proc";
        roots_.dev = fs::path(model) / "dev";
        fs::create_directories(roots_.sys / "class" / "tty");
        fs::create_directories(roots_.dev);
        root_ = model;
    }
    void TearDown() override { fs::remove_all(root_); }

    static void write_to(const fs::path& file, const std::string& content) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << content << "\n";
    }

    // A tty in class/tty, a link to its folder under devices/ as in sysfs; its `device` links to
    // `device` (under devices/) unless that is empty.
    fs::path tty(const std::string& name, const std::string& device) {
        const fs::path folder = roots_.sys / "devices" / "tty" / name;
        fs::create_directories(folder);
        if (!device.empty()) {
            fs::create_directories(roots_.sys / "devices" / device);
            fs::create_directory_symlink(roots_.sys / "devices" / device, folder / "device");
        }
        fs::create_directory_symlink(folder, roots_.sys / "class" / "tty" / name);
        return folder;
    }

    // A ttyS of the 8250 driver: UART `type`, I/O port `port`.
    void uart(const std::string& name, int type, const std::string& port) {
        const fs::path d = tty(name, "pnp0/00:0" + name.substr(4));
        write_to(d / "type", std::to_string(type));
        write_to(d / "port", port);
        write_to(d / "iomem_base", "0x0");
    }

    // A USB device at `usb` (under devices/) with its descriptors; "" leaves one out.
    void usb(const std::string& usb, const std::string& manufacturer, const std::string& product,
             const std::string& vendor, const std::string& product_id, const std::string& serial) {
        const fs::path d = roots_.sys / "devices" / usb;
        write_to(d / "idVendor", vendor);
        write_to(d / "idProduct", product_id);
        if (!manufacturer.empty()) {
            write_to(d / "manufacturer", manufacturer);
        }
        if (!product.empty()) {
            write_to(d / "product", product);
        }
        if (!serial.empty()) {
            write_to(d / "serial", serial);
        }
    }

    // Parallel port `n` at base `base` (decimal in procfs), its ppdev device there or not.
    void parport(int n, int base, bool ppdev) {
        const std::string name = "parport" + std::to_string(n);
        fs::create_directories(roots_.sys / "bus" / "parport" / "devices" / name);
        write_to(roots_.proc / "sys" / "dev" / "parport" / name / "base-addr",
                 std::to_string(base) + "\t" + std::to_string(base + 0x400));
        if (ppdev) {
            write_to(roots_.dev / name, "");
        }
    }

    std::string dev(const std::string& name) const { return (roots_.dev / name).string(); }

    SystemRoots roots_;
    fs::path root_;
};

TEST_F(PortList, EmptyMachineSaysThereIsNoPortOfEitherKind) {
    tty("tty0", "");
    tty("console", "");
    EXPECT_TRUE(machine_ports(roots_).empty());
    EXPECT_EQ(port_list_text(machine_ports(roots_)), "Aucun port série.\nAucun port parallèle.\n");
}

TEST_F(PortList, EachPortOnOneLineWithWhatItIsAndTheOptionThatChoosesIt) {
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
    fs::create_directories(roots_.sys / "bus" / "parport" / "devices" / "lp0");

    const std::string text_ = port_list_text(machine_ports(roots_));
    const std::string wanted =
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
    EXPECT_EQ(text_, wanted);
}

TEST_F(PortList, SerialOnlyMachineStillSaysItHasNoParallelPort) {
    uart("ttyS0", 4, "0x3F8");
    const std::string text_ = port_list_text(machine_ports(roots_));
    EXPECT_EQ(text_, dev("ttyS0") + " : UART 16550A, port d'E/S 0x3F8 ; --com1=" + dev("ttyS0") +
                         " (par défaut)\nAucun port parallèle.\n");
}

TEST_F(PortList, MissingTreesListNothingAndDoNotFail) {
    SystemRoots nowhere{root_ / "rien", root_ / "rien", root_ / "rien"};
    EXPECT_TRUE(machine_ports(nowhere).empty());
}

}  // namespace
}  // namespace panneau
