#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <string>

#include "port_access.hpp"

namespace panneau {

// Which failures of a backend that reaches devices are told to the user: each failure once per
// device and kind (missing or gone, permission, busy, anything else); the same kind on the same
// device stays silent until that device has worked again or has failed in another way.
//
// An unplugged adapter fails first with EIO on its open file, then with ENOENT when it is opened
// anew: both are the kind "missing or gone", one event, told once.
class ReportRule {
public:
    // A failure: true when the user must be told. Its device is `failure.device`; a failure that
    // reached no device (a refused address) stands for the call and address it refused.
    bool failure(const Failure& failure);
    // `device` worked: its next failure, of any kind, will be told.
    void success(const std::string& device);

private:
    // A device, or for a failure that reached none, the call and address.
    struct Where {
        std::string device;
        PortCall call;
        std::int16_t address;
        auto operator<=>(const Where&) const = default;
    };
    // The kind last told for each device that has not worked since.
    std::map<Where, FailureKind> last_told_;
};

}  // namespace panneau
