#pragma once

#include <string>

#include "port_access.hpp"

namespace panneau::ui {

// The French sentence the user reads for a failed operation: what failed, the system's reason
// and what to do. Every message about the ports is composed here, for every backend.
std::string message_echec(const Echec& echec);

}  // namespace panneau::ui
