// Remote serial ports through the kernel backend, against real RFC 2217 servers started by the
// test on the loopback interface: pyserial's port manager over a fake serial port with the
// serial loopback plug, and servers that misbehave on purpose (tests/io/rfc2217_server.py).

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "failure_of.hpp"
#include "kernel_port_access.hpp"
#include "report_rule.hpp"
#include "shown_outputs.hpp"

extern char** environ;

namespace panneau {
namespace {

using panneau_test::failure_of;

constexpr std::int16_t com1_mcr = 0x3FC;
constexpr std::int16_t com1_msr = 0x3FE;

// The test's server: started on a free port of `host` (or the one given), stopped at the end.
class TestServer {
public:
    explicit TestServer(const std::string& mode, const std::string& host = "127.0.0.1",
                        int port_ = 0) {
        int to_server[2];
        int from_server[2];
        if (::pipe2(to_server, O_CLOEXEC) != 0 || ::pipe2(from_server, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_server[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from_server[1], 1);
        std::string mode_ = "--mode=" + mode;
        std::string host_ = "--host=" + host;
        std::string port_text = "--port=" + std::to_string(port_);
        std::vector<char*> argv{const_cast<char*>("/usr/bin/python3"),
                                const_cast<char*>(PANNEAU_RFC2217_SERVER), mode_.data(),
                                host_.data(), port_text.data(), nullptr};
        const int e = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(to_server[0]);
        ::close(from_server[1]);
        input_ = to_server[1];
        if (e != 0) {
            ADD_FAILURE() << "posix_spawn: " << e;
            pid_ = -1;
            ::close(from_server[0]);
            return;
        }
        FILE* out = ::fdopen(from_server[0], "r");
        if (std::fscanf(out, "%d", &port) != 1) {
            ADD_FAILURE() << "the server gave no port";
        }
        std::fclose(out);
    }
    ~TestServer() { stop(); }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    void stop() {
        if (input_ >= 0) {
            ::close(input_);
            input_ = -1;
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }
    std::string url(const std::string& host = "127.0.0.1") const {
        return "rfc2217://" + host + ":" + std::to_string(port);
    }

    int port = 0;

private:
    pid_t pid_ = -1;
    int input_ = -1;
};

// COM1 on `url`, the other ports on nothing.
struct Remote {
    explicit Remote(const std::string& url, RemoteSettings settings = {})
        : access({url, "", ""}, {"", "", ""}, rule) {
        access.remote_settings(std::move(settings));
        access.keep_outputs(shown);
    }
    // The four levels CTS, DSR, RI, DCD (0: asserted) of one acquisition.
    std::array<std::uint8_t, 4> acquisition() {
        return {access.CTS(com1_msr), access.DSR(com1_msr), access.RI(com1_msr),
                access.DCD(com1_msr)};
    }
    ReportRule rule;
    ShownOutputs shown;
    KernelPortAccess access;
};

using Levels = std::array<std::uint8_t, 4>;

// The loopback plug: RTS -> CTS; DTR -> DSR, DCD, RI.
constexpr Levels levels_for(std::uint8_t mcr) {
    const std::uint8_t dtr = (mcr & 1) != 0 ? 0 : 1;
    return {static_cast<std::uint8_t>((mcr & 2) != 0 ? 0 : 1), dtr, dtr, dtr};
}

class ServedBy : public ::testing::TestWithParam<std::string> {};

TEST_P(ServedBy, DtrAndRtsGoOutAndTheLoopbackPlugBringsThemBack) {
    TestServer server(GetParam());
    Remote r(server.url());
    EXPECT_EQ(r.acquisition(), levels_for(0));
    for (const std::uint8_t mcr : {0x01, 0x03, 0x02, 0x00, 0x01}) {
        r.access.SORTIE(mcr, com1_mcr);
        EXPECT_EQ(r.acquisition(), levels_for(mcr)) << "after SORTIE " << int(mcr);
    }
}

// "chatty": the server also sends port data (escaped 0xFF included) and offers options the client
// refuses.
INSTANTIATE_TEST_SUITE_P(Pyserial, ServedBy, ::testing::Values("serve", "chatty"));

TEST(RemotePort, Ipv6LoopbackInBrackets) {
    const int probe = ::socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 a{.sin6_family = AF_INET6, .sin6_port = 0, .sin6_flowinfo = 0,
                   .sin6_addr = in6addr_loopback, .sin6_scope_id = 0};
    const bool ipv6 = probe >= 0 && ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (probe >= 0) {
        ::close(probe);
    }
    if (!ipv6) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    TestServer server("serve", "::1");
    Remote r(server.url("[::1]"));
    r.access.SORTIE(0x01, com1_mcr);
    EXPECT_EQ(r.acquisition(), levels_for(0x01));
}

TEST(RemotePort, ANewConnectionPutsDtrAndRtsBackAsTheSwitchesShow) {
    TestServer server("serve");
    Remote r(server.url());
    std::vector<std::string> restored;
    r.shown.restored = [&restored](const std::string& line) { restored.push_back(line); };
    r.shown.show(com1_mcr, 0x02);
    // A read is the first operation: the connection is made, RTS raised, before the read.
    EXPECT_EQ(r.acquisition(), levels_for(0x02));
    EXPECT_EQ(restored, std::vector<std::string>{"SORTIE(0x02, 0x3FC) : rétablissement après "
                                                 "l'ouverture"});
}

// ---- failures ----

struct MisbehaviourCase {
    std::string name;
    std::string mode;
    bool write;  // the operation tried: SORTIE, else CTS
    FailureKind kind;
};

void PrintTo(const MisbehaviourCase& c, std::ostream* os) {
    *os << c.name;
}

class Misbehaving : public ::testing::TestWithParam<MisbehaviourCase> {};

// Each fails within its bound, with its reason, told once; the connection is closed and the next
// operation tries again.
TEST_P(Misbehaving, FailsWithItsReasonToldOnce) {
    const MisbehaviourCase& c = GetParam();
    TestServer server(c.mode);
    Remote r(server.url(), {.bound = std::chrono::milliseconds(300)});
    const auto operation = [&] {
        if (c.write) {
            r.access.SORTIE(0x01, com1_mcr);
        } else {
            r.access.CTS(com1_msr);
        }
    };
    const Failure first = failure_of(operation);
    EXPECT_EQ(first.kind, c.kind) << summary(first);
    EXPECT_EQ(first.device, server.url());
    EXPECT_EQ(first.call, c.write ? PortCall::SORTIE : PortCall::CTS);
    EXPECT_TRUE(first.to_report);
    const Failure again = failure_of(operation);
    EXPECT_EQ(again.kind, c.kind);
    EXPECT_FALSE(again.to_report);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, Misbehaving,
    ::testing::Values(MisbehaviourCase{"Silent", "silent", true, FailureKind::no_answer},
                      MisbehaviourCase{"Garbage", "garbage", false,
                                       FailureKind::remote_not_rfc2217},
                      MisbehaviourCase{"ClosesAtOnce", "close", true, FailureKind::remote_dropped},
                      MisbehaviourCase{"RefusesComPortOption", "refuse", false,
                                       FailureKind::remote_not_rfc2217},
                      MisbehaviourCase{"NeverAnswersACommand", "mute", true,
                                       FailureKind::no_answer},
                      MisbehaviourCase{"NeverAnswersARead", "mute", false,
                                       FailureKind::no_answer}),
    [](const auto& row) { return row.param.name; });

// A port nobody listens on: bound, then closed again.
int free_port() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t size = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size);
    ::close(s);
    return ntohs(a.sin_port);
}

TEST(RemotePort, AServerStoppedIsToldOnceAndTakenUpAgainWhenItIsBack) {
    auto server = std::make_unique<TestServer>("serve");
    const int port = server->port;
    Remote r(server->url());
    r.access.SORTIE(0x01, com1_mcr);
    server.reset();
    // The dropped connection is made again within the operation: nobody listens now.
    const Failure down = failure_of([&] { r.access.SORTIE(0x00, com1_mcr); });
    EXPECT_EQ(down.kind, FailureKind::remote_refused) << summary(down);
    EXPECT_TRUE(down.to_report);
    EXPECT_FALSE(failure_of([&] { r.access.CTS(com1_msr); }).to_report);
    server = std::make_unique<TestServer>("serve", "127.0.0.1", port);
    // Back: the new connection puts DTR back as the switches show (here: nothing shown, off),
    // then the read works.
    r.access.SORTIE(0x01, com1_mcr);
    EXPECT_EQ(r.acquisition(), levels_for(0x01));
    // Having worked, the next failure is told again.
    server.reset();
    EXPECT_TRUE(failure_of([&] { r.access.SORTIE(0x00, com1_mcr); }).to_report);
}

TEST(RemotePort, NobodyListening) {
    const std::string url = "rfc2217://127.0.0.1:" + std::to_string(free_port());
    Remote r(url);
    const Failure f = failure_of([&] { r.access.SORTIE(0x01, com1_mcr); });
    EXPECT_EQ(f.kind, FailureKind::remote_refused);
    EXPECT_EQ(f.device, url);
}

TEST(RemotePort, AStateThatDoesNotComeInTimeIsTheLastOneKnownAndSaidToBeOld) {
    TestServer server("stale");
    Remote r(server.url(), {.bound = std::chrono::milliseconds(300)});
    std::vector<Failure> told;
    r.access.stale_state = [&told](const Failure& f) { told.push_back(f); };
    // The server's one state: CTS and DSR.
    EXPECT_EQ(r.acquisition(), (Levels{0, 0, 1, 1}));
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(r.acquisition(), (Levels{0, 0, 1, 1}));
    EXPECT_EQ(r.acquisition(), (Levels{0, 0, 1, 1}));
    ASSERT_EQ(told.size(), 1U);
    EXPECT_EQ(told[0].kind, FailureKind::remote_stale);
    EXPECT_EQ(told[0].device, server.url());
}

TEST(RemotePort, TlsToAPlainServerFailsAndNeverFallsBackToPlainText) {
    TestServer server("serve");
    Remote r("rfc2217s://127.0.0.1:" + std::to_string(server.port));
    const Failure f = failure_of([&] { r.access.SORTIE(0x01, com1_mcr); });
    EXPECT_EQ(f.kind, FailureKind::remote_tls) << summary(f);
}

TEST(RemotePort, AMalformedUrlReachesNothing) {
    Remote r("rfc2217://[::1:2000");
    EXPECT_EQ(failure_of([&] { r.access.CTS(com1_msr); }).kind, FailureKind::remote_unreachable);
}

}  // namespace
}  // namespace panneau
