#pragma once

#include <QStringList>

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "port_description.hpp"
#include "port_map.hpp"

namespace panneau::ui {

struct Options {
    Backend ports = Backend::bench;
    bool trace = false;
    // --list-ports: list the machine's serial and parallel ports, and end.
    bool list_ports = false;
    // The device behind each port choice of the window, for the kernel backend.
    std::array<std::string, 3> com = default_devices(com_ports);
    std::array<std::string, 3> lpt = default_devices(lpt_ports);
};

// The program's usage text, in French.
extern const char* const help;

// Writes all of `text_` to `output` and flushes it. When that fails, says so on `errors` and
// returns false.
bool write_all(std::FILE* output, std::string_view text_, std::FILE* errors);

// Reads the command line (`arguments` without the program's name). Returns the exit status when
// the program must end at once: 0 after --help or --version, 1 when that output could not be
// written, 2 for a usage error (told on `errors`, nothing written on `output`).
std::optional<int> read_options(const QStringList& arguments, Options& options,
                                std::FILE* output = stdout, std::FILE* errors = stderr);

}  // namespace panneau::ui
