/*
 * Reads the command line into Options with QCommandLineParser and handles the options that end the
 * program at once. lire_options checks in this order: unknown option, missing value, other parse
 * error, stray argument, --help, --version, the --ports value, then the six device options. Only
 * the first problem found is told. Usage errors end with status 2 through erreur_usage, and a
 * failed write of the help or version text ends with status 1 through ecrire_tout.
 */
#include "ligne_de_commande.hpp"

#include <QCommandLineParser>
#include <QFile>

#include <cerrno>
#include <cstring>

namespace panneau::ui {

// Printed whole by --help; the options it lists are the ones lire_options declares.
const char* const aide =
    "Usage : panneau-ports [OPTION]...\n"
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
    "                  sinon /dev/port) par le programme panneau-ports-io installé à\n"
    "                  côté : lui seul doit avoir la capacité CAP_SYS_RAWIO (sudo setcap\n"
    "                  cap_sys_rawio+ep .../panneau-ports-io), jamais panneau-ports ;\n"
    "                  ou tout lancer en root ; le périphérique série ouvre /dev/ttyS0\n"
    "                  à /dev/ttyS2 (groupe dialout)\n"
    "  --com1=PÉRIPH, --com2=PÉRIPH, --com3=PÉRIPH\n"
    "                  périphérique derrière « Com1 », « Com 2 », « Com 3 » avec\n"
    "                  --ports=kernel (par défaut /dev/ttyS0 à /dev/ttyS2)\n"
    "  --lpt1=PÉRIPH, --lpt2=PÉRIPH, --lpt3=PÉRIPH\n"
    "                  périphérique derrière « LPT1 » à « LPT3 » avec --ports=kernel\n"
    "                  (par défaut /dev/parport0 à /dev/parport2)\n"
    "  --list-ports    liste les ports série et parallèles de cette machine, avec\n"
    "                  l'option qui choisit chacun, et quitte (n'ouvre aucun port)\n"
    "  --trace         écrit chaque appel d'accès aux ports et du périphérique série\n"
    "                  sur la sortie standard, une ligne par appel\n"
    "  -h, --help      affiche cette aide et quitte\n"
    "  --version       affiche la version et quitte\n"
    "\n"
    "Un port inaccessible (droits, périphérique absent ou occupé) est signalé au premier\n"
    "clic qui l'atteint, avec ce qu'il faut faire ; le panneau continue.\n";

bool ecrire_tout(std::FILE* sortie, std::string_view texte, std::FILE* erreurs) {
    // Cleared first so that a failure which sets no errno is reported as EIO below, not as an
    // earlier call's leftover error.
    errno = 0;
    const bool ecrit = std::fwrite(texte.data(), 1, texte.size(), sortie) == texte.size();
    // fflush comes first in the condition, so it always runs, even after a short write; ferror
    // also catches an error the stream had already flagged.
    if (std::fflush(sortie) == 0 && ecrit && !std::ferror(sortie)) {
        return true;
    }
    const int erreur = errno != 0 ? errno : EIO;
    std::fprintf(erreurs, "panneau-ports: écriture sur la sortie standard impossible : %s\n",
                 std::strerror(erreur));
    std::fflush(erreurs);
    return false;
}

namespace {

// Index i of each array is the slot of Options::com or Options::lpt that the option fills.
constexpr std::array<const char*, 3> noms_com{"com1", "com2", "com3"};
constexpr std::array<const char*, 3> noms_lpt{"lpt1", "lpt2", "lpt3"};

// Always returns 2, the usage-error status, after the reason and a hint toward --help.
int erreur_usage(std::FILE* erreurs, const QString& raison) {
    std::fprintf(erreurs,
                 "panneau-ports: %s\nEssayez « panneau-ports --help » pour plus "
                 "d'informations.\n",
                 raison.toUtf8().constData());
    std::fflush(erreurs);
    return 2;
}

// The option of `noms` that takes a value and ends the command line without one, if any.
QString option_sans_valeur(const QStringList& arguments, const QStringList& noms) {
    if (arguments.isEmpty()) {
        return {};
    }
    // Only the last argument can lack its value, because QCommandLineParser takes the next
    // argument as such an option's value; a trailing « --com1 » is returned as is.
    const QString& dernier = arguments.back();
    for (const QString& nom : noms) {
        if (dernier == QStringLiteral("--") + nom) {
            return dernier;
        }
    }
    return {};
}

}  // namespace

std::optional<int> lire_options(const QStringList& arguments, Options& options, std::FILE* sortie,
                                std::FILE* erreurs) {
    QCommandLineParser lecteur;
    const QCommandLineOption o_aide(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption o_version(QStringLiteral("version"));
    const QCommandLineOption o_trace(QStringLiteral("trace"));
    const QCommandLineOption o_lister(QStringLiteral("list-ports"));
    // The value name makes --ports take a value, as « --ports=io » or « --ports io ».
    const QCommandLineOption o_ports(QStringLiteral("ports"), QString(), QStringLiteral("ports"));
    lecteur.addOptions({o_aide, o_version, o_trace, o_lister, o_ports});
    QStringList avec_valeur{QStringLiteral("ports")};
    // Each device option takes a value; avec_valeur gathers every such name for the missing-value
    // message.
    for (const auto* noms : {&noms_com, &noms_lpt}) {
        for (const char* nom : *noms) {
            lecteur.addOption(QCommandLineOption(QString::fromLatin1(nom), QString(),
                                                 QStringLiteral("peripherique")));
            avec_valeur << QString::fromLatin1(nom);
        }
    }

    // parse treats its first element as the program's name, which `arguments` lacks, so one is put
    // in front.
    if (!lecteur.parse(QStringList{QStringLiteral("panneau-ports")} + arguments)) {
        if (!lecteur.unknownOptionNames().isEmpty()) {
            const QString nom = lecteur.unknownOptionNames().front();
            // One-letter names are shown with one dash and longer ones with two: « x » is told as
            // « -x », « foo » as « --foo ».
            return erreur_usage(
                erreurs,
                QStringLiteral("option inconnue : %1%2")
                    .arg(nom.size() == 1 ? QStringLiteral("-") : QStringLiteral("--"), nom));
        }
        const QString option = option_sans_valeur(arguments, avec_valeur);
        if (!option.isEmpty()) {
            return erreur_usage(erreurs,
                                QStringLiteral("l'option %1 demande une valeur").arg(option));
        }
        // Any other parse error is told in Qt's own words.
        return erreur_usage(erreurs, lecteur.errorText());
    }
    // The program takes no positional arguments; only the first stray one is named.
    if (!lecteur.positionalArguments().isEmpty()) {
        return erreur_usage(
            erreurs,
            QStringLiteral("argument inattendu : %1").arg(lecteur.positionalArguments().front()));
    }
    // --help wins over --version, and either ends the reading before any option is stored: 0 when
    // the text was written, 1 when not.
    if (lecteur.isSet(o_aide)) {
        return ecrire_tout(sortie, aide, erreurs) ? 0 : 1;
    }
    if (lecteur.isSet(o_version)) {
        // PANNEAU_VERSION is joined to the literals at compile time, so it must expand to a string
        // literal.
        return ecrire_tout(sortie, "panneau-ports " PANNEAU_VERSION "\n", erreurs) ? 0 : 1;
    }

    options.trace = lecteur.isSet(o_trace);
    options.lister_ports = lecteur.isSet(o_lister);
    if (lecteur.isSet(o_ports)) {
        // When --ports is given more than once the last value counts: « --ports=io --ports=kernel
        // » selects Ports::noyau.
        const QString valeur = lecteur.values(o_ports).back();
        if (valeur == QStringLiteral("bench")) {
            options.ports = Ports::banc;
        } else if (valeur == QStringLiteral("io")) {
            options.ports = Ports::io;
        } else if (valeur == QStringLiteral("kernel")) {
            options.ports = Ports::noyau;
        } else {
            return erreur_usage(
                erreurs,
                QStringLiteral("valeur inconnue pour --ports : « %1 » (bench, io ou kernel)")
                    .arg(valeur));
        }
    }
    // Unlike --ports, a device option given twice is an error, and so is an empty one such as «
    // --com1= »; an option not given keeps its default path. QFile::encodeName turns the value
    // into the local file-name encoding.
    const auto lire_peripheriques = [&](const std::array<const char*, 3>& noms,
                                        std::array<std::string, 3>& chemins) -> std::optional<int> {
        for (std::size_t i = 0; i < noms.size(); ++i) {
            const QString nom = QString::fromLatin1(noms[i]);
            const QStringList valeurs = lecteur.values(nom);
            if (valeurs.size() > 1) {
                return erreur_usage(erreurs,
                                    QStringLiteral("l'option --%1 est donnée deux fois").arg(nom));
            }
            if (valeurs.size() == 1) {
                if (valeurs.front().isEmpty()) {
                    return erreur_usage(
                        erreurs, QStringLiteral("l'option --%1 demande un périphérique").arg(nom));
                }
                chemins[i] = QFile::encodeName(valeurs.front()).toStdString();
            }
        }
        return std::nullopt;
    };
    // The COM options are read before the LPT ones, and the first error ends the reading; nullopt
    // from both means the program goes on.
    if (const auto fin = lire_peripheriques(noms_com, options.com)) {
        return fin;
    }
    return lire_peripheriques(noms_lpt, options.lpt);
}

}  // namespace panneau::ui
