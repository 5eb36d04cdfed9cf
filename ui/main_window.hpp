#pragma once

#include <QMainWindow>

#include <iosfwd>
#include <memory>
#include <string>

#include "contexte.hpp"
#include "description_ports.hpp"
#include "panneau.hpp"

class QAction;
class QMenu;

namespace panneau::ui {

class SerialFrame;
class ParallelFrame;
class PinoutView;

// Title of the About box, the author's credit line.
inline constexpr const char* titre_a_propos = "panneau-ports, par l'équipe du panneau des ports";

// The panel's one window, `Form1`. It owns the serial device `MSComm1` and hands it, with the
// port-access backend, to the core.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    // `dossier` is the program's folder, where the switch picture files lie. `description` tells
    // what stands behind the port choices: the tooltips of the six option buttons and one line
    // of the About box.
    MainWindow(std::unique_ptr<SerialDevice> MSComm1, PortAccess& acces, std::string dossier,
               std::ostream& erreurs,
               DescriptionPorts description = description_ports(Ports::banc));
    ~MainWindow() override;

    Panneau& noyau() { return noyau_; }

    QMenu* n_fichier() const { return n_fichier_; }
    QAction* n_a_propos() const { return n_a_propos_; }
    QAction* n_quit() const { return n_quit_; }

private:
    void Form_Load();
    void n_a_propos_Click();
    void n_quit_Click();

    std::unique_ptr<SerialDevice> MSComm1_;
    Panneau noyau_;
    std::ostream& erreurs_;
    QString moteur_;
    GardeAcces garde_;
    ImagesInterrupteur images_;
    QMenu* n_fichier_ = nullptr;
    QAction* n_a_propos_ = nullptr;
    QAction* n_quit_ = nullptr;
};

}  // namespace panneau::ui
