/*
 * Reads and gives up the process's Linux capabilities through libcap, and checks its user and
 * group IDs for root. Every check and drop rests on no_capability, which compares the process's
 * capability sets with an empty set from cap_init. clear_capabilities empties the ambient set,
 * sets the empty sets, then checks the result with no_capability. drop_all_privileges drops the
 * bounding set first, because that drop needs CAP_SETPCAP in the effective set and clearing the
 * process's sets would remove it.
 */
#include "privileges.hpp"

#include <sys/auxv.h>
#include <sys/capability.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <memory>
#include <type_traits>

namespace panneau {

namespace {

// Frees a libcap set through cap_free, so a Caps value releases it on every return path.
struct ReleaseCap {
    void operator()(cap_t c) const { (void)::cap_free(c); }
};
using Caps = std::unique_ptr<std::remove_pointer_t<cap_t>, ReleaseCap>;

// True when the effective, permitted and inheritable sets are all empty (and so the ambient set,
// which the kernel keeps within the permitted and inheritable ones).
bool no_capability() {
    const Caps current_ones(::cap_get_proc());
    const Caps empty_(::cap_init());
    // A failed cap_get_proc or cap_init reads as holding a capability, never as empty.
    return current_ones && empty_ && ::cap_compare(current_ones.get(), empty_.get()) == 0;
}

bool clear_capabilities() {
    (void)::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    const Caps empty_(::cap_init());
    return empty_ && ::cap_set_proc(empty_.get()) == 0 && no_capability();
}

}  // namespace

CapabilitiesAtStart drop_program_capabilities() {
    // A process whose real and effective user IDs are both root is left as it is, and so is one
    // with nothing to give up.
    if ((::getuid() == 0 && ::geteuid() == 0) || no_capability()) {
        return CapabilitiesAtStart::no_item;
    }
    return clear_capabilities() ? CapabilitiesAtStart::given_up : CapabilitiesAtStart::failure;
}

bool holds_a_privilege() {
    // The kernel sets AT_SECURE for a program started through set-user-ID, set-group-ID or file
    // capabilities.
    if (::getauxval(AT_SECURE) != 0) {
        return true;
    }
    uid_t ru = 0, had = 0, known = 0;
    gid_t rg = 0, eg = 0, sg = 0;
    // IDs that cannot be read count as privileged.
    if (::getresuid(&ru, &had, &known) != 0 || ::getresgid(&rg, &eg, &sg) != 0) {
        return true;
    }
    if (ru == 0 || had == 0 || known == 0 || rg == 0 || eg == 0 || sg == 0) {
        return true;
    }
    return !no_capability();
}

void drop_bounding_set() {
    const Caps current_ones(::cap_get_proc());
    cap_flag_value_t setpcap = CAP_CLEAR;
    if (current_ones &&
        ::cap_get_flag(current_ones.get(), CAP_SETPCAP, CAP_EFFECTIVE, &setpcap) == 0 &&
        setpcap == CAP_SET) {
        for (cap_value_t c = 0; c < static_cast<cap_value_t>(::cap_max_bits()); ++c) {
            (void)::cap_drop_bound(c);
        }
    }
}

bool running_as_root() {
    uid_t real = 0, effective = 0, saved = 0;
    return ::getresuid(&real, &effective, &saved) != 0 || real == 0 || effective == 0 || saved == 0;
}

bool drop_all_privileges() {
    drop_bounding_set();
    const bool empty_ = clear_capabilities();
    const bool lock_ = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                       ::prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) == 1;
    return empty_ && lock_;
}

}  // namespace panneau
