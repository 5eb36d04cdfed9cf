#pragma once

#include <QStringList>

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "port_description.hpp"
#include "port_map.hpp"
#include "wiring_command.hpp"

namespace panneau::ui {

struct Options {
    Backend ports = Backend::bench;
    bool trace = false;
    // --list-ports: list the machine's serial and parallel ports, and end.
    bool list_ports = false;
    // --live: the lamps of both ports follow their lines from the start.
    bool live = false;
    // The devices named by --com1= ... --lpt3= for the kernel backend; the others are found on
    // the machine or remembered.
    std::array<std::optional<std::string>, 3> com;
    std::array<std::optional<std::string>, 3> lpt;
    // --ca=FILE: the certificates that may sign a remote port's server (rfc2217s://); without it,
    // the system's store.
    std::optional<std::string> ca;
    // --check-wiring and its companions, --list-plugs, --bench-plug.
    WiringOptions wiring;
};

// The program's usage text, in French; `helper` is the path of panneau-ports-io.
std::string help_text(const std::string& helper);

// Writes all of `text_` to `output` and flushes it. When that fails, says so on `errors` and
// returns false.
bool write_all(std::FILE* output, std::string_view text_, std::FILE* errors);

// Reads the command line (`arguments` without the program's name). Returns the exit status when
// the program must end at once: 0 after --help or --version, 1 when that output could not be
// written, 2 for a usage error (told on `errors`, nothing written on `output`). The usage text
// names `helper` as the path of panneau-ports-io.
std::optional<int> read_options(const QStringList& arguments, Options& options,
                                const std::string& helper, std::FILE* output = stdout,
                                std::FILE* errors = stderr);

// Puts the values of --com1= ... --lpt3= back as the bytes `argv` gave them: the text that
// read_options() reads replaces every byte that is not valid in the locale's encoding, and the
// path would then name another file. Call it after read_options() accepted the same command line.
void keep_device_bytes(int argc, char** argv, Options& options);

}  // namespace panneau::ui
