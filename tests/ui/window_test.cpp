// The window at work, driven by the mouse on the recording stand-ins: start-up, the switches of
// the three groups, the two acquisitions, the port choices, the pin-assignment view, "Quitter"
// and the About box.

#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

#include "window_bench.hpp"

Q_DECLARE_METATYPE(panneau_test::Call)
Q_DECLARE_METATYPE(panneau_test::Log)

namespace panneau_test {
namespace {

using panneau::Colour;
using panneau::lamp_off;
using panneau::lamp_on;
using panneau::ui::Lamp;
using panneau::ui::Switch;

// The fourteen switches by object name: the two Inter1 switches write to 0x3FC, the four inter3
// switches to 0x37A and the eight d7 switches to 0x378, as the switchClicks rows show.
const QStringList all_switches{
    QStringLiteral("Inter1(0)"), QStringLiteral("Inter1(1)"), QStringLiteral("inter3(0)"),
    QStringLiteral("inter3(1)"), QStringLiteral("inter3(2)"), QStringLiteral("inter3(3)"),
    QStringLiteral("d7(0)"),     QStringLiteral("d7(1)"),     QStringLiteral("d7(2)"),
    QStringLiteral("d7(3)"),     QStringLiteral("d7(4)"),     QStringLiteral("d7(5)"),
    QStringLiteral("d7(6)"),     QStringLiteral("d7(7)")};

// Listed in the order of access.line_replies, so serial_lamps[k] shows the reply to line k.
const QStringList serial_lamps{QStringLiteral("Shape2(0)"), QStringLiteral("Shape2(1)"),
                               QStringLiteral("Shape2(2)"), QStringLiteral("Shape2(3)")};
// In the order acquerir_parallele gives their colours.
const QStringList parallel_lamps{QStringLiteral("led1(7)"), QStringLiteral("led1(6)"),
                                 QStringLiteral("led1(5)"), QStringLiteral("led1(4)"),
                                 QStringLiteral("led1(3)")};

// Appends the pieces in the order given. portChoice uses it to join single calls with
// modem_lines(), which is a whole Log.
Log concat(std::initializer_list<Log> pieces) {
    Log everything;
    for (const Log& m : pieces) {
        everything.insert(everything.end(), m.begin(), m.end());
    }
    return everything;
}

// Converted to RGB32 so that comparing it with image_on(), image_off() or the built-in picture
// ignores the pixel format each was loaded in.
QImage image_of(const WindowBench& bench, const QString& name) {
    return as_rgb32(bench.control<Switch>(name)->image());
}

}  // namespace

class WindowTest final : public QObject {
    Q_OBJECT

private slots:
    // Form_Load reads PortOpen and opens the device only when it is closed; it never calls the
    // port-access library.
    void startUp_data() {
        // The device's PortOpen before the window loads, and the only calls start-up may make.
        QTest::addColumn<bool>("already_open");
        QTest::addColumn<Log>("wanted");
        QTest::newRow("device closed: read, then opened")
            << false << Log{read_PortOpen(), set_PortOpen_(true)};
        QTest::newRow("device already open: read only") << true << Log{read_PortOpen()};
    }
    void startUp() {
        QFETCH(bool, already_open);
        QFETCH(Log, wanted);
        // Other options keep their defaults: both picture files in the folder, the recording
        // access and the bench description.
        WindowBench bench(BenchOptions{.port_already_open = already_open});
        QVERIFY(bench.show_widget());
        COMPARER_JOURNAL(bench.log_, wanted);
        // True in both rows: either the window opened the device or it was open already.
        QVERIFY(bench.MSComm1->opened);
        QCOMPARE(bench.MSComm1->CommPort, 1);
        // Start-up leaves Com1 and LPT1 chosen, so the kernel holds their base addresses.
        QCOMPARE(bench.Form1->kernel().ports.adr_com(), 0x3F8);
        QCOMPARE(bench.Form1->kernel().ports.adr_lpt(), 0x378);
        QVERIFY(bench.errors.str().empty());
    }

    // Grey lamps, the built-in picture on every switch, the view hidden 13 pixels high, "Com1"
    // and "LPT1" chosen.
    void startUpDisplay() {
        WindowBench bench;
        QVERIFY(bench.show_widget());
        for (const QString& name : serial_lamps + parallel_lamps) {
            QCOMPARE(bench.control<Lamp>(name)->colour(), lamp_off);
        }
        // The built-in picture comes from the Qt resources, not from the folder. Start-up shows it
        // even though the folder holds int_on.dib and int_off.dib.
        const QImage builtin = as_rgb32(QStringLiteral(":/interrupteur.bmp"));
        QCOMPARE(builtin.size(), QSize(30, 48));
        for (const QString& name : all_switches) {
            QVERIFY2(image_of(bench, name) == builtin, qPrintable(name));
        }
        auto* Frame3 = bench.control(QStringLiteral("Frame3"));
        QVERIFY(Frame3->isHidden());
        // The height while hidden. pinoutView expects 477 once the view is shown.
        QCOMPARE(Frame3->height(), 13);
        const Snapshot seen = snapshot(*bench.Form1);
        // Option1 (Com1) is checked in the serial group and Option5 (LPT1) in the parallel group.
        const std::map<QString, bool> choice{
            {QStringLiteral("Option1"), true},  {QStringLiteral("Option2"), false},
            {QStringLiteral("Option3"), false}, {QStringLiteral("Option5"), true},
            {QStringLiteral("Option6"), false}, {QStringLiteral("Option7"), false}};
        QVERIFY(seen.options == choice);
    }

    // Only option buttons and push buttons take the focus, in this order; "Com1" has it once the
    // window is shown.
    void focusOrder() {
        WindowBench bench;
        QVERIFY(bench.show_widget());
        // Focus is only given to an active window, so the test waits for activation. QTRY_COMPARE
        // then polls until the focus reaches Option1.
        bench.Form1->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(bench.Form1.get()));
        auto* Option1 = bench.control(QStringLiteral("Option1"));
        QTRY_COMPARE(QApplication::focusWidget(), Option1);

        QStringList order;
        QWidget* w = Option1;
        // Walks the whole focus chain once, from Option1 back to Option1, and keeps only the
        // widgets that can take focus. The cap of 50 ends the walk if the chain never comes back.
        do {
            if (w->focusPolicy() != Qt::NoFocus) {
                order << w->objectName();
            }
            w = w->nextInFocusChain();
        } while (w != Option1 && order.size() < 50);
        const QStringList wanted{
            QStringLiteral("Option1"),  QStringLiteral("Option2"),  QStringLiteral("Option3"),
            QStringLiteral("Command1"), QStringLiteral("Command2"), QStringLiteral("Option5"),
            QStringLiteral("Option6"),  QStringLiteral("Option7"),  QStringLiteral("Command3")};
        QCOMPARE(order.join(QStringLiteral(", ")), wanted.join(QStringLiteral(", ")));

        // The Tab key stops once in each option group, on its selected option.
        const auto tabs = [] {
            QStringList stops;
            for (int i = 0; i < 5; ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                stops << QApplication::focusWidget()->objectName();
            }
            return stops.join(QStringLiteral(", "));
        };
        QCOMPARE(tabs(), QStringLiteral("Command1, Command2, Option5, Command3, Option1"));
        // Once Option2 and Option7 are chosen, the group stops move to them: the expected cycle
        // becomes Command1, Command2, Option7, Command3, Option2.
        bench.click_on(QStringLiteral("Option2"));
        bench.click_on(QStringLiteral("Option7"));
        bench.control(QStringLiteral("Option2"))->setFocus();
        QCOMPARE(tabs(), QStringLiteral("Command1, Command2, Option7, Command3, Option2"));
    }

    // Each click flips one switch and writes its whole group to the group's register.
    void switchClicks_data() {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<Log>("wanted");
        // d7(0) sets bit 0 of the data byte (0x01); d7(7) adds bit 7, so 0x01 | 0x80 = 0x81.
        QTest::newRow("d7(0) D0 then d7(7) D7 at 0x378")
            << QStringList{QStringLiteral("d7(0)"), QStringLiteral("d7(7)")}
            << Log{output(0x01, 0x378), output(0x81, 0x378)};
        // The second click clears bit 0 again, and the whole byte 0x00 is written.
        QTest::newRow("d7(0) D0 twice: on then off")
            << QStringList{QStringLiteral("d7(0)"), QStringLiteral("d7(0)")}
            << Log{output(0x01, 0x378), output(0x00, 0x378)};
        QTest::newRow("inter3(3) SELECT IN* alone at 0x37A")
            << QStringList{QStringLiteral("inter3(3)")} << Log{output(0x08, 0x37A)};
        // Each click adds one bit and rewrites the byte: 0x01, 0x03, 0x07, then 0x0F.
        QTest::newRow("inter3(0) to inter3(3): all four control lines")
            << QStringList{QStringLiteral("inter3(0)"), QStringLiteral("inter3(1)"),
                           QStringLiteral("inter3(2)"), QStringLiteral("inter3(3)")}
            << Log{output(0x01, 0x37A), output(0x03, 0x37A), output(0x07, 0x37A),
                   output(0x0F, 0x37A)};
        QTest::newRow("Inter1(0) DTR then Inter1(1) RTS at 0x3FC")
            << QStringList{QStringLiteral("Inter1(0)"), QStringLiteral("Inter1(1)")}
            << Log{output(0x01, 0x3FC), output(0x03, 0x3FC)};
        // Groups do not share a byte: inter3(2) writes 0x04 to 0x37A, not 0x0C.
        QTest::newRow("d7(3) then inter3(2): each group its own byte")
            << QStringList{QStringLiteral("d7(3)"), QStringLiteral("inter3(2)")}
            << Log{output(0x08, 0x378), output(0x04, 0x37A)};
    }
    void switchClicks() {
        QFETCH(QStringList, clicks);
        QFETCH(Log, wanted);
        WindowBench bench;
        QVERIFY(bench.show_widget());
        // Drops the PortOpen calls that start-up made, so only the clicks' writes are compared.
        bench.log_.clear();
        for (const QString& name : clicks) {
            bench.click_on(name);
        }
        COMPARER_JOURNAL(bench.log_, wanted);
    }

    // The press shows the picture file of the new state, from the program's folder, and writes
    // nothing; the release completes the click and writes.
    void pressShowsPictureFile_data() {
        QTest::addColumn<QString>("name");
        // With every other switch off, on_writing is the byte holding only this switch's bit and
        // off_writing is zero.
        QTest::addColumn<Call>("on_writing");
        QTest::addColumn<Call>("off_writing");
        QTest::newRow("Inter1(1) RTS")
            << QStringLiteral("Inter1(1)") << output(0x02, 0x3FC) << output(0x00, 0x3FC);
        QTest::newRow("inter3(0) STROBE*")
            << QStringLiteral("inter3(0)") << output(0x01, 0x37A) << output(0x00, 0x37A);
        QTest::newRow("d7(5) D5") << QStringLiteral("d7(5)") << output(0x20, 0x378)
                                  << output(0x00, 0x378);
    }
    void pressShowsPictureFile() {
        QFETCH(QString, name);
        QFETCH(Call, on_writing);
        QFETCH(Call, off_writing);
        WindowBench bench;
        QVERIFY(bench.show_widget());
        bench.log_.clear();
        auto* inter_row = bench.control<Switch>(name);
        // Kept so the test can check that swapping pictures neither moves nor resizes the switch.
        const QRect spot = inter_row->geometry();

        // The press alone swaps in int_on.dib from the bench folder.
        QTest::mousePress(inter_row, Qt::LeftButton);
        QVERIFY(image_of(bench, name) == image_on());
        QVERIFY2(bench.log_.empty(), "a press writes nothing");
        QTest::mouseRelease(inter_row, Qt::LeftButton);
        COMPARER_JOURNAL(bench.log_, Log{on_writing});
        // What is painted is that picture, unscaled, and the switch keeps its spot and size.
        QVERIFY(as_rgb32(inter_row->grab()) == image_on());
        QCOMPARE(inter_row->geometry(), spot);

        QTest::mousePress(inter_row, Qt::LeftButton);
        QVERIFY(image_of(bench, name) == image_off());
        QTest::mouseRelease(inter_row, Qt::LeftButton);
        // The log accumulates: first the on byte, then the off byte.
        COMPARER_JOURNAL(bench.log_, (Log{on_writing, off_writing}));
        QCOMPARE(inter_row->geometry(), spot);
    }

    // A right-button press flips the switch and its picture; no click follows, so nothing is
    // written until the next left click, which counts the flipped state.
    void rightButtonFlipsWithoutWriting() {
        WindowBench bench;
        QVERIFY(bench.show_widget());
        bench.log_.clear();
        auto* d7_2 = bench.control(QStringLiteral("d7(2)"));
        // A right click flips bit 2 of d7 without a write.
        QTest::mouseClick(d7_2, Qt::RightButton);
        QVERIFY(image_of(bench, QStringLiteral("d7(2)")) == image_on());
        QVERIFY(bench.log_.empty());
        bench.click_on(QStringLiteral("d7(0)"));
        // The left click on d7(0) counts the flipped d7(2): 0x01 | 0x04 = 0x05.
        COMPARER_JOURNAL(bench.log_, Log{output(0x05, 0x378)});
    }

    // Press on the switch, release elsewhere: Qt's implicit grab gives the release to the
    // pressed switch, outside its rectangle. The switch flips, nothing is written, and whatever
    // lies under the release is left alone.
    void dragOffFlipsWithoutWriting_data() {
        // Relative to d7(1): (15, 60) lies below its 48-pixel height, (55, 24) lies on d7(0), and
        // (15, -200) lies above the frame.
        QTest::addColumn<QPoint>("released");  // in d7(1)'s coordinates
        QTest::newRow("released below, over its label") << QPoint(15, 60);
        QTest::newRow("released over the next switch d7(0)") << QPoint(55, 24);
        QTest::newRow("released outside the frame") << QPoint(15, -200);
    }
    void dragOffFlipsWithoutWriting() {
        QFETCH(QPoint, released);
        WindowBench bench;
        QVERIFY(bench.show_widget());
        bench.log_.clear();
        auto* d7_1 = bench.control(QStringLiteral("d7(1)"));
        const QImage builtin = as_rgb32(QStringLiteral(":/interrupteur.bmp"));
        QTest::mousePress(d7_1, Qt::LeftButton);
        QTest::mouseRelease(d7_1, Qt::LeftButton, Qt::NoModifier, released);
        QVERIFY(image_of(bench, QStringLiteral("d7(1)")) == image_on());
        // d7(0) keeps the built-in picture: the release went to the pressed switch, not to the
        // widget under it.
        QVERIFY(image_of(bench, QStringLiteral("d7(0)")) == builtin);
        QVERIFY2(bench.log_.empty(), log_text(bench.log_).c_str());
        // The register now lags behind the pictures until the next click in the group.
        bench.click_on(QStringLiteral("d7(0)"));
        // Bit 1 from the drag plus bit 0 from this click gives 0x03.
        COMPARER_JOURNAL(bench.log_, Log{output(0x03, 0x378)});
    }

    // Serial: CTS, DSR, RI, DCD at 0x3FE, in that order; 0 gives green, anything else grey.
    void serialAcquisition_data() {
        // One reply for each line, in the order CTS, DSR, RI, DCD. Only 0 lights a lamp green, so
        // replies such as 16, 200 or 255 all give grey.
        QTest::addColumn<QList<int>>("replies");
        QTest::addColumn<QList<uint>>("colours");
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
        QFETCH(QList<int>, replies);
        QFETCH(QList<uint>, colours);
        WindowBench bench;
        QVERIFY(bench.show_widget());
        for (int k = 0; k < 4; ++k) {
            // Set before the click, because acquisition reads the replies when Command1 is
            // pressed.
            bench.access.line_replies[static_cast<std::size_t>(k)] =
                static_cast<std::uint8_t>(replies[k]);
        }
        bench.log_.clear();
        bench.click_on(QStringLiteral("Command1"));
        COMPARER_JOURNAL(bench.log_, modem_lines(0x3FE));
        for (int k = 0; k < 4; ++k) {
            QCOMPARE(bench.control<Lamp>(serial_lamps[k])->colour(), colours[k]);
        }
        // The serial acquisition leaves the parallel lamps grey.
        for (const QString& name : parallel_lamps) {
            QCOMPARE(bench.control<Lamp>(name)->colour(), lamp_off);
        }
    }

    // Parallel: the status register at 0x379; bit 7 on led1(7) down to bit 3 on led1(3), 1 green.
    void parallelAcquisition_data() {
        QTest::addColumn<int>("status_byte");
        QTest::addColumn<QList<uint>>("colours");  // led1(7) to led1(3)
        // 0x78 is 0111 1000: bit 7 is 0, so led1(7) is grey, and bits 6 to 3 are 1, so the other
        // four are green. 0x87 is the reverse.
        QTest::newRow("0x78: BUSY* grey, the four others green")
            << 0x78 << QList<uint>{lamp_off, lamp_on, lamp_on, lamp_on, lamp_on};
        QTest::newRow("0x87: BUSY* green, the four others grey")
            << 0x87 << QList<uint>{lamp_on, lamp_off, lamp_off, lamp_off, lamp_off};
        QTest::newRow("0x08: ERROR alone")
            << 0x08 << QList<uint>{lamp_off, lamp_off, lamp_off, lamp_off, lamp_on};
        QTest::newRow("0x40: ACK alone")
            << 0x40 << QList<uint>{lamp_off, lamp_on, lamp_off, lamp_off, lamp_off};
    }
    void parallelAcquisition() {
        QFETCH(int, status_byte);
        QFETCH(QList<uint>, colours);
        WindowBench bench;
        QVERIFY(bench.show_widget());
        // The value the recording access returns to the single input call at 0x379.
        bench.access.input_reply = static_cast<std::int16_t>(status_byte);
        bench.log_.clear();
        bench.click_on(QStringLiteral("Command2"));
        COMPARER_JOURNAL(bench.log_, Log{input(0x379)});
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(bench.control<Lamp>(parallel_lamps[i])->colour(), colours[i]);
        }
        for (const QString& name : serial_lamps) {
            QCOMPARE(bench.control<Lamp>(name)->colour(), lamp_off);
        }
    }

    // What a lamp paints: a circle 13 pixels across, centred, outlined in dark green, filled with
    // its colour.
    void lampPainting() {
        WindowBench bench;
        QVERIFY(bench.show_widget());
        // Shape2(0) gets reply 0 and turns green; Shape2(1) gets reply 1 and stays grey.
        bench.access.line_replies = {0, 1, 0, 1};
        bench.click_on(QStringLiteral("Command1"));
        for (const auto& [name, filled] :
             {std::pair{QStringLiteral("Shape2(0)"), QColor(0, 255, 0)},
              std::pair{QStringLiteral("Shape2(1)"), QColor(192, 192, 192)}}) {
            const QImage seen = bench.control(name)->grab().toImage();
            // The lamp widget is 13 x 17. Pixel (6, 8) is the circle's centre; rows 2 and 14 are
            // its outline, 13 rows apart; row 1 is outside the circle.
            QCOMPARE(seen.size(), QSize(13, 17));
            QCOMPARE(seen.pixelColor(6, 8), filled);
            QCOMPARE(seen.pixelColor(6, 2), QColor(0, 128, 0));   // top of the circle
            QCOMPARE(seen.pixelColor(6, 14), QColor(0, 128, 0));  // its bottom
            QVERIFY(seen.pixelColor(6, 1) != filled);             // above it, the frame
        }
    }

    // A port choice changes what later calls reach, and reaches nothing itself.
    void portChoice_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<Log>("as_chosen");
        QTest::addColumn<int>("adr_com");
        QTest::addColumn<int>("adr_lpt");
        // After start-up the device is open. Choosing Com 2 reads PortOpen, closes the device,
        // then sets port 2.
        QTest::newRow("Option2 Com 2: device closed, port 2, base 0x2F8")
            << QStringLiteral("Option2")
            << Log{read_PortOpen(), set_PortOpen_(false), set_CommPort_(2)} << 0x2F8 << 0x378;
        QTest::newRow("Option3 Com 3: port 3 only, base 0x3E8")
            << QStringLiteral("Option3") << Log{set_CommPort_(3)} << 0x3E8 << 0x378;
        // Parallel choices only change the address that later calls use, so nothing is logged.
        QTest::newRow("Option6 LPT2: base 0x278")
            << QStringLiteral("Option6") << Log{} << 0x3F8 << 0x278;
        QTest::newRow("Option7 LPT3: base 0x3BC")
            << QStringLiteral("Option7") << Log{} << 0x3F8 << 0x3BC;
    }
    void portChoice() {
        QFETCH(QString, option);
        QFETCH(Log, as_chosen);
        QFETCH(int, adr_com);
        QFETCH(int, adr_lpt);
        WindowBench bench;
        QVERIFY(bench.show_widget());
        bench.log_.clear();
        bench.click_on(option);
        COMPARER_JOURNAL(bench.log_, as_chosen);
        QVERIFY(bench.control<QRadioButton>(option)->isChecked());
        // A serial choice leaves Option5 checked, and a parallel choice leaves Option1 checked.
        const bool com = QStringList{QStringLiteral("Option1"), QStringLiteral("Option2"),
                                     QStringLiteral("Option3")}
                             .contains(option);
        const QStringList chosen = com ? QStringList{option, QStringLiteral("Option5")}
                                       : QStringList{QStringLiteral("Option1"), option};
        for (const auto& [name, coche] : snapshot(*bench.Form1).options) {
            QVERIFY2(coche == chosen.contains(name), qPrintable(name));
        }

        bench.log_.clear();
        // One click each on DTR, serial acquisition, D0, parallel acquisition and STROBE*, so
        // every register is reached once.
        for (const char* name : {"Inter1(0)", "Command1", "d7(0)", "Command2", "inter3(0)"}) {
            bench.click_on(QString::fromUtf8(name));
        }
        // Base plus offset. With Com 2 at 0x2F8, modem control is at 0x2FC and the modem lines at
        // 0x2FE; with LPT3 at 0x3BC, data, status and control are at 0x3BC, 0x3BD and 0x3BE.
        const auto a = [](int base, int register_offset) {
            return static_cast<std::int16_t>(base + register_offset);
        };
        COMPARER_JOURNAL(bench.log_, concat({{output(0x01, a(adr_com, 4))},
                                             modem_lines(a(adr_com, 6)),
                                             {output(0x01, a(adr_lpt, 0))},
                                             {input(a(adr_lpt, 1))},
                                             {output(0x01, a(adr_lpt, 2))}}));
    }

    // Choosing ports leaves the lamps and the switch pictures as they were.
    void portChoiceKeepsDisplay() {
        WindowBench bench;
        QVERIFY(bench.show_widget());
        // The clicks first give lamps and switches non-default states, so an unchanged snapshot
        // means something.
        bench.access.line_replies = {0, 1, 0, 1};
        bench.access.input_reply = 0x78;
        for (const char* name : {"Command1", "Command2", "Inter1(1)", "inter3(2)", "d7(6)"}) {
            bench.click_on(QString::fromUtf8(name));
        }
        const Snapshot before = snapshot(*bench.Form1);
        bench.log_.clear();
        for (const char* name : {"Option2", "Option3", "Option6", "Option7"}) {
            bench.click_on(QString::fromUtf8(name));
        }
        // Only the serial choices reach the device: Com 2 closes it, and Com 3 then sets the port
        // alone.
        COMPARER_JOURNAL(bench.log_, (Log{read_PortOpen(), set_PortOpen_(false), set_CommPort_(2),
                                          set_CommPort_(3)}));
        const Snapshot after = snapshot(*bench.Form1);
        // Options are left out of the comparison, since they are the very thing that changed.
        QVERIFY(after.lamps == before.lamps);
        QVERIFY(after.images == before.images);
    }

    // "Brochage des ports " shows the view 477 pixels high; a click anywhere on it hides it again
    // and leaves its height, the ports and the display as they were.
    void pinoutView_data() {
        QTest::addColumn<QString>("target");
        // The first two rows click bare parts of the frame. The last two aim at the middle of
        // controls that lie under the shown view, so the click lands on the view instead.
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
        QFETCH(QString, target);
        QFETCH(QPoint, point);
        WindowBench bench;
        QVERIFY(bench.show_widget());
        bench.access.input_reply = 0x78;
        // The display and the ports are first moved off their defaults: parallel acquisition with
        // 0x78, D3, DTR and LPT3.
        for (const char* name : {"Command2", "d7(3)", "Inter1(0)", "Option7"}) {
            bench.click_on(QString::fromUtf8(name));
        }
        const Snapshot before = snapshot(*bench.Form1);
        bench.log_.clear();
        auto* Frame3 = bench.control(QStringLiteral("Frame3"));
        // The view's geometry once shown: x 16, y 12, 601 wide, 477 high.
        const QRect opened(16, 12, 601, 477);

        // Opened and hidden twice, so a second opening must behave like the first.
        for (int times = 1; times <= 2; ++times) {
            bench.click_on(QStringLiteral("Command3"));
            QVERIFY(Frame3->isVisible());
            QCOMPARE(Frame3->geometry(), opened);
            QVERIFY(bench.control(QStringLiteral("Image1"))->isVisible());
            QVERIFY(bench.control(QStringLiteral("Image2"))->isVisible());

            bench.click_on(target, point);
            QVERIFY2(Frame3->isHidden(), times == 1 ? "first opening" : "second opening");
            QCOMPARE(Frame3->geometry(), opened);
        }
        // An empty log shows that the clicks over d7(0) and Option1 reached neither of them.
        QVERIFY2(bench.log_.empty(), log_text(bench.log_).c_str());
        QVERIFY(snapshot(*bench.Form1) == before);
        QCOMPARE(bench.Form1->kernel().ports.adr_lpt(), 0x3BC);
    }

    // While the view is shown the controls beneath it still work from the keyboard: opening it
    // again changes nothing, and "Acquisition" reads its port.
    void pinoutViewShownKeyboardStillWorks() {
        WindowBench bench;
        QVERIFY(bench.show_widget());
        auto* Frame3 = bench.control(QStringLiteral("Frame3"));
        bench.click_on(QStringLiteral("Command3"));
        QVERIFY(Frame3->isVisible());
        bench.log_.clear();
        for (const char* name : {"Command3", "Command2"}) {
            // Space on a focused push button clicks it. Command3 while the view is open must leave
            // it open, and Command2 must still read the status register.
            auto* button = bench.control<QPushButton>(QString::fromUtf8(name));
            QVERIFY(button->isEnabled());
            button->setFocus();
            QTest::keyClick(button, Qt::Key_Space);
        }
        QVERIFY(Frame3->isVisible());
        QCOMPARE(Frame3->geometry(), QRect(16, 12, 601, 477));
        COMPARER_JOURNAL(bench.log_, Log{input(0x379)});
    }

    // "Quitter" on the menu bar: no drop-down; the device closed if open; the program ends.
    void quit_data() {
        // When true, Option2 is chosen first, which closes the device before quitting.
        QTest::addColumn<bool>("com2_before");
        QTest::addColumn<Log>("wanted");
        QTest::newRow("device open since start-up: closed")
            << false << Log{read_PortOpen(), set_PortOpen_(false)};
        QTest::newRow("device closed by Com 2: left alone") << true << Log{read_PortOpen()};
    }
    void quit() {
        QFETCH(bool, com2_before);
        QFETCH(Log, wanted);
        WindowBench bench;
        QVERIFY(bench.show_widget());
        if (com2_before) {
            bench.click_on(QStringLiteral("Option2"));
        }
        bench.log_.clear();
        QMenuBar* menu_bar_ = bench.Form1->menuBar();
        // Where "Quitter" sits on the menu bar. It is clicked directly as a bar action, so a
        // drop-down would be a fault.
        const QPoint on_quit = menu_bar_->actionGeometry(bench.Form1->n_quit()).center();
        bool open_menu = true;
        // Queued so the click runs inside exec() below, whose loop "Quitter" must end. open_menu
        // records whether the click opened any popup.
        QTimer::singleShot(0, this, [&] {
            QTest::mouseClick(menu_bar_, Qt::LeftButton, Qt::NoModifier, on_quit);
            open_menu = QApplication::activePopupWidget() != nullptr;
        });
        // Only against a hang: "Quitter" ends the loop at once with status 0.
        QTimer fallback;
        fallback.setSingleShot(true);
        // After 20 seconds the loop ends with 99, so a hang fails the status check instead of
        // blocking the run.
        connect(&fallback, &QTimer::timeout, this, [] { QCoreApplication::exit(99); });
        fallback.start(20000);
        const int status_byte = QCoreApplication::exec();
        fallback.stop();
        QCOMPARE(status_byte, 0);
        QVERIFY(!open_menu);
        COMPARER_JOURNAL(bench.log_, wanted);
    }

    // Each option button names what stands behind it, and the About box names the backend, on its
    // second line under the version.
    void backendTold_data() {
        // The Backend value passed as an int.
        QTest::addColumn<int>("ports");
        QTest::addColumn<QStringList>("tooltips");  // the six tooltips, Com1 to LPT3, in parts
        QTest::addColumn<QString>("engine");
        using panneau::ui::Backend;
        QTest::newRow("bench: simulated port and address")
            << static_cast<int>(Backend::bench)
            << QStringList{QStringLiteral("COM1 simulé, à l'adresse 0x3F8"),
                           QStringLiteral("COM2 simulé, à l'adresse 0x2F8"),
                           QStringLiteral("COM3 simulé, à l'adresse 0x3E8"),
                           QStringLiteral("LPT1 simulé, à l'adresse 0x378"),
                           QStringLiteral("LPT2 simulé, à l'adresse 0x278"),
                           QStringLiteral("LPT3 simulé, à l'adresse 0x3BC")}
            << QStringLiteral("banc simulé");
        QTest::newRow("direct access: the address")
            << static_cast<int>(Backend::io)
            << QStringList{QStringLiteral("0x3F8"), QStringLiteral("0x2F8"),
                           QStringLiteral("0x3E8"), QStringLiteral("0x378"),
                           QStringLiteral("0x278"), QStringLiteral("0x3BC")}
            << QStringLiteral("accès direct");
        QTest::newRow("kernel drivers: the device path")
            << static_cast<int>(Backend::kernel)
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
        QFETCH(QStringList, tooltips);
        QFETCH(QString, engine);
        const auto port_kind = static_cast<panneau::ui::Backend>(ports);
        // Three serial and three parallel device paths. The third serial path is given as UTF-8
        // bytes and must reach the kernel row's tooltip as its accented text.
        WindowBench bench(BenchOptions{
            .description = panneau::ui::describe_ports(
                port_kind,
                {"/dev/ttyUSB0", "/dev/ttyS1", "/dev/serial/by-id/usb-FTDI_\xC3\xA9t\xC3\xA9"},
                {"/dev/parport0", "/dev/parport1", "/dev/parport2"})});
        QVERIFY(bench.show_widget());
        const QStringList options{QStringLiteral("Option1"), QStringLiteral("Option2"),
                                  QStringLiteral("Option3"), QStringLiteral("Option5"),
                                  QStringLiteral("Option6"), QStringLiteral("Option7")};
        for (qsizetype i = 0; i < options.size(); ++i) {
            const QString tooltip = bench.control(options[i])->toolTip();
            // Checked with contains, because a tooltip may hold more than its expected part.
            QVERIFY2(tooltip.contains(tooltips[i]),
                     qPrintable(options[i] + QStringLiteral(": ") + tooltip));
        }
        // Each tooltip is its own: no two options say the same.
        QStringList all_items;
        for (const QString& name : options) {
            all_items << bench.control(name)->toolTip();
        }
        // After duplicates are removed, six entries remaining means all six tooltips differ.
        all_items.removeDuplicates();
        QCOMPARE(all_items.size(), options.size());

        // Installed before the trigger, so it sees the box when it is shown and closes it through
        // its only button, ending the box's modal loop.
        BoxWatcher watcher;
        bench.Form1->n_a_propos()->trigger();
        QCOMPARE(watcher.boxes().size(), 1U);
        // The version line, then the line naming the engine.
        const QStringList lines_ = watcher.boxes().front().text_.split(QLatin1Char('\n'));
        QCOMPARE(lines_.size(), 2);
        QCOMPARE(lines_[0], QStringLiteral("Dll pour piloter les ports d'un PC ver1.0"));
        QVERIFY2(lines_[1].contains(engine), qPrintable(lines_[1]));
    }

    // "à propos de ...": one modal information box, with a single OK button; it touches nothing.
    void aboutBox_data() {
        QTest::addColumn<bool>("through_menu");
        QTest::newRow("n_a_propos triggered") << false;
        QTest::newRow("Fichier then à propos de ... clicked") << true;
    }
    void aboutBox() {
        QFETCH(bool, through_menu);
        WindowBench bench;
        QVERIFY(bench.show_widget());
        bench.log_.clear();
        const Snapshot before = snapshot(*bench.Form1);
        BoxWatcher watcher;
        if (through_menu) {
            QMenuBar* menu_bar_ = bench.Form1->menuBar();
            QMenu* n_fichier = bench.Form1->n_fichier();
            // Opens the Fichier menu from its title on the bar, waits until the popup is visible,
            // then clicks the About item in it.
            QTest::mouseClick(menu_bar_, Qt::LeftButton, Qt::NoModifier,
                              menu_bar_->actionGeometry(n_fichier->menuAction()).center());
            QTRY_VERIFY(n_fichier->isVisible());
            QTest::mouseClick(n_fichier, Qt::LeftButton, Qt::NoModifier,
                              n_fichier->actionGeometry(bench.Form1->n_a_propos()).center());
        } else {
            bench.Form1->n_a_propos()->trigger();
        }
        QCOMPARE(watcher.boxes().size(), 1U);
        const BoxWatcher::Box& box = watcher.boxes().front();
        // The exact text: the version line, a newline, then the bench engine's description.
        QCOMPARE(box.text_, QStringLiteral("Dll pour piloter les ports d'un PC ver1.0\n") +
                                panneau::ui::describe_ports(panneau::ui::Backend::bench).engine);
        QCOMPARE(box.icon_file, QMessageBox::Information);
        QCOMPARE(box.buttons, 1);
        QCOMPARE(box.standards, QMessageBox::StandardButtons(QMessageBox::Ok));
        QCOMPARE(box.title_, QString::fromUtf8(panneau::ui::about_title));
        QVERIFY(!box.title_.isEmpty());
        // Recorded while the box was shown. After the watcher's click no modal widget remains.
        QVERIFY2(box.active_modal, "the box is modal");
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY(bench.log_.empty());
        QVERIFY(snapshot(*bench.Form1) == before);
    }
};

}  // namespace panneau_test

// run_tests builds the QApplication, sets the Fusion style and the 8-point font, then runs every
// WindowTest slot.
int main(int argc, char** argv) {
    return panneau_test::run_tests<panneau_test::WindowTest>(argc, argv);
}

#include "window_test.moc"
