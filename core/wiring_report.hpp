#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plugs.hpp"
#include "wiring_check.hpp"

namespace panneau {

// What the wiring check found, told to people (French) and to scripts (JSON), and its
// comparison with a plug of the catalogue.

struct WiringComparison {
    std::string plug;
    bool match = true;
    std::vector<std::string> differences;  // one French sentence each
    std::vector<PlugPin> differing;        // the inputs they are about, in the same order
};

// Compares what was found with what `plug` gives, input by input. An input the plug leaves free
// must follow nothing and hold still (low or high).
WiringComparison compare_wiring(const WiringResult& found, const Plug& plug);

// Why `plug` cannot be compared with a check of `sides` ports of `kind`, in French; empty when
// it can.
std::string plug_mismatch(const Plug& plug, ConnectorKind kind, std::size_t sides);

// "com1.DTR", as scripts name a pin; "com1.DTR (broche 4)" as people read it (the panel's label,
// asterisk included).
std::string pin_id(const WiringResult& result, PlugPin pin);
std::string pin_text(const WiringResult& result, PlugPin pin);

// "linked", "several", "stuck-low", "stuck-high", "unstable".
std::string_view state_name(InputState state);
// What an input does, in French: "reste basse", "instable"...
std::string state_text(InputState state);

// The French report: one line per link, pin to pin, then the inputs that follow nothing, the
// comparison when there is one, and what became of the outputs.
std::string wiring_text(const WiringResult& result,
                        const std::optional<WiringComparison>& comparison);
// One JSON object: ports, links, inputs, and expected when there is a comparison.
std::string wiring_json(const WiringResult& result,
                        const std::optional<WiringComparison>& comparison);

// The catalogue, one plug a line with its wiring.
std::string plug_list_text();

}  // namespace panneau
