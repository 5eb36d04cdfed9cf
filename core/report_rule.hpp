#pragma once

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
    // A failure of kind `kind` on `device`: true when the user must be told.
    bool failure(const std::string& device, FailureKind kind);
    // `device` worked: its next failure, of any kind, will be told.
    void success(const std::string& device);

private:
    // The kind last told for each device that has not worked since.
    std::map<std::string, FailureKind, std::less<>> last_told_;
};

}  // namespace panneau
