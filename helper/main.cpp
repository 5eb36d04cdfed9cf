// panneau-ports-io: the only part of panneau-ports that ever holds the raw-I/O right. The window
// program starts it at its first port operation, with a socket as standard input, and sends it
// fixed-size requests (helper_protocol.hpp); it answers each with a fixed-size reply.
//
// Before it reads any request it ignores its environment and checks that its standard input is
// the socket its parent made for it, under its own user. Then it asks for the registers of the
// six classic ports and nothing else (ioperm, else /dev/port); started as root, it becomes
// `nobody` (the rights bound survive); it gives up every capability and sets no-new-privileges.
// It serves only the calls the panel makes (served_call): every other call, at any address, is
// refused untouched. It ends at end of file, at the first malformed request, and when the window
// program dies.

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "channel_check.hpp"
#include "direct_port_access.hpp"
#include "helper_protocol.hpp"
#include "port_calls.hpp"
#include "privileges.hpp"
#include "root_drop.hpp"
#include "system_calls.hpp"

namespace {

using panneau::Failure;
using panneau::FailureKind;
using panneau::PortCall;
using panneau::helper::Reply;
using panneau::helper::Request;
using panneau::helper::Status;

constexpr int usage_exit = 2;
constexpr int request_exit = 3;
constexpr int privilege_exit = 4;
constexpr int channel_exit = 5;

[[noreturn]] void quit_app(int status, const char* reason) {
    std::fprintf(stderr, "panneau-ports-io: %s\n", reason);
    std::_Exit(status);
}

// Ends with the window program `parent`: false when it is already gone. A change of user clears
// this setting, so it is made again after one.
bool end_with(pid_t parent) {
    return ::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) == 0 && ::getppid() == parent;
}

// A descriptor that becomes readable when `parent` ends, whoever either runs as: the parent-death
// signal is not delivered across users (a window program that became its user cannot signal this
// program once it became nobody). -1 where the kernel has none (before 5.3); then the signal and
// the end of the socket remain.
int watch_parent(pid_t parent) {
    return static_cast<int>(::syscall(SYS_pidfd_open, parent, 0));  // close-on-exec
}

// Waits for the next request; false once `parent_fd` says the window program has ended.
bool request_or_parent_end(int parent_fd) {
    if (parent_fd < 0) {
        return true;
    }
    pollfd watched[2] = {{.fd = STDIN_FILENO, .events = POLLIN, .revents = 0},
                         {.fd = parent_fd, .events = POLLIN, .revents = 0}};
    const int ready = panneau::retry_on_eintr([&] { return ::poll(watched, 2, -1); });
    return ready < 0 || (watched[1].revents & POLLIN) == 0;
}

Reply execute(panneau::PortAccess& access, const Request& q) {
    const auto address = static_cast<std::int16_t>(q.address);
    Reply r{};
    r.status = static_cast<std::uint8_t>(Status::done);
    switch (static_cast<PortCall>(q.operation)) {
        case PortCall::SORTIE:
            access.SORTIE(q.value_, address);
            break;
        case PortCall::ENTREE:
            r.value_ = static_cast<std::uint8_t>(access.ENTREE(address));
            break;
        case PortCall::CTS:
            r.value_ = access.CTS(address);
            break;
        case PortCall::DSR:
            r.value_ = access.DSR(address);
            break;
        case PortCall::RI:
            r.value_ = access.RI(address);
            break;
        case PortCall::DCD:
            r.value_ = access.DCD(address);
            break;
        default:  // refused by valid_operation before
            break;
    }
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    // Nothing of the caller's environment is read, now or later.
    ::clearenv();
    // Ends with the window program. The window program may have died before this call: then its
    // parent is no longer the one seen just before, or the socket is already at end of file.
    const pid_t parent = ::getppid();
    if (!end_with(parent)) {
        return 0;
    }

    std::string dev_port = "/dev/port";
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        const std::string_view option = panneau::helper::dev_port_option;
        if (argument.substr(0, option.size()) != option || argument.size() == option.size()) {
            quit_app(usage_exit, "argument inconnu (ce programme est lancé par panneau-ports)");
        }
        dev_port = argument.substr(option.size());
        if (dev_port.size() >= sizeof(Reply::device)) {
            quit_app(usage_exit, "chemin du périphérique trop long");
        }
    }
    if (dev_port != "/dev/port" && panneau::holds_a_privilege()) {
        quit_app(usage_exit, "--dev-port n'est accepté que d'un programme sans aucun privilège");
    }
    // Only the window program that started it, under this program's own user.
    using panneau::helper::ChannelVerdict;
    const ChannelVerdict channel = panneau::helper::check_channel(STDIN_FILENO, parent, ::getuid());
    if (channel != ChannelVerdict::accepted) {
        quit_app(channel == ChannelVerdict::not_a_socket ? usage_exit : channel_exit,
                 panneau::helper::refusal_reason(channel));
    }

    // The registers of the six ports, and nothing else, while the right is held. The right is
    // held when they could be bound: a capability may be useless (in a user namespace, say).
    panneau::DirectPortAccess access(panneau::system_ioperm, dev_port);
    std::optional<Failure> refusal;
    try {
        access.bind();
    } catch (const panneau::PortAccessError& e) {
        refusal = e.failure();
    }
    const bool right_granted = !refusal;
    if (panneau::running_as_root()) {
        // Root that cannot become nobody serves nothing it bound. Where nothing could be bound
        // (root of a user namespace, whose IDs stop at its own), it only answers why.
        if (const std::string reason = panneau::helper::leave_root();
            !reason.empty() && right_granted) {
            quit_app(privilege_exit, ("impossible de quitter root : " + reason).c_str());
        }
        if (!end_with(parent)) {
            return 0;
        }
    }
    if (!panneau::drop_all_privileges()) {
        quit_app(privilege_exit, "impossible d'abandonner les privilèges");
    }
    const int parent_fd = watch_parent(parent);
    if (::getppid() != parent) {
        return 0;
    }

    for (;;) {
        // One byte more than a request: a longer record is malformed, not truncated.
        char bytes_[sizeof(Request) + 1];
        if (!request_or_parent_end(parent_fd)) {
            return 0;
        }
        const ssize_t read_value =
            panneau::retry_on_eintr([&] { return ::recv(STDIN_FILENO, bytes_, sizeof bytes_, 0); });
        if (read_value == 0) {
            return 0;
        }
        if (read_value != static_cast<ssize_t>(sizeof(Request))) {
            return request_exit;
        }
        Request q;
        std::memcpy(&q, bytes_, sizeof q);
        if (!panneau::helper::valid_operation(q.operation) ||
            (q.operation != static_cast<std::uint8_t>(PortCall::SORTIE) && q.value_ != 0)) {
            return request_exit;
        }
        Reply r{};
        if (!panneau::served_call(static_cast<PortCall>(q.operation),
                                  static_cast<std::int16_t>(q.address))) {
            r.status = static_cast<std::uint8_t>(Status::refused_address);
        } else if (refusal) {
            r = panneau::helper::encode_failure(*refusal, right_granted);
        } else {
            try {
                r = execute(access, q);
            } catch (const panneau::PortAccessError& e) {
                r = panneau::helper::encode_failure(e.failure(), right_granted);
            }
        }
        const ssize_t sent = panneau::retry_on_eintr(
            [&] { return ::send(STDIN_FILENO, &r, sizeof r, MSG_NOSIGNAL); });
        if (sent != static_cast<ssize_t>(sizeof r)) {
            return 0;  // the window program is gone
        }
    }
}
