#pragma once

#include <string>

namespace panneau::helper {

// The user the program serves as once it has bound the registers, when it was started as root:
// an account that owns nothing (`nobody` and its own group, looked up by name).
inline constexpr const char* unprivileged_user = "nobody";

// For a program started as root, once the registers are bound (ioperm's grant and an open port
// device both survive a change of user): gives up the bounding set while it still may, then
// becomes `unprivileged_user` for good: no supplementary group, its group and user as real,
// effective and saved IDs. Then checks that neither root's user nor its group can be taken back.
// The kernel empties the capability sets on the way. "" once done; otherwise why not, in French,
// and the program must not serve.
std::string leave_root();

}  // namespace panneau::helper
