#pragma once

#include <mutex>
#include <string>

#include "report_rule.hpp"

namespace panneau {

// The same rule for backends whose devices work on threads of their own, and for the window
// that tells what they did not answer: one decision at a time.
class LockedReportRule final : public ReportRule {
public:
    bool failure(const Failure& failure) override {
        const std::lock_guard lock(m_);
        return ReportRule::failure(failure);
    }
    void success(const std::string& device) override {
        const std::lock_guard lock(m_);
        ReportRule::success(device);
    }

private:
    std::mutex m_;
};

}  // namespace panneau
