// panneau-ports: a test panel for the serial (COM) and parallel (LPT) ports of a PC.

#include <QApplication>
#include <QFont>
#include <QStringList>
#include <QStyleFactory>

#include <cstdio>
#include <iostream>
#include <memory>

#include "assistant_port_access.hpp"
#include "ligne_de_commande.hpp"
#include "main_window.hpp"
#include "messages.hpp"
#include "privileges.hpp"
#include "simulated_bench.hpp"
#include "trace.hpp"
#include "tty_serial_device.hpp"

int main(int argc, char** argv) {
    namespace ui = panneau::ui;
    // Before anything else runs: the raw-I/O right belongs to panneau-ports-io alone.
    if (const auto etat = panneau::abandonner_capacites_du_programme();
        etat != panneau::CapacitesAuDemarrage::aucune) {
        std::cerr << "panneau-ports: "
                  << ui::message_capacites(etat == panneau::CapacitesAuDemarrage::abandonnees,
                                           panneau::chemin_du_programme(),
                                           panneau::chemin_assistant())
                  << std::endl;
        if (etat == panneau::CapacitesAuDemarrage::echec) {
            return 1;
        }
    }
    ui::Options options;
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    if (const auto fin = ui::lire_options(arguments, options)) {
        return *fin;
    }
    if (options.lister_ports || options.ports == ui::Ports::noyau) {
        std::fputs("panneau-ports: les pilotes du noyau ne sont pas encore pris en charge\n",
                   stderr);
        return 2;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("panneau-ports"));
    QApplication::setApplicationVersion(QStringLiteral(PANNEAU_VERSION));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The layout is measured for an 8-point dialog font.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans Condensed"), 8));

    panneau::SimulatedBench banc;
    std::unique_ptr<panneau::PortAccess> acces_ports;
    std::unique_ptr<panneau::SerialDevice> MSComm1;
    if (options.ports == ui::Ports::io) {
        acces_ports = panneau::creer_acces_assistant();
        MSComm1 = std::make_unique<panneau::TtySerialDevice>();
    } else {
        acces_ports = std::make_unique<panneau::BenchPortAccess>(banc);
        MSComm1 = std::make_unique<panneau::BenchSerialDevice>();
    }

    std::unique_ptr<panneau::PortAccess> trace_acces;
    panneau::PortAccess* acces = acces_ports.get();
    if (options.trace) {
        trace_acces = std::make_unique<panneau::TracingPortAccess>(*acces, std::cout);
        acces = trace_acces.get();
        MSComm1 = std::make_unique<panneau::TracingSerialDevice>(std::move(MSComm1), std::cout);
    }

    panneau::ui::MainWindow Form1(std::move(MSComm1), *acces,
                                  QCoreApplication::applicationDirPath().toStdString(), std::cerr);
    Form1.show();
    return QApplication::exec();
}
