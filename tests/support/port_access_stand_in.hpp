#pragma once

#include <cstdint>

#include "port_access.hpp"

namespace panneau_test {

// The base of the tests' stand-ins for the port-access library: its six operations all come to
// one `answer`, told which operation it is. SORTIE ignores the answer; the line operations take
// its low byte.
class PortAccessStandIn : public panneau::PortAccess {
public:
    void SORTIE(std::uint8_t value, std::int16_t address) final {
        (void)answer(panneau::PortCall::SORTIE, address, value);
    }
    std::int16_t ENTREE(std::int16_t address) final {
        return answer(panneau::PortCall::ENTREE, address, 0);
    }
    std::uint8_t CTS(std::int16_t address) final { return line(panneau::PortCall::CTS, address); }
    std::uint8_t DSR(std::int16_t address) final { return line(panneau::PortCall::DSR, address); }
    std::uint8_t RI(std::int16_t address) final { return line(panneau::PortCall::RI, address); }
    std::uint8_t DCD(std::int16_t address) final { return line(panneau::PortCall::DCD, address); }

protected:
    // `value` is the byte SORTIE writes, 0 for the others.
    virtual std::int16_t answer(panneau::PortCall call, std::int16_t address,
                                std::uint8_t value) = 0;

private:
    std::uint8_t line(panneau::PortCall call, std::int16_t address) {
        return static_cast<std::uint8_t>(answer(call, address, 0));
    }
};

// Makes `call` on `access`: the same operation a stand-in was asked for, passed on.
inline std::int16_t pass_on(panneau::PortAccess& access, panneau::PortCall call,
                            std::int16_t address, std::uint8_t value) {
    switch (call) {
        case panneau::PortCall::SORTIE:
            access.SORTIE(value, address);
            return 0;
        case panneau::PortCall::ENTREE:
            return access.ENTREE(address);
        case panneau::PortCall::CTS:
            return access.CTS(address);
        case panneau::PortCall::DSR:
            return access.DSR(address);
        case panneau::PortCall::RI:
            return access.RI(address);
        case panneau::PortCall::DCD:
            return access.DCD(address);
        default:
            return 0;
    }
}

}  // namespace panneau_test
