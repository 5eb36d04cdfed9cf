/*
 * Holds the catalogue of test plugs and cables, works out the level an input pin reads through a
 * plug, and builds faulty copies of catalogue plugs from text. The catalogue is built once, on the
 * first call of plug_catalogue, and plug_named, usual_plug and plug_from_text all search it.
 * input_level checks a plug's faulty inputs first, then its wires; each wire's driver passes
 * through tied_level, which applies the plug's shorts. plug_from_text splits a name from an
 * optional fault and applies one with_* function to a copy of the named plug, so the catalogue
 * itself never changes.
 */
#include "plugs.hpp"

#include <algorithm>
#include <utility>

namespace panneau {

namespace {

using L = WireLine;

// Both sides default to 0, so every wire of a one-sided plug runs from side 0 to side 0.
Wire wire(L from, L to, std::uint8_t from_side = 0, std::uint8_t to_side = 0) {
    return Wire{PlugPin{from_side, from}, PlugPin{to_side, to}, false};
}

// Each end's outputs to its own inputs (`other` false) or to the other end's (`other` true).
std::vector<Wire> both_ends(std::initializer_list<std::pair<L, L>> pairs, bool other) {
    // Gives two wires for each pair, all side-0 wires first. With three pairs, indexes 0 to 2
    // start on side 0 and 3 to 5 on side 1; "open=N" and "swap=N,M" count in this order.
    std::vector<Wire> wires;
    for (const std::uint8_t side : {0, 1}) {
        for (const auto& [from, to] : pairs) {
            // Side is only 0 or 1, so with `other` set side 0 goes to 1 and side 1 goes to 0.
            const auto to_side = static_cast<std::uint8_t>(other ? 1 - side : side);
            wires.push_back(wire(from, to, side, to_side));
        }
    }
    return wires;
}

// The order of the wires in each entry is the index that "open=" and "swap=" use. usual_plug
// dereferences the lookups of "serial-loop-a" and "parallel-loop-a" without a check, so those two
// names must stay in this list.
std::vector<Plug> make_catalogue() {
    const auto serial = ConnectorKind::serial;
    const auto parallel = ConnectorKind::parallel;
    return {
        {"serial-loop-a",
         serial,
         1,
         "RTS vers CTS ; DTR vers DSR, DCD et RI",
         {wire(L::RTS, L::CTS), wire(L::DTR, L::DSR), wire(L::DTR, L::DCD), wire(L::DTR, L::RI)},
         {},
         {}},
        {"serial-loop-b",
         serial,
         1,
         "RTS vers CTS et RI ; DTR vers DSR et DCD",
         {wire(L::RTS, L::CTS), wire(L::RTS, L::RI), wire(L::DTR, L::DSR), wire(L::DTR, L::DCD)},
         {},
         {}},
        {"serial-loop-c",
         serial,
         1,
         "RTS vers CTS ; DTR vers DSR et DCD ; RI libre",
         {wire(L::RTS, L::CTS), wire(L::DTR, L::DSR), wire(L::DTR, L::DCD)},
         {},
         {}},
        {"parallel-loop-a",
         parallel,
         1,
         "STROBE* vers SELECT, AUTO FEED* vers PAPER, INIT vers ACK, SELECT IN* vers BUSY*, D0 "
         "vers ERROR",
         {wire(L::STROBE, L::SELECT), wire(L::AUTOFEED, L::PAPER), wire(L::INIT, L::ACK),
          wire(L::SELECTIN, L::BUSY), wire(L::D0, L::ERROR)},
         {},
         {}},
        {"parallel-loop-b",
         parallel,
         1,
         "D0 vers ERROR, D1 vers SELECT, D2 vers PAPER, D3 vers ACK, D4 vers BUSY*",
         {wire(L::D0, L::ERROR), wire(L::D1, L::SELECT), wire(L::D2, L::PAPER), wire(L::D3, L::ACK),
          wire(L::D4, L::BUSY)},
         {},
         {}},
        {"null-modem-none",
         serial,
         2,
         "câble entre deux ports série : aucune ligne de contrôle",
         {},
         {},
         {}},
        {"null-modem-loopback",
         serial,
         2,
         "câble entre deux ports série : à chaque bout, RTS vers son CTS, DTR vers son DSR et "
         "son DCD",
         both_ends({{L::RTS, L::CTS}, {L::DTR, L::DSR}, {L::DTR, L::DCD}}, false),
         {},
         {}},
        {"null-modem-full",
         serial,
         2,
         "câble entre deux ports série : de chaque bout, RTS vers le CTS de l'autre, DTR vers le "
         "DSR et le DCD de l'autre",
         both_ends({{L::RTS, L::CTS}, {L::DTR, L::DSR}, {L::DTR, L::DCD}}, true),
         {},
         {}},
        {"laplink",
         parallel,
         2,
         "câble entre deux ports parallèles : D0 à D4 de chaque bout vers ERROR, SELECT, PAPER, "
         "ACK et BUSY* de l'autre",
         both_ends({{L::D0, L::ERROR},
                    {L::D1, L::SELECT},
                    {L::D2, L::PAPER},
                    {L::D3, L::ACK},
                    {L::D4, L::BUSY}},
                   true),
         {},
         {}},
    };
}

// Each short pair that contains the output sets its level to the AND of both drivers, so a low
// driver pulls the other down. With 0.RTS and 0.DTR shorted, RTS high and DTR low, RTS reads low.
bool tied_level(const Plug& plug, PlugPin output, const std::function<bool(PlugPin)>& driven) {
    bool level = driven(output);
    for (const auto& [a, b] : plug.shorts) {
        if (a == output || b == output) {
            level = driven(a) && driven(b);
        }
    }
    return level;
}

}  // namespace

std::span<const Plug> plug_catalogue() {
    // A function-local static is built on the first call only, and its initialisation is
    // thread-safe. Spans and Plug pointers into it stay valid for the rest of the run.
    static const std::vector<Plug> catalogue = make_catalogue();
    return catalogue;
}

// The search is linear and the first plug with the name wins.
const Plug* plug_named(std::string_view name) {
    for (const Plug& p : plug_catalogue()) {
        if (p.name == name) {
            return &p;
        }
    }
    return nullptr;
}

const Plug& usual_plug(ConnectorKind kind) {
    return *plug_named(kind == ConnectorKind::serial ? "serial-loop-a" : "parallel-loop-a");
}

bool input_level(const Plug& plug, PlugPin input, const std::function<bool(PlugPin)>& driven,
                 std::uint32_t read_number) {
    // A faulty input decides the level before any wire is looked at, and the first entry for the
    // pin wins.
    for (const FaultyInput& f : plug.faulty_inputs) {
        if (f.input == input) {
            switch (f.fault) {
                case InputFault::stuck_low:
                    return false;
                case InputFault::stuck_high:
                    return true;
                // The unsigned product wraps modulo 2^32, and its top bit is the level; read 0
                // always reads low.
                case InputFault::flickering:
                    // A level that changes from one read to another, in no fixed rhythm.
                    return ((read_number * 0x9E3779B1U) >> 31) != 0;
            }
        }
    }
    // Tracks whether any wire ends at this input. Only when none does is the port's open-input
    // level used.
    bool reached = false;
    bool level = false;
    // Each wire gives its driver's level after shorts, flipped when `inverted` is set. On
    // null-modem-full, 1.CTS reads 0.RTS.
    for (const Wire& w : plug.wires) {
        if (w.to == input) {
            // Several wires on one input: the input is high while any of them is.
            level = level || (tied_level(plug, w.from, driven) != w.inverted);
            reached = true;
        }
    }
    return reached ? level : plug.kind == ConnectorKind::parallel;
}

Plug with_open_wire(Plug plug, std::size_t wire_) {
    // Erasing shifts every later wire down by one index. The index must be below the wire count,
    // which plug_from_text checks.
    plug.wires.erase(plug.wires.begin() + static_cast<std::ptrdiff_t>(wire_));
    plug.name += " (fil coupé)";
    return plug;
}

Plug with_shorted_outputs(Plug plug, PlugPin a, PlugPin b) {
    // A short only changes what reads see, through tied_level; the wires stay as they were.
    plug.shorts.emplace_back(a, b);
    plug.name += " (sorties en court-circuit)";
    return plug;
}

Plug with_swapped_inputs(Plug plug, std::size_t a, std::size_t b) {
    // Only the destinations trade places. On null-modem-full, "swap=0,1" gives 0.RTS to 1.DSR and
    // 0.DTR to 1.CTS. When a equals b, only the name changes.
    std::swap(plug.wires[a].to, plug.wires[b].to);
    plug.name += " (paire inversée)";
    return plug;
}

Plug with_faulty_input(Plug plug, PlugPin input, InputFault fault) {
    // The entry is appended, so a fault already fitted on the same input takes precedence in
    // input_level.
    plug.faulty_inputs.push_back({input, fault});
    plug.name += fault == InputFault::flickering ? " (entrée instable)" : " (entrée bloquée)";
    return plug;
}

namespace {

// At most three digits, so n is at most 999 and cannot overflow. Signs and spaces are refused.
std::optional<std::size_t> number_in(std::string_view text) {
    if (text.empty() || text.size() > 3) {
        return std::nullopt;
    }
    std::size_t n = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        n = n * 10 + static_cast<std::size_t>(c - '0');
    }
    return n;
}

// "S.LINE" on a plug of `plug`'s kind and size.
std::optional<PlugPin> pin_in(std::string_view text, const Plug& plug) {
    // "1.CTS" on null-modem-full gives {1, CTS}. On serial-loop-a it fails, since that plug has
    // one side. A line of the other connector kind also fails.
    const auto dot = text.find('.');
    if (dot == std::string_view::npos) {
        return std::nullopt;
    }
    const auto side = number_in(text.substr(0, dot));
    const auto line = line_named(text.substr(dot + 1));
    if (!side || *side >= plug.sides || !line || facts(*line).kind != plug.kind) {
        return std::nullopt;
    }
    return PlugPin{static_cast<std::uint8_t>(*side), *line};
}

}  // namespace

std::optional<Plug> plug_from_text(std::string_view text) {
    // Without a slash, substr(0, npos) takes the whole text as the name.
    const auto slash = text.find('/');
    const Plug* base = plug_named(text.substr(0, slash));
    if (base == nullptr) {
        return std::nullopt;
    }
    if (slash == std::string_view::npos) {
        return *base;
    }
    const std::string_view fault = text.substr(slash + 1);
    const auto equals = fault.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view kind = fault.substr(0, equals);
    const std::string_view args = fault.substr(equals + 1);
    const auto comma = args.find(',');
    const std::string_view first = args.substr(0, comma);
    // Without a comma, `second` is empty and number_in or pin_in refuses it, so "swap=3" fails.
    const std::string_view second =
        comma == std::string_view::npos ? std::string_view{} : args.substr(comma + 1);
    const std::size_t wires = base->wires.size();
    if (kind == "open") {
        // The whole argument is parsed, so "open=1,2" fails on the comma.
        const auto n = number_in(args);
        return n && *n < wires ? std::optional<Plug>(with_open_wire(*base, *n)) : std::nullopt;
    }
    if (kind == "swap") {
        const auto a = number_in(first);
        const auto b = number_in(second);
        return a && b && *a < wires && *b < wires
                   ? std::optional<Plug>(with_swapped_inputs(*base, *a, *b))
                   : std::nullopt;
    }
    if (kind == "short") {
        const auto a = pin_in(first, *base);
        const auto b = pin_in(second, *base);
        // Both pins must be outputs. An input named here is refused.
        return a && b && facts(a->line).output && facts(b->line).output
                   ? std::optional<Plug>(with_shorted_outputs(*base, *a, *b))
                   : std::nullopt;
    }
    // The remaining kinds take one pin, which must be an input.
    for (const auto& [name, f] : {std::pair{"stuck-low", InputFault::stuck_low},
                                  {"stuck-high", InputFault::stuck_high},
                                  {"flicker", InputFault::flickering}}) {
        if (kind == name) {
            const auto pin = pin_in(args, *base);
            return pin && !facts(pin->line).output
                       ? std::optional<Plug>(with_faulty_input(*base, *pin, f))
                       : std::nullopt;
        }
    }
    // Any other fault name gives nothing.
    return std::nullopt;
}

}  // namespace panneau
