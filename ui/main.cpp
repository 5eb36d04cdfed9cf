// panneau-ports: a test panel for the serial (COM) and parallel (LPT) ports of a PC.

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QStringList>
#include <QStyleFactory>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "command_line.hpp"
#include "helper_port_access.hpp"
#include "invoking_user.hpp"
#include "kernel_port_access.hpp"
#include "line_watch.hpp"
#include "locked_report_rule.hpp"
#include "main_window.hpp"
#include "messages.hpp"
#include "port_devices.hpp"
#include "port_list.hpp"
#include "privileges.hpp"
#include "program_folder.hpp"
#include "queued_serial_device.hpp"
#include "remembered_ports.hpp"
#include "report_rule.hpp"
#include "rfc2217.hpp"
#include "simulated_bench.hpp"
#include "startup.hpp"
#include "threaded_device_work.hpp"
#include "trace.hpp"
#include "trace_output.hpp"
#include "tty_serial_device.hpp"
#include "wiring_report.hpp"

namespace {

namespace fs = std::filesystem;
namespace ui = panneau::ui;

// A remote port (its URL) counts as there: its server is reached at the first operation.
bool file_exists(const std::string& path) {
    std::error_code error;
    return panneau::is_remote(path) || fs::exists(path, error);
}

// One name for one file: a /dev/serial/by-id link and its ttyUSB are one device.
std::string same_file(const std::string& path) {
    std::error_code error;
    const fs::path real = fs::canonical(path, error);
    return error ? path : real.string();
}

// The device behind each port button for --ports=kernel: named on the command line, else
// remembered and present, else found on the machine.
struct KernelDevices {
    std::array<panneau::ChosenDevice, 3> com;
    std::array<panneau::ChosenDevice, 3> lpt;
};

KernelDevices kernel_devices(const ui::Options& options,
                             const std::vector<panneau::DetectedPort>& found,
                             const ui::RememberedPorts& store) {
    // A console is opened only when the command line names it: not from what was remembered.
    const std::set<std::string> consoles = panneau::active_consoles();
    auto remembered_com = store.load(true);
    for (auto& device : remembered_com) {
        if (device && !panneau::console_named(*device, consoles).empty()) {
            device.reset();
        }
    }
    return {panneau::choose_devices(options.com, remembered_com, panneau::candidates(found, true),
                                    file_exists, same_file),
            panneau::choose_devices(options.lpt, store.load(false),
                                    panneau::candidates(found, false), file_exists, same_file)};
}

std::array<std::string, 3> paths(const std::array<panneau::ChosenDevice, 3>& chosen) {
    return {chosen[0].path, chosen[1].path, chosen[2].path};
}

// What a port button's context menu offers: the ports of its kind found now, consoles left out.
std::vector<ui::DeviceOffer> offers(bool serial) {
    std::vector<ui::DeviceOffer> list;
    for (const panneau::DetectedPort& p : panneau::discover_ports()) {
        if (p.serial() == serial && !p.console) {
            QString what = QString::fromStdString(p.description);
            if (p.stable != p.device) {
                what += QStringLiteral(", ") + QFile::decodeName(p.device.c_str());
            }
            list.push_back({p.stable, what});
        }
    }
    return list;
}

// Standard error warns once for each console the command line names.
void warn_of_consoles(const ui::Options& options) {
    const std::set<std::string> consoles = panneau::active_consoles();
    std::set<std::string> warned;
    for (std::size_t i = 0; i < options.com.size(); ++i) {
        if (!options.com[i]) {
            continue;
        }
        const std::string console = panneau::console_named(*options.com[i], consoles);
        if (!console.empty() && warned.insert(same_file(*options.com[i])).second) {
            std::cerr << "panneau-ports: "
                      << ui::console_warning("--com" + std::to_string(i + 1) + "=", *options.com[i],
                                             console)
                      << std::endl;
        }
    }
}

// --check-wiring: the check on the chosen backend, told on standard output; no window opens.
int check_wiring(const ui::Options& options, const ui::RememberedPorts& store,
                 panneau::HelperPortAccess* helper_access, int argc, char** argv) {
    std::optional<QGuiApplication> painter;
    if (options.wiring.diagram) {
        // Only to draw the diagram: no display is needed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        painter.emplace(argc, argv);
    }
    panneau::SimulatedBench bench;
    panneau::LockedReportRule rule;
    std::unique_ptr<panneau::PortAccess> own;
    panneau::PortAccess* access = helper_access;
    ui::WiringOptions wiring = options.wiring;
    if (options.ports == ui::Backend::bench) {
        if (options.wiring.bench_plug) {
            bench.mount(*panneau::plug_from_text(*options.wiring.bench_plug));
        }
        own = std::make_unique<panneau::BenchPortAccess>(bench);
    } else if (options.ports == ui::Backend::kernel) {
        const KernelDevices chosen = kernel_devices(options, panneau::discover_ports(), store);
        auto kernel =
            std::make_unique<panneau::KernelPortAccess>(paths(chosen.com), paths(chosen.lpt), rule);
        kernel->remote_settings({.ca_file = options.ca.value_or(std::string{})});
        own = std::move(kernel);
        const bool remote = std::any_of(wiring.ports.begin(), wiring.ports.end(),
                                        [&chosen](panneau::CheckedPort p) {
                                            return p.kind == panneau::ConnectorKind::serial &&
                                                   panneau::is_remote(chosen.com[p.number].path);
                                        });
        if (remote && !wiring.settle_ms) {
            wiring.settle_ms = static_cast<int>(panneau::remote_settle.count());
        }
    }
    if (own) {
        access = own.get();
    }
    const bool on_bench = options.ports == ui::Backend::bench;
    return ui::run_wiring_check(
        wiring, *access, !on_bench,
        // The bench's registers can be read back; a real port's outputs are not known.
        [on_bench, &bench](std::int16_t address) -> std::optional<std::uint8_t> {
            if (on_bench) {
                return bench.read_from(static_cast<std::uint16_t>(address));
            }
            return std::nullopt;
        },
        ui::ask_on_terminal, stdout, stderr);
}

}  // namespace

int main(int argc, char** argv) {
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
    if (const auto finish = ui::read_options(arguments, options, panneau::helper_path())) {
        return *finish;
    }
    ui::keep_device_bytes(argc, argv, options);
    // The devices the user chose from the window in an earlier run.
    ui::RememberedPorts store;
    if (options.list_ports) {
        // Read from sysfs, procfs and /dev/serial/by-id: no device is opened, no line moves.
        const auto found = panneau::discover_ports();
        const KernelDevices devices = kernel_devices(options, found, store);
        const std::string list_ = panneau::port_list_text(found, devices.com, devices.lpt);
        return ui::write_all(stdout, list_, stderr) ? 0 : 1;
    }

    if (options.wiring.list_plugs) {
        return ui::write_all(stdout, panneau::plug_list_text(), stderr) ? 0 : 1;
    }
    if (options.ports == ui::Backend::kernel) {
        warn_of_consoles(options);
    }

    // Root runs no toolkit: started as root by a known user, the program starts what needs root
    // (panneau-ports-io), then becomes that user before the toolkit loads anything.
    std::unique_ptr<panneau::HelperPortAccess> helper_access;
    if (options.ports == ui::Backend::io) {
        helper_access = panneau::make_helper_access();
    }
    if (panneau::running_as_root()) {
        if (options.ports == ui::Backend::kernel) {
            std::cerr << "panneau-ports: " << ui::root_not_needed_message() << std::endl;
        }
        if (const auto user = panneau::invoking_user_from_environment()) {
            if (helper_access) {
                helper_access->start_now();
            }
            if (const std::string reason = panneau::become_invoking_user(*user); !reason.empty()) {
                std::cerr << "panneau-ports: "
                          << ui::root_switch_failed_message(user->through, reason) << std::endl;
                return 1;
            }
            std::cerr << "panneau-ports: "
                      << ui::root_left_message(panneau::account_name(user->uid), user->uid,
                                               user->through,
                                               helper_access && helper_access->running())
                      << std::endl;
        } else {
            std::cerr << "panneau-ports: " << ui::root_kept_message() << std::endl;
        }
    }

    if (!options.wiring.ports.empty()) {
        return check_wiring(options, store, helper_access.get(), argc, argv);
    }

    const auto app = ui::open_application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("panneau-ports"));
    QApplication::setApplicationVersion(QStringLiteral(PANNEAU_VERSION));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The layout is measured for an 8-point dialog font.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans Condensed"), 8));

    panneau::SimulatedBench bench;
    if (options.wiring.bench_plug) {
        bench.mount(*panneau::plug_from_text(*options.wiring.bench_plug));
    }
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
    panneau::KernelPortAccess* kernel_access = nullptr;
    panneau::TtySerialDevice* tty_device = nullptr;
    panneau::QueuedSerialDevice* queued = nullptr;
    std::unique_ptr<panneau::PortAccess> ports_access;
    std::unique_ptr<panneau::SerialDevice> MSComm1;
    // --ports=kernel: the device behind each port button, which the user may change.
    std::optional<ui::PortDevices> devices;
    if (options.ports == ui::Backend::kernel) {
        const KernelDevices chosen = kernel_devices(options, panneau::discover_ports(), store);
        auto kernel =
            std::make_unique<panneau::KernelPortAccess>(paths(chosen.com), paths(chosen.lpt), rule);
        kernel->keep_outputs(shown);
        kernel->remote_settings({.ca_file = options.ca.value_or(std::string{})});
        kernel_access = kernel.get();
        // The serial device opens what is behind the COM button of its port number now.
        auto tty = std::make_unique<panneau::TtySerialDevice>(
            [&devices](std::int16_t n) {
                return devices && n >= 1 && n <= 3
                           ? devices->device(true, static_cast<std::size_t>(n - 1))
                           : std::string{};
            },
            &rule);
        tty->keep_outputs(shown);
        tty_device = tty.get();
        devices.emplace(
            paths(chosen.com), paths(chosen.lpt), offers,
            // A change of device goes to that port's device work, in order with its operations.
            [k = kernel.get(), t = tty.get(), &work, &queued](bool serial, std::size_t i,
                                                              const std::string& path) {
                work->submit({.lane = serial ? panneau::serial_lane(i) : panneau::parallel_lane(i),
                              .key = panneau::never_merged,
                              .run = [k, t, &queued, serial, i, path]() -> std::function<void()> {
                                  k->set_device(serial, i, path);
                                  if (serial && queued != nullptr) {
                                      try {
                                          queued->with_device([t, i] {
                                              t->device_changed(static_cast<std::int16_t>(i + 1));
                                              // A new tty opened: DTR and RTS as shown.
                                              t->restore_outputs();
                                          });
                                      } catch (const panneau::PortAccessError&) {
                                          // Told at the next operation on that port.
                                      }
                                  }
                                  return {};
                              }});
            },
            [](const std::string& path) {
                return panneau::console_named(path, panneau::active_consoles());
            },
            &store);
        ports_access = std::move(kernel);
        MSComm1 = std::move(tty);
    } else if (options.ports == ui::Backend::io) {
        ports_access = std::move(helper_access);
        MSComm1 = std::make_unique<panneau::TtySerialDevice>();
    } else {
        ports_access = std::make_unique<panneau::BenchPortAccess>(bench);
        MSComm1 = std::make_unique<panneau::BenchSerialDevice>();
    }

    // Each device's calls traced by a stream of its own.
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
        routes.device_of = [&devices](std::int16_t address) {
            const auto place = panneau::register_place(address);
            if (!devices || !place) {
                return std::string("panneau-ports-io");
            }
            return devices->device(panneau::is_serial(place->register_), place->port);
        };
        routes.shown = &shown;
        // A remote port's lines in live mode: its server's state asked every live_period.
        routes.polled_lines = [&devices](std::int16_t address) {
            const auto place = panneau::register_place(address);
            return devices && place &&
                   panneau::is_remote(
                       devices->device(panneau::is_serial(place->register_), place->port));
        };
        if (kernel_access != nullptr) {
            // Live mode: the serial lines followed on the tty driver's events, on a second
            // descriptor of the port's own file (a new open would move DTR and RTS).
            routes.follow_lines =
                [kernel_access, &rule](
                    std::int16_t address, panneau::LookSeen seen,
                    panneau::FollowEnded ended) -> std::unique_ptr<panneau::LineFollowing> {
                const auto file = kernel_access->watch_file(address);
                return std::make_unique<panneau::LineWatch>(
                    panneau::system_calls(), file.fd, std::move(seen),
                    [&rule, ended = std::move(ended), address, path = file.path](int errnum) {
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
            [&devices](std::int16_t n) {
                return devices && n >= 1 && n <= 3
                           ? devices->device(true, static_cast<std::size_t>(n - 1))
                           : panneau::classic_tty_path(n);
            },
            [&window, &rule](const panneau::Failure& f) {
                panneau::Failure told = f;
                if (told.kind == panneau::FailureKind::no_answer) {
                    told.to_report = rule.failure(told);
                }
                if (window != nullptr) {
                    window->serial_device_failed(told);
                }
            },
            [tty_device] {
                if (tty_device != nullptr) {
                    tty_device->restore_outputs();
                }
            });
        queued = q.get();
        MSComm1 = std::move(q);
        if (kernel_access != nullptr) {
            // Another program, or another port of this panel, on the same device; a remote port's
            // state that may be old.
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
            kernel_access->stale_state = kernel_access->shared_device;
        }
        if (kernel_access != nullptr && tty_device != nullptr) {
            // An unplugged adapter: the serial device's file of it goes too.
            kernel_access->gone = [queued, tty_device](const std::string& path) {
                queued->with_device([tty_device, &path] { tty_device->release(path); });
            };
        }
    }

    const std::array<std::string, 3> no_devices;
    ui::MainWindow Form1(
        std::move(MSComm1), *access, ui::program_dir(panneau::program_folder()), std::cerr,
        ui::describe_ports(options.ports, devices ? devices->devices(true) : no_devices,
                           devices ? devices->devices(false) : no_devices),
        devices ? &*devices : nullptr, std::move(routes), options.live);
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
