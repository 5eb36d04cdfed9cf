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
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "failure_of.hpp"
#include "fake_kernel.hpp"
#include "kernel_port_access.hpp"
#include "report_rule.hpp"
#include "shown_outputs.hpp"
#include "tty_serial_device.hpp"

extern char** environ;

namespace panneau {
namespace {

using panneau_test::failure_of;

constexpr std::int16_t com1_mcr = 0x3FC;
constexpr std::int16_t com1_msr = 0x3FE;

// Starts `argv` with `environment` added to this process's; its standard input from
// `input` and output to `output` (-1: this process's).
pid_t start(std::vector<std::string> argv, const std::vector<std::string>& environment,
            int input = -1, int output = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0) {
        posix_spawn_file_actions_adddup2(&actions, input, 0);
    }
    if (output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output, 1);
    }
    std::vector<std::string> env_texts = environment;
    for (char** e = environ; *e != nullptr; ++e) {
        env_texts.emplace_back(*e);
    }
    std::vector<char*> args;
    for (std::string& a : argv) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    std::vector<char*> env;
    for (std::string& e : env_texts) {
        env.push_back(e.data());
    }
    env.push_back(nullptr);
    pid_t pid = -1;
    const int e = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (e != 0) {
        ADD_FAILURE() << "posix_spawn " << argv[0] << ": " << e;
        return -1;
    }
    return pid;
}

void stop(pid_t& pid) {
    if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
}

// The test's pyserial server: started on a free port of `host` (or the one given), stopped at
// the end.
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
        pid_ = start({"/usr/bin/python3", PANNEAU_RFC2217_SERVER, "--mode=" + mode,
                      "--host=" + host, "--port=" + std::to_string(port_)},
                     {}, to_server[0], from_server[1]);
        ::close(to_server[0]);
        ::close(from_server[1]);
        input_ = to_server[1];
        FILE* out = ::fdopen(from_server[0], "r");
        if (pid_ < 0 || std::fscanf(out, "%d", &port) != 1) {
            ADD_FAILURE() << "the server gave no port";
        }
        std::fclose(out);
    }
    ~TestServer() {
        if (input_ >= 0) {
            ::close(input_);
        }
        stop(pid_);
    }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    std::string url(const std::string& host = "127.0.0.1") const {
        return "rfc2217://" + host + ":" + std::to_string(port);
    }

    int port = 0;

private:
    pid_t pid_ = -1;
    int input_ = -1;
};

// A port of `family`'s loopback address nobody listens on: bound, then closed again.
int free_port(int family = AF_INET) {
    const int s = ::socket(family, SOCK_STREAM, 0);
    sockaddr_storage a{};
    socklen_t size = 0;
    if (family == AF_INET6) {
        auto& a6 = reinterpret_cast<sockaddr_in6&>(a);
        a6.sin6_family = AF_INET6;
        a6.sin6_addr = in6addr_loopback;
        size = sizeof a6;
    } else {
        auto& a4 = reinterpret_cast<sockaddr_in&>(a);
        a4.sin_family = AF_INET;
        a4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        size = sizeof a4;
    }
    const bool bound = s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&a), size) == 0 &&
                       ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &size) == 0;
    if (s >= 0) {
        ::close(s);
    }
    if (!bound) {
        return 0;
    }
    return ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(a).sin6_port
                                    : reinterpret_cast<sockaddr_in&>(a).sin_port);
}

// A folder of the test's own, removed at the end.
struct Folder {
    Folder() {
        std::string pattern = ::testing::TempDir() + "panneau-remote-XXXXXX";
        path = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string{};
    }
    ~Folder() { std::filesystem::remove_all(path); }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::string path;
};

void write_file(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// Runs a command of the shell; true when it ended with status 0.
bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// A key and a self-signed certificate for 127.0.0.1 and ::1, made by the openssl program.
void make_certificate(const std::string& key, const std::string& certificate) {
    ASSERT_TRUE(
        run("openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=panneau-test "
            "-addext subjectAltName=IP:127.0.0.1,IP:::1 -keyout " +
            key + " -out " + certificate + " 2>/dev/null"));
}

// Debian's ser2net (taken from its package by tools/install-deps.sh, never installed as a
// service), on a configuration of the test's own: one port on `host`, its serial device a
// pseudo-terminal answered by the preloaded stand-in of the tty driver with the serial loopback
// plug. With `tls`, its accepter is ssl, with a certificate the test makes.
class Ser2net {
public:
    Ser2net(const std::string& host, bool tls) {
        if (::access(PANNEAU_SER2NET, X_OK) != 0 || std::string(PANNEAU_FAKE_DEVICES).empty()) {
            return;
        }
        port = free_port(host == "::1" ? AF_INET6 : AF_INET);
        // Named after its port: ser2net locks a device by its name (uucp lock files).
        const std::string device = folder_.path + "/ttyFAKE" + std::to_string(port);
        std::string accepter = "telnet(rfc2217),";
        if (tls) {
            make_certificate(folder_.path + "/key.pem", certificate());
            accepter += "ssl(key=" + folder_.path + "/key.pem,cert=" + certificate() + "),";
        }
        accepter += "tcp," + host + "," + std::to_string(port);
        const std::string configuration = folder_.path + "/ser2net.yaml";
        write_file(configuration, "connection: &c1\n  accepter: " + accepter +
                                      "\n  connector: serialdev," + device +
                                      ",9600n81,local,dtr=off,rts=off\n");
        pid_ = start({PANNEAU_SER2NET, "-d", "-n", "-c", configuration},
                     {"LD_PRELOAD=" PANNEAU_FAKE_DEVICES, "PANNEAU_FAKE_SERIAL=" + device});
        // Ready once it listens.
        for (int i = 0; i < 250 && !listening(host); ++i) {
            ::usleep(20'000);
        }
    }
    ~Ser2net() { stop(pid_); }
    Ser2net(const Ser2net&) = delete;
    Ser2net& operator=(const Ser2net&) = delete;

    bool running() const { return pid_ > 0; }
    std::string url(bool tls, const std::string& host) const {
        return std::string(tls ? "rfc2217s://" : "rfc2217://") + host + ":" + std::to_string(port);
    }
    std::string certificate() const { return folder_.path + "/cert.pem"; }

    int port = 0;

private:
    bool listening(const std::string& host) const {
        return run("ss -Hltn 'sport = :" + std::to_string(port) + "' | grep -q -F '" +
                   (host == "::1" ? std::string("[::1]") : host) + "'");
    }

    Folder folder_;
    pid_t pid_ = -1;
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
    if (free_port(AF_INET6) == 0) {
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
    ::testing::Values(
        MisbehaviourCase{"Silent", "silent", true, FailureKind::no_answer},
        MisbehaviourCase{"Garbage", "garbage", false, FailureKind::remote_not_rfc2217},
        MisbehaviourCase{"ClosesAtOnce", "close", true, FailureKind::remote_dropped},
        MisbehaviourCase{"RefusesComPortOption", "refuse", false, FailureKind::remote_not_rfc2217},
        MisbehaviourCase{"NeverAnswersACommand", "mute", true, FailureKind::no_answer},
        MisbehaviourCase{"NeverAnswersARead", "mute", false, FailureKind::no_answer}),
    [](const auto& row) { return row.param.name; });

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

struct Ser2netCase {
    std::string name;
    std::string host;  // as ser2net listens
    std::string url_host;
    bool tls;
};

void PrintTo(const Ser2netCase& c, std::ostream* os) {
    *os << c.name;
}

class Ser2netPort : public ::testing::TestWithParam<Ser2netCase> {};

TEST_P(Ser2netPort, DtrAndRtsGoOutAndTheLoopbackPlugBringsThemBack) {
    const Ser2netCase& c = GetParam();
    if (c.host == "::1" && free_port(AF_INET6) == 0) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    Ser2net server(c.host, c.tls);
    if (!server.running()) {
        GTEST_SKIP() << PANNEAU_SER2NET << " is missing: run tools/install-deps.sh";
    }
    Remote r(server.url(c.tls, c.url_host), {.ca_file = c.tls ? server.certificate() : ""});
    EXPECT_EQ(r.acquisition(), levels_for(0));
    for (const std::uint8_t mcr : {0x01, 0x03, 0x02, 0x00}) {
        r.access.SORTIE(mcr, com1_mcr);
        // ser2net answers with the lines as it last polled them, about once a second: the plug's
        // answer shows within a few acquisitions.
        Levels seen{};
        for (int i = 0; i < 40 && seen != levels_for(mcr); ++i) {
            ::usleep(i == 0 ? 0 : 100'000);
            seen = r.acquisition();
        }
        EXPECT_EQ(seen, levels_for(mcr)) << "after SORTIE " << int(mcr);
    }
}

INSTANTIATE_TEST_SUITE_P(Ser2net, Ser2netPort,
                         ::testing::Values(Ser2netCase{"Ipv4", "127.0.0.1", "127.0.0.1", false},
                                           Ser2netCase{"Ipv6", "::1", "[::1]", false},
                                           Ser2netCase{"Tls", "127.0.0.1", "127.0.0.1", true},
                                           Ser2netCase{"TlsIpv6", "::1", "[::1]", true}),
                         [](const auto& row) { return row.param.name; });

// A certificate signed by nobody the client trusts: the system's store, or another certificate
// given as the authority; and a certificate for another address. Each is refused, never
// followed by plain text.
TEST(Ser2netTls, ACertificateTheClientCannotTrustIsRefused) {
    Ser2net server("127.0.0.1", true);
    if (!server.running()) {
        GTEST_SKIP() << PANNEAU_SER2NET << " is missing: run tools/install-deps.sh";
    }
    Folder other;
    make_certificate(other.path + "/key.pem", other.path + "/cert.pem");
    for (const std::string& ca : {std::string{}, other.path + "/cert.pem"}) {
        Remote r(server.url(true, "127.0.0.1"), {.ca_file = ca});
        const Failure f = failure_of([&] { r.access.SORTIE(0x01, com1_mcr); });
        EXPECT_EQ(f.kind, FailureKind::remote_tls) << summary(f);
        EXPECT_NE(f.text.find("certificat"), std::string::npos) << f.text;
    }
    // The right authority, but the server named by another address than its certificate's.
    Remote r("rfc2217s://localhost:" + std::to_string(server.port),
             {.ca_file = server.certificate()});
    EXPECT_EQ(failure_of([&] { r.access.SORTIE(0x01, com1_mcr); }).kind, FailureKind::remote_tls);
}

TEST(RemotePort, TlsToAPlainServerFailsAndNeverFallsBackToPlainText) {
    TestServer server("serve");
    Remote r("rfc2217s://127.0.0.1:" + std::to_string(server.port));
    const Failure f = failure_of([&] { r.access.SORTIE(0x01, com1_mcr); });
    EXPECT_EQ(f.kind, FailureKind::remote_tls) << summary(f);
}

// A remote port is no file: neither the line access nor the serial device opens anything for it,
// and the serial device's opening counts as done.
TEST(RemotePort, NoFileIsOpenedForIt) {
    TestServer server("serve");
    panneau_test::FakeKernel kernel;
    ReportRule rule;
    KernelPortAccess access({server.url(), "", ""}, {"", "", ""}, rule, kernel);
    TtySerialDevice MSComm1(serial_port_paths({server.url(), "", ""}), &rule, kernel);
    MSComm1.set_PortOpen(true);
    access.SORTIE(0x01, com1_mcr);
    EXPECT_EQ(access.CTS(com1_msr), 1);
    EXPECT_EQ(access.DSR(com1_msr), 0);
    EXPECT_EQ(kernel.openings(server.url()), 0);
    EXPECT_TRUE(kernel.ioctls().empty());
}

TEST(RemotePort, AMalformedUrlReachesNothing) {
    Remote r("rfc2217://[::1:2000");
    EXPECT_EQ(failure_of([&] { r.access.CTS(com1_msr); }).kind, FailureKind::remote_unreachable);
}

}  // namespace
}  // namespace panneau
