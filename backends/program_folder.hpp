#pragma once

#include <string>

namespace panneau {

// The folder of the running program ("/usr/lib/x86_64-linux-gnu/panneau-ports"), from
// /proc/self/exe; "" when the system does not tell.
std::string program_folder();

// The running program's own path, from /proc/self/exe; "" when the system does not tell.
std::string program_path();

}  // namespace panneau
