// The window on the kernel backend whose devices work on threads of their own, against the fake
// kernel: the window answers while a device blocks; writes of one row merge and reach the device
// in order with the last state; the lines equal the switches after a change of port, a transient
// error and a reclaim; the first operation after a replug works and nothing of the old device
// stays open; a failed acquisition shows unknown lamps; a busy device names who holds it.

#include <QAccessible>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>

#include "fake_kernel.hpp"
#include "kernel_port_access.hpp"
#include "locked_report_rule.hpp"
#include "queued_serial_device.hpp"
#include "shown_outputs.hpp"
#include "threaded_device_work.hpp"
#include "tty_serial_device.hpp"
#include "window_bench.hpp"

namespace panneau_test {
namespace {

using namespace std::chrono_literals;
using panneau::ui::Lamp;
using panneau::ui::Switch;
using Kind = FakeKernel::Kind;

const std::array<std::string, 3> com{"/dev/fake/ttyUSB0", "/dev/fake/ttyUSB1", "/dev/fake/ttyUSB2"};
const std::array<std::string, 3> lpt{"/dev/fake/parport0", "/dev/fake/parport1",
                                     "/dev/fake/parport2"};

// The program's wiring (ui/main.cpp) around a fake kernel.
class KernelWindow {
public:
    explicit KernelWindow(std::chrono::milliseconds bound = 10s) {
        QVERIFY2(folder_.isValid(), "temporary folder");
        QVERIFY(image_on().save(folder_.filePath(QStringLiteral("int_on.dib")), "BMP"));
        QVERIFY(image_off().save(folder_.filePath(QStringLiteral("int_off.dib")), "BMP"));
        for (std::size_t n = 0; n < 3; ++n) {
            kernel.add(com[n], Kind::serial);
            kernel.add(lpt[n], Kind::parallel, "lp");
        }
        access = std::make_unique<panneau::KernelPortAccess>(com, lpt, rule, kernel, 100ms);
        access->keep_outputs(shown);
        auto device = std::make_unique<panneau::TtySerialDevice>(panneau::serial_port_paths(com),
                                                                 &rule, kernel);
        device->keep_outputs(shown);
        tty = device.get();
        work = std::make_unique<panneau::ThreadedDeviceWork>(
            panneau::port_lanes, bound, [](std::function<void()> outcome) {
                QMetaObject::invokeMethod(qApp, std::move(outcome), Qt::QueuedConnection);
            });
        auto queued = std::make_unique<panneau::QueuedSerialDevice>(
            std::move(device), *work, panneau::serial_port_paths(com),
            [this](const panneau::Failure& f) { Form1->serial_device_failed(f); },
            [this] { tty->restore_outputs(); });
        panneau::QueuedSerialDevice* q = queued.get();
        access->gone = [this, q](const std::string& path) {
            q->with_device([this, &path] { tty->release(path); });
        };
        access->shared_device = [this](const panneau::Failure& f) {
            QMetaObject::invokeMethod(
                qApp, [this, f] { Form1->tell(f); }, Qt::QueuedConnection);
        };
        panneau::ui::DeviceRoutes routes{
            .work = work.get(),
            .lane_of = [](std::int16_t a) { return panneau::port_lane(a).value_or(0); },
            .access_on = [this](panneau::DeviceLane) -> panneau::PortAccess& { return *access; },
            .rule = &rule,
            .device_of =
                [](std::int16_t a) {
                    const auto place = panneau::register_place(a);
                    return (panneau::is_serial(place->register_) ? com : lpt)[place->port];
                },
            .shown = &shown};
        Form1 = std::make_unique<panneau::ui::MainWindow>(
            std::move(queued), *access, QDir::toNativeSeparators(folder_.path()).toStdString(),
            errors, panneau::ui::describe_ports(panneau::ui::Backend::kernel, com, lpt), nullptr,
            std::move(routes));
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1.get()));
        // The serial device's open at start-up, and DTR and RTS put back down.
        QTRY_COMPARE(kernel.open_ones(com[0]), 1);
        QTRY_VERIFY(!kernel.dtr(com[0]) && !kernel.rts(com[0]));
    }
    ~KernelWindow() {
        for (std::size_t n = 0; n < 3; ++n) {
            kernel.unblock(com[n]);
            kernel.unblock(lpt[n]);
        }
        work->finish(10s);
    }
    KernelWindow(const KernelWindow&) = delete;
    KernelWindow& operator=(const KernelWindow&) = delete;

    template <typename T = QWidget>
    T* control(const QString& name) const {
        T* found = Form1->findChild<T*>(name);
        if (found == nullptr) {
            qWarning("no control named %s", qPrintable(name));
        }
        return found;
    }
    void click_on(const QString& name) const {
        QWidget* w = control(name);
        QVERIFY2(w != nullptr, qPrintable(name));
        QTest::mouseClick(w, Qt::LeftButton);
    }
    // What the parallel device saw written to a register, in order.
    std::vector<int> written(const std::string& path, unsigned long request) const {
        std::vector<int> values;
        for (const SeenIoctl& i : kernel.ioctls()) {
            if (i.path == path && i.request == request) {
                values.push_back(i.value_);
            }
        }
        return values;
    }
    bool lamps_unknown(const QStringList& names) const {
        for (const QString& name : names) {
            if (!control<Lamp>(name)->unknown()) {
                return false;
            }
        }
        return true;
    }

    FakeKernel kernel;
    panneau::LockedReportRule rule;
    panneau::ShownOutputs shown;
    std::unique_ptr<panneau::KernelPortAccess> access;
    panneau::TtySerialDevice* tty = nullptr;
    std::unique_ptr<panneau::ThreadedDeviceWork> work;
    std::ostringstream errors;
    std::unique_ptr<panneau::ui::MainWindow> Form1;

private:
    QTemporaryDir folder_;
};

const QStringList serial_lamps{QStringLiteral("Shape2(0)"), QStringLiteral("Shape2(1)"),
                               QStringLiteral("Shape2(2)"), QStringLiteral("Shape2(3)")};
const QStringList parallel_lamps{QStringLiteral("led1(3)"), QStringLiteral("led1(4)"),
                                 QStringLiteral("led1(5)"), QStringLiteral("led1(6)"),
                                 QStringLiteral("led1(7)")};

}  // namespace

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
};

}  // namespace panneau_test

int main(int argc, char** argv) {
    return panneau_test::run_tests<panneau_test::DeviceWorkTest>(argc, argv);
}

#include "device_work_test.moc"
