#pragma once

#include <array>
#include <iosfwd>

class QRadioButton;
class QWidget;

namespace panneau::ui {

class AccessGuard;
class PortDevices;

// Lets the user choose the device behind each port button from the window, without changing the
// window's layout:
// - each button's context menu (right click, the menu key, Shift+F10) lists the devices found of
//   its kind, the current one checked, and « Autre... » for any path (an active console is
//   refused: only the command line opens one); choosing writes nothing to any port;
// - each button's tooltip names its device, or says it has none;
// - the first click on a button that has no device tells so, once per button.
// A choice that cannot be remembered is told on `errors`, once a run; a serial device that cannot
// open its new device is told through `guard`, as any failure to reach a port.
void install_port_menus(const std::array<QRadioButton*, 3>& com,
                        const std::array<QRadioButton*, 3>& lpt, PortDevices& devices,
                        AccessGuard& guard, QWidget* window, std::ostream& errors);

}  // namespace panneau::ui
