#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "plugs.hpp"
#include "port_access.hpp"
#include "wire_lines.hpp"

namespace panneau {

// The wiring check: drives the outputs of one port, or of two ports joined by a cable, in
// patterns that single out each output, reads every input several times after each, and tells
// for every input which outputs it follows, at the same level or inverted, or that it follows
// none. It speaks in pins: the port's own inversions are taken out.
//
// Patterns: all outputs low, all high, then each output alone high and each alone low (the
// others the other way), each pattern once. An input follows an output when singling that output
// out moves it; tied outputs are told apart whichever level wins between them.

// A settle time that suits USB adapters, which report their lines every few milliseconds.
inline constexpr std::chrono::milliseconds default_settle{20};
// A port served over the network (RFC 2217): its server may read the port's lines only about
// once a second (ser2net does), so each pattern waits for a fresh reading.
inline constexpr std::chrono::milliseconds remote_settle{1200};
inline constexpr int reads_per_pattern = 3;

struct WiringSettings {
    // How long the lines are left to settle after each pattern, and who waits (nothing is waited
    // for when either is empty: the bench answers at once).
    std::chrono::milliseconds settle = default_settle;
    std::function<void(std::chrono::milliseconds)> wait{};
    int reads = reads_per_pattern;
    // What an output register (by its address) held before the check, when it is known: the
    // outputs go back to it afterwards; the others are set off.
    std::function<std::optional<std::uint8_t>(std::int16_t address)> known_output{};
    // Told after each pattern: patterns done, patterns in all.
    std::function<void(std::size_t, std::size_t)> progress{};
};

enum class InputState : std::uint8_t { linked, several, stuck_low, stuck_high, unstable };

// An input that follows an output: at the same level, or inverted.
struct Link {
    PlugPin from;
    PlugPin to;
    bool inverted = false;

    friend bool operator==(const Link&, const Link&) = default;
};

struct InputFinding {
    PlugPin input;
    InputState state = InputState::stuck_low;
};

struct WiringResult {
    ConnectorKind kind = ConnectorKind::serial;
    std::vector<CheckedPort> ports;  // side 0, then side 1 for a cable
    std::vector<Link> links;
    std::vector<InputFinding> inputs;  // every input of every side, in the panel's order
    std::size_t patterns = 0;
    int reads = 0;
    std::chrono::milliseconds settle{0};
    // Per side: whether its outputs went back to what they held before the check (else: all off,
    // what they held being unknown).
    std::vector<bool> restored;

    std::vector<Link> links_to(PlugPin input) const;
};

// The outputs a check of `sides` ports of `kind` moves, side 0 first.
std::vector<PlugPin> checked_outputs(ConnectorKind kind, std::size_t sides);
// The patterns of output levels (one level per checked output) and their number.
std::vector<std::vector<bool>> wiring_patterns(std::size_t outputs);

// Checks `ports` (one, or two of the same kind) through `access`. A PortAccessError passes on,
// after the outputs have been put back as far as the port lets them.
WiringResult check_wiring(PortAccess& access, const std::vector<CheckedPort>& ports,
                          const WiringSettings& settings);

// What the check finds on `plug` when nothing is faulty: on a bench fitted with it.
WiringResult expected_wiring(const Plug& plug);

}  // namespace panneau
