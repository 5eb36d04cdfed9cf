/*
 * Drives one port, or two ports of one kind, through a set of output patterns, and deduces for
 * each input whether it is stuck, unstable, or follows one or several outputs. plan_patterns
 * builds the distinct patterns and records where each kind lies. check_wiring writes each pattern,
 * waits, and reads every input several times. It then restores the outputs and passes each input's
 * readings to infer_input. Outputs and inputs are listed side 0 first, so an index into outputs is
 * also a position within every pattern. A port error during the loop restores the outputs before
 * it is rethrown.
 */
#include "wiring_check.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <span>

#include "simulated_bench.hpp"

namespace panneau {

namespace {

// Where each kind of pattern lies among the distinct patterns.
struct PatternPlan {
    // Each pattern holds one pin level per checked output, in the order of the outputs list; no
    // pattern appears twice.
    std::vector<std::vector<bool>> patterns;
    std::size_t all_low = 0;
    std::size_t all_high = 0;
    std::vector<std::size_t> alone_high;  // per output
    std::vector<std::size_t> alone_low;
};

// With two outputs the plan is [00], [11], [10], [01]; output 0 alone low is [01] again (index 3)
// and output 1 alone low is [10] (index 2), so four patterns remain. With one output only [0] and
// [1] remain: alone_high is {1} and alone_low is {0}.
PatternPlan plan_patterns(std::size_t outputs) {
    PatternPlan plan;
    const auto add = [&plan](std::vector<bool> p) {
        // An equal pattern already planned gives its index back, so a pattern is driven only once
        // even when two kinds coincide.
        const auto found = std::find(plan.patterns.begin(), plan.patterns.end(), p);
        if (found != plan.patterns.end()) {
            return static_cast<std::size_t>(found - plan.patterns.begin());
        }
        plan.patterns.push_back(std::move(p));
        return plan.patterns.size() - 1;
    };
    plan.all_low = add(std::vector<bool>(outputs, false));
    plan.all_high = add(std::vector<bool>(outputs, true));
    for (std::size_t o = 0; o < outputs; ++o) {
        std::vector<bool> p(outputs, false);
        p[o] = true;
        plan.alone_high.push_back(add(p));
    }
    for (std::size_t o = 0; o < outputs; ++o) {
        std::vector<bool> p(outputs, true);
        p[o] = false;
        plan.alone_low.push_back(add(p));
    }
    return plan;
}

// The output registers of a port of `kind`.
std::vector<Register> output_registers(ConnectorKind kind) {
    if (kind == ConnectorKind::serial) {
        return {Register::modem_control};
    }
    // Parallel outputs lie in two registers, data and control, and they are written in that order.
    return {Register::data, Register::parallel_control};
}

void write_pattern(PortAccess& access, const std::vector<CheckedPort>& ports,
                   const std::vector<PlugPin>& outputs, const std::vector<bool>& levels) {
    // Each output register of each side is written whole: any bit that belongs to no checked
    // output goes out as 0.
    for (std::size_t side = 0; side < ports.size(); ++side) {
        for (const Register r : output_registers(ports[side].kind)) {
            std::uint8_t value = 0;
            for (std::size_t o = 0; o < outputs.size(); ++o) {
                const LineFacts& f = facts(outputs[o].line);
                if (outputs[o].side == side && f.register_ == r) {
                    // levels are pin levels; bit_for turns them into register bits, so STROBE
                    // (inverted, mask 0x01) gets its bit set when its pin is meant to be low.
                    value = static_cast<std::uint8_t>(value | bit_for(outputs[o].line, levels[o]));
                }
            }
            access.SORTIE(value, register_address(ports[side], r));
        }
    }
}

bool read_serial_line(PortAccess& access, WireLine line, std::int16_t address) {
    switch (line) {
        case WireLine::CTS:
            // A modem line counts as high when its own call returns 0; each line costs a separate
            // call.
            return access.CTS(address) == 0;
        case WireLine::DSR:
            return access.DSR(address) == 0;
        case WireLine::RI:
            return access.RI(address) == 0;
        default:
            return access.DCD(address) == 0;
    }
}

// One reading of every input, in the order of `inputs`.
std::vector<bool> read_inputs(PortAccess& access, const std::vector<CheckedPort>& ports,
                              const std::vector<PlugPin>& inputs) {
    std::vector<bool> levels;
    // The parallel status byte is read at most once per side for each reading, so every parallel
    // input of a side in one reading comes from the same byte.
    std::vector<std::optional<std::uint8_t>> status(ports.size());
    for (const PlugPin& in : inputs) {
        const CheckedPort port = ports[in.side];
        if (port.kind == ConnectorKind::serial) {
            levels.push_back(
                read_serial_line(access, in.line, register_address(port, Register::modem_status)));
        } else {
            auto& byte_ = status[in.side];
            if (!byte_) {
                byte_ = static_cast<std::uint8_t>(
                    access.ENTREE(register_address(port, Register::parallel_status)));
            }
            levels.push_back(pin_level(in.line, *byte_));
        }
    }
    return levels;
}

// Puts every output back; returns, per side, whether what it held before was known.
std::vector<bool> restore_outputs(PortAccess& access, const std::vector<CheckedPort>& ports,
                                  const WiringSettings& settings) {
    std::vector<bool> as_before;
    for (const CheckedPort& port : ports) {
        // A side counts as restored only if every one of its output registers had a known earlier
        // value. Registers whose value is known still get it back even when another register of
        // that side was unknown.
        bool known = true;
        for (const Register r : output_registers(port.kind)) {
            const std::int16_t address = register_address(port, r);
            // Without a known_output function, every output register is set to 0.
            const auto before = settings.known_output ? settings.known_output(address)
                                                      : std::optional<std::uint8_t>{};
            known = known && before.has_value();
            access.SORTIE(before.value_or(0), address);
        }
        as_before.push_back(known);
    }
    return as_before;
}

// The pins of `lines` on each of `sides` ports, side 0 first.
std::vector<PlugPin> pins_of(std::span<const WireLine> lines, std::size_t sides) {
    std::vector<PlugPin> pins;
    for (std::size_t side = 0; side < sides; ++side) {
        for (const WireLine l : lines) {
            // Two serial sides give DTR, RTS of side 0, then DTR, RTS of side 1, so index 2 is
            // side 1's DTR.
            pins.push_back({static_cast<std::uint8_t>(side), l});
        }
    }
    return pins;
}

// The conclusion for one input from its readings: per pattern, per read.
void infer_input(const PatternPlan& plan, const std::vector<PlugPin>& outputs, PlugPin input,
                 const std::vector<std::vector<bool>>& reads, WiringResult& result) {
    // Reads of one pattern that disagree make the input unstable; this test comes before every
    // other one.
    const auto unstable = std::any_of(reads.begin(), reads.end(), [](const std::vector<bool>& r) {
        return std::adjacent_find(r.begin(), r.end(), std::not_equal_to<>()) != r.end();
    });
    std::vector<bool> v;
    for (const auto& r : reads) {
        // From here on, v[p] is the input's single level under pattern p.
        v.push_back(r.front());
    }
    const auto state = [&](InputState s) { result.inputs.push_back({input, s}); };
    if (unstable) {
        state(InputState::unstable);
        return;
    }
    // The same level under every pattern means the input follows no output.
    if (std::adjacent_find(v.begin(), v.end(), std::not_equal_to<>()) == v.end()) {
        state(v.front() ? InputState::stuck_high : InputState::stuck_low);
        return;
    }
    std::vector<Link> links;
    for (std::size_t o = 0; o < outputs.size(); ++o) {
        // raised: output o alone high, against all low, moves the input. lowered: o alone low,
        // against all high, moves it. If raising takes the input from 0 to 1, same is true and the
        // link is not inverted; from 1 to 0 gives an inverted link.
        const bool raised = v[plan.alone_high[o]] != v[plan.all_low];
        const bool lowered = v[plan.alone_low[o]] != v[plan.all_high];
        if (raised || lowered) {
            // Same level when the output's own level shows through.
            const bool same = raised ? v[plan.alone_high[o]] : !v[plan.alone_low[o]];
            links.push_back({outputs[o], input, !same});
        }
    }
    if (links.empty()) {
        // It moves, but with no output singled out: nothing it follows can be told.
        state(InputState::unstable);
        return;
    }
    // A single candidate is checked against every pattern: v[p] must equal that output's level in
    // p, flipped when inverted. Any miss makes the input unstable instead of linked.
    if (links.size() == 1) {
        // One output: it must follow it through every pattern.
        const auto o = static_cast<std::size_t>(
            std::find(outputs.begin(), outputs.end(), links.front().from) - outputs.begin());
        bool follows = true;
        for (std::size_t p = 0; p < plan.patterns.size(); ++p) {
            follows = follows && (v[p] == (plan.patterns[p][o] != links.front().inverted));
        }
        if (!follows) {
            state(InputState::unstable);
            return;
        }
    }
    // Several candidates get no such check; all of them are recorded as links.
    state(links.size() == 1 ? InputState::linked : InputState::several);
    result.links.insert(result.links.end(), links.begin(), links.end());
}

}  // namespace

std::vector<Link> WiringResult::links_to(PlugPin input) const {
    std::vector<Link> found;
    std::copy_if(links.begin(), links.end(), std::back_inserter(found),
                 [input](const Link& l) { return l.to == input; });
    return found;
}

std::vector<PlugPin> checked_outputs(ConnectorKind kind, std::size_t sides) {
    return pins_of(outputs_of(kind), sides);
}

// Gives the merged pattern list, e.g. four patterns for two outputs, so a caller can know the
// count before a check.
std::vector<std::vector<bool>> wiring_patterns(std::size_t outputs) {
    return plan_patterns(outputs).patterns;
}

WiringResult check_wiring(PortAccess& access, const std::vector<CheckedPort>& ports,
                          const WiringSettings& settings) {
    // ports must not be empty; the first port's kind decides the lines checked on every side.
    const ConnectorKind kind = ports.front().kind;
    const std::vector<PlugPin> outputs = checked_outputs(kind, ports.size());
    const std::vector<PlugPin> inputs = pins_of(inputs_of(kind), ports.size());
    const PatternPlan plan = plan_patterns(outputs.size());
    // A reads setting of 0 or less still gives one read per pattern.
    const int reads = std::max(1, settings.reads);

    // readings[input][pattern][read]
    std::vector<std::vector<std::vector<bool>>> readings(
        inputs.size(), std::vector<std::vector<bool>>(plan.patterns.size()));
    try {
        for (std::size_t p = 0; p < plan.patterns.size(); ++p) {
            write_pattern(access, ports, outputs, plan.patterns[p]);
            // A wait happens only with both a wait function and a positive settle.
            if (settings.wait && settings.settle.count() > 0) {
                settings.wait(settings.settle);
            }
            for (int r = 0; r < reads; ++r) {
                const std::vector<bool> levels = read_inputs(access, ports, inputs);
                for (std::size_t i = 0; i < inputs.size(); ++i) {
                    readings[i][p].push_back(levels[i]);
                }
            }
            if (settings.progress) {
                // Progress counts from 1, so the last call reports (patterns, patterns).
                settings.progress(p + 1, plan.patterns.size());
            }
        }
    } catch (const PortAccessError&) {
        try {
            // An error while restoring is swallowed, so the bare throw below rethrows the first
            // error.
            restore_outputs(access, ports, settings);
        } catch (const PortAccessError&) {
            // The first failure is the one to tell.
        }
        throw;
    }

    WiringResult result;
    result.kind = kind;
    result.ports = ports;
    result.patterns = plan.patterns.size();
    result.reads = reads;
    // With no wait function the result records 0 ms, whatever settle says.
    result.settle = settings.wait ? settings.settle : std::chrono::milliseconds{0};
    // The outputs are put back before any inference, once the last pattern has been read.
    result.restored = restore_outputs(access, ports, settings);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // Findings are appended in the order of inputs: side 0 first, and within a side in the
        // panel's order.
        infer_input(plan, outputs, inputs[i], readings[i], result);
    }
    return result;
}

WiringResult expected_wiring(const Plug& plug) {
    // A simulated bench fitted with the plug stands in for real ports; its sides are named by the
    // plug's kind and numbers 0 and 1.
    SimulatedBench bench;
    bench.mount(plug);
    BenchPortAccess access(bench);
    std::vector<CheckedPort> ports;
    for (std::size_t side = 0; side < plug.sides; ++side) {
        ports.push_back({plug.kind, side});
    }
    // A zero settle with no wait function means nothing is waited for; reads keeps its default.
    return check_wiring(access, ports, WiringSettings{.settle = std::chrono::milliseconds{0}});
}

}  // namespace panneau
