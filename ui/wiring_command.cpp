/*
 * Reads the --check-wiring options into WiringOptions and runs the wiring check they describe.
 * read_wiring_options has to run first: run_wiring_check relies on what it has checked, such as a
 * non-empty port list, ports of the same kind, and an --expect that names a known plug. The run
 * warns and asks before moving a real port, probes through check_wiring, compares the result with
 * the expected plug when given, writes it as text or JSON, then writes the diagram. Problems come
 * back as French messages or exit statuses; the only exception caught is a PortAccessError from
 * the probe.
 */
#include "wiring_command.hpp"

#include <QStringList>

#include <unistd.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "command_line.hpp"
#include "messages.hpp"
#include "wiring_diagram.hpp"
#include "wiring_report.hpp"

namespace panneau::ui {

// list_plugs, yes and a valid bench_plug are stored before --check-wiring is looked at, so they
// are kept even without a check. Each test returns the first problem found, and `options` may
// already be partly filled when it does.
QString read_wiring_options(const std::optional<QString>& check,
                            const std::optional<QString>& expect,
                            const std::optional<QString>& format,
                            const std::optional<QString>& diagram, bool yes,
                            const std::optional<QString>& settle, bool list_plugs,
                            const std::optional<QString>& bench_plug, WiringOptions& options) {
    options.list_plugs = list_plugs;
    options.yes = yes;
    if (bench_plug) {
        if (!plug_from_text(bench_plug->toStdString())) {
            return QStringLiteral(
                       "fiche inconnue pour --bench-plug : « %1 » (--list-plugs les "
                       "donne)")
                .arg(*bench_plug);
        }
        options.bench_plug = bench_plug->toStdString();
    }
    // Without --check-wiring, a companion option is an error naming the first one in this list;
    // with both --yes and --settle, the message names --yes. An empty return here leaves ports
    // empty, meaning no check.
    if (!check) {
        for (const auto& [given, name] : {std::pair{expect.has_value(), "--expect"},
                                          {format.has_value(), "--format"},
                                          {diagram.has_value(), "--diagram"},
                                          {yes, "--yes"},
                                          {settle.has_value(), "--settle"}}) {
            if (given) {
                return QStringLiteral("l'option %1 ne va qu'avec --check-wiring")
                    .arg(QLatin1String(name));
            }
        }
        return {};
    }
    // Each comma-separated name is trimmed and lower-cased before lookup, so " COM1" finds com1;
    // the error message shows the name as typed.
    const QStringList names = check->split(QLatin1Char(','));
    for (const QString& name : names) {
        const auto port = port_named(name.trimmed().toLower().toStdString());
        if (!port) {
            return QStringLiteral(
                       "port inconnu pour --check-wiring : « %1 » (com1 à com3, lpt1 "
                       "à lpt3)")
                .arg(name);
        }
        options.ports.push_back(*port);
    }
    // The count is tested only after every name has been looked up, so "com1,com2,com3" is refused
    // here rather than as an unknown port.
    if (options.ports.size() > 2) {
        return QStringLiteral("--check-wiring prend un port, ou les deux bouts d'un câble");
    }
    // Two ends must be of the same kind and must be different ports.
    if (options.ports.size() == 2) {
        if (options.ports[0].kind != options.ports[1].kind) {
            return QStringLiteral(
                "les deux bouts d'un câble sont deux ports série ou deux ports "
                "parallèles");
        }
        if (options.ports[0] == options.ports[1]) {
            return QStringLiteral("les deux bouts d'un câble sont deux ports différents");
        }
    }
    if (expect) {
        const Plug* plug = plug_named(expect->toStdString());
        if (plug == nullptr) {
            return QStringLiteral("fiche inconnue pour --expect : « %1 » (--list-plugs les donne)")
                .arg(*expect);
        }
        // plug_mismatch gets the kind of the first port and the number of ports, and any text it
        // returns is used as the error message as is. The plug's own name is stored, not the text
        // as typed.
        const std::string mismatch =
            plug_mismatch(*plug, options.ports.front().kind, options.ports.size());
        if (!mismatch.empty()) {
            return QString::fromStdString(mismatch);
        }
        options.expect = plug->name;
    }
    if (format) {
        // The test is case-sensitive: "JSON" is refused, and "text" leaves json false.
        if (*format != QStringLiteral("json") && *format != QStringLiteral("text")) {
            return QStringLiteral("valeur inconnue pour --format : « %1 » (text ou json)")
                .arg(*format);
        }
        options.json = *format == QStringLiteral("json");
    }
    if (diagram) {
        // The extension test ignores case, like the one write_diagram uses to choose between SVG
        // and PNG.
        if (!diagram->endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive) &&
            !diagram->endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) {
            return QStringLiteral("--diagram écrit un fichier .svg ou .png : « %1 »").arg(*diagram);
        }
        options.diagram = *diagram;
    }
    if (settle) {
        bool number = false;
        // toInt fails on anything but a whole number, so "1.5" and "" are refused; 0 and 10000 are
        // both allowed.
        const int ms = settle->toInt(&number);
        if (!number || ms < 0 || ms > 10000) {
            return QStringLiteral(
                       "--settle attend un nombre de millisecondes de 0 à 10000 : « %1 »")
                .arg(*settle);
        }
        options.settle_ms = ms;
    }
    return {};
}

// Writes one line per port, two spaces, its name, " :" and the label of each output, then one
// warning picked from the first port's kind; read_wiring_options ensures both ends share it.
// Expects at least one port.
std::string wiring_warning(const std::vector<CheckedPort>& ports) {
    std::string lines;
    for (const CheckedPort& port : ports) {
        lines.append("  ").append(port_name(port)).append(" :");
        for (const WireLine l : outputs_of(port.kind)) {
            lines.append(" ").append(facts(l).label);
        }
        lines += "\n";
    }
    const bool serial = ports.front().kind == ConnectorKind::serial;
    return "La vérification du câblage va faire changer ces sorties, plusieurs fois chacune :\n" +
           lines +
           (serial ? "Changer DTR ou RTS peut réinitialiser une carte qui y est branchée, ou "
                     "mettre un émetteur radio en émission.\n"
                   : "Un appareil branché sur le port (une imprimante) recevra ces signaux.\n");
}

std::optional<std::string> ask_on_terminal(const std::string& question) {
    // Without a terminal on standard input the result is nullopt, which lets the caller tell
    // "nobody to ask" from a refusal.
    if (isatty(STDIN_FILENO) == 0) {
        return std::nullopt;
    }
    // The question goes to standard error, so the report on standard output is not mixed with it.
    std::cerr << question << std::flush;
    std::string answer;
    if (!std::getline(std::cin, answer)) {
        // End of input gives an empty answer, which the caller reads as no.
        return std::string();
    }
    return answer;
}

int run_wiring_check(const WiringOptions& options, PortAccess& access, bool real_port,
                     const std::function<std::optional<std::uint8_t>(std::int16_t)>& known_output,
                     const std::function<std::optional<std::string>(const std::string&)>& answer,
                     std::FILE* output, std::FILE* errors) {
    const auto say = [errors](const std::string& text) {
        std::fprintf(errors, "panneau-ports: %s\n", text.c_str());
        std::fflush(errors);
    };
    // Confirmation is asked only for a real port without --yes. Only "o", "O", "oui", "y" and
    // "yes" exactly are accepted, so "Oui" or " o" abandon the check. Both refusals return 2
    // before any output line moves.
    if (real_port && !options.yes) {
        const auto reply = answer(wiring_warning(options.ports) + "Continuer ? [o/N] ");
        if (!reply) {
            say("pas de terminal pour demander la confirmation : aucune sortie n'a bougé ; "
                "relancez avec --yes pour vérifier sans question");
            return 2;
        }
        if (*reply != "o" && *reply != "O" && *reply != "oui" && *reply != "y" && *reply != "yes") {
            say("vérification abandonnée : aucune sortie n'a bougé");
            return 2;
        }
    }
    WiringSettings settings;
    // An explicit --settle wins; otherwise a real port waits default_settle and any other access
    // waits nothing.
    settings.settle = std::chrono::milliseconds(
        options.settle_ms.value_or(real_port ? static_cast<int>(default_settle.count()) : 0));
    settings.wait = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
    settings.known_output = known_output;
    WiringResult result;
    // Only PortAccessError is caught; its failure becomes a message on `errors` and status 2, with
    // no report written.
    try {
        result = check_wiring(access, options.ports, settings);
    } catch (const PortAccessError& e) {
        say(failure_message(e.failure()));
        return 2;
    }
    std::optional<WiringComparison> comparison;
    if (options.expect) {
        // Dereferencing plug_named is safe only because read_wiring_options kept expect for a
        // known plug.
        comparison = compare_wiring(result, *plug_named(*options.expect));
    }
    // The report is written before the diagram, so a failed write returns 2 and no diagram is
    // attempted.
    if (!write_all(output,
                   options.json ? wiring_json(result, comparison) : wiring_text(result, comparison),
                   errors)) {
        return 2;
    }
    if (options.diagram) {
        // A diagram that cannot be written gives 2 even though the report is already out.
        const QString problem = write_diagram(result, *options.diagram, comparison);
        if (!problem.isEmpty()) {
            say("schéma non écrit dans " + options.diagram->toStdString() + " : " +
                problem.toStdString());
            return 2;
        }
    }
    // 1 only when a comparison was made and did not match; without --expect a finished check gives
    // 0.
    return comparison && !comparison->match ? 1 : 0;
}

}  // namespace panneau::ui
