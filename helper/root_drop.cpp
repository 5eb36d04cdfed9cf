/*
 * Looks up the unprivileged account and refuses one whose user or group ID is 0. It then drops the
 * bounding set, clears the supplementary groups and sets the group before the user, since changing
 * groups needs the privilege that setresuid takes away. Each result is read back, and a last
 * attempt to take root back must fail. Any failure returns a French reason instead of an empty
 * string.
 */
#include "root_drop.hpp"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "privileges.hpp"

namespace panneau::helper {

std::string leave_root() {
    const std::string name = unprivileged_user;
    const passwd* account = ::getpwnam(unprivileged_user);
    if (account == nullptr) {
        return "l'utilisateur « " + name + " » n'existe pas";
    }
    const uid_t uid = account->pw_uid;
    const gid_t gid = account->pw_gid;
    // An account with ID 0 would keep root, so it is refused before anything changes.
    if (uid == 0 || gid == 0) {
        return "l'utilisateur « " + name + " » est root";
    }
    // This must come before setresuid, because once the user is no longer root the right to change
    // the bounding set is gone.
    drop_bounding_set();
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
        ::setresuid(uid, uid, uid) != 0) {
        return "impossible de devenir « " + name + " » : " + std::strerror(errno);
    }
    // All IDs start at 0, which the checks below never accept, because the looked-up IDs are
    // nonzero.
    uid_t real_uid = 0, effective_uid = 0, saved_uid = 0;
    gid_t real_gid = 0, effective_gid = 0, saved_gid = 0;
    if (::getresuid(&real_uid, &effective_uid, &saved_uid) != 0 ||
        ::getresgid(&real_gid, &effective_gid, &saved_gid) != 0 || real_uid != uid ||
        effective_uid != uid || saved_uid != uid || real_gid != gid || effective_gid != gid ||
        saved_gid != gid || ::getgroups(0, nullptr) != 0) {
        return "le changement d'utilisateur n'a pas pris";
    }
    // Neither root's user nor its group can come back.
    if (::setuid(0) == 0 || ::seteuid(0) == 0 || ::setgid(0) == 0 || ::setegid(0) == 0) {
        return "root a pu être repris après le changement d'utilisateur";
    }
    return {};
}

}  // namespace panneau::helper
