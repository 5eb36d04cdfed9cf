#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "access_advice.hpp"

#include "port_access.hpp"
#include "retry_on_eintr.hpp"

namespace panneau {

// The few system calls the kernel-driver backends make, so that tests can answer them with a
// fake kernel. Each returns the system's errno instead of setting it.
class SystemCalls {
public:
    virtual ~SystemCalls() = default;

    // open(2): the new descriptor, or -errno.
    virtual int open_it(const std::string& path, int open_flags) = 0;
    // close(2).
    virtual void shut(int fd) = 0;
    // ioctl(2) with a pointer argument (nullptr for requests that take none): 0, or errno.
    // Calls interrupted by a signal are made again.
    virtual int ioctl(int fd, unsigned long request, void* argument) = 0;
    // What the system says of the file at `path` and of this process, for the advice on a
    // refused access; nothing when the file cannot be examined.
    virtual std::optional<FileAccessFacts> access_facts(const std::string& path) = 0;
    // Who holds the device at `path`, for a message: the driver holding a parallel port, the
    // programs that have a tty open; "" when nothing can be told.
    virtual std::string holder(const std::string& path) = 0;

protected:
    SystemCalls() = default;
    SystemCalls(const SystemCalls&) = default;
    SystemCalls& operator=(const SystemCalls&) = default;
};

// The system's own calls. The object lives as long as the process.
SystemCalls& system_calls();

// The system's answer to SystemCalls::access_facts, for any file (the helper program too).
std::optional<FileAccessFacts> file_access_facts(const std::string& path);

// The failure of `call` on the device at `path` for the system's `errnum` (0: a claim that did not
// come in time, busy), with what the system says of the device for a refused permission and its holder for
// a busy device, as `calls` tell them.
Failure device_failure(SystemCalls& calls, PortCall call, std::int16_t address,
                       const std::string& path, int errnum);

}  // namespace panneau
