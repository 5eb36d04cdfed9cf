#pragma once

#include <QMainWindow>

#include <iosfwd>
#include <memory>
#include <string>

#include "frame_context.hpp"
#include "panel.hpp"
#include "port_description.hpp"

class QAction;
class QMenu;

namespace panneau::ui {

class SerialFrame;
class ParallelFrame;
class PinoutView;
class PortDevices;

// Title of the About box, the author's credit line.
inline constexpr const char* about_title = "panneau-ports, par l'équipe du panneau des ports";

// The panel's one window, `Form1`. It owns the serial device `MSComm1` and hands it, with the
// port-access backend, to the core.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    // `folder` is the program's folder, where the switch picture files lie. `description` tells
    // what stands behind the port choices: the tooltips of the six option buttons and one line
    // of the About box. With `devices` (the kernel's drivers), the user may change the device
    // behind each option button from its context menu, and its tooltip names that device.
    MainWindow(std::unique_ptr<SerialDevice> MSComm1, PortAccess& access, std::string folder,
               std::ostream& errors, PortDescription description = describe_ports(Backend::bench),
               PortDevices* devices = nullptr);
    ~MainWindow() override;

    Panel& kernel() { return kernel_; }

    QMenu* n_fichier() const { return n_fichier_; }
    QAction* n_a_propos() const { return n_a_propos_; }
    QAction* n_quit() const { return n_quit_; }

private:
    void Form_Load();
    void n_a_propos_Click();
    void n_quit_Click();

    std::unique_ptr<SerialDevice> MSComm1_;
    Panel kernel_;
    std::ostream& errors_;
    QString engine_;
    AccessGuard guard_;
    SwitchImages images_;
    QMenu* n_fichier_ = nullptr;
    QAction* n_a_propos_ = nullptr;
    QAction* n_quit_ = nullptr;
};

}  // namespace panneau::ui
