#pragma once

#include <cerrno>

namespace panneau {

// Runs `call`, a system call that returns -1 and sets errno on failure, again as long as it fails
// with EINTR; returns its last result, errno as the call left it. The one retry on EINTR of the
// program's own calls.
template <typename Call>
auto retry_on_eintr(Call call) {
    for (;;) {
        const auto r = call();
        if (!(r == -1 && errno == EINTR)) {
            return r;
        }
    }
}

}  // namespace panneau
