#pragma once

#include <sys/types.h>

namespace panneau::helper {

// What the program found on the descriptor it is to serve.
enum class ChannelVerdict {
    accepted,       // a sequenced-packet socket made by `parent`, under `user`
    not_a_socket,   // a file, a pipe, a terminal: not started by the window program
    wrong_type,     // a stream or datagram socket, or another family than AF_UNIX
    unknown_peer,   // the system does not tell who made it
    other_process,  // made by a process other than `parent`
    other_user,     // made under another user than `user`
};

// Whether `fd` is the channel the window program made for this program: an AF_UNIX
// sequenced-packet socket whose other end was made by `parent` (this program's parent, the
// window program that started it) under `user` (this program's real user ID). A socket handed
// over by another process, another user's above all, is refused: that process would have its
// writes done with this program's right.
ChannelVerdict check_channel(int fd, pid_t parent, uid_t user);

// Why a channel was refused, in French, for standard error; "" for `accepted`.
const char* refusal_reason(ChannelVerdict verdict);

}  // namespace panneau::helper
