// Which calls at which addresses the panel makes, and so the only ones a backend serves.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <tuple>

#include "port_calls.hpp"

namespace panneau {
namespace {

// Each row gives a call kind, an address, and the register and port index the call should land on,
// or nothing if it is refused.
struct Case {
    const char* name;
    PortCall call;
    // The address is held unsigned here and cast to int16 at the call, because served_call takes
    // the panel's signed address.
    std::uint16_t address;
    std::optional<RegisterPlace> place;  // nothing: refused
};

// This names the row in GoogleTest's failure messages.
std::ostream& operator<<(std::ostream& os, const Case& c) {
    return os << c.name;
}

// These are short names for the register kinds used in the table.
constexpr auto mcr = Register::modem_control;
constexpr auto msr = Register::modem_status;
constexpr auto data = Register::data;
constexpr auto status = Register::parallel_status;
constexpr auto control = Register::parallel_control;

class ServedCall : public ::testing::TestWithParam<Case> {};

// ASSERT stops the test when presence differs, so an empty expected place is never dereferenced.
TEST_P(ServedCall, LandsOnItsRegisterOrIsRefused) {
    const Case& c = GetParam();
    const auto place = served_call(c.call, static_cast<std::int16_t>(c.address));
    ASSERT_EQ(place.has_value(), c.place.has_value());
    if (place) {
        EXPECT_EQ(place->register_, c.place->register_);
        EXPECT_EQ(place->port, c.place->port);
    }
}

// Port indices 0, 1 and 2 follow COM bases 0x3F8, 0x2F8, 0x3E8 and LPT bases 0x378, 0x278, 0x3BC.
// The rows check that a wrong call on the right register is refused as firmly as an unknown
// address.
INSTANTIATE_TEST_SUITE_P(
    Table, ServedCall,
    ::testing::Values(
        // What the panel does.
        Case{"WriteCom1ModemControl", PortCall::SORTIE, 0x3FC, RegisterPlace{mcr, 0}},
        Case{"WriteCom2ModemControl", PortCall::SORTIE, 0x2FC, RegisterPlace{mcr, 1}},
        Case{"WriteCom3ModemControl", PortCall::SORTIE, 0x3EC, RegisterPlace{mcr, 2}},
        Case{"CtsCom1", PortCall::CTS, 0x3FE, RegisterPlace{msr, 0}},
        Case{"DsrCom2", PortCall::DSR, 0x2FE, RegisterPlace{msr, 1}},
        Case{"RiCom3", PortCall::RI, 0x3EE, RegisterPlace{msr, 2}},
        Case{"DcdCom1", PortCall::DCD, 0x3FE, RegisterPlace{msr, 0}},
        Case{"WriteLpt1Data", PortCall::SORTIE, 0x378, RegisterPlace{data, 0}},
        Case{"WriteLpt2Control", PortCall::SORTIE, 0x27A, RegisterPlace{control, 1}},
        Case{"ReadLpt3Status", PortCall::ENTREE, 0x3BD, RegisterPlace{status, 2}},
        // The UART's other registers, in either direction.
        Case{"WriteCom1Divisor", PortCall::SORTIE, 0x3F8, std::nullopt},
        Case{"ReadCom1ReceiveBuffer", PortCall::ENTREE, 0x3F8, std::nullopt},
        Case{"WriteCom1InterruptEnable", PortCall::SORTIE, 0x3F9, std::nullopt},
        Case{"WriteCom2Fifo", PortCall::SORTIE, 0x2FA, std::nullopt},
        Case{"WriteCom3LineControl", PortCall::SORTIE, 0x3EB, std::nullopt},
        Case{"ReadCom1LineStatus", PortCall::ENTREE, 0x3FD, std::nullopt},
        Case{"CtsOfCom1LineStatus", PortCall::CTS, 0x3FD, std::nullopt},
        Case{"WriteCom1Scratch", PortCall::SORTIE, 0x3FF, std::nullopt},
        // The right register, the wrong call.
        Case{"ReadCom1ModemControl", PortCall::ENTREE, 0x3FC, std::nullopt},
        Case{"DcdOfCom1ModemControl", PortCall::DCD, 0x3FC, std::nullopt},
        Case{"WriteCom1ModemStatus", PortCall::SORTIE, 0x3FE, std::nullopt},
        Case{"ReadCom2ModemStatusWhole", PortCall::ENTREE, 0x2FE, std::nullopt},
        Case{"ReadLpt1Data", PortCall::ENTREE, 0x378, std::nullopt},
        Case{"WriteLpt1Status", PortCall::SORTIE, 0x379, std::nullopt},
        Case{"ReadLpt2Control", PortCall::ENTREE, 0x27A, std::nullopt},
        Case{"CtsOfLpt1Status", PortCall::CTS, 0x379, std::nullopt},
        // Outside the six ports.
        Case{"WriteBelowLpt1", PortCall::SORTIE, 0x377, std::nullopt},
        Case{"WriteLpt1Plus3", PortCall::SORTIE, 0x37B, std::nullopt},
        Case{"CtsAbove16Bits", PortCall::CTS, 0xFFFE, std::nullopt},
        Case{"WriteZero", PortCall::SORTIE, 0x0000, std::nullopt}),
    [](const ::testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

// Over every call at every 16-bit address: exactly the 24 pairs the panel makes.
TEST(ServedCalls, AreExactlyThePanelsTwentyFourPairs) {
    // This builds the expected pairs. Each serial port contributes one write at +4 and four line
    // reads at +6 (five each, fifteen in all), and each parallel port contributes writes at +0 and
    // +2 and a read at +1 (three each, nine in all).
    std::set<std::tuple<PortCall, std::uint16_t>> expected;
    for (const std::uint16_t base : {0x3F8, 0x2F8, 0x3E8}) {
        expected.emplace(PortCall::SORTIE, base + 4);
        for (const PortCall line : {PortCall::CTS, PortCall::DSR, PortCall::RI, PortCall::DCD}) {
            expected.emplace(line, base + 6);
        }
    }
    for (const std::uint16_t base : {0x378, 0x278, 0x3BC}) {
        expected.emplace(PortCall::SORTIE, base + 0);
        expected.emplace(PortCall::SORTIE, base + 2);
        expected.emplace(PortCall::ENTREE, base + 1);
    }
    std::set<std::tuple<PortCall, std::uint16_t>> served;
    for (const PortCall call : {PortCall::SORTIE, PortCall::ENTREE, PortCall::CTS, PortCall::DSR,
                                PortCall::RI, PortCall::DCD}) {
        // This sweeps all six call kinds over 65536 addresses. Addresses from 0x8000 up reach
        // served_call as negative values, and none of them may be served.
        for (unsigned address = 0; address <= 0xFFFF; ++address) {
            if (served_call(call, static_cast<std::int16_t>(address))) {
                served.emplace(call, static_cast<std::uint16_t>(address));
            }
        }
    }
    // Comparing the sets catches both a missing pair and any extra one.
    EXPECT_EQ(served, expected);
}

}  // namespace
}  // namespace panneau
