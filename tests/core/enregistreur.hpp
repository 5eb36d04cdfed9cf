#pragma once

// The core of one run on the recording stand-ins, as a GoogleTest fixture.

#include <gtest/gtest.h>

#include "enregistreur_commun.hpp"

namespace panneau_test {

// The core of one run on the recording stand-ins, started as the window starts it: device open,
// then init_ports. `clic` is one ordinary click: the press, then the click.
class PanneauEnregistre : public ::testing::Test {
protected:
    PanneauEnregistre() {
        MSComm1.ouvert = true;
        panneau.ports.init_ports();
    }

    void clic(panneau::Groupe groupe, int index) {
        panneau.interrupteurs.basculer(groupe, index);
        panneau.interrupteurs.ecrire_groupe(groupe);
    }

    Journal journal;
    RecordingPortAccess acces{journal};
    RecordingSerialDevice MSComm1{journal};
    panneau::Panneau panneau{acces, MSComm1, "/opt/panneau"};
};

}  // namespace panneau_test
