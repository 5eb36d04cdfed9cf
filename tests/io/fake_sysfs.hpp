#pragma once

// A sysfs, procfs and /dev tree made by the test in the layout of the kernel's: on-board UARTs,
// ttyS lines with no UART, USB adapters with their /dev/serial/by-id links, virtual ttys,
// consoles, parallel ports with and without their ppdev device.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "liste_ports.hpp"

namespace panneau {

class FakeSysfs : public ::testing::Test {
protected:
    using path = std::filesystem::path;

    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "panneau-sysfs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        top_ = pattern;
        roots_.sys = top_ / "sys";
        roots_.proc = top_ / "proc";
        roots_.dev = top_ / "dev";
        std::filesystem::create_directories(roots_.sys / "class" / "tty");
        std::filesystem::create_directories(roots_.dev);
    }
    void TearDown() override { std::filesystem::remove_all(top_); }

    static void write(const path& file, const std::string& content) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << content << "\n";
    }

    // A tty in class/tty, a link to its folder under devices/ as in sysfs; its `device` links to
    // `device` (under devices/) unless that is empty.
    path tty(const std::string& name, const std::string& device) {
        const path folder = roots_.sys / "devices" / "tty" / name;
        std::filesystem::create_directories(folder);
        if (!device.empty()) {
            std::filesystem::create_directories(roots_.sys / "devices" / device);
            std::filesystem::create_directory_symlink(roots_.sys / "devices" / device,
                                                      folder / "device");
        }
        std::filesystem::create_directory_symlink(folder, roots_.sys / "class" / "tty" / name);
        return folder;
    }

    // A ttyS of the 8250 driver: UART `type`, I/O port `port`.
    void uart(const std::string& name, int type, const std::string& port) {
        const path d = tty(name, "pnp0/00:0" + name.substr(4));
        write(d / "type", std::to_string(type));
        write(d / "port", port);
        write(d / "iomem_base", "0x0");
    }

    // A USB device at `usb` (under devices/) with its descriptors; "" leaves one out.
    void usb(const std::string& usb, const std::string& maker, const std::string& product,
             const std::string& vendor_id, const std::string& product_id,
             const std::string& serial) {
        const path d = roots_.sys / "devices" / usb;
        write(d / "idVendor", vendor_id);
        write(d / "idProduct", product_id);
        if (!maker.empty()) {
            write(d / "manufacturer", maker);
        }
        if (!product.empty()) {
            write(d / "product", product);
        }
        if (!serial.empty()) {
            write(d / "serial", serial);
        }
    }

    // A tty `name` hanging from USB device `usb` (under devices/), at interface `interface`.
    void usb_tty(const std::string& name, const std::string& usb, const std::string& interface) {
        tty(name, usb + "/" + interface + "/" + name);
    }

    // The udev link /dev/serial/by-id/`link` to `name`, relative as udev makes it.
    void by_id(const std::string& link, const std::string& name) {
        std::filesystem::create_directories(roots_.dev / "serial" / "by-id");
        std::filesystem::create_symlink("../../" + name, roots_.dev / "serial" / "by-id" / link);
    }

    // Parallel port `n` at base `base` (decimal in procfs), its ppdev device there or not.
    void parport(int n, int base, bool ppdev) {
        const std::string name = "parport" + std::to_string(n);
        std::filesystem::create_directories(roots_.sys / "bus" / "parport" / "devices" / name);
        write(roots_.proc / "sys" / "dev" / "parport" / name / "base-addr",
              std::to_string(base) + "\t" + std::to_string(base + 0x400));
        if (ppdev) {
            write(roots_.dev / name, "");
        }
    }

    std::string dev(const std::string& name) const { return (roots_.dev / name).string(); }

    RacinesSysteme roots_;
    path top_;
};

}  // namespace panneau
