/*
 * Builds the same object graph as the program's entry point, but over FakeKernel, so window tests
 * can drive the kernel backend while device calls run on worker threads. The constructor registers
 * three serial and three parallel fake files. It then chains KernelPortAccess, a TtySerialDevice
 * wrapped in a QueuedSerialDevice over ThreadedDeviceWork, and the DeviceRoutes into MainWindow.
 * Worker outcomes and shared-device failures are posted back to the application's event loop.
 * Tests act through control and click_on and inspect the fake kernel through written and
 * lamps_unknown. Teardown unblocks the fake files, finishes the work, then destroys the window and
 * flushes posted events while the kernel still exists.
 */
#pragma once

// The program's wiring (ui/main.cpp) around a fake kernel, for the window tests on the kernel
// backend whose devices work on threads of their own.

#include <QAccessible>

#include <cerrno>
#include <chrono>
#include <memory>
#include <string>

#include "fake_kernel.hpp"
#include "kernel_port_access.hpp"
#include "line_watch.hpp"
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

// Port n of either kind is element n: device_of indexes these arrays by the register's port
// number, and serial_port_paths and KernelPortAccess receive them in this order.
const std::array<std::string, 3> com{"/dev/fake/ttyUSB0", "/dev/fake/ttyUSB1", "/dev/fake/ttyUSB2"};
const std::array<std::string, 3> lpt{"/dev/fake/parport0", "/dev/fake/parport1",
                                     "/dev/fake/parport2"};

// The program's wiring (ui/main.cpp) around a fake kernel.
class KernelWindow {
public:
    // `live`: started with --live.
    explicit KernelWindow(std::chrono::milliseconds bound = 10s, bool live = false) {
        // QVERIFY returns from the constructor on failure, so a failed check leaves every later
        // member unbuilt and the test records the failure.
        QVERIFY2(folder_.isValid(), "temporary folder");
        // The folder's native path is what MainWindow receives, so both pictures are written there
        // before the window is built.
        QVERIFY(image_on().save(folder_.filePath(QStringLiteral("int_on.dib")), "BMP"));
        QVERIFY(image_off().save(folder_.filePath(QStringLiteral("int_off.dib")), "BMP"));
        // Every path used below must be added to the fake kernel first; the parallel files are
        // registered with "lp" as their extra argument.
        for (std::size_t n = 0; n < 3; ++n) {
            kernel.add(com[n], Kind::serial);
            kernel.add(lpt[n], Kind::parallel, "lp");
        }
        access = std::make_unique<panneau::KernelPortAccess>(com, lpt, rule, kernel, 100ms);
        access->keep_outputs(shown);
        auto device = std::make_unique<panneau::TtySerialDevice>(panneau::serial_port_paths(com),
                                                                 &rule, kernel);
        device->keep_outputs(shown);
        // Taken before ownership of the device moves into the queued device; the callbacks below
        // reach the tty through this pointer.
        tty = device.get();
        work = std::make_unique<panneau::ThreadedDeviceWork>(
            panneau::port_lanes, bound, [](std::function<void()> outcome) {
                QMetaObject::invokeMethod(qApp, std::move(outcome), Qt::QueuedConnection);
            });
        // Form1 is assigned only at the end of the constructor; the failure callback reads it when
        // it runs, not when it is made.
        auto queued = std::make_unique<panneau::QueuedSerialDevice>(
            std::move(device), *work, panneau::serial_port_paths(com),
            [this](const panneau::Failure& f) { Form1->serial_device_failed(f); },
            [this] { tty->restore_outputs(); });
        // Taken before queued is moved into MainWindow, which owns it afterwards.
        panneau::QueuedSerialDevice* q = queued.get();
        // A path that goes away is released through with_device, so the tty's release goes through
        // the queued device rather than being called straight from the access.
        access->gone = [this, q](const std::string& path) {
            q->with_device([this, &path] { tty->release(path); });
        };
        // The failure is copied into the posted lambda, so it lives until Form1->tell runs from
        // the event loop.
        access->shared_device = [this](const panneau::Failure& f) {
            QMetaObject::invokeMethod(
                qApp, [this, f] { Form1->tell(f); }, Qt::QueuedConnection);
        };
        // lane_of falls back to lane 0 for an address with no lane, and access_on hands the one
        // access object to every lane.
        panneau::ui::DeviceRoutes routes{
            .work = work.get(),
            .lane_of = [](std::int16_t a) { return panneau::port_lane(a).value_or(0); },
            .access_on = [this](panneau::DeviceLane) -> panneau::PortAccess& { return *access; },
            .rule = &rule,
            .device_of =
                [](std::int16_t a) {
                    // Only addresses that register_place resolves may be passed; its result is
                    // dereferenced directly.
                    const auto place = panneau::register_place(a);
                    // A serial register picks from com, any other from lpt; a serial register on
                    // port 1 gives "/dev/fake/ttyUSB1".
                    return (panneau::is_serial(place->register_) ? com : lpt)[place->port];
                },
            .shown = &shown,
            .follow_lines =
                [this](std::int16_t address, panneau::LookSeen seen,
                       panneau::FollowEnded ended) -> std::unique_ptr<panneau::LineFollowing> {
                // The watch follows the descriptor access opened for this address. When it ends,
                // its errno becomes a CTS device failure for that path; the rule sets to_report
                // before ended receives it.
                const auto file = access->watch_file(address);
                return std::make_unique<panneau::LineWatch>(
                    kernel, file.fd, std::move(seen),
                    [this, ended = std::move(ended), address, path = file.path](int errnum) {
                        panneau::Failure f = panneau::device_failure(kernel, panneau::PortCall::CTS,
                                                                     address, path, errnum, false);
                        f.to_report = rule.failure(f);
                        ended(f);
                    });
            },
            .quiet_on = {},
            .trace = [this](const std::string& line) { traced.push_back(line); }};
        // The window gets no parent and takes the queued device and the routes by move.
        Form1 = std::make_unique<panneau::ui::MainWindow>(
            std::move(queued), *access, QDir::toNativeSeparators(folder_.path()).toStdString(),
            errors, panneau::ui::describe_ports(panneau::ui::Backend::kernel, com, lpt), nullptr,
            std::move(routes), live);
        Form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form1.get()));
        // The serial device's open at start-up, and DTR and RTS put back down.
        // Live, the backend's file and the one that follows the lines too.
        QTRY_COMPARE(kernel.open_ones(com[0]), live ? 3 : 1);
        QTRY_VERIFY(!kernel.dtr(com[0]) && !kernel.rts(com[0]));
    }
    ~KernelWindow() {
        for (std::size_t n = 0; n < 3; ++n) {
            // Every fake file is unblocked before the work is finished, so calls waiting in the
            // fake kernel can end within the 10 s bound.
            kernel.unblock(com[n]);
            kernel.unblock(lpt[n]);
        }
        work->finish(10s);
        // The window, and what follows lines for it, go while the fake kernel is there; so do
        // the outcomes still on their way to it.
        Form1.reset();
        QCoreApplication::sendPostedEvents();
    }
    KernelWindow(const KernelWindow&) = delete;
    KernelWindow& operator=(const KernelWindow&) = delete;

    // Returns nullptr, with a warning naming the control, when the window has no child of type T
    // under that name.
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
        // QVERIFY returns only from this helper, so a missing control fails the test and no click
        // is made.
        QVERIFY2(w != nullptr, qPrintable(name));
        QTest::mouseClick(w, Qt::LeftButton);
    }
    // What the parallel device saw written to a register, in order.
    std::vector<int> written(const std::string& path, unsigned long request) const {
        std::vector<int> values;
        // Keeps the recorded order of every ioctl the fake kernel saw, filtered by both path and
        // request.
        for (const SeenIoctl& i : kernel.ioctls()) {
            if (i.path == path && i.request == request) {
                values.push_back(i.value_);
            }
        }
        return values;
    }
    // True for an empty list; stops at the first lamp whose state is known.
    bool lamps_unknown(const QStringList& names) const {
        for (const QString& name : names) {
            if (!control<Lamp>(name)->unknown()) {
                return false;
            }
        }
        return true;
    }

    // Declared first, so it is destroyed after every member that refers to it.
    FakeKernel kernel;
    panneau::LockedReportRule rule;
    panneau::ShownOutputs shown;
    std::unique_ptr<panneau::KernelPortAccess> access;
    // Not owning; the object belongs to the queued device inside Form1.
    panneau::TtySerialDevice* tty = nullptr;
    std::unique_ptr<panneau::ThreadedDeviceWork> work;
    // Handed to MainWindow as its errors stream.
    std::ostringstream errors;
    std::unique_ptr<panneau::ui::MainWindow> Form1;
    // The lines live mode traced.
    std::vector<std::string> traced;

private:
    // Declared last, so it is removed first, after the destructor body has already dropped the
    // window.
    QTemporaryDir folder_;
};

// The CTS, DSR, RI and DCD lamps of the serial frame.
const QStringList serial_lamps{QStringLiteral("Shape2(0)"), QStringLiteral("Shape2(1)"),
                               QStringLiteral("Shape2(2)"), QStringLiteral("Shape2(3)")};
// The ERROR, SELECT, PAPER, ACK and BUSY* lamps of the parallel frame.
const QStringList parallel_lamps{QStringLiteral("led1(3)"), QStringLiteral("led1(4)"),
                                 QStringLiteral("led1(5)"), QStringLiteral("led1(6)"),
                                 QStringLiteral("led1(7)")};

}  // namespace
}  // namespace panneau_test
