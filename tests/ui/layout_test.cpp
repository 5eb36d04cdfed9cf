// The window as laid out: every control's spot and size (twips, 15 to a pixel), the client area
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

#include "window_bench.hpp"

namespace panneau_test {
namespace {

// One control of the layout tables: its spot in its parent (the client area for the frames, the
// frame's outer top-left corner for the rest), in twips, and its caption.
struct Control {
    // The object name the window gives the control, looked up with findChild.
    const char* name;
    // Free text used only, together with the name, to title each data row.
    const char* role;
    const char* parent;  // "client" for the children of the window
    // Left edge in twips from the parent's origin; like the other three numbers, it must be a
    // multiple of 15 to map to whole pixels.
    int left_x;
    int top_y;
    int width_twips;
    int height_twips;
    // Null for controls with no caption (outlines, switches, lamps, pictures), which captions_data
    // then leaves out.
    const char* text_ = nullptr;
};

// clang-format off
constexpr std::array layout{
    Control{"Frame1", "serial frame", "client", 960, 300, 6795, 2055, "Port Série"},
    Control{"Frame2", "parallel frame", "client", 960, 2460, 6795, 4935, "Port parallèle"},
    Control{"Frame3", "pin-assignment view, closed", "client", 240, 180, 9015, 195, "Brochages des ports"},

    Control{"Shape1(1)", "outline of the serial outputs", "Frame1", 120, 240, 1215, 1695},
    Control{"Label3(255)", "title Sorties", "Frame1", 480, 360, 675, 195, "Sorties"},
    Control{"Inter1(0)", "DTR switch", "Frame1", 180, 840, 450, 720},
    Control{"Inter1(1)", "RTS switch", "Frame1", 780, 840, 450, 720},
    Control{"Label1(0)", "DTR label", "Frame1", 180, 1680, 435, 195, "DTR"},
    Control{"Label2(0)", "RTS label", "Frame1", 780, 1680, 375, 195, "RTS"},
    Control{"Shape1(2)", "outline of the serial inputs", "Frame1", 1380, 240, 3015, 1695},
    Control{"Label3(0)", "title Entrées", "Frame1", 2580, 360, 675, 195, "Entrées"},
    Control{"Shape2(0)", "CTS lamp", "Frame1", 1800, 720, 195, 255},
    Control{"Shape2(1)", "DSR lamp", "Frame1", 2460, 720, 195, 255},
    Control{"Shape2(2)", "RI lamp", "Frame1", 3060, 720, 195, 255},
    Control{"Shape2(3)", "DCD lamp", "Frame1", 3660, 720, 195, 255},
    Control{"Label2(1)", "CTS label", "Frame1", 1680, 1140, 375, 195, "CTS"},
    Control{"Label2(2)", "DSR label", "Frame1", 2340, 1140, 375, 195, "DSR"},
    Control{"Label2(3)", "RI label", "Frame1", 3000, 1140, 375, 195, "RI"},
    Control{"Label2(4)", "DCD label", "Frame1", 3540, 1140, 375, 195, "DCD"},
    Control{"Command1", "serial Acquisition", "Frame1", 1560, 1560, 2655, 315, "Acquisition"},
    Control{"Shape1(0)", "outline of the COM choice", "Frame1", 4560, 240, 1935, 1695},
    Control{"Option1", "Com1 option", "Frame1", 5100, 420, 915, 255, "Com1"},
    Control{"Option2", "Com 2 option", "Frame1", 5100, 900, 855, 375, "Com 2"},
    Control{"Option3", "Com 3 option", "Frame1", 5100, 1440, 855, 255, "Com 3"},

    Control{"Shape1(3)", "outline of the control outputs", "Frame2", 120, 300, 2775, 1875},
    Control{"Label3(1)", "title Sorties over control outputs", "Frame2", 1140, 360, 675, 195, "Sorties"},
    Control{"inter3(0)", "STROBE* switch", "Frame2", 240, 660, 450, 720},
    Control{"inter3(1)", "AUTO FEED* switch", "Frame2", 780, 660, 450, 720},
    Control{"inter3(2)", "INIT switch", "Frame2", 1320, 660, 450, 720},
    Control{"inter3(3)", "SELECT IN* switch", "Frame2", 1920, 660, 450, 720},
    Control{"Label1(1)", "STROBE* label", "Frame2", 180, 1860, 735, 195, "STROBE*"},
    Control{"Label1(2)", "AUTO FEED* label", "Frame2", 780, 1440, 615, 435, "AUTO FEED*"},
    Control{"Label1(3)", "INIT label", "Frame2", 1320, 1860, 435, 195, "INIT"},
    Control{"Label1(4)", "SELECT IN* label", "Frame2", 1800, 1440, 615, 495, "SELECT IN*"},
    Control{"Shape1(4)", "outline of the status inputs", "Frame2", 3120, 300, 3435, 1875},
    Control{"Label3(2)", "title Entrées over status inputs", "Frame2", 4620, 420, 675, 195, "Entrées"},
    Control{"led1(3)", "ERROR lamp", "Frame2", 3480, 840, 195, 255},
    Control{"led1(4)", "SELECT lamp", "Frame2", 4080, 840, 195, 255},
    Control{"led1(5)", "PAPER lamp", "Frame2", 4740, 840, 195, 255},
    Control{"led1(6)", "ACK lamp", "Frame2", 5400, 840, 195, 255},
    Control{"led1(7)", "BUSY* lamp", "Frame2", 6000, 840, 195, 255},
    Control{"Label2(8)", "ERROR label", "Frame2", 3300, 1200, 615, 195, "ERROR"},
    Control{"Label2(7)", "SELECT label", "Frame2", 3960, 1200, 615, 195, "SELECT"},
    Control{"Label2(6)", "PAPER label", "Frame2", 4680, 1200, 555, 195, "PAPER"},
    Control{"Label2(5)", "ACK label", "Frame2", 5340, 1200, 375, 195, "ACK"},
    Control{"Label2(9)", "BUSY* label", "Frame2", 5940, 1200, 495, 195, "BUSY*"},
    Control{"Command2", "parallel Acquisition", "Frame2", 3300, 1740, 3015, 315, "Acquisition"},
    Control{"Shape1(5)", "outline of the data outputs", "Frame2", 120, 2580, 5055, 1875},
    Control{"Label3(3)", "title Sorties over data outputs", "Frame2", 2100, 2700, 675, 195, "Sorties"},
    Control{"d7(7)", "D7 switch", "Frame2", 300, 3180, 450, 720},
    Control{"d7(6)", "D6 switch", "Frame2", 900, 3180, 450, 720},
    Control{"d7(5)", "D5 switch", "Frame2", 1500, 3180, 450, 720},
    Control{"d7(4)", "D4 switch", "Frame2", 2100, 3180, 450, 720},
    Control{"d7(3)", "D3 switch", "Frame2", 2700, 3180, 450, 720},
    Control{"d7(2)", "D2 switch", "Frame2", 3300, 3180, 450, 720},
    Control{"d7(1)", "D1 switch", "Frame2", 3900, 3180, 450, 720},
    Control{"d7(0)", "D0 switch", "Frame2", 4500, 3180, 450, 720},
    Control{"Label1(5)", "D7 label", "Frame2", 360, 4020, 255, 195, "D7"},
    Control{"Label1(6)", "D6 label", "Frame2", 960, 4020, 255, 195, "D6"},
    Control{"Label1(7)", "D5 label", "Frame2", 1620, 4020, 255, 195, "D5"},
    Control{"Label1(8)", "D4 label", "Frame2", 2220, 4020, 255, 195, "D4"},
    Control{"Label1(9)", "D3 label", "Frame2", 2760, 4020, 255, 195, "D3"},
    Control{"Label1(10)", "D2 label", "Frame2", 3360, 4020, 255, 195, "D2"},
    Control{"Label1(11)", "D1 label", "Frame2", 4020, 4020, 255, 195, "D1"},
    Control{"Label1(12)", "D0 label", "Frame2", 4620, 4020, 255, 195, "D0"},
    Control{"Shape1(6)", "outline of the LPT choice", "Frame2", 5220, 2580, 1335, 1875},
    Control{"Option5", "LPT1 option", "Frame2", 5460, 2820, 855, 375, "LPT1"},
    Control{"Option6", "LPT2 option", "Frame2", 5460, 3420, 1035, 315, "LPT2"},
    Control{"Option7", "LPT3 option", "Frame2", 5460, 3960, 855, 315, "LPT3"},
    Control{"Command3", "Brochage des ports button", "Frame2", 120, 4560, 6435, 315, "Brochage des ports "},

    Control{"Image1", "serial pin-out picture", "Frame3", 2340, 360, 4185, 3090},
    Control{"Image2", "parallel pin-out picture", "Frame3", 240, 3840, 8430, 3090},
};
// clang-format on

QByteArray line_name(const Control& c) {
    // Row title such as "Frame1 serial frame", so a failing row names both the control and what it
    // is.
    return QByteArray(c.name) + ' ' + c.role;
}

// Reads a label's text, a button's text or a group box's title; any other object yields a marker
// that no caption in the table matches.
QString text_of(QObject* object) {
    if (auto* label = qobject_cast<QLabel*>(object)) {
        return label->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(object)) {
        return button->text();
    }
    if (auto* frame = qobject_cast<QGroupBox*>(object)) {
        return frame->title();
    }
    return QStringLiteral("<no caption>");
}

// Label3 controls are the group titles Sorties and Entrées, which captions expects in red.
bool is_group_title(const QString& name) {
    return name.startsWith(QStringLiteral("Label3("));
}

// How the label lays its caption out at its own width: the number of lines and the widest one.
struct Placement {
    // How many lines the layout produced.
    int lines_ = 0;
    // Natural width in pixels of the widest line; it exceeds the label's width when a single word
    // does not fit.
    qreal widest = 0;
};

// Lays the caption out with word wrap and gives each line the label's full width. Lines break only
// at word boundaries, so a word wider than the label stays whole and shows up as a widest value
// above the width.
Placement wrap_lines(const QLabel& label) {
    QTextLayout placement(label.text(), label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    placement.setTextOption(option);
    Placement m;
    placement.beginLayout();
    for (QTextLine line_ = placement.createLine(); line_.isValid();
         line_ = placement.createLine()) {
        line_.setLineWidth(label.width());
        ++m.lines_;
        m.widest = std::max(m.widest, line_.naturalTextWidth());
    }
    placement.endLayout();
    return m;
}

}  // namespace

// Checks the main window against the layout table in pixels, with a fresh WindowBench for each
// test function.
class LayoutTest final : public QObject {
    Q_OBJECT

private slots:
    // Every pixel comparison below depends on the metrics of this exact font and size, so the run
    // stops here on a machine that resolves the default font to something else.
    void initTestCase() {
        const QFontInfo font_(QApplication::font());
        QVERIFY2(font_.family() == QStringLiteral("DejaVu Sans Condensed"),
                 qPrintable(QStringLiteral("the 8-point font resolves to %1: install "
                                           "fonts-dejavu-extra")
                                .arg(font_.family())));
        QCOMPARE(font_.pointSize(), 8);
    }

    void init() {
        // A new bench for each test function keeps resizes and a shown Frame3 from carrying over
        // into the next one.
        bench_ = std::make_unique<WindowBench>();
        QVERIFY(bench_->show_widget());
    }
    void cleanup() { bench_.reset(); }

    // The window holds exactly the controls of the layout, each under its own name.
    void everyControlOfTheLayoutAndNoOther() {
        // Names are gathered from the whole tree under the client area, not only its direct
        // children; unnamed widgets and those Qt names "qt_..." are ignored.
        QSet<QString> wanted_ones;
        for (const Control& c : layout) {
            wanted_ones.insert(QString::fromUtf8(c.name));
        }
        QSet<QString> found_items;
        for (const QWidget* w : bench_->Form1->centralWidget()->findChildren<QWidget*>()) {
            if (!w->objectName().isEmpty() && !w->objectName().startsWith(QStringLiteral("qt_"))) {
                // A name seen twice fails here, because the set comparison alone would hide the
                // duplicate.
                QVERIFY2(!found_items.contains(w->objectName()), qPrintable(w->objectName()));
                found_items.insert(w->objectName());
            }
        }
        // Set equality fails on a missing control and on an extra one alike.
        QCOMPARE(found_items, wanted_ones);
    }

    void geometry_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("twips");
        for (const Control& c : layout) {
            QTest::newRow(line_name(c).constData())
                << QString::fromUtf8(c.name) << QString::fromUtf8(c.parent)
                << QRect(c.left_x, c.top_y, c.width_twips, c.height_twips);
        }
    }
    void geometry() {
        QFETCH(QString, name);
        QFETCH(QString, parent);
        QFETCH(QRect, twips);
        // Checks the table itself: a value not divisible by 15 would be truncated by the division
        // below.
        for (const int t : {twips.x(), twips.y(), twips.width(), twips.height()}) {
            QVERIFY2(t % 15 == 0, "whole pixels at 15 twips per pixel");
        }
        QWidget* w = bench_->control(name);
        QVERIFY(w != nullptr);
        // Frames hang off the central widget; every other control hangs off the frame named as its
        // parent.
        QWidget* wanted = parent == QStringLiteral("client") ? bench_->Form1->centralWidget()
                                                             : bench_->control(parent);
        QCOMPARE(w->parentWidget(), wanted);
        // Twips over 15: Frame1's 960, 300, 6795 and 2055 become 64, 20, 453 and 137.
        QCOMPARE(w->geometry(),
                 QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15));
        QCOMPARE(w->isEnabled(), true);
        // Frame3 starts hidden, and so do its pictures as its children; everything else is shown.
        QCOMPARE(w->isVisible(),
                 name != QStringLiteral("Frame3") && parent != QStringLiteral("Frame3"));
    }

    // 601 x 510 pixels with its top-left corner 1725 and 720 twips from the screen's corner.
    void clientArea() {
        const QWidget* client = bench_->Form1->centralWidget();
        QCOMPARE(client->size(), QSize(601, 510));
        // 1725 and 720 twips over 15 give the 115 and 48 pixels checked here.
        QCOMPARE(client->mapToGlobal(QPoint(0, 0)), QPoint(115, 48));
        // Nothing but the menu bar above it, nothing around it.
        QCOMPARE(bench_->Form1->width(), 601);
        // The window is exactly as wide as the client area and taller only by the menu bar.
        QCOMPARE(bench_->Form1->height(), 510 + bench_->Form1->menuBar()->height());
    }

    // The background picture at the client area's top-left corner, unscaled, and Line1 in red
    // from (960, 2400) to (7740, 2400), in the gap between the two frames.
    void backgroundAndLine1() {
        const QImage backdrop = as_rgb32(QStringLiteral(":/fond.bmp"));
        // The picture is larger than the 601 x 510 client area, so only its top-left part shows.
        QCOMPARE(backdrop.size(), QSize(800, 601));
        const QImage client = as_rgb32(bench_->Form1->centralWidget()->grab());
        QCOMPARE(client.size(), QSize(601, 510));
        // The points are the two corners and spots in open background. They also include the
        // pixels just past the line's ends, at (63, 160) and (517, 160), and those just above and
        // below it, at (290, 159) and (290, 161). The line must therefore be one pixel thick and
        // no longer than drawn.
        for (const QPoint p :
             {QPoint(0, 0), QPoint(7, 3), QPoint(600, 509), QPoint(40, 300), QPoint(63, 160),
              QPoint(517, 160), QPoint(290, 159), QPoint(290, 161)}) {
            QVERIFY2(client.pixel(p) == backdrop.pixel(p),
                     qPrintable(QStringLiteral("background at %1, %2").arg(p.x()).arg(p.y())));
        }
        const QRgb red_ = qRgb(255, 0, 0);
        // 960 and 7740 twips over 15 give x 64 to 516; 2400 over 15 gives row 160, below Frame1,
        // which ends before row 157, and above Frame2, which starts at row 164.
        for (int x = 64; x <= 516; ++x) {
            QVERIFY2(client.pixel(x, 160) == red_, qPrintable(QStringLiteral("x = %1").arg(x)));
        }
    }

    // Enlarged, the window shows no more of the panel: the background picture stays at the
    // top-left corner, unscaled, and the button-face colour fills the rest.
    void enlargedWindow() {
        QWidget* client = bench_->Form1->centralWidget();
        // Taken before the resize, so the frame's place afterwards can be compared with it.
        const QRect Frame2 = bench_->control(QStringLiteral("Frame2"))->geometry();
        bench_->Form1->resize(1000, 800);
        // QTRY waits until the new size has reached the central widget.
        QTRY_COMPARE(client->width(), 1000);
        const QImage backdrop = as_rgb32(QStringLiteral(":/fond.bmp"));
        const QImage seen = as_rgb32(client->grab());
        const QRgb button = client->palette().color(QPalette::Button).rgb();
        // (799, 600) is the picture's last pixel; (800, 300) lies just right of it and (700, 601)
        // just below it, and both must show the button colour.
        QCOMPARE(seen.pixel(799, 600), backdrop.pixel(799, 600));
        QCOMPARE(seen.pixel(700, 300), backdrop.pixel(700, 300));
        QCOMPARE(seen.pixel(800, 300), button);
        QCOMPARE(seen.pixel(700, 601), button);
        QCOMPARE(seen.pixel(999, seen.height() - 1), button);
        // The controls keep their places; only the uncovered area grows.
        QCOMPARE(bench_->control(QStringLiteral("Frame2"))->geometry(), Frame2);
    }

    // Frame3 lies over Frame2, which lies over Frame1; "INIT" over "AUTO FEED*" over "STROBE*"
    // where their edges overlap.
    void stackingOrder() {
        // A widget's children list follows the stacking order, with later children drawn on top,
        // so the index serves as a rank.
        const QObjectList child_list = bench_->Form1->centralWidget()->children();
        const auto rank = [&](const char* name) {
            return child_list.indexOf(bench_->control(QString::fromUtf8(name)));
        };
        QVERIFY(rank("Frame1") >= 0);
        QVERIFY(rank("Frame1") < rank("Frame2"));
        QVERIFY(rank("Frame2") < rank("Frame3"));

        // Label1(2) covers x 52 to 92 and rows 96 to 124. Label1(1) covers x 12 to 60 and
        // Label1(3) covers x 88 to 116, both from row 124. So (55, 124) is shared by Label1(1) and
        // Label1(2), (90, 124) by Label1(2) and Label1(3), and row 125 is below Label1(2).
        auto* Frame2 = bench_->control(QStringLiteral("Frame2"));
        // Row 124 of Frame2 is the bottom row of Label1(2) and the top row of its neighbours.
        QCOMPARE(Frame2->childAt(55, 124), bench_->control(QStringLiteral("Label1(2)")));
        QCOMPARE(Frame2->childAt(90, 124), bench_->control(QStringLiteral("Label1(3)")));
        QCOMPARE(Frame2->childAt(55, 125), bench_->control(QStringLiteral("Label1(1)")));

        // Shown, the view covers both panels.
        auto* Frame3 = bench_->control(QStringLiteral("Frame3"));
        bench_->click_on(QStringLiteral("Command3"));
        QVERIFY(Frame3->isVisible());
        QWidget* client = bench_->Form1->centralWidget();
        // The centre of controls from both frames is mapped into the client area; whatever childAt
        // finds there must be Frame3 or a descendant of it, such as one of its pictures.
        for (const char* name : {"Option1", "Command1", "inter3(0)", "d7(0)", "Command2"}) {
            QWidget* underneath = bench_->control(QString::fromUtf8(name));
            const QPoint centre = underneath->mapTo(client, underneath->rect().center());
            QWidget* seen = client->childAt(centre);
            QVERIFY2(seen == Frame3 || Frame3->isAncestorOf(seen), name);
        }
    }

    void captions_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text_");
        // The window title has no entry in the table, so it gets its own row.
        QTest::newRow("Form1 window title")
            << QStringLiteral("Form1") << QStringLiteral("DLL pour piloter les ports d 'un PC");
        for (const Control& c : layout) {
            if (c.text_ != nullptr) {
                QTest::newRow(line_name(c).constData())
                    << QString::fromUtf8(c.name) << QString::fromUtf8(c.text_);
            }
        }
    }
    void captions() {
        QFETCH(QString, name);
        QFETCH(QString, text_);
        QObject* object = bench_->control<QObject>(name);
        QVERIFY(object != nullptr);
        // The title belongs to the window rather than to a child caption, so it is compared on its
        // own and the row ends.
        if (name == QStringLiteral("Form1")) {
            QCOMPARE(bench_->Form1->windowTitle(), text_);
            return;
        }
        QCOMPARE(text_of(object), text_);
        if (auto* label = qobject_cast<QLabel*>(object)) {
            // Group titles in red, the other labels in the button-text colour.
            const QColor colour = label->palette().color(label->foregroundRole());
            QCOMPARE(colour, is_group_title(name)
                                 ? QColor(255, 0, 0)
                                 : QApplication::palette().color(QPalette::ButtonText));
            // Labels fill their own background from the palette instead of letting the picture
            // behind them show through.
            QVERIFY(label->autoFillBackground());
            QVERIFY(label->alignment() & Qt::AlignLeft);
        }
        if (auto* button = qobject_cast<QPushButton*>(object)) {
            // No default button: Enter does not press any of them.
            QVERIFY(!button->isDefault());
            QVERIFY(!button->autoDefault());
        }
        // Every captioned control uses the application's 8-point font, not one of its own.
        if (auto* widget = qobject_cast<QWidget*>(object)) {
            QCOMPARE(widget->font(), QApplication::font());
        }
    }

    // "Fichier" holding "à propos de ...", then "Quitter" directly on the bar.
    void menuBar() {
        QMenuBar* menu_bar_ = bench_->Form1->menuBar();
        const QList<QAction*> inputs = menu_bar_->actions();
        // Exactly two entries on the bar: the Fichier menu and the Quitter action.
        QCOMPARE(inputs.size(), 2);
        QMenu* n_fichier = bench_->Form1->n_fichier();
        QCOMPARE(n_fichier->objectName(), QStringLiteral("n_fichier"));
        QCOMPARE(inputs[0], n_fichier->menuAction());
        QCOMPARE(inputs[0]->text(), QStringLiteral("Fichier"));
        QCOMPARE(n_fichier->actions().size(), 1);
        QAction* n_a_propos = n_fichier->actions().constFirst();
        QCOMPARE(n_a_propos, bench_->Form1->n_a_propos());
        QCOMPARE(n_a_propos->objectName(), QStringLiteral("n_a_propos"));
        QCOMPARE(n_a_propos->text(), QStringLiteral("à propos de ..."));
        QCOMPARE(inputs[1], bench_->Form1->n_quit());
        QCOMPARE(inputs[1]->objectName(), QStringLiteral("n_quit"));
        QCOMPARE(inputs[1]->text(), QStringLiteral("Quitter"));
        // Quitter acts directly and opens no submenu.
        QCOMPARE(inputs[1]->menu(), nullptr);
        for (QAction* a : {inputs[0], n_a_propos, inputs[1]}) {
            QVERIFY(a->isEnabled());
            QVERIFY(a->isVisible());
            QVERIFY(!a->isCheckable());
            QVERIFY(a->shortcut().isEmpty());
            // Entries on the bar have a place there; à propos sits inside the Fichier menu, so it
            // has none and is excepted.
            QVERIFY(menu_bar_->actionGeometry(a).isValid() || a == n_a_propos);
        }
    }

    // The program icon in the sizes it is drawn in.
    void windowIcon() {
        const QList<QSize> sizes = bench_->Form1->windowIcon().availableSizes();
        QVERIFY2(sizes.contains(QSize(32, 32)), "32 x 32");
        QVERIFY2(sizes.contains(QSize(16, 16)), "16 x 16");
    }

    // At 8 points a one-line label holds its caption on one line within its width and height;
    // "AUTO FEED*" and "SELECT IN*" break at their blank onto exactly two lines that fit.
    void labelsFit_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("lines_");
        for (const Control& c : layout) {
            const QByteArray name(c.name);
            // Only the Label controls get a row, and each of their names starts with "Label".
            if (name.startsWith("Label")) {
                // These two are the captions given taller boxes, 435 and 495 twips high, for two
                // lines.
                const bool two =
                    QByteArray(c.text_) == "AUTO FEED*" || QByteArray(c.text_) == "SELECT IN*";
                QTest::newRow(line_name(c).constData())
                    << QString::fromUtf8(c.name) << (two ? 2 : 1);
            }
        }
    }
    void labelsFit() {
        QFETCH(QString, name);
        QFETCH(int, lines_);
        auto* label = bench_->control<QLabel>(name);
        QVERIFY(label != nullptr);
        const QFontMetrics measures(label->font());
        // The layout is made at the label's current width, so the count depends on the twips
        // widths of the table.
        const Placement placement = wrap_lines(*label);
        QCOMPARE(placement.lines_, lines_);
        // Holds for both counts: no line of the wrapped caption may be wider than the label.
        QVERIFY2(placement.widest <= label->width(),
                 qPrintable(
                     QStringLiteral("%1 px wide in %2").arg(placement.widest).arg(label->width())));
        // For a single line, the unwrapped text advance must also fit, whatever the wrap did.
        if (lines_ == 1) {
            QVERIFY2(measures.horizontalAdvance(label->text()) <= label->width(),
                     qPrintable(QStringLiteral("%1 px wide in %2")
                                    .arg(measures.horizontalAdvance(label->text()))
                                    .arg(label->width())));
        }
        // The height the label asks for at its own width, margins included.
        QVERIFY2(label->heightForWidth(label->width()) <= label->height(),
                 qPrintable(QStringLiteral("%1 px high in %2")
                                .arg(label->heightForWidth(label->width()))
                                .arg(label->height())));
        // Word wrap must be on, or the two-line captions would be drawn on one line.
        QVERIFY(label->wordWrap());
    }

private:
    // Owns the window under test; replaced for each test function and dropped after it.
    std::unique_ptr<WindowBench> bench_;
};

}  // namespace panneau_test

// Runs LayoutTest through the shared run_tests helper, whose result becomes the process exit
// status.
int main(int argc, char** argv) {
    return panneau_test::run_tests<panneau_test::LayoutTest>(argc, argv);
}

#include "layout_test.moc"
