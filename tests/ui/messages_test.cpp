// The sentences the user reads when an operation fails: what failed, the system's reason and
// what to do, for each kind of failure.

#include <QtTest>

#include <cerrno>
#include <cstring>
#include <string>

#include "messages.hpp"

namespace panneau_test {
namespace {

using panneau::Echec;
using panneau::NatureEchec;

}  // namespace

class MessagesTest final : public QObject {
    Q_OBJECT

private slots:
    // Each row: a failure, then pieces its sentence must hold.
    void sentenceNamesWhatFailedTheReasonAndWhatToDo_data() {
        QTest::addColumn<Echec>("echec");
        QTest::addColumn<QStringList>("morceaux");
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
            << QStringList{
                   QStringLiteral("Accès direct aux ports impossible"),
                   QStringLiteral("ioperm n'a pas donné accès aux ports 0x03F8 à 0x03FF (") +
                       raison(ENOSYS) + QStringLiteral(")"),
                   QStringLiteral("impossible d'ouvrir /dev/port (") + raison(ENOENT) +
                       QStringLiteral(")"),
                   QStringLiteral("root"), QStringLiteral("--ports=bench")};
        QTest::newRow("direct access under a locked-down kernel")
            << Echec{.nature = NatureEchec::liaison_directe,
                     .peripherique = "/dev/port",
                     .erreur = EPERM,
                     .precision = "integrity"}
            << QStringList{QStringLiteral("lockdown « integrity »"), QStringLiteral("même à root")};
        QTest::newRow("refused address")
            << Echec{.nature = NatureEchec::adresse_refusee, .appel = "ENTREE", .adresse = 0x1234}
            << QStringList{QStringLiteral("Adresse 0x1234 refusée"), QStringLiteral("COM1 à COM3"),
                           QStringLiteral("LPT1 à LPT3")};
        QTest::newRow("write error on a bound device")
            << Echec{.nature = NatureEchec::entree_sortie,
                     .appel = "SORTIE",
                     .adresse = 0x378,
                     .peripherique = "/dev/port",
                     .erreur = EIO}
            << QStringList{QStringLiteral("Écriture du port 0x0378 par /dev/port impossible (") +
                           raison(EIO)};
        QTest::newRow("read error on a bound device")
            << Echec{.nature = NatureEchec::entree_sortie,
                     .appel = "CTS",
                     .adresse = 0x3FE,
                     .peripherique = "/dev/port",
                     .erreur = EIO}
            << QStringList{QStringLiteral("Lecture du port 0x03FE")};
        QTest::newRow("serial device that cannot be opened")
            << Echec{.nature = NatureEchec::permission,
                     .appel = "PortOpen",
                     .peripherique = "/dev/ttyS0",
                     .erreur = EACCES}
            << QStringList{QStringLiteral("impossible d'ouvrir le port série /dev/ttyS0 : ") +
                           raison(EACCES)};
        QTest::newRow("failure known only by its text")
            << Echec{.nature = NatureEchec::autre, .precision = "Panne du banc."}
            << QStringList{QStringLiteral("Panne du banc.")};
    }
    void sentenceNamesWhatFailedTheReasonAndWhatToDo() {
        QFETCH(Echec, echec);
        QFETCH(QStringList, morceaux);
        const QString message = QString::fromStdString(panneau::ui::message_echec(echec));
        for (const QString& morceau : morceaux) {
            QVERIFY2(message.contains(morceau),
                     qPrintable(message + QStringLiteral("\n  lacks: ") + morceau));
        }
    }
};

}  // namespace panneau_test

Q_DECLARE_METATYPE(panneau::Echec)

QTEST_APPLESS_MAIN(panneau_test::MessagesTest)

#include "messages_test.moc"
