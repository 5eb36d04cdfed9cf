#pragma once

#include <string>

#include "port_access.hpp"

namespace panneau::ui {

// The French sentence the user reads for a failed operation: what failed, the system's reason
// and what to do. Every message about the ports is composed here, for every backend.
std::string failure_message(const Failure& failure);

// What the window program says on standard error when it started with capabilities (someone gave
// it the right meant for panneau-ports-io): it gave them up (`given_up`), or could not and
// ends. `program` and `helper` are the two programs' paths.
std::string capabilities_message(bool given_up, const std::string& program,
                                 const std::string& helper);

// The command that gives the raw-I/O right to panneau-ports-io at `path`, and to it alone.
std::string setcap_command(const std::string& path);

// What standard error says once when the command line (`option`, "--com1=") names `path`, an
// active system console (`console`, "ttyS0"), which the panel then opens.
std::string console_warning(const std::string& option, const std::string& path,
                            const std::string& console);

}  // namespace panneau::ui
