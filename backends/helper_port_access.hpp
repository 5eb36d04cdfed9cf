#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "helper_protocol.hpp"
#include "port_access.hpp"

namespace panneau {

// Direct register access for `--ports=io`, through the program `panneau-ports-io`, the only
// part of the system that holds the raw-I/O right (README, "Privileges", says why). The contract:
//
// - The program is started at the first operation on an allowed address, from the path given,
//   with an empty environment and only its socket and /dev/null as descriptors; each operation is
//   one request and one reply (helper_protocol.hpp).
// - A call the panel does not make at that address (served_call: an address outside the six
//   classic ports, or another register or direction than the panel's) throws refused_address
//   before anything is started; the program refuses it too, untouched.
// - helper_missing (it cannot be started), helper_without_right and direct_binding (it could not
//   bind the registers) are kept: every later operation throws them again without asking.
// - helper_dead when the program ends, breaks the protocol or does not answer within `delay`
//   during an operation; the next operation starts a new one. input_output for a failed read or
//   write of the bound device, that call only.
// - Only the first failure of the run is marked to be told. Writes to a dead program cannot raise
//   SIGPIPE.
class HelperPortAccess final : public PortAccess {
public:
    // `arguments` follow the program's name on its command line (tests only).
    explicit HelperPortAccess(std::string program, std::vector<std::string> arguments = {},
                              std::chrono::milliseconds delay = std::chrono::seconds(5));
    // Closes the socket: the program ends at end of file; it is reaped (ended after a second).
    ~HelperPortAccess() override;
    HelperPortAccess(const HelperPortAccess&) = delete;
    HelperPortAccess& operator=(const HelperPortAccess&) = delete;

    // Starts the program now, when it is not running yet: for a window program started as root,
    // before it becomes its user. A failure is kept and told at the first operation.
    void start_now();
    // True while the program runs.
    bool running() const { return fd_ >= 0; }

    void SORTIE(std::uint8_t value_, std::int16_t address) override;
    std::int16_t ENTREE(std::int16_t address) override;
    std::uint8_t CTS(std::int16_t address) override;
    std::uint8_t DSR(std::int16_t address) override;
    std::uint8_t RI(std::int16_t address) override;
    std::uint8_t DCD(std::int16_t address) override;

private:
    // One operation, in three steps: send the request, wait for the reply (at most `delay_`), read
    // it.
    std::uint8_t ask(PortCall call, std::int16_t address, std::uint8_t value = 0);
    void send_request(const helper::Request& request, PortCall call, std::int16_t address);
    void await_reply(PortCall call, std::int16_t address);
    helper::Reply read_reply(PortCall call, std::int16_t address);
    std::optional<Failure> start_up();
    // Ends the program (after `patience` for it to end by itself), reaps it and closes the
    // socket; the failure of the operation in progress.
    Failure dead(int errnum, std::chrono::milliseconds patience);
    void stop();
    [[noreturn]] void fail_with(Failure failure, PortCall call, std::int16_t address);

    std::string program_;
    std::vector<std::string> arguments_;
    std::chrono::milliseconds delay_;
    pid_t pid_ = -1;
    int fd_ = -1;
    std::optional<Failure> kept_failure_;
    FirstFailureOnly first_failure_;
};

// panneau-ports-io beside the running program.
std::string helper_path();

// The backend for `--ports=io`. Touches nothing yet.
std::unique_ptr<HelperPortAccess> make_helper_access();

}  // namespace panneau
