#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace panneau {

// What the system says of a file this process was refused (EACCES) and of the user asking: the
// facts an advice is drawn from. Gathered by the backend; the advice itself is pure.
struct FileAccessFacts {
    std::string name{};  // the file's own name, links followed: "ttyS0", "panneau-ports-io"
    unsigned mode = 0;   // st_mode: file type and permission bits
    std::uint32_t owner_uid = 0;
    std::string owner{};  // owner's name, its number when it has none
    std::uint32_t group_gid = 0;
    std::string group{};                          // group's name, its number when it has none
    std::vector<std::string> group_members{};     // the group's member list (gr_mem)
    std::vector<std::uint32_t> process_groups{};  // this process's groups, effective one included
    std::uint32_t user_uid = 0;
    std::string user{};                  // the user's login name
    std::uint32_t user_primary_gid = 0;  // the user's group in the password database
};

// Which right the refused operation needs: read and write for a device, execute for a program.
enum class NeededAccess : std::uint8_t { read_write, execute };

// What to do about a refused access.
enum class AccessAdvice : std::uint8_t {
    // The file's group (not root) grants the access: join that group, then log in again.
    join_group,
    // The user is a member of that group, but this session started before: log in again.
    log_in_again,
    // No group but root's grants the access: only the administrator may give it (a udev rule for
    // a device, a group of its own for a program).
    administrator_only,
    // The permission bits grant the access to this process, yet it was refused (an access
    // control list, a security module): nothing to advise from the bits.
    unexplained,
    // The bits grant it to nobody at all (a program with no execute bit): the file itself is
    // wrong, whatever the user's groups.
    granted_to_nobody,
};

// The advice for `facts`, `needed` being the access that was refused.
AccessAdvice access_advice(const FileAccessFacts& facts, NeededAccess needed);

// "crw-rw---- root dialout": the type and permission bits as `ls -l` writes them, then the owner
// and the group.
std::string ownership_text(const FileAccessFacts& facts);

}  // namespace panneau
