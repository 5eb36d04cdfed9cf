// The sentences the user reads when an operation fails: what failed, the system's reason and
// what to do, for each kind of failure.

#include <QtTest>

#include <cerrno>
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
    }
};

}  // namespace panneau_test

QTEST_APPLESS_MAIN(panneau_test::MessagesTest)

#include "messages_test.moc"
