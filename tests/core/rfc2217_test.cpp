// The pure side of remote ports: the URL, Telnet framing, the client's option negotiation and the
// COM-PORT-OPTION commands, against byte sequences written out by hand from RFC 854/855/2217.

#include "rfc2217.hpp"

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace panneau_test {
namespace {

using panneau::RemoteUrl;
using panneau::TelnetEvent;
using panneau::TelnetNegotiation;
using panneau::TelnetReader;
using Bytes = std::vector<std::uint8_t>;
namespace telnet = panneau::telnet;
namespace comport = panneau::comport;

// One row of the URL table: the device string given to parse_remote_url and the result expected,
// where std::nullopt means the whole string is refused rather than partly read.
struct UrlCase {
    std::string name;
    std::string device;
    std::optional<RemoteUrl> url;
};

// Lets GoogleTest print a failing row by its name alone instead of dumping the struct's bytes.
void PrintTo(const UrlCase& c, std::ostream* os) {
    *os << c.name;
}

class Urls : public ::testing::TestWithParam<UrlCase> {};

TEST_P(Urls, ReadsSchemeHostAndPortOrRefusesTheWholeUrl) {
    // RemoteUrl must support equality and, for readable failures, printing, because the parsed
    // optional is compared whole with the expected one.
    EXPECT_EQ(panneau::parse_remote_url(GetParam().device), GetParam().url);
}

INSTANTIATE_TEST_SUITE_P(
    RemoteUrl, Urls,
    ::testing::Values(
        UrlCase{"Ipv4", "rfc2217://127.0.0.1:2000", RemoteUrl{false, "127.0.0.1", 2000}},
        UrlCase{"Name", "rfc2217://banc-3.labo:7001", RemoteUrl{false, "banc-3.labo", 7001}},
        UrlCase{"Tls", "rfc2217s://banc:65535", RemoteUrl{true, "banc", 65535}},
        UrlCase{"BracketedIpv6", "rfc2217://[::1]:2000", RemoteUrl{false, "::1", 2000}},
        UrlCase{"BracketedIpv6Tls", "rfc2217s://[fe80::1%eth0]:1",
                RemoteUrl{true, "fe80::1%eth0", 1}},
        UrlCase{"Ipv6WithoutBrackets", "rfc2217://::1:2000", std::nullopt},
        UrlCase{"BracketsAroundIpv4", "rfc2217://[127.0.0.1]:2000", std::nullopt},
        UrlCase{"UnclosedBracket", "rfc2217://[::1:2000", std::nullopt},
        UrlCase{"NoPort", "rfc2217://banc", std::nullopt},
        UrlCase{"EmptyPort", "rfc2217://banc:", std::nullopt},
        UrlCase{"PortZero", "rfc2217://banc:0", std::nullopt},
        UrlCase{"PortTooLarge", "rfc2217://banc:65536", std::nullopt},
        UrlCase{"PortNotANumber", "rfc2217://banc:telnet", std::nullopt},
        UrlCase{"SignedPort", "rfc2217://banc:+20", std::nullopt},
        UrlCase{"PathAfterPort", "rfc2217://banc:2000/x", std::nullopt},
        UrlCase{"NoHost", "rfc2217://:2000", std::nullopt},
        UrlCase{"UserInfo", "rfc2217://moi@banc:2000", std::nullopt},
        UrlCase{"OtherScheme", "telnet://banc:2000", std::nullopt},
        UrlCase{"LocalDevice", "/dev/ttyUSB0", std::nullopt}),
    [](const auto& row) { return row.param.name; });

TEST(RemoteUrl, IsRemoteGoesByTheSchemeAlone) {
    EXPECT_TRUE(panneau::is_remote("rfc2217://"));
    EXPECT_TRUE(panneau::is_remote("rfc2217s://x"));
    EXPECT_FALSE(panneau::is_remote("/dev/rfc2217://x"));
    EXPECT_FALSE(panneau::is_remote("RFC2217://x:1"));
}

// A framed subnegotiation is IAC SB, option 44, the command byte, the value with each 0xFF
// doubled, then IAC SE.
TEST(ComPortOption, SubnegotiationDoublesEveryIacOfItsValue) {
    const Bytes value{0x00, 0xFF, 0x10, 0xFF};
    // Each of the two 0xFF bytes of the value turns into 0xFF 0xFF; the 0x00 and 0x10 pass through
    // unchanged.
    EXPECT_EQ(panneau::subnegotiation(comport::SET_CONTROL, value),
              (Bytes{255, 250, 44, 5, 0x00, 0xFF, 0xFF, 0x10, 0xFF, 0xFF, 255, 240}));
    // An empty value still gets the full frame: six bytes, with nothing between the command and
    // IAC SE.
    EXPECT_EQ(panneau::subnegotiation(comport::NOTIFY_MODEMSTATE, {}),
              (Bytes{255, 250, 44, 7, 255, 240}));
}

// Bit 0 of the byte chooses the DTR value (8 on, 9 off) and bit 1 the RTS value (11 on, 12 off);
// DTR always comes first in the returned pair.
TEST(ComPortOption, ControlValuesSetDtrThenRtsFromTheModemControlByte) {
    using A = std::array<std::uint8_t, 2>;
    EXPECT_EQ(panneau::control_values(0x00), (A{9, 12}));
    EXPECT_EQ(panneau::control_values(0x01), (A{8, 12}));
    EXPECT_EQ(panneau::control_values(0x02), (A{9, 11}));
    // 0xFF gives the same pair as 0x03, so bits above bit 1 have no effect.
    EXPECT_EQ(panneau::control_values(0xFF), (A{8, 11}));
}

// A server's answer carries the client command plus 100, so payload 105 reads back as SET_CONTROL
// (5), and the next byte is its value.
TEST(ComPortOption, ServerAnswersAreTheCommandPlus100) {
    // The answer is an optional holding a command and a value, built from a subnegotiation event
    // on option 44.
    const auto a = panneau::server_answer(
        {.kind = TelnetEvent::Kind::subnegotiation, .option = 44, .payload = {105, 8}});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->command, comport::SET_CONTROL);
    EXPECT_EQ(a->value, comport::DTR_ON);
    // A client's command echoed back, another option, an empty payload: no answer.
    EXPECT_FALSE(panneau::server_answer(
        {.kind = TelnetEvent::Kind::subnegotiation, .option = 44, .payload = {5, 8}}));
    EXPECT_FALSE(panneau::server_answer(
        {.kind = TelnetEvent::Kind::subnegotiation, .option = 24, .payload = {105}}));
    // No payload at all, not even a command byte: no answer, and nothing is read past the end.
    EXPECT_FALSE(panneau::server_answer({.kind = TelnetEvent::Kind::subnegotiation, .option = 44}));
}

// The helpers build expected events; data and negotiation carry their byte in `byte`, the verb in
// the case of a negotiation.
TelnetEvent data(std::uint8_t b) {
    return {.kind = TelnetEvent::Kind::data, .byte = b};
}
TelnetEvent negotiation(std::uint8_t verb, std::uint8_t option) {
    return {.kind = TelnetEvent::Kind::negotiation, .byte = verb, .option = option};
}
// Every subnegotiation expected in these rows is on option 44, so only the payload varies.
TelnetEvent sub(Bytes payload) {
    return {.kind = TelnetEvent::Kind::subnegotiation, .option = 44, .payload = std::move(payload)};
}

struct StreamCase {
    std::string name;
    Bytes bytes;
    std::vector<TelnetEvent> events;
    // Whether the reader should report the stream as malformed once all the bytes are fed.
    bool malformed = false;
};

void PrintTo(const StreamCase& c, std::ostream* os) {
    *os << c.name;
}

class Streams : public ::testing::TestWithParam<StreamCase> {};

// Whole, and cut after every byte: a read may end anywhere in a sequence.
TEST_P(Streams, SplitsTheServersBytesIntoEventsWhereverTheReadsEnd) {
    const StreamCase& c = GetParam();
    // Fed in a single call, the reader must return exactly the expected events in order.
    TelnetReader whole;
    EXPECT_EQ(whole.feed(c.bytes), c.events);
    EXPECT_EQ(whole.malformed(), c.malformed);
    // A second reader gets one byte per feed, so it has to keep a partial IAC, negotiation or
    // subnegotiation across calls and still produce the same events and malformed flag.
    TelnetReader bytewise;
    std::vector<TelnetEvent> events;
    for (const std::uint8_t b : c.bytes) {
        for (auto& e : bytewise.feed(std::span<const std::uint8_t>(&b, 1))) {
            events.push_back(std::move(e));
        }
    }
    EXPECT_EQ(events, c.events);
    EXPECT_EQ(bytewise.malformed(), c.malformed);
}

// A doubled IAC is one data byte, both outside and inside a subnegotiation. Data around a
// subnegotiation keeps its order. Any other command after IAC becomes a command event. IAC
// followed by 'x' inside a subnegotiation is malformed and yields no event.
INSTANTIATE_TEST_SUITE_P(
    TelnetReader, Streams,
    ::testing::Values(
        StreamCase{"Data", {'o', 'k'}, {data('o'), data('k')}},
        StreamCase{"DoubledIacIsOneDataByte", {255, 255, 1}, {data(255), data(1)}},
        StreamCase{"Negotiations",
                   {255, 253, 44, 255, 251, 1, 255, 254, 3},
                   {negotiation(253, 44), negotiation(251, 1), negotiation(254, 3)}},
        StreamCase{"NotifyModemstate", {255, 250, 44, 107, 0xB0, 255, 240}, {sub({107, 0xB0})}},
        StreamCase{"DoubledIacInsideASubnegotiation",
                   {255, 250, 44, 107, 255, 255, 255, 240},
                   {sub({107, 255})}},
        StreamCase{"DataAroundASubnegotiation",
                   {'a', 255, 250, 44, 105, 8, 255, 240, 'b'},
                   {data('a'), sub({105, 8}), data('b')}},
        StreamCase{"OtherCommand",
                   {255, 241, 255, 249},
                   {{.kind = TelnetEvent::Kind::command, .byte = 241},
                    {.kind = TelnetEvent::Kind::command, .byte = 249}}},
        StreamCase{"BrokenSubnegotiation", {255, 250, 44, 107, 255, 'x'}, {}, true},
        StreamCase{"OverlongSubnegotiation",
                   [] {
                       // The subnegotiation is never closed with IAC SE, yet malformed is still
                       // expected, so going past longest_payload bytes is enough to set it.
                       Bytes b{255, 250, 44};
                       b.insert(b.end(), TelnetReader::longest_payload + 1, 7);
                       return b;
                   }(),
                   {},
                   true}),
    [](const auto& row) { return row.param.name; });

// One negotiation scenario: the server's verb and option pairs in order, the bytes the client
// sends back across all of them, and the COM-PORT-OPTION state expected at the end.
struct NegotiationCase {
    std::string name;
    // What the server says, in order, and what the client answers to the whole.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> said;
    Bytes answered;
    TelnetNegotiation::ComPort com_port;
};

void PrintTo(const NegotiationCase& c, std::ostream* os) {
    *os << c.name;
}

class Negotiations : public ::testing::TestWithParam<NegotiationCase> {};

// answer returns the reply bytes for one pair, possibly none; the replies are joined so a whole
// scenario is checked at once.
TEST_P(Negotiations, AnswersOnlyChangesAndRefusesWhatTheClientDoesNotUse) {
    TelnetNegotiation n;
    Bytes answered;
    for (const auto& [verb, option] : GetParam().said) {
        const Bytes a = n.answer(verb, option);
        answered.insert(answered.end(), a.begin(), a.end());
    }
    EXPECT_EQ(answered, GetParam().answered);
    EXPECT_EQ(n.com_port(), GetParam().com_port);
}

using telnet::DO;
using telnet::DONT;
using telnet::WILL;
using telnet::WONT;
using CP = TelnetNegotiation::ComPort;

// The client's opening requests are WILL and DO for options 0 and 3 plus WILL 44. The server's
// matching DO and WILL therefore need no reply, and a DONT 44 refuses the option. Offers from the
// server get DO once for 44 and a refusal for options 1, 24 and 31, while com_port stays asked. A
// withdrawal is acknowledged only once. A WONT to a request gets no reply, which stops a reply
// loop.
INSTANTIATE_TEST_SUITE_P(
    TelnetNegotiation, Negotiations,
    ::testing::Values(
        // The server agrees to what the client asked: nothing more to say.
        NegotiationCase{"AgreesToEverythingAsked",
                        {{DO, 44}, {DO, 0}, {WILL, 0}, {DO, 3}, {WILL, 3}},
                        {},
                        CP::agreed},
        NegotiationCase{"RefusesComPortOption", {{DONT, 44}}, {}, CP::refused},
        // Asked by the server first (pyserial offers WILL ECHO and WILL 44): yes once to what the
        // client uses, a polite no to the rest.
        NegotiationCase{"OffersOfTheServer",
                        {{WILL, 1}, {WILL, 44}, {WILL, 44}, {DO, 24}, {WILL, 31}},
                        {255, DONT, 1, 255, DO, 44, 255, WONT, 24, 255, DONT, 31},
                        CP::asked},
        // Agreed, then withdrawn: acknowledged once, and COM-PORT-OPTION is then refused.
        NegotiationCase{"WithdrawnAfterAgreeing",
                        {{DO, 0}, {DONT, 0}, {DONT, 0}, {DO, 44}, {DONT, 44}},
                        {255, WONT, 0, 255, WONT, 44},
                        CP::refused},
        // A WONT for what the client asked is a refusal: no answer, no loop.
        NegotiationCase{"RefusalsOfTheClientsRequests", {{WONT, 0}, {WONT, 3}}, {}, CP::asked}),
    [](const auto& row) { return row.param.name; });

// Fifteen bytes: IAC WILL 44 comes before the WILL and DO requests for options 0 and 3.
TEST(TelnetNegotiation, OpeningRequestsAskComPortOptionFirst) {
    EXPECT_EQ(panneau::opening_requests(),
              (Bytes{255, WILL, 44, 255, WILL, 0, 255, DO, 0, 255, WILL, 3, 255, DO, 3}));
}

}  // namespace
}  // namespace panneau_test
