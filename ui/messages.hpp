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

// What the window program started as root says once on standard error, before its toolkit
// starts:
// - it became `utilisateur` (`uid`), who started it through `moyen` ("sudo", "pkexec"), after
//   starting panneau-ports-io with root's rights when `assistant_lance`;
std::string message_root_quitte(const std::string& utilisateur, unsigned uid, const char* moyen,
                                bool assistant_lance);
// - it could not become that user (`raison`), and stops;
std::string message_root_impossible(const char* moyen, const std::string& raison);
// - nobody but root is known to have started it: it keeps root's rights;
std::string message_root_garde();
// - with the kernel's drivers, root is not needed at all.
std::string message_root_inutile_noyau();

}  // namespace panneau::ui
