// What live mode costs and buys, against the tests' fake kernel:
// - latency: from a modem line's change in the driver (the fake kernel's input driven) to the
//   lamp repainted on the window's thread (the look handed over, counted, the lamp lit and
//   painted), median and 99th percentile, in event mode (TIOCMIWAIT) and in polling mode (the
//   wait refused: TIOCMGET every 20 ms);
// - idle cost: the process's CPU time over an idle period, the event loop running, without live
//   mode (the toolkit's own), then in each mode (goals: event mode no tick beyond the toolkit's
//   own; polling under 2% of one core).
// Runs on the offscreen platform. Usage: panneau_live_bench [CHANGES] [IDLE_SECONDS]

#include <QApplication>
#include <QTimer>

#include <sys/times.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "fake_kernel.hpp"
#include "line_watch.hpp"
#include "live_lamps.hpp"
#include "widgets.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string tty = "/dev/fake/ttyUSB0";

double percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * static_cast<double>(v.size() - 1))];
}

double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

long process_ticks() {
    tms t{};
    times(&t);
    return static_cast<long>(t.tms_utime + t.tms_stime);
}

// A lamp following CTS on the fake kernel, as live mode wires it.
struct Followed {
    panneau_test::FakeKernel kernel;
    panneau::ui::Lamp lamp{QStringLiteral("Shape2(0)"), QRect(0, 0, 13, 17), nullptr};
    panneau::LiveCounts<4> counts;
    std::unique_ptr<panneau::LineWatch> watch;
    std::atomic<int> repainted{0};

    explicit Followed(bool events) {
        kernel.log_line = false;
        kernel.add(tty, panneau_test::FakeKernel::Kind::serial);
        if (!events) {
            kernel.refuse_wait(tty);
        }
        lamp.show();
        const int fd = kernel.open_it(tty, 0);
        watch = std::make_unique<panneau::LineWatch>(
            kernel, fd,
            [this](const panneau::LineLook& look) {
                QMetaObject::invokeMethod(
                    &lamp,
                    [this, look] {
                        const auto shown =
                            counts.look(panneau::modem_colours(look.msr), look.counters);
                        lamp.light_up(shown.colours[0]);
                        lamp.repaint();
                        repainted.fetch_add(1);
                    },
                    Qt::QueuedConnection);
            },
            [](int) {});
    }
    // Waits, the event loop running, until `done` or 5 s.
    template <typename Done>
    bool run_until(Done done) {
        const auto deadline = Clock::now() + 5s;
        while (!done() && Clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        return done();
    }
};

void latency(bool events, int changes) {
    Followed f(events);
    f.run_until([&] { return f.repainted.load() >= 1; });
    std::vector<double> us;
    bool level = true;  // the open raised RTS, which the plug loops back to CTS
    for (int i = 0; i < changes; ++i) {
        if (events) {
            f.run_until([&] { return f.kernel.waiting_calls() == 1; });
        } else {
            // Changes fall anywhere in the period.
            std::this_thread::sleep_for(std::chrono::microseconds(1000 + (i * 7919) % 20000));
        }
        const int before = f.repainted.load();
        level = !level;
        const auto start = Clock::now();
        f.kernel.set_input(tty, TIOCM_CTS, level);
        if (!f.run_until([&] { return f.repainted.load() > before; })) {
            std::printf("  change %d never shown\n", i);
            return;
        }
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::printf(
        "%s mode: line change -> lamp repainted over %d changes: median %.0f us, p99 %.0f "
        "us\n",
        events ? "event" : "polling", changes, percentile(us, 0.5), percentile(us, 0.99));
}

struct Idle {
    double cpu_s;
    long ticks;
};

Idle idle_for(double seconds) {
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, [] { QCoreApplication::exit(0); });
    end.start(static_cast<int>(seconds * 1000));
    const double cpu = process_cpu_seconds();
    const long ticks = process_ticks();
    QCoreApplication::exec();
    return {process_cpu_seconds() - cpu, process_ticks() - ticks};
}

void print_idle(const char* what, const Idle& i, double seconds) {
    std::printf("idle %.1f s, %s: %.2f ms CPU (%ld ticks of 1/%ld s), %.3f%% of one core\n",
                seconds, what, i.cpu_s * 1000, i.ticks, sysconf(_SC_CLK_TCK),
                100.0 * i.cpu_s / seconds);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const int changes = argc > 1 ? std::atoi(argv[1]) : 1000;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 10.0;
    QApplication app(argc, argv);

    latency(true, changes);
    latency(false, std::min(changes, 200));

    print_idle("no live mode (the toolkit's own)", idle_for(seconds), seconds);
    {
        Followed f(true);
        f.run_until([&] { return f.kernel.waiting_calls() == 1; });
        print_idle("event mode", idle_for(seconds), seconds);
    }
    {
        Followed f(false);
        f.run_until([&] { return f.repainted.load() >= 1; });
        print_idle("polling mode (20 ms)", idle_for(seconds), seconds);
    }
    return 0;
}
