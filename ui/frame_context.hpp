#pragma once

#include "access_guard.hpp"
#include "device_link.hpp"
#include "panel.hpp"
#include "switch_pictures.hpp"

namespace panneau::ui {

class Switch;

// What every frame of the panel works with.
struct FrameContext {
    Panel& panel;
    AccessGuard& guard;
    SwitchImages& images;
    DeviceLink& link;
    // Live mode is on for both ports from the start (--live).
    bool live = false;
};

// Binds a switch to the core: a press flips its state and shows the picture of the new state, a
// click hands the write of its whole group to its device. When that write fails (or the device
// does not answer), the switches of the row whose pictures the port has not taken say so in
// their tooltips and accessible descriptions, until a write of the row works.
void connect_switch(Switch* switch_, Group groupe, int index, const FrameContext& context);

}  // namespace panneau::ui
