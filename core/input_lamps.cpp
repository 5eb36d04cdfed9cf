/*
 * Builds lamp colours from port reads: the serial lamps from four line operations, the parallel
 * lamps from one status value decoded through its hexadecimal text.
 */
#include "input_lamps.hpp"

#include <cstddef>

namespace panneau {

std::string hex_text(std::int16_t w) {
    static constexpr std::string_view digits = "0123456789ABCDEF";
    auto v = static_cast<std::uint16_t>(w);
    std::string text_;
    // The do-while writes one digit even for zero; -1 becomes 0xFFFF, so "FFFF".
    do {
        text_.insert(text_.begin(), digits[v % 16U]);
        v = static_cast<std::uint16_t>(v / 16U);
    } while (v != 0);
    return text_;
}

std::string_view digit_bits(char digit) {
    static constexpr std::array<std::string_view, 16> table{
        "0000", "0001", "0010", "0011", "0100", "0101", "0110", "0111",
        "1000", "1001", "1010", "1011", "1100", "1101", "1110", "1111"};
    if (digit >= '0' && digit <= '9') {
        return table[static_cast<std::size_t>(digit - '0')];
    }
    if (digit >= 'A' && digit <= 'F') {
        return table[static_cast<std::size_t>(digit - 'A' + 10)];
    }
    return {};
}

std::array<Colour, 5> status_colours(std::int16_t w) {
    std::string h = hex_text(w);
    // A one-digit text gets a leading "0" so that two digits can always be kept; longer texts keep
    // only their last two, the low byte.
    if (h.size() == 1) {
        h.insert(h.begin(), '0');
    }
    const std::string_view two = std::string_view(h).substr(h.size() - 2);
    std::string bits(digit_bits(two[0]));
    bits += digit_bits(two[1]);
    std::array<Colour, 5> colours{};
    // bits holds the low byte from bit 7 down, so its first five are bits 7 to 3; for 0x1F8 the
    // kept "F8" gives "11111000" and all five lamps on.
    for (std::size_t i = 0; i < colours.size(); ++i) {
        colours[i] = bits[i] == '1' ? lamp_on : lamp_off;
    }
    return colours;
}

std::array<Colour, 4> InputLamps::acquerir_serie() {
    // One call per line, in this order, each at the address of the moment.
    const Colour cts = line_colour(access_.CTS(ports_.address(Register::modem_status)));
    // Each of DSR, RI and DCD asks the map for the address again, so a base changed between two
    // calls takes effect on the next read.
    const Colour dsr = line_colour(access_.DSR(ports_.address(Register::modem_status)));
    const Colour ri = line_colour(access_.RI(ports_.address(Register::modem_status)));
    const Colour dcd = line_colour(access_.DCD(ports_.address(Register::modem_status)));
    return {cts, dsr, ri, dcd};
}

std::array<Colour, 5> InputLamps::acquerir_parallele() {
    return status_colours(access_.ENTREE(ports_.address(Register::parallel_status)));
}

}  // namespace panneau
