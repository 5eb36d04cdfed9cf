/*
 * Turns a WiringResult into French text for people and JSON for scripts, and compares it with what
 * a plug should give. compare_wiring runs expected_wiring on the plug and matches the two results
 * input by input. wiring_text and wiring_json can then include that comparison. Pins are named by
 * port and line: pin_id uses script names, and pin_text uses the panel label and pin number.
 * state_words gives each InputState its script name and its French wording, indexed by the enum's
 * value.
 */
#include "wiring_report.hpp"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

namespace panneau {

namespace {

std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            constexpr char digits[] = "0123456789abcdef";
            out += "\\u00";
            // Only bytes below 0x20 reach here, so both shifts work on non-negative values.
            out += digits[(c >> 4) & 0xF];
            out += digits[c & 0xF];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// What an input does, as a comparison tells it.
std::string behaviour(const WiringResult& result, const InputFinding& finding) {
    const std::vector<Link> links = result.links_to(finding.input);
    if (finding.state != InputState::linked && finding.state != InputState::several) {
        // An input that follows nothing gets its state's wording, e.g. "ne suit aucune sortie,
        // reste basse".
        return "ne suit aucune sortie, " + state_text(finding.state);
    }
    std::string text =
        finding.state == InputState::linked ? "relié à " : "suit plusieurs sorties : ";
    for (std::size_t i = 0; i < links.size(); ++i) {
        // Each output appears with its label and pin, e.g. "com1.DTR (broche 4)", with "
        // (inversé)" added when the link is inverted.
        text += (i > 0 ? ", " : "") + pin_text(result, links[i].from) +
                (links[i].inverted ? " (inversé)" : "");
    }
    return text;
}

bool follows_nothing(InputState s) {
    // Only the two stuck states count; an unstable input is compared by its state and its links
    // instead.
    return s == InputState::stuck_low || s == InputState::stuck_high;
}

}  // namespace

namespace {

// Each state, in the order of InputState: its name for scripts, then in French.
constexpr std::array<std::pair<std::string_view, std::string_view>, 5> state_words{{
    {"linked", "reliée"},
    {"several", "suit plusieurs sorties"},
    {"stuck-low", "reste basse"},
    {"stuck-high", "reste haute"},
    {"unstable", "instable : ses lectures changent sans que les sorties bougent"},
}};

}  // namespace

std::string_view state_name(InputState state) {
    // at() throws std::out_of_range for a value past the five states.
    return state_words.at(static_cast<std::size_t>(state)).first;
}

std::string state_text(InputState state) {
    return std::string(state_words.at(static_cast<std::size_t>(state)).second);
}

std::string pin_id(const WiringResult& result, PlugPin pin) {
    return port_name(result.ports[pin.side]) + "." + std::string(facts(pin.line).name);
}

std::string pin_text(const WiringResult& result, PlugPin pin) {
    return port_name(result.ports[pin.side]) + "." + std::string(facts(pin.line).label) +
           " (broche " + std::to_string(facts(pin.line).pin) + ")";
}

std::string plug_mismatch(const Plug& plug, ConnectorKind kind, std::size_t sides) {
    const std::string what = kind == ConnectorKind::serial ? "série" : "parallèle";
    // The kind is checked before the number of sides; an empty string means the plug fits.
    if (plug.kind != kind) {
        return "la fiche " + plug.name + " ne va pas sur un port " + what;
    }
    if (plug.sides != sides) {
        return plug.sides == 2 ? "la fiche " + plug.name + " est un câble : nommez ses deux ports"
                               : "la fiche " + plug.name + " se monte sur un seul port";
    }
    return {};
}

WiringComparison compare_wiring(const WiringResult& found, const Plug& plug) {
    WiringResult wanted = expected_wiring(plug);
    // Named by the found ports: both results number their sides alike.
    wanted.ports = found.ports;
    WiringComparison c{plug.name, true, {}, {}};
    // Inputs are paired by position, which lines them up when the plug has the checked kind and
    // sides; any extra inputs on the longer list are not compared.
    for (std::size_t i = 0; i < found.inputs.size() && i < wanted.inputs.size(); ++i) {
        const InputFinding& f = found.inputs[i];
        const InputFinding& w = wanted.inputs[i];
        bool same = false;
        // When the plug expects a stuck input, either stuck level matches, so a free pin may read
        // high or low.
        if (follows_nothing(w.state)) {
            same = follows_nothing(f.state);
        } else {
            auto a = found.links_to(f.input);
            auto b = wanted.links_to(w.input);
            // Both link lists are sorted by output side, line and inversion, so their order does
            // not matter.
            const auto order = [](const Link& x, const Link& y) {
                return std::tuple(x.from.side, x.from.line, x.inverted) <
                       std::tuple(y.from.side, y.from.line, y.inverted);
            };
            std::sort(a.begin(), a.end(), order);
            std::sort(b.begin(), b.end(), order);
            same = f.state == w.state && a == b;
        }
        if (!same) {
            c.match = false;
            // An input expected to follow nothing is described simply as "libre".
            const std::string expected = follows_nothing(w.state) ? "libre" : behaviour(wanted, w);
            c.differences.push_back(pin_text(found, f.input) + " : attendu " + expected +
                                    " ; trouvé : " + behaviour(found, f));
            // differing collects the found pins, in input order.
            c.differing.push_back(f.input);
        }
    }
    return c;
}

std::string wiring_text(const WiringResult& result,
                        const std::optional<WiringComparison>& comparison) {
    std::string ports;
    for (const CheckedPort& p : result.ports) {
        // Two ports read "com1 et com2".
        ports += (ports.empty() ? "" : " et ") + port_name(p);
    }
    std::string out = "Câblage de " + ports + " (" + std::to_string(result.patterns) + " motifs, " +
                      std::to_string(result.reads) + " lectures par motif, " +
                      std::to_string(result.settle.count()) + " ms d'attente par motif)\n";
    out += "Liaisons :\n";
    if (result.links.empty()) {
        out += "  aucune\n";
    }
    for (const Link& l : result.links) {
        // A link is marked when its input follows several outputs, so the reader knows it is not
        // the only driver.
        const bool several =
            std::any_of(result.inputs.begin(), result.inputs.end(), [&](const InputFinding& f) {
                return f.input == l.to && f.state == InputState::several;
            });
        out += "  " + pin_text(result, l.from) + " -> " + pin_text(result, l.to) + " : " +
               (l.inverted ? "inversé" : "même niveau") +
               (several ? " (l'entrée suit plusieurs sorties)" : "") + "\n";
    }
    std::string free_inputs;
    for (const InputFinding& f : result.inputs) {
        // Unstable inputs are listed here too, next to stuck ones.
        if (f.state != InputState::linked && f.state != InputState::several) {
            free_inputs += "  " + pin_text(result, f.input) + " : " + state_text(f.state) + "\n";
        }
    }
    if (!free_inputs.empty()) {
        out += "Entrées qui ne suivent aucune sortie :\n" + free_inputs;
    }
    if (comparison) {
        if (comparison->match) {
            out += "Conforme à la fiche " + comparison->plug + ".\n";
        } else {
            out += "Non conforme à la fiche " + comparison->plug + " :\n";
            for (const std::string& d : comparison->differences) {
                out += "  - " + d + "\n";
            }
        }
    }
    // restored has one entry per side, in the order of ports.
    for (std::size_t side = 0; side < result.restored.size(); ++side) {
        out +=
            "Sorties de " + port_name(result.ports[side]) +
            (result.restored[side] ? " : remises comme avant la vérification.\n"
                                   : " : toutes mises à 0 (leur état d'avant n'est pas connu).\n");
    }
    return out;
}

std::string wiring_json(const WiringResult& result,
                        const std::optional<WiringComparison>& comparison) {
    // The JSON is built by hand; pins appear as pin_id, e.g. "com1.CTS", and inputs form an object
    // keyed by them.
    std::string out = "{\"ports\": [";
    for (std::size_t i = 0; i < result.ports.size(); ++i) {
        out += (i > 0 ? ", " : "") + json_string(port_name(result.ports[i]));
    }
    out += "], \"links\": [";
    for (std::size_t i = 0; i < result.links.size(); ++i) {
        const Link& l = result.links[i];
        out += std::string(i > 0 ? ", " : "") +
               "{\"from\": " + json_string(pin_id(result, l.from)) +
               ", \"to\": " + json_string(pin_id(result, l.to)) +
               ", \"level\": " + json_string(l.inverted ? "inverted" : "same") + "}";
    }
    out += "], \"inputs\": {";
    for (std::size_t i = 0; i < result.inputs.size(); ++i) {
        out += (i > 0 ? ", " : "") + json_string(pin_id(result, result.inputs[i].input)) + ": " +
               json_string(state_name(result.inputs[i].state));
    }
    // Only the pattern count is written; reads and settle are left out.
    out += "}, \"patterns\": " + std::to_string(result.patterns) + ", \"restored\": {";
    for (std::size_t side = 0; side < result.restored.size(); ++side) {
        out += (side > 0 ? ", " : "") + json_string(port_name(result.ports[side])) + ": " +
               json_string(result.restored[side] ? "as-before" : "off");
    }
    out += "}";
    // The "expected" object appears only with a comparison, and lists its differences but not the
    // differing pins.
    if (comparison) {
        out += ", \"expected\": {\"plug\": " + json_string(comparison->plug) +
               ", \"match\": " + (comparison->match ? "true" : "false") + ", \"differences\": [";
        for (std::size_t i = 0; i < comparison->differences.size(); ++i) {
            out += (i > 0 ? ", " : "") + json_string(comparison->differences[i]);
        }
        out += "]}";
    }
    return out + "}\n";
}

std::string plug_list_text() {
    std::string out;
    // One line per plug, in the catalogue's order, telling which ports it fits.
    for (const Plug& p : plug_catalogue()) {
        const bool serial = p.kind == ConnectorKind::serial;
        const char* fits = p.sides == 2 ? (serial ? "deux ports série" : "deux ports parallèles")
                                        : (serial ? "un port série" : "un port parallèle");
        out += p.name + " (" + fits + ") : " + p.description + "\n";
    }
    return out;
}

}  // namespace panneau
