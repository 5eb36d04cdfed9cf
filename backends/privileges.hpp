#pragma once

#include <string>

namespace panneau {

// What the window program found, and did, about its own capabilities at start.
enum class CapacitesAuDemarrage {
    aucune,       // it holds none, or runs as root (left as it is)
    abandonnees,  // it held some (file capabilities, ambient set) and gave them all up
    echec,        // it held some and could not give them up
};

// For the window program, first thing in main, before any other thread exists: a process that is
// not root and holds any capability gives up all of them, from its effective, permitted,
// inheritable and ambient sets. The direct-access right belongs to panneau-ports-io alone. Root
// keeps its rights, so that running everything as root still works.
CapacitesAuDemarrage abandonner_capacites_du_programme();

// True when the process holds any privilege at all: started through a set-user-ID,
// set-group-ID or file-capability program, root among its user or group IDs, or any capability
// in its effective, permitted or inheritable set (the ambient set lies within them).
bool tient_un_privilege();

// True when CAP_SYS_RAWIO is in the effective set.
bool tient_cap_sys_rawio();

// Empties the bounding set when CAP_SETPCAP allows it (nothing the process runs can then gain a
// capability); the process's own sets are left as they are.
void abandonner_ensemble_limitant();

// Gives up every privilege the process could still use or pass on: the bounding set when
// CAP_SETPCAP allows it, then the ambient, effective, permitted and inheritable sets, and sets
// no-new-privileges so that nothing it runs afterwards gains a right. False when any capability
// remains or no-new-privileges is not set.
bool abandonner_tout_privilege();

// The folder of the running program ("/usr/lib/x86_64-linux-gnu/panneau-ports"), from
// /proc/self/exe; "" when the system does not tell.
std::string dossier_du_programme();

// The running program's own path, from /proc/self/exe; "" when the system does not tell.
std::string chemin_du_programme();

}  // namespace panneau
