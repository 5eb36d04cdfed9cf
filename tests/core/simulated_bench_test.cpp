// The simulated bench: its registers and loopback plugs, then the panel's own operations on it.

#include <array>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "input_lamps.hpp"
#include "panel.hpp"
#include "simulated_bench.hpp"

namespace panneau_test {
namespace {

using panneau::BenchPortAccess;
using panneau::BenchSerialDevice;
using panneau::Colour;
using panneau::Group;
using panneau::SimulatedBench;

// V is a lit lamp and G an unlit one in the expected lamp arrays.
constexpr Colour V = panneau::lamp_on;
constexpr Colour G = panneau::lamp_off;

// Base addresses of LPT1 to LPT3; data is at base, status at base+1, control at base+2.
constexpr std::array<std::uint16_t, 3> lpt{0x378, 0x278, 0x3BC};
// Base addresses of COM1 to COM3; the modem control register is at base+4 and modem status at
// base+6.
constexpr std::array<std::uint16_t, 3> com{0x3F8, 0x2F8, 0x3E8};

// Every modelled register, read: for each LPT data, status, control; then for each COM the
// modem control and modem status.
using Snapshot = std::array<std::uint8_t, 15>;

// Reads into the array in a fixed order: LPT port p fills slots 3p to 3p+2, and COM port p fills
// 9+2p and 9+2p+1.
Snapshot snapshot(const SimulatedBench& bench) {
    Snapshot r{};
    std::size_t k = 0;
    for (const std::uint16_t b : lpt) {
        // Offsets 0, 1 and 2 read data, status and control.
        for (const std::uint16_t d : {0, 1, 2}) {
            r[k++] = bench.read_from(static_cast<std::uint16_t>(b + d));
        }
    }
    for (const std::uint16_t b : com) {
        // Only the modem control (base+4) and modem status (base+6) registers are read for each
        // COM port.
        r[k++] = bench.read_from(static_cast<std::uint16_t>(b + 4));
        r[k++] = bench.read_from(static_cast<std::uint16_t>(b + 6));
    }
    return r;
}

// All registers 0: the parallel plugs read SELECT and PAPER, nothing else.
constexpr Snapshot at_start{0, 0x30, 0, 0, 0x30, 0, 0, 0x30, 0, 0, 0, 0, 0, 0, 0};

class BenchTest : public ::testing::Test {
protected:
    SimulatedBench bench;
    // The access layer is built on the bench member, so the bench must be declared first and
    // outlive it.
    BenchPortAccess access{bench};
};

TEST_F(BenchTest, StartsWithEveryRegisterZero) {
    EXPECT_EQ(snapshot(bench), at_start);
}

// Status read for each control value, D0 = 0: SELECT = not bit 0, PAPER = not bit 1,
// ACK = bit 2, status bit 7 = bit 3; bits 0-2 read 0. D0 = 1 adds ERROR, 0x08.
constexpr std::array<std::uint8_t, 16> statut_par_controle{
    0x30, 0x20, 0x10, 0x00, 0x70, 0x60, 0x50, 0x40, 0xB0, 0xA0, 0x90, 0x80, 0xF0, 0xE0, 0xD0, 0xC0};

// Every LPT, all 16 control values and four data bytes: the status read must follow the table,
// with 0x08 added exactly when D0 is 1.
TEST_F(BenchTest, ParallelPlugWiresControlAndD0ToStatus) {
    for (const std::uint16_t base : lpt) {
        // SORTIE and ENTREE take a signed 16-bit address, so every base is converted once here.
        const auto a = static_cast<std::int16_t>(base);
        for (int c = 0; c < 16; ++c) {
            for (const std::uint8_t d : {0x00, 0x01, 0xFE, 0xFF}) {
                SCOPED_TRACE(::testing::Message() << std::hex << "base 0x" << base << " control 0x"
                                                  << c << " data 0x" << int{d});
                // Data is written before control, and both written registers must read back
                // unchanged next to the derived status.
                access.SORTIE(d, a);
                access.SORTIE(static_cast<std::uint8_t>(c), static_cast<std::int16_t>(a + 2));
                // For example, control 5 with data 0xFF gives 0x60 from the table (SELECT cleared,
                // ACK set) plus 0x08, so 0x68 is expected.
                const int wanted =
                    statut_par_controle[static_cast<std::size_t>(c)] | ((d & 1) != 0 ? 0x08 : 0);
                EXPECT_EQ(access.ENTREE(static_cast<std::int16_t>(a + 1)), wanted);
                EXPECT_EQ(access.ENTREE(a), d);
                EXPECT_EQ(access.ENTREE(static_cast<std::int16_t>(a + 2)), c);
            }
        }
    }
}

// Serial plug: RTS -> CTS; DTR -> DSR, RI, DCD. The line operations give 0 for an asserted line.
struct ModemCase {
    // Value written to the modem control register.
    std::uint8_t mcr;
    // Value expected back from the modem status register; its low four bits always read 0.
    std::uint8_t msr;
    // Results of the four line operations on the modem status address, where 0 means the line is
    // asserted.
    std::array<std::uint8_t, 4> lines_;  // CTS, DSR, RI, DCD
};

TEST_F(BenchTest, SerialPlugLoopsRtsToCtsAndDtrToDsrRiDcd) {
    // DTR alone sets 0xE0 (DSR, RI and DCD); RTS alone sets 0x10 (CTS); both set 0xF0.
    const ModemCase table[] = {
        {0x00, 0x00, {1, 1, 1, 1}},
        {0x01, 0xE0, {1, 0, 0, 0}},  // DTR
        {0x02, 0x10, {0, 1, 1, 1}},  // RTS
        {0x03, 0xF0, {0, 0, 0, 0}},
    };
    for (const std::uint16_t base : com) {
        for (const ModemCase& c : table) {
            SCOPED_TRACE(::testing::Message()
                         << std::hex << "base 0x" << base << " MCR 0x" << int{c.mcr});
            const auto msr = static_cast<std::int16_t>(base + 6);
            access.SORTIE(c.mcr, static_cast<std::int16_t>(base + 4));
            EXPECT_EQ(access.ENTREE(static_cast<std::int16_t>(base + 4)), c.mcr);
            EXPECT_EQ(access.ENTREE(msr), c.msr) << "bits 0-3 read 0";
            // Each line operation is handed the status register address and reduces it to 0 or 1.
            const std::array<std::uint8_t, 4> lines_{access.CTS(msr), access.DSR(msr),
                                                     access.RI(msr), access.DCD(msr)};
            EXPECT_EQ(lines_, c.lines_);
        }
    }
}

// These addresses are the unmodelled registers of the COM ranges, the bytes just outside each LPT
// range, and addresses from 0x8000 up, which wrap to negative values as int16 addresses.
TEST_F(BenchTest, UnmodelledAddressesReadFFAndIgnoreWrites) {
    for (const std::uint16_t address :
         {0x0000, 0x0080, 0x3F8, 0x3F9, 0x3FA, 0x3FB, 0x3FD, 0x3FF,  0x2F8,  0x2FF,
          0x3E8,  0x3EF,  0x377, 0x37B, 0x27B, 0x3BB, 0x3BF, 0x7FFF, 0x8000, 0xFFFF}) {
        SCOPED_TRACE(::testing::Message() << std::hex << "0x" << address);
        for (const std::uint8_t v : {0x00, 0x5A, 0xFF}) {
            // Write first, then check that the address still reads 0xFF and that no modelled
            // register changed.
            access.SORTIE(v, static_cast<std::int16_t>(address));
            EXPECT_EQ(bench.read_from(address), 0xFF);
            // A read of 0xFF must come back as 255, not as -1 sign-extended into the 16-bit
            // result.
            EXPECT_EQ(access.ENTREE(static_cast<std::int16_t>(address)), 0x00FF)
                << "ENTREE zero-extends the byte";
            EXPECT_EQ(snapshot(bench), at_start);
        }
    }
}

// Writes to the LPT status and modem status registers must be ignored, because the bench derives
// those from the plugs.
TEST_F(BenchTest, StatusRegistersIgnoreWrites) {
    for (const std::uint16_t b : lpt) {
        bench.write_to(static_cast<std::uint16_t>(b + 1), 0xFF);
    }
    for (const std::uint16_t b : com) {
        bench.write_to(static_cast<std::uint16_t>(b + 6), 0xFF);
    }
    EXPECT_EQ(snapshot(bench), at_start);
}

// Bytes of 0x80 and above must stay positive in ENTREE's result.
TEST_F(BenchTest, EntreeZeroExtendsTheByte) {
    for (const std::uint8_t d : {0x00, 0x7F, 0x80, 0xFF}) {
        access.SORTIE(d, 0x378);
        EXPECT_EQ(access.ENTREE(0x378), static_cast<std::int16_t>(d));
    }
}

// A fresh bench per port shows that writing one port's registers changes only that port's slots in
// the snapshot.
TEST_F(BenchTest, ThePortsAreIndependent) {
    for (std::size_t p = 0; p < 3; ++p) {
        SCOPED_TRACE("LPT" + std::to_string(p + 1));
        SimulatedBench alone;
        alone.write_to(lpt[p], 0xFF);
        alone.write_to(static_cast<std::uint16_t>(lpt[p] + 2), 0x0F);
        Snapshot wanted = at_start;
        wanted[3 * p] = 0xFF;
        // With control 0x0F the status is 0xC0, and data bit 0 adds 0x08, so 0xC8 is expected.
        wanted[3 * p + 1] = 0xC8;
        wanted[3 * p + 2] = 0x0F;
        EXPECT_EQ(snapshot(alone), wanted);
    }
    for (std::size_t p = 0; p < 3; ++p) {
        SCOPED_TRACE("COM" + std::to_string(p + 1));
        SimulatedBench alone;
        alone.write_to(static_cast<std::uint16_t>(com[p] + 4), 0x03);
        Snapshot wanted = at_start;
        wanted[9 + 2 * p] = 0x03;
        // MCR 0x03 asserts DTR and RTS, so all four modem status lines read set: 0xF0.
        wanted[9 + 2 * p + 1] = 0xF0;
        EXPECT_EQ(snapshot(alone), wanted);
    }
}

// The device holds no behaviour: each getter returns what its setter last stored, starting closed
// on port 1.
TEST(BenchSerialDevice, ReportsWhatWasLastSet) {
    BenchSerialDevice MSComm1;
    EXPECT_FALSE(MSComm1.PortOpen());
    EXPECT_EQ(MSComm1.CommPort(), 1);
    MSComm1.set_PortOpen(true);
    EXPECT_TRUE(MSComm1.PortOpen());
    MSComm1.set_CommPort(3);
    EXPECT_EQ(MSComm1.CommPort(), 3);
    // Changing the port number leaves the open state as it was.
    EXPECT_TRUE(MSComm1.PortOpen());
    MSComm1.set_PortOpen(false);
    EXPECT_FALSE(MSComm1.PortOpen());
}

// The panel's own operations on the bench, started as the window starts it.
class PanelOnBench : public ::testing::Test {
protected:
    // Opening the device and calling init_ports mirrors the window's start-up order, which these
    // tests rely on before any click.
    PanelOnBench() {
        MSComm1.set_PortOpen(true);
        panneau.ports.init_ports();
    }

    // A press flips the state and the click writes the whole group; both are needed for anything
    // to reach the bench.
    void click(Group groupe, int index) {
        panneau.switches.basculer(groupe, index);
        panneau.switches.ecrire_groupe(groupe);
    }

    SimulatedBench bench;
    BenchPortAccess access{bench};
    BenchSerialDevice MSComm1;
    // The panel keeps the access and device members, so they are declared before it; the folder
    // only matters for image paths.
    panneau::Panel panneau{access, MSComm1, "/opt/panneau"};
};

// led1(7) to led1(3): BUSY*, ACK, PAPER, SELECT, ERROR.
TEST_F(PanelOnBench, ParallelLampsFollowTheSwitchesThroughThePlug) {
    // At start the status is 0x30, so only PAPER and SELECT are lit.
    EXPECT_EQ(panneau.lamps.acquerir_parallele(), (std::array<Colour, 5>{G, G, V, V, G}));
    click(Group::inter3, 2);  // INIT -> ACK
    EXPECT_EQ(panneau.lamps.acquerir_parallele(), (std::array<Colour, 5>{G, V, V, V, G}));
    click(Group::inter3, 3);  // SELECT IN* -> BUSY*
    EXPECT_EQ(panneau.lamps.acquerir_parallele(), (std::array<Colour, 5>{V, V, V, V, G}));
    click(Group::d7, 0);  // D0 -> ERROR
    EXPECT_EQ(panneau.lamps.acquerir_parallele(), (std::array<Colour, 5>{V, V, V, V, V}));
    click(Group::inter3, 0);  // STROBE* -> SELECT goes out
    EXPECT_EQ(panneau.lamps.acquerir_parallele(), (std::array<Colour, 5>{V, V, V, G, V}));
    click(Group::inter3, 1);  // AUTO FEED* -> PAPER goes out
    EXPECT_EQ(panneau.lamps.acquerir_parallele(), (std::array<Colour, 5>{V, V, G, G, V}));
}

// Shape2(0) to Shape2(3): CTS, DSR, RI, DCD.
TEST_F(PanelOnBench, SerialLampsFollowDtrAndRtsThroughThePlug) {
    // Every serial lamp is unlit while neither DTR nor RTS is set.
    EXPECT_EQ(panneau.lamps.acquerir_serie(), (std::array<Colour, 4>{G, G, G, G}));
    click(Group::Inter1, 0);  // DTR
    EXPECT_EQ(panneau.lamps.acquerir_serie(), (std::array<Colour, 4>{G, V, V, V}));
    click(Group::Inter1, 1);  // RTS
    EXPECT_EQ(panneau.lamps.acquerir_serie(), (std::array<Colour, 4>{V, V, V, V}));
    click(Group::Inter1, 0);  // DTR off
    // With DTR off only RTS remains, so CTS alone stays lit.
    EXPECT_EQ(panneau.lamps.acquerir_serie(), (std::array<Colour, 4>{V, G, G, G}));
}

TEST_F(PanelOnBench, AnotherLptShowsItsOwnUntouchedPortAndLpt1KeepsItsLines) {
    click(Group::inter3, 2);
    click(Group::inter3, 3);
    click(Group::d7, 0);

    // Choosing another LPT redirects the reads to that port, whose registers are still zero, so
    // its lamps show the start state.
    panneau.ports.choisir_lpt(2);
    EXPECT_EQ(panneau.lamps.acquerir_parallele(), (std::array<Colour, 5>{G, G, V, V, G}));
    panneau.ports.choisir_lpt(3);
    EXPECT_EQ(panneau.lamps.acquerir_parallele(), (std::array<Colour, 5>{G, G, V, V, G}));
    // Back on LPT1, the lines set earlier are read again, because the port choice does not reset
    // the bench.
    panneau.ports.choisir_lpt(1);
    EXPECT_EQ(panneau.lamps.acquerir_parallele(), (std::array<Colour, 5>{V, V, V, V, V}));
}

TEST_F(PanelOnBench, AnotherComShowsItsOwnUntouchedPortAndCom1KeepsItsLines) {
    click(Group::Inter1, 0);
    click(Group::Inter1, 1);

    // COM3 and COM2 were never written, so their status registers read no lines.
    panneau.ports.choisir_com(3);
    EXPECT_EQ(panneau.lamps.acquerir_serie(), (std::array<Colour, 4>{G, G, G, G}));
    panneau.ports.choisir_com(2);
    EXPECT_EQ(panneau.lamps.acquerir_serie(), (std::array<Colour, 4>{G, G, G, G}));
    panneau.ports.choisir_com(1);
    EXPECT_EQ(panneau.lamps.acquerir_serie(), (std::array<Colour, 4>{V, V, V, V}));
}

// The states belong to the switches: the first click on LPT2 writes the whole control row there.
TEST_F(PanelOnBench, AClickAfterChoosingLpt2WritesEveryControlStateThere) {
    // These two clicks write control 0x0C to LPT1 and nothing else.
    click(Group::inter3, 2);
    click(Group::inter3, 3);
    panneau.ports.choisir_lpt(2);
    // The click composes every inter3 state, including the two set while LPT1 was chosen, and
    // writes 0x0E to LPT2.
    click(Group::inter3, 1);  // INIT, SELECT IN* and now AUTO FEED*: control 0x0E on LPT2

    EXPECT_EQ(panneau.lamps.acquerir_parallele(), (std::array<Colour, 5>{V, V, G, V, G}));
    // LPT2 now holds the full control row, while LPT1 keeps the 0x0C written before the port
    // change.
    EXPECT_EQ(bench.read_from(0x27A), 0x0E);
    EXPECT_EQ(bench.read_from(0x37A), 0x0C);
}

}  // namespace
}  // namespace panneau_test
