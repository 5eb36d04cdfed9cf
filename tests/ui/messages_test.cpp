// The sentences the user reads when an operation fails: what failed, the system's reason and
// what to do, for each kind of failure.

#include <QtTest>

#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "messages.hpp"

Q_DECLARE_METATYPE(panneau::Echec)

namespace panneau_test {
namespace {

using panneau::Echec;
using panneau::NatureEchec;

}  // namespace

class MessagesTest final : public QObject {
    Q_OBJECT

private slots:
    // Each row: a failure, then pieces its sentence must hold (and pieces it must not).
    void sentenceNamesWhatFailedTheReasonAndWhatToDo_data() {
        QTest::addColumn<Echec>("echec");
        QTest::addColumn<QStringList>("morceaux");
        QTest::addColumn<QStringList>("absents");
        const auto raison = [](int e) { return QString::fromUtf8(std::strerror(e)); };

        QTest::newRow("direct access: ioperm and the port device both refused")
            << Echec{.nature = NatureEchec::liaison_directe,
                     .appel = "SORTIE",
                     .adresse = 0x378,
                     .peripherique = "/dev/port",
                     .erreur = ENOENT,
                     .ioperm_debut = 0x3F8,
                     .ioperm_fin = 0x3FF,
                     .erreur_ioperm = ENOSYS}
            << QStringList{QStringLiteral("Accès direct aux ports impossible"),
                           QStringLiteral(
                               "ioperm n'a pas donné accès aux ports 0x03F8 à 0x03FF (") +
                               raison(ENOSYS) + QStringLiteral(")"),
                           QStringLiteral("impossible d'ouvrir /dev/port (") + raison(ENOENT) +
                               QStringLiteral(")"),
                           QStringLiteral("root"), QStringLiteral("--ports=bench")}
            << QStringList{};
        QTest::newRow("direct access under a locked-down kernel")
            << Echec{.nature = NatureEchec::liaison_directe,
                     .peripherique = "/dev/port",
                     .erreur = EPERM,
                     .precision = "integrity"}
            << QStringList{QStringLiteral("lockdown « integrity »"), QStringLiteral("même à root")}
            << QStringList{};
        QTest::newRow("refused address")
            << Echec{.nature = NatureEchec::adresse_refusee, .appel = "ENTREE", .adresse = 0x1234}
            << QStringList{QStringLiteral("Adresse 0x1234 refusée"), QStringLiteral("COM1 à COM3"),
                           QStringLiteral("LPT1 à LPT3")}
            << QStringList{};
        QTest::newRow("write error on a bound device")
            << Echec{.nature = NatureEchec::entree_sortie,
                     .appel = "SORTIE",
                     .adresse = 0x378,
                     .peripherique = "/dev/port",
                     .erreur = EIO}
            << QStringList{QStringLiteral("Écriture du port 0x0378 par /dev/port impossible (") +
                           raison(EIO)}
            << QStringList{};
        QTest::newRow("read error on a bound device")
            << Echec{.nature = NatureEchec::entree_sortie,
                     .appel = "CTS",
                     .adresse = 0x3FE,
                     .peripherique = "/dev/port",
                     .erreur = EIO}
            << QStringList{QStringLiteral("Lecture du port 0x03FE")} << QStringList{};
        QTest::newRow("serial device that cannot be opened")
            << Echec{.nature = NatureEchec::permission,
                     .appel = "PortOpen",
                     .peripherique = "/dev/ttyS0",
                     .erreur = EACCES}
            << QStringList{QStringLiteral("Impossible d'ouvrir le port série /dev/ttyS0 : ") +
                               raison(EACCES),
                           QStringLiteral("demandez-en l'accès")}
            << QStringList{QStringLiteral("ppdev")};
        const std::string assistant = "/usr/lib/x86_64-linux-gnu/panneau-ports/panneau-ports-io";
        const QString q_assistant = QString::fromStdString(assistant);
        QTest::newRow("direct access through panneau-ports-io, refused although it has the right")
            << Echec{.nature = NatureEchec::liaison_directe,
                     .peripherique = "/dev/port",
                     .erreur = ENOENT,
                     .ioperm_debut = 0x3F8,
                     .ioperm_fin = 0x3FF,
                     .erreur_ioperm = ENOSYS,
                     .programme = assistant}
            << QStringList{QStringLiteral("Accès direct aux ports impossible"),
                           QStringLiteral("root"),
                           QStringLiteral("au seul programme panneau-ports-io : sudo setcap "
                                          "cap_sys_rawio+ep ") +
                               q_assistant,
                           QStringLiteral("--ports=bench")}
            << QStringList{};
        QTest::newRow("panneau-ports-io missing")
            << Echec{.nature = NatureEchec::assistant_absent,
                     .appel = "SORTIE",
                     .adresse = 0x378,
                     .erreur = ENOENT,
                     .programme = assistant}
            << QStringList{QStringLiteral("Le programme d'accès aux ports ") + q_assistant +
                               QStringLiteral(" est introuvable (") + raison(ENOENT),
                           QStringLiteral("à côté de panneau-ports"),
                           QStringLiteral("--ports=bench")}
            << QStringList{};
        QTest::newRow("panneau-ports-io not executable")
            << Echec{.nature = NatureEchec::assistant_absent,
                     .erreur = EACCES,
                     .programme = assistant}
            << QStringList{q_assistant + QStringLiteral(" ne peut pas être lancé (") +
                               raison(EACCES),
                           QStringLiteral("exécutable")}
            << QStringList{};
        QTest::newRow("panneau-ports-io without the right: the exact command for it")
            << Echec{.nature = NatureEchec::assistant_sans_droit,
                     .appel = "ENTREE",
                     .adresse = 0x379,
                     .peripherique = "/dev/port",
                     .erreur = EACCES,
                     .ioperm_debut = 0x3F8,
                     .ioperm_fin = 0x3FF,
                     .erreur_ioperm = EPERM,
                     .programme = assistant}
            << QStringList{QStringLiteral("Le programme d'accès aux ports ") + q_assistant +
                               QStringLiteral(" n'a pas le droit d'accès direct aux ports"),
                           QStringLiteral(
                               "ioperm n'a pas donné accès aux ports 0x03F8 à 0x03FF (") +
                               raison(EPERM),
                           QStringLiteral("impossible d'ouvrir /dev/port (") + raison(EACCES),
                           QStringLiteral("sudo setcap cap_sys_rawio+ep ") + q_assistant +
                               QStringLiteral(" ;"),
                           QStringLiteral("root"),
                           QStringLiteral("--ports=bench")}
            << QStringList{};
        QTest::newRow("panneau-ports-io without the right, in a folder with a space and a quote")
            << Echec{.nature = NatureEchec::assistant_sans_droit,
                     .peripherique = "/dev/port",
                     .erreur = EACCES,
                     .programme = "/home/lea/l'atelier/mes outils/panneau-ports-io"}
            << QStringList{QStringLiteral(
                   "sudo setcap cap_sys_rawio+ep '/home/lea/l'\\''atelier/mes "
                   "outils/panneau-ports-io'")}
            << QStringList{};
        QTest::newRow("panneau-ports-io killed during a write")
            << Echec{.nature = NatureEchec::assistant_mort,
                     .appel = "SORTIE",
                     .adresse = 0x378,
                     .programme = assistant,
                     .fin_programme = SIGSEGV}
            << QStringList{q_assistant + QStringLiteral(" s'est arrêté (signal SIGSEGV) pendant "
                                                        "l'écriture du port 0x0378"),
                           QStringLiteral("n'a peut-être pas été écrit"),
                           QStringLiteral("La prochaine opération le relancera.")}
            << QStringList{};
        QTest::newRow("panneau-ports-io ended during a read")
            << Echec{.nature = NatureEchec::assistant_mort,
                     .appel = "CTS",
                     .adresse = 0x3FE,
                     .programme = assistant,
                     .fin_programme = 3 << 8}
            << QStringList{QStringLiteral("s'est arrêté (code de sortie 3) pendant la lecture du "
                                          "port 0x03FE : rien n'a été lu.")}
            << QStringList{};
        QTest::newRow("panneau-ports-io no longer answering")
            << Echec{.nature = NatureEchec::assistant_mort,
                     .appel = "DCD",
                     .adresse = 0x3FE,
                     .erreur = ETIMEDOUT,
                     .programme = assistant,
                     .fin_programme = SIGKILL}
            << QStringList{QStringLiteral("ne répondait plus et a été arrêté")} << QStringList{};
        QTest::newRow("failure known only by its text")
            << Echec{.nature = NatureEchec::autre, .precision = "Panne du banc."}
            << QStringList{QStringLiteral("Panne du banc.")} << QStringList{};

        // The kernel's drivers: the device, the system's reason, what to do for each kind.
        QTest::newRow("unplugged serial adapter")
            << Echec{.nature = NatureEchec::absent,
                     .appel = "SORTIE",
                     .adresse = 0x3FC,
                     .peripherique = "/dev/ttyUSB0",
                     .erreur = EIO}
            << QStringList{QStringLiteral("Impossible de régler DTR et RTS sur le port série "
                                          "/dev/ttyUSB0 : ") +
                               raison(EIO),
                           QStringLiteral("débranché"),
                           QStringLiteral("panneau-ports --list-ports")}
            << QStringList{QStringLiteral("ppdev")};
        QTest::newRow("missing parallel port names the modules")
            << Echec{.nature = NatureEchec::absent,
                     .appel = "ENTREE",
                     .adresse = 0x279,
                     .peripherique = "/dev/parport1",
                     .erreur = ENOENT}
            << QStringList{QStringLiteral("Impossible de lire l'état du port parallèle "
                                          "/dev/parport1 : ") +
                               raison(ENOENT),
                           QStringLiteral("--list-ports"), QStringLiteral("parport_pc"),
                           QStringLiteral("ppdev")}
            << QStringList{};
        QTest::newRow("permission names the owning group and how to join it")
            << Echec{.nature = NatureEchec::permission,
                     .appel = "CTS",
                     .adresse = 0x2FE,
                     .peripherique = "/dev/ttyACM0",
                     .erreur = EACCES,
                     .precision = "dialout"}
            << QStringList{QStringLiteral(
                               "Impossible de lire CTS sur le port série /dev/ttyACM0 : ") +
                               raison(EACCES),
                           QStringLiteral("groupe « dialout »"),
                           QStringLiteral("sudo usermod -aG dialout $USER"),
                           QStringLiteral("fermez la session et reconnectez-vous")}
            << QStringList{};
        QTest::newRow("serial device refused by its group")
            << Echec{.nature = NatureEchec::permission,
                     .appel = "CommPort",
                     .peripherique = "/dev/ttyUSB1",
                     .erreur = EPERM,
                     .precision = "uucp"}
            << QStringList{QStringLiteral("Impossible d'ouvrir le port série /dev/ttyUSB1"),
                           QStringLiteral("sudo usermod -aG uucp $USER")}
            << QStringList{};
        QTest::newRow("parallel port held by lp")
            << Echec{.nature = NatureEchec::occupe,
                     .appel = "SORTIE",
                     .adresse = 0x37A,
                     .peripherique = "/dev/parport0",
                     .erreur = EBUSY,
                     .precision = "lp0"}
            << QStringList{QStringLiteral("Impossible d'écrire le registre de contrôle du port "
                                          "parallèle /dev/parport0 : ") +
                               raison(EBUSY),
                           QStringLiteral("(lp0)"), QStringLiteral("sudo rmmod lp")}
            << QStringList{};
        QTest::newRow("claim that did not come in time")
            << Echec{.nature = NatureEchec::occupe,
                     .appel = "SORTIE",
                     .adresse = 0x3BC,
                     .peripherique = "/dev/parport2"}
            << QStringList{QStringLiteral("Impossible d'écrire les lignes de données du port "
                                          "parallèle /dev/parport2 : le port n'a pas été libéré à "
                                          "temps."),
                           QStringLiteral("lp")}
            << QStringList{};
        QTest::newRow("tty held by another program")
            << Echec{.nature = NatureEchec::occupe,
                     .appel = "PortOpen",
                     .peripherique = "/dev/ttyUSB0",
                     .erreur = EBUSY,
                     .precision = "minicom, pid 4242"}
            << QStringList{QStringLiteral("Impossible d'ouvrir le port série /dev/ttyUSB0"),
                           QStringLiteral("(minicom, pid 4242)"), QStringLiteral("fermez-le")}
            << QStringList{QStringLiteral("rmmod")};
        QTest::newRow("device that is no tty")
            << Echec{.nature = NatureEchec::autre,
                     .appel = "DCD",
                     .adresse = 0x3EE,
                     .peripherique = "/dev/null",
                     .erreur = ENOTTY}
            << QStringList{QStringLiteral("Impossible de lire DCD sur le port série /dev/null : ") +
                               raison(ENOTTY),
                           QStringLiteral("n'est pas un port série")}
            << QStringList{};
    }
    void sentenceNamesWhatFailedTheReasonAndWhatToDo() {
        QFETCH(Echec, echec);
        QFETCH(QStringList, morceaux);
        QFETCH(QStringList, absents);
        const QString message = QString::fromStdString(panneau::ui::message_echec(echec));
        for (const QString& morceau : morceaux) {
            QVERIFY2(message.contains(morceau),
                     qPrintable(message + QStringLiteral("\n  lacks: ") + morceau));
        }
        for (const QString& morceau : absents) {
            QVERIFY2(!message.contains(morceau),
                     qPrintable(message + QStringLiteral("\n  holds: ") + morceau));
        }
        // The right is never to be given to the window program itself.
        static const QRegularExpression au_programme(
            QStringLiteral("setcap cap_sys_rawio\\+ep \\S*panneau-ports(?![-\\w/])"));
        QVERIFY2(!message.contains(au_programme), qPrintable(message));
    }

    // Said at start by a window program that was given capabilities: which it gave up, and the
    // two commands that put the right where it belongs.
    void startedWithCapabilities_data() {
        QTest::addColumn<bool>("abandonnees");
        QTest::addColumn<QString>("morceau");
        QTest::newRow("given up") << true << QStringLiteral("il les abandonne toutes");
        QTest::newRow("could not be given up") << false << QStringLiteral("il s'arrête");
    }
    void startedWithCapabilities() {
        QFETCH(bool, abandonnees);
        QFETCH(QString, morceau);
        const QString message = QString::fromStdString(
            panneau::ui::message_capacites(abandonnees, "/opt/pp/lib/panneau-ports/panneau-ports",
                                           "/opt/pp/lib/panneau-ports/panneau-ports-io"));
        for (const QString& attendu :
             {morceau, QStringLiteral("sudo setcap -r /opt/pp/lib/panneau-ports/panneau-ports)"),
              QStringLiteral("au seul programme panneau-ports-io (sudo setcap cap_sys_rawio+ep "
                             "/opt/pp/lib/panneau-ports/panneau-ports-io)")}) {
            QVERIFY2(message.contains(attendu), qPrintable(message));
        }
    }
};

}  // namespace panneau_test

QTEST_APPLESS_MAIN(panneau_test::MessagesTest)

#include "messages_test.moc"
