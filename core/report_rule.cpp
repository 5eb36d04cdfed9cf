/*
 * Decides which failures the user is told of by keeping, in last_told_, the kind last told for
 * each place; success forgets a device so its next failure is told again.
 */
#include "report_rule.hpp"

namespace panneau {

bool ReportRule::failure(const Failure& failure) {
    const FailureKind kind = failure.kind;
    // With a device, call and address are zeroed so every failure of that device shares one entry;
    // without one, the refused call and address are the key.
    const Where where = failure.device.empty() ? Where{{}, failure.call, failure.address}
                                               : Where{failure.device, PortCall::none, 0};
    const auto [spot, fresh] = last_told_.try_emplace(where, kind);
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
        last_told_.erase(Where{device, PortCall::none, 0});
    }
}

}  // namespace panneau
