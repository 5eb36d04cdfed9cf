// Live lamps in the window on the kernel backend, against the fake kernel: off, the panel is as
// it was (no wait, no read); on, the lamps follow the lines with no click, on the driver's
// events or by polling, a pulse counted and marked; the context menu's « En continu »; a port
// change, an unplug and replug while live; "Quitter" while a wait is blocked; the parallel port
// polled; the changes traced.

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

#include "kernel_window.hpp"
#include "simulated_bench.hpp"

namespace panneau_test {
namespace {

QAction* live_entry(const KernelWindow& w, const QString& button) {
    auto* menu = w.control<QPushButton>(button)->findChild<QMenu*>();
    return menu != nullptr ? menu->findChild<QAction*>(QStringLiteral("live")) : nullptr;
}

bool traced(const KernelWindow& w, const std::string& line) {
    return std::find(w.traced.begin(), w.traced.end(), line) != w.traced.end();
}

}  // namespace

class LiveTest final : public QObject {
    Q_OBJECT

private slots:
    // Without live mode nothing changes: no wait, no read until a click; the menu offers it.
    void offLeavesThePanelAsItWas() {
        KernelWindow w;
        QAction* entry = live_entry(w, QStringLiteral("Command1"));
        QVERIFY(entry != nullptr);
        QCOMPARE(entry->text(), QStringLiteral("En continu"));
        QVERIFY(entry->isCheckable() && !entry->isChecked());
        QVERIFY(live_entry(w, QStringLiteral("Command2")) != nullptr);
        const int serial_calls = w.kernel.calls_on(com[0]);
        QTest::qWait(100);
        QCOMPARE(w.kernel.calls_on(com[0]), serial_calls);
        QCOMPARE(w.kernel.calls_on(lpt[0]), 0);
        QCOMPARE(w.kernel.waiting_calls(), 0);
        QVERIFY(w.control<Lamp>(QStringLiteral("Shape2(0)"))->toolTip().isEmpty());
        QVERIFY(w.traced.empty());
    }

    // The context menu opens by the keyboard's two ways and by a right click.
    void contextMenuOfEachAcquisition_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("way");
        for (const char* button : {"Command1", "Command2"}) {
            QTest::addRow("%s Shift+F10", button) << QString::fromLatin1(button) << 0;
            QTest::addRow("%s menu key", button) << QString::fromLatin1(button) << 1;
            QTest::addRow("%s right click", button) << QString::fromLatin1(button) << 2;
        }
    }
    void contextMenuOfEachAcquisition() {
        QFETCH(QString, button);
        QFETCH(int, way);
        KernelWindow w;
        auto* b = w.control<QPushButton>(button);
        b->setFocus();
        if (way == 0) {
            QTest::keyClick(b, Qt::Key_F10, Qt::ShiftModifier);
        } else if (way == 1) {
            QTest::keyClick(b, Qt::Key_Menu);
        } else {
            QContextMenuEvent press(QContextMenuEvent::Mouse, QPoint(5, 5),
                                    b->mapToGlobal(QPoint(5, 5)));
            QCoreApplication::sendEvent(b, &press);
        }
        QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu != nullptr && menu->parent() == b);
        menu->close();
    }

    // The lines change with no click: the lamps follow, in event mode and when the driver
    // refuses the wait; each lamp tells its changes; the changes are traced, marked live.
    void lampsFollowTheLines_data() {
        QTest::addColumn<bool>("events");
        QTest::newRow("driver events (TIOCMIWAIT)") << true;
        QTest::newRow("polling (wait refused)") << false;
    }
    void lampsFollowTheLines() {
        QFETCH(bool, events);
        KernelWindow w;
        if (!events) {
            w.kernel.refuse_wait(com[0]);
        }
        live_entry(w, QStringLiteral("Command1"))->trigger();
        auto* cts = w.control<Lamp>(QStringLiteral("Shape2(0)"));
        QTRY_COMPARE(cts->toolTip(), QStringLiteral("CTS : 0 changements"));
        QVERIFY(!cts->lit());
        if (events) {
            QTRY_COMPARE(w.kernel.waiting_calls(), 1);
        }
        w.kernel.set_input(com[0], TIOCM_CTS, true);
        QTRY_VERIFY(cts->lit());
        QCOMPARE(cts->toolTip(), QStringLiteral("CTS : 1 changement"));
        QCOMPARE(cts->accessibleDescription(), cts->toolTip());
        QVERIFY(traced(w, "CTS(0x3FE) -> 0x00 : en continu, 1 changement"));
        if (events) {
            QTRY_COMPARE(w.kernel.waiting_calls(), 1);
        }
        w.kernel.set_input(com[0], TIOCM_CTS, false);
        QTRY_VERIFY(!cts->lit());
        QCOMPARE(cts->toolTip(), QStringLiteral("CTS : 2 changements"));
        // An acquisition shows the same.
        w.click_on(QStringLiteral("Command1"));
        QTest::qWait(50);
        QVERIFY(!cts->lit());

        live_entry(w, QStringLiteral("Command1"))->trigger();
        QTRY_COMPARE(w.kernel.waiting_calls(), 0);
        QVERIFY(cts->toolTip().isEmpty());
        const int calls = w.kernel.calls_on(com[0]);
        QTest::qWait(100);
        QCOMPARE(w.kernel.calls_on(com[0]), calls);
    }

    // A line that changed and came back between two looks: counted, and its lamp marked.
    void aPulseIsCountedAndMarked() {
        KernelWindow w(10s, true);
        QVERIFY(live_entry(w, QStringLiteral("Command1"))->isChecked());
        QTRY_COMPARE(w.kernel.waiting_calls(), 1);
        w.kernel.pulse(com[0], TIOCM_DSR);
        auto* dsr = w.control<Lamp>(QStringLiteral("Shape2(1)"));
        QTRY_VERIFY(dsr->pulse_marked());
        QCOMPARE(dsr->toolTip(), QStringLiteral("DSR : 2 changements"));
        QVERIFY(!dsr->lit());
        QTRY_VERIFY(!dsr->pulse_marked());
    }

    // Another port chosen while live: the old one's wait ends, the new one is followed.
    void portChangeWhileLive() {
        KernelWindow w(10s, true);
        QTRY_COMPARE(w.kernel.waiting_calls(), 1);
        w.click_on(QStringLiteral("Option2"));
        QTRY_VERIFY(w.kernel.open_ones(com[1]) >= 1);
        QTRY_COMPARE(w.kernel.waiting_calls(), 1);
        w.kernel.set_input(com[0], TIOCM_CD, true);
        w.kernel.set_input(com[1], TIOCM_CTS, true);
        QTRY_VERIFY(w.control<Lamp>(QStringLiteral("Shape2(0)"))->lit());
        QVERIFY(!w.control<Lamp>(QStringLiteral("Shape2(3)"))->lit());
    }

    // Unplugged while live: told once, unknown lamps, nothing of it left open; back, followed
    // again with no click.
    void unplugAndReplugWhileLive() {
        KernelWindow w(10s, true);
        BoxWatcher boxes;
        QTRY_COMPARE(w.kernel.waiting_calls(), 1);
        w.kernel.unplug(com[0]);
        QTRY_COMPARE(boxes.boxes().size(), std::size_t{1});
        QVERIFY(boxes.boxes().front().text_.contains(QStringLiteral("débranché")));
        QTRY_VERIFY(w.lamps_unknown(serial_lamps));
        QTRY_COMPARE(w.kernel.open_ones(com[0]), 0);
        QTest::qWait(600);
        QCOMPARE(boxes.boxes().size(), std::size_t{1});

        w.kernel.replug(com[0]);
        QTRY_COMPARE(w.kernel.waiting_calls(), 1);
        // The first good read after the replug reaches the window through its event loop.
        QTRY_VERIFY(!w.lamps_unknown(serial_lamps));
        w.kernel.set_input(com[0], TIOCM_CTS, true);
        QTRY_VERIFY(w.control<Lamp>(QStringLiteral("Shape2(0)"))->lit());
        QCOMPARE(boxes.boxes().size(), std::size_t{1});
    }

    // "Quitter" while a wait is blocked in the driver: the loop ends, the window goes, and the
    // wait with it, at once.
    void quitWhileAWaitIsBlocked() {
        auto w = std::make_unique<KernelWindow>(10s, true);
        QTRY_COMPARE(w->kernel.waiting_calls(), 1);
        QTimer::singleShot(0, this, [&] { w->Form1->n_quit()->trigger(); });
        QTimer fallback;
        fallback.setSingleShot(true);
        connect(&fallback, &QTimer::timeout, this, [] { QCoreApplication::exit(99); });
        fallback.start(20000);
        QCOMPARE(QCoreApplication::exec(), 0);
        fallback.stop();
        w->Form1.reset();
        QCOMPARE(w->kernel.waiting_calls(), 0);
    }

    // On the simulated bench the lamps follow at once after each write, with no timer.
    void benchFollowsEachWriteAtOnce() {
        panneau::SimulatedBench plugs;
        panneau::BenchPortAccess on_bench(plugs);
        BenchOptions options;
        options.access = &on_bench;
        WindowBench bench(options);
        QVERIFY(bench.show_widget());
        auto* menu = bench.control<QPushButton>(QStringLiteral("Command1"))->findChild<QMenu*>();
        menu->findChild<QAction*>(QStringLiteral("live"))->trigger();
        auto* cts = bench.control<Lamp>(QStringLiteral("Shape2(0)"));
        QCOMPARE(cts->toolTip(), QStringLiteral("CTS : 0 changements"));
        QVERIFY(!cts->lit());
        bench.click_on(QStringLiteral("Inter1(1)"));  // RTS, looped back to CTS
        QVERIFY(cts->lit());
        QCOMPARE(cts->toolTip(), QStringLiteral("CTS : 1 changement"));
    }

    // The parallel port polled while live: its lamps follow what its switches write, with no
    // click on its "Acquisition".
    void parallelPortPolled() {
        KernelWindow w;
        live_entry(w, QStringLiteral("Command2"))->trigger();
        auto* error = w.control<Lamp>(QStringLiteral("led1(3)"));
        QTRY_VERIFY(!error->toolTip().isEmpty());
        const bool before = error->lit();
        // The plug loops D0 back to ERROR.
        w.click_on(QStringLiteral("d7(0)"));
        QTRY_VERIFY(error->lit() != before);
        QCOMPARE(error->toolTip(), QStringLiteral("ERROR : 1 changement"));
        QVERIFY(std::any_of(w.traced.begin(), w.traced.end(), [](const std::string& l) {
            return l.starts_with("ENTREE(0x379) -> ") &&
                   l.ends_with(" : en continu, ERROR 1 changement");
        }));
    }
};

}  // namespace panneau_test

int main(int argc, char** argv) {
    return panneau_test::run_tests<panneau_test::LiveTest>(argc, argv);
}

#include "live_test.moc"
