// The window as laid out: every control's place and size (twips, 15 to a pixel), the client area
// on the screen, the stacking order, every caption, the menus, and labels that are not cut off at
// 8 points.

#include <QAbstractButton>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTextLayout>

#include <algorithm>
#include <array>

#include "banc_fenetre.hpp"

namespace panneau_test {
namespace {

// One control of the layout tables: its place in its parent (the client area for the frames, the
// frame's outer top-left corner for the rest), in twips, and its caption.
struct Controle {
    // Object name the bench looks the control up by, and the first word of each data row's name.
    const char* nom;
    // Appended to the row name so that a failing row says which control it is. Nothing else reads
    // it.
    const char* role;
    // Name of the parent as it appears in nom. geometry() turns "client" into the central widget.
    const char* parent;  // "client" for the children of the window
    // Left edge in twips from the parent's origin. geometry() divides it by 15, so 960 becomes 64
    // pixels.
    int gauche;
    // Top edge in the same units, so 300 becomes row 20.
    int haut;
    // Width in twips, so 6795 becomes 453 pixels.
    int largeur;
    // Height in twips. A one-line label's 195 becomes 13 pixels, while AUTO FEED* and SELECT IN*
    // get 435 and 495, enough for two lines.
    int hauteur;
    // Expected caption. It stays null for outlines, switches, lamps and pictures, and
    // captions_data skips those, so they get no caption row.
    const char* texte = nullptr;
};

// clang-format off
constexpr std::array disposition{
    Controle{"Frame1", "serial frame", "client", 960, 300, 6795, 2055, "Port Série"},
    Controle{"Frame2", "parallel frame", "client", 960, 2460, 6795, 4935, "Port parallèle"},
    Controle{"Frame3", "pin-assignment view, closed", "client", 240, 180, 9015, 195, "Brochages des ports"},

    Controle{"Shape1(1)", "outline of the serial outputs", "Frame1", 120, 240, 1215, 1695},
    Controle{"Label3(255)", "title Sorties", "Frame1", 480, 360, 675, 195, "Sorties"},
    Controle{"Inter1(0)", "DTR switch", "Frame1", 180, 840, 450, 720},
    Controle{"Inter1(1)", "RTS switch", "Frame1", 780, 840, 450, 720},
    Controle{"Label1(0)", "DTR label", "Frame1", 180, 1680, 435, 195, "DTR"},
    Controle{"Label2(0)", "RTS label", "Frame1", 780, 1680, 375, 195, "RTS"},
    Controle{"Shape1(2)", "outline of the serial inputs", "Frame1", 1380, 240, 3015, 1695},
    Controle{"Label3(0)", "title Entrées", "Frame1", 2580, 360, 675, 195, "Entrées"},
    Controle{"Shape2(0)", "CTS lamp", "Frame1", 1800, 720, 195, 255},
    Controle{"Shape2(1)", "DSR lamp", "Frame1", 2460, 720, 195, 255},
    Controle{"Shape2(2)", "RI lamp", "Frame1", 3060, 720, 195, 255},
    Controle{"Shape2(3)", "DCD lamp", "Frame1", 3660, 720, 195, 255},
    Controle{"Label2(1)", "CTS label", "Frame1", 1680, 1140, 375, 195, "CTS"},
    Controle{"Label2(2)", "DSR label", "Frame1", 2340, 1140, 375, 195, "DSR"},
    Controle{"Label2(3)", "RI label", "Frame1", 3000, 1140, 375, 195, "RI"},
    Controle{"Label2(4)", "DCD label", "Frame1", 3540, 1140, 375, 195, "DCD"},
    Controle{"Command1", "serial Acquisition", "Frame1", 1560, 1560, 2655, 315, "Acquisition"},
    Controle{"Shape1(0)", "outline of the COM choice", "Frame1", 4560, 240, 1935, 1695},
    Controle{"Option1", "Com1 option", "Frame1", 5100, 420, 915, 255, "Com1"},
    Controle{"Option2", "Com 2 option", "Frame1", 5100, 900, 855, 375, "Com 2"},
    Controle{"Option3", "Com 3 option", "Frame1", 5100, 1440, 855, 255, "Com 3"},

    Controle{"Shape1(3)", "outline of the control outputs", "Frame2", 120, 300, 2775, 1875},
    Controle{"Label3(1)", "title Sorties over control outputs", "Frame2", 1140, 360, 675, 195, "Sorties"},
    Controle{"inter3(0)", "STROBE* switch", "Frame2", 240, 660, 450, 720},
    Controle{"inter3(1)", "AUTO FEED* switch", "Frame2", 780, 660, 450, 720},
    Controle{"inter3(2)", "INIT switch", "Frame2", 1320, 660, 450, 720},
    Controle{"inter3(3)", "SELECT IN* switch", "Frame2", 1920, 660, 450, 720},
    Controle{"Label1(1)", "STROBE* label", "Frame2", 180, 1860, 735, 195, "STROBE*"},
    Controle{"Label1(2)", "AUTO FEED* label", "Frame2", 780, 1440, 615, 435, "AUTO FEED*"},
    Controle{"Label1(3)", "INIT label", "Frame2", 1320, 1860, 435, 195, "INIT"},
    Controle{"Label1(4)", "SELECT IN* label", "Frame2", 1800, 1440, 615, 495, "SELECT IN*"},
    Controle{"Shape1(4)", "outline of the status inputs", "Frame2", 3120, 300, 3435, 1875},
    Controle{"Label3(2)", "title Entrées over status inputs", "Frame2", 4620, 420, 675, 195, "Entrées"},
    Controle{"led1(3)", "ERROR lamp", "Frame2", 3480, 840, 195, 255},
    Controle{"led1(4)", "SELECT lamp", "Frame2", 4080, 840, 195, 255},
    Controle{"led1(5)", "PAPER lamp", "Frame2", 4740, 840, 195, 255},
    Controle{"led1(6)", "ACK lamp", "Frame2", 5400, 840, 195, 255},
    Controle{"led1(7)", "BUSY* lamp", "Frame2", 6000, 840, 195, 255},
    Controle{"Label2(8)", "ERROR label", "Frame2", 3300, 1200, 615, 195, "ERROR"},
    Controle{"Label2(7)", "SELECT label", "Frame2", 3960, 1200, 615, 195, "SELECT"},
    Controle{"Label2(6)", "PAPER label", "Frame2", 4680, 1200, 555, 195, "PAPER"},
    Controle{"Label2(5)", "ACK label", "Frame2", 5340, 1200, 375, 195, "ACK"},
    Controle{"Label2(9)", "BUSY* label", "Frame2", 5940, 1200, 495, 195, "BUSY*"},
    Controle{"Command2", "parallel Acquisition", "Frame2", 3300, 1740, 3015, 315, "Acquisition"},
    Controle{"Shape1(5)", "outline of the data outputs", "Frame2", 120, 2580, 5055, 1875},
    Controle{"Label3(3)", "title Sorties over data outputs", "Frame2", 2100, 2700, 675, 195, "Sorties"},
    Controle{"d7(7)", "D7 switch", "Frame2", 300, 3180, 450, 720},
    Controle{"d7(6)", "D6 switch", "Frame2", 900, 3180, 450, 720},
    Controle{"d7(5)", "D5 switch", "Frame2", 1500, 3180, 450, 720},
    Controle{"d7(4)", "D4 switch", "Frame2", 2100, 3180, 450, 720},
    Controle{"d7(3)", "D3 switch", "Frame2", 2700, 3180, 450, 720},
    Controle{"d7(2)", "D2 switch", "Frame2", 3300, 3180, 450, 720},
    Controle{"d7(1)", "D1 switch", "Frame2", 3900, 3180, 450, 720},
    Controle{"d7(0)", "D0 switch", "Frame2", 4500, 3180, 450, 720},
    Controle{"Label1(5)", "D7 label", "Frame2", 360, 4020, 255, 195, "D7"},
    Controle{"Label1(6)", "D6 label", "Frame2", 960, 4020, 255, 195, "D6"},
    Controle{"Label1(7)", "D5 label", "Frame2", 1620, 4020, 255, 195, "D5"},
    Controle{"Label1(8)", "D4 label", "Frame2", 2220, 4020, 255, 195, "D4"},
    Controle{"Label1(9)", "D3 label", "Frame2", 2760, 4020, 255, 195, "D3"},
    Controle{"Label1(10)", "D2 label", "Frame2", 3360, 4020, 255, 195, "D2"},
    Controle{"Label1(11)", "D1 label", "Frame2", 4020, 4020, 255, 195, "D1"},
    Controle{"Label1(12)", "D0 label", "Frame2", 4620, 4020, 255, 195, "D0"},
    Controle{"Shape1(6)", "outline of the LPT choice", "Frame2", 5220, 2580, 1335, 1875},
    Controle{"Option5", "LPT1 option", "Frame2", 5460, 2820, 855, 375, "LPT1"},
    Controle{"Option6", "LPT2 option", "Frame2", 5460, 3420, 1035, 315, "LPT2"},
    Controle{"Option7", "LPT3 option", "Frame2", 5460, 3960, 855, 315, "LPT3"},
    Controle{"Command3", "Brochage des ports button", "Frame2", 120, 4560, 6435, 315, "Brochage des ports "},

    Controle{"Image1", "serial pin-out picture", "Frame3", 2340, 360, 4185, 3090},
    Controle{"Image2", "parallel pin-out picture", "Frame3", 240, 3840, 8430, 3090},
};
// clang-format on

QByteArray nom_ligne(const Controle& c) {
    // Builds a row name such as "Frame1 serial frame". geometry, captions and labelsFit all use
    // it, so one control is named the same way in each report.
    return QByteArray(c.nom) + ' ' + c.role;
}

// Reads the caption whatever kind of widget holds it. QAbstractButton covers both the push buttons
// and the radio options.
QString texte_de(QObject* objet) {
    if (auto* label = qobject_cast<QLabel*>(objet)) {
        return label->text();
    }
    if (auto* bouton = qobject_cast<QAbstractButton*>(objet)) {
        return bouton->text();
    }
    if (auto* cadre = qobject_cast<QGroupBox*>(objet)) {
        return cadre->title();
    }
    // No caption in the table equals this text, so an unexpected widget kind fails the comparison
    // instead of matching by chance.
    return QStringLiteral("<no caption>");
}

// Every Label3 entry is a group title (Sorties or Entrées) over an outline, and captions expects
// those titles in red.
bool est_titre_de_groupe(const QString& nom) {
    return nom.startsWith(QStringLiteral("Label3("));
}

// How the label lays its caption out at its own width: the number of lines and the widest one.
struct Mise {
    // Number of lines the layout produced, for example 2 for AUTO FEED* broken at its blank.
    int lignes = 0;
    // Widest natural line width in pixels, compared against the label's width by labelsFit.
    qreal plus_large = 0;
};

// Lays the caption out as a word-wrapping text at the label's current width and font, so the test
// sees where the breaks fall without relying on how the label paints.
Mise mise_en_lignes(const QLabel& label) {
    QTextLayout mise(label.text(), label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    mise.setTextOption(option);
    Mise m;
    // beginLayout and endLayout must bracket the createLine calls. createLine returns an invalid
    // line once the text is used up, which ends the loop.
    mise.beginLayout();
    for (QTextLine ligne = mise.createLine(); ligne.isValid(); ligne = mise.createLine()) {
        // Each line gets the full label width. A single word wider than that still gets a line of
        // its own, so it shows up as plus_large exceeding the width rather than as an extra line.
        ligne.setLineWidth(label.width());
        ++m.lignes;
        m.plus_large = std::max(m.plus_large, ligne.naturalTextWidth());
    }
    mise.endLayout();
    return m;
}

}  // namespace

// Qt Test class. Each data-driven check runs once per row of its _data table.
class DispositionTest final : public QObject {
    Q_OBJECT

private slots:
    // Every pixel size in the table assumes this font at 8 points. Checking it first stops the run
    // with an install hint instead of a cascade of label failures.
    void initTestCase() {
        const QFontInfo police(QApplication::font());
        QVERIFY2(police.family() == QStringLiteral("DejaVu Sans Condensed"),
                 qPrintable(QStringLiteral("the 8-point font resolves to %1: install "
                                           "fonts-dejavu-extra")
                                .arg(police.family())));
        QCOMPARE(police.pointSize(), 8);
    }

    // Qt Test calls this before each test, so every test starts from a newly shown window. If
    // montrer fails, the test stops here.
    void init() {
        banc_ = std::make_unique<BancFenetre>();
        QVERIFY(banc_->montrer());
    }
    // Dropping the bench destroys the window, so an enlarged size or a shown Frame3 cannot leak
    // into the next test.
    void cleanup() { banc_.reset(); }

    // The window holds exactly the controls of the layout, each under its own name.
    void everyControlOfTheLayoutAndNoOther() {
        // Names expected from the table, kept in a set so that the comparison ignores order.
        QSet<QString> attendus;
        for (const Controle& c : disposition) {
            attendus.insert(QString::fromUtf8(c.nom));
        }
        QSet<QString> trouves;
        for (const QWidget* w : banc_->Form1->centralWidget()->findChildren<QWidget*>()) {
            // Skips unnamed widgets and Qt's own "qt_"-prefixed children, since neither belongs to
            // the layout.
            if (!w->objectName().isEmpty() && !w->objectName().startsWith(QStringLiteral("qt_"))) {
                // Without this check, a name used twice would collapse into one set entry and pass
                // unnoticed.
                QVERIFY2(!trouves.contains(w->objectName()), qPrintable(w->objectName()));
                trouves.insert(w->objectName());
            }
        }
        QCOMPARE(trouves, attendus);
    }

    // One row per table entry: frames, outlines, lamps, switches, labels, buttons and pictures
    // alike.
    void geometry_data() {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("twips");
        for (const Controle& c : disposition) {
            QTest::newRow(nom_ligne(c).constData())
                << QString::fromUtf8(c.nom) << QString::fromUtf8(c.parent)
                << QRect(c.gauche, c.haut, c.largeur, c.hauteur);
        }
    }
    void geometry() {
        QFETCH(QString, nom);
        QFETCH(QString, parent);
        QFETCH(QRect, twips);
        // A value that is not a multiple of 15 would be truncated by the division below, and the
        // comparison would then check a rounded place.
        for (const int t : {twips.x(), twips.y(), twips.width(), twips.height()}) {
            QVERIFY2(t % 15 == 0, "whole pixels at 15 twips per pixel");
        }
        QWidget* w = banc_->controle(nom);
        QVERIFY(w != nullptr);
        // Frames sit on the central widget and everything else on its frame, so the expected
        // rectangle is relative to that frame's outer corner.
        QWidget* attendu = parent == QStringLiteral("client") ? banc_->Form1->centralWidget()
                                                              : banc_->controle(parent);
        QCOMPARE(w->parentWidget(), attendu);
        // Traced for Frame1: (960, 300, 6795, 2055) twips becomes QRect(64, 20, 453, 137).
        QCOMPARE(w->geometry(),
                 QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15));
        QCOMPARE(w->isEnabled(), true);
        // Frame3 starts closed, so it and its two pictures must be hidden while every other
        // control shows.
        QCOMPARE(w->isVisible(),
                 nom != QStringLiteral("Frame3") && parent != QStringLiteral("Frame3"));
    }

    // 601 x 510 pixels with its top-left corner 1725 and 720 twips from the screen's corner.
    void clientArea() {
        const QWidget* client = banc_->Form1->centralWidget();
        // 601 × 510 pixels is 9015 × 7650 twips. 9015 is also Frame3's width, so the pin-out view
        // spans the whole client width.
        QCOMPARE(client->size(), QSize(601, 510));
        // 1725 / 15 = 115 and 720 / 15 = 48.
        QCOMPARE(client->mapToGlobal(QPoint(0, 0)), QPoint(115, 48));
        // Nothing but the menu bar above it, nothing around it.
        QCOMPARE(banc_->Form1->width(), 601);
        // The window's height is the client's plus the menu bar's, so no status bar or toolbar
        // adds to it.
        QCOMPARE(banc_->Form1->height(), 510 + banc_->Form1->menuBar()->height());
    }

    // The background picture at the client area's top-left corner, unscaled, and Line1 in red
    // from (960, 2400) to (7740, 2400), in the gap between the two frames.
    void backgroundAndLine1() {
        // The picture is 800 × 601 pixels, larger than the 601 × 510 client, so only its top-left
        // part can show.
        const QImage fond = comme_rgb32(QStringLiteral(":/fond.bmp"));
        QCOMPARE(fond.size(), QSize(800, 601));
        const QImage client = comme_rgb32(banc_->Form1->centralWidget()->grab());
        QCOMPARE(client.size(), QSize(601, 510));
        // Besides the client's corners, (63, 160) and (517, 160) lie one pixel past the line's
        // ends, and (290, 159) and (290, 161) lie just above and below it. Together they prove the
        // line is one pixel thick and no longer than its twips.
        for (const QPoint p :
             {QPoint(0, 0), QPoint(7, 3), QPoint(600, 509), QPoint(40, 300), QPoint(63, 160),
              QPoint(517, 160), QPoint(290, 159), QPoint(290, 161)}) {
            QVERIFY2(client.pixel(p) == fond.pixel(p),
                     qPrintable(QStringLiteral("background at %1, %2").arg(p.x()).arg(p.y())));
        }
        const QRgb rouge = qRgb(255, 0, 0);
        // 960 / 15 = 64, 7740 / 15 = 516 and 2400 / 15 = 160. Frame1 ends at row 157 ((300 + 2055)
        // / 15) and Frame2 starts at row 164 (2460 / 15), so row 160 falls in the gap.
        for (int x = 64; x <= 516; ++x) {
            QVERIFY2(client.pixel(x, 160) == rouge, qPrintable(QStringLiteral("x = %1").arg(x)));
        }
    }

    // Enlarged, the window shows no more of the panel: the background picture stays at the
    // top-left corner, unscaled, and the button-face colour fills the rest.
    void enlargedWindow() {
        // Frame2's rectangle is taken before the resize, to show that frames are neither moved nor
        // stretched with the window.
        QWidget* client = banc_->Form1->centralWidget();
        const QRect Frame2 = banc_->controle(QStringLiteral("Frame2"))->geometry();
        banc_->Form1->resize(1000, 800);
        // QTRY_COMPARE keeps processing events until the client reaches 1000 pixels, since the
        // window system may apply the resize later.
        QTRY_COMPARE(client->width(), 1000);
        const QImage fond = comme_rgb32(QStringLiteral(":/fond.bmp"));
        const QImage vu = comme_rgb32(client->grab());
        const QRgb bouton = client->palette().color(QPalette::Button).rgb();
        // (799, 600) is the picture's last pixel and is still drawn as it is. One step right (800)
        // or one step down (601) is past the picture and must show the button colour.
        QCOMPARE(vu.pixel(799, 600), fond.pixel(799, 600));
        QCOMPARE(vu.pixel(700, 300), fond.pixel(700, 300));
        QCOMPARE(vu.pixel(800, 300), bouton);
        QCOMPARE(vu.pixel(700, 601), bouton);
        // The enlarged client's bottom-right corner, far from the picture.
        QCOMPARE(vu.pixel(999, vu.height() - 1), bouton);
        QCOMPARE(banc_->controle(QStringLiteral("Frame2"))->geometry(), Frame2);
    }

    // Frame3 lies over Frame2, which lies over Frame1; "INIT" over "AUTO FEED*" over "STROBE*"
    // where their edges overlap.
    void stackingOrder() {
        // The test treats a later position in the central widget's children() as higher in the
        // stack.
        const QObjectList enfants = banc_->Form1->centralWidget()->children();
        const auto rang = [&](const char* nom) {
            return enfants.indexOf(banc_->controle(QString::fromUtf8(nom)));
        };
        // Without this guard, a missing Frame1 would give indexOf's -1, and the next comparison
        // would pass anyway.
        QVERIFY(rang("Frame1") >= 0);
        QVERIFY(rang("Frame1") < rang("Frame2"));
        QVERIFY(rang("Frame2") < rang("Frame3"));

        // At (55, 124), Label1(1) (columns 12–60, from row 124) and Label1(2) (columns 52–92, rows
        // 96–124) overlap, and AUTO FEED* must be the one on top.
        auto* Frame2 = banc_->controle(QStringLiteral("Frame2"));
        // Row 124 of Frame2 is the bottom row of Label1(2) and the top row of its neighbours.
        QCOMPARE(Frame2->childAt(55, 124), banc_->controle(QStringLiteral("Label1(2)")));
        // At x 90, Label1(2) spans columns 52–92 and INIT spans 88–116 from row 124, so INIT must
        // win there.
        QCOMPARE(Frame2->childAt(90, 124), banc_->controle(QStringLiteral("Label1(3)")));
        // Label1(2)'s last row is 124 (1440 / 15 + 435 / 15 − 1), so at row 125 only STROBE*
        // remains.
        QCOMPARE(Frame2->childAt(55, 125), banc_->controle(QStringLiteral("Label1(1)")));

        // Shown, the view covers both panels.
        auto* Frame3 = banc_->controle(QStringLiteral("Frame3"));
        // Pressing Command3 is what shows Frame3 in this test.
        banc_->cliquer(QStringLiteral("Command3"));
        QVERIFY(Frame3->isVisible());
        QWidget* client = banc_->Form1->centralWidget();
        // One control from each region: the COM choice, serial acquisition, a control output, a
        // data output and parallel acquisition.
        for (const char* nom : {"Option1", "Command1", "inter3(0)", "d7(0)", "Command2"}) {
            QWidget* dessous = banc_->controle(QString::fromUtf8(nom));
            const QPoint centre = dessous->mapTo(client, dessous->rect().center());
            QWidget* vu = client->childAt(centre);
            // A hit on a child of Frame3, such as one of its pictures, also counts as covered.
            QVERIFY2(vu == Frame3 || Frame3->isAncestorOf(vu), nom);
        }
    }

    // The window-title row comes first, then one row per table entry that has a caption.
    void captions_data() {
        QTest::addColumn<QString>("nom");
        QTest::addColumn<QString>("texte");
        QTest::newRow("Form1 window title")
            << QStringLiteral("Form1") << QStringLiteral("DLL pour piloter les ports d 'un PC");
        for (const Controle& c : disposition) {
            if (c.texte != nullptr) {
                QTest::newRow(nom_ligne(c).constData())
                    << QString::fromUtf8(c.nom) << QString::fromUtf8(c.texte);
            }
        }
    }
    void captions() {
        QFETCH(QString, nom);
        QFETCH(QString, texte);
        // Form1 is found through the same lookup as the controls, but its caption is the window
        // title, so that row returns early.
        QObject* objet = banc_->controle<QObject>(nom);
        QVERIFY(objet != nullptr);
        if (nom == QStringLiteral("Form1")) {
            QCOMPARE(banc_->Form1->windowTitle(), texte);
            return;
        }
        QCOMPARE(texte_de(objet), texte);
        if (auto* label = qobject_cast<QLabel*>(objet)) {
            // Group titles in red, the other labels in the button-text colour.
            const QColor couleur = label->palette().color(label->foregroundRole());
            // Label3 entries must be pure red. Every other label follows the application palette's
            // button-text colour.
            QCOMPARE(couleur, est_titre_de_groupe(nom)
                                  ? QColor(255, 0, 0)
                                  : QApplication::palette().color(QPalette::ButtonText));
            // Each label must fill itself with its palette's background rather than let what lies
            // beneath it show through.
            QVERIFY(label->autoFillBackground());
            // A bitwise test, which passes for any alignment that includes the left flag.
            QVERIFY(label->alignment() & Qt::AlignLeft);
        }
        if (auto* bouton = qobject_cast<QPushButton*>(objet)) {
            // No default button: Enter does not press any of them.
            QVERIFY(!bouton->isDefault());
            QVERIFY(!bouton->autoDefault());
        }
        if (auto* widget = qobject_cast<QWidget*>(objet)) {
            // Every captioned control must use the application font, which initTestCase pinned to
            // 8 points.
            QCOMPARE(widget->font(), QApplication::font());
        }
    }

    // "Fichier" holding "à propos de ...", then "Quitter" directly on the bar.
    void menuBar() {
        // The bar's order is checked: Fichier first, Quitter second.
        QMenuBar* barre = banc_->Form1->menuBar();
        const QList<QAction*> entrees = barre->actions();
        QCOMPARE(entrees.size(), 2);
        QMenu* n_fichier = banc_->Form1->n_fichier();
        QCOMPARE(n_fichier->objectName(), QStringLiteral("n_fichier"));
        QCOMPARE(entrees[0], n_fichier->menuAction());
        QCOMPARE(entrees[0]->text(), QStringLiteral("Fichier"));
        // Fichier holds exactly one action, the about entry.
        QCOMPARE(n_fichier->actions().size(), 1);
        QAction* n_a_propos = n_fichier->actions().constFirst();
        QCOMPARE(n_a_propos, banc_->Form1->n_a_propos());
        QCOMPARE(n_a_propos->objectName(), QStringLiteral("n_a_propos"));
        QCOMPARE(n_a_propos->text(), QStringLiteral("à propos de ..."));
        QCOMPARE(entrees[1], banc_->Form1->n_quit());
        QCOMPARE(entrees[1]->objectName(), QStringLiteral("n_quit"));
        QCOMPARE(entrees[1]->text(), QStringLiteral("Quitter"));
        // Quitter is a plain action placed on the bar, with no submenu.
        QCOMPARE(entrees[1]->menu(), nullptr);
        for (QAction* a : {entrees[0], n_a_propos, entrees[1]}) {
            QVERIFY(a->isEnabled());
            QVERIFY(a->isVisible());
            QVERIFY(!a->isCheckable());
            QVERIFY(a->shortcut().isEmpty());
            // The about action lives inside the Fichier menu, so it has no place on the bar and is
            // the one action exempted.
            QVERIFY(barre->actionGeometry(a).isValid() || a == n_a_propos);
        }
    }

    // The program icon in the sizes it is drawn in.
    void windowIcon() {
        // The icon must offer both sizes, checked separately so that a failure names the missing
        // one.
        const QList<QSize> tailles = banc_->Form1->windowIcon().availableSizes();
        QVERIFY2(tailles.contains(QSize(32, 32)), "32 x 32");
        QVERIFY2(tailles.contains(QSize(16, 16)), "16 x 16");
    }

    // At 8 points a one-line label holds its caption on one line within its width and height;
    // "AUTO FEED*" and "SELECT IN*" break at their blank onto exactly two lines that fit.
    void labelsFit_data() {
        // Makes rows only for names starting with Label, which includes the Label3 group titles.
        QTest::addColumn<QString>("nom");
        QTest::addColumn<int>("lignes");
        for (const Controle& c : disposition) {
            const QByteArray nom(c.nom);
            if (nom.startsWith("Label")) {
                // Only these two captions are expected to break into two lines. Every other label
                // must stay on one.
                const bool deux =
                    QByteArray(c.texte) == "AUTO FEED*" || QByteArray(c.texte) == "SELECT IN*";
                QTest::newRow(nom_ligne(c).constData())
                    << QString::fromUtf8(c.nom) << (deux ? 2 : 1);
            }
        }
    }
    void labelsFit() {
        QFETCH(QString, nom);
        QFETCH(int, lignes);
        auto* label = banc_->controle<QLabel>(nom);
        QVERIFY(label != nullptr);
        // Metrics of the label's own font, which captions requires to be the application font.
        const QFontMetrics mesures(label->font());
        const Mise mise = mise_en_lignes(*label);
        QCOMPARE(mise.lignes, lignes);
        QVERIFY2(mise.plus_large <= label->width(),
                 qPrintable(
                     QStringLiteral("%1 px wide in %2").arg(mise.plus_large).arg(label->width())));
        if (lignes == 1) {
            // For one-line captions, the unwrapped string's advance is also checked, independently
            // of the layout's line breaking.
            QVERIFY2(mesures.horizontalAdvance(label->text()) <= label->width(),
                     qPrintable(QStringLiteral("%1 px wide in %2")
                                    .arg(mesures.horizontalAdvance(label->text()))
                                    .arg(label->width())));
        }
        // The height the label asks for at its own width, margins included.
        QVERIFY2(label->heightForWidth(label->width()) <= label->height(),
                 qPrintable(QStringLiteral("%1 px high in %2")
                                .arg(label->heightForWidth(label->width()))
                                .arg(label->height())));
        // mise_en_lignes models a word-wrapping label, so its result only describes this label if
        // the label really wraps.
        QVERIFY(label->wordWrap());
    }

private:
    // The bench owns the window under test. It is created in init and destroyed in cleanup.
    std::unique_ptr<BancFenetre> banc_;
};

}  // namespace panneau_test

int main(int argc, char** argv) {
    // Runs DispositionTest through executer_tests with the command-line arguments and returns its
    // result as the exit status.
    return panneau_test::executer_tests<panneau_test::DispositionTest>(argc, argv);
}

#include "disposition_test.moc"
