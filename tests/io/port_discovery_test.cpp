// Which ports the panel finds by itself and in what order it gives them to its buttons: from
// sysfs, procfs and /dev trees made by the test; and the choice between the command line, the
// remembered device and the one found, from a table.

#include "port_discovery.hpp"

#include <gtest/gtest.h>

#include <map>
#include <ostream>

#include "fake_sysfs.hpp"

namespace panneau {
namespace {

// Checks how the panel finds the machine's ports and hands them to its buttons, against sysfs,
// procfs and /dev trees that each test builds through FakeSysfs helpers. discover_ports reads
// `roots_` into DetectedPort entries. candidates filters them into the serial or parallel device
// list, active_consoles and console_named tell which ttys are system consoles, and port_list_text
// prints the list with each button's chosen device. choose_devices merges command line, remembered
// and found devices into three buttons, tested from a table. Helpers rerun discovery on each call,
// so the trees must be complete before they are queried.
class Discovery : public FakeSysfs {
protected:
    // Gives the discovered names in discovery order, so a test can compare the whole ordering at
    // once.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const DetectedPort& p : discover_ports(roots_)) {
            found.push_back(p.name);
        }
        return found;
    }
    // Looks a port up by name; a missing one fails the test but returns a default port so the
    // later checks still run.
    DetectedPort port(const std::string& name) const {
        for (const DetectedPort& p : discover_ports(roots_)) {
            if (p.name == name) {
                return p;
            }
        }
        ADD_FAILURE() << name << " not found";
        return {};
    }
};

// ttyS1 has UART type 0 and tty1 has no device, so neither is expected; ttyGS0 has a device and is
// expected as an "other" port.
TEST_F(Discovery, UartsThatExistThenAdaptersByStableNameThenOthersThenParallelPorts) {
    uart("ttyS1", 0, "0x2F8");  // no UART behind it
    uart("ttyS10", 4, "0xE010");
    uart("ttyS0", 4, "0x3F8");
    tty("tty1", "");  // a virtual console: no device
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
    std::filesystem::create_directories(roots_.sys / "bus" / "parport" / "devices" / "lp0");

    // The USB adapters are expected in order of their stable path: by-id A0001 (ttyUSB1), then
    // B0001 (ttyUSB0), then unlinked ttyUSB2. The kernel numbers follow plug order, and the ACM
    // port comes after them. lp0 is not a parportN entry and is not listed, and parport0 precedes
    // parport1 although it was made second.
    EXPECT_EQ(names(), (std::vector<std::string>{"ttyS0", "ttyS10", "ttyUSB1", "ttyUSB0", "ttyUSB2",
                                                 "ttyACM0", "ttyGS0", "parport0", "parport1"}));
    const DetectedPort a = port("ttyUSB1");
    EXPECT_EQ(a.kind, PortKind::usb);
    EXPECT_EQ(a.device, dev("ttyUSB1"));
    EXPECT_EQ(a.stable, dev("serial/by-id/usb-FTDI_FT232R_USB_UART_A0001-if00-port0"));
    EXPECT_EQ(a.description, "adaptateur USB FTDI FT232R USB UART (0403:6001, n° de série A0001)");
    // With no by-id link, the stable path falls back to the kernel device.
    EXPECT_EQ(port("ttyUSB2").stable, dev("ttyUSB2"));
    EXPECT_EQ(port("ttyACM0").kind, PortKind::acm);
    EXPECT_EQ(port("ttyS10").description, "UART 16550A, port d'E/S 0xE010");
    EXPECT_EQ(port("ttyGS0").kind, PortKind::other);
    EXPECT_TRUE(port("parport0").present);
    EXPECT_FALSE(port("parport1").present);
    // 632 in procfs is 0x278 and 888 is 0x378: the description shows the base in hex.
    EXPECT_EQ(port("parport1").description, "port parallèle à l'adresse 0x278");

    // What the buttons get: no other tty, by the same order.
    EXPECT_EQ(candidates(discover_ports(roots_), true),
              (std::vector<std::string>{
                  dev("ttyS0"), dev("ttyS10"),
                  dev("serial/by-id/usb-FTDI_FT232R_USB_UART_A0001-if00-port0"),
                  dev("serial/by-id/usb-FTDI_FT232R_USB_UART_B0001-if00-port0"), dev("ttyUSB2"),
                  dev("serial/by-id/usb-Arduino__www.arduino.cc__0043_7593-if00")}));
    // The parallel list keeps parport1 even though its ppdev device is absent.
    EXPECT_EQ(candidates(discover_ports(roots_), false),
              (std::vector<std::string>{dev("parport0"), dev("parport1")}));
}

// ttyS0 is a console by both sources and ttyUSB0 only by procfs, so ttyS1 is the only serial
// candidate left.
TEST_F(Discovery, ConsolesAreMarkedAndNeverCandidates) {
    uart("ttyS0", 4, "0x3F8");
    uart("ttyS1", 4, "0x2F8");
    usb("usb1/1-2", "Prolific", "USB-Serial Controller", "067b", "2303", "");
    usb_tty("ttyUSB0", "usb1/1-2", "1-2:1.0");
    // One console named by sysfs, another only by procfs.
    write(roots_.sys / "class" / "tty" / "console" / "active", "tty0 ttyS0");
    // Only the first field of each procfs line names the console; the rest of the line is ignored.
    write(roots_.proc / "consoles",
          "ttyS0                -W- (EC p a)    4:64\nttyUSB0              -W- (E  p  )  188:0");

    // The result is the union of both sources, including tty0, which has no port here.
    EXPECT_EQ(active_consoles(roots_), (std::set<std::string>{"tty0", "ttyS0", "ttyUSB0"}));
    EXPECT_TRUE(port("ttyS0").console);
    EXPECT_FALSE(port("ttyS1").console);
    EXPECT_TRUE(port("ttyUSB0").console);
    EXPECT_EQ(candidates(discover_ports(roots_), true), (std::vector<std::string>{dev("ttyS1")}));
}

// A UART of type 0 and devices with no hardware give an empty list, and trees that do not exist
// give empty results rather than an error.
TEST_F(Discovery, MachineWithNoPortAndMissingTreesFindNothing) {
    tty("tty0", "");
    tty("console", "");
    uart("ttyS0", 0, "0x3F8");
    EXPECT_TRUE(discover_ports(roots_).empty());
    const RacinesSysteme nowhere{top_ / "none", top_ / "none", top_ / "none"};
    EXPECT_TRUE(discover_ports(nowhere).empty());
    EXPECT_TRUE(active_consoles(nowhere).empty());
}

// ttyUSB0 is created as a file so the by-id link resolves to it.
TEST_F(Discovery, ConsoleIsToldByTheNameAPathLeadsTo) {
    usb("usb1/1-2", "FTDI", "FT232R USB UART", "0403", "6001", "A0001");
    usb_tty("ttyUSB0", "usb1/1-2", "1-2:1.0");
    by_id("usb-FTDI-if00-port0", "ttyUSB0");
    write(roots_.dev / "ttyUSB0", "");
    const std::set<std::string> consoles{"ttyUSB0", "tty0"};
    // A by-id path is told by the kernel name it leads to.
    EXPECT_EQ(console_named(dev("ttyUSB0"), consoles), "ttyUSB0");
    EXPECT_EQ(console_named(dev("serial/by-id/usb-FTDI-if00-port0"), consoles), "ttyUSB0");
    // /dev/console is told as "console" even though that name is not in the set.
    EXPECT_EQ(console_named("/dev/console", consoles), "console");
    // A path whose name is not in the set gives an empty name.
    EXPECT_EQ(console_named(dev("ttyS1"), consoles), "");
}

// The serial console is listed but marked never chosen automatically, and ttyGS0 is shown by its
// kernel path. The USB adapter is shown by its stable path with the kernel device in brackets.
TEST_F(Discovery, ListMarksConsolesSaysWhichModulesToLoadAndShowsWhatEachButtonWouldOpen) {
    uart("ttyS0", 4, "0x3F8");
    write(roots_.proc / "consoles", "ttyS0                -W- (EC p a)    4:64");
    usb("usb1/1-2", "FTDI", "FT232R USB UART", "0403", "6001", "A0001");
    usb_tty("ttyUSB0", "usb1/1-2", "1-2:1.0");
    by_id("usb-FTDI_FT232R_USB_UART_A0001-if00-port0", "ttyUSB0");
    tty("ttyGS0", "gadget");
    const std::string a = dev("serial/by-id/usb-FTDI_FT232R_USB_UART_A0001-if00-port0");
    // An empty ChosenDevice is printed as "aucun périphérique", and each other button shows its
    // source in brackets.
    const std::array<ChosenDevice, 3> com{
        {{a, DeviceSource::found}, {"/dev/pts/4", DeviceSource::command_line}, {}}};
    const std::array<ChosenDevice, 3> lpt{{{"/dev/parport9", DeviceSource::remembered}, {}, {}}};

    // With no parallel port at all, the list names both modules, parport_pc and ppdev, that make
    // one appear.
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

// A parallel port found without its /dev node asks only for ppdev, and an empty serial section
// prints "aucun".
TEST_F(Discovery, ParallelPortWithoutPpdevSaysWhichModuleToLoad) {
    parport(0, 888, false);
    const std::string text = port_list_text(discover_ports(roots_), {}, {});
    EXPECT_NE(text.find("Ports parallèles :\n  " + dev("parport0") +
                        " : port parallèle à l'adresse 0x378 ; " + dev("parport0") +
                        " absent : chargez le module ppdev (sudo modprobe ppdev)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Ports série :\n  aucun\n"), std::string::npos) << text;
}

// The choice of each button's device.
struct ChoiceCase {
    // Gives the case its test name and its printed form.
    std::string name;
    // One optional path per button, in button order, for each of the three sources.
    std::array<std::optional<std::string>, 3> command_line;
    std::array<std::optional<std::string>, 3> remembered;
    std::vector<std::string> found;
    // The expected device and source of each of the three buttons.
    std::array<ChosenDevice, 3> chosen;
};

// gtest prints a failing parameter through this, so a failure shows the case name rather than the
// raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

class Choice : public ::testing::TestWithParam<ChoiceCase> {};

// Checks, for each table row, that the three buttons get the row's expected devices and sources.
TEST_P(Choice, CommandLineThenRememberedThenFoundWithoutTakingOneDeviceTwice) {
    const ChoiceCase& c = GetParam();
    // "by-id/A" and "ttyUSB0" are one file; "gone" no longer exists.
    const auto exists = [](const std::string& p) { return p != "gone"; };
    // by-id/A and ttyUSB0 share one identity, so taking one of them by name takes the other too.
    const auto identity = [](const std::string& p) {
        return p == "by-id/A" ? std::string("ttyUSB0") : p;
    };
    EXPECT_EQ(choose_devices(c.command_line, c.remembered, c.found, exists, identity), c.chosen);
}

// Short names that keep the table rows readable.
constexpr auto cmd = DeviceSource::command_line;
constexpr auto kept = DeviceSource::remembered;
constexpr auto found = DeviceSource::found;
const ChosenDevice none{};

// In the last row, button 3 takes ttyUSB0 from the command line. Found by-id/A resolves to ttyUSB0
// and is skipped, so ttyS1 goes to button 1 and button 2 stays empty.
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
