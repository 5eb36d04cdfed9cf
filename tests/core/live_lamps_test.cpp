// Live lamps: the serial lamps of a modem status byte are those an acquisition shows; the
// changes counted from one look to the next, with and without the driver's counters; a pulse
// between two looks; the trace line of a live change.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "live_lamps.hpp"
#include "trace.hpp"

namespace panneau_test {
namespace {

using panneau::Colour;
using panneau::lamp_off;
using panneau::lamp_on;

constexpr Colour V = lamp_on;
constexpr Colour G = lamp_off;

// modem_colours is compared against serial_lamps for all 256 byte values, read through a register
// that always holds that byte. Both paths must therefore decode the same bits.
TEST(LiveLamps, EveryStatusByteShowsWhatAnAcquisitionShows) {
    for (unsigned msr = 0; msr < 256; ++msr) {
        // A register that holds the byte: the acquisition's four line operations read it.
        const auto byte_ = static_cast<std::uint8_t>(msr);
        // This is a minimal RegisterPortAccess: every read at any address returns the held byte
        // and writes are dropped. A new one is built for each byte.
        struct Fixed final : panneau::RegisterPortAccess {
            std::uint8_t value;
            explicit Fixed(std::uint8_t v) : value(v) {}
            std::uint8_t read_byte(std::uint16_t) override { return value; }
            void write_byte(std::uint16_t, std::uint8_t) override {}
        } fixed(byte_);
        // Streaming msr names the failing byte in the message.
        EXPECT_EQ(panneau::modem_colours(byte_), panneau::serial_lamps(fixed, 0x3FE)) << msr;
    }
}

using Counters = std::optional<std::array<std::uint32_t, 2>>;

// Each case holds two successive looks at two lamps, each with optional driver counters, and what
// the second look must report.
struct LookCase {
    const char* name;
    std::array<Colour, 2> first;
    // std::nullopt means no driver counters, so changes can come only from comparing colours
    // between looks.
    Counters first_counters;
    std::array<Colour, 2> second;
    Counters second_counters;
    std::array<std::uint32_t, 2> changes;
    // In these rows moved is true exactly where the lamp's colour differs from the previous look.
    std::array<bool, 2> moved;
    // In these rows pulsed is true where the counters show more changes than the colours alone
    // reveal: two with the level unchanged, or three with it changed.
    std::array<bool, 2> pulsed;
};

class LiveCountsCases : public ::testing::TestWithParam<LookCase> {};

TEST_P(LiveCountsCases, CountFromOneLookToTheNext) {
    const LookCase& c = GetParam();
    panneau::LiveCounts<2> counts;
    // The first look only sets a starting point, so its changes are zero whatever the counters
    // say.
    const auto start = counts.look(c.first, c.first_counters);
    EXPECT_EQ(start.changes, (std::array<std::uint32_t, 2>{0, 0}));
    const auto next = counts.look(c.second, c.second_counters);
    EXPECT_EQ(next.colours, c.second);
    EXPECT_EQ(next.changes, c.changes);
    EXPECT_EQ(next.moved, c.moved);
    EXPECT_EQ(next.pulsed, c.pulsed);
}

// In counters_wrapped, going from 0xFFFFFFFF to 0 counts as one change, so the difference is taken
// modulo 2^32. In driver_missed_a_change_seen, a colour change still counts as one even when the
// counters stand still.
INSTANTIATE_TEST_SUITE_P(Looks, LiveCountsCases,
                         ::testing::Values(LookCase{"nothing_moved",
                                                    {V, G},
                                                    Counters{{3, 4}},
                                                    {V, G},
                                                    Counters{{3, 4}},
                                                    {0, 0},
                                                    {false, false},
                                                    {false, false}},
                                           LookCase{"one_change_counted",
                                                    {V, G},
                                                    Counters{{3, 4}},
                                                    {G, G},
                                                    Counters{{4, 4}},
                                                    {1, 0},
                                                    {true, false},
                                                    {false, false}},
                                           LookCase{"pulse_two_changes_same_level",
                                                    {V, G},
                                                    Counters{{3, 4}},
                                                    {V, G},
                                                    Counters{{3, 6}},
                                                    {0, 2},
                                                    {false, true},
                                                    {false, true}},
                                           LookCase{"three_changes_level_changed",
                                                    {V, G},
                                                    Counters{{3, 4}},
                                                    {G, G},
                                                    Counters{{6, 4}},
                                                    {3, 0},
                                                    {true, false},
                                                    {true, false}},
                                           LookCase{"counters_wrapped",
                                                    {V, G},
                                                    Counters{{0xFFFFFFFFU, 0}},
                                                    {G, G},
                                                    Counters{{0, 0}},
                                                    {1, 0},
                                                    {true, false},
                                                    {false, false}},
                                           LookCase{"driver_missed_a_change_seen",
                                                    {V, G},
                                                    Counters{{3, 4}},
                                                    {G, V},
                                                    Counters{{3, 4}},
                                                    {1, 1},
                                                    {true, true},
                                                    {false, false}},
                                           LookCase{"no_counters_changes_seen",
                                                    {V, G},
                                                    std::nullopt,
                                                    {G, V},
                                                    std::nullopt,
                                                    {1, 1},
                                                    {true, true},
                                                    {false, false}},
                                           LookCase{"no_counters_nothing_seen",
                                                    {V, G},
                                                    std::nullopt,
                                                    {V, G},
                                                    std::nullopt,
                                                    {0, 0},
                                                    {false, false},
                                                    {false, false}}),
                         [](const auto& row) { return std::string(row.param.name); });

// Lamp 0's counter goes from 0 to 5, counting five changes, and then the watch is interrupted.
TEST(LiveCounts, AnInterruptionKeepsTheCountAndStartsAgainFromTheNextLook) {
    panneau::LiveCounts<1> counts;
    counts.look({V}, std::array<std::uint32_t, 1>{0});
    counts.look({G}, std::array<std::uint32_t, 1>{5});
    // After interrupted(), the next look is taken as a new start rather than compared with the
    // counter value 5 from before.
    counts.interrupted();
    // A new file: its counters start elsewhere, its first look is a start.
    const auto after = counts.look({V}, std::array<std::uint32_t, 1>{0});
    // The earlier count of 5 is kept, and the change from G to V across the interruption is
    // neither counted nor reported as moved.
    EXPECT_EQ(after.changes[0], 5U);
    EXPECT_FALSE(after.moved[0]);
}

// trace_live appends ": en continu" and the count, using singular "changement" for 1 and putting
// the optional label before the count. Line reads show two hex digits and input reads show four.
TEST(LiveLamps, TraceLineOfALiveChange) {
    EXPECT_EQ(panneau::trace_live(panneau::trace_line("CTS", 0x3FE, 0), 14),
              "CTS(0x3FE) -> 0x00 : en continu, 14 changements");
    EXPECT_EQ(panneau::trace_live(panneau::trace_entree(0x379, 0x78), 1, "ACK"),
              "ENTREE(0x379) -> 0x0078 : en continu, ACK 1 changement");
}

}  // namespace
}  // namespace panneau_test
