#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace panneau {

// Remote serial ports: a port on another machine, served by an RFC 2217 server (Telnet Com Port
// Control, e.g. ser2net). Everything here is pure: the URL, the Telnet framing, the negotiation
// and the COM-PORT-OPTION commands. The sockets are the backend's.

// A remote port's address: "rfc2217://HOST:PORT" (plain Telnet) or "rfc2217s://HOST:PORT" (TLS).
// HOST is a name, an IPv4 address or a bracketed IPv6 address ("[::1]"); PORT is 1 to 65535.
struct RemoteUrl {
    bool tls = false;
    std::string host;  // without the brackets of an IPv6 address
    std::uint16_t port = 0;

    friend bool operator==(const RemoteUrl&, const RemoteUrl&) = default;
};

// True when `device` names a remote port (begins with one of the two schemes), well formed or not.
bool is_remote(std::string_view device);
// The parts of a remote port's URL; nothing when it is not one or is malformed (no host, a port
// that is not a number in range, an IPv6 address without brackets, anything after the port).
std::optional<RemoteUrl> parse_remote_url(std::string_view device);

// Telnet (RFC 854, 855) bytes and the options a COM-PORT-OPTION client uses.
namespace telnet {
inline constexpr std::uint8_t SE = 240;
inline constexpr std::uint8_t SB = 250;
inline constexpr std::uint8_t WILL = 251;
inline constexpr std::uint8_t WONT = 252;
inline constexpr std::uint8_t DO = 253;
inline constexpr std::uint8_t DONT = 254;
inline constexpr std::uint8_t IAC = 255;

inline constexpr std::uint8_t BINARY = 0;
inline constexpr std::uint8_t SGA = 3;  // SUPPRESS-GO-AHEAD
inline constexpr std::uint8_t COM_PORT_OPTION = 44;
}  // namespace telnet

// COM-PORT-OPTION commands (RFC 2217) the client sends; the server answers with the code + 100.
namespace comport {
inline constexpr std::uint8_t SET_CONTROL = 5;
inline constexpr std::uint8_t NOTIFY_MODEMSTATE = 7;
inline constexpr std::uint8_t SET_MODEMSTATE_MASK = 11;
inline constexpr std::uint8_t server_offset = 100;

// SET-CONTROL values.
inline constexpr std::uint8_t DTR_ON = 8;
inline constexpr std::uint8_t DTR_OFF = 9;
inline constexpr std::uint8_t RTS_ON = 11;
inline constexpr std::uint8_t RTS_OFF = 12;

// The modem-state bits of NOTIFY-MODEMSTATE, the same as a 16550's modem status register (and
// ModemLine): CD 0x80, RI 0x40, DSR 0x20, CTS 0x10; the low four bits are the changes.
inline constexpr std::uint8_t lines_mask = 0xF0;
}  // namespace comport

// `IAC SB 44 command value IAC SE`, every 255 of `value` doubled.
std::vector<std::uint8_t> subnegotiation(std::uint8_t command, std::span<const std::uint8_t> value);

// The two SET-CONTROL values that put DTR (bit 0) and RTS (bit 1) of a modem control byte on
// the remote port, DTR first; the other bits are ignored.
std::array<std::uint8_t, 2> control_values(std::uint8_t modem_control);

// What the client says first: WILL COM-PORT-OPTION, then BINARY and SUPPRESS-GO-AHEAD both ways
// (WILL and DO each).
std::vector<std::uint8_t> opening_requests();

// One thing the server said, taken out of its byte stream.
struct TelnetEvent {
    enum class Kind : std::uint8_t {
        data,            // a byte of the port's data (`byte`)
        negotiation,     // WILL, WONT, DO or DONT (`byte`) of `option`
        subnegotiation,  // `option` and its unescaped payload (`payload`)
        command,         // any other two-byte command (`byte`: NOP, GA, ...)
    };
    Kind kind = Kind::data;
    std::uint8_t byte = 0;
    std::uint8_t option = 0;
    std::vector<std::uint8_t> payload{};

    friend bool operator==(const TelnetEvent&, const TelnetEvent&) = default;
};

// Splits the server's bytes into events, across reads (a sequence may be cut anywhere). A
// subnegotiation longer than `longest_payload` is malformed.
class TelnetReader {
public:
    static constexpr std::size_t longest_payload = 64;

    // The events `bytes` complete, in order.
    std::vector<TelnetEvent> feed(std::span<const std::uint8_t> bytes);
    // The stream broke the framing (an over-long subnegotiation, IAC followed by something other
    // than IAC or SE inside one): not a Telnet server. Stays set.
    bool malformed() const { return malformed_; }

private:
    enum class State : std::uint8_t { data, iac, option, sb_option, sb, sb_iac };
    State state_ = State::data;
    std::uint8_t verb_ = 0;
    TelnetEvent sub_{};
    bool malformed_ = false;
};

// The client's side of the option negotiation (RFC 1143 in its simple form: the client asks
// once, answers only a change, and refuses what it does not use).
class TelnetNegotiation {
public:
    // How COM-PORT-OPTION stands: asked (WILL sent), agreed (the server's DO) or refused (DONT).
    enum class ComPort : std::uint8_t { asked, agreed, refused };

    // The answer to one negotiation from the server (`verb` WILL, WONT, DO or DONT), possibly
    // nothing. Call after sending opening_requests().
    std::vector<std::uint8_t> answer(std::uint8_t verb, std::uint8_t option);
    ComPort com_port() const { return com_port_; }

private:
    // Options the client uses, on its side (WILL) and on the server's (DO): on or off.
    std::array<bool, 256> ours_{};
    std::array<bool, 256> theirs_{};
    std::array<bool, 256> ours_asked_ = asked_first(true);
    std::array<bool, 256> theirs_asked_ = asked_first(false);
    ComPort com_port_ = ComPort::asked;

    static std::array<bool, 256> asked_first(bool ours);
};

// What a server's COM-PORT-OPTION subnegotiation says.
struct ServerAnswer {
    std::uint8_t command = 0;  // the client's command it answers (server code - 100)
    std::uint8_t value = 0;    // its first value byte (0 when it has none)
};
// Nothing for a payload that is not a COM-PORT-OPTION answer of the server (code 100 and up).
std::optional<ServerAnswer> server_answer(const TelnetEvent& event);

}  // namespace panneau
