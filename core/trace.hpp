#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "port_access.hpp"
#include "port_map.hpp"

namespace panneau {

// Text of one traced call, without its line end, e.g. "SORTIE(0x01, 0x378)",
// "ENTREE(0x379) -> 0x0030", "CTS(0x3FE) -> 0x01".
std::string trace_sortie(std::uint8_t value_, std::int16_t address);
std::string trace_entree(std::int16_t address, std::int16_t result_);
std::string trace_line(const char* name, std::int16_t address, std::uint8_t result_);

// Passes every call on to `next_` and writes one line per call to `output`, flushed at once.
// A call that throws PortAccessError still gets its line, the call's text followed by
// " -> erreur : " and the error's what() (its line breaks made spaces), e.g.
// "SORTIE(0x01, 0x378) -> erreur : ...", "CTS(0x3FE) -> erreur : ..."; the error is then thrown
// on unchanged.
class TracingPortAccess final : public PortAccess {
public:
    TracingPortAccess(PortAccess& next_, std::ostream& output)
        : downstream_(next_), output_(output) {}

    void SORTIE(std::uint8_t value_, std::int16_t address) override;
    std::int16_t ENTREE(std::int16_t address) override;
    std::uint8_t CTS(std::int16_t address) override;
    std::uint8_t DSR(std::int16_t address) override;
    std::uint8_t RI(std::int16_t address) override;
    std::uint8_t DCD(std::int16_t address) override;

private:
    std::uint8_t line_(std::uint8_t (PortAccess::*operation)(std::int16_t), const char* name,
                       std::int16_t address);

    PortAccess& downstream_;
    std::ostream& output_;
};

// The same for the serial device: "PortOpen -> true", "PortOpen = false", "CommPort = 2"; a
// failed call reads "PortOpen = true -> erreur : ...", "CommPort = 2 -> erreur : ...",
// "PortOpen -> erreur : ...".
class TracingSerialDevice final : public SerialDevice {
public:
    TracingSerialDevice(SerialDevice& next_, std::ostream& output)
        : downstream_(next_), output_(output) {}
    // Owns the device it passes the calls on to.
    TracingSerialDevice(std::unique_ptr<SerialDevice> next_, std::ostream& output)
        : owned_(std::move(next_)), downstream_(*owned_), output_(output) {}

    bool PortOpen() override;
    void set_PortOpen(bool opened) override;
    void set_CommPort(std::int16_t number_) override;

private:
    std::unique_ptr<SerialDevice> owned_;
    SerialDevice& downstream_;
    std::ostream& output_;
};

}  // namespace panneau
