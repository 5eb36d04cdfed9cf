// The pictures the window carries and the two switch picture files: each at its size, depth and
// number of colours, readable by the window the way it reads them.

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QTest>

namespace {

// The folder comes from the PANNEAU_ASSETS_DIR macro, which must be defined when this test is
// compiled.
const QString folder = QStringLiteral(PANNEAU_ASSETS_DIR);

// Bits per pixel recorded in a BMP file's information header.
int bmp_depth(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // Thirty bytes cover the 14-byte file header and the start of the information header, where
    // bits per pixel sit at offsets 28 and 29, low byte first: bytes 0x18 0x00 give 24. The
    // function returns -1 when the file cannot be opened, is short, or does not start with "BM".
    const QByteArray header = file.read(30);
    if (header.size() < 30 || !header.startsWith("BM")) {
        return -1;
    }
    return static_cast<unsigned char>(header[28]) | static_cast<unsigned char>(header[29]) << 8;
}

qsizetype colour_count(const QImage& image) {
    QSet<QRgb> views;
    // Converting to RGB32 lets palette and true-colour files be counted alike; the set keeps each
    // distinct pixel value once.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            views.insert(rgb.pixel(x, y));
        }
    }
    return views.size();
}

}  // namespace

class AssetsTest final : public QObject {
    Q_OBJECT

private slots:
    void bitmaps_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("size_");
        QTest::addColumn<int>("bits");
        QTest::addColumn<int>("max_colours");
        // Each row gives the file, its size, the bits per pixel in its header and the most
        // distinct colours allowed; a 4-bit palette holds at most 16.
        QTest::newRow("background texture") << "fond.bmp" << QSize(800, 601) << 4 << 16;
        QTest::newRow("built-in switch") << "interrupteur.bmp" << QSize(30, 48) << 4 << 16;
        QTest::newRow("switch on file") << "int_on.dib" << QSize(30, 48) << 4 << 16;
        QTest::newRow("switch off file") << "int_off.dib" << QSize(30, 48) << 4 << 16;
        QTest::newRow("serial pin-out") << "brochage_serie.bmp" << QSize(279, 206) << 24 << 7;
        QTest::newRow("parallel pin-out") << "brochage_parallele.bmp" << QSize(562, 206) << 24 << 7;
    }

    void bitmaps() {
        QFETCH(QString, file);
        QFETCH(QSize, size_);
        QFETCH(int, bits);
        QFETCH(int, max_colours);
        const QString path = folder + QLatin1Char('/') + file;
        // The depth is read from the raw header, because decoding would hide it.
        QCOMPARE(bmp_depth(path), bits);
        // Read by content, as the window reads them: a ".dib" name tells Qt nothing.
        QImageReader reader_end(path);
        reader_end.setDecideFormatFromContent(true);
        const QImage image = reader_end.read();
        QVERIFY2(!image.isNull(), qPrintable(reader_end.errorString()));
        QCOMPARE(image.size(), size_);
        QVERIFY(colour_count(image) <= max_colours);
    }

    void switch_files_differ() {
        // All three files are decoded as BMP, and each must differ from the other two.
        const QImage on(folder + QStringLiteral("/int_on.dib"), "BMP");
        const QImage off(folder + QStringLiteral("/int_off.dib"), "BMP");
        const QImage initial(folder + QStringLiteral("/interrupteur.bmp"), "BMP");
        QVERIFY(!on.isNull() && !off.isNull() && !initial.isNull());
        QVERIFY(on != off);
        QVERIFY(on != initial);
        QVERIFY(off != initial);
    }

    void icon_holds_three_images() {
        QImageReader reader_end(folder + QStringLiteral("/panneau-ports.ico"));
        // The do-while reads the current image before the first jump, so the sizes come in file
        // order.
        QCOMPARE(reader_end.imageCount(), 3);
        QList<QSize> sizes;
        do {
            const QImage image = reader_end.read();
            QVERIFY2(!image.isNull(), qPrintable(reader_end.errorString()));
            sizes << image.size();
        } while (reader_end.jumpToNextImage());
        QCOMPARE(sizes, (QList<QSize>{QSize(32, 32), QSize(32, 32), QSize(16, 16)}));
    }

    // The icons installed in the desktop's icon theme: square, at their size, transparent around
    // the drawn window.
    void theme_icons_data() {
        QTest::addColumn<int>("size_");
        for (const int size_ : {16, 32, 48, 64, 128, 256}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 pixels").arg(size_))) << size_;
        }
    }
    void theme_icons() {
        QFETCH(int, size_);
        const QImage icon_file(folder + QStringLiteral("/panneau-ports-%1.png").arg(size_), "PNG");
        QVERIFY(!icon_file.isNull());
        QCOMPARE(icon_file.size(), QSize(size_, size_));
        QVERIFY(icon_file.hasAlphaChannel());
        // The top-right corner must be fully transparent.
        QCOMPARE(qAlpha(icon_file.pixel(size_ - 1, 0)), 0);
    }
};

QTEST_GUILESS_MAIN(AssetsTest)
#include "assets_test.moc"
