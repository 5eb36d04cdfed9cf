// A remote serial port's round trips, against an RFC 2217 server (bench/remote.sh starts ser2net
// on 127.0.0.1 for it):
// - DTR: one SORTIE(COM1 + 4) through the kernel backend, DTR flipped each time (two SET-CONTROL
//   commands, both answered);
// - acquisition: the four line reads of an "Acquisition" (one request for the state, answered);
// each beside the same exchange made by a bare client that only sends the bytes and waits for the
// answer: the server's own answer time. The panel's added time is the difference of the medians.
// Usage: panneau_remote_bench URL [ROUNDS]

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "input_lamps.hpp"
#include "kernel_port_access.hpp"
#include "report_rule.hpp"
#include "rfc2217.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// Microseconds of each of `rounds` calls of `step`, after a few to warm up.
std::vector<double> timed(int rounds, const std::function<void(int)>& step) {
    for (int i = 0; i < 5; ++i) {
        step(i);
    }
    std::vector<double> us;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        step(i);
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return us;
}

// The least a client can do: the bytes out, then read until the answers are in.
class BareClient {
public:
    explicit BareClient(const panneau::RemoteUrl& url) {
        addrinfo hints{};
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(url.host.c_str(), std::to_string(url.port).c_str(), &hints, &found) != 0) {
            std::fprintf(stderr, "bench: %s not found\n", url.host.c_str());
            std::exit(1);
        }
        fd_ = socket(found->ai_family, SOCK_STREAM, 0);
        if (connect(fd_, found->ai_addr, found->ai_addrlen) != 0) {
            std::perror("bench: connect");
            std::exit(1);
        }
        freeaddrinfo(found);
        const int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        exchange(panneau::opening_requests(), [this] {
            return negotiation_.com_port() != panneau::TelnetNegotiation::ComPort::asked;
        });
    }
    ~BareClient() { close(fd_); }
    BareClient(const BareClient&) = delete;
    BareClient& operator=(const BareClient&) = delete;

    void exchange(const std::vector<std::uint8_t>& bytes, const std::function<bool()>& done) {
        if (send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(bytes.size())) {
            std::perror("bench: send");
            std::exit(1);
        }
        std::array<std::uint8_t, 512> buffer{};
        while (!done()) {
            // As the panel does: no delayed acknowledgement holding the server's next piece.
            const int one = 1;
            setsockopt(fd_, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
            const ssize_t n = recv(fd_, buffer.data(), buffer.size(), 0);
            if (n <= 0) {
                std::fprintf(stderr, "bench: the server closed the connection\n");
                std::exit(1);
            }
            for (const auto& e :
                 reader_.feed(std::span(buffer.data(), static_cast<std::size_t>(n)))) {
                if (e.kind == panneau::TelnetEvent::Kind::negotiation) {
                    const auto reply = negotiation_.answer(e.byte, e.option);
                    send(fd_, reply.data(), reply.size(), MSG_NOSIGNAL);
                } else if (const auto a = panneau::server_answer(e)) {
                    ++(a->command == panneau::comport::SET_CONTROL ? controls : notifications);
                }
            }
        }
    }

    unsigned controls = 0;
    unsigned notifications = 0;

private:
    int fd_ = -1;
    panneau::TelnetReader reader_;
    panneau::TelnetNegotiation negotiation_;
};

void report(const char* what, const std::vector<double>& panel, const std::vector<double>& bare) {
    std::printf(
        "%-12s panel: median %7.1f us, p99 %7.1f us | server alone: median %7.1f us, "
        "p99 %7.1f us | added by the panel: %6.1f us\n",
        what, percentile(panel, 0.5), percentile(panel, 0.99), percentile(bare, 0.5),
        percentile(bare, 0.99), percentile(panel, 0.5) - percentile(bare, 0.5));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || !panneau::parse_remote_url(argv[1])) {
        std::fprintf(stderr, "usage: panneau_remote_bench rfc2217://HOST:PORT [ROUNDS]\n");
        return 2;
    }
    const std::string url = argv[1];
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 1000;
    constexpr std::int16_t mcr = 0x3FC;
    constexpr std::int16_t msr = 0x3FE;

    std::vector<double> panel_dtr;
    std::vector<double> panel_acquisition;
    {
        panneau::ReportRule rule;
        panneau::KernelPortAccess access({url, "", ""}, {"", "", ""}, rule);
        panel_dtr =
            timed(rounds, [&](int i) { access.SORTIE(static_cast<std::uint8_t>(i & 1), mcr); });
        panel_acquisition = timed(rounds, [&](int) { panneau::serial_lamps(access, msr); });
    }
    // ser2net serves one connection at a time: the bare client comes after the panel's, once the
    // server has ended that session (it refuses a connection while it closes the last one).
    usleep(1'000'000);
    BareClient bare(*panneau::parse_remote_url(url));
    const auto bare_dtr = timed(rounds, [&](int i) {
        const auto values = panneau::control_values(static_cast<std::uint8_t>(i & 1));
        auto bytes = panneau::subnegotiation(panneau::comport::SET_CONTROL, {&values[0], 1});
        const auto rts = panneau::subnegotiation(panneau::comport::SET_CONTROL, {&values[1], 1});
        bytes.insert(bytes.end(), rts.begin(), rts.end());
        const unsigned expected = bare.controls + 2;
        bare.exchange(bytes, [&] { return bare.controls >= expected; });
    });
    const std::array<std::uint8_t, 1> mask{panneau::comport::lines_mask};
    const auto bare_acquisition = timed(rounds, [&](int) {
        auto bytes = panneau::subnegotiation(panneau::comport::SET_MODEMSTATE_MASK, mask);
        const auto request = panneau::subnegotiation(panneau::comport::NOTIFY_MODEMSTATE, {});
        bytes.insert(bytes.end(), request.begin(), request.end());
        const unsigned expected = bare.notifications + 1;
        bare.exchange(bytes, [&] { return bare.notifications >= expected; });
    });
    std::printf("%s, %d rounds each\n", url.c_str(), rounds);
    report("DTR", panel_dtr, bare_dtr);
    report("acquisition", panel_acquisition, bare_acquisition);
    return 0;
}
