/*
 * Reads the panel's command line with QCommandLineParser into an Options value, reports usage
 * errors in French on the error stream, and writes the help and version texts. read_options is the
 * entry point. It returns an exit status when the program should stop and nothing when it should
 * go on, leaving the parsed values in options. keep_device_bytes repeats the scan for the --comN
 * and --lptN values on the raw argv bytes. The wiring-check options are collected here and handed
 * as raw values to read_wiring_options, whose message, if any, becomes a usage error.
 */
#include "command_line.hpp"

#include <QCommandLineParser>
#include <QFile>

#include <cerrno>
#include <cstring>

#include "messages.hpp"
#include "rfc2217.hpp"

namespace panneau::ui {

// The help is one literal joined around the command that setcap_command builds for helper, so the
// io paragraph shows the command for that program path.
std::string help_text(const std::string& helper) {
    return "Usage : panneau-ports [OPTION]...\n"
           "Panneau de test des ports série (COM) et parallèle (LPT) d'un PC : des interrupteurs\n"
           "règlent les lignes de sortie, les boutons « Acquisition » lisent les lignes d'entrée.\n"
           "Sans option, le panneau travaille sur le banc simulé : six ports classiques munis\n"
           "chacun d'un bouchon de rebouclage.\n"
           "\n"
           "Options :\n"
           "  --ports=bench   banc simulé (par défaut) : rien à installer ni à autoriser\n"
           "  --ports=kernel  ports réels par les pilotes du noyau (tty et ppdev) : tout port\n"
           "                  série (y compris USB) ou parallèle, sans privilège ; il faut être\n"
           "                  membre des groupes propriétaires des périphériques (souvent\n"
           "                  dialout et lp) et, pour le port parallèle, le module ppdev\n"
           "  --ports=io      registres réels des ports classiques, en accès direct (ioperm,\n"
           "                  sinon /dev/port) par le programme panneau-ports-io, à côté :\n"
           "                  lui seul doit avoir la capacité CAP_SYS_RAWIO, jamais\n"
           "                  panneau-ports ; ou lancer le panneau par sudo : panneau-ports-io\n"
           "                  démarre en root puis sert en nobody, la fenêtre redevient\n"
           "                  l'utilisateur ; le périphérique série ouvre /dev/ttyS0 à\n"
           "                  /dev/ttyS2 (groupe dialout). Le droit :\n"
           "                    " +
           setcap_command(helper) +
           "\n"
           "  --com1=PÉRIPH, --com2=PÉRIPH, --com3=PÉRIPH\n"
           "                  périphérique derrière « Com1 », « Com 2 », « Com 3 » avec\n"
           "                  --ports=kernel ; sans elles, le choix fait dans la fenêtre (clic\n"
           "                  droit sur le bouton), sinon les ports de la machine dans l'ordre\n"
           "                  (UART présents, puis adaptateurs USB et ACM), jamais une console\n"
           "                  du système (une console nommée ici est ouverte, avec un\n"
           "                  avertissement) ; une option n'est pas retenue pour la suite.\n"
           "                  Un port série distant se nomme par l'adresse de son serveur\n"
           "                  RFC 2217 (ser2net) : rfc2217://HÔTE:PORT, ou en TLS\n"
           "                  rfc2217s://HÔTE:PORT ; HÔTE est un nom, une adresse IPv4 ou\n"
           "                  une adresse IPv6 entre crochets (rfc2217://[::1]:7000)\n"
           "  --ca=FICHIER    certificats (PEM) des autorités qui signent les serveurs\n"
           "                  rfc2217s:// ; sans elle, le magasin du système\n"
           "  --lpt1=PÉRIPH, --lpt2=PÉRIPH, --lpt3=PÉRIPH\n"
           "                  de même pour « LPT1 » à « LPT3 » et les ports parallèles\n"
           "  --list-ports    liste les ports série et parallèles de cette machine, consoles\n"
           "                  signalées, et le périphérique de chaque bouton avec\n"
           "                  --ports=kernel, puis quitte (n'ouvre aucun port)\n"
           "  --check-wiring=PORT[,PORT]\n"
           "                  vérifie le câblage d'un port (com1 à com3, lpt1 à lpt3) ou d'un\n"
           "                  câble entre deux ports de même sorte : dit quelle sortie atteint\n"
           "                  quelle entrée, broche à broche, et quelles entrées ne suivent\n"
           "                  rien, puis quitte ; sur un port réel, demande d'abord confirmation\n"
           "    --expect=FICHE  compare avec une fiche connue (statut 1 si elle diffère)\n"
           "    --format=json   rapport en JSON au lieu du texte\n"
           "    --diagram=FICHIER.svg|FICHIER.png  dessine le câblage trouvé\n"
           "    --yes           ne pose pas la question de confirmation\n"
           "    --settle=MS     attente après chaque motif (20 ms sur un port réel, 1200 ms\n"
           "                    sur un port distant, 0 au banc)\n"
           "  --list-plugs    liste les fiches connues avec leur câblage, puis quitte\n"
           "  --bench-plug=FICHE\n"
           "                  monte cette fiche sur le banc simulé (un câble relie les ports 1\n"
           "                  et 2 de sa sorte) ; une panne peut suivre le nom, par exemple\n"
           "                  null-modem-full/swap=0,1 (voir le manuel)\n"
           "  --trace         écrit chaque appel d'accès aux ports et du périphérique série\n"
           "                  sur la sortie standard, une ligne par appel\n"
           "  --live          voyants en continu dès le départ : ils suivent les lignes\n"
           "                  d'entrée à chaque changement et comptent les impulsions trop\n"
           "                  brèves pour être vues (aussi « En continu » dans le menu\n"
           "                  contextuel de chaque bouton « Acquisition »)\n"
           "  -h, --help      affiche cette aide et quitte\n"
           "  --version       affiche la version et quitte\n"
           "\n"
           "Un port inaccessible (droits, périphérique absent ou occupé) est signalé au premier\n"
           "clic qui l'atteint, avec ce qu'il faut faire ; le panneau continue.\n";
}

bool write_all(std::FILE* output, std::string_view text_, std::FILE* errors) {
    // errno is cleared first so that a value left by an earlier call is not reported. A failure
    // that sets no errno is reported as EIO.
    errno = 0;
    const bool written = std::fwrite(text_.data(), 1, text_.size(), output) == text_.size();
    // fflush runs even when fwrite fell short. Its result, the short write and the stream's error
    // flag are all checked, so an error that first shows at flush time is caught too.
    if (std::fflush(output) == 0 && written && !std::ferror(output)) {
        return true;
    }
    const int errnum = errno != 0 ? errno : EIO;
    std::fprintf(errors, "panneau-ports: écriture sur la sortie standard impossible : %s\n",
                 std::strerror(errnum));
    std::fflush(errors);
    // Returns false after reporting; read_options turns that into exit status 1.
    return false;
}

namespace {

constexpr std::array<const char*, 3> com_names{"com1", "com2", "com3"};
constexpr std::array<const char*, 3> lpt_names{"lpt1", "lpt2", "lpt3"};

// Prints the reason and the hint to run --help, then returns 2, the exit status read_options
// passes on for every usage error.
int usage_error(std::FILE* errors, const QString& reason) {
    std::fprintf(errors,
                 "panneau-ports: %s\nEssayez « panneau-ports --help » pour plus "
                 "d'informations.\n",
                 reason.toUtf8().constData());
    std::fflush(errors);
    return 2;
}

// The option of `names` that takes a value and ends the command line without one, if any.
QString option_without_value(const QStringList& arguments, const QStringList& names) {
    // Only the last argument is checked, and only in its --name form. A value-taking option can
    // lack its value only when it comes last, since otherwise the parser takes the next argument
    // as its value.
    if (arguments.isEmpty()) {
        return {};
    }
    const QString& last = arguments.back();
    for (const QString& name : names) {
        if (last == QStringLiteral("--") + name) {
            return last;
        }
    }
    return {};
}

}  // namespace

// Scans argv once per option name, and a later occurrence overwrites an earlier one. Both
// --com1=PATH and --com1 PATH are taken, and everything after a bare -- is ignored. The value is
// copied byte for byte from argv with no QString conversion, and a --com1 with nothing after it
// leaves the path as it was.
void keep_device_bytes(int argc, char** argv, Options& options) {
    const auto keep = [&](const std::array<const char*, 3>& names, auto& paths) {
        for (std::size_t n = 0; n < names.size(); ++n) {
            const std::string option = std::string("--") + names[n];
            for (int i = 1; i < argc; ++i) {
                const std::string_view argument = argv[i];
                if (argument == "--") {
                    break;
                }
                if (argument.starts_with(option + "=")) {
                    paths[n] = argument.substr(option.size() + 1);
                } else if (argument == option && i + 1 < argc) {
                    paths[n] = argv[++i];
                }
            }
        }
    };
    keep(com_names, options.com);
    keep(lpt_names, options.lpt);
}

std::optional<int> read_options(const QStringList& arguments, Options& options,
                                const std::string& helper, std::FILE* output, std::FILE* errors) {
    QCommandLineParser reader_end;
    const QCommandLineOption o_help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption o_version(QStringLiteral("version"));
    const QCommandLineOption o_trace(QStringLiteral("trace"));
    const QCommandLineOption o_list(QStringLiteral("list-ports"));
    const QCommandLineOption o_live(QStringLiteral("live"));
    const QCommandLineOption o_ports(QStringLiteral("ports"), QString(), QStringLiteral("ports"));
    const QCommandLineOption o_ca(QStringLiteral("ca"), QString(), QStringLiteral("fichier"));
    reader_end.addOptions({o_help, o_version, o_trace, o_list, o_live, o_ports, o_ca});
    // with_value gathers every option that takes a value; it serves only to name the option when
    // parsing fails for lack of a value.
    QStringList with_value{QStringLiteral("ports"), QStringLiteral("ca")};
    const QStringList wiring_values{QStringLiteral("check-wiring"), QStringLiteral("expect"),
                                    QStringLiteral("format"),       QStringLiteral("diagram"),
                                    QStringLiteral("settle"),       QStringLiteral("bench-plug")};
    for (const QString& name : wiring_values) {
        reader_end.addOption(QCommandLineOption(name, QString(), QStringLiteral("valeur")));
        with_value << name;
    }
    const QCommandLineOption o_yes(QStringLiteral("yes"));
    const QCommandLineOption o_list_plugs(QStringLiteral("list-plugs"));
    reader_end.addOptions({o_yes, o_list_plugs});
    for (const auto* names : {&com_names, &lpt_names}) {
        for (const char* name : *names) {
            reader_end.addOption(QCommandLineOption(QString::fromLatin1(name), QString(),
                                                    QStringLiteral("peripherique")));
            with_value << QString::fromLatin1(name);
        }
    }

    // The parser expects a program name first, so one is put in front of arguments. On failure, an
    // unknown option is reported first (a one-letter name with a single dash), then a value-taking
    // option left without a value, then the parser's own text.
    if (!reader_end.parse(QStringList{QStringLiteral("panneau-ports")} + arguments)) {
        if (!reader_end.unknownOptionNames().isEmpty()) {
            const QString name = reader_end.unknownOptionNames().front();
            return usage_error(
                errors,
                QStringLiteral("option inconnue : %1%2")
                    .arg(name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), name));
        }
        const QString option = option_without_value(arguments, with_value);
        if (!option.isEmpty()) {
            return usage_error(errors,
                               QStringLiteral("l'option %1 demande une valeur").arg(option));
        }
        return usage_error(errors, reader_end.errorText());
    }
    // Positional arguments are refused: all input comes by option.
    if (!reader_end.positionalArguments().isEmpty()) {
        return usage_error(errors, QStringLiteral("argument inattendu : %1")
                                       .arg(reader_end.positionalArguments().front()));
    }
    // Help and version are checked only after the whole command line has parsed cleanly, so --help
    // together with an unknown option still ends in a usage error. Both return 0, or 1 when
    // standard output could not be written.
    if (reader_end.isSet(o_help)) {
        return write_all(output, help_text(helper), errors) ? 0 : 1;
    }
    if (reader_end.isSet(o_version)) {
        // PANNEAU_VERSION must expand to a string literal, since it is joined to the two literals
        // around it at compile time.
        return write_all(output, "panneau-ports " PANNEAU_VERSION "\n", errors) ? 0 : 1;
    }

    // Flags are presence tests, so giving one twice is the same as giving it once.
    options.trace = reader_end.isSet(o_trace);
    options.list_ports = reader_end.isSet(o_list);
    options.live = reader_end.isSet(o_live);
    // For the wiring options, a repeated option keeps its last value and an absent one gives
    // nullopt.
    const auto last_value = [&reader_end](const QString& name) -> std::optional<QString> {
        const QStringList values_ = reader_end.values(name);
        return values_.isEmpty() ? std::nullopt : std::optional<QString>(values_.back());
    };
    // The positions in wiring_values fix which value goes to which parameter, so reordering that
    // list changes this call.
    const QString wiring_problem = read_wiring_options(
        last_value(wiring_values[0]), last_value(wiring_values[1]), last_value(wiring_values[2]),
        last_value(wiring_values[3]), reader_end.isSet(o_yes), last_value(wiring_values[4]),
        reader_end.isSet(o_list_plugs), last_value(wiring_values[5]), options.wiring);
    if (!wiring_problem.isEmpty()) {
        return usage_error(errors, wiring_problem);
    }
    // --ports may repeat, and its last value counts. Without it, options.ports keeps the value it
    // came in with.
    if (reader_end.isSet(o_ports)) {
        const QString value_ = reader_end.values(o_ports).back();
        if (value_ == QStringLiteral("bench")) {
            options.ports = Backend::bench;
        } else if (value_ == QStringLiteral("io")) {
            options.ports = Backend::io;
        } else if (value_ == QStringLiteral("kernel")) {
            options.ports = Backend::kernel;
        } else {
            return usage_error(
                errors,
                QStringLiteral("valeur inconnue pour --ports : « %1 » (bench, io ou kernel)")
                    .arg(value_));
        }
    }
    // Runs after --ports is read, so it sees the final backend: --bench-plug with io or kernel is
    // refused.
    if (options.wiring.bench_plug && options.ports != Backend::bench) {
        return usage_error(errors, QStringLiteral("l'option --bench-plug ne va qu'avec le banc "
                                                  "simulé (--ports=bench)"));
    }
    const auto read_devices =
        [&](const std::array<const char*, 3>& names,
            std::array<std::optional<std::string>, 3>& paths) -> std::optional<int> {
        for (std::size_t i = 0; i < names.size(); ++i) {
            const QString name = QString::fromLatin1(names[i]);
            const QStringList values_ = reader_end.values(name);
            // Unlike --ports and the wiring options, a device option given twice is an error, as
            // is an empty value.
            if (values_.size() > 1) {
                return usage_error(errors,
                                   QStringLiteral("l'option --%1 est donnée deux fois").arg(name));
            }
            if (values_.size() == 1) {
                if (values_.front().isEmpty()) {
                    return usage_error(
                        errors, QStringLiteral("l'option --%1 demande un périphérique").arg(name));
                }
                // The value is converted to the local 8-bit file-name encoding before it is
                // stored.
                paths[i] = QFile::encodeName(values_.front()).toStdString();
                // A value that is_remote accepts must come from a --comN option and must parse
                // with parse_remote_url; on any --lptN option it is refused.
                if (is_remote(*paths[i]) &&
                    (&names != &com_names || !parse_remote_url(*paths[i]))) {
                    return usage_error(
                        errors, QStringLiteral("port distant mal nommé pour --%1 : « %2 » "
                                               "(rfc2217://HÔTE:PORT ou rfc2217s://HÔTE:PORT, "
                                               "pour --com1 à --com3 seulement)")
                                    .arg(name, values_.front()));
                }
            }
        }
        return std::nullopt;
    };
    if (reader_end.isSet(o_ca)) {
        const QStringList values_ = reader_end.values(o_ca);
        // isSet guarantees at least one value, so front() is valid. A repeated or empty --ca is
        // refused.
        if (values_.size() > 1 || values_.front().isEmpty()) {
            return usage_error(errors, QStringLiteral("l'option --ca demande un seul fichier"));
        }
        options.ca = QFile::encodeName(values_.front()).toStdString();
    }
    // COM options are checked before LPT ones, and the first error stops the scan and returns its
    // status.
    if (const auto finish = read_devices(com_names, options.com)) {
        return finish;
    }
    // nullopt here means every option was accepted and the program goes on.
    return read_devices(lpt_names, options.lpt);
}

}  // namespace panneau::ui
