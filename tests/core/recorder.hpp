#pragma once

// The core of one run on the recording stand-ins, as a GoogleTest fixture.

#include <gtest/gtest.h>

#include "recording_stand_ins.hpp"

namespace panneau_test {

// The core of one run on the recording stand-ins, started as the window starts it: device open,
// then init_ports. `click` is one ordinary click: the press, then the click.
class RecordedPanel : public ::testing::Test {
protected:
    RecordedPanel() {
        MSComm1.opened = true;
        panneau.ports.init_ports();
    }

    void click(panneau::Group groupe, int index) {
        panneau.switches.basculer(groupe, index);
        panneau.switches.ecrire_groupe(groupe);
    }

    Log log_;
    RecordingPortAccess access{log_};
    RecordingSerialDevice MSComm1{log_};
    panneau::Panel panneau{access, MSComm1, "/opt/panneau"};
};

}  // namespace panneau_test
