#pragma once

// Recording stand-ins for the port-access library and the serial device: every call lands, with
// its exact values and addresses, in one log_ shared by both, in the order it was made; reads
// return what the test scripted.

#include <array>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "panel.hpp"
#include "port_access.hpp"
#include "port_access_stand_in.hpp"
#include "port_map.hpp"

namespace panneau_test {

enum class Operation { SORTIE, ENTREE, CTS, DSR, RI, DCD, PortOpen, set_PortOpen, set_CommPort };

// One call: `address` for the six port operations, `value_` for SORTIE's byte, set_PortOpen's
// flag and set_CommPort's number; the unused field stays 0.
struct Call {
    Operation operation;
    int value_ = 0;
    std::int16_t address = 0;

    friend bool operator==(const Call&, const Call&) = default;
};

inline Call output(int value_, std::int16_t address) {
    return {Operation::SORTIE, value_, address};
}
inline Call input(std::int16_t address) {
    return {Operation::ENTREE, 0, address};
}
inline Call cts(std::int16_t address) {
    return {Operation::CTS, 0, address};
}
inline Call dsr(std::int16_t address) {
    return {Operation::DSR, 0, address};
}
inline Call ri(std::int16_t address) {
    return {Operation::RI, 0, address};
}
inline Call dcd(std::int16_t address) {
    return {Operation::DCD, 0, address};
}
inline Call read_PortOpen() {
    return {Operation::PortOpen};
}
inline Call set_PortOpen_(bool opened) {
    return {Operation::set_PortOpen, opened ? 1 : 0};
}
inline Call set_CommPort_(int number_) {
    return {Operation::set_CommPort, number_};
}

// The four serial line reads of one acquisition, all at `address`.
inline std::vector<Call> modem_lines(std::int16_t address) {
    return {cts(address), dsr(address), ri(address), dcd(address)};
}

// GoogleTest prints a call as it reads in the code: SORTIE(0x01, 0x378), CommPort = 2.
inline void PrintTo(const Call& a, std::ostream* os) {
    char text_[48];
    const auto address = static_cast<unsigned>(static_cast<std::uint16_t>(a.address));
    switch (a.operation) {
        case Operation::SORTIE:
            std::snprintf(text_, sizeof text_, "SORTIE(0x%02X, 0x%X)",
                          static_cast<unsigned>(a.value_), address);
            break;
        case Operation::ENTREE:
            std::snprintf(text_, sizeof text_, "ENTREE(0x%X)", address);
            break;
        case Operation::CTS:
            std::snprintf(text_, sizeof text_, "CTS(0x%X)", address);
            break;
        case Operation::DSR:
            std::snprintf(text_, sizeof text_, "DSR(0x%X)", address);
            break;
        case Operation::RI:
            std::snprintf(text_, sizeof text_, "RI(0x%X)", address);
            break;
        case Operation::DCD:
            std::snprintf(text_, sizeof text_, "DCD(0x%X)", address);
            break;
        case Operation::PortOpen:
            std::snprintf(text_, sizeof text_, "PortOpen?");
            break;
        case Operation::set_PortOpen:
            std::snprintf(text_, sizeof text_, "PortOpen = %s", a.value_ != 0 ? "true" : "false");
            break;
        case Operation::set_CommPort:
            std::snprintf(text_, sizeof text_, "CommPort = %d", a.value_);
            break;
    }
    *os << text_;
}

using Log = std::vector<Call>;

class RecordingPortAccess final : public PortAccessStandIn {
public:
    explicit RecordingPortAccess(Log& log_) : log_lines_(log_) {}

    // What ENTREE returns.
    std::int16_t input_reply = 0;
    // What CTS, DSR, RI and DCD return, in that order.
    std::array<std::uint8_t, 4> line_replies{};

protected:
    std::int16_t answer(panneau::PortCall call, std::int16_t address, std::uint8_t value) override {
        switch (call) {
            case panneau::PortCall::SORTIE:
                log_lines_.push_back(output(value, address));
                return 0;
            case panneau::PortCall::ENTREE:
                log_lines_.push_back(input(address));
                return input_reply;
            case panneau::PortCall::CTS:
                log_lines_.push_back(cts(address));
                return line_replies[0];
            case panneau::PortCall::DSR:
                log_lines_.push_back(dsr(address));
                return line_replies[1];
            case panneau::PortCall::RI:
                log_lines_.push_back(ri(address));
                return line_replies[2];
            case panneau::PortCall::DCD:
                log_lines_.push_back(dcd(address));
                return line_replies[3];
            default:
                return 0;
        }
    }

private:
    Log& log_lines_;
};

// PortOpen reports what was last set, as the panel relies on; `opened` scripts the start.
class RecordingSerialDevice final : public panneau::SerialDevice {
public:
    explicit RecordingSerialDevice(Log& log_) : log_lines_(log_) {}

    bool PortOpen() override {
        log_lines_.push_back(read_PortOpen());
        return opened;
    }
    void set_PortOpen(bool value_) override {
        log_lines_.push_back(set_PortOpen_(value_));
        opened = value_;
    }
    void set_CommPort(std::int16_t number_) override {
        log_lines_.push_back(set_CommPort_(number_));
        CommPort = number_;
    }

    bool opened = false;
    std::int16_t CommPort = 1;

private:
    Log& log_lines_;
};

}  // namespace panneau_test
