// The machine's ports as the panel finds them, and the device it gives each port button: from
// sysfs, procfs and /dev trees made by the test in the layout of the kernel's (on-board UARTs,
// ttyS lines with no UART, USB adapters with their /dev/serial/by-id links, virtual ttys,
// consoles, parallel ports with and without their ppdev device); the choice between the command
// line, the remembered device and the one found, from a table.

#include "port_list.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <map>
#include <ostream>

namespace panneau {
namespace {

// Builds fake sysfs, procfs and /dev trees under a temporary folder, and points `roots_` at them
// so discovery reads only what each test makes. The helpers below work only after SetUp has set
// `top_` and the three roots.
class PortList : public ::testing::Test {
protected:
    using path = std::filesystem::path;

    // Only class/tty and dev are created up front. The procfs tree exists only once a helper
    // writes into it, so each test decides which of the kernel's files are there at all.
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "panneau-sysfs-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so `pattern` names the new folder afterwards. A
        // failed ASSERT ends SetUp, and the test does not run.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << std::strerror(errno);
        top_ = pattern;
        roots_.sys = top_ / "sys";
        roots_.proc = top_ / "proc";
        roots_.dev = top_ / "dev";
        std::filesystem::create_directories(roots_.sys / "class" / "tty");
        std::filesystem::create_directories(roots_.dev);
    }
    // remove_all deletes the symlinks the helpers made, not what they point to; every target lies
    // under `top_` anyway.
    void TearDown() override { std::filesystem::remove_all(top_); }

    // Creates the missing parent folders first, so any sysfs or procfs file can be written without
    // preparing its path.
    static void write(const path& file, const std::string& content) {
        std::filesystem::create_directories(file.parent_path());
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before the next call.
        std::ofstream(file) << content << "\n";
    }

    // A tty in class/tty, a link to its folder under devices/ as in sysfs; its `device` links to
    // `device` (under devices/) unless that is empty.
    path tty(const std::string& name, const std::string& device) {
        // The real folder lives under devices/tty; class/tty holds only a link to it, as in sysfs.
        const path folder = roots_.sys / "devices" / "tty" / name;
        std::filesystem::create_directories(folder);
        // With no `device` link the tty looks like a virtual console; the tests expect such ttys
        // to be found nowhere.
        if (!device.empty()) {
            std::filesystem::create_directories(roots_.sys / "devices" / device);
            std::filesystem::create_directory_symlink(roots_.sys / "devices" / device,
                                                      folder / "device");
        }
        // Made last, so the class entry always points at a finished folder.
        std::filesystem::create_directory_symlink(folder, roots_.sys / "class" / "tty" / name);
        return folder;
    }

    // A ttyS of the 8250 driver: UART `type`, I/O port `port`.
    void uart(const std::string& name, int type, const std::string& port) {
        // Each ttyS gets a device folder of its own from its number: "ttyS10" gives substr(4) =
        // "10" and so "pnp0/00:010", while "ttyS0" gives "pnp0/00:00". The tests expect type 0 to
        // mean no UART and type 4 to read as "UART 16550A".
        const path d = tty(name, "pnp0/00:0" + name.substr(4));
        write(d / "type", std::to_string(type));
        write(d / "port", port);
        write(d / "iomem_base", "0x0");
    }

    // A USB device at `usb` (under devices/) with its descriptors; "" leaves one out.
    void usb(const std::string& usb, const std::string& maker, const std::string& product,
             const std::string& vendor_id, const std::string& product_id,
             const std::string& serial) {
        // Nothing here creates a tty. `write` creates the folder, so this works before or after
        // `usb_tty` for the same `usb`.
        const path d = roots_.sys / "devices" / usb;
        write(d / "idVendor", vendor_id);
        write(d / "idProduct", product_id);
        // Vendor and product ids are always written; an empty maker, product or serial leaves its
        // file out, which the description must cope with.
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
        // The tty's `device` link targets `usb`/`interface`/`name`, two levels below the folder
        // holding the USB descriptors. Discovery has to climb from the link's target to find them.
        tty(name, usb + "/" + interface + "/" + name);
    }

    // The udev link /dev/serial/by-id/`link` to `name`, relative as udev makes it.
    void by_id(const std::string& link, const std::string& name) {
        std::filesystem::create_directories(roots_.dev / "serial" / "by-id");
        // The relative target "../../name", read from dev/serial/by-id, resolves to dev/`name`
        // inside the test's tree and not the machine's /dev.
        std::filesystem::create_symlink("../../" + name, roots_.dev / "serial" / "by-id" / link);
    }

    // Parallel port `n` at base `base` (decimal in procfs), its ppdev device there or not.
    void parport(int n, int base, bool ppdev) {
        const std::string name = "parport" + std::to_string(n);
        // The bus folder is what makes the port exist. procfs only gives its address: for example
        // 888 is written as "888\t1912", and the tests expect it shown as 0x378.
        std::filesystem::create_directories(roots_.sys / "bus" / "parport" / "devices" / name);
        write(roots_.proc / "sys" / "dev" / "parport" / name / "base-addr",
              std::to_string(base) + "\t" + std::to_string(base + 0x400));
        // Without ppdev, dev/parportN is missing. The list then reports the port as absent and
        // tells which module to load.
        if (ppdev) {
            write(roots_.dev / name, "");
        }
    }

    // A /dev path as discovery reports it, joined onto the test's dev root.
    std::string dev(const std::string& name) const { return (roots_.dev / name).string(); }

    SystemRoots roots_;
    path top_;
};

// `names` and `port` each run discover_ports again over the current trees, so they see every
// helper call made before them.
class Discovery : public PortList {
protected:
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const DetectedPort& p : discover_ports(roots_)) {
            found.push_back(p.name);
        }
        return found;
    }
    DetectedPort port(const std::string& name) const {
        for (const DetectedPort& p : discover_ports(roots_)) {
            if (p.name == name) {
                return p;
            }
        }
        // ADD_FAILURE fails the test without stopping it. The default port it returns makes the
        // caller's later checks fail too, rather than crash.
        ADD_FAILURE() << name << " not found";
        return {};
    }
};

// The expected order puts UARTs that exist first, then USB adapters sorted by stable name, then
// ACM, then other ttys, then parallel ports by number.
TEST_F(Discovery, UartsThatExistThenAdaptersByStableNameThenOthersThenParallelPorts) {
    uart("ttyS1", 0, "0x2F8");  // no UART behind it
    uart("ttyS10", 4, "0xE010");
    uart("ttyS0", 4, "0x3F8");
    tty("tty1", "");  // a virtual console: no device
    // ttyGS0 has a device but is neither UART nor USB. It is listed as kind other, but it is never
    // a candidate.
    tty("ttyGS0", "gadget");
    // Plugged in the other order: the kernel numbers follow the plugging, the stable names do not.
    usb("usb1/1-2", "FTDI", "FT232R USB UART", "0403", "6001", "B0001");
    usb_tty("ttyUSB0", "usb1/1-2", "1-2:1.0");
    by_id("usb-FTDI_FT232R_USB_UART_B0001-if00-port0", "ttyUSB0");
    usb("usb1/1-3", "FTDI", "FT232R USB UART", "0403", "6001", "A0001");
    usb_tty("ttyUSB1", "usb1/1-3", "1-3:1.0");
    by_id("usb-FTDI_FT232R_USB_UART_A0001-if00-port0", "ttyUSB1");
    usb("usb1/1-4", "", "", "1a86", "7523", "");  // a CH340 with no serial number: no link
    usb_tty("ttyUSB2", "usb1/1-4", "1-4:1.0");
    usb("usb1/1-5", "Arduino (www.arduino.cc)", "", "2341", "0043", "7593");
    usb_tty("ttyACM0", "usb1/1-5", "1-5:1.0");
    by_id("usb-Arduino__www.arduino.cc__0043_7593-if00", "ttyACM0");
    parport(1, 632, false);
    parport(0, 888, true);
    // This entry on the parport bus is not named parportN, and the expected list leaves it out.
    std::filesystem::create_directories(roots_.sys / "bus" / "parport" / "devices" / "lp0");

    // ttyUSB1 comes before ttyUSB0 because its link ends in A0001, which sorts before B0001.
    // ttyUSB2, having no link, sorts by its /dev name after the by-id paths.
    EXPECT_EQ(names(), (std::vector<std::string>{"ttyS0", "ttyS10", "ttyUSB1", "ttyUSB0", "ttyUSB2",
                                                 "ttyACM0", "ttyGS0", "parport0", "parport1"}));
    const DetectedPort a = port("ttyUSB1");
    EXPECT_EQ(a.kind, PortKind::usb);
    EXPECT_EQ(a.device, dev("ttyUSB1"));
    EXPECT_EQ(a.stable, dev("serial/by-id/usb-FTDI_FT232R_USB_UART_A0001-if00-port0"));
    EXPECT_EQ(a.description, "adaptateur USB FTDI FT232R USB UART (0403:6001, n° de série A0001)");
    // With no by-id link, the stable name falls back to the /dev name.
    EXPECT_EQ(port("ttyUSB2").stable, dev("ttyUSB2"));
    EXPECT_EQ(port("ttyACM0").kind, PortKind::acm);
    EXPECT_EQ(port("ttyS10").description, "UART 16550A, port d'E/S 0xE010");
    EXPECT_EQ(port("ttyGS0").kind, PortKind::other);
    EXPECT_TRUE(port("parport0").present);
    EXPECT_FALSE(port("parport1").present);
    // The base 632 was written in decimal and is shown as 0x278.
    EXPECT_EQ(port("parport1").description, "port parallèle à l'adresse 0x278");

    // What the buttons get: no other tty, by the same order.
    EXPECT_EQ(candidates(discover_ports(roots_), true),
              (std::vector<std::string>{
                  dev("ttyS0"), dev("ttyS10"),
                  dev("serial/by-id/usb-FTDI_FT232R_USB_UART_A0001-if00-port0"),
                  dev("serial/by-id/usb-FTDI_FT232R_USB_UART_B0001-if00-port0"), dev("ttyUSB2"),
                  dev("serial/by-id/usb-Arduino__www.arduino.cc__0043_7593-if00")}));
    // `false` asks for parallel ports. parport1 is offered even though its ppdev device is absent.
    EXPECT_EQ(candidates(discover_ports(roots_), false),
              (std::vector<std::string>{dev("parport0"), dev("parport1")}));
}

TEST_F(Discovery, ConsolesAreMarkedAndNeverCandidates) {
    uart("ttyS0", 4, "0x3F8");
    uart("ttyS1", 4, "0x2F8");
    usb("usb1/1-2", "Prolific", "USB-Serial Controller", "067b", "2303", "");
    usb_tty("ttyUSB0", "usb1/1-2", "1-2:1.0");
    // One console named by sysfs, another only by procfs.
    write(roots_.sys / "class" / "tty" / "console" / "active", "tty0 ttyS0");
    write(roots_.proc / "consoles",
          "ttyS0                -W- (EC p a)    4:64\nttyUSB0              -W- (E  p  )  188:0");

    EXPECT_EQ(active_consoles(roots_), (std::set<std::string>{"tty0", "ttyS0", "ttyUSB0"}));
    EXPECT_TRUE(port("ttyS0").console);
    EXPECT_FALSE(port("ttyS1").console);
    EXPECT_TRUE(port("ttyUSB0").console);
    // ttyS0 and ttyUSB0 are dropped as consoles, which leaves only ttyS1.
    EXPECT_EQ(candidates(discover_ports(roots_), true), (std::vector<std::string>{dev("ttyS1")}));
}

// The first check has only no-device ttys and a type-0 UART. In the second, all three roots point
// at one missing folder; discovery and console reading return empty rather than fail.
TEST_F(Discovery, MachineWithNoPortAndMissingTreesFindNothing) {
    tty("tty0", "");
    tty("console", "");
    uart("ttyS0", 0, "0x3F8");
    EXPECT_TRUE(discover_ports(roots_).empty());
    const SystemRoots nowhere{top_ / "none", top_ / "none", top_ / "none"};
    EXPECT_TRUE(discover_ports(nowhere).empty());
    EXPECT_TRUE(active_consoles(nowhere).empty());
}

// A path counts as a console by the name it finally leads to, so the by-id link is judged as
// ttyUSB0.
TEST_F(Discovery, ConsoleIsToldByTheNameAPathLeadsTo) {
    usb("usb1/1-2", "FTDI", "FT232R USB UART", "0403", "6001", "A0001");
    usb_tty("ttyUSB0", "usb1/1-2", "1-2:1.0");
    by_id("usb-FTDI-if00-port0", "ttyUSB0");
    // The file is made so that the by-id link resolves to something that exists.
    write(roots_.dev / "ttyUSB0", "");
    const std::set<std::string> consoles{"ttyUSB0", "tty0"};
    EXPECT_EQ(console_named(dev("ttyUSB0"), consoles), "ttyUSB0");
    EXPECT_EQ(console_named(dev("serial/by-id/usb-FTDI-if00-port0"), consoles), "ttyUSB0");
    // "/dev/console" gives "console" even though the set does not hold it; ttyS1, which is outside
    // the set and never made, gives empty.
    EXPECT_EQ(console_named("/dev/console", consoles), "console");
    EXPECT_EQ(console_named(dev("ttyS1"), consoles), "");
}

TEST_F(Discovery, ListMarksConsolesSaysWhichModulesToLoadAndShowsWhatEachButtonWouldOpen) {
    uart("ttyS0", 4, "0x3F8");
    write(roots_.proc / "consoles", "ttyS0                -W- (EC p a)    4:64");
    usb("usb1/1-2", "FTDI", "FT232R USB UART", "0403", "6001", "A0001");
    usb_tty("ttyUSB0", "usb1/1-2", "1-2:1.0");
    by_id("usb-FTDI_FT232R_USB_UART_A0001-if00-port0", "ttyUSB0");
    tty("ttyGS0", "gadget");
    const std::string a = dev("serial/by-id/usb-FTDI_FT232R_USB_UART_A0001-if00-port0");
    // Com1 is found, Com2 comes from the command line, and the default third entry shows as "aucun
    // périphérique".
    const std::array<ChosenDevice, 3> com{
        {{a, DeviceSource::found}, {"/dev/pts/4", DeviceSource::command_line}, {}}};
    // The chosen device is printed as given, although no parallel port was discovered.
    const std::array<ChosenDevice, 3> lpt{{{"/dev/parport9", DeviceSource::remembered}, {}, {}}};

    EXPECT_EQ(port_list_text(discover_ports(roots_), com, lpt),
              "Ports série :\n"
              "  " +
                  dev("ttyS0") +
                  " : UART 16550A, port d'E/S 0x3F8 ; console du système : "
                  "jamais choisi d'office\n"
                  "  " +
                  a + " (" + dev("ttyUSB0") +
                  ") : adaptateur USB FTDI FT232R USB UART "
                  "(0403:6001, n° de série A0001)\n"
                  "  " +
                  dev("ttyGS0") +
                  " : port série ; jamais choisi d'office\n"
                  "Ports parallèles :\n"
                  "  aucun : un port parallèle n'apparaît qu'avec les modules parport_pc et ppdev "
                  "(sudo modprobe -a parport_pc ppdev)\n"
                  "Avec --ports=kernel, les boutons du panneau ouvriraient :\n"
                  "  Com1  : " +
                  a +
                  " (trouvé)\n"
                  "  Com 2 : /dev/pts/4 (ligne de commande)\n"
                  "  Com 3 : aucun périphérique\n"
                  "  LPT1  : /dev/parport9 (choix retenu)\n"
                  "  LPT2  : aucun périphérique\n"
                  "  LPT3  : aucun périphérique\n");
}

TEST_F(Discovery, ParallelPortWithoutPpdevSaysWhichModuleToLoad) {
    parport(0, 888, false);
    // The empty braces give default arrays, so no button has a device.
    const std::string text = port_list_text(discover_ports(roots_), {}, {});
    EXPECT_NE(text.find("Ports parallèles :\n  " + dev("parport0") +
                        " : port parallèle à l'adresse 0x378 ; " + dev("parport0") +
                        " absent : chargez le module ppdev (sudo modprobe ppdev)\n"),
              std::string::npos)
        << text;
    // With no serial port at all, the section says "aucun" instead of staying empty.
    EXPECT_NE(text.find("Ports série :\n  aucun\n"), std::string::npos) << text;
}

// The choice of each button's device.
struct ChoiceCase {
    std::string name;
    // One entry per button, left empty when the command line names no device for it.
    std::array<std::optional<std::string>, 3> command_line;
    std::array<std::optional<std::string>, 3> remembered;
    // Found candidates in discovery order; each is given to at most one button.
    std::vector<std::string> found;
    // The expected result; a default ChosenDevice means the button gets nothing.
    std::array<ChosenDevice, 3> chosen;
};

// gtest prints the case by its name instead of its raw contents.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

class Choice : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(Choice, CommandLineThenRememberedThenFoundWithoutTakingOneDeviceTwice) {
    const ChoiceCase& c = GetParam();
    // "by-id/A" and "ttyUSB0" are one file; "gone" no longer exists.
    const auto exists = [](const std::string& p) { return p != "gone"; };
    // Maps a path to the file it names, so two names of one file compare equal.
    const auto identity = [](const std::string& p) {
        return p == "by-id/A" ? std::string("ttyUSB0") : p;
    };
    // In DeviceTakenByAnother, button 3 takes ttyUSB0 from the command line. The found "by-id/A"
    // names the same file, so it is skipped; button 1 takes ttyS1, and button 2 gets none.
    EXPECT_EQ(choose_devices(c.command_line, c.remembered, c.found, exists, identity), c.chosen);
}

// Short aliases keep the table rows on a few lines each.
constexpr auto cmd = DeviceSource::command_line;
constexpr auto kept = DeviceSource::remembered;
constexpr auto found = DeviceSource::found;
// A default-constructed device, used for a button that gets nothing.
const ChosenDevice none{};

INSTANTIATE_TEST_SUITE_P(
    Table, Choice,
    ::testing::Values(ChoiceCase{"FoundInOrder",
                                 {},
                                 {},
                                 {"ttyS1", "by-id/A"},
                                 {{{"ttyS1", found}, {"by-id/A", found}, none}}},
                      ChoiceCase{"NothingFound", {}, {}, {}, {{none, none, none}}},
                      ChoiceCase{"RememberedWinsOverFound",
                                 {},
                                 {{std::nullopt, "by-id/B", std::nullopt}},
                                 {"ttyS1", "by-id/A"},
                                 {{{"ttyS1", found}, {"by-id/B", kept}, {"by-id/A", found}}}},
                      ChoiceCase{"AbsentRememberedFallsBackToFound",
                                 {},
                                 {{"gone", std::nullopt, std::nullopt}},
                                 {"ttyS1"},
                                 {{{"ttyS1", found}, none, none}}},
                      ChoiceCase{"CommandLineWinsOverRemembered",
                                 {{"/dev/pts/3", std::nullopt, std::nullopt}},
                                 {{"by-id/B", std::nullopt, std::nullopt}},
                                 {},
                                 {{{"/dev/pts/3", cmd}, none, none}}},
                      ChoiceCase{"CommandLineIsTakenEvenWhenItDoesNotExist",
                                 {{"gone", std::nullopt, std::nullopt}},
                                 {},
                                 {"ttyS1"},
                                 {{{"gone", cmd}, {"ttyS1", found}, none}}},
                      ChoiceCase{"DeviceTakenByAnotherButtonUnderAnotherNameIsSkipped",
                                 {{std::nullopt, std::nullopt, "ttyUSB0"}},
                                 {},
                                 {"by-id/A", "ttyS1"},
                                 {{{"ttyS1", found}, none, {"ttyUSB0", cmd}}}}),
    [](const ::testing::TestParamInfo<ChoiceCase>& cas) { return cas.param.name; });

}  // namespace
}  // namespace panneau
