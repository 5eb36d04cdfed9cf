// The window when what it relies on fails: a port-access backend that cannot reach the ports,
// panneau-ports-io failing in each of its ways (a stand-in program), and switch picture files
// that are missing from the program's folder.

#include <QBuffer>
#include <QFile>
#include <QStringList>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>

#include "assistant_port_access.hpp"
#include "banc_fenetre.hpp"

namespace panneau_test {
namespace {

using panneau::lamp_off;
using panneau::lamp_on;
using panneau::ui::Interrupteur;
using panneau::ui::Lampe;

const std::string message_panne =
    "Accès aux ports refusé : relancez le panneau avec les droits "
    "d'administrateur.";

// A backend that cannot reach the ports: while `en_panne`, every operation throws, marking only
// its first failure to be told, as the direct-access backends do; otherwise it passes the call
// on to the recording one.
class AccesEnPanne final : public panneau::PortAccess {
public:
    explicit AccesEnPanne(panneau::PortAccess& sain) : sain_(sain) {}

    void SORTIE(std::uint8_t valeur, std::int16_t adresse) override {
        verifier();
        sain_.SORTIE(valeur, adresse);
    }
    std::int16_t ENTREE(std::int16_t adresse) override {
        verifier();
        return sain_.ENTREE(adresse);
    }
    std::uint8_t CTS(std::int16_t adresse) override {
        verifier();
        return sain_.CTS(adresse);
    }
    std::uint8_t DSR(std::int16_t adresse) override {
        verifier();
        return sain_.DSR(adresse);
    }
    std::uint8_t RI(std::int16_t adresse) override {
        verifier();
        return sain_.RI(adresse);
    }
    std::uint8_t DCD(std::int16_t adresse) override {
        verifier();
        return sain_.DCD(adresse);
    }

    bool en_panne = true;

private:
    void verifier() {
        if (en_panne) {
            const bool premier = !signale_;
            signale_ = true;
            throw panneau::PortAccessError(panneau::Echec{.nature = panneau::NatureEchec::autre,
                                                          .precision = message_panne,
                                                          .a_signaler = premier});
        }
    }

    bool signale_ = false;
    panneau::PortAccess& sain_;
};

int occurrences(const std::string& texte, const std::string& motif) {
    int n = 0;
    for (auto pos = texte.find(motif); pos != std::string::npos;
         pos = texte.find(motif, pos + motif.size())) {
        ++n;
    }
    return n;
}

QImage image_de(const BancFenetre& banc, const QString& nom) {
    return comme_rgb32(banc.controle<Interrupteur>(nom)->image());
}

// A picture as the bytes of a BMP file.
QByteArray octets_bmp(const QImage& image) {
    QByteArray octets;
    QBuffer tampon(&octets);
    tampon.open(QIODevice::WriteOnly);
    image.save(&tampon, "BMP");
    return octets;
}

// The same bytes with the width and height fields of the header replaced.
QByteArray avec_taille_annoncee(QByteArray bmp, qint32 largeur, qint32 hauteur) {
    for (int i = 0; i < 4; ++i) {
        bmp[18 + i] = static_cast<char>((largeur >> (8 * i)) & 0xFF);
        bmp[22 + i] = static_cast<char>((hauteur >> (8 * i)) & 0xFF);
    }
    return bmp;
}

bool ecrire_fichier(const QString& chemin, const QByteArray& octets) {
    QFile fichier(chemin);
    return fichier.open(QIODevice::WriteOnly) && fichier.write(octets) == octets.size();
}

// The window on a backend of its own, which the test can put out of order.
struct BancEnPanne {
    Journal journal_sain;
    RecordingPortAccess sain{journal_sain};
    AccesEnPanne acces{sain};
    BancFenetre banc{OptionsBanc{.acces = &acces}};
};

}  // namespace

class DefaillancesTest final : public QObject {
    Q_OBJECT

private slots:
    // A failure marked to be told is told once, in a modal critical message and on the error
    // stream; the panel goes on, its switches following their states, and failures the backend
    // does not mark stay silent.
    void failingBackendToldOnce() {
        BancEnPanne b;
        QVERIFY(b.banc.montrer());
        GardienBoites gardien;

        b.banc.cliquer(QStringLiteral("d7(0)"));
        QCOMPARE(gardien.boites().size(), 1U);
        const GardienBoites::Boite& boite = gardien.boites().front();
        QCOMPARE(boite.texte, QString::fromStdString(message_panne));
        QCOMPARE(boite.icone, QMessageBox::Critical);
        QCOMPARE(boite.boutons, 1);
        QVERIFY2(boite.modale_active, "the message is modal");
        QCOMPARE(occurrences(b.banc.erreurs.str(), message_panne), 1);
        QVERIFY(image_de(b.banc, QStringLiteral("d7(0)")) == image_on());

        b.banc.cliquer(QStringLiteral("d7(0)"));
        QVERIFY(image_de(b.banc, QStringLiteral("d7(0)")) == image_off());
        b.banc.cliquer(QStringLiteral("inter3(1)"));
        QVERIFY(image_de(b.banc, QStringLiteral("inter3(1)")) == image_on());
        b.banc.cliquer(QStringLiteral("Command1"));
        b.banc.cliquer(QStringLiteral("Command2"));
        QCOMPARE(gardien.boites().size(), 1U);
        QCOMPARE(occurrences(b.banc.erreurs.str(), message_panne), 1);
        for (const Lampe* lampe : b.banc.Form1->findChildren<Lampe*>()) {
            QCOMPARE(lampe->couleur(), lamp_off);
        }
        QVERIFY(b.journal_sain.empty());
        // The switch states went on all the same: once the ports answer, the group holds them.
        b.acces.en_panne = false;
        b.banc.cliquer(QStringLiteral("inter3(2)"));
        COMPARER_JOURNAL(b.journal_sain, Journal{sortie(0x06, 0x37A)});
    }

    // A failed acquisition leaves every lamp as the last good one coloured it.
    void failedAcquisitionKeepsLamps() {
        BancEnPanne b;
        QVERIFY(b.banc.montrer());
        b.acces.en_panne = false;
        b.sain.reponses_lignes = {0, 1, 0, 1};
        b.sain.reponse_entree = 0x78;
        b.banc.cliquer(QStringLiteral("Command1"));
        b.banc.cliquer(QStringLiteral("Command2"));
        const Instantane avant = instantane(*b.banc.Form1);
        QCOMPARE(b.banc.controle<Lampe>(QStringLiteral("Shape2(0)"))->couleur(), lamp_on);
        QCOMPARE(b.banc.controle<Lampe>(QStringLiteral("led1(7)"))->couleur(), lamp_off);

        GardienBoites gardien;
        b.acces.en_panne = true;
        b.sain.reponses_lignes = {1, 0, 1, 0};
        b.sain.reponse_entree = 0x87;
        b.banc.cliquer(QStringLiteral("Command1"));
        QCOMPARE(gardien.boites().size(), 1U);
        b.banc.cliquer(QStringLiteral("Command2"));
        QCOMPARE(gardien.boites().size(), 1U);
        QVERIFY(instantane(*b.banc.Form1) == avant);
        QCOMPARE(occurrences(b.banc.erreurs.str(), message_panne), 1);
    }

    // The real backend of `--ports=io` on a panneau-ports-io that fails: one message, with the
    // sentence for that failure, the panel runs on silently, and after the program's death the
    // next operations start a new one.
    void helperFailureToldOnce_data() {
        QTest::addColumn<QString>("programme");  // "absent", "non-executable", or a stand-in mode
        QTest::addColumn<int>("clics_reussis");  // clicks that work before the failure
        QTest::addColumn<QString>("morceau");    // in the message
        QTest::newRow("helper missing")
            << QStringLiteral("absent") << 0 << QStringLiteral("est introuvable");
        QTest::newRow("helper not executable")
            << QStringLiteral("non-executable") << 0 << QStringLiteral("ne peut pas être lancé");
        QTest::newRow("helper without the right")
            << QStringLiteral("sans-droit") << 0
            << QStringLiteral("sudo setcap cap_sys_rawio+ep ") +
                   QString::fromUtf8(PANNEAU_FAUX_ASSISTANT);
        QTest::newRow("helper dead mid-run") << QStringLiteral("meurt-apres=1") << 1
                                             << QStringLiteral("s'est arrêté (signal SIGKILL)");
    }
    void helperFailureToldOnce() {
        QFETCH(QString, programme);
        QFETCH(int, clics_reussis);
        QFETCH(QString, morceau);
        QTemporaryDir dossier;
        QVERIFY(dossier.isValid());
        QString chemin = QString::fromUtf8(PANNEAU_FAUX_ASSISTANT);
        QString mode = programme;
        if (programme == QStringLiteral("absent") ||
            programme == QStringLiteral("non-executable")) {
            chemin = dossier.filePath(QStringLiteral("panneau-ports-io"));
            mode = QStringLiteral("repond");
        }
        if (programme == QStringLiteral("non-executable")) {
            QVERIFY(QFile::copy(QString::fromUtf8(PANNEAU_FAUX_ASSISTANT), chemin));
            QVERIFY(QFile::setPermissions(chemin, QFile::ReadOwner | QFile::WriteOwner));
        }
        const QString journal = dossier.filePath(QStringLiteral("journal"));
        panneau::AssistantPortAccess acces(chemin.toStdString(),
                                           {mode.toStdString(), journal.toStdString()},
                                           std::chrono::milliseconds(500));
        BancFenetre banc(OptionsBanc{.acces = &acces});
        QVERIFY(banc.montrer());
        GardienBoites gardien;

        for (int i = 0; i < clics_reussis; ++i) {
            banc.cliquer(QStringLiteral("d7(0)"));
        }
        QCOMPARE(gardien.boites().size(), 0U);
        banc.cliquer(QStringLiteral("d7(0)"));
        QCOMPARE(gardien.boites().size(), 1U);
        const QString texte = gardien.boites().front().texte;
        QVERIFY2(texte.contains(morceau), qPrintable(texte));
        QVERIFY2(texte.contains(chemin), qPrintable(texte));
        QCOMPARE(occurrences(banc.erreurs.str(), "panneau-ports: "), 1);
        QCOMPARE(occurrences(banc.erreurs.str(), texte.toStdString()), 1);

        banc.cliquer(QStringLiteral("inter3(1)"));
        QVERIFY(image_de(banc, QStringLiteral("inter3(1)")) == image_on());
        banc.cliquer(QStringLiteral("Command1"));
        banc.cliquer(QStringLiteral("Command2"));
        banc.cliquer(QStringLiteral("d7(1)"));
        QCOMPARE(gardien.boites().size(), 1U);
        QCOMPARE(occurrences(banc.erreurs.str(), "panneau-ports: "), 1);

        QFile fichier(journal);
        const std::string lignes =
            fichier.open(QIODevice::ReadOnly) ? fichier.readAll().toStdString() : std::string{};
        if (clics_reussis > 0) {
            // The click after the death reached a new program: the control register of LPT1.
            QVERIFY2(occurrences(lignes, "depart ") >= 2, lignes.c_str());
            QVERIFY2(occurrences(lignes, "requete 1 2 0x37A") == 1, lignes.c_str());
        }
    }

    // A picture file that cannot be read: the switch shows the built-in picture of its new state,
    // and one warning per file goes to the error stream, however often it is pressed. The state
    // flips and the group is written as usual.
    void missingSwitchPicture_data() {
        QTest::addColumn<QStringList>("fichiers");
        QTest::addColumn<QStringList>("manquants");
        QTest::newRow("int_on.dib missing") << QStringList{QStringLiteral("int_off.dib")}
                                            << QStringList{QStringLiteral("int_on.dib")};
        QTest::newRow("int_off.dib missing") << QStringList{QStringLiteral("int_on.dib")}
                                             << QStringList{QStringLiteral("int_off.dib")};
        QTest::newRow("both missing")
            << QStringList{}
            << QStringList{QStringLiteral("int_on.dib"), QStringLiteral("int_off.dib")};
    }
    void missingSwitchPicture() {
        QFETCH(QStringList, fichiers);
        QFETCH(QStringList, manquants);
        BancFenetre banc(OptionsBanc{.images = fichiers});
        QVERIFY(banc.montrer());
        banc.journal.clear();
        const auto attendue = [&](int etat) {
            const QString fichier =
                etat == 1 ? QStringLiteral("int_on.dib") : QStringLiteral("int_off.dib");
            if (fichiers.contains(fichier)) {
                return etat == 1 ? image_on() : image_off();
            }
            return comme_rgb32(QStringLiteral(":/") + fichier);
        };

        int etat_d7_0 = 0;
        for (int fois = 0; fois < 4; ++fois) {
            banc.cliquer(QStringLiteral("d7(0)"));
            etat_d7_0 = 1 - etat_d7_0;
            QVERIFY2(image_de(banc, QStringLiteral("d7(0)")) == attendue(etat_d7_0),
                     qPrintable(QStringLiteral("press %1").arg(fois + 1)));
            QCOMPARE(banc.controle(QStringLiteral("d7(0)"))->size(), QSize(30, 48));
        }
        banc.cliquer(QStringLiteral("Inter1(1)"));
        QVERIFY(image_de(banc, QStringLiteral("Inter1(1)")) == attendue(1));
        banc.cliquer(QStringLiteral("Inter1(1)"));
        QVERIFY(image_de(banc, QStringLiteral("Inter1(1)")) == attendue(0));

        const std::string erreurs = banc.erreurs.str();
        QCOMPARE(static_cast<int>(std::count(erreurs.begin(), erreurs.end(), '\n')),
                 static_cast<int>(manquants.size()));
        for (const QString& manquant : manquants) {
            QCOMPARE(occurrences(erreurs, manquant.toStdString()), 1);
        }
        COMPARER_JOURNAL(banc.journal,
                         (Journal{sortie(0x01, 0x378), sortie(0x00, 0x378), sortie(0x01, 0x378),
                                  sortie(0x00, 0x378), sortie(0x02, 0x3FC), sortie(0x00, 0x3FC)}));
    }

    // What lies under a switch picture's name may be anything: only a regular file that decodes
    // whole into a picture of at most 256 x 256 pixels is shown. Anything else is read without
    // waiting and counts as unreadable: the built-in picture, one warning naming the file and
    // why, the state and the writes as usual.
    void unreadableSwitchPicture_data() {
        QTest::addColumn<QString>("sorte");
        QTest::addColumn<QString>("raison");
        QTest::newRow("a FIFO nobody writes to") << "fifo"
                                                 << "pas un fichier ordinaire";
        QTest::newRow("a folder") << "dossier"
                                  << "pas un fichier ordinaire";
        QTest::newRow("a BMP cut in the middle of its pixels") << "tronque"
                                                               << "fichier tronqué";
        QTest::newRow("a BMP whose last byte is missing") << "octet"
                                                          << "fichier tronqué";
        QTest::newRow("a header claiming 5600 x 5600 pixels")
            << "annonce"
            << "image trop grande : 5600 × 5600 pixels";
        QTest::newRow("a whole BMP of 300 x 40 pixels") << "grande"
                                                        << "image trop grande : 300 × 40 pixels";
        QTest::newRow("bytes of no picture format") << "bruit"
                                                    << "format d'image inconnu";
        QTest::newRow("an empty file") << "vide"
                                       << "format d'image inconnu";
    }
    void unreadableSwitchPicture() {
        QFETCH(QString, sorte);
        QFETCH(QString, raison);
        BancFenetre banc(OptionsBanc{.images = {QStringLiteral("int_off.dib")}});
        const QString fichier = banc.dossier() + QStringLiteral("/int_on.dib");
        const QByteArray bmp = octets_bmp(image_on());
        if (sorte == QStringLiteral("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(fichier).constData(), 0600), 0);
        } else if (sorte == QStringLiteral("dossier")) {
            QVERIFY(QDir(banc.dossier()).mkdir(QStringLiteral("int_on.dib")));
        } else if (sorte == QStringLiteral("tronque")) {
            QVERIFY(ecrire_fichier(fichier, bmp.left(bmp.size() / 2)));
        } else if (sorte == QStringLiteral("octet")) {
            QVERIFY(ecrire_fichier(fichier, bmp.left(bmp.size() - 1)));
        } else if (sorte == QStringLiteral("annonce")) {
            QVERIFY(ecrire_fichier(fichier, avec_taille_annoncee(bmp, 5600, 5600)));
        } else if (sorte == QStringLiteral("grande")) {
            QImage grande(300, 40, QImage::Format_RGB32);
            grande.fill(Qt::red);
            QVERIFY(ecrire_fichier(fichier, octets_bmp(grande)));
        } else if (sorte == QStringLiteral("bruit")) {
            QVERIFY(ecrire_fichier(fichier, QByteArray(600, '\x5A')));
        } else {
            QVERIFY(ecrire_fichier(fichier, {}));
        }
        QVERIFY(banc.montrer());
        banc.journal.clear();

        for (int fois = 0; fois < 3; ++fois) {
            banc.cliquer(QStringLiteral("d7(0)"));
            banc.cliquer(QStringLiteral("d7(0)"));
        }
        banc.cliquer(QStringLiteral("d7(0)"));
        QVERIFY(image_de(banc, QStringLiteral("d7(0)")) ==
                comme_rgb32(QStringLiteral(":/int_on.dib")));
        QCOMPARE(banc.controle(QStringLiteral("d7(0)"))->size(), QSize(30, 48));
        banc.cliquer(QStringLiteral("d7(0)"));
        QVERIFY(image_de(banc, QStringLiteral("d7(0)")) == image_off());

        const std::string erreurs = banc.erreurs.str();
        QCOMPARE(static_cast<int>(std::count(erreurs.begin(), erreurs.end(), '\n')), 1);
        QVERIFY2(erreurs.find(QFile::encodeName(fichier).toStdString() + " : " +
                              raison.toStdString()) != std::string::npos,
                 erreurs.c_str());
        QCOMPARE(banc.journal.size(), 8U);
    }

    // The picture file is named by the bytes of the folder's name, whatever they are: a folder
    // whose name is not valid UTF-8 still gives its own pictures.
    void switchPictureInAFolderOfAnyName() {
        QTemporaryDir parent;
        QVERIFY(parent.isValid());
        const std::string dossier =
            QFile::encodeName(parent.path()).toStdString() + "/images-\xE9\xFF";
        QCOMPARE(::mkdir(dossier.c_str(), 0700), 0);
        // QTemporaryDir cannot name what lies inside: removed by its bytes.
        const std::unique_ptr<const std::string, void (*)(const std::string*)> menage(
            &dossier, [](const std::string* d) {
                ::unlink((*d + "/int_on.dib").c_str());
                ::rmdir(d->c_str());
            });
        const QByteArray bmp = octets_bmp(image_on());
        {
            std::ofstream fichier(dossier + "/int_on.dib", std::ios::binary);
            fichier.write(bmp.constData(), bmp.size());
            QVERIFY(fichier.good());
        }
        std::ostringstream erreurs;
        panneau::ui::ImagesInterrupteur images(erreurs);
        QVERIFY(comme_rgb32(images.charger(dossier + "/int_on.dib", 1)) == image_on());
        QCOMPARE(erreurs.str(), std::string());
    }
};

}  // namespace panneau_test

int main(int argc, char** argv) {
    return panneau_test::executer_tests<panneau_test::DefaillancesTest>(argc, argv);
}

#include "defaillances_test.moc"
