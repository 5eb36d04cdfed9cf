#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "port_access.hpp"

namespace panneau_test {

// The failure `appel` throws; fails the test when it throws nothing.
inline panneau::Echec echec_de(const std::function<void()>& appel) {
    try {
        appel();
    } catch (const panneau::PortAccessError& e) {
        return e.echec();
    }
    ADD_FAILURE() << "no PortAccessError";
    return {};
}

}  // namespace panneau_test
