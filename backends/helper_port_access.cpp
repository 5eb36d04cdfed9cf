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

#include "privileges.hpp"

namespace panneau {

namespace {

using helper::Operation;
using helper::Reply;
using helper::Request;
using helper::Status;
using std::chrono::milliseconds;

// A NUL-terminated text field of a reply, never read past its end.
template <std::size_t N>
std::string field(const char (&text_)[N]) {
    return std::string(text_, ::strnlen(text_, N));
}

// Reaps `pid`, which has ended or is ending; its wait status, -1 when it is not ours to reap
// (SIGCHLD ignored).
int reaper(pid_t pid) {
    int statut = 0;
    pid_t finished;
    do {
        finished = ::waitpid(pid, &statut, 0);
    } while (finished < 0 && errno == EINTR);
    return finished == pid ? statut : -1;
}

// Waits for `pid`'s end for at most `patience` and reaps it; its wait status, or nullopt while it
// runs. A pidfd wakes this at the end itself; without one (kernels before 5.3), it looks every
// millisecond.
std::optional<int> await_end(pid_t pid, milliseconds patience) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));  // close-on-exec
    if (pidfd >= 0) {
        pollfd waiting{.fd = pidfd, .events = POLLIN, .revents = 0};
        int ready;
        do {
            ready = ::poll(&waiting, 1, static_cast<int>(patience.count()));
        } while (ready < 0 && errno == EINTR);
        ::close(pidfd);
        if (ready == 0) {
            return std::nullopt;
        }
        return reaper(pid);
    }
    const auto limit = std::chrono::steady_clock::now() + patience;
    for (;;) {
        int statut = 0;
        const pid_t finished = ::waitpid(pid, &statut, WNOHANG);
        if (finished == pid) {
            return statut;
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
    if (const auto statut = await_end(pid, patience)) {
        return *statut;
    }
    (void)::kill(pid, SIGKILL);
    return reaper(pid);
}

}  // namespace

FailureKind binding_kind(bool right_granted, int ioperm_errnum, int errnum, bool locked) {
    const auto refusal = [](int e) { return e == EPERM || e == EACCES; };
    if (!right_granted && !locked && (refusal(ioperm_errnum) || refusal(errnum))) {
        return FailureKind::helper_without_right;
    }
    return FailureKind::direct_binding;
}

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
    int statut = -1;
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (pid_ > 0) {
        statut = finish_up(pid_, patience);
        pid_ = -1;
    }
    return Failure{.kind = FailureKind::helper_dead,
                   .errnum = errnum,
                   .program = program_,
                   .program_end = statut};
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
        return Failure{.kind = FailureKind::helper_missing, .errnum = errnum, .program = program_};
    }
    fd_ = pair_[0];
    pid_ = pid;
    return std::nullopt;
}

void HelperPortAccess::start_now() {
    if (fd_ < 0 && !kept_failure_) {
        kept_failure_ = start_up();
    }
}

void HelperPortAccess::fail_with(Failure failure, const char* name, std::int16_t address) {
    failure.call = name;
    failure.address = address;
    failure.to_report = !failure_told_;
    failure_told_ = true;
    throw PortAccessError(std::move(failure));
}

std::uint8_t HelperPortAccess::ask(Operation operation, const char* name, std::int16_t address,
                                   std::uint8_t value_) {
    const auto address16 = static_cast<std::uint16_t>(address);
    if (!served_call(helper::port_call(operation), address)) {
        fail_with(Failure{.kind = FailureKind::refused_address}, name, address);
    }
    start_now();
    if (kept_failure_) {
        fail_with(*kept_failure_, name, address);
    }

    const Request request{static_cast<std::uint8_t>(operation), value_, address16};
    ssize_t sent;
    do {
        sent = ::send(fd_, &request, sizeof request, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent != static_cast<ssize_t>(sizeof request)) {
        fail_with(dead(sent < 0 ? errno : EPROTO, milliseconds(250)), name, address);
    }

    const auto limit = std::chrono::steady_clock::now() + delay_;
    for (;;) {
        const auto rest =
            std::chrono::duration_cast<milliseconds>(limit - std::chrono::steady_clock::now());
        pollfd waiting{.fd = fd_, .events = POLLIN, .revents = 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(std::max<long>(rest.count(), 0)));
        if (ready > 0) {
            break;
        }
        if (ready == 0 || errno != EINTR) {
            fail_with(dead(ready == 0 ? ETIMEDOUT : errno, milliseconds(0)), name, address);
        }
    }
    // One byte more than a reply: a longer record is a broken reply, not a truncated one.
    char bytes_[sizeof(Reply) + 1];
    ssize_t read_value;
    do {
        read_value = ::recv(fd_, bytes_, sizeof bytes_, 0);
    } while (read_value < 0 && errno == EINTR);
    if (read_value != static_cast<ssize_t>(sizeof(Reply))) {
        // End of file: the program ended; give it a moment to be reaped with its own status.
        fail_with(dead(read_value < 0    ? errno
                       : read_value == 0 ? 0
                                         : EPROTO,
                       milliseconds(read_value == 0 ? 250 : 0)),
                  name, address);
    }
    Reply r;
    std::memcpy(&r, bytes_, sizeof r);
    switch (static_cast<Status>(r.statut)) {
        case Status::done:
            return r.value_;
        case Status::refused_address:
            fail_with(Failure{.kind = FailureKind::refused_address}, name, address);
        case Status::direct_binding: {
            const std::string lockdown = field(r.lockdown);
            kept_failure_ = Failure{.kind = binding_kind(r.right_granted != 0, r.ioperm_errnum,
                                                         r.errnum, !lockdown.empty()),
                                    .device = field(r.device),
                                    .errnum = r.errnum,
                                    .ioperm_first = r.ioperm_first,
                                    .ioperm_last = r.ioperm_last,
                                    .ioperm_errnum = r.ioperm_errnum,
                                    .detail = lockdown,
                                    .program = program_};
            fail_with(*kept_failure_, name, address);
        }
        case Status::input_output:
            fail_with(Failure{.kind = FailureKind::input_output,
                              .device = field(r.device),
                              .errnum = r.errnum,
                              .program = program_},
                      name, address);
    }
    fail_with(dead(EPROTO, milliseconds(0)), name, address);
}

void HelperPortAccess::SORTIE(std::uint8_t value_, std::int16_t address) {
    (void)ask(Operation::SORTIE, "SORTIE", address, value_);
}

std::int16_t HelperPortAccess::ENTREE(std::int16_t address) {
    return ask(Operation::ENTREE, "ENTREE", address);
}

std::uint8_t HelperPortAccess::CTS(std::int16_t address) {
    return ask(Operation::CTS, "CTS", address);
}

std::uint8_t HelperPortAccess::DSR(std::int16_t address) {
    return ask(Operation::DSR, "DSR", address);
}

std::uint8_t HelperPortAccess::RI(std::int16_t address) {
    return ask(Operation::RI, "RI", address);
}

std::uint8_t HelperPortAccess::DCD(std::int16_t address) {
    return ask(Operation::DCD, "DCD", address);
}

std::string helper_path() {
    const std::string folder = program_folder();
    return folder.empty() ? std::string{} : folder + "/" + helper::program_name;
}

std::unique_ptr<HelperPortAccess> make_helper_access() {
    return std::make_unique<HelperPortAccess>(helper_path());
}

}  // namespace panneau
