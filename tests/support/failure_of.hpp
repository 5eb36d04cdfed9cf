#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "port_access.hpp"

namespace panneau_test {

// The failure `call` throws; fails the test when it throws nothing.
inline panneau::Failure failure_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const panneau::PortAccessError& e) {
        return e.failure();
    }
    ADD_FAILURE() << "no PortAccessError";
    return {};
}

}  // namespace panneau_test
