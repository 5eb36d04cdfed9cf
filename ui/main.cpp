// panneau-ports: a test panel for the serial (COM) and parallel (LPT) ports of a PC.

#include <QApplication>
#include <QFont>
#include <QStringList>
#include <QStyleFactory>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <vector>

#include "command_line.hpp"
#include "helper_port_access.hpp"
#include "kernel_port_access.hpp"
#include "line_watch.hpp"
#include "locked_report_rule.hpp"
#include "main_window.hpp"
#include "messages.hpp"
#include "port_list.hpp"
#include "privileges.hpp"
#include "program_folder.hpp"
#include "queued_serial_device.hpp"
#include "report_rule.hpp"
#include "simulated_bench.hpp"
#include "startup.hpp"
#include "threaded_device_work.hpp"
#include "trace.hpp"
#include "trace_output.hpp"
#include "tty_serial_device.hpp"

int main(int argc, char** argv) {
    namespace ui = panneau::ui;
    ui::prepare_process();
    // Before anything else runs: the raw-I/O right belongs to panneau-ports-io alone.
    if (const auto etat = panneau::drop_program_capabilities();
        etat != panneau::CapabilitiesAtStart::no_item) {
        std::cerr << "panneau-ports: "
                  << ui::capabilities_message(etat == panneau::CapabilitiesAtStart::given_up,
                                              panneau::program_path(), panneau::helper_path())
                  << std::endl;
        if (etat == panneau::CapabilitiesAtStart::failure) {
            return 1;
        }
    }
    ui::Options options;
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    if (const auto finish = ui::read_options(arguments, options)) {
        return *finish;
    }
    ui::keep_device_bytes(argc, argv, options);
    if (options.list_ports) {
        // Read from sysfs and procfs: no device is opened, no line moves.
        const std::string list_ = panneau::port_list_text(panneau::machine_ports());
        return ui::write_all(stdout, list_, stderr) ? 0 : 1;
    }

    const auto app = ui::open_application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("panneau-ports"));
    QApplication::setApplicationVersion(QStringLiteral(PANNEAU_VERSION));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The layout is measured for an 8-point dialog font.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans Condensed"), 8));

    panneau::SimulatedBench bench;
    // The kernel backend, its serial device and the window tell each failure once per device and
    // kind; the devices work on threads of their own.
    panneau::LockedReportRule rule;
    panneau::ShownOutputs shown;
    std::optional<ui::TraceOutput> trace_output;
    if (options.trace) {
        trace_output.emplace(STDOUT_FILENO, STDERR_FILENO);
        shown.restored = [&trace_output](const std::string& line) { trace_output->line(line); };
    }

    // Device work: the window never waits for a device. The simulated bench lives in memory and
    // answers at once, on the window's thread.
    const bool threaded = options.ports != ui::Backend::bench;
    std::unique_ptr<panneau::ThreadedDeviceWork> work;
    if (threaded) {
        // One device per port for the kernel's drivers; one more for panneau-ports-io.
        work = std::make_unique<panneau::ThreadedDeviceWork>(
            panneau::port_lanes + 1, ui::device_bound, [](std::function<void()> outcome) {
                QMetaObject::invokeMethod(qApp, std::move(outcome), Qt::QueuedConnection);
            });
    }
    const panneau::DeviceLane helper_lane = panneau::port_lanes;

    std::unique_ptr<panneau::PortAccess> ports_access;
    std::unique_ptr<panneau::SerialDevice> MSComm1;
    panneau::KernelPortAccess* kernel_access = nullptr;
    panneau::TtySerialDevice* tty = nullptr;
    if (options.ports == ui::Backend::kernel) {
        auto k = std::make_unique<panneau::KernelPortAccess>(options.com, options.lpt, rule);
        k->keep_outputs(shown);
        kernel_access = k.get();
        ports_access = std::move(k);
        auto t = std::make_unique<panneau::TtySerialDevice>(panneau::serial_port_paths(options.com),
                                                            &rule);
        t->keep_outputs(shown);
        tty = t.get();
        MSComm1 = std::move(t);
    } else if (options.ports == ui::Backend::io) {
        ports_access = panneau::make_helper_access();
        MSComm1 = std::make_unique<panneau::TtySerialDevice>();
    } else {
        ports_access = std::make_unique<panneau::BenchPortAccess>(bench);
        MSComm1 = std::make_unique<panneau::BenchSerialDevice>();
    }

    // Each device's calls traced by a writer of its own.
    std::vector<std::unique_ptr<panneau::PortAccess>> traced;
    panneau::PortAccess* access = ports_access.get();
    if (options.trace) {
        for (std::size_t lane = 0; lane < (threaded ? panneau::port_lanes + 1 : 1); ++lane) {
            traced.push_back(std::make_unique<panneau::TracingPortAccess>(
                *ports_access, threaded ? trace_output->another_stream() : trace_output->stream()));
        }
        access = traced.front().get();
        MSComm1 = std::make_unique<panneau::TracingSerialDevice>(
            std::move(MSComm1), threaded ? trace_output->another_stream() : trace_output->stream());
    }

    ui::MainWindow* window = nullptr;
    ui::DeviceRoutes routes;
    panneau::QueuedSerialDevice* queued = nullptr;
    // Live mode reads untraced: only the changes it sees are traced, marked as live.
    routes.quiet_on = [&ports_access](panneau::DeviceLane) -> panneau::PortAccess& {
        return *ports_access;
    };
    if (options.trace) {
        routes.trace = [&trace_output](const std::string& line) { trace_output->line(line); };
    }
    if (threaded) {
        const bool kernel = options.ports == ui::Backend::kernel;
        routes.work = work.get();
        routes.lane_of = [kernel, helper_lane](std::int16_t address) {
            return kernel ? panneau::port_lane(address).value_or(helper_lane) : helper_lane;
        };
        routes.access_on = [&traced,
                            &ports_access](panneau::DeviceLane lane) -> panneau::PortAccess& {
            return traced.empty() ? *ports_access : *traced[lane];
        };
        routes.rule = &rule;
        routes.device_of = [&options, kernel](std::int16_t address) {
            const auto place = panneau::register_place(address);
            if (!kernel || !place) {
                return std::string("panneau-ports-io");
            }
            return (panneau::is_serial(place->register_) ? options.com : options.lpt)[place->port];
        };
        routes.shown = &shown;
        if (kernel_access != nullptr) {
            // Live mode: the serial lines followed on the tty driver's events, on a second
            // descriptor of the port's own file (a new open would move DTR and RTS).
            routes.follow_lines =
                [kernel_access, &rule, &options](
                    std::int16_t address, panneau::LookSeen seen,
                    panneau::FollowEnded ended) -> std::unique_ptr<panneau::LineFollowing> {
                const int fd = kernel_access->watch_file(address);
                const std::string path = options.com[panneau::register_place(address).value().port];
                return std::make_unique<panneau::LineWatch>(
                    panneau::system_calls(), fd, std::move(seen),
                    [&rule, ended = std::move(ended), address, path](int errnum) {
                        panneau::Failure f =
                            panneau::device_failure(panneau::system_calls(), panneau::PortCall::CTS,
                                                    address, path, errnum, false);
                        f.to_report = rule.failure(f);
                        ended(f);
                    });
            };
        }
        auto q = std::make_unique<panneau::QueuedSerialDevice>(
            std::move(MSComm1), *work,
            kernel ? panneau::serial_port_paths(options.com)
                   : panneau::SerialPortPath(panneau::classic_tty_path),
            [&window, &rule](const panneau::Failure& f) {
                panneau::Failure told = f;
                if (told.kind == panneau::FailureKind::no_answer) {
                    told.to_report = rule.failure(told);
                }
                if (window != nullptr) {
                    window->serial_device_failed(told);
                }
            },
            [tty] {
                if (tty != nullptr) {
                    tty->restore_outputs();
                }
            });
        queued = q.get();
        MSComm1 = std::move(q);
        if (kernel_access != nullptr) {
            // Another program, or another port of this panel, on the same device.
            kernel_access->shared_device = [&window](const panneau::Failure& f) {
                QMetaObject::invokeMethod(
                    qApp,
                    [&window, f] {
                        if (window != nullptr) {
                            window->tell(f);
                        }
                    },
                    Qt::QueuedConnection);
            };
        }
        if (kernel_access != nullptr && tty != nullptr) {
            // An unplugged adapter: the serial device's file of it goes too.
            kernel_access->gone = [queued, tty](const std::string& path) {
                queued->with_device([tty, &path] { tty->release(path); });
            };
        }
    }

    ui::MainWindow Form1(std::move(MSComm1), *access, ui::program_dir(panneau::program_folder()),
                         std::cerr, ui::describe_ports(options.ports, options.com, options.lpt),
                         std::move(routes), options.live);
    window = &Form1;
    Form1.show();
    const int statut = QApplication::exec();
    Form1.hide();
    window = nullptr;
    if (work && !work->finish(ui::closing_bound)) {
        // A device still blocked in the system: the program ends without it, at once.
        const int code = trace_output && trace_output->terminate() > 0 && statut == 0 ? 1 : statut;
        std::cout.flush();
        std::cerr.flush();
        std::_Exit(code);
    }
    // A run that lost trace lines ends with status 1.
    return trace_output && trace_output->terminate() > 0 && statut == 0 ? 1 : statut;
}
