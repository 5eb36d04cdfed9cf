// Input lamps: the parallel status decoded through its hexadecimal text, the four serial lines
// read one call each, and where the reads go.

#include <array>
#include <charconv>
#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "input_lamps.hpp"
#include "recorder.hpp"

namespace panneau_test {
namespace {

using panneau::Colour;
using panneau::lamp_off;
using panneau::lamp_on;

constexpr Colour V = lamp_on;   // green
constexpr Colour G = lamp_off;  // grey

// A status value, its hexadecimal text, and the colours of led1(7), led1(6), led1(5), led1(4),
// led1(3): BUSY*, ACK, PAPER, SELECT, ERROR.
struct StatusCase {
    std::string name;
    // The status is a signed 16-bit value, so the negative rows cover words whose top bit is set:
    // -1 must print as "FFFF", not with a minus sign.
    std::int16_t w;
    // The expected hex_text output is upper-case with no leading zeros, so 0x0F gives "F" and
    // -32768 gives "8000".
    std::string text_;
    // The expected order runs from bit 7 down to bit 3; 0x78 is 0111 1000, so bit 7 is grey and
    // bits 6, 5, 4 and 3 are green.
    std::array<Colour, 5> colours;
};

// GoogleTest uses this to print a failing parameter by its name rather than as a byte dump of the
// struct.
void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.name;
}

class Status : public RecordedPanel, public ::testing::WithParamInterface<StatusCase> {};

// The pure decoding is checked first, then the same colours are checked through a real acquisition
// on the recorded panel.
TEST_P(Status, DecodesTextAndFiveLamps) {
    const StatusCase& c = GetParam();
    EXPECT_EQ(panneau::hex_text(c.w), c.text_);
    EXPECT_EQ(panneau::status_colours(c.w), c.colours);

    // The recording port access answers the next input read with this value.
    access.input_reply = c.w;
    EXPECT_EQ(panneau.lamps.acquerir_parallele(), c.colours);
    // Start-up leaves the parallel port at 0x378, so the acquisition must make exactly one input
    // call, at its status register 0x379.
    EXPECT_EQ(log_, (Log{input(0x379)}));
}

// The lambda turns each row's name into the test name. For example, minus32680 is 0x8058 as an
// unsigned word; its low byte 0x58 is 0101 1000, so bits 7 to 3 read 0,1,0,1,1 and the lamps are
// G,V,G,V,V.
INSTANTIATE_TEST_SUITE_P(
    ByteValues, Status,
    ::testing::Values(StatusCase{"x78", 0x78, "78", {G, V, V, V, V}},
                      StatusCase{"x87", 0x87, "87", {V, G, G, G, G}},
                      StatusCase{"x0F_OneDigitTakenAs0F", 0x0F, "F", {G, G, G, G, V}},
                      StatusCase{"x08_ErrorAlone", 0x08, "8", {G, G, G, G, V}},
                      StatusCase{"x07_BitsBelow3NotShown", 0x07, "7", {G, G, G, G, G}},
                      StatusCase{"zero", 0, "0", {G, G, G, G, G}},
                      StatusCase{"x10_SelectAlone", 0x10, "10", {G, G, G, V, G}},
                      StatusCase{"x30", 0x30, "30", {G, G, V, V, G}},
                      StatusCase{"xA5", 0xA5, "A5", {V, G, V, G, G}},
                      StatusCase{"x5A", 0x5A, "5A", {G, V, G, V, V}},
                      StatusCase{"xFF", 0xFF, "FF", {V, V, V, V, V}},
                      StatusCase{"x100_HighByteNotShown", 0x100, "100", {G, G, G, G, G}},
                      StatusCase{"x1FF_KeptFF", 0x1FF, "1FF", {V, V, V, V, V}},
                      StatusCase{"x7FFF", 0x7FFF, "7FFF", {V, V, V, V, V}},
                      StatusCase{"x7F00", 0x7F00, "7F00", {G, G, G, G, G}},
                      StatusCase{"minus1_FFFF", -1, "FFFF", {V, V, V, V, V}},
                      StatusCase{"minus2_FFFE", -2, "FFFE", {V, V, V, V, V}},
                      StatusCase{"minus256_FF00", -256, "FF00", {G, G, G, G, G}},
                      StatusCase{"minus32768_8000", -32768, "8000", {G, G, G, G, G}},
                      StatusCase{"minus32680_8058", -32680, "8058", {G, V, G, V, V}}),
    [](const ::testing::TestParamInfo<StatusCase>& i) { return i.param.name; });

// Every 16-bit value: the text is the value's upper-case hexadecimal with no leading zero, and
// the five colours are bits 7 to 3 of the low byte, 1 as green.
TEST(StatusColours, EveryOneOf65536ValuesShowsBits7To3OfItsLowByte) {
    // The loop stops after ten mismatches, so a systematic fault gives ten readable failures
    // instead of 65536.
    int faults = 0;
    for (unsigned u = 0; u <= 0xFFFF && faults < 10; ++u) {
        // The cast goes through uint16_t so that 0x8000 to 0xFFFF reach hex_text as the negative
        // int16 values the panel passes, while u keeps the unsigned form for comparison.
        const auto w = static_cast<std::int16_t>(static_cast<std::uint16_t>(u));
        std::array<Colour, 5> wanted{};
        for (int i = 0; i < 5; ++i) {
            // Lamp i takes bit 7-i of u. For u = 0x5A the bits 7 to 3 are 0,1,0,1,1, giving
            // G,V,G,V,V.
            wanted[static_cast<std::size_t>(i)] = ((u >> (7 - i)) & 1U) != 0 ? V : G;
        }
        const std::string h = panneau::hex_text(w);
        // The start value lies outside the 16-bit range, so a parse that leaves it untouched can
        // never equal u.
        unsigned reread = 0x10000;
        const auto [finish, errnum] = std::from_chars(h.data(), h.data() + h.size(), reread, 16);
        // The text counts as exact only if it parses fully as base 16, gives back u, has no
        // leading zero unless it is "0" itself, and holds no lower-case digit.
        const bool exact_text = errnum == std::errc{} && finish == h.data() + h.size() &&
                                reread == u && (h == "0" || h.front() != '0') &&
                                h.find_first_of("abcdef") == std::string::npos;
        if (panneau::status_colours(w) != wanted || !exact_text) {
            ++faults;
            ADD_FAILURE() << "w = " << w << " (0x" << std::hex << u << "), text \"" << h << '"';
        }
    }
    EXPECT_EQ(faults, 0);
}

// digit_bits maps one upper-case hex digit to its four bits as text, with the most significant bit
// first.
TEST(DigitBits, EachHexDigitGivesItsFourBitsAndAnythingElseNothing) {
    const std::string_view digits = "0123456789ABCDEF";
    const std::string_view bits[] = {"0000", "0001", "0010", "0011", "0100", "0101",
                                     "0110", "0111", "1000", "1001", "1010", "1011",
                                     "1100", "1101", "1110", "1111"};
    for (std::size_t i = 0; i < digits.size(); ++i) {
        SCOPED_TRACE(digits[i]);
        EXPECT_EQ(panneau::digit_bits(digits[i]), bits[i]);
    }
    // Each of these must give the empty string: lower-case digits, letters past F, the ASCII
    // neighbours of the digit and letter ranges ('/', ':', '@'), space, NUL and a high byte.
    for (const char other : {'a', 'f', 'G', 'g', '/', ':', '@', ' ', '\0', '\xC9'}) {
        // The character is traced as an int so that NUL and the high byte show up readably.
        SCOPED_TRACE(static_cast<int>(other));
        EXPECT_EQ(panneau::digit_bits(other), "");
    }
}

// The four serial lines: each result for its own lamp, 0 green, above 0 grey, the four calls in
// the order CTS, DSR, RI, DCD at adr_com + 6 (other ports: port_map_test).
struct LineCase {
    std::string name;
    std::array<std::uint8_t, 4> results;  // CTS, DSR, RI, DCD
    std::array<Colour, 4> colours;        // Shape2(0) to Shape2(3)
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class Lines : public RecordedPanel, public ::testing::WithParamInterface<LineCase> {};

// Only a result of zero is green; 1, 16, 255, 0x40 and 0x80 are all grey.
TEST_P(Lines, ZeroIsGreenAnythingAboveIsGrey) {
    access.line_replies = GetParam().results;
    EXPECT_EQ(panneau.lamps.acquerir_serie(), GetParam().colours);
    // The default COM port is at 0x3F8, so all four line reads go to 0x3FE.
    EXPECT_EQ(log_, modem_lines(0x3FE));
}

// In MixedHighValues, CTS (0x80) and RI (0x40) are non-zero and so grey, while DSR and DCD are
// zero and so green.
INSTANTIATE_TEST_SUITE_P(
    Results, Lines,
    ::testing::Values(LineCase{"AllZero", {0, 0, 0, 0}, {V, V, V, V}},
                      LineCase{"AllOne", {1, 1, 1, 1}, {G, G, G, G}},
                      LineCase{"Cts0", {0, 1, 1, 1}, {V, G, G, G}},
                      LineCase{"Cts1", {1, 0, 0, 0}, {G, V, V, V}},
                      LineCase{"Cts16", {16, 0, 0, 0}, {G, V, V, V}},
                      LineCase{"Cts255", {255, 0, 0, 0}, {G, V, V, V}},
                      LineCase{"Dsr0", {1, 0, 1, 1}, {G, V, G, G}},
                      LineCase{"Ri0", {16, 255, 0, 1}, {G, G, V, G}},
                      LineCase{"Dcd0", {255, 16, 1, 0}, {G, G, G, V}},
                      LineCase{"MixedHighValues", {0x80, 0, 0x40, 0}, {G, V, G, V}}),
    [](const ::testing::TestParamInfo<LineCase>& i) { return i.param.name; });

}  // namespace
}  // namespace panneau_test
