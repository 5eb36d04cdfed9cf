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

#include "assistant_port_access.hpp"
#include "demarrage.hpp"
#include "invoking_user.hpp"
#include "kernel_port_access.hpp"
#include "ligne_de_commande.hpp"
#include "liste_ports.hpp"
#include "main_window.hpp"
#include "messages.hpp"
#include "privileges.hpp"
#include "signalement.hpp"
#include "simulated_bench.hpp"
#include "sortie_trace.hpp"
#include "trace.hpp"
#include "tty_serial_device.hpp"

int main(int argc, char** argv) {
    namespace ui = panneau::ui;
    ui::preparer_processus();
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
    if (options.lister_ports) {
        // Read from sysfs and procfs: no device is opened, no line moves.
        const std::string liste = panneau::texte_liste_ports(panneau::ports_machine());
        return ui::ecrire_tout(stdout, liste, stderr) ? 0 : 1;
    }

    // Root runs no toolkit: started as root by a known user, the program starts what needs root
    // (panneau-ports-io), then becomes that user before the toolkit loads anything.
    std::unique_ptr<panneau::AssistantPortAccess> assistant;
    if (options.ports == ui::Ports::io) {
        assistant = panneau::creer_acces_assistant();
    }
    if (panneau::running_as_root()) {
        if (options.ports == ui::Ports::noyau) {
            std::cerr << "panneau-ports: " << ui::message_root_inutile_noyau() << std::endl;
        }
        if (const auto utilisateur = panneau::invoking_user_from_environment()) {
            if (assistant) {
                assistant->start_now();
            }
            if (const std::string raison = panneau::become_invoking_user(*utilisateur);
                !raison.empty()) {
                std::cerr << "panneau-ports: "
                          << ui::message_root_impossible(utilisateur->through, raison)
                          << std::endl;
                return 1;
            }
            std::cerr << "panneau-ports: "
                      << ui::message_root_quitte(panneau::account_name(utilisateur->uid),
                                                 utilisateur->uid, utilisateur->through,
                                                 assistant && assistant->running())
                      << std::endl;
        } else {
            std::cerr << "panneau-ports: " << ui::message_root_garde() << std::endl;
        }
    }

    const auto app = ui::ouvrir_application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("panneau-ports"));
    QApplication::setApplicationVersion(QStringLiteral(PANNEAU_VERSION));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The layout is measured for an 8-point dialog font.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans Condensed"), 8));

    panneau::SimulatedBench banc;
    // The kernel backend and its serial device tell each failure once per device and kind.
    panneau::RegleSignalement regle;
    std::unique_ptr<panneau::PortAccess> acces_ports;
    std::unique_ptr<panneau::SerialDevice> MSComm1;
    if (options.ports == ui::Ports::noyau) {
        acces_ports = std::make_unique<panneau::KernelPortAccess>(options.com, options.lpt, regle);
        MSComm1 = std::make_unique<panneau::TtySerialDevice>(
            panneau::chemins_ports_serie(options.com), &regle);
    } else if (options.ports == ui::Ports::io) {
        acces_ports = std::move(assistant);
        MSComm1 = std::make_unique<panneau::TtySerialDevice>();
    } else {
        acces_ports = std::make_unique<panneau::BenchPortAccess>(banc);
        MSComm1 = std::make_unique<panneau::BenchSerialDevice>();
    }

    std::optional<ui::SortieTrace> sortie_trace;
    std::unique_ptr<panneau::PortAccess> trace_acces;
    panneau::PortAccess* acces = acces_ports.get();
    if (options.trace) {
        sortie_trace.emplace(STDOUT_FILENO, STDERR_FILENO);
        trace_acces = std::make_unique<panneau::TracingPortAccess>(*acces, sortie_trace->flux());
        acces = trace_acces.get();
        MSComm1 = std::make_unique<panneau::TracingSerialDevice>(std::move(MSComm1),
                                                                 sortie_trace->flux());
    }

    ui::MainWindow Form1(std::move(MSComm1), *acces,
                         ui::dossier_programme(panneau::dossier_du_programme()), std::cerr,
                         ui::description_ports(options.ports, options.com, options.lpt));
    Form1.show();
    const int statut = QApplication::exec();
    Form1.hide();
    // A run that lost trace lines ends with status 1.
    return sortie_trace && sortie_trace->terminer() > 0 && statut == 0 ? 1 : statut;
}
