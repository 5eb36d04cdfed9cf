#pragma once

#include <QPixmap>
#include <QSet>
#include <QString>

#include <functional>
#include <iosfwd>

#include "panneau.hpp"

class QWidget;

namespace panneau::ui {

class Interrupteur;

// Runs the core operations that reach the ports. A failure that the backend marks to be told is
// told in a modal message and on standard error; the others stay silent. The panel goes on
// either way and keeps its switch states.
class GardeAcces {
public:
    GardeAcces(QWidget* fenetre, std::ostream& erreurs) : fenetre_(fenetre), erreurs_(erreurs) {}

    // Runs `operation`; false when it could not reach the ports.
    bool executer(const std::function<void()>& operation);

private:
    QWidget* fenetre_;
    std::ostream& erreurs_;
};

// Loads the switch picture files from disk at each press. A file that is missing or unreadable
// is replaced by the built-in picture of the same state, with one warning per file on standard
// error.
class ImagesInterrupteur {
public:
    explicit ImagesInterrupteur(std::ostream& erreurs) : erreurs_(erreurs) {}

    QPixmap charger(const std::string& chemin, int etat);

private:
    std::ostream& erreurs_;
    QSet<QString> signales_;
};

// What every frame of the panel works with.
struct Contexte {
    Panneau& noyau;
    GardeAcces& garde;
    ImagesInterrupteur& images;
};

// The built-in switch picture every switch shows before its first press.
QPixmap image_interrupteur_initiale();

// Binds a switch to the core: a press flips its state and shows the picture of the new state, a
// click writes its whole group.
void brancher_interrupteur(Interrupteur* interrupteur, Groupe groupe, int index,
                           const Contexte& contexte);

}  // namespace panneau::ui
