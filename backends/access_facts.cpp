/*
 * Collects what stat and the user and group databases say about a file, plus this process's real
 * user and its groups, into one FileAccessFacts. The three reentrant lookups share one buffer, so
 * each result's strings are copied out before the next lookup reuses it. A group or owner that
 * cannot be found is given by its number.
 */
#include "access_facts.hpp"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace panneau {

namespace {

// Calls `lookup` (a getgrgid_r or getpwuid_r) with a buffer that grows until it is large enough.
template <typename Entry, typename Lookup>
std::optional<Entry> with_buffer(std::vector<char>& buffer, Lookup lookup) {
    Entry entry{};
    Entry* found = nullptr;
    buffer.resize(1024);
    int error;
    // ERANGE means the entry did not fit, so the buffer doubles (1024, 2048, 4096 and so on) until
    // it does.
    while ((error = lookup(&entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    // found stays null with error 0 when no entry has that number.
    if (error != 0 || found == nullptr) {
        return std::nullopt;
    }
    return entry;
}

}  // namespace

std::optional<FileAccessFacts> file_access_facts(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    FileAccessFacts f;
    f.mode = status.st_mode;
    f.owner_uid = status.st_uid;
    f.group_gid = status.st_gid;
    f.user_uid = ::getuid();

    std::vector<char> buffer;
    const auto group =
        with_buffer<struct group>(buffer, [&](auto* e, char* b, std::size_t n, auto** r) {
            return ::getgrgid_r(status.st_gid, e, b, n, r);
        });
    f.group = group ? group->gr_name : std::to_string(status.st_gid);
    if (group) {
        // The member names point into the shared buffer, so they are copied before the owner
        // lookup below overwrites it.
        for (char** member = group->gr_mem; *member != nullptr; ++member) {
            f.group_members.emplace_back(*member);
        }
    }
    const auto owner =
        with_buffer<struct passwd>(buffer, [&](auto* e, char* b, std::size_t n, auto** r) {
            return ::getpwuid_r(status.st_uid, e, b, n, r);
        });
    f.owner = owner ? owner->pw_name : std::to_string(status.st_uid);
    const auto user =
        with_buffer<struct passwd>(buffer, [&](auto* e, char* b, std::size_t n, auto** r) {
            return ::getpwuid_r(f.user_uid, e, b, n, r);
        });
    if (user) {
        f.user = user->pw_name;
        f.user_primary_gid = user->pw_gid;
    }

    // A first call with size 0 gives the count of supplementary groups. When that call fails (-1)
    // or gives 0, the list stays empty.
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? static_cast<std::size_t>(count) : 0);
    if (count > 0 && ::getgroups(count, groups.data()) == count) {
        f.process_groups.assign(groups.begin(), groups.end());
    }
    // The effective group is added as well, since getgroups may leave it out.
    f.process_groups.push_back(::getegid());
    return f;
}

}  // namespace panneau
