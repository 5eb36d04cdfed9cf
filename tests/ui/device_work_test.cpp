// The window on the kernel backend whose devices work on threads of their own, against the fake
// kernel: the window answers while a device blocks; writes of one row merge and reach the device
// in order with the last state; the lines equal the switches after a change of port, a transient
// error and a reclaim; the first operation after a replug works and nothing of the old device
// stays open; a failed acquisition shows unknown lamps; a busy device names who holds it.

#include <QAccessible>

#include <cerrno>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "kernel_window.hpp"
#include "port_access_stand_in.hpp"
#include "simulated_bench.hpp"
#include "wiring_check.hpp"

namespace panneau_test {

class DeviceWorkTest final : public QObject {
    Q_OBJECT

private slots:
    // A serial acquisition blocked in the driver: clicks on the parallel port, a port option and
    // the same acquisition are all taken at once; the parallel write reaches its device meanwhile.
    void windowAnswersWhileADeviceBlocks() {
        KernelWindow w;
        w.kernel.block(com[0]);
        w.click_on(QStringLiteral("Command1"));
        QTRY_COMPARE(w.kernel.blocked_calls(), 1);

        w.click_on(QStringLiteral("d7(0)"));
        QVERIFY(w.control<Switch>(QStringLiteral("d7(0)"))->engaged());
        w.click_on(QStringLiteral("Option7"));
        QVERIFY(w.control<QRadioButton>(QStringLiteral("Option7"))->isChecked());
        w.click_on(QStringLiteral("Command1"));
        w.click_on(QStringLiteral("Command1"));
        QCOMPARE(w.kernel.blocked_calls(), 1);
        QTRY_COMPARE(w.written(lpt[0], PPWDATA), std::vector<int>{0x01});

        w.kernel.unblock(com[0]);
        // The acquisition asked three times while the first one blocked runs twice in all.
        QTRY_VERIFY(!w.lamps_unknown(serial_lamps));
        QTRY_COMPARE(w.written(com[0], TIOCMGET).size(), std::size_t{8});
        QTest::qWait(100);
        QCOMPARE(w.written(com[0], TIOCMGET).size(), std::size_t{8});
    }

    // Quick clicks on one row while its device is busy: one write with the row's last state,
    // after the one under way.
    void rowWritesMergeAndReachTheDeviceInOrder() {
        KernelWindow w;
        w.click_on(QStringLiteral("d7(7)"));
        QTRY_COMPARE(w.written(lpt[0], PPWDATA), std::vector<int>{0x80});
        w.kernel.block(lpt[0]);
        w.click_on(QStringLiteral("d7(0)"));
        QTRY_COMPARE(w.kernel.blocked_calls(), 1);
        for (const char* name : {"d7(1)", "d7(2)", "d7(3)", "d7(1)", "d7(1)"}) {
            w.click_on(QString::fromLatin1(name));
        }
        w.kernel.unblock(lpt[0]);
        QTRY_COMPARE(w.written(lpt[0], PPWDATA), (std::vector<int>{0x80, 0x81, 0x8F}));
        QTest::qWait(100);
        QCOMPARE(w.written(lpt[0], PPWDATA).size(), std::size_t{3});
        QCOMPARE(w.control<Switch>(QStringLiteral("d7(1)"))->warns(), false);
    }

    // Whenever a device is opened or claimed anew, its outputs come back to the switches.
    void linesEqualTheSwitches_data() {
        QTest::addColumn<QString>("event");
        QTest::newRow("change of COM port and back") << QStringLiteral("port change");
        QTest::newRow("transient error on the tty") << QStringLiteral("transient");
        QTest::newRow("parallel port hung up, then reclaimed") << QStringLiteral("reclaim");
    }
    void linesEqualTheSwitches() {
        QFETCH(QString, event);
        KernelWindow w;
        BoxWatcher boxes;
        w.click_on(QStringLiteral("Inter1(0)"));  // DTR on
        w.click_on(QStringLiteral("inter3(0)"));  // STROBE* on
        QTRY_VERIFY(w.kernel.dtr(com[0]) && !w.kernel.rts(com[0]));
        QTRY_COMPARE(w.kernel.control(lpt[0]), std::uint8_t{0x01});
        const int openings = w.kernel.openings(com[0]);

        if (event == QStringLiteral("port change")) {
            w.click_on(QStringLiteral("Option3"));
            // COM3's tty, opened by the serial device, shows the switches at once.
            QTRY_COMPARE(w.kernel.open_ones(com[2]), 1);
            QTRY_VERIFY(w.kernel.dtr(com[2]) && !w.kernel.rts(com[2]));
            w.click_on(QStringLiteral("Option1"));
            QTRY_COMPARE(w.kernel.open_ones(com[2]), 0);
            QTRY_COMPARE(w.kernel.open_ones(com[0]), 2);
        } else if (event == QStringLiteral("transient")) {
            w.kernel.fail_next(com[0], ETIMEDOUT);
            w.click_on(QStringLiteral("Command1"));
            QTRY_VERIFY(w.lamps_unknown(serial_lamps));
            w.click_on(QStringLiteral("Command1"));
            QTRY_VERIFY(!w.lamps_unknown(serial_lamps));
            QCOMPARE(w.kernel.openings(com[0]), openings);
        } else {
            w.kernel.hang_up(lpt[0]);
            w.click_on(QStringLiteral("Command2"));
            QTRY_COMPARE(w.kernel.openings(lpt[0]), 2);
            // The status read that found the file hung up, then the one on the new file.
            QTRY_COMPARE(w.written(lpt[0], PPRSTATUS).size(), std::size_t{2});
            QTRY_VERIFY(w.control<Lamp>(QStringLiteral("led1(5)"))->lit());  // PAPER
            QVERIFY(!w.lamps_unknown(parallel_lamps));
            // The claim loaded 0x0C; STROBE* alone shows on.
            QCOMPARE(w.kernel.control(lpt[0]), std::uint8_t{0x01});
            QCOMPARE(w.control<Lamp>(QStringLiteral("led1(6)"))->lit(), false);  // ACK: INIT off
            QCOMPARE(boxes.boxes().size(), std::size_t{0});
        }
        QTRY_VERIFY(w.kernel.dtr(com[0]));
        QVERIFY(!w.kernel.rts(com[0]));
        QCOMPARE(w.kernel.control(lpt[0]), std::uint8_t{0x01});
        if (event == QStringLiteral("transient")) {
            QCOMPARE(boxes.boxes().size(), std::size_t{1});
        }
    }

    // An adapter pulled out: told once, all its files closed; plugged back in, the next click
    // works at once.
    void firstOperationAfterAReplugWorks() {
        KernelWindow w;
        BoxWatcher boxes;
        w.click_on(QStringLiteral("Inter1(1)"));  // RTS on: the backend opens the tty too
        QTRY_COMPARE(w.kernel.open_ones(com[0]), 2);
        w.kernel.unplug(com[0]);
        w.click_on(QStringLiteral("Command1"));
        QTRY_COMPARE(boxes.boxes().size(), std::size_t{1});
        QVERIFY(boxes.boxes().front().text_.contains(QStringLiteral("débranché")));
        QTRY_COMPARE(w.kernel.open_ones(com[0]), 0);
        QVERIFY(w.lamps_unknown(serial_lamps));

        w.kernel.replug(com[0]);
        w.click_on(QStringLiteral("Inter1(0)"));  // DTR on
        QTRY_VERIFY(w.kernel.dtr(com[0]) && w.kernel.rts(com[0]));
        QVERIFY(!w.control<Switch>(QStringLiteral("Inter1(0)"))->warns());
        QCOMPARE(boxes.boxes().size(), std::size_t{1});
    }

    // A read that fails, or a device that does not answer in time: unknown lamps, a distinct
    // look and "inconnue", until a read works; the write that failed says so on its switch.
    void failedAcquisitionShowsUnknownLamps() {
        KernelWindow w(300ms);
        BoxWatcher boxes;
        w.kernel.refuse_open(lpt[0], EACCES);
        w.click_on(QStringLiteral("Command2"));
        QTRY_VERIFY(w.lamps_unknown(parallel_lamps));
        const Lamp* busy = w.control<Lamp>(QStringLiteral("led1(7)"));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(const_cast<Lamp*>(busy));
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("BUSY* inconnue"));
        w.click_on(QStringLiteral("d7(0)"));
        QTRY_VERIFY(w.control<Switch>(QStringLiteral("d7(0)"))->warns());
        QVERIFY(w.control<Switch>(QStringLiteral("d7(0)"))->engaged());
        QVERIFY(w.control<Switch>(QStringLiteral("d7(0)"))
                    ->accessibleDescription()
                    .startsWith(QStringLiteral("Le port n'a pas pris cet état")));
        w.kernel.refuse_open(lpt[0], 0);
        w.click_on(QStringLiteral("Command2"));
        QTRY_VERIFY(!w.lamps_unknown(parallel_lamps));
        QCOMPARE(a->text(QAccessible::Name), QStringLiteral("BUSY* éteinte"));
        QCOMPARE(boxes.boxes().size(), std::size_t{1});

        // A tty that does not answer: told once, unknown lamps; its answer shows when it comes.
        w.kernel.block(com[0]);
        w.click_on(QStringLiteral("Command1"));
        QTRY_VERIFY(w.lamps_unknown(serial_lamps));
        QTRY_COMPARE(boxes.boxes().size(), std::size_t{2});
        QVERIFY(boxes.boxes().back().text_.contains(QStringLiteral("ne répond pas")));
        w.click_on(QStringLiteral("Command1"));
        w.kernel.unblock(com[0]);
        QTRY_VERIFY(!w.lamps_unknown(serial_lamps));
        QTest::qWait(100);
        QCOMPARE(boxes.boxes().size(), std::size_t{2});
    }

    // A parallel port another program holds: the message names it.
    void busyParallelPortNamesItsHolder() {
        KernelWindow w;
        BoxWatcher boxes;
        w.kernel.refuse_claim(lpt[0], EBUSY, "panneau-ports, pid 4242");
        w.click_on(QStringLiteral("Command2"));
        QTRY_COMPARE(boxes.boxes().size(), std::size_t{1});
        QVERIFY(boxes.boxes().front().text_.contains(QStringLiteral("(panneau-ports, pid 4242)")));
        QVERIFY(boxes.boxes().front().text_.contains(QStringLiteral("fermez-le")));
    }

    // Another program holds the tty's advisory lock: told once who, and the panel goes on.
    void sharedDeviceIsToldOnceAndWorks() {
        KernelWindow w;
        BoxWatcher boxes;
        w.kernel.hold_lock(com[0], "minicom, pid 77");
        w.click_on(QStringLiteral("Inter1(0)"));
        QTRY_VERIFY(w.kernel.dtr(com[0]));
        QTRY_COMPARE(boxes.boxes().size(), std::size_t{1});
        QVERIFY(boxes.boxes().front().text_.contains(QStringLiteral("minicom, pid 77")));
        w.kernel.hang_up(com[0]);
        w.click_on(QStringLiteral("Inter1(0)"));
        QTRY_VERIFY(!w.kernel.dtr(com[0]));
        QTest::qWait(100);
        QCOMPARE(boxes.boxes().size(), std::size_t{1});
    }

    // A cable's check runs as a job of its first port's device; every call to the second port
    // goes to that port's own device, one at a time with its other work, never from the first
    // port's thread.
    void cableCheckCallsEachPortOnItsOwnDevice() {
        struct ThreadsSeen final : PortAccessStandIn {
            explicit ThreadsSeen(panneau::PortAccess& bench) : bench_(bench) {}
            std::int16_t answer(panneau::PortCall call, std::int16_t address,
                                std::uint8_t value) override {
                const std::lock_guard lock_(mutex_);
                seen[*panneau::port_lane(address)].insert(std::this_thread::get_id());
                return pass_on(bench_, call, address, value);
            }
            panneau::PortAccess& bench_;
            std::mutex mutex_;
            std::map<panneau::DeviceLane, std::set<std::thread::id>> seen;
        };
        panneau::SimulatedBench plugs;
        plugs.mount(*panneau::plug_named("null-modem-full"));
        panneau::BenchPortAccess bench(plugs);
        ThreadsSeen access(bench);
        panneau::ThreadedDeviceWork work(
            panneau::port_lanes, std::chrono::seconds(2), [](std::function<void()> outcome) {
                QMetaObject::invokeMethod(qApp, std::move(outcome), Qt::QueuedConnection);
            });
        QObject context;
        panneau::ui::DeviceLink link(
            &context, access,
            {.work = &work,
             .lane_of = [](std::int16_t address) { return *panneau::port_lane(address); },
             .access_on = [&access](panneau::DeviceLane) -> panneau::PortAccess& {
                 return access;
             }});
        std::optional<panneau::WiringResult> result;
        link.check_wiring(
            {{panneau::ConnectorKind::serial, 0}, {panneau::ConnectorKind::serial, 1}},
            {.settle = std::chrono::milliseconds(0)},
            [&result](const panneau::WiringResult* r, const panneau::Failure* failure) {
                QVERIFY(failure == nullptr);
                result = *r;
            });
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->links.size(), std::size_t{6});
        const panneau::DeviceLane com1 = *panneau::port_lane(0x3FC);
        const panneau::DeviceLane com2 = *panneau::port_lane(0x2FC);
        const std::lock_guard lock_(access.mutex_);
        QCOMPARE(access.seen[com1].size(), std::size_t{1});
        QCOMPARE(access.seen[com2].size(), std::size_t{1});
        QVERIFY(*access.seen[com1].begin() != *access.seen[com2].begin());
    }
};

}  // namespace panneau_test

int main(int argc, char** argv) {
    return panneau_test::run_tests<panneau_test::DeviceWorkTest>(argc, argv);
}

#include "device_work_test.moc"
