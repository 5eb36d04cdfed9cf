#pragma once

#include <string>

namespace panneau {

// What the window program found, and did, about its own capabilities at start.
enum class CapabilitiesAtStart {
    no_item,   // it holds none, or runs as root (left as it is)
    given_up,  // it held some (file capabilities, ambient set) and gave them all up
    failure,   // it held some and could not give them up
};

// For the window program, first thing in main, before any other thread exists: a process that is
// not root and holds any capability gives up all of them, from its effective, permitted,
// inheritable and ambient sets. The direct-access right belongs to panneau-ports-io alone. Root
// keeps its rights, so that running everything as root still works.
CapabilitiesAtStart drop_program_capabilities();

// True when the process holds any privilege at all: started through a set-user-ID,
// set-group-ID or file-capability program, root among its user or group IDs, or any capability
// in its effective, permitted or inheritable set (the ambient set lies within them).
bool holds_a_privilege();

// True when CAP_SYS_RAWIO is in the effective set.
bool holds_cap_sys_rawio();

// Gives up every privilege the process could still use or pass on: the bounding set when
// CAP_SETPCAP allows it, then the ambient, effective, permitted and inheritable sets, and sets
// no-new-privileges so that nothing it runs afterwards gains a right. False when any capability
// remains or no-new-privileges is not set.
bool drop_all_privileges();

}  // namespace panneau
