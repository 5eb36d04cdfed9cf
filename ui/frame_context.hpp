#pragma once

#include "access_guard.hpp"
#include "panel.hpp"
#include "switch_pictures.hpp"

namespace panneau::ui {

class Switch;

// What every frame of the panel works with.
struct FrameContext {
    Panel& panel;
    AccessGuard& guard;
    SwitchImages& images;
};

// Binds a switch to the core: a press flips its state and shows the picture of the new state, a
// click writes its whole group.
void connect_switch(Switch* switch_, Group groupe, int index, const FrameContext& context);

}  // namespace panneau::ui
