#pragma once

#include <string>

#include "port_access.hpp"

namespace panneau::ui {

// The French sentence the user reads for a failed operation: what failed, the system's reason
// and what to do. Every message about the ports is composed here, for every backend.
std::string message_echec(const Echec& echec);

// What the window program says on standard error when it started with capabilities (someone gave
// it the right meant for panneau-ports-io): it gave them up (`abandonnees`), or could not and
// ends. `programme` and `assistant` are the two programs' paths.
std::string message_capacites(bool abandonnees, const std::string& programme,
                              const std::string& assistant);

}  // namespace panneau::ui
