#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "port_access.hpp"
#include "rfc2217.hpp"

namespace panneau {

// How long one operation on a remote port may take, its connection and negotiation included:
// under the device's own bound (2 s), so that the reason of a failure is told rather than only
// that the port does not answer.
inline constexpr std::chrono::milliseconds default_remote_bound{1500};

// What a remote port's connections need besides the URL.
struct RemoteSettings {
    std::chrono::milliseconds bound = default_remote_bound;
    // rfc2217s://: the certificates that may sign the server's (a PEM file); empty: the system's.
    std::string ca_file{};
};

// The modem lines of a remote port as last known.
struct RemoteState {
    std::uint8_t msr =
        0;  // as a 16550's modem status register: DCD 0x80, RI 0x40, DSR 0x20, CTS 0x10
    bool fresh = false;  // the server answered this operation's request for it
};

// One remote serial port, reached through an RFC 2217 server (ser2net, pyserial's port manager)
// over TCP, or TLS for rfc2217s://. Used by one thread at a time (its port's device thread).
//
// - The connection is made at the first operation and kept; the client says WILL COM-PORT-OPTION,
//   BINARY and SUPPRESS-GO-AHEAD both ways, waits for the server's DO COM-PORT-OPTION, then sets
//   the modem-state mask to CTS, DSR, RI and DCD. Every other option the server offers is refused;
//   the port's data bytes are read and dropped.
// - Every operation ends within `bound`, its connection included, but for the lookup of a host's
//   name (getaddrinfo), which the system's resolver bounds. A failure throws
//   PortAccessError (kind remote_* or no_answer, `device` the URL, the call and address given)
//   and closes the connection: the next operation connects again.
// - With a certificate check that fails, the connection is refused; there is no plain-text
//   fallback.
class RemotePort {
public:
    RemotePort(std::string url, RemoteSettings settings);
    ~RemotePort();
    RemotePort(const RemotePort&) = delete;
    RemotePort& operator=(const RemotePort&) = delete;

    // Connects when not connected. True when this call made a new connection (the server may have
    // moved DTR and RTS: the caller puts them back).
    bool connect(PortCall call, std::int16_t address);
    // DTR := bit 0, RTS := bit 1 of `modem_control` (SET-CONTROL); returns once the server has
    // answered both.
    void set_lines(std::uint8_t modem_control, PortCall call, std::int16_t address);
    // The modem lines. With `ask`, the server is asked for its current state (the mask set again,
    // which makes ser2net send it, and NOTIFY-MODEMSTATE, which others answer) and the first
    // state it sends after that is returned; when none comes within the bound, the last known
    // one, marked not fresh; when none was ever known, no_answer is thrown. Without `ask`, the
    // state the last request brought, fresh as that request was.
    RemoteState lines(bool ask, PortCall call, std::int16_t address);
    // The connection is closed (the next operation connects again).
    void close();
    const std::string& url() const { return url_; }

private:
    struct Link;
    using Deadline = std::chrono::steady_clock::time_point;

    void open_link(PortCall call, std::int16_t address, Deadline deadline);
    void send(const std::vector<std::uint8_t>& bytes, const Failure& at, Deadline deadline);
    // Reads what has come and handles it, waiting until `done` or the deadline. False at the
    // deadline.
    template <typename Done>
    bool pump(Done done, const Failure& at, Deadline deadline);
    [[noreturn]] void fail(Failure f);
    Failure at(PortCall call, std::int16_t address) const;

    std::string url_;
    std::optional<RemoteUrl> parts_;
    RemoteSettings settings_;
    std::unique_ptr<Link> link_;
    std::optional<std::uint8_t> msr_;
    // The last request for the state was answered in time.
    bool answered_ = false;
};

}  // namespace panneau
