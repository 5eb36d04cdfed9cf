/*
 * Talks to a serial port on another machine over TCP, optionally through TLS with OpenSSL, using
 * the Telnet COM-port option (RFC 2217). A link opens on the first set_lines or lines call without
 * one: open_link resolves the host, connects without blocking, runs the TLS handshake, then asks
 * for the COM-port option and waits for the server's verdict. send and pump do all I/O on the
 * non-blocking socket against one deadline per call, waiting with poll; pump feeds incoming bytes
 * to the Telnet reader, answers option negotiation and counts control answers and modem-state
 * notifications, which callers wait on. Every failure closes the link and throws PortAccessError,
 * so the next call reconnects.
 */
#include "remote_port.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "retry_on_eintr.hpp"

namespace panneau {

namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left before the deadline, or 0 once it has passed; as poll's timeout, 0 makes poll
// return at once.
int remaining_ms(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `fd` until the deadline; false when it passed first.
bool wait_for(int fd, short events, Clock::time_point deadline) {
    // A poll timeout with time still left loops with a fresh remaining time; only a timeout at 0
    // ends the wait.
    for (;;) {
        pollfd p{.fd = fd, .events = events, .revents = 0};
        const int left = remaining_ms(deadline);
        const int n = retry_on_eintr([&] { return ::poll(&p, 1, left); });
        if (n != 0) {
            return true;  // ready, or an error the next call reports
        }
        if (left == 0) {
            return false;
        }
    }
}

// OpenSSL's last reason, in its own words.
std::string tls_reason(const SSL* ssl) {
    if (ssl != nullptr) {
        // A failed certificate check is told first, in OpenSSL's words for its verify code.
        const long verified = SSL_get_verify_result(ssl);
        if (verified != X509_V_OK) {
            return std::string("certificat refusé : ") + X509_verify_cert_error_string(verified);
        }
    }
    // Takes the oldest queued error only, then empties the queue so the next TLS call starts
    // clean.
    const unsigned long e = ERR_get_error();
    ERR_clear_error();
    if (e == 0) {
        return "la négociation TLS a échoué";
    }
    std::array<char, 256> text{};
    ERR_error_string_n(e, text.data(), text.size());
    return text.data();
}

// A server that writes its answers in pieces without TCP_NODELAY (ser2net) holds the second until
// the first is acknowledged: acknowledge at once rather than after the delayed-ACK timer (40 ms).
// The kernel turns quick acknowledgements off again by itself, so before each read.
void quick_acknowledgement(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
}

// OpenSSL writes with write(), which raises SIGPIPE on a connection the server has closed: this
// thread holds the signal back around each TLS call, and takes away the one the call raised.
class SigpipeHeld {
public:
    // Notes whether SIGPIPE was already pending before blocking it, so the destructor takes away
    // only one raised during the TLS call.
    SigpipeHeld() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        was_pending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
    }
    ~SigpipeHeld() {
        sigset_t pending;
        sigpending(&pending);
        // A zero timeout makes sigtimedwait take the pending SIGPIPE without waiting; taken before
        // the old mask comes back, it is never delivered.
        if (!was_pending_ && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{};
            retry_on_eintr([this, &now] { return sigtimedwait(&pipe_, nullptr, &now); });
        }
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

private:
    sigset_t pipe_{};
    sigset_t before_{};
    bool was_pending_ = false;
};

// Chooses, in open_link, between checking the certificate against an IP address and sending SNI
// with a host-name check.
bool numeric_address(const std::string& host) {
    in6_addr a6{};
    in_addr a4{};
    return ::inet_pton(AF_INET, host.c_str(), &a4) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), &a6) == 1;
}

}  // namespace

// One open connection and its Telnet state.
struct RemotePort::Link {
    // Link owns fd, context and ssl; the destructor frees them in reverse order of creation, and
    // -1 or null means not made yet.
    int fd = -1;
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    TelnetReader reader;
    TelnetNegotiation negotiation;
    // Tells a silent server (no_answer) from one that speaks something other than RFC 2217.
    bool heard = false;  // the server has sent something
    // Raised by pump; callers compare them with a value taken before sending, to know their answer
    // has come.
    unsigned control_answers = 0;
    unsigned notifications = 0;

    ~Link() {
        if (ssl != nullptr) {
            SSL_free(ssl);
        }
        if (context != nullptr) {
            SSL_CTX_free(context);
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

RemotePort::RemotePort(std::string url, RemoteSettings settings)
    : url_(std::move(url)), parts_(parse_remote_url(url_)), settings_(std::move(settings)) {}

RemotePort::~RemotePort() = default;

// Dropping the link closes the socket and frees TLS; the next set_lines or lines opens a new one.
void RemotePort::close() {
    link_.reset();
}

Failure RemotePort::at(PortCall call, std::int16_t address) const {
    return Failure{.call = call, .address = address, .device = url_};
}

// Every failure passes here, so a half-opened or broken link never stays in link_.
void RemotePort::fail(Failure f) {
    close();
    throw PortAccessError(std::move(f));
}

// Does nothing and gives false when a link is already open.
bool RemotePort::connect(PortCall call, std::int16_t address) {
    if (link_) {
        return false;
    }
    open_link(call, address, Clock::now() + settings_.bound);
    return true;
}

void RemotePort::open_link(PortCall call, std::int16_t address, Deadline deadline) {
    Failure f = at(call, address);
    // parts_ is empty when the URL did not parse; fail throws, so nothing below runs without it.
    if (!parts_) {
        f.kind = FailureKind::remote_unreachable;
        f.text = "adresse mal formée (rfc2217://HÔTE:PORT ou rfc2217s://HÔTE:PORT)";
        fail(std::move(f));
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(parts_->port);
    if (const int e = ::getaddrinfo(parts_->host.c_str(), service.c_str(), &hints, &found);
        e != 0) {
        f.kind = FailureKind::remote_unreachable;
        // errno holds the reason only for EAI_SYSTEM; other codes get getaddrinfo's own text.
        f.errnum = e == EAI_SYSTEM ? errno : 0;
        f.text = e == EAI_SYSTEM ? std::string{} : std::string(::gai_strerror(e));
        fail(std::move(f));
    }
    auto link = std::make_unique<Link>();
    // Addresses are tried in turn until one connects, all under the one deadline; errnum keeps the
    // last address's reason, e.g. two addresses both refusing give ECONNREFUSED and so
    // remote_refused.
    int errnum = ETIMEDOUT;
    for (const addrinfo* a = found; a != nullptr && link->fd < 0; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            errnum = errno;
            continue;
        }
        // On the non-blocking socket connect normally gives EINPROGRESS; once the socket is
        // writable, SO_ERROR holds the connect's result.
        int e = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        if (e == EINPROGRESS) {
            if (wait_for(fd, POLLOUT, deadline)) {
                socklen_t size = sizeof e;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &e, &size);
            } else {
                e = ETIMEDOUT;
            }
        }
        if (e == 0) {
            link->fd = fd;
        } else {
            errnum = e;
            ::close(fd);
        }
    }
    ::freeaddrinfo(found);
    if (link->fd < 0) {
        f.kind =
            errnum == ECONNREFUSED ? FailureKind::remote_refused : FailureKind::remote_unreachable;
        f.errnum = errnum;
        fail(std::move(f));
    }
    // Each command is a few bytes, answered at once: no waiting to fill a segment.
    const int one = 1;
    ::setsockopt(link->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // link_ is set before TLS and the opening requests, since send and pump work through link_ and
    // fail must close this socket.
    link_ = std::move(link);
    Link& k = *link_;

    if (parts_->tls) {
        f.kind = FailureKind::remote_tls;
        k.context = SSL_CTX_new(TLS_client_method());
        if (k.context == nullptr) {
            f.text = tls_reason(nullptr);
            fail(std::move(f));
        }
        // SSL_VERIFY_PEER makes the handshake fail on a certificate that does not verify against
        // the trust store loaded below.
        SSL_CTX_set_verify(k.context, SSL_VERIFY_PEER, nullptr);
        const bool store =
            settings_.ca_file.empty()
                ? SSL_CTX_set_default_verify_paths(k.context) == 1
                : SSL_CTX_load_verify_locations(k.context, settings_.ca_file.c_str(), nullptr) == 1;
        if (!store) {
            f.text = "certificats de confiance illisibles (" +
                     (settings_.ca_file.empty() ? std::string("magasin du système")
                                                : settings_.ca_file) +
                     ") : " + tls_reason(nullptr);
            fail(std::move(f));
        }
        k.ssl = SSL_new(k.context);
        SSL_set_fd(k.ssl, k.fd);
        // A numeric host is checked against the certificate's IP addresses; a name is sent as SNI
        // and checked against its host names.
        if (numeric_address(parts_->host)) {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(k.ssl), parts_->host.c_str());
        } else {
            SSL_set_tlsext_host_name(k.ssl, parts_->host.c_str());
            SSL_set1_host(k.ssl, parts_->host.c_str());
        }
        // On the non-blocking socket, WANT_READ or WANT_WRITE waits for the socket and tries
        // again; any other error ends the handshake.
        for (;;) {
            ERR_clear_error();
            const int r = [&k] {
                const SigpipeHeld held;
                return SSL_connect(k.ssl);
            }();
            if (r == 1) {
                break;
            }
            const int why = SSL_get_error(k.ssl, r);
            const short events = why == SSL_ERROR_WANT_READ    ? POLLIN
                                 : why == SSL_ERROR_WANT_WRITE ? POLLOUT
                                                               : 0;
            if (events == 0) {
                f.errnum = why == SSL_ERROR_SYSCALL ? errno : 0;
                f.text = tls_reason(k.ssl);
                fail(std::move(f));
            }
            if (!wait_for(k.fd, events, deadline)) {
                f.kind = FailureKind::no_answer;
                f.text = "négociation TLS";
                fail(std::move(f));
            }
        }
    }

    // here starts from a fresh Failure, with no kind left from the TLS steps; send and pump set
    // their own kinds.
    const Failure here = at(call, address);
    send(opening_requests(), here, deadline);
    // Reads until the server agrees to or refuses the COM-port option, answering other negotiation
    // on the way.
    const bool settled =
        pump([&k] { return k.negotiation.com_port() != TelnetNegotiation::ComPort::asked; }, here,
             deadline);
    if (!settled || k.negotiation.com_port() == TelnetNegotiation::ComPort::refused) {
        // Silence is no answer; anything else than agreeing is another protocol.
        f.kind = !settled && !k.heard ? FailureKind::no_answer : FailureKind::remote_not_rfc2217;
        f.text.clear();
        fail(std::move(f));
    }
    // Asks the server to report only the line bits of lines_mask in its modem-state notifications.
    const std::array<std::uint8_t, 1> mask{comport::lines_mask};
    send(subnegotiation(comport::SET_MODEMSTATE_MASK, mask), here, deadline);
}

void RemotePort::send(const std::vector<std::uint8_t>& bytes, const Failure& at_,
                      Deadline deadline) {
    // Writes until every byte is out; a partial write moves done on and loops.
    std::size_t done = 0;
    while (done < bytes.size()) {
        Link& k = *link_;
        const std::size_t left = bytes.size() - done;
        short events = POLLOUT;
        if (k.ssl != nullptr) {
            ERR_clear_error();
            const int n = [&] {
                const SigpipeHeld held;
                return SSL_write(k.ssl, bytes.data() + done, static_cast<int>(left));
            }();
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            const int why = SSL_get_error(k.ssl, n);
            // A TLS write may need to read first, so it waits for input in that case.
            if (why == SSL_ERROR_WANT_READ) {
                events = POLLIN;
            } else if (why != SSL_ERROR_WANT_WRITE) {
                Failure f = at_;
                f.kind = FailureKind::remote_dropped;
                f.errnum = why == SSL_ERROR_SYSCALL ? errno : 0;
                fail(std::move(f));
            }
        } else {
            const ssize_t n = retry_on_eintr(
                [&] { return ::send(k.fd, bytes.data() + done, left, MSG_NOSIGNAL); });
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            // EAGAIN only means the socket buffer is full and leads to a wait for POLLOUT; any
            // other error is a dropped link.
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                Failure f = at_;
                f.kind = FailureKind::remote_dropped;
                f.errnum = errno;
                fail(std::move(f));
            }
        }
        // Each wait uses what is left of the one deadline, so the whole send, not each write, is
        // bounded by it.
        if (!wait_for(k.fd, events, deadline)) {
            Failure f = at_;
            f.kind = FailureKind::no_answer;
            fail(std::move(f));
        }
    }
}

template <typename Done>
bool RemotePort::pump(Done done, const Failure& at_, Deadline deadline) {
    std::array<std::uint8_t, 512> buffer{};
    while (!done()) {
        Link& k = *link_;
        ssize_t n = 0;
        short events = POLLIN;
        int errnum = 0;
        if (k.ssl != nullptr) {
            quick_acknowledgement(k.fd);
            ERR_clear_error();
            // A read may write too (a TLS 1.3 key update).
            const int r = [&] {
                const SigpipeHeld held;
                return SSL_read(k.ssl, buffer.data(), static_cast<int>(buffer.size()));
            }();
            // n takes recv's meanings: the byte count, -1 when OpenSSL wants the socket ready
            // again, 0 for a closed or failed link.
            const int why = r > 0 ? SSL_ERROR_NONE : SSL_get_error(k.ssl, r);
            n = r > 0 ? r : (why == SSL_ERROR_WANT_READ || why == SSL_ERROR_WANT_WRITE) ? -1 : 0;
            events = why == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN;
            errnum = why == SSL_ERROR_SYSCALL ? errno : 0;
        } else {
            quick_acknowledgement(k.fd);
            n = retry_on_eintr([&] { return ::recv(k.fd, buffer.data(), buffer.size(), 0); });
            // Nothing waiting gives -1 with EAGAIN; any other error is treated like end of stream.
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                errnum = errno;
                n = 0;
            }
        }
        if (n == 0) {
            Failure f = at_;
            f.kind = FailureKind::remote_dropped;
            f.errnum = errnum;
            fail(std::move(f));
        }
        if (n > 0) {
            k.heard = true;
            for (const TelnetEvent& e : k.reader.feed(
                     std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)))) {
                if (e.kind == TelnetEvent::Kind::negotiation) {
                    // Option negotiation is answered at once, within the same deadline.
                    const auto reply = k.negotiation.answer(e.byte, e.option);
                    if (!reply.empty()) {
                        send(reply, at_, deadline);
                    }
                } else if (const auto a = server_answer(e)) {
                    if (a->command == comport::SET_CONTROL) {
                        ++k.control_answers;
                    } else if (a->command == comport::NOTIFY_MODEMSTATE) {
                        // Only the bits of lines_mask are kept, so msr_ holds the line states
                        // alone.
                        msr_ = static_cast<std::uint8_t>(a->value & comport::lines_mask);
                        ++k.notifications;
                    }
                }
                // The port's data, and anything else the client did not ask for: dropped.
            }
            // Malformed Telnet input means the server does not speak RFC 2217.
            if (k.reader.malformed()) {
                Failure f = at_;
                f.kind = FailureKind::remote_not_rfc2217;
                fail(std::move(f));
            }
            // After data, done() is checked again before any wait.
            continue;
        }
        // A passed deadline gives false rather than throwing, so each caller picks its own failure
        // kind.
        if (!wait_for(k.fd, events, deadline)) {
            return false;
        }
    }
    return true;
}

void RemotePort::set_lines(std::uint8_t modem_control, PortCall call, std::int16_t address) {
    const auto deadline = Clock::now() + settings_.bound;
    const Failure here = at(call, address);
    if (!link_) {
        open_link(call, address, deadline);
    }
    // Waits for two more SET_CONTROL answers than counted now; e.g. with 5 so far, pump ends once
    // it reaches 7.
    const unsigned expected = link_->control_answers + 2;
    std::vector<std::uint8_t> bytes;
    for (const std::uint8_t value : control_values(modem_control)) {
        const std::array<std::uint8_t, 1> v{value};
        const auto sb = subnegotiation(comport::SET_CONTROL, v);
        bytes.insert(bytes.end(), sb.begin(), sb.end());
    }
    send(bytes, here, deadline);
    if (!pump([this, expected] { return link_->control_answers >= expected; }, here, deadline)) {
        Failure f = here;
        f.kind = FailureKind::no_answer;
        fail(std::move(f));
    }
}

RemoteState RemotePort::lines(bool ask, PortCall call, std::int16_t address) {
    const auto deadline = Clock::now() + settings_.bound;
    const Failure here = at(call, address);
    if (!link_) {
        open_link(call, address, deadline);
    }
    // Without ask, the last known state comes back with no request, answered_ telling whether the
    // last request was answered.
    if (!ask && msr_) {
        return {*msr_, answered_};
    }
    // The mask is sent again before each modem-state request.
    const unsigned before = link_->notifications;
    const std::array<std::uint8_t, 1> mask{comport::lines_mask};
    auto bytes = subnegotiation(comport::SET_MODEMSTATE_MASK, mask);
    const auto request = subnegotiation(comport::NOTIFY_MODEMSTATE, {});
    bytes.insert(bytes.end(), request.begin(), request.end());
    send(bytes, here, deadline);
    // answered_ false means the deadline passed; a state from an earlier notification is still
    // returned.
    answered_ = pump([this, before] { return link_->notifications > before; }, here, deadline);
    if (msr_) {
        return {*msr_, answered_};
    }
    Failure f = here;
    f.kind = FailureKind::no_answer;
    fail(std::move(f));
}

}  // namespace panneau
