#pragma once

#include <QStringList>

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "description_ports.hpp"

namespace panneau::ui {

struct Options {
    Ports ports = Ports::banc;
    bool trace = false;
    // --list-ports: list the machine's serial and parallel ports, and end.
    bool lister_ports = false;
    // The device behind each port choice of the window, for the kernel backend.
    std::array<std::string, 3> com{"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2"};
    std::array<std::string, 3> lpt{"/dev/parport0", "/dev/parport1", "/dev/parport2"};
};

// The program's usage text, in French.
extern const char* const aide;

// Writes all of `texte` to `sortie` and flushes it. When that fails, says so on `erreurs` and
// returns false.
bool ecrire_tout(std::FILE* sortie, std::string_view texte, std::FILE* erreurs);

// Reads the command line (`arguments` without the program's name). Returns the exit status when
// the program must end at once: 0 after --help or --version, 1 when that output could not be
// written, 2 for a usage error (told on `erreurs`, nothing written on `sortie`).
std::optional<int> lire_options(const QStringList& arguments, Options& options,
                                std::FILE* sortie = stdout, std::FILE* erreurs = stderr);

}  // namespace panneau::ui
