#pragma once

// panneau-ports-io takes the stand-in of the port device only from a caller without privilege:
// the programs that run it on one, started as root, first become `nobody`.

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>

namespace panneau_test {

// As root, becomes `nobody` for good (user, group, no supplementary groups). False, with the
// reason on standard error, when that fails; true at once when not root.
inline bool become_nobody_if_root() {
    if (::geteuid() != 0) {
        return true;
    }
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr || ::setgroups(0, nullptr) != 0 ||
        ::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
        ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0) {
        std::perror("cannot become nobody");
        return false;
    }
    // Changing user made the process undumpable; the leak checker needs to trace it.
    (void)::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    return true;
}

}  // namespace panneau_test
