#pragma once

#include <QByteArrayView>
#include <QPixmap>

#include <functional>
#include <iosfwd>
#include <set>
#include <string>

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

// The largest switch picture taken from a file, in pixels each way.
inline constexpr int cote_image_max = 256;

// Loads the switch picture files from disk at each press. Only a regular file is read, opened
// without waiting; a file that is missing, is not a regular file, cannot be read whole, does not
// decode, is cut short, or is larger than `cote_image_max` either way is replaced by the built-in
// picture of the same state, with one warning per file on the error stream.
class ImagesInterrupteur {
public:
    explicit ImagesInterrupteur(std::ostream& erreurs) : erreurs_(erreurs) {}

    // `chemin` is the file's name as the system takes it, whatever its bytes.
    QPixmap charger(const std::string& chemin, int etat);

private:
    std::ostream& erreurs_;
    std::set<std::string> signales_;
};

// Whether a BMP file holds all the pixel data its headers announce: its decoder shows a file cut
// short with the missing rows black and no error. False for headers that are cut short or make no
// sense; true when the amount cannot be told (compressions it does not know).
bool bmp_complet(QByteArrayView contenu);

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
