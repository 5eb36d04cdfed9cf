/*
 * Pure pieces of an RFC 2217 client: the parsing of the port's URL, the bytes the client sends,
 * and the reading of the server's stream. TelnetReader::feed turns incoming bytes into events and
 * keeps its framing state between calls. Negotiation events go to TelnetNegotiation::answer, whose
 * replies are sent back, and COM-PORT-OPTION subnegotiations go to server_answer. answer expects
 * opening_requests() to have been sent first, since its asked flags start as those requests leave
 * them.
 */
#include "rfc2217.hpp"

#include <charconv>

namespace panneau {

namespace {

constexpr std::string_view plain_scheme = "rfc2217://";
constexpr std::string_view tls_scheme = "rfc2217s://";

// The options the client uses on its own side (WILL) and on the server's (DO).
constexpr bool ours_used(std::uint8_t option) {
    return option == telnet::BINARY || option == telnet::SGA || option == telnet::COM_PORT_OPTION;
}
constexpr bool theirs_used(std::uint8_t option) {
    return option == telnet::BINARY || option == telnet::SGA || option == telnet::COM_PORT_OPTION;
}

}  // namespace

bool is_remote(std::string_view device) {
    return device.starts_with(plain_scheme) || device.starts_with(tls_scheme);
}

std::optional<RemoteUrl> parse_remote_url(std::string_view device) {
    RemoteUrl url;
    if (device.starts_with(plain_scheme)) {
        device.remove_prefix(plain_scheme.size());
    } else if (device.starts_with(tls_scheme)) {
        device.remove_prefix(tls_scheme.size());
        url.tls = true;
    } else {
        return std::nullopt;
    }
    std::string_view host;
    std::string_view rest;
    // A bracketed host runs to the first ']': for "[::1]:4000" the host is "::1" and rest is
    // ":4000".
    if (device.starts_with('[')) {
        const auto close = device.find(']');
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        host = device.substr(1, close - 1);
        rest = device.substr(close + 1);
        if (host.find(':') == std::string_view::npos) {
            return std::nullopt;  // brackets hold IPv6 addresses only
        }
    } else {
        const auto colon = device.find(':');
        // Exactly one colon is allowed here: "box:23" gives host "box" and rest ":23", the colon
        // kept so that the check below serves both forms.
        if (colon == std::string_view::npos ||
            device.find(':', colon + 1) != std::string_view::npos) {
            return std::nullopt;  // no port, or an IPv6 address without brackets
        }
        host = device.substr(0, colon);
        rest = device.substr(colon);
    }
    // Refuses an empty host, text after ']' that does not start with ':', and a host holding '/',
    // a bracket, '@' or a space.
    if (host.empty() || !rest.starts_with(':') ||
        host.find_first_of("/[]@ ") != std::string_view::npos) {
        return std::nullopt;
    }
    rest.remove_prefix(1);
    unsigned port = 0;
    // from_chars must consume all of rest: ":23x" stops at 'x' and is refused, as are an empty
    // port, 0 and anything above 65535.
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), port);
    if (error != std::errc{} || end != rest.data() + rest.size() || rest.empty() || port == 0 ||
        port > 65535) {
        return std::nullopt;
    }
    url.host = std::string(host);
    url.port = static_cast<std::uint16_t>(port);
    return url;
}

std::vector<std::uint8_t> subnegotiation(std::uint8_t command,
                                         std::span<const std::uint8_t> value) {
    // Only the value bytes are escaped; the command byte goes out as given.
    std::vector<std::uint8_t> bytes{telnet::IAC, telnet::SB, telnet::COM_PORT_OPTION, command};
    for (const std::uint8_t b : value) {
        bytes.push_back(b);
        if (b == telnet::IAC) {
            bytes.push_back(telnet::IAC);
        }
    }
    bytes.push_back(telnet::IAC);
    bytes.push_back(telnet::SE);
    return bytes;
}

std::array<std::uint8_t, 2> control_values(std::uint8_t modem_control) {
    // For example 0x03 gives {DTR_ON, RTS_ON}, and 0x02 gives {DTR_OFF, RTS_ON}.
    return {(modem_control & 0x01) != 0 ? comport::DTR_ON : comport::DTR_OFF,
            (modem_control & 0x02) != 0 ? comport::RTS_ON : comport::RTS_OFF};
}

std::vector<std::uint8_t> opening_requests() {
    using namespace telnet;
    // Three WILLs and two DOs; asked_first marks the same options as asked, so the server's
    // agreement to them draws no second reply.
    return {IAC, WILL, COM_PORT_OPTION, IAC, WILL, BINARY, IAC, DO, BINARY, IAC, WILL, SGA, IAC,
            DO,  SGA};
}

std::vector<TelnetEvent> TelnetReader::feed(std::span<const std::uint8_t> bytes) {
    using namespace telnet;
    std::vector<TelnetEvent> events;
    for (const std::uint8_t b : bytes) {
        // state_ lasts between calls, so a sequence cut between reads resumes where it stopped,
        // for instance IAC at the end of one read and WILL 44 at the start of the next.
        switch (state_) {
            case State::data:
                if (b == IAC) {
                    state_ = State::iac;
                } else {
                    events.push_back({.kind = TelnetEvent::Kind::data, .byte = b});
                }
                break;
            case State::iac:
                // IAC IAC stands for one data byte 255.
                if (b == IAC) {
                    events.push_back({.kind = TelnetEvent::Kind::data, .byte = b});
                    state_ = State::data;
                } else if (b >= WILL && b <= DONT) {
                    // The verb is kept until its option byte arrives, possibly in a later read.
                    verb_ = b;
                    state_ = State::option;
                } else if (b == SB) {
                    state_ = State::sb_option;
                } else {
                    events.push_back({.kind = TelnetEvent::Kind::command, .byte = b});
                    state_ = State::data;
                }
                break;
            case State::option:
                events.push_back(
                    {.kind = TelnetEvent::Kind::negotiation, .byte = verb_, .option = b});
                state_ = State::data;
                break;
            case State::sb_option:
                // Starts a fresh subnegotiation and drops whatever payload sub_ still held.
                sub_ = {.kind = TelnetEvent::Kind::subnegotiation, .option = b};
                state_ = State::sb;
                break;
            case State::sb:
                if (b == IAC) {
                    state_ = State::sb_iac;
                } else if (sub_.payload.size() < longest_payload) {
                    sub_.payload.push_back(b);
                } else {
                    malformed_ = true;
                    state_ = State::data;
                }
                break;
            case State::sb_iac:
                // A doubled IAC inside a subnegotiation is one payload byte 255, still bounded by
                // longest_payload.
                if (b == IAC && sub_.payload.size() < longest_payload) {
                    sub_.payload.push_back(b);
                    state_ = State::sb;
                } else if (b == SE) {
                    // The finished subnegotiation is moved out and sub_ emptied before the next
                    // one.
                    events.push_back(std::move(sub_));
                    sub_ = {};
                    state_ = State::data;
                } else {
                    malformed_ = true;
                    state_ = State::data;
                }
                break;
        }
    }
    return events;
}

std::array<bool, 256> TelnetNegotiation::asked_first(bool ours) {
    // As opening_requests() asks.
    std::array<bool, 256> asked{};
    // BINARY and SGA were asked both ways; COM-PORT-OPTION only on our side, so only ours_asked_
    // marks it.
    asked[telnet::BINARY] = true;
    asked[telnet::SGA] = true;
    asked[telnet::COM_PORT_OPTION] = ours;
    return asked;
}

std::vector<std::uint8_t> TelnetNegotiation::answer(std::uint8_t verb, std::uint8_t option) {
    using namespace telnet;
    // DO and DONT concern our side, WILL and WONT the server's; DO and WILL ask for the option on.
    const bool on_ours = verb == DO || verb == DONT;
    const bool wanted = verb == DO || verb == WILL;
    auto& state = on_ours ? ours_ : theirs_;
    auto& asked = on_ours ? ours_asked_ : theirs_asked_;
    const bool used = on_ours ? ours_used(option) : theirs_used(option);
    // Our word for yes and no on that side.
    const std::uint8_t yes = on_ours ? WILL : DO;
    const std::uint8_t no = on_ours ? WONT : DONT;
    const bool was_asked = asked[option];
    // The asked flag is spent by the first answer, so a later repeat of the same request is
    // treated as unasked.
    asked[option] = false;
    // com_port_ follows the server's last DO or DONT for this option, whether or not ours_
    // changes.
    if (on_ours && option == COM_PORT_OPTION) {
        com_port_ = wanted ? ComPort::agreed : ComPort::refused;
    }
    if (wanted) {
        if (!used) {
            return {IAC, no, option};  // refused, politely
        }
        // An option that is already on gets no reply, so a repeated request is not acknowledged
        // twice.
        if (state[option]) {
            return {};
        }
        state[option] = true;
        // After opening_requests(), DO BINARY sets ours_[0] and returns nothing, since it answers
        // our WILL; a later DONT BINARY turns the option off and returns WONT BINARY, and a DO
        // BINARY after that returns WILL BINARY.
        return was_asked ? std::vector<std::uint8_t>{}
                         : std::vector<std::uint8_t>{IAC, yes, option};
    }
    // A request for off answers only a change: an option that is on is turned off and the refusal
    // sent back; one already off gets nothing.
    if (state[option]) {
        state[option] = false;
        return {IAC, no, option};
    }
    return {};
}

std::optional<ServerAnswer> server_answer(const TelnetEvent& event) {
    // Only COM-PORT-OPTION payloads whose first byte is at least server_offset count: payload
    // {107, 0x30} gives command 7 and value 0x30.
    if (event.kind != TelnetEvent::Kind::subnegotiation ||
        event.option != telnet::COM_PORT_OPTION || event.payload.empty() ||
        event.payload[0] < comport::server_offset) {
        return std::nullopt;
    }
    return ServerAnswer{
        .command = static_cast<std::uint8_t>(event.payload[0] - comport::server_offset),
        .value = event.payload.size() > 1 ? event.payload[1] : std::uint8_t{0}};
}

}  // namespace panneau
