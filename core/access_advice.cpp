/*
 * Turns the facts of a refused access into one advice, and writes a file's type, permission bits
 * and ownership as ls -l does. The advice narrows step by step: is the access granted to anyone,
 * is it already granted to this process, could a non-root group grant it, and is the user already
 * in that group.
 */
#include "access_advice.hpp"

#include <sys/stat.h>
#include <algorithm>

namespace panneau {

namespace {

// The permission bits `needed` asks of one class (owner, group or others), as the owner's bits.
unsigned needed_bits(NeededAccess needed) {
    return needed == NeededAccess::read_write ? (S_IRUSR | S_IWUSR) : S_IXUSR;
}

// Whether the class whose bits sit `shift` places right of the owner's grants `needed`.
bool grants(unsigned mode, int shift, NeededAccess needed) {
    // Example: read_write is 0600; shift 3 gives 060 (the group's bits), shift 6 gives 006 (the
    // others'). Every needed bit must be set, so mode 0640 does not grant read_write to the group.
    const unsigned bits = needed_bits(needed) >> shift;
    return (mode & bits) == bits;
}

bool contains(const auto& list, const auto& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

AccessAdvice access_advice(const FileAccessFacts& f, NeededAccess needed) {
    if (!grants(f.mode, 0, needed) && !grants(f.mode, 3, needed) && !grants(f.mode, 6, needed)) {
        return AccessAdvice::granted_to_nobody;
    }
    // The owner's bits only count when the user is the owner; the group's only when this process
    // already holds the group.
    const bool owner_grants = f.owner_uid == f.user_uid && grants(f.mode, 0, needed);
    const bool others_grant = grants(f.mode, 6, needed);
    const bool group_grants = grants(f.mode, 3, needed);
    const bool session_has_group = contains(f.process_groups, f.group_gid);
    if (owner_grants || others_grant || (group_grants && session_has_group)) {
        return AccessAdvice::unexplained;
    }
    // Here nothing grants this process the access, so only the group bits could; a group that
    // grants nothing, or root's group (gid 0), leaves it to the administrator.
    if (!group_grants || f.group_gid == 0) {
        return AccessAdvice::administrator_only;
    }
    const bool user_in_group =
        f.user_primary_gid == f.group_gid || contains(f.group_members, f.user);
    return user_in_group ? AccessAdvice::log_in_again : AccessAdvice::join_group;
}

std::string ownership_text(const FileAccessFacts& f) {
    std::string text;
    switch (f.mode & S_IFMT) {
        case S_IFCHR:
            text = "c";
            break;
        case S_IFBLK:
            text = "b";
            break;
        case S_IFDIR:
            text = "d";
            break;
        case S_IFLNK:
            text = "l";
            break;
        case S_IFIFO:
            text = "p";
            break;
        case S_IFSOCK:
            text = "s";
            break;
        default:
            text = "-";
            break;
    }
    constexpr const char* letters = "rwxrwxrwx";
    for (int i = 0; i < 9; ++i) {
        // 0400 shifted right by i walks from the owner's read bit (i = 0) down to the others'
        // execute bit (i = 8, 0001).
        text += (f.mode & (0400U >> i)) != 0 ? letters[i] : '-';
    }
    return text + " " + f.owner + " " + f.group;
}

}  // namespace panneau
