// Whom panneau-ports-io serves: only the socket its parent made for it, under its own user. A
// socket made by another process (of another user above all) or of another type is refused:
// the program ends with its own exit status, without a reply and without touching the stand-in
// of the port device. The cases with two users run as root only (skipped otherwise); the program
// itself always runs unprivileged (as `nobody` under root), the only way it takes a stand-in.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "become_nobody.hpp"
#include "helper_protocol.hpp"
#include "port_file.hpp"

namespace panneau {
namespace {

const std::string helper_program = PANNEAU_HELPER;

constexpr int usage_exit = 2;
constexpr int channel_exit = 5;

enum class Channel { seqpacket, stream, datagram, pipe };

// Who makes the channel, relative to the process that starts the program.
enum class Maker {
    parent,              // the process that starts it: the window program's way
    other_process,       // another process of the same user hands it over
    parent_as_root,      // its parent, while still root, then becomes nobody
    other_user_process,  // a root process hands it over to a nobody process
};

struct Case {
    const char* name;
    Channel channel;
    Maker maker;
    bool served;
    int exit_status;  // the program's, once its channel is closed
};

std::ostream& operator<<(std::ostream& os, const Case& c) {
    return os << c.name;
}

// What the process that talks to the program saw.
struct Outcome {
    int end = -1;    // the program's wait status, -1 when it did not end within 10 s
    int reply = -1;  // bytes of the reply to the write, 0 for none
};

// Waits up to 10 s for `pid`; its wait status, -1 when it did not end (it is then killed).
int wait_for(pid_t pid) {
    for (int i = 0; i < 1000; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

pid_t start_helper(const std::string& dev_port, int input) {
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    std::string argument = helper::dev_port_option + dev_port;
    std::string path = helper_program;
    char* argv[] = {path.data(), argument.data(), nullptr};
    char* env[] = {nullptr};
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, env);
    ::posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// In a child of the test: makes the channel as `c` says, has the program started on it by the
// right process, writes 0x42 at 0x378 through it and reports what came back on `report`.
[[noreturn]] void play(const Case& c, const std::string& dev_port, int report) {
    const bool root_first =
        c.maker == Maker::parent_as_root || c.maker == Maker::other_user_process;
    if (!root_first && !panneau_test::become_nobody_if_root()) {
        ::_exit(120);
    }
    int pair[2];
    int made = -1;
    switch (c.channel) {
        case Channel::seqpacket:
            made = ::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair);
            break;
        case Channel::stream:
            made = ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair);
            break;
        case Channel::datagram:
            made = ::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, pair);
            break;
        case Channel::pipe:
            made = ::pipe2(pair, O_CLOEXEC);  // the program reads pair[1], this end writes
            std::swap(pair[0], pair[1]);
            break;
    }
    if (made != 0) {
        ::_exit(121);
    }
    if (c.maker == Maker::parent_as_root && !panneau_test::become_nobody_if_root()) {
        ::_exit(120);
    }
    pid_t helper_pid = -1;
    pid_t go_between = -1;
    if (c.maker == Maker::parent || c.maker == Maker::parent_as_root) {
        helper_pid = start_helper(dev_port, pair[1]);
    } else {
        // Another process starts the program on the channel this one made, and passes its wait
        // status on as its own exit status (a signal as 128 + its number).
        go_between = ::fork();
        if (go_between == 0) {
            ::close(pair[0]);
            if (c.maker == Maker::other_user_process && !panneau_test::become_nobody_if_root()) {
                ::_exit(120);
            }
            const pid_t pid = start_helper(dev_port, pair[1]);
            ::close(pair[1]);
            const int status = pid > 0 ? wait_for(pid) : -1;
            ::_exit(status < 0            ? 122
                    : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                          : WEXITSTATUS(status));
        }
    }
    ::close(pair[1]);
    const helper::Request write_{static_cast<std::uint8_t>(PortCall::SORTIE), 0x42, 0x378};
    if (c.channel == Channel::pipe) {
        ::signal(SIGPIPE, SIG_IGN);  // the program may have ended already
        const ssize_t written = ::write(pair[0], &write_, sizeof write_);
        (void)written;  // a pipe whose reader has gone: what the program did is the question
    } else {
        (void)::send(pair[0], &write_, sizeof write_, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    const auto replied = [&] {
        char bytes[256];
        const ssize_t n = ::recv(pair[0], bytes, sizeof bytes, MSG_DONTWAIT);
        return static_cast<int>(std::max<ssize_t>(n, 0));  // ECONNRESET, EAGAIN: none
    };
    Outcome outcome;
    const pid_t awaited = helper_pid > 0 ? helper_pid : go_between;
    if (c.served) {
        pollfd waiting{.fd = pair[0], .events = POLLIN, .revents = 0};
        outcome.reply = ::poll(&waiting, 1, 5000) > 0 ? replied() : 0;
        ::close(pair[0]);
        outcome.end = wait_for(awaited);
    } else {
        // A refused program ends by itself, its channel still open here.
        outcome.end = wait_for(awaited);
        outcome.reply = c.channel == Channel::pipe ? 0 : replied();
        ::close(pair[0]);
    }
    if (go_between > 0 && outcome.end >= 0 && WIFEXITED(outcome.end)) {
        // Back to the program's own wait status.
        const int code = WEXITSTATUS(outcome.end);
        outcome.end = code >= 128 ? code - 128 : code << 8;
    }
    const bool told =
        ::write(report, &outcome, sizeof outcome) == static_cast<ssize_t>(sizeof outcome);
    ::_exit(told ? 0 : 123);
}

class HelperChannel : public PortFile, public ::testing::WithParamInterface<Case> {};

TEST_P(HelperChannel, ServesOnlyTheSocketItsParentMadeUnderItsOwnUser) {
    const Case& c = GetParam();
    if ((c.maker == Maker::parent_as_root || c.maker == Maker::other_user_process) &&
        ::geteuid() != 0) {
        GTEST_SKIP() << "two users: run as root";
    }
    make();
    // Readable and writable by the program run as nobody.
    using fs::perms;
    fs::permissions(folder_, perms::owner_all | perms::group_read | perms::group_exec |
                                 perms::others_read | perms::others_exec);
    fs::permissions(path_, perms::owner_read | perms::owner_write | perms::group_read |
                               perms::group_write | perms::others_read | perms::others_write);
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    const pid_t player = ::fork();
    ASSERT_GE(player, 0);
    if (player == 0) {
        ::close(report[0]);
        play(c, path_, report[1]);
    }
    ::close(report[1]);
    Outcome outcome;
    const ssize_t got = ::read(report[0], &outcome, sizeof outcome);
    ::close(report[0]);
    int player_status = 0;
    ::waitpid(player, &player_status, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof outcome))
        << "the test's child ended " << player_status;

    ASSERT_GE(outcome.end, 0) << "the program did not end";
    EXPECT_TRUE(WIFEXITED(outcome.end)) << outcome.end;
    EXPECT_EQ(WEXITSTATUS(outcome.end), c.exit_status);
    if (c.served) {
        EXPECT_EQ(outcome.reply, static_cast<int>(sizeof(helper::Reply)));
        pending_bytes_[0x378] = 0x42;
    } else {
        EXPECT_EQ(outcome.reply, 0) << "a refused channel got a reply";
    }
    EXPECT_EQ(gaps(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, HelperChannel,
    ::testing::Values(Case{"MadeByItsParent", Channel::seqpacket, Maker::parent, true, 0},
                      Case{"HandedOverByAnotherProcess", Channel::seqpacket, Maker::other_process,
                           false, channel_exit},
                      Case{"MadeByItsParentUnderAnotherUser", Channel::seqpacket,
                           Maker::parent_as_root, false, channel_exit},
                      Case{"HandedOverByAnotherUsersProcess", Channel::seqpacket,
                           Maker::other_user_process, false, channel_exit},
                      Case{"StreamSocket", Channel::stream, Maker::parent, false, channel_exit},
                      Case{"DatagramSocket", Channel::datagram, Maker::parent, false, channel_exit},
                      Case{"Pipe", Channel::pipe, Maker::parent, false, usage_exit}),
    [](const ::testing::TestParamInfo<Case>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace panneau
