#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "access_advice.hpp"

namespace panneau {

// The port-access library, reached through exactly its six operations. Every address is the
// final register address, computed by the caller at the moment of the call; nothing is kept.
class PortAccess {
public:
    virtual ~PortAccess() = default;

    // Writes the byte to the I/O port at `address` before returning.
    virtual void SORTIE(std::uint8_t value_, std::int16_t address) = 0;
    // Current content of the I/O port at `address`, the byte zero-extended.
    virtual std::int16_t ENTREE(std::int16_t address) = 0;
    // Each reads the modem status register at `address` and returns 0 while its line is
    // asserted, a value above 0 while it is not.
    virtual std::uint8_t CTS(std::int16_t address) = 0;
    virtual std::uint8_t DSR(std::int16_t address) = 0;
    virtual std::uint8_t RI(std::int16_t address) = 0;
    virtual std::uint8_t DCD(std::int16_t address) = 0;

protected:
    PortAccess() = default;
    PortAccess(const PortAccess&) = default;
    PortAccess& operator=(const PortAccess&) = default;
};

// The operations that can fail: the six of the port-access library, then the serial device's two
// setters (`none` for a failure known only by its text).
enum class PortCall : std::uint8_t {
    none = 0,
    SORTIE,
    ENTREE,
    CTS,
    DSR,
    RI,
    DCD,
    PortOpen,
    CommPort
};

// The operation's name as the trace and the messages write it: "SORTIE", "PortOpen"; "" for none.
const char* call_name(PortCall call);

// What kind of failure stopped an operation, as the user is told it.
enum class FailureKind : std::uint8_t {
    refused_address,  // the address is none of the registers the backend may reach: untouched
    direct_binding,   // direct register access could not be bound (ioperm, then the port device)
    absent,           // the device is missing or gone (ENOENT, ENODEV, ENXIO, EIO)
    permission,       // the device refuses this user (EACCES, EPERM)
    busy_,            // another driver or program holds the device (EBUSY, a claim not in time)
    input_output,     // a read or write of a device already bound failed
    no_answer,        // the device did not answer within the bound of its calls
    shared_device,    // another program or port holds the device's advisory lock: it went on
    // The program that holds the direct-access right (`program`) on behalf of the window:
    helper_missing,        // it could not be started: missing or not executable (errno)
    helper_without_right,  // it runs but was refused the registers for want of the right
    helper_dead,           // it ended or stopped answering during the operation
    // A remote port (an RFC 2217 server, `device` its URL):
    remote_refused,      // nothing listens at that address (connection refused)
    remote_unreachable,  // the host is unknown or cannot be reached (`text`: why)
    remote_tls,          // the TLS session failed, its certificate check included (`text`: why)
    remote_dropped,      // the server closed or reset the connection
    remote_not_rfc2217,  // the server does not speak RFC 2217 (Telnet COM-PORT-OPTION)
    remote_stale,        // no fresh modem state in time: the last one known was shown; went on
    other,               // anything else
};

// The kind of failure an errno value stands for, for the device kinds above.
FailureKind errno_kind(int errnum);

// Everything known of one failed operation; the sentence the user reads is composed from it in
// one spot of the window.
struct Failure {
    FailureKind kind = FailureKind::other;
    PortCall call = PortCall::none;  // the operation that failed
    std::int16_t address = 0;        // the register address of the call, when it has one
    std::string device{};  // the device the operation went to ("/dev/port", "/dev/ttyUSB0")
    int errnum = 0;        // the system's errno, 0 when the system was not asked
    // Direct access only: the ioperm range that was refused and ioperm's errno.
    std::uint16_t ioperm_first = 0;
    std::uint16_t ioperm_last = 0;
    int ioperm_errnum = 0;
    std::string holder{};    // busy: who holds the device ("lp0", "minicom, pid 4242")
    std::string lockdown{};  // direct_binding: the kernel's lockdown mode ("integrity")
    std::string text{};      // other: what failed, in words, when nothing above says it
    // The program the operation went through, when the registers are reached by another process.
    std::string program{};
    // How that program ended (a wait status, as waitpid gives it), for helper_dead; -1 when
    // that is not known.
    int program_end = -1;
    // permission, and a helper refused with EACCES: what the system says of the file (its bits,
    // owner, group and the group's members) and of this process, for the advice; nothing when the
    // file could not be examined.
    std::optional<FileAccessFacts> access{};
    // False when the backend has already reported this same failure and the user need not be
    // told again.
    bool to_report = true;
};

// One line, for the trace and logs: the call, the device and the system's reason, e.g.
// "SORTIE 0x378 : /dev/parport0 : Permission denied".
std::string summary(const Failure& failure);

// Thrown by a backend whose operation cannot reach the ports. `what()` is `summary(failure())`.
class PortAccessError : public std::runtime_error {
public:
    explicit PortAccessError(Failure failure)
        : std::runtime_error(summary(failure)), failure_(std::move(failure)) {}
    // A failure known only by its text (stand-ins, other components).
    explicit PortAccessError(const std::string& text_)
        : PortAccessError(Failure{.kind = FailureKind::other, .text = text_}) {}

    const Failure& failure() const { return failure_; }

private:
    Failure failure_;
};

}  // namespace panneau

namespace panneau {

// The four lines of a 16550 modem status register, as their bit masks (1 = line asserted).
enum class ModemLine : std::uint8_t { CTS = 0x10, DSR = 0x20, RI = 0x40, DCD = 0x80 };

// What a line operation returns for a modem status byte: 0 while the line is asserted, 1 while it
// is not (the level of the UART's active-low input).
constexpr std::uint8_t line_level(std::uint8_t msr, ModemLine line_) {
    return (msr & static_cast<std::uint8_t>(line_)) != 0 ? 0 : 1;
}

// "Only the first failure of the run is told": marks every failure after the first one of its
// owner's run as not to be told.
class FirstFailureOnly {
public:
    void mark(Failure& failure) {
        failure.to_report = failure.to_report && !told_;
        told_ = true;
    }

private:
    bool told_ = false;
};

// A backend that reaches registers one byte at a time: the six operations are built on a byte
// read and a byte write of an unsigned 16-bit I/O address. A PortAccessError thrown by either is
// completed with the operation's name and address; only the first failure of the run is marked
// to be told to the user, later ones pass silently.
class RegisterPortAccess : public PortAccess {
public:
    void SORTIE(std::uint8_t value_, std::int16_t address) override;
    std::int16_t ENTREE(std::int16_t address) override;
    std::uint8_t CTS(std::int16_t address) override {
        return line_(PortCall::CTS, address, ModemLine::CTS);
    }
    std::uint8_t DSR(std::int16_t address) override {
        return line_(PortCall::DSR, address, ModemLine::DSR);
    }
    std::uint8_t RI(std::int16_t address) override {
        return line_(PortCall::RI, address, ModemLine::RI);
    }
    std::uint8_t DCD(std::int16_t address) override {
        return line_(PortCall::DCD, address, ModemLine::DCD);
    }

protected:
    virtual std::uint8_t read_byte(std::uint16_t address) = 0;
    virtual void write_byte(std::uint16_t address, std::uint8_t value_) = 0;

private:
    std::uint8_t line_(PortCall call, std::int16_t address, ModemLine l);
    std::uint8_t read_from(PortCall call, std::int16_t address);
    [[noreturn]] void rethrow(const PortAccessError& e, PortCall call, std::int16_t address);

    FirstFailureOnly first_failure_;
};

}  // namespace panneau
