// The window at work, driven by the mouse on the recording stand-ins: start-up, the switches of
// the three groups, the two acquisitions, the port choices, the pin-assignment view, "Quitter"
// and the About box.

#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "banc_fenetre.hpp"

// Drives the main window through simulated mouse and keyboard input on a bench, then checks what
// each action writes, reads and shows. The checks compare the bench's journal of port calls with
// an expected sequence, and compare the widgets' state before and after. Each test builds a fresh
// BancFenetre and shows it with montrer(). Most tests then clear the journal so the start-up calls
// do not count, and click controls by object name. Expected journals are built from sortie,
// entree, lignes_modem and the PortOpen/CommPort helpers, and display state is compared through
// instantane snapshots. The metatype declarations let Appel and Journal serve as QTest data
// columns.
Q_DECLARE_METATYPE(panneau_test::Appel)
Q_DECLARE_METATYPE(panneau_test::Journal)

namespace panneau_test {
namespace {

using panneau::Couleur;
using panneau::lamp_off;
using panneau::lamp_on;
using panneau::ui::Interrupteur;
using panneau::ui::Lampe;

// All fourteen switches in three groups: two written at the serial control register, four at the
// parallel control register and eight at the parallel data register, as switchClicks shows.
const QStringList tous_les_interrupteurs{
    QStringLiteral("Inter1(0)"), QStringLiteral("Inter1(1)"), QStringLiteral("inter3(0)"),
    QStringLiteral("inter3(1)"), QStringLiteral("inter3(2)"), QStringLiteral("inter3(3)"),
    QStringLiteral("d7(0)"),     QStringLiteral("d7(1)"),     QStringLiteral("d7(2)"),
    QStringLiteral("d7(3)"),     QStringLiteral("d7(4)"),     QStringLiteral("d7(5)"),
    QStringLiteral("d7(6)"),     QStringLiteral("d7(7)")};

// The serial lamps, coloured by Command1 in the order CTS, DSR, RI, DCD.
const QStringList lampes_serie{QStringLiteral("Shape2(0)"), QStringLiteral("Shape2(1)"),
                               QStringLiteral("Shape2(2)"), QStringLiteral("Shape2(3)")};
// In the order acquerir_parallele gives their colours.
const QStringList lampes_parallele{QStringLiteral("led1(7)"), QStringLiteral("led1(6)"),
                                   QStringLiteral("led1(5)"), QStringLiteral("led1(4)"),
                                   QStringLiteral("led1(3)")};

// Appends the pieces end to end in the order given, so the expected calls keep the order of the
// clicks; an empty list gives an empty journal.
Journal concat(std::initializer_list<Journal> morceaux) {
    Journal tout;
    for (const Journal& m : morceaux) {
        tout.insert(tout.end(), m.begin(), m.end());
    }
    return tout;
}

// Brings a switch's current picture to one format with comme_rgb32, so it can be compared pixel
// for pixel with resource and file images.
QImage image_de(const BancFenetre& banc, const QString& nom) {
    return comme_rgb32(banc.controle<Interrupteur>(nom)->image());
}

}  // namespace

// Qt runs each private slot as a test, and a slot whose name ends in _data supplies the rows for
// the slot of the same name without the suffix.
class FenetreTest final : public QObject {
    Q_OBJECT

private slots:
    // Form_Load reads PortOpen and opens the device only when it is closed; it never calls the
    // port-access library.
    void startUp_data() {
        // Whether the device already reports itself open before the window loads, and the exact
        // calls loading must make in that case.
        QTest::addColumn<bool>("deja_ouvert");
        QTest::addColumn<Journal>("attendu");
        QTest::newRow("device closed: read, then opened")
            << false << Journal{lire_PortOpen(), regler_PortOpen(true)};
        QTest::newRow("device already open: read only") << true << Journal{lire_PortOpen()};
    }
    void startUp() {
        QFETCH(bool, deja_ouvert);
        QFETCH(Journal, attendu);
        // Only port_deja_ouvert is set; the other bench options keep their defaults.
        BancFenetre banc(OptionsBanc{.port_deja_ouvert = deja_ouvert});
        QVERIFY(banc.montrer());
        COMPARER_JOURNAL(banc.journal, attendu);
        // After loading, the device is open on port number 1, and the core's bases match the
        // default choices: COM1 at 0x3F8 and LPT1 at 0x378.
        QVERIFY(banc.MSComm1->ouvert);
        QCOMPARE(banc.MSComm1->CommPort, 1);
        QCOMPARE(banc.Form1->noyau().ports.adr_com(), 0x3F8);
        QCOMPARE(banc.Form1->noyau().ports.adr_lpt(), 0x378);
        // Start-up reports nothing on the error stream.
        QVERIFY(banc.erreurs.str().empty());
    }

    // Grey lamps, the built-in picture on every switch, the view hidden 13 pixels high, "Com1"
    // and "LPT1" chosen.
    void startUpDisplay() {
        BancFenetre banc;
        QVERIFY(banc.montrer());
        // All nine lamps start grey, before any acquisition.
        for (const QString& nom : lampes_serie + lampes_parallele) {
            QCOMPARE(banc.controle<Lampe>(nom)->couleur(), lamp_off);
        }
        // The built-in picture, 30 by 48 pixels, is what every switch shows before any click.
        const QImage integree = comme_rgb32(QStringLiteral(":/interrupteur.bmp"));
        QCOMPARE(integree.size(), QSize(30, 48));
        for (const QString& nom : tous_les_interrupteurs) {
            QVERIFY2(image_de(banc, nom) == integree, qPrintable(nom));
        }
        // Frame3 is the pin-out view; it stays hidden at 13 pixels high until Command3 opens it.
        auto* Frame3 = banc.controle(QStringLiteral("Frame3"));
        QVERIFY(Frame3->isHidden());
        QCOMPARE(Frame3->height(), 13);
        // Exactly one option is checked in each group: Option1 to Option3 choose the serial port
        // and Option5 to Option7 the parallel port.
        const Instantane vu = instantane(*banc.Form1);
        const std::map<QString, bool> choix{
            {QStringLiteral("Option1"), true},  {QStringLiteral("Option2"), false},
            {QStringLiteral("Option3"), false}, {QStringLiteral("Option5"), true},
            {QStringLiteral("Option6"), false}, {QStringLiteral("Option7"), false}};
        QVERIFY(vu.options == choix);
    }

    // Only option buttons and push buttons take the focus, in this order; "Com1" has it once the
    // window is shown.
    void focusOrder() {
        BancFenetre banc;
        QVERIFY(banc.montrer());
        // Focus goes only to an active window, so the test waits for activation; otherwise
        // focusWidget would stay null.
        banc.Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(banc.Form1.get()));
        auto* Option1 = banc.controle(QStringLiteral("Option1"));
        // Polls, because the focus can arrive only after pending events are processed.
        QTRY_COMPARE(QApplication::focusWidget(), Option1);

        QStringList ordre;
        // Walks the focus chain from Option1 and keeps each widget that accepts focus. It stops on
        // coming back to Option1, and the cap of 50 bounds the walk.
        QWidget* w = Option1;
        do {
            if (w->focusPolicy() != Qt::NoFocus) {
                ordre << w->objectName();
            }
            w = w->nextInFocusChain();
        } while (w != Option1 && ordre.size() < 50);
        const QStringList attendu{
            QStringLiteral("Option1"),  QStringLiteral("Option2"),  QStringLiteral("Option3"),
            QStringLiteral("Command1"), QStringLiteral("Command2"), QStringLiteral("Option5"),
            QStringLiteral("Option6"),  QStringLiteral("Option7"),  QStringLiteral("Command3")};
        // The lists are compared as joined strings, so a failure prints both whole orders.
        QCOMPARE(ordre.join(QStringLiteral(", ")), attendu.join(QStringLiteral(", ")));

        // The Tab key stops once in each option group, on its selected option.
        const auto tabulations = [] {
            QStringList arrets;
            for (int i = 0; i < 5; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                arrets << QApplication::focusWidget()->objectName();
            }
            return arrets.join(QStringLiteral(", "));
        };
        QCOMPARE(tabulations(), QStringLiteral("Command1, Command2, Option5, Command3, Option1"));
        // Choosing Option2 and Option7 moves each group's Tab stop to its new selection. Focus is
        // put on Option2 so that the cycle starts and ends there.
        banc.cliquer(QStringLiteral("Option2"));
        banc.cliquer(QStringLiteral("Option7"));
        banc.controle(QStringLiteral("Option2"))->setFocus();
        QCOMPARE(tabulations(), QStringLiteral("Command1, Command2, Option7, Command3, Option2"));
    }

    // Each click flips one switch and writes its whole group to the group's register.
    void switchClicks_data() {
        // The switches clicked in order, and the writes expected; each write carries the whole
        // byte of the clicked switch's group.
        QTest::addColumn<QStringList>("clics");
        QTest::addColumn<Journal>("attendu");
        // d7(0) sets bit 0, giving 0x01. d7(7) then adds bit 7, giving 0x01 | 0x80 = 0x81.
        QTest::newRow("d7(0) D0 then d7(7) D7 at 0x378")
            << QStringList{QStringLiteral("d7(0)"), QStringLiteral("d7(7)")}
            << Journal{sortie(0x01, 0x378), sortie(0x81, 0x378)};
        QTest::newRow("d7(0) D0 twice: on then off")
            << QStringList{QStringLiteral("d7(0)"), QStringLiteral("d7(0)")}
            << Journal{sortie(0x01, 0x378), sortie(0x00, 0x378)};
        QTest::newRow("inter3(3) SELECT IN* alone at 0x37A")
            << QStringList{QStringLiteral("inter3(3)")} << Journal{sortie(0x08, 0x37A)};
        // The bits accumulate: 0x01, then 0x03, 0x07 and 0x0F.
        QTest::newRow("inter3(0) to inter3(3): all four control lines")
            << QStringList{QStringLiteral("inter3(0)"), QStringLiteral("inter3(1)"),
                           QStringLiteral("inter3(2)"), QStringLiteral("inter3(3)")}
            << Journal{sortie(0x01, 0x37A), sortie(0x03, 0x37A), sortie(0x07, 0x37A),
                       sortie(0x0F, 0x37A)};
        QTest::newRow("Inter1(0) DTR then Inter1(1) RTS at 0x3FC")
            << QStringList{QStringLiteral("Inter1(0)"), QStringLiteral("Inter1(1)")}
            << Journal{sortie(0x01, 0x3FC), sortie(0x03, 0x3FC)};
        // d7(3) writes 0x08 at 0x378. inter3(2) then writes 0x04 alone at 0x37A, so the data
        // group's bit does not leak into the control byte.
        QTest::newRow("d7(3) then inter3(2): each group its own byte")
            << QStringList{QStringLiteral("d7(3)"), QStringLiteral("inter3(2)")}
            << Journal{sortie(0x08, 0x378), sortie(0x04, 0x37A)};
    }
    void switchClicks() {
        QFETCH(QStringList, clics);
        QFETCH(Journal, attendu);
        BancFenetre banc;
        QVERIFY(banc.montrer());
        // Clearing here leaves out the PortOpen calls made at start-up.
        banc.journal.clear();
        for (const QString& nom : clics) {
            banc.cliquer(nom);
        }
        COMPARER_JOURNAL(banc.journal, attendu);
    }

    // The press shows the picture file of the new state, from the program's folder, and writes
    // nothing; the release completes the click and writes.
    void pressShowsPictureFile_data() {
        // The switch, the write expected when it turns on (its bit alone), and the write expected
        // when it turns back off (zero).
        QTest::addColumn<QString>("nom");
        QTest::addColumn<Appel>("ecriture_on");
        QTest::addColumn<Appel>("ecriture_off");
        QTest::newRow("Inter1(1) RTS")
            << QStringLiteral("Inter1(1)") << sortie(0x02, 0x3FC) << sortie(0x00, 0x3FC);
        QTest::newRow("inter3(0) STROBE*")
            << QStringLiteral("inter3(0)") << sortie(0x01, 0x37A) << sortie(0x00, 0x37A);
        QTest::newRow("d7(5) D5") << QStringLiteral("d7(5)") << sortie(0x20, 0x378)
                                  << sortie(0x00, 0x378);
    }
    void pressShowsPictureFile() {
        QFETCH(QString, nom);
        QFETCH(Appel, ecriture_on);
        QFETCH(Appel, ecriture_off);
        BancFenetre banc;
        QVERIFY(banc.montrer());
        banc.journal.clear();
        auto* inter = banc.controle<Interrupteur>(nom);
        // The geometry is taken before pressing, to check that a picture file cannot move or
        // resize the switch.
        const QRect place = inter->geometry();

        // image_on is the picture of the on state; the press alone swaps the picture.
        QTest::mousePress(inter, Qt::LeftButton);
        QVERIFY(image_de(banc, nom) == image_on());
        QVERIFY2(banc.journal.empty(), "a press writes nothing");
        QTest::mouseRelease(inter, Qt::LeftButton);
        COMPARER_JOURNAL(banc.journal, Journal{ecriture_on});
        // What is painted is that picture, unscaled, and the switch keeps its place and size.
        QVERIFY(comme_rgb32(inter->grab()) == image_on());
        QCOMPARE(inter->geometry(), place);

        // The second press shows the off picture, and its release writes 0, so the journal holds
        // both writes.
        QTest::mousePress(inter, Qt::LeftButton);
        QVERIFY(image_de(banc, nom) == image_off());
        QTest::mouseRelease(inter, Qt::LeftButton);
        COMPARER_JOURNAL(banc.journal, (Journal{ecriture_on, ecriture_off}));
        QCOMPARE(inter->geometry(), place);
    }

    // A right-button press flips the switch and its picture; no click follows, so nothing is
    // written until the next left click, which counts the flipped state.
    void rightButtonFlipsWithoutWriting() {
        BancFenetre banc;
        QVERIFY(banc.montrer());
        banc.journal.clear();
        auto* d7_2 = banc.controle(QStringLiteral("d7(2)"));
        // The right click turns d7(2) on, bit 2 (0x04), but writes nothing.
        QTest::mouseClick(d7_2, Qt::RightButton);
        QVERIFY(image_de(banc, QStringLiteral("d7(2)")) == image_on());
        QVERIFY(banc.journal.empty());
        banc.cliquer(QStringLiteral("d7(0)"));
        // The next left click writes the whole group, so the earlier flip appears: 0x04 | 0x01 =
        // 0x05.
        COMPARER_JOURNAL(banc.journal, Journal{sortie(0x05, 0x378)});
    }

    // Press on the switch, release elsewhere: Qt's implicit grab gives the release to the
    // pressed switch, outside its rectangle. The switch flips, nothing is written, and whatever
    // lies under the release is left alone.
    void dragOffFlipsWithoutWriting_data() {
        // (15,60) lies below the switch's 48-pixel height, (55,24) lies to its right, and
        // (15,-200) lies far above.
        QTest::addColumn<QPoint>("relache");  // in d7(1)'s coordinates
        QTest::newRow("released below, over its label") << QPoint(15, 60);
        QTest::newRow("released over the next switch d7(0)") << QPoint(55, 24);
        QTest::newRow("released outside the frame") << QPoint(15, -200);
    }
    void dragOffFlipsWithoutWriting() {
        QFETCH(QPoint, relache);
        BancFenetre banc;
        QVERIFY(banc.montrer());
        banc.journal.clear();
        auto* d7_1 = banc.controle(QStringLiteral("d7(1)"));
        const QImage integree = comme_rgb32(QStringLiteral(":/interrupteur.bmp"));
        QTest::mousePress(d7_1, Qt::LeftButton);
        // The release point lies outside d7(1), yet the release is still delivered to d7(1).
        QTest::mouseRelease(d7_1, Qt::LeftButton, Qt::NoModifier, relache);
        QVERIFY(image_de(banc, QStringLiteral("d7(1)")) == image_on());
        // d7(0) keeps the built-in picture, so the release did not reach it.
        QVERIFY(image_de(banc, QStringLiteral("d7(0)")) == integree);
        // On failure the message prints the unexpected journal.
        QVERIFY2(banc.journal.empty(), texte_journal(banc.journal).c_str());
        // The register now lags behind the pictures until the next click in the group.
        banc.cliquer(QStringLiteral("d7(0)"));
        // The flipped d7(1) (0x02) plus d7(0) (0x01) gives 0x03.
        COMPARER_JOURNAL(banc.journal, Journal{sortie(0x03, 0x378)});
    }

    // Serial: CTS, DSR, RI, DCD at 0x3FE, in that order; 0 gives green, anything else grey.
    void serialAcquisition_data() {
        // The four line readings fed in and the expected lamp colours. The rows with 16, 255 and
        // 200 show that any nonzero reading gives grey, not only 1.
        QTest::addColumn<QList<int>>("reponses");
        QTest::addColumn<QList<uint>>("couleurs");
        QTest::newRow("all lines 0: all green")
            << QList<int>{0, 0, 0, 0} << QList<uint>{lamp_on, lamp_on, lamp_on, lamp_on};
        QTest::newRow("all lines 1: all grey")
            << QList<int>{1, 1, 1, 1} << QList<uint>{lamp_off, lamp_off, lamp_off, lamp_off};
        QTest::newRow("CTS 0, DSR 16, RI 255, DCD 0")
            << QList<int>{0, 16, 255, 0} << QList<uint>{lamp_on, lamp_off, lamp_off, lamp_on};
        QTest::newRow("CTS 1, DSR 0, RI 0, DCD 200")
            << QList<int>{1, 0, 0, 200} << QList<uint>{lamp_off, lamp_on, lamp_on, lamp_off};
    }
    void serialAcquisition() {
        QFETCH(QList<int>, reponses);
        QFETCH(QList<uint>, couleurs);
        BancFenetre banc;
        QVERIFY(banc.montrer());
        // Each reading goes to the same index in reponses_lignes, in the order CTS, DSR, RI, DCD.
        for (int k = 0; k < 4; ++k) {
            banc.acces.reponses_lignes[static_cast<std::size_t>(k)] =
                static_cast<std::uint8_t>(reponses[k]);
        }
        banc.journal.clear();
        banc.cliquer(QStringLiteral("Command1"));
        // The expected calls for reading the four lines through address 0x3FE, and nothing else.
        COMPARER_JOURNAL(banc.journal, lignes_modem(0x3FE));
        for (int k = 0; k < 4; ++k) {
            QCOMPARE(banc.controle<Lampe>(lampes_serie[k])->couleur(), couleurs[k]);
        }
        // A serial acquisition leaves the parallel lamps grey.
        for (const QString& nom : lampes_parallele) {
            QCOMPARE(banc.controle<Lampe>(nom)->couleur(), lamp_off);
        }
    }

    // Parallel: the status register at 0x379; bit 7 on led1(7) down to bit 3 on led1(3), 1 green.
    void parallelAcquisition_data() {
        // The status byte returned by the read at 0x379, and the expected colours from led1(7)
        // down to led1(3).
        QTest::addColumn<int>("statut");
        QTest::addColumn<QList<uint>>("couleurs");  // led1(7) to led1(3)
        // 0x78 is 0111 1000, so bit 7 is clear and led1(7) is grey, while bits 6 to 3 are set.
        // 0x87 is 1000 0111: its low bits 2 to 0 have no lamp.
        QTest::newRow("0x78: BUSY* grey, the four others green")
            << 0x78 << QList<uint>{lamp_off, lamp_on, lamp_on, lamp_on, lamp_on};
        QTest::newRow("0x87: BUSY* green, the four others grey")
            << 0x87 << QList<uint>{lamp_on, lamp_off, lamp_off, lamp_off, lamp_off};
        // 0x08 is bit 3, so only led1(3) lights, the last entry. 0x40 is bit 6, so only led1(6)
        // lights, the second entry.
        QTest::newRow("0x08: ERROR alone")
            << 0x08 << QList<uint>{lamp_off, lamp_off, lamp_off, lamp_off, lamp_on};
        QTest::newRow("0x40: ACK alone")
            << 0x40 << QList<uint>{lamp_off, lamp_on, lamp_off, lamp_off, lamp_off};
    }
    void parallelAcquisition() {
        QFETCH(int, statut);
        QFETCH(QList<uint>, couleurs);
        BancFenetre banc;
        QVERIFY(banc.montrer());
        // The value the parallel status read returns.
        banc.acces.reponse_entree = static_cast<std::int16_t>(statut);
        banc.journal.clear();
        banc.cliquer(QStringLiteral("Command2"));
        // Command2 makes a single read, at the status register.
        COMPARER_JOURNAL(banc.journal, Journal{entree(0x379)});
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(banc.controle<Lampe>(lampes_parallele[i])->couleur(), couleurs[i]);
        }
        for (const QString& nom : lampes_serie) {
            QCOMPARE(banc.controle<Lampe>(nom)->couleur(), lamp_off);
        }
    }

    // What a lamp paints: a circle 13 pixels across, centred, outlined in dark green, filled with
    // its colour.
    void lampPainting() {
        BancFenetre banc;
        QVERIFY(banc.montrer());
        // CTS and RI read 0 and give green; DSR and DCD read 1 and give grey. Shape2(0) is
        // therefore green and Shape2(1) grey.
        banc.acces.reponses_lignes = {0, 1, 0, 1};
        banc.cliquer(QStringLiteral("Command1"));
        for (const auto& [nom, rempli] :
             {std::pair{QStringLiteral("Shape2(0)"), QColor(0, 255, 0)},
              std::pair{QStringLiteral("Shape2(1)"), QColor(192, 192, 192)}}) {
            const QImage vu = banc.controle(nom)->grab().toImage();
            // On a 13 by 17 widget, the 13-pixel circle starts at row (17 - 13) / 2 = 2 and ends
            // at row 2 + 12 = 14. Column 6 is the centre, and (6,8) lies inside the fill.
            QCOMPARE(vu.size(), QSize(13, 17));
            QCOMPARE(vu.pixelColor(6, 8), rempli);
            QCOMPARE(vu.pixelColor(6, 2), QColor(0, 128, 0));   // top of the circle
            QCOMPARE(vu.pixelColor(6, 14), QColor(0, 128, 0));  // its bottom
            QVERIFY(vu.pixelColor(6, 1) != rempli);             // above it, the frame
        }
    }

    // A port choice changes what later calls reach, and reaches nothing itself.
    void portChoice_data() {
        // The option clicked, the calls the choice itself makes, and the serial and parallel bases
        // that later calls must use.
        QTest::addColumn<QString>("option");
        QTest::addColumn<Journal>("au_choix");
        QTest::addColumn<int>("adr_com");
        QTest::addColumn<int>("adr_lpt");
        // Starting from Com1 with the device open, Option2 reads PortOpen, closes the device, then
        // sets port 2.
        QTest::newRow("Option2 Com 2: device closed, port 2, base 0x2F8")
            << QStringLiteral("Option2")
            << Journal{lire_PortOpen(), regler_PortOpen(false), regler_CommPort(2)} << 0x2F8
            << 0x378;
        // Option3 only sets the port number, and the LPT rows make no call at all.
        QTest::newRow("Option3 Com 3: port 3 only, base 0x3E8")
            << QStringLiteral("Option3") << Journal{regler_CommPort(3)} << 0x3E8 << 0x378;
        QTest::newRow("Option6 LPT2: base 0x278")
            << QStringLiteral("Option6") << Journal{} << 0x3F8 << 0x278;
        QTest::newRow("Option7 LPT3: base 0x3BC")
            << QStringLiteral("Option7") << Journal{} << 0x3F8 << 0x3BC;
    }
    void portChoice() {
        QFETCH(QString, option);
        QFETCH(Journal, au_choix);
        QFETCH(int, adr_com);
        QFETCH(int, adr_lpt);
        BancFenetre banc;
        QVERIFY(banc.montrer());
        banc.journal.clear();
        banc.cliquer(option);
        COMPARER_JOURNAL(banc.journal, au_choix);
        // Only the clicked option and the other group's default stay checked.
        QVERIFY(banc.controle<QRadioButton>(option)->isChecked());
        const bool com = QStringList{QStringLiteral("Option1"), QStringLiteral("Option2"),
                                     QStringLiteral("Option3")}
                             .contains(option);
        const QStringList choisies = com ? QStringList{option, QStringLiteral("Option5")}
                                         : QStringList{QStringLiteral("Option1"), option};
        for (const auto& [nom, coche] : instantane(*banc.Form1).options) {
            QVERIFY2(coche == choisies.contains(nom), qPrintable(nom));
        }

        banc.journal.clear();
        // One click each on a serial switch, the serial acquisition, a data switch, the parallel
        // acquisition and a control switch.
        for (const char* nom : {"Inter1(0)", "Command1", "d7(0)", "Command2", "inter3(0)"}) {
            banc.cliquer(QString::fromUtf8(nom));
        }
        // Gives base plus offset as the 16-bit address the journal uses. With COM2, Inter1(0)
        // writes at 0x2F8 + 4 = 0x2FC and the lines are read through 0x2F8 + 6 = 0x2FE. With LPT3
        // the calls go to 0x3BC, 0x3BD and 0x3BE.
        const auto a = [](int base, int decalage) {
            return static_cast<std::int16_t>(base + decalage);
        };
        // The pieces follow the order of the clicks.
        COMPARER_JOURNAL(banc.journal, concat({{sortie(0x01, a(adr_com, 4))},
                                               lignes_modem(a(adr_com, 6)),
                                               {sortie(0x01, a(adr_lpt, 0))},
                                               {entree(a(adr_lpt, 1))},
                                               {sortie(0x01, a(adr_lpt, 2))}}));
    }

    // Choosing ports leaves the lamps and the switch pictures as they were.
    void portChoiceKeepsDisplay() {
        BancFenetre banc;
        QVERIFY(banc.montrer());
        // Puts the display in a state that differs from start-up: both acquisitions colour lamps
        // and three switches turn on.
        banc.acces.reponses_lignes = {0, 1, 0, 1};
        banc.acces.reponse_entree = 0x78;
        for (const char* nom : {"Command1", "Command2", "Inter1(1)", "inter3(2)", "d7(6)"}) {
            banc.cliquer(QString::fromUtf8(nom));
        }
        const Instantane avant = instantane(*banc.Form1);
        banc.journal.clear();
        for (const char* nom : {"Option2", "Option3", "Option6", "Option7"}) {
            banc.cliquer(QString::fromUtf8(nom));
        }
        // Option2 reads PortOpen, closes the device and sets port 2. Option3 then only sets port
        // 3, and the two LPT choices make no call.
        COMPARER_JOURNAL(banc.journal, (Journal{lire_PortOpen(), regler_PortOpen(false),
                                                regler_CommPort(2), regler_CommPort(3)}));
        const Instantane apres = instantane(*banc.Form1);
        // Only lamps and pictures are compared, since the checked options change on purpose.
        QVERIFY(apres.lampes == avant.lampes);
        QVERIFY(apres.images == avant.images);
    }

    // "Brochage des ports " shows the view 477 pixels high; a click anywhere on it hides it again
    // and leaves its height, the ports and the display as they were.
    void pinoutView_data() {
        QTest::addColumn<QString>("cible");
        // d7(0) and Option1 lie beneath the open view, so a click there must land on the view; the
        // journal and snapshot checks would show any click that reached them.
        QTest::addColumn<QPoint>("point");  // in the target's coordinates; null for its middle
        QTest::newRow("on the frame, left of the pictures")
            << QStringLiteral("Frame3") << QPoint(8, 100);
        QTest::newRow("on the frame's caption") << QStringLiteral("Frame3") << QPoint(30, 5);
        QTest::newRow("on Image1, the serial pin-out") << QStringLiteral("Image1") << QPoint();
        QTest::newRow("on Image2, the parallel pin-out") << QStringLiteral("Image2") << QPoint();
        QTest::newRow("where d7(0) lies beneath it") << QStringLiteral("d7(0)") << QPoint();
        QTest::newRow("where Option1 lies beneath it") << QStringLiteral("Option1") << QPoint();
    }
    void pinoutView() {
        QFETCH(QString, cible);
        QFETCH(QPoint, point);
        BancFenetre banc;
        QVERIFY(banc.montrer());
        // The state that must survive: parallel lamps lit from 0x78, d7(3) and Inter1(0) on, and
        // LPT3 chosen.
        banc.acces.reponse_entree = 0x78;
        for (const char* nom : {"Command2", "d7(3)", "Inter1(0)", "Option7"}) {
            banc.cliquer(QString::fromUtf8(nom));
        }
        const Instantane avant = instantane(*banc.Form1);
        banc.journal.clear();
        auto* Frame3 = banc.controle(QStringLiteral("Frame3"));
        // The open view's place: 16 across, 12 down, 601 by 477 pixels.
        const QRect ouvert(16, 12, 601, 477);

        // Runs twice, to show that the view reopens after a click hides it and keeps 477 pixels
        // rather than returning to 13.
        for (int fois = 1; fois <= 2; ++fois) {
            banc.cliquer(QStringLiteral("Command3"));
            QVERIFY(Frame3->isVisible());
            QCOMPARE(Frame3->geometry(), ouvert);
            QVERIFY(banc.controle(QStringLiteral("Image1"))->isVisible());
            QVERIFY(banc.controle(QStringLiteral("Image2"))->isVisible());

            banc.cliquer(cible, point);
            QVERIFY2(Frame3->isHidden(), fois == 1 ? "first opening" : "second opening");
            // Hiding keeps the opened geometry.
            QCOMPARE(Frame3->geometry(), ouvert);
        }
        // No port calls, an identical display, and the LPT3 base 0x3BC still in force.
        QVERIFY2(banc.journal.empty(), texte_journal(banc.journal).c_str());
        QVERIFY(instantane(*banc.Form1) == avant);
        QCOMPARE(banc.Form1->noyau().ports.adr_lpt(), 0x3BC);
    }

    // While the view is shown the controls beneath it still work from the keyboard: opening it
    // again changes nothing, and "Acquisition" reads its port.
    void pinoutViewShownKeyboardStillWorks() {
        BancFenetre banc;
        QVERIFY(banc.montrer());
        auto* Frame3 = banc.controle(QStringLiteral("Frame3"));
        banc.cliquer(QStringLiteral("Command3"));
        QVERIFY(Frame3->isVisible());
        banc.journal.clear();
        for (const char* nom : {"Command3", "Command2"}) {
            // Space on a focused, enabled button activates it without the mouse. Command3 comes
            // first, and it must leave the open view open.
            auto* bouton = banc.controle<QPushButton>(QString::fromUtf8(nom));
            QVERIFY(bouton->isEnabled());
            bouton->setFocus();
            QTest::keyClick(bouton, Qt::Key_Space);
        }
        QVERIFY(Frame3->isVisible());
        QCOMPARE(Frame3->geometry(), QRect(16, 12, 601, 477));
        // Only Command2's status read appears; pressing Command3 again made no call.
        COMPARER_JOURNAL(banc.journal, Journal{entree(0x379)});
    }

    // "Quitter" on the menu bar: no drop-down; the device closed if open; the program ends.
    void quit_data() {
        // Whether Option2 is chosen first, which closes the device, and the calls quitting must
        // then make.
        QTest::addColumn<bool>("com2_avant");
        QTest::addColumn<Journal>("attendu");
        QTest::newRow("device open since start-up: closed")
            << false << Journal{lire_PortOpen(), regler_PortOpen(false)};
        QTest::newRow("device closed by Com 2: left alone") << true << Journal{lire_PortOpen()};
    }
    void quit() {
        QFETCH(bool, com2_avant);
        QFETCH(Journal, attendu);
        BancFenetre banc;
        QVERIFY(banc.montrer());
        if (com2_avant) {
            banc.cliquer(QStringLiteral("Option2"));
        }
        banc.journal.clear();
        QMenuBar* barre = banc.Form1->menuBar();
        // "Quitter" is an action placed directly on the menu bar, so clicking its centre must run
        // it without opening a menu.
        const QPoint sur_quitter = barre->actionGeometry(banc.Form1->n_quit()).center();
        bool menu_ouvert = true;
        // The click is queued on a zero timer so that it runs inside the event loop that exec
        // starts below, which "Quitter" then ends.
        QTimer::singleShot(0, this, [&] {
            QTest::mouseClick(barre, Qt::LeftButton, Qt::NoModifier, sur_quitter);
            // Checked right after the click: no popup is active, so no drop-down opened.
            menu_ouvert = QApplication::activePopupWidget() != nullptr;
        });
        // Only against a hang: "Quitter" ends the loop at once with status 0.
        QTimer secours;
        secours.setSingleShot(true);
        // Status 99 tells a hang apart from a normal exit; the timer allows 20 seconds.
        connect(&secours, &QTimer::timeout, this, [] { QCoreApplication::exit(99); });
        secours.start(20000);
        // exec returns the status passed to exit, so 0 means the program ended through "Quitter".
        const int statut = QCoreApplication::exec();
        secours.stop();
        QCOMPARE(statut, 0);
        QVERIFY(!menu_ouvert);
        COMPARER_JOURNAL(banc.journal, attendu);
    }

    // Each option button names what stands behind it, and the About box names the backend, on its
    // second line under the version.
    void backendTold_data() {
        // The backend kind, passed as an int for the data column, and the six tooltip fragments in
        // option order. The last column holds the backend name expected in the About box.
        QTest::addColumn<int>("ports");
        QTest::addColumn<QStringList>("bulles");  // the six tooltips, Com1 to LPT3, in parts
        QTest::addColumn<QString>("moteur");
        using panneau::ui::Ports;
        QTest::newRow("bench: simulated port and address")
            << static_cast<int>(Ports::banc)
            << QStringList{QStringLiteral("COM1 simulé, à l'adresse 0x3F8"),
                           QStringLiteral("COM2 simulé, à l'adresse 0x2F8"),
                           QStringLiteral("COM3 simulé, à l'adresse 0x3E8"),
                           QStringLiteral("LPT1 simulé, à l'adresse 0x378"),
                           QStringLiteral("LPT2 simulé, à l'adresse 0x278"),
                           QStringLiteral("LPT3 simulé, à l'adresse 0x3BC")}
            << QStringLiteral("banc simulé");
        QTest::newRow("direct access: the address")
            << static_cast<int>(Ports::io)
            << QStringList{QStringLiteral("0x3F8"), QStringLiteral("0x2F8"),
                           QStringLiteral("0x3E8"), QStringLiteral("0x378"),
                           QStringLiteral("0x278"), QStringLiteral("0x3BC")}
            << QStringLiteral("accès direct");
        // The third serial path is given in UTF-8 bytes and must appear in the tooltip as the same
        // name written here.
        QTest::newRow("kernel drivers: the device path")
            << static_cast<int>(Ports::noyau)
            << QStringList{QStringLiteral("/dev/ttyUSB0"),
                           QStringLiteral("/dev/ttyS1"),
                           QStringLiteral("/dev/serial/by-id/usb-FTDI_été"),
                           QStringLiteral("/dev/parport0"),
                           QStringLiteral("/dev/parport1"),
                           QStringLiteral("/dev/parport2")}
            << QStringLiteral("pilotes série (tty) et parallèle (ppdev) du noyau");
    }
    void backendTold() {
        QFETCH(int, ports);
        QFETCH(QStringList, bulles);
        QFETCH(QString, moteur);
        const auto genre = static_cast<panneau::ui::Ports>(ports);
        // The description is built from the kind and three serial and three parallel paths; only
        // the kernel row expects the paths in the tooltips.
        BancFenetre banc(OptionsBanc{
            .description = panneau::ui::description_ports(
                genre,
                {"/dev/ttyUSB0", "/dev/ttyS1", "/dev/serial/by-id/usb-FTDI_\xC3\xA9t\xC3\xA9"},
                {"/dev/parport0", "/dev/parport1", "/dev/parport2"})});
        QVERIFY(banc.montrer());
        const QStringList options{QStringLiteral("Option1"), QStringLiteral("Option2"),
                                  QStringLiteral("Option3"), QStringLiteral("Option5"),
                                  QStringLiteral("Option6"), QStringLiteral("Option7")};
        // contains rather than equality, so the tooltips may carry more text around the fragment.
        for (qsizetype i = 0; i < options.size(); ++i) {
            const QString bulle = banc.controle(options[i])->toolTip();
            QVERIFY2(bulle.contains(bulles[i]),
                     qPrintable(options[i] + QStringLiteral(": ") + bulle));
        }
        // Each tooltip is its own: no two options say the same.
        QStringList toutes;
        for (const QString& nom : options) {
            toutes << banc.controle(nom)->toolTip();
        }
        // After duplicates are removed, a count of six means all the tooltips differ.
        toutes.removeDuplicates();
        QCOMPARE(toutes.size(), options.size());

        // Boxes shown while the guard exists are collected in boites(), so the test inspects the
        // box's text without clicking it.
        GardienBoites gardien;
        banc.Form1->n_a_propos()->trigger();
        QCOMPARE(gardien.boites().size(), 1U);
        // Exactly two lines: the fixed version text, then a line holding the backend name.
        const QStringList lignes = gardien.boites().front().texte.split(QLatin1Char('\n'));
        QCOMPARE(lignes.size(), 2);
        QCOMPARE(lignes[0], QStringLiteral("Dll pour piloter les ports d'un PC ver1.0"));
        QVERIFY2(lignes[1].contains(moteur), qPrintable(lignes[1]));
    }

    // "à propos de ...": one modal information box, with a single OK button; it touches nothing.
    void aboutBox_data() {
        // The box is opened two ways: by triggering the action directly, or by clicking through
        // the Fichier menu as a user would.
        QTest::addColumn<bool>("par_le_menu");
        QTest::newRow("n_a_propos triggered") << false;
        QTest::newRow("Fichier then à propos de ... clicked") << true;
    }
    void aboutBox() {
        QFETCH(bool, par_le_menu);
        BancFenetre banc;
        QVERIFY(banc.montrer());
        banc.journal.clear();
        const Instantane avant = instantane(*banc.Form1);
        GardienBoites gardien;
        if (par_le_menu) {
            QMenuBar* barre = banc.Form1->menuBar();
            QMenu* n_fichier = banc.Form1->n_fichier();
            QTest::mouseClick(barre, Qt::LeftButton, Qt::NoModifier,
                              barre->actionGeometry(n_fichier->menuAction()).center());
            // The menu opens through the event loop, so the test waits until it is visible before
            // clicking its item.
            QTRY_VERIFY(n_fichier->isVisible());
            QTest::mouseClick(n_fichier, Qt::LeftButton, Qt::NoModifier,
                              n_fichier->actionGeometry(banc.Form1->n_a_propos()).center());
        } else {
            banc.Form1->n_a_propos()->trigger();
        }
        QCOMPARE(gardien.boites().size(), 1U);
        const GardienBoites::Boite& boite = gardien.boites().front();
        // The default bench uses the simulated backend, so its name follows the version line after
        // a newline.
        QCOMPARE(boite.texte, QStringLiteral("Dll pour piloter les ports d'un PC ver1.0\n") +
                                  panneau::ui::description_ports(panneau::ui::Ports::banc).moteur);
        QCOMPARE(boite.icone, QMessageBox::Information);
        QCOMPARE(boite.boutons, 1);
        QCOMPARE(boite.standards, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(boite.titre, QString::fromUtf8(panneau::ui::titre_a_propos));
        QVERIFY(!boite.titre.isEmpty());
        // The box was modal while it was shown, and no modal widget remains afterwards, so it has
        // closed.
        QVERIFY2(boite.modale_active, "the box is modal");
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        // The box writes nothing and changes nothing on the display.
        QVERIFY(banc.journal.empty());
        QVERIFY(instantane(*banc.Form1) == avant);
    }
};

}  // namespace panneau_test

// Hands the test class and the command line to executer_tests, whose result becomes the exit
// status.
int main(int argc, char** argv) {
    return panneau_test::executer_tests<panneau_test::FenetreTest>(argc, argv);
}

#include "fenetre_test.moc"
