#include "report_rule.hpp"

namespace panneau {

bool ReportRule::failure(const std::string& device, FailureKind kind) {
    const auto [spot, fresh] = last_told_.try_emplace(device, kind);
    if (fresh) {
        return true;
    }
    if (spot->second == kind) {
        return false;
    }
    spot->second = kind;
    return true;
}

void ReportRule::success(const std::string& device) {
    if (!last_told_.empty()) {
        last_told_.erase(device);
    }
}

}  // namespace panneau
