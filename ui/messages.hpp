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

// What the window program started as root says once on standard error, before its toolkit
// starts:
// - it became `user` (`uid`), who started it through `through` ("sudo", "pkexec"), after
//   starting panneau-ports-io with root's rights when `helper_started`;
std::string root_left_message(const std::string& user, unsigned uid, const char* through,
                              bool helper_started);
// - it could not become that user (`reason`), and stops;
std::string root_switch_failed_message(const char* through, const std::string& reason);
// - nobody but root is known to have started it: it keeps root's rights;
std::string root_kept_message();
// - with the kernel's drivers, root is not needed at all.
std::string root_not_needed_message();

}  // namespace panneau::ui
