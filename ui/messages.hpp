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

}  // namespace panneau::ui
