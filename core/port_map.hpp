#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace panneau {

// The serial communications device `MSComm1`: the panel uses its `PortOpen` (read and set) and
// sets its `CommPort`, nothing else. One instance belongs to the window and is shared with the
// core.
class SerialDevice {
public:
    virtual ~SerialDevice() = default;

    // Reads `PortOpen`: what was last set.
    virtual bool PortOpen() = 0;
    // Sets `PortOpen`: opens (true) or closes (false) the port of the current `CommPort`.
    virtual void set_PortOpen(bool opened) = 0;
    // Sets `CommPort`, the port number 1, 2 or 3. Either setter may throw PortAccessError when the
    // device cannot open its port; what was set stays set.
    virtual void set_CommPort(std::int16_t number_) = 0;

protected:
    SerialDevice() = default;
    SerialDevice(const SerialDevice&) = default;
    SerialDevice& operator=(const SerialDevice&) = default;
};

// The six classic ports of a PC, the one table every part of the program derives its facts from:
// where each port's registers start, how many there are, and the kernel's device for it.
struct ClassicPort {
    std::int16_t base;        // I/O address of its first register
    std::uint16_t extent;     // registers from `base`: 8 for a 16550 UART, 3 for a parallel port
    std::string_view device;  // the kernel's device for it: what --ports=io's serial device opens
};

// COM1-3 and LPT1-3, indexed by port number - 1.
inline constexpr std::array<ClassicPort, 3> com_ports{{
    {0x3F8, 8, "/dev/ttyS0"},
    {0x2F8, 8, "/dev/ttyS1"},
    {0x3E8, 8, "/dev/ttyS2"},
}};
inline constexpr std::array<ClassicPort, 3> lpt_ports{{
    {0x378, 3, "/dev/parport0"},
    {0x278, 3, "/dev/parport1"},
    {0x3BC, 3, "/dev/parport2"},
}};

// The six ports, COM1-3 then LPT1-3.
inline constexpr std::array<ClassicPort, 6> classic_ports{com_ports[0], com_ports[1], com_ports[2],
                                                          lpt_ports[0], lpt_ports[1], lpt_ports[2]};

// Whether `address` is one of the registers of the six ports (any of the 8 of a UART, any of the
// 3 of a parallel port).
constexpr bool classic_address(std::uint16_t address) {
    for (const ClassicPort& p : classic_ports) {
        const int d = static_cast<int>(address) - p.base;
        if (d >= 0 && d < p.extent) {
            return true;
        }
    }
    return false;
}

// An I/O address as every message, tooltip and trace line writes it: "0x3F8".
std::string hex_address(std::uint16_t address);

// The five registers the panel reaches, as offsets from their port's base address.
enum class Register : std::int16_t {
    modem_control,     // serial, adr_com + 4, written whole: bit 0 DTR, bit 1 RTS
    modem_status,      // serial, adr_com + 6, read one line at a time
    data,              // parallel, adr_lpt + 0, written whole: bit i = D i
    parallel_status,   // parallel, adr_lpt + 1, read whole: bits 3..7
    parallel_control,  // parallel, adr_lpt + 2, written whole: bits 0..3
};

constexpr std::int16_t register_offset(Register r) {
    switch (r) {
        case Register::modem_control:
            return 4;
        case Register::modem_status:
            return 6;
        case Register::data:
            return 0;
        case Register::parallel_status:
            return 1;
        case Register::parallel_control:
            return 2;
    }
    return 0;
}

constexpr bool is_serial(Register r) {
    return r == Register::modem_control || r == Register::modem_status;
}

// Which of the five registers of the six classic ports an address is, and of which port.
struct RegisterPlace {
    Register register_;
    std::size_t port;  // 0 for COM1 or LPT1, ..., 2
};

constexpr std::optional<RegisterPlace> register_place(std::int16_t address) {
    constexpr std::array<Register, 5> registers{Register::modem_control, Register::modem_status,
                                                Register::data, Register::parallel_status,
                                                Register::parallel_control};
    for (std::size_t n = 0; n < com_ports.size(); ++n) {
        for (const Register r : registers) {
            const int base = is_serial(r) ? com_ports[n].base : lpt_ports[n].base;
            if (address == base + register_offset(r)) {
                return RegisterPlace{r, n};
            }
        }
    }
    return std::nullopt;
}

// Which serial port and which parallel port the panel works on, and the serial device whose
// port number follows the COM choice.
class PortMap {
public:
    explicit PortMap(SerialDevice& MSComm1) : MSComm1_(MSComm1) {}

    // Sets adr_lpt to LPT1 (0x378), then adr_com to COM1 (0x3F8).
    void init_ports();
    // COM n, n = 1, 2 or 3. For COM 2 an open device is closed first; for COM 1 and 3 only the
    // port number is set. Any other n changes nothing. When the device throws on the new port
    // number (it could not open it), adr_com still moves to port n and the error passes on.
    void choisir_com(int n);
    // LPT n, n = 1, 2 or 3. Any other n changes nothing.
    void choisir_lpt(int n);

    std::int16_t adr_com() const { return adr_com_; }
    std::int16_t adr_lpt() const { return adr_lpt_; }

    // Address of a register, computed from the current base.
    std::int16_t address(Register r) const {
        return static_cast<std::int16_t>((is_serial(r) ? adr_com_ : adr_lpt_) + register_offset(r));
    }

private:
    SerialDevice& MSComm1_;
    std::int16_t adr_com_ = 0;
    std::int16_t adr_lpt_ = 0;
};

}  // namespace panneau
