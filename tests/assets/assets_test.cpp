// The pictures the window carries and the two switch picture files: each at its size, depth and
// number of colours, readable by the window the way it reads them.

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QTest>

namespace {

const QString dossier = QStringLiteral(PANNEAU_ASSETS_DIR);

// Bits per pixel recorded in a BMP file's information header.
int profondeur_bmp(const QString& chemin) {
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray entete = fichier.read(30);
    if (entete.size() < 30 || !entete.startsWith("BM")) {
        return -1;
    }
    return static_cast<unsigned char>(entete[28]) | static_cast<unsigned char>(entete[29]) << 8;
}

qsizetype nombre_de_couleurs(const QImage& image) {
    QSet<QRgb> vues;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            vues.insert(rgb.pixel(x, y));
        }
    }
    return vues.size();
}

}  // namespace

class AssetsTest final : public QObject {
    Q_OBJECT

private slots:
    void bitmaps_data() {
        QTest::addColumn<QString>("fichier");
        QTest::addColumn<QSize>("taille");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("couleurs_max");
        QTest::newRow("background texture") << "fond.bmp" << QSize(800, 601) << 4 << 16;
        QTest::newRow("built-in switch") << "interrupteur.bmp" << QSize(30, 48) << 4 << 16;
        QTest::newRow("switch on file") << "int_on.dib" << QSize(30, 48) << 4 << 16;
        QTest::newRow("switch off file") << "int_off.dib" << QSize(30, 48) << 4 << 16;
        QTest::newRow("serial pin-out") << "brochage_serie.bmp" << QSize(279, 206) << 24 << 7;
        QTest::newRow("parallel pin-out") << "brochage_parallele.bmp" << QSize(562, 206) << 24 << 7;
    }

    void bitmaps() {
        QFETCH(QString, fichier);
        QFETCH(QSize, taille);
        QFETCH(int, bits);
        QFETCH(int, couleurs_max);
        const QString chemin = dossier + QLatin1Char('/') + fichier;
        QCOMPARE(profondeur_bmp(chemin), bits);
        // Read by content, as the window reads them: a ".dib" name tells Qt nothing.
        QImageReader lecteur(chemin);
        lecteur.setDecideFormatFromContent(true);
        const QImage image = lecteur.read();
        QVERIFY2(!image.isNull(), qPrintable(lecteur.errorString()));
        QCOMPARE(image.size(), taille);
        QVERIFY(nombre_de_couleurs(image) <= couleurs_max);
    }

    void switch_files_differ() {
        const QImage on(dossier + QStringLiteral("/int_on.dib"), "BMP");
        const QImage off(dossier + QStringLiteral("/int_off.dib"), "BMP");
        const QImage initiale(dossier + QStringLiteral("/interrupteur.bmp"), "BMP");
        QVERIFY(!on.isNull() && !off.isNull() && !initiale.isNull());
        QVERIFY(on != off);
        QVERIFY(on != initiale);
        QVERIFY(off != initiale);
    }

    void icon_holds_three_images() {
        QImageReader lecteur(dossier + QStringLiteral("/panneau-ports.ico"));
        QCOMPARE(lecteur.imageCount(), 3);
        QList<QSize> tailles;
        do {
            const QImage image = lecteur.read();
            QVERIFY2(!image.isNull(), qPrintable(lecteur.errorString()));
            tailles << image.size();
        } while (lecteur.jumpToNextImage());
        QCOMPARE(tailles, (QList<QSize>{QSize(32, 32), QSize(32, 32), QSize(16, 16)}));
    }

    // The icons installed in the desktop's icon theme: square, at their size, transparent around
    // the drawn window.
    void theme_icons_data() {
        QTest::addColumn<int>("taille");
        for (const int taille : {16, 32, 48, 64, 128, 256}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 pixels").arg(taille))) << taille;
        }
    }
    void theme_icons() {
        QFETCH(int, taille);
        const QImage icone(dossier + QStringLiteral("/panneau-ports-%1.png").arg(taille), "PNG");
        QVERIFY(!icone.isNull());
        QCOMPARE(icone.size(), QSize(taille, taille));
        QVERIFY(icone.hasAlphaChannel());
        QCOMPARE(qAlpha(icone.pixel(taille - 1, 0)), 0);
    }
};

QTEST_GUILESS_MAIN(AssetsTest)
#include "assets_test.moc"
