#pragma once

#include <string>

namespace panneau::ui {

// The system's reason for `errnum` in French, for the failures the window meets with its own
// files and streams (a picture it cannot read, a trace it cannot write); the system's own text
// for any other errno.
std::string french_reason(int errnum);

// The errno's symbolic name ("EPIPE"), or "errno N" when the system has none.
std::string errno_name(int errnum);

}  // namespace panneau::ui
