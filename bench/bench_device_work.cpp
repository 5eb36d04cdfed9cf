// What device work costs and buys, on the kernel backend against the tests' fake kernel:
// - the window's answer time to a click while a device is blocked in its driver (a serial
//   acquisition waiting in TIOCMGET): from the press of a switch to the end of the click's
//   handling, over clicks on the parallel port's data switches (goal: under 20 ms);
// - the cost the worker adds to one operation on a fast device: one write through the device's
//   thread, its outcome handed back, against the same write called in place (goal: under 50 us).
// Runs on the offscreen platform. Usage: panneau_device_work_bench [CLICKS] [OPERATIONS]

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <vector>

#include "fake_kernel.hpp"
#include "kernel_port_access.hpp"
#include "locked_report_rule.hpp"
#include "main_window.hpp"
#include "port_description.hpp"
#include "threaded_device_work.hpp"
#include "widgets.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::array<std::string, 3> com{"/dev/fake/ttyUSB0", "/dev/fake/ttyUSB1", "/dev/fake/ttyUSB2"};
const std::array<std::string, 3> lpt{"/dev/fake/parport0", "/dev/fake/parport1",
                                     "/dev/fake/parport2"};

// The six ports on the fake kernel, which keeps no log over the long runs.
void add_ports(panneau_test::FakeKernel& kernel) {
    kernel.log_line = false;
    for (std::size_t n = 0; n < 3; ++n) {
        kernel.add(com[n], panneau_test::FakeKernel::Kind::serial);
        kernel.add(lpt[n], panneau_test::FakeKernel::Kind::parallel);
    }
}

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

// A press and a release of the left button on `w`, as the window system delivers them.
void click(QWidget* w) {
    const QPointF middle(w->width() / 2.0, w->height() / 2.0);
    const QPointF global = w->mapToGlobal(middle);
    QMouseEvent press(QEvent::MouseButtonPress, middle, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, middle, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

void answer_while_blocked(int clicks) {
    panneau_test::FakeKernel kernel;
    add_ports(kernel);
    panneau::LockedReportRule rule;
    panneau::KernelPortAccess access(com, lpt, rule, kernel);
    panneau::ThreadedDeviceWork work(panneau::port_lanes, 60s, [](std::function<void()> f) {
        QMetaObject::invokeMethod(qApp, std::move(f), Qt::QueuedConnection);
    });
    QTemporaryDir folder;
    std::ostringstream errors;
    panneau::ui::DeviceRoutes routes{
        .work = &work,
        .lane_of = [](std::int16_t a) { return panneau::port_lane(a).value_or(0); },
        .access_on = [&access](panneau::DeviceLane) -> panneau::PortAccess& { return access; },
        .rule = &rule,
        .device_of = [](std::int16_t) { return std::string(); },
        .shown = nullptr};
    panneau::ui::MainWindow Form1(std::make_unique<panneau::BenchSerialDevice>(), access,
                                  QDir::toNativeSeparators(folder.path()).toStdString(), errors,
                                  panneau::ui::describe_ports(panneau::ui::Backend::kernel),
                                  nullptr, std::move(routes));
    Form1.show();
    QApplication::processEvents();

    kernel.block(com[0]);
    click(Form1.findChild<QWidget*>(QStringLiteral("Command1")));
    while (kernel.blocked_calls() == 0) {
        QApplication::processEvents();
    }
    std::vector<double> ms;
    for (int i = 0; i < clicks; ++i) {
        QWidget* d = Form1.findChild<QWidget*>(QStringLiteral("d7(%1)").arg(i % 8));
        QElapsedTimer t;
        t.start();
        click(d);
        QApplication::processEvents();
        ms.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    std::printf(
        "click while a device is blocked (%d clicks): median %.3f ms, 99th percentile %.3f ms, "
        "max %.3f ms (goal: under 20 ms); the blocked call still waiting: %s\n",
        clicks, percentile(ms, 0.5), percentile(ms, 0.99), *std::max_element(ms.begin(), ms.end()),
        kernel.blocked_calls() == 1 ? "yes" : "no");
    kernel.unblock(com[0]);
    work.finish(10s);
}

void worker_cost(int operations) {
    panneau_test::FakeKernel kernel;
    add_ports(kernel);
    panneau::ReportRule rule;
    panneau::KernelPortAccess access(com, lpt, rule, kernel);
    access.SORTIE(0, 0x378);  // opened and claimed before the timing

    auto start = Clock::now();
    for (int i = 0; i < operations; ++i) {
        access.SORTIE(static_cast<std::uint8_t>(i), 0x378);
    }
    const double direct_us =
        std::chrono::duration<double, std::micro>(Clock::now() - start).count() / operations;

    // The outcome handed back to this thread, as the window's loop would take it.
    std::mutex m;
    std::condition_variable arrived;
    int outcomes = 0;
    panneau::ThreadedDeviceWork work(panneau::port_lanes, 60s, [&](std::function<void()> f) {
        const std::lock_guard lock(m);
        f();
        arrived.notify_all();
    });
    start = Clock::now();
    for (int i = 0; i < operations; ++i) {
        const auto value = static_cast<std::uint8_t>(i);
        work.submit({.lane = panneau::parallel_lane(0),
                     .key = panneau::merge_key(panneau::JobKind::write, 0x378),
                     .mode = panneau::MergeMode::keep_place,
                     .run = [&access, &outcomes, value]() -> std::function<void()> {
                         access.SORTIE(value, 0x378);
                         return [&outcomes] { ++outcomes; };
                     }});
        std::unique_lock lock(m);
        arrived.wait(lock, [&] { return outcomes == i + 1; });
    }
    const double worker_us =
        std::chrono::duration<double, std::micro>(Clock::now() - start).count() / operations;
    work.finish(10s);
    std::printf(
        "one write on a fast device (%d operations): %.2f us in place, %.2f us through its "
        "device's thread and back: the worker adds %.2f us (goal: under 50 us)\n",
        operations, direct_us, worker_us, worker_us - direct_us);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int clicks = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int operations = argc > 2 ? std::atoi(argv[2]) : 20000;
    QApplication app(argc, argv);
    answer_while_blocked(std::max(clicks, 1));
    worker_cost(std::max(operations, 1));
    return 0;
}
