#include "helper_port_access.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "port_calls.hpp"
#include "privileges.hpp"
#include "program_folder.hpp"
#include "system_calls.hpp"

namespace panneau {

namespace {

using helper::Reply;
using helper::Request;
using helper::Status;
using std::chrono::milliseconds;

// Reaps `pid`, which has ended or is ending; its wait status, -1 when it is not ours to reap
// (SIGCHLD ignored).
int reaper(pid_t pid) {
    int status = 0;
    const pid_t finished = retry_on_eintr([&] { return ::waitpid(pid, &status, 0); });
    return finished == pid ? status : -1;
}

// Waits for `pid`'s end for at most `patience` and reaps it; its wait status, or nullopt while it
// runs. A pidfd wakes this at the end itself; without one (kernels before 5.3), it looks every
// millisecond.
std::optional<int> await_end(pid_t pid, milliseconds patience) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));  // close-on-exec
    if (pidfd >= 0) {
        pollfd waiting{.fd = pidfd, .events = POLLIN, .revents = 0};
        const int ready =
            retry_on_eintr([&] { return ::poll(&waiting, 1, static_cast<int>(patience.count())); });
        ::close(pidfd);
        if (ready == 0) {
            return std::nullopt;
        }
        return reaper(pid);
    }
    const auto limit = std::chrono::steady_clock::now() + patience;
    for (;;) {
        int status = 0;
        const pid_t finished = ::waitpid(pid, &status, WNOHANG);
        if (finished == pid) {
            return status;
        }
        if (finished < 0 && errno != EINTR) {
            return -1;
        }
        if (std::chrono::steady_clock::now() >= limit) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(milliseconds(1));
    }
}

// Ends `pid` for good and reaps it; its wait status, -1 when unknown.
int finish_up(pid_t pid, milliseconds patience) {
    if (const auto status = await_end(pid, patience)) {
        return *status;
    }
    (void)::kill(pid, SIGKILL);
    return reaper(pid);
}

}  // namespace

HelperPortAccess::HelperPortAccess(std::string program, std::vector<std::string> arguments,
                                   milliseconds delay)
    : program_(std::move(program)), arguments_(std::move(arguments)), delay_(delay) {}

HelperPortAccess::~HelperPortAccess() {
    stop();
}

void HelperPortAccess::stop() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (pid_ > 0) {
        (void)finish_up(pid_, std::chrono::seconds(1));
        pid_ = -1;
    }
}

Failure HelperPortAccess::dead(int errnum, milliseconds patience) {
    int status = -1;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (pid_ > 0) {
        status = finish_up(pid_, patience);
        pid_ = -1;
    }
    return Failure{.kind = FailureKind::helper_dead,
                   .errnum = errnum,
                   .program = program_,
                   .program_end = status};
}

std::optional<Failure> HelperPortAccess::start_up() {
    int pair_[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair_) != 0) {
        return Failure{.kind = FailureKind::helper_missing, .errnum = errno, .program = program_};
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    // The socket becomes its standard input (dup2 drops close-on-exec there), /dev/null its
    // standard output; nothing else of this process reaches it.
    ::posix_spawn_file_actions_adddup2(&actions, pair_[1], STDIN_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    // Every signal at its default action and none blocked, whatever this process ignores
    // (SIGPIPE among them).
    sigset_t all_, no_one;
    ::sigfillset(&all_);
    ::sigemptyset(&no_one);
    ::posix_spawnattr_setsigdefault(&attributes, &all_);
    ::posix_spawnattr_setsigmask(&attributes, &no_one);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> argv;
    argv.push_back(program_.data());
    for (std::string& argument : arguments_) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    char* environment[] = {nullptr};
    pid_t pid = -1;
    // posix_spawn, not posix_spawnp: the path is used as it is, never looked for in PATH. It
    // reports the exec's own failure (ENOENT, EACCES, ENOEXEC).
    const int errnum =
        ::posix_spawn(&pid, program_.c_str(), &actions, &attributes, argv.data(), environment);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(pair_[1]);
    if (errnum != 0) {
        ::close(pair_[0]);
        Failure failure{.kind = FailureKind::helper_missing, .errnum = errnum, .program = program_};
        if (errnum == EACCES) {
            // Kept to a group this session is not in, most often: say which.
            failure.access = file_access_facts(program_);
        }
        return failure;
    }
    fd_ = pair_[0];
    pid_ = pid;
    return std::nullopt;
}

void HelperPortAccess::fail_with(Failure failure, PortCall call, std::int16_t address) {
    failure.call = call;
    failure.address = address;
    first_failure_.mark(failure);
    throw PortAccessError(std::move(failure));
}

void HelperPortAccess::send_request(const Request& request, PortCall call, std::int16_t address) {
    const ssize_t sent =
        retry_on_eintr([&] { return ::send(fd_, &request, sizeof request, MSG_NOSIGNAL); });
    if (sent != static_cast<ssize_t>(sizeof request)) {
        fail_with(dead(sent < 0 ? errno : EPROTO, milliseconds(250)), call, address);
    }
}

void HelperPortAccess::await_reply(PortCall call, std::int16_t address) {
    const auto limit = std::chrono::steady_clock::now() + delay_;
    for (;;) {
        const auto rest =
            std::chrono::duration_cast<milliseconds>(limit - std::chrono::steady_clock::now());
        pollfd waiting{.fd = fd_, .events = POLLIN, .revents = 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(std::max<long>(rest.count(), 0)));
        if (ready > 0) {
            return;
        }
        if (ready == 0 || errno != EINTR) {
            fail_with(dead(ready == 0 ? ETIMEDOUT : errno, milliseconds(0)), call, address);
        }
    }
}

Reply HelperPortAccess::read_reply(PortCall call, std::int16_t address) {
    // One byte more than a reply: a longer record is a broken reply, not a truncated one.
    char bytes[sizeof(Reply) + 1];
    const ssize_t received = retry_on_eintr([&] { return ::recv(fd_, bytes, sizeof bytes, 0); });
    if (received != static_cast<ssize_t>(sizeof(Reply))) {
        // End of file: the program ended; give it a moment to be reaped with its own status.
        fail_with(dead(received < 0    ? errno
                       : received == 0 ? 0
                                       : EPROTO,
                       milliseconds(received == 0 ? 250 : 0)),
                  call, address);
    }
    Reply r;
    std::memcpy(&r, bytes, sizeof r);
    if (!helper::valid_status(r.status)) {
        fail_with(dead(EPROTO, milliseconds(0)), call, address);
    }
    return r;
}

void HelperPortAccess::start_now() {
    if (fd_ < 0 && !kept_failure_) {
        kept_failure_ = start_up();
    }
}

std::uint8_t HelperPortAccess::ask(PortCall call, std::int16_t address, std::uint8_t value) {
    const auto address16 = static_cast<std::uint16_t>(address);
    if (!served_call(call, address)) {
        fail_with(Failure{.kind = FailureKind::refused_address}, call, address);
    }
    start_now();
    if (kept_failure_) {
        fail_with(*kept_failure_, call, address);
    }
    send_request(Request{static_cast<std::uint8_t>(call), value, address16}, call, address);
    await_reply(call, address);
    const Reply r = read_reply(call, address);
    if (auto failure = helper::decode_failure(r, program_)) {
        if (static_cast<Status>(r.status) == Status::direct_binding) {
            kept_failure_ = failure;  // the program asks for the registers once, at its start
        }
        fail_with(std::move(*failure), call, address);
    }
    return r.value_;
}

void HelperPortAccess::SORTIE(std::uint8_t value_, std::int16_t address) {
    (void)ask(PortCall::SORTIE, address, value_);
}

std::int16_t HelperPortAccess::ENTREE(std::int16_t address) {
    return ask(PortCall::ENTREE, address);
}

std::uint8_t HelperPortAccess::CTS(std::int16_t address) {
    return ask(PortCall::CTS, address);
}

std::uint8_t HelperPortAccess::DSR(std::int16_t address) {
    return ask(PortCall::DSR, address);
}

std::uint8_t HelperPortAccess::RI(std::int16_t address) {
    return ask(PortCall::RI, address);
}

std::uint8_t HelperPortAccess::DCD(std::int16_t address) {
    return ask(PortCall::DCD, address);
}

std::string helper_path() {
    const std::string folder = program_folder();
    return folder.empty() ? std::string{} : folder + "/" + helper::program_name;
}

std::unique_ptr<HelperPortAccess> make_helper_access() {
    return std::make_unique<HelperPortAccess>(helper_path());
}

}  // namespace panneau
