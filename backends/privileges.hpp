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

// True when root is among the process's real, effective or saved user IDs: started by root, or
// through a set-user-ID-root program.
bool running_as_root();

// Empties the bounding set when CAP_SETPCAP allows it, so that nothing the process runs can gain
// a capability; the process's own sets are left as they are.
void drop_bounding_set();

// Gives up every privilege the process could still use or pass on: the bounding set when
// CAP_SETPCAP allows it, then the ambient, effective, permitted and inheritable sets, and sets
// no-new-privileges so that nothing it runs afterwards gains a right. False when any capability
// remains or no-new-privileges is not set.
bool drop_all_privileges();

}  // namespace panneau
