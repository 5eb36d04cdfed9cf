// panneau-ports: a test panel for the serial (COM) and parallel (LPT) ports of a PC.

#include <QApplication>
#include <QFont>
#include <QStringList>
#include <QStyleFactory>

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>

#include "command_line.hpp"
#include "helper_port_access.hpp"
#include "invoking_user.hpp"
#include "kernel_port_access.hpp"
#include "main_window.hpp"
#include "messages.hpp"
#include "port_list.hpp"
#include "privileges.hpp"
#include "program_folder.hpp"
#include "report_rule.hpp"
#include "simulated_bench.hpp"
#include "startup.hpp"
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
    if (options.list_ports) {
        // Read from sysfs and procfs: no device is opened, no line moves.
        const std::string list_ = panneau::port_list_text(panneau::machine_ports());
        return ui::write_all(stdout, list_, stderr) ? 0 : 1;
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

    const auto app = ui::open_application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("panneau-ports"));
    QApplication::setApplicationVersion(QStringLiteral(PANNEAU_VERSION));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The layout is measured for an 8-point dialog font.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans Condensed"), 8));

    panneau::SimulatedBench bench;
    // The kernel backend and its serial device tell each failure once per device and kind.
    panneau::ReportRule rule;
    std::unique_ptr<panneau::PortAccess> ports_access;
    std::unique_ptr<panneau::SerialDevice> MSComm1;
    if (options.ports == ui::Backend::kernel) {
        ports_access = std::make_unique<panneau::KernelPortAccess>(options.com, options.lpt, rule);
        MSComm1 = std::make_unique<panneau::TtySerialDevice>(
            panneau::serial_port_paths(options.com), &rule);
    } else if (options.ports == ui::Backend::io) {
        ports_access = std::move(helper_access);
        MSComm1 = std::make_unique<panneau::TtySerialDevice>();
    } else {
        ports_access = std::make_unique<panneau::BenchPortAccess>(bench);
        MSComm1 = std::make_unique<panneau::BenchSerialDevice>();
    }

    std::optional<ui::TraceOutput> trace_output;
    std::unique_ptr<panneau::PortAccess> access_trace;
    panneau::PortAccess* access = ports_access.get();
    if (options.trace) {
        trace_output.emplace(STDOUT_FILENO, STDERR_FILENO);
        access_trace =
            std::make_unique<panneau::TracingPortAccess>(*access, trace_output->stream());
        access = access_trace.get();
        MSComm1 = std::make_unique<panneau::TracingSerialDevice>(std::move(MSComm1),
                                                                 trace_output->stream());
    }

    ui::MainWindow Form1(std::move(MSComm1), *access, ui::program_dir(panneau::program_folder()),
                         std::cerr, ui::describe_ports(options.ports, options.com, options.lpt));
    Form1.show();
    const int statut = QApplication::exec();
    Form1.hide();
    // A run that lost trace lines ends with status 1.
    return trace_output && trace_output->terminate() > 0 && statut == 0 ? 1 : statut;
}
