#include "invoking_user.hpp"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

#include "privileges.hpp"

namespace panneau {

namespace {

// A user or group ID written as plain decimal digits, other than 0 (root) and -1 (none).
template <typename Id>
std::optional<Id> id_of(const char* text) {
    if (text == nullptr) {
        return std::nullopt;
    }
    const std::string_view chiffres(text);
    unsigned long long valeur = 0;
    const auto [fin, erreur] =
        std::from_chars(chiffres.data(), chiffres.data() + chiffres.size(), valeur);
    if (chiffres.empty() || erreur != std::errc{} || fin != chiffres.data() + chiffres.size() ||
        valeur == 0 || valeur >= std::numeric_limits<Id>::max()) {
        return std::nullopt;
    }
    return static_cast<Id>(valeur);
}

// True when `chemin` is of type `type` (S_IFDIR, S_IFSOCK), owned by `uid`.
bool owned_by(const std::string& chemin, mode_t type, uid_t uid) {
    struct stat etat {};
    return ::lstat(chemin.c_str(), &etat) == 0 && (etat.st_mode & S_IFMT) == type &&
           etat.st_uid == uid;
}

}  // namespace

std::optional<InvokingUser> invoking_user(const char* sudo_uid, const char* sudo_gid,
                                          const char* pkexec_uid) {
    if (const auto uid = id_of<uid_t>(sudo_uid)) {
        return InvokingUser{*uid, id_of<gid_t>(sudo_gid), "sudo"};
    }
    if (const auto uid = id_of<uid_t>(pkexec_uid)) {
        return InvokingUser{*uid, std::nullopt, "pkexec"};
    }
    return std::nullopt;
}

std::optional<InvokingUser> invoking_user_from_environment() {
    return invoking_user(std::getenv("SUDO_UID"), std::getenv("SUDO_GID"),
                         std::getenv("PKEXEC_UID"));
}

bool running_as_root() {
    uid_t reel = 0, effectif = 0, sauve = 0;
    return ::getresuid(&reel, &effectif, &sauve) != 0 || reel == 0 || effectif == 0 || sauve == 0;
}

std::string account_name(uid_t uid) {
    const passwd* compte = ::getpwuid(uid);
    return compte != nullptr ? std::string(compte->pw_name) : std::to_string(uid);
}

std::string become_invoking_user(const InvokingUser& user) {
    errno = 0;
    const passwd* compte = ::getpwuid(user.uid);
    if (compte == nullptr) {
        return "l'utilisateur " + std::to_string(user.uid) + " (variable " +
               (std::string_view(user.through) == "sudo" ? "SUDO_UID" : "PKEXEC_UID") +
               ") n'a pas de compte sur cette machine";
    }
    const std::string nom = compte->pw_name;
    const std::string dossier = compte->pw_dir;
    const gid_t gid = user.gid.value_or(compte->pw_gid);
    if (gid == 0) {
        return "le groupe de l'utilisateur « " + nom + " » est celui de root";
    }
    if (::initgroups(nom.c_str(), gid) != 0 || ::setresgid(gid, gid, gid) != 0 ||
        ::setresuid(user.uid, user.uid, user.uid) != 0) {
        return "impossible de devenir l'utilisateur « " + nom + " » : " + std::strerror(errno);
    }
    uid_t ru = 0, eu = 0, su = 0;
    if (::getresuid(&ru, &eu, &su) != 0 || ru != user.uid || eu != user.uid || su != user.uid ||
        ::setuid(0) == 0 || ::seteuid(0) == 0) {
        return "le changement d'utilisateur vers « " + nom + " » n'a pas pris";
    }
    if (abandonner_capacites_du_programme() == CapacitesAuDemarrage::echec) {
        return "impossible d'abandonner les capacités de root après être devenu « " + nom + " »";
    }

    ::setenv("HOME", dossier.c_str(), 1);
    ::setenv("USER", nom.c_str(), 1);
    ::setenv("LOGNAME", nom.c_str(), 1);
    const std::string execution = "/run/user/" + std::to_string(user.uid);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || !owned_by(runtime, S_IFDIR, user.uid)) {
        if (owned_by(execution, S_IFDIR, user.uid)) {
            ::setenv("XDG_RUNTIME_DIR", execution.c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr &&
        owned_by(execution + "/bus", S_IFSOCK, user.uid)) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + execution + "/bus").c_str(), 1);
    }
    return {};
}

}  // namespace panneau
