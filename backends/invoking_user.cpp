/*
 * Finds the user who started the program as root through sudo or pkexec, from their environment
 * variables, and turns the process into that user for good. invoking_user parses the IDs with
 * id_of and prefers SUDO_UID. become_invoking_user sets the groups, then the IDs. It checks that
 * root cannot be taken back, drops the capabilities left, and points HOME, USER, LOGNAME,
 * XDG_RUNTIME_DIR and the session bus address at the user's own. Failures come back as French
 * messages, and success as an empty string.
 */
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
    const std::string_view digits(text);
    unsigned long long number = 0;
    // from_chars accepts no sign or spaces for an unsigned number. Examples: "1000" gives 1000,
    // "1000x" fails the end check, "-1" does not parse, and "0" is rejected.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() ||
        number == 0 || number >= std::numeric_limits<Id>::max()) {
        return std::nullopt;
    }
    return static_cast<Id>(number);
}

// True when `path` is of type `type` (S_IFDIR, S_IFSOCK) and owned by `uid`.
bool owned_by(const std::string& path, mode_t type, uid_t uid) {
    // lstat does not follow links, so a symbolic link to the user's directory is not of type
    // S_IFDIR and does not count.
    struct stat file_status {};
    return ::lstat(path.c_str(), &file_status) == 0 && (file_status.st_mode & S_IFMT) == type &&
           file_status.st_uid == uid;
}

}  // namespace

std::optional<InvokingUser> invoking_user(const char* sudo_uid, const char* sudo_gid,
                                          const char* pkexec_uid) {
    // SUDO_UID takes precedence over PKEXEC_UID, and SUDO_GID is used only together with SUDO_UID.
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

std::string account_name(uid_t uid) {
    const passwd* account = ::getpwuid(uid);
    return account != nullptr ? std::string(account->pw_name) : std::to_string(uid);
}

std::string become_invoking_user(const InvokingUser& user) {
    const passwd* account = ::getpwuid(user.uid);
    // The message names the variable the UID came from, chosen by `through`.
    if (account == nullptr) {
        return "l'utilisateur " + std::to_string(user.uid) + " (variable " +
               (std::string_view(user.through) == "sudo" ? "SUDO_UID" : "PKEXEC_UID") +
               ") n'a pas de compte sur cette machine";
    }
    const std::string name = account->pw_name;
    const std::string home = account->pw_dir;
    const gid_t gid = user.gid.value_or(account->pw_gid);
    if (gid == 0) {
        return "le groupe de l'utilisateur « " + name + " » est celui de root";
    }
    // The groups are set while the process is still root; once setresuid has dropped root,
    // initgroups and setresgid would be refused.
    if (::initgroups(name.c_str(), gid) != 0 || ::setresgid(gid, gid, gid) != 0 ||
        ::setresuid(user.uid, user.uid, user.uid) != 0) {
        return "impossible de devenir l'utilisateur « " + name + " » : " + std::strerror(errno);
    }
    uid_t real = 0, effective = 0, saved = 0;
    // All three user IDs must be the user's, and both attempts to regain root must fail; if
    // setuid(0) or seteuid(0) succeeds, the change is reported as not taken.
    if (::getresuid(&real, &effective, &saved) != 0 || real != user.uid || effective != user.uid ||
        saved != user.uid || ::setuid(0) == 0 || ::seteuid(0) == 0) {
        return "le changement d'utilisateur vers « " + name + " » n'a pas pris";
    }
    if (drop_program_capabilities() == CapabilitiesAtStart::failure) {
        return "impossible d'abandonner les capacités de root après être devenu « " + name + " »";
    }

    ::setenv("HOME", home.c_str(), 1);
    ::setenv("USER", name.c_str(), 1);
    ::setenv("LOGNAME", name.c_str(), 1);
    const std::string runtime = "/run/user/" + std::to_string(user.uid);
    const char* runtime_now = std::getenv("XDG_RUNTIME_DIR");
    // An inherited XDG_RUNTIME_DIR is kept only when it is a directory owned by the user.
    // Otherwise /run/user/UID replaces it when it qualifies, and the variable is removed when it
    // does not.
    if (runtime_now == nullptr || !owned_by(runtime_now, S_IFDIR, user.uid)) {
        if (owned_by(runtime, S_IFDIR, user.uid)) {
            ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }
    // A bus address already set is left alone; one is added only when the user's own socket
    // exists.
    if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr &&
        owned_by(runtime + "/bus", S_IFSOCK, user.uid)) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + runtime + "/bus").c_str(), 1);
    }
    return {};
}

}  // namespace panneau
