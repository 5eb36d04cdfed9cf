#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace panneau {

// The user who started the program as root through sudo or pkexec.
struct InvokingUser {
    uid_t uid;
    std::optional<gid_t> gid;  // sudo's SUDO_GID; otherwise the account's own group
    const char* through;       // "sudo" or "pkexec"
};

// Who started the program as root, from the values of SUDO_UID, SUDO_GID and PKEXEC_UID
// (nullptr for a variable that is not set): SUDO_UID, else PKEXEC_UID. A value that is not a
// plain decimal user ID other than root's is ignored; so is a SUDO_GID that is not a group ID
// other than root's. Nothing when no user other than root is named: a plain root login.
std::optional<InvokingUser> invoking_user(const char* sudo_uid, const char* sudo_gid,
                                          const char* pkexec_uid);

// The same, from this process's environment.
std::optional<InvokingUser> invoking_user_from_environment();

// The name of the account `uid`, or its number when it has none.
std::string account_name(uid_t uid);

// For the window program started as root by `user`, once what needs root has been started and
// before the toolkit starts (while it has no other thread): becomes that user for good, groups
// included (the account's groups, by its name), then gives up every capability left (the
// inheritable set survives a change of user). The environment follows: HOME, USER and LOGNAME
// are the account's; XDG_RUNTIME_DIR is kept only when it is the user's own, else the user's
// /run/user/UID when it exists; DBUS_SESSION_BUS_ADDRESS, when unset, names the user's own bus
// when there is one (so that no bus daemon is started for the window). "" once done, otherwise
// why not, in French: the program must then stop rather than start its toolkit as root.
std::string become_invoking_user(const InvokingUser& user);

}  // namespace panneau
