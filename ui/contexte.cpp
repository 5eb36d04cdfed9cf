#include "contexte.hpp"

#include <QImageReader>
#include <QMessageBox>

#include <ostream>

#include "widgets.hpp"

namespace panneau::ui {

bool GardeAcces::executer(const std::function<void()>& operation) {
    try {
        operation();
        return true;
    } catch (const PortAccessError& e) {
        if (!signale_) {
            signale_ = true;
            erreurs_ << "panneau-ports: " << e.what() << std::endl;
            QMessageBox::critical(fenetre_, QStringLiteral("Accès aux ports impossible"),
                                  QString::fromUtf8(e.what()));
        }
        return false;
    }
}

namespace {

// Reads a picture by its content: the switch files are bitmaps whose ".dib" name tells Qt
// nothing.
QPixmap lire_image(const QString& fichier) {
    QImageReader lecteur(fichier);
    lecteur.setDecideFormatFromContent(true);
    return QPixmap::fromImage(lecteur.read());
}

}  // namespace

QPixmap ImagesInterrupteur::charger(const std::string& chemin, int etat) {
    const QString fichier = QString::fromStdString(chemin);
    QPixmap image = lire_image(fichier);
    if (!image.isNull()) {
        return image;
    }
    if (!signales_.contains(fichier)) {
        signales_.insert(fichier);
        erreurs_ << "panneau-ports: image d'interrupteur illisible : " << chemin
                 << " (image intégrée affichée à la place)" << std::endl;
    }
    return lire_image(etat == 1 ? QStringLiteral(":/int_on.dib") : QStringLiteral(":/int_off.dib"));
}

QPixmap image_interrupteur_initiale() {
    return QPixmap(QStringLiteral(":/interrupteur.bmp"));
}

void brancher_interrupteur(Interrupteur* interrupteur, Groupe groupe, int index,
                           const Contexte& contexte) {
    QObject::connect(interrupteur, &Interrupteur::presse, interrupteur,
                     [interrupteur, groupe, index, contexte] {
                         const auto etat = contexte.noyau.interrupteurs.basculer(groupe, index);
                         if (etat) {
                             interrupteur->afficher(
                                 contexte.images.charger(
                                     contexte.noyau.interrupteurs.image_interrupteur(*etat), *etat),
                                 *etat == 1);
                         }
                     });
    QObject::connect(interrupteur, &Interrupteur::clique, interrupteur, [groupe, contexte] {
        contexte.garde.executer([&] { contexte.noyau.interrupteurs.ecrire_groupe(groupe); });
    });
}

}  // namespace panneau::ui
