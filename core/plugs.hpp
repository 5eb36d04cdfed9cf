#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "wire_lines.hpp"

namespace panneau {

// Test plugs and cables: which output pins reach which input pins. A plug fits one port; a cable
// joins two ports of the same kind, its ends called side 0 and side 1.

// A pin of a plug: the line on the port fitted at `side`.
struct PlugPin {
    std::uint8_t side = 0;
    WireLine line = WireLine::DTR;

    friend bool operator==(const PlugPin&, const PlugPin&) = default;
};

// A wire from an output pin to an input pin; `inverted` when it goes through an inverter.
struct Wire {
    PlugPin from;
    PlugPin to;
    bool inverted = false;
};

// What an input pin does whatever the wires: the faults a test bench can fit.
enum class InputFault : std::uint8_t { stuck_low, stuck_high, flickering };

struct FaultyInput {
    PlugPin input;
    InputFault fault = InputFault::stuck_low;
};

struct Plug {
    std::string name;
    ConnectorKind kind = ConnectorKind::serial;
    std::uint8_t sides = 1;   // 1: a plug; 2: a cable
    std::string description;  // its wiring in French, one line
    std::vector<Wire> wires;
    // Faults: outputs tied together (each pair reads the lower of their two levels: a low
    // driver wins), and inputs that follow no wire.
    std::vector<std::pair<PlugPin, PlugPin>> shorts;
    std::vector<FaultyInput> faulty_inputs;
};

// The known plugs and cables: serial-loop-a, -b, -c; parallel-loop-a, -b; null-modem-none,
// -loopback, -full; laplink. serial-loop-a and parallel-loop-a are the bench's usual plugs.
std::span<const Plug> plug_catalogue();
// The plug named so, nullptr for another name.
const Plug* plug_named(std::string_view name);
const Plug& usual_plug(ConnectorKind kind);

// The level an input pin of `plug` reads, given the level each output pin drives; `read_number`
// counts reads, for a flickering input. An input no wire reaches reads as an open input of its
// port: low on a serial port (an RS-232 receiver reads an open line as not asserted), high on a
// parallel port (its inputs are pulled up).
bool input_level(const Plug& plug, PlugPin input, const std::function<bool(PlugPin)>& driven,
                 std::uint32_t read_number);

// The faults the tests fit, each on a copy of `plug`.
Plug with_open_wire(Plug plug, std::size_t wire);
Plug with_shorted_outputs(Plug plug, PlugPin a, PlugPin b);
// Wires `a` and `b` (indexes) exchange their inputs.
Plug with_swapped_inputs(Plug plug, std::size_t a, std::size_t b);
Plug with_faulty_input(Plug plug, PlugPin input, InputFault fault);

// A plug named as the command line and the tests' stand-ins name it: a catalogue name, then
// optionally "/" and one fault: "open=N" (wire N cut), "swap=N,M" (wires N and M exchange their
// inputs), "short=S.LINE,S.LINE" (two outputs tied), "stuck-low=S.LINE", "stuck-high=S.LINE",
// "flicker=S.LINE" (S: the side, 0 or 1; LINE as scripts name it), e.g. "null-modem-full/swap=0,1".
// Nothing when the text names no such plug or fault.
std::optional<Plug> plug_from_text(std::string_view text);

}  // namespace panneau
