#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "port_access.hpp"
#include "port_map.hpp"

namespace panneau {

// A colour laid out 0x00BBGGRR.
using Colour = std::uint32_t;

inline constexpr Colour lamp_on = 0x0000FF00;   // green
inline constexpr Colour lamp_off = 0x00C0C0C0;  // light grey

// The red, green and blue parts of a colour.
struct Rgb {
    std::uint8_t r;
    std::uint8_t g;
    std::uint8_t b;
};

constexpr Rgb components(Colour c) {
    return {static_cast<std::uint8_t>(c & 0xFFU), static_cast<std::uint8_t>((c >> 8) & 0xFFU),
            static_cast<std::uint8_t>((c >> 16) & 0xFFU)};
}

// Hexadecimal text of a 16-bit value: upper-case digits, no leading zeros ("0" for zero); a
// negative value is written as its 16-bit two's complement.
std::string hex_text(std::int16_t w);

// The four-character binary text of one hexadecimal digit ("0" to "F"); "" for anything else.
std::string_view digit_bits(char digit);

// Colours of led1(7), led1(6), led1(5), led1(4), led1(3) for a status value, decoded through its
// hexadecimal text: last two digits kept, one digit taken with a "0" in front, each digit expanded
// to four bits, and bits 7 down to 3 of the low byte shown, 1 as lamp_on.
//
// Why through text, when a shift and a mask give the same five bits: this is how the panel has
// always decoded the status byte, and the path is kept step by step so that any value, including
// the high byte and negative values that ENTREE could return, shows exactly what it always showed
// (the test EveryOneOf65536ValuesShowsBits7To3OfItsLowByte holds the two ways equal).
std::array<Colour, 5> status_colours(std::int16_t w);

// Colour of one serial lamp for its line operation's result: 0 is lamp_on, anything else lamp_off.
constexpr Colour line_colour(std::uint8_t r) {
    return r > 0 ? lamp_off : lamp_on;
}

// The two acquisitions: each reads its port once, at the current base, and returns its lamps'
// colours.
class InputLamps {
public:
    InputLamps(const PortMap& ports, PortAccess& access) : ports_(ports), access_(access) {}

    // CTS, DSR, RI, DCD at adr_com + 6, in that order: colours of Shape2(0) to Shape2(3).
    std::array<Colour, 4> acquerir_serie();
    // ENTREE at adr_lpt + 1: colours of led1(7), led1(6), led1(5), led1(4), led1(3).
    std::array<Colour, 5> acquerir_parallele();

private:
    const PortMap& ports_;
    PortAccess& access_;
};

}  // namespace panneau
