#pragma once

#include <QString>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "port_access.hpp"
#include "wire_lines.hpp"

namespace panneau::ui {

struct Options;

// --check-wiring=PORT[,PORT] and its companions, read from the command line.
struct WiringOptions {
    std::vector<CheckedPort> ports;  // empty: no check
    std::optional<std::string> expect;
    bool json = false;
    std::optional<QString> diagram;
    bool yes = false;
    std::optional<int> settle_ms;
    bool list_plugs = false;
    std::optional<std::string> bench_plug;
};

// Reads the values of the wiring options (nothing for an option not given); returns why they do
// not go together, in French, or an empty string.
QString read_wiring_options(const std::optional<QString>& check,
                            const std::optional<QString>& expect,
                            const std::optional<QString>& format,
                            const std::optional<QString>& diagram, bool yes,
                            const std::optional<QString>& settle, bool list_plugs,
                            const std::optional<QString>& bench_plug, WiringOptions& options);

// What is said before the check moves a real port: the lines it moves and what that may do.
std::string wiring_warning(const std::vector<CheckedPort>& ports);

// Runs the check through `access` and tells it on `output` (text or JSON), writing the diagram
// when asked. On a real port (`real_port`) it first asks `answer` (nothing when there is no
// terminal to ask on) unless --yes was given. `known_output` tells what an output register held
// before, when known. Returns the exit status: 0 done (and matching the expected plug), 1 not
// matching it, 2 nothing done or a port that could not be used.
int run_wiring_check(const WiringOptions& options, PortAccess& access, bool real_port,
                     const std::function<std::optional<std::uint8_t>(std::int16_t)>& known_output,
                     const std::function<std::optional<std::string>(const std::string&)>& answer,
                     std::FILE* output, std::FILE* errors);

// Asks `question` on the terminal of standard input: its answer, nothing without a terminal.
std::optional<std::string> ask_on_terminal(const std::string& question);

}  // namespace panneau::ui
