// panneau-ports: a test panel for the serial (COM) and parallel (LPT) ports of a PC.

#include <QApplication>
#include <QFont>
#include <QStyleFactory>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

#include "demarrage.hpp"
#include "direct_port_access.hpp"
#include "main_window.hpp"
#include "simulated_bench.hpp"
#include "sortie_trace.hpp"
#include "trace.hpp"
#include "tty_serial_device.hpp"

namespace {

constexpr const char* aide =
    "Usage : panneau-ports [OPTION]...\n"
    "Panneau de test des ports série (COM) et parallèle (LPT) d'un PC : des interrupteurs\n"
    "règlent les lignes de sortie, les boutons « Acquisition » lisent les lignes d'entrée.\n"
    "Sans option, le panneau travaille sur le banc simulé : six ports classiques munis\n"
    "chacun d'un bouchon de rebouclage.\n"
    "\n"
    "Options :\n"
    "  --ports=bench  banc simulé (par défaut) : rien à installer ni à autoriser\n"
    "  --ports=io     registres réels des ports, en accès direct (ioperm, sinon /dev/port).\n"
    "                 Il faut être root, ou que le programme ait la capacité\n"
    "                 CAP_SYS_RAWIO (sudo setcap cap_sys_rawio+ep panneau-ports) ; le\n"
    "                 périphérique série ouvre /dev/ttyS0 à /dev/ttyS2 (groupe dialout).\n"
    "                 Sans ces droits, le premier clic le dit et le panneau continue.\n"
    "  --trace        écrit chaque appel d'accès aux ports et du périphérique série\n"
    "                 sur la sortie standard, une ligne par appel\n"
    "  -h, --help     affiche cette aide et quitte\n"
    "  --version      affiche la version et quitte\n";

enum class Ports { banc, io };

struct Options {
    bool trace = false;
    Ports ports = Ports::banc;
};

void erreur_usage(const std::string& raison) {
    std::cerr << "panneau-ports: " << raison << '\n'
              << "Essayez « panneau-ports --help » pour plus d'informations.\n";
}

// Reads the command line. Returns the exit status when the program must end at once.
std::optional<int> lire_options(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-h" || argument == "--help") {
            std::cout << aide;
            return 0;
        }
        if (argument == "--version") {
            std::cout << "panneau-ports " << PANNEAU_VERSION << '\n';
            return 0;
        }
        if (argument == "--trace") {
            options.trace = true;
            continue;
        }
        std::string_view valeur;
        if (argument.starts_with("--ports=")) {
            valeur = argument.substr(std::string_view("--ports=").size());
        } else if (argument == "--ports") {
            if (i + 1 == argc) {
                erreur_usage("l'option --ports demande une valeur (bench ou io)");
                return 2;
            }
            valeur = argv[++i];
        } else {
            erreur_usage(
                (argument.starts_with("-") ? "option inconnue : " : "argument inattendu : ") +
                std::string(argument));
            return 2;
        }
        if (valeur == "bench") {
            options.ports = Ports::banc;
        } else if (valeur == "io") {
            options.ports = Ports::io;
        } else {
            erreur_usage("valeur inconnue pour --ports : « " + std::string(valeur) +
                         " » (bench ou io)");
            return 2;
        }
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    panneau::ui::preparer_processus();
    Options options;
    if (const auto fin = lire_options(argc, argv, options)) {
        return *fin;
    }

    const auto app = panneau::ui::ouvrir_application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("panneau-ports"));
    QApplication::setApplicationVersion(QStringLiteral(PANNEAU_VERSION));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The layout is measured for an 8-point dialog font.
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans Condensed"), 8));

    panneau::SimulatedBench banc;
    std::unique_ptr<panneau::PortAccess> acces_ports;
    std::unique_ptr<panneau::SerialDevice> MSComm1;
    if (options.ports == Ports::io) {
        acces_ports = panneau::creer_acces_direct();
        MSComm1 = std::make_unique<panneau::TtySerialDevice>();
    } else {
        acces_ports = std::make_unique<panneau::BenchPortAccess>(banc);
        MSComm1 = std::make_unique<panneau::BenchSerialDevice>();
    }

    std::optional<panneau::ui::SortieTrace> sortie_trace;
    std::unique_ptr<panneau::PortAccess> trace_acces;
    panneau::PortAccess* acces = acces_ports.get();
    if (options.trace) {
        sortie_trace.emplace(STDOUT_FILENO, STDERR_FILENO);
        trace_acces = std::make_unique<panneau::TracingPortAccess>(*acces, sortie_trace->flux());
        acces = trace_acces.get();
        MSComm1 = std::make_unique<panneau::TracingSerialDevice>(std::move(MSComm1),
                                                                 sortie_trace->flux());
    }

    panneau::ui::MainWindow Form1(std::move(MSComm1), *acces, panneau::ui::dossier_programme(),
                                  std::cerr);
    Form1.show();
    const int statut = QApplication::exec();
    Form1.hide();
    // A run that lost trace lines ends with status 1.
    return sortie_trace && sortie_trace->terminer() > 0 && statut == 0 ? 1 : statut;
}
