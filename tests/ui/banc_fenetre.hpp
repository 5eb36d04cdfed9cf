#pragma once

// The window on the recording stand-ins: one real `Form1`, shown on the offscreen platform, with
// the journal of every call it makes, its error stream and a folder of switch pictures of its own.
// Mouse events go through the window system (QTEST_QPA_MOUSE_HANDLING), so a click lands on
// whatever widget lies at that point and a release follows Qt's implicit grab.

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "enregistreur_commun.hpp"
#include "main_window.hpp"
#include "widgets.hpp"

namespace panneau_test {

// The program's own look: Fusion and an 8-point "DejaVu Sans Condensed".
inline void regler_apparence() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans Condensed"), 8));
}

// Runs one Qt Test class in an application with the program's look.
template <typename Tests>
int executer_tests(int argc, char** argv) {
    QApplication app(argc, argv);
    regler_apparence();
    Tests tests;
    return QTest::qExec(&tests, argc, argv);
}

// A 30 x 48 switch picture in one colour, with a black corner so it is not blank.
inline QImage image_essai(QColor fond) {
    QImage image(30, 48, QImage::Format_RGB32);
    image.fill(fond);
    QPainter p(&image);
    p.fillRect(0, 0, 5, 5, Qt::black);
    return image;
}

inline QImage comme_rgb32(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
}

// A picture file read by its content: a ".dib" name tells Qt nothing of its format.
inline QImage comme_rgb32(const QString& fichier) {
    QImageReader lecteur(fichier);
    lecteur.setDecideFormatFromContent(true);
    return lecteur.read().convertToFormat(QImage::Format_RGB32);
}

// The two switch picture files of the test folder: distinct from each other and from the built-in
// pictures.
inline QImage image_on() {
    return image_essai(QColor(200, 40, 40));
}
inline QImage image_off() {
    return image_essai(QColor(40, 40, 200));
}

// Every message box shown while it lives: what it said, then a click on its button.
class GardienBoites final : public QObject {
public:
    struct Boite {
        QString titre;
        QString texte;
        QMessageBox::Icon icone = QMessageBox::NoIcon;
        int boutons = 0;
        QMessageBox::StandardButtons standards;
        bool modale_active = false;
    };

    GardienBoites() { qApp->installEventFilter(this); }
    ~GardienBoites() override { qApp->removeEventFilter(this); }
    GardienBoites(const GardienBoites&) = delete;
    GardienBoites& operator=(const GardienBoites&) = delete;

    const std::vector<Boite>& boites() const { return boites_; }

protected:
    bool eventFilter(QObject* objet, QEvent* evenement) override {
        auto* boite = qobject_cast<QMessageBox*>(objet);
        if (boite != nullptr && evenement->type() == QEvent::Show) {
            QPointer<QMessageBox> garde(boite);
            // Once the box runs its own loop: note what it shows, then close it with its button.
            QTimer::singleShot(0, this, [this, garde] {
                if (garde.isNull()) {
                    return;
                }
                boites_.push_back({garde->windowTitle(), garde->text(), garde->icon(),
                                   static_cast<int>(garde->buttons().size()),
                                   garde->standardButtons(),
                                   QApplication::activeModalWidget() == garde.data()});
                if (!garde->buttons().isEmpty()) {
                    garde->buttons().constFirst()->click();
                }
            });
        }
        return QObject::eventFilter(objet, evenement);
    }

private:
    std::vector<Boite> boites_;
};

struct OptionsBanc {
    // The serial device reports PortOpen true before the window loads.
    bool port_deja_ouvert = false;
    // The pictures the folder holds: "int_on.dib" and "int_off.dib" by default.
    QStringList images{QStringLiteral("int_on.dib"), QStringLiteral("int_off.dib")};
    // Another port-access backend instead of the recording one.
    panneau::PortAccess* acces = nullptr;
    // What the window is told stands behind its port choices (the program's default when unset).
    std::optional<panneau::ui::DescriptionPorts> description{};
};

class BancFenetre {
public:
    explicit BancFenetre(const OptionsBanc& options = {}) {
        QVERIFY2(dossier_.isValid(), "temporary folder");
        for (const QString& nom : options.images) {
            const QImage image = nom == QStringLiteral("int_on.dib") ? image_on() : image_off();
            QVERIFY(image.save(dossier_.filePath(nom), "BMP"));
        }
        auto appareil = std::make_unique<RecordingSerialDevice>(journal);
        appareil->ouvert = options.port_deja_ouvert;
        MSComm1 = appareil.get();
        Form1 = std::make_unique<panneau::ui::MainWindow>(
            std::move(appareil), options.acces != nullptr ? *options.acces : acces,
            QDir::toNativeSeparators(dossier_.path()).toStdString(), erreurs,
            options.description.value_or(panneau::ui::description_ports(panneau::ui::Ports::banc)));
    }

    // Shows the window and waits until it can take events.
    bool montrer() {
        Form1->show();
        return QTest::qWaitForWindowExposed(Form1.get());
    }

    template <typename T = QWidget>
    T* controle(const QString& nom) const {
        if (nom == QStringLiteral("Form1")) {
            return qobject_cast<T*>(Form1.get());
        }
        T* trouve = Form1->findChild<T*>(nom);
        if (trouve == nullptr) {
            qWarning("no control named %s", qPrintable(nom));
        }
        return trouve;
    }

    // A click of the left button at the middle of a control, or at `point` in its coordinates.
    void cliquer(const QString& nom, QPoint point = QPoint()) const {
        QWidget* w = controle(nom);
        QVERIFY2(w != nullptr, qPrintable(nom));
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, point);
    }

    Journal journal;
    RecordingPortAccess acces{journal};
    RecordingSerialDevice* MSComm1 = nullptr;
    std::ostringstream erreurs;
    std::unique_ptr<panneau::ui::MainWindow> Form1;

    QString dossier() const { return dossier_.path(); }

private:
    QTemporaryDir dossier_;
};

// What the window shows: every lamp's colour, every switch's picture, every option's choice.
struct Instantane {
    std::map<QString, panneau::Couleur> lampes;
    std::map<QString, QImage> images;
    std::map<QString, bool> options;

    friend bool operator==(const Instantane&, const Instantane&) = default;
};

inline Instantane instantane(const panneau::ui::MainWindow& Form1) {
    Instantane i;
    for (const auto* lampe : Form1.findChildren<panneau::ui::Lampe*>()) {
        i.lampes[lampe->objectName()] = lampe->couleur();
    }
    for (const auto* inter : Form1.findChildren<panneau::ui::Interrupteur*>()) {
        i.images[inter->objectName()] = comme_rgb32(inter->image());
    }
    for (const auto* option : Form1.findChildren<QRadioButton*>()) {
        i.options[option->objectName()] = option->isChecked();
    }
    return i;
}

inline std::string texte_journal(const Journal& journal) {
    std::ostringstream os;
    for (const Appel& a : journal) {
        PrintTo(a, &os);
        os << "; ";
    }
    return os.str();
}

// Compares two journals and shows both, call by call, when they differ.
#define COMPARER_JOURNAL(obtenu, attendu) \
    QVERIFY2(                             \
        (obtenu) == (attendu),            \
        ("\n   got: " + texte_journal(obtenu) + "\nwanted: " + texte_journal(attendu)).c_str())

}  // namespace panneau_test
