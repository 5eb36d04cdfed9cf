#include "root_drop.hpp"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "privileges.hpp"

namespace panneau::helper {

std::string leave_root() {
    errno = 0;
    const passwd* compte = ::getpwnam(unprivileged_user);
    if (compte == nullptr) {
        return std::string("l'utilisateur « ") + unprivileged_user + " » n'existe pas";
    }
    const uid_t uid = compte->pw_uid;
    const gid_t gid = compte->pw_gid;
    if (uid == 0 || gid == 0) {
        return std::string("l'utilisateur « ") + unprivileged_user + " » est root";
    }
    abandonner_ensemble_limitant();
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
        ::setresuid(uid, uid, uid) != 0) {
        return std::string("impossible de devenir « ") + unprivileged_user +
               " » : " + std::strerror(errno);
    }
    uid_t ru = 0, eu = 0, su = 0;
    gid_t rg = 0, eg = 0, sg = 0;
    if (::getresuid(&ru, &eu, &su) != 0 || ::getresgid(&rg, &eg, &sg) != 0 || ru != uid ||
        eu != uid || su != uid || rg != gid || eg != gid || sg != gid ||
        ::getgroups(0, nullptr) != 0) {
        return "le changement d'utilisateur n'a pas pris";
    }
    // Neither root's user nor its group can come back.
    if (::setuid(0) == 0 || ::seteuid(0) == 0 || ::setgid(0) == 0 || ::setegid(0) == 0) {
        return "root a pu être repris après le changement d'utilisateur";
    }
    return {};
}

}  // namespace panneau::helper
