/*
 * Runs its checks in a fixed order and stops at the first one that fails. The descriptor must be a
 * socket, of family AF_UNIX and type SOCK_SEQPACKET, and the kernel must report who made its other
 * end; that maker must then be `parent` and `user`. refusal_reason turns each verdict into the
 * French line that main prints before it exits.
 */
#include "channel_check.hpp"

#include <sys/socket.h>
#include <sys/stat.h>

namespace panneau::helper {

ChannelVerdict check_channel(int fd, pid_t parent, uid_t user) {
    struct stat file_status {};
    // A failing fstat, such as on a closed descriptor, also counts as not_a_socket.
    if (::fstat(fd, &file_status) != 0 || !S_ISSOCK(file_status.st_mode)) {
        return ChannelVerdict::not_a_socket;
    }
    int domain = -1;
    int type = -1;
    // getsockopt reads and rewrites `size`, so it is set again before each query.
    socklen_t size = sizeof domain;
    if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &size) != 0 || domain != AF_UNIX) {
        return ChannelVerdict::wrong_type;
    }
    size = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_SEQPACKET) {
        return ChannelVerdict::wrong_type;
    }
    ucred maker{};
    size = sizeof maker;
    // A short credentials record or a pid of zero or less means the kernel did not name the maker,
    // so nothing is compared and the peer is unknown.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &maker, &size) != 0 || size != sizeof maker ||
        maker.pid <= 0) {
        return ChannelVerdict::unknown_peer;
    }
    // The process is checked before the user, so a socket from another process under another user
    // reports other_process.
    if (maker.pid != parent) {
        return ChannelVerdict::other_process;
    }
    if (maker.uid != user) {
        return ChannelVerdict::other_user;
    }
    return ChannelVerdict::accepted;
}

const char* refusal_reason(ChannelVerdict verdict) {
    switch (verdict) {
        case ChannelVerdict::accepted:
            return "";
        case ChannelVerdict::not_a_socket:
            return "ce programme est lancé par panneau-ports, qui lui parle sur son entrée "
                   "standard";
        case ChannelVerdict::wrong_type:
            return "canal refusé : l'entrée standard n'est pas une socket locale de paquets "
                   "ordonnés (SOCK_SEQPACKET) ; rien n'a été touché";
        case ChannelVerdict::unknown_peer:
            return "canal refusé : le système ne dit pas qui a créé la socket de l'entrée "
                   "standard ; rien n'a été touché";
        case ChannelVerdict::other_process:
            return "canal refusé : la socket de l'entrée standard n'a pas été créée par le "
                   "programme qui a lancé celui-ci ; rien n'a été touché";
        case ChannelVerdict::other_user:
            return "canal refusé : la socket de l'entrée standard a été créée sous un autre "
                   "utilisateur ; rien n'a été touché";
    }
    // Reached only by a value outside the enumerators; the switch names each one and has no
    // default.
    return "canal refusé";
}

}  // namespace panneau::helper
