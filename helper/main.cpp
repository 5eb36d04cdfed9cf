// panneau-ports-io: the only part of panneau-ports that ever holds the raw-I/O right. The window
// program starts it at its first port operation, with a socket as standard input, and sends it
// fixed-size requests (helper_protocol.hpp); it answers each with a fixed-size reply.
//
// Before it reads any request it ignores its environment, asks for the registers of the six
// classic ports and nothing else (ioperm, else /dev/port), then gives up every capability and
// sets no-new-privileges. It ends at end of file, at the first malformed request, and when the
// window program dies.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "direct_port_access.hpp"
#include "helper_protocol.hpp"
#include "privileges.hpp"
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

[[noreturn]] void quit_app(int status, const char* reason) {
    std::fprintf(stderr, "panneau-ports-io: %s\n", reason);
    std::_Exit(status);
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
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 || ::getppid() != parent) {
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
    struct stat input {};
    if (::fstat(STDIN_FILENO, &input) != 0 || !S_ISSOCK(input.st_mode)) {
        quit_app(usage_exit,
                 "ce programme est lancé par panneau-ports, qui lui parle sur son "
                 "entrée standard");
    }

    // The registers of the six ports, and nothing else, while the right is held.
    const bool right_granted = panneau::holds_cap_sys_rawio();
    panneau::DirectPortAccess access(panneau::system_ioperm, dev_port);
    std::optional<Failure> refusal;
    try {
        access.bind();
    } catch (const panneau::PortAccessError& e) {
        refusal = e.failure();
    }
    if (!panneau::drop_all_privileges()) {
        quit_app(privilege_exit, "impossible d'abandonner les privilèges");
    }

    for (;;) {
        // One byte more than a request: a longer record is malformed, not truncated.
        char bytes_[sizeof(Request) + 1];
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
        if (!panneau::classic_address(q.address)) {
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
