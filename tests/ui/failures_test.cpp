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

#include "helper_port_access.hpp"
#include "port_access_stand_in.hpp"
#include "window_bench.hpp"

namespace panneau_test {
namespace {

using panneau::lamp_off;
using panneau::lamp_on;
using panneau::ui::Lamp;
using panneau::ui::Switch;

const std::string breakdown_message =
    "Accès aux ports refusé : relancez le panneau avec les droits "
    "d'administrateur.";

// A backend that cannot reach the ports: while `broken`, every operation throws, marking only
// its first failure to be told, as the direct-access backends do; otherwise it passes the call
// on to the recording one.
class BrokenAccess final : public panneau_test::PortAccessStandIn {
public:
    explicit BrokenAccess(panneau::PortAccess& healthy) : healthy_(healthy) {}

    bool broken = true;

protected:
    std::int16_t answer(panneau::PortCall call, std::int16_t address, std::uint8_t value) override {
        check();
        return panneau_test::pass_on(healthy_, call, address, value);
    }

private:
    void check() {
        if (broken) {
            const bool first_one = !told_;
            told_ = true;
            throw panneau::PortAccessError(panneau::Failure{.kind = panneau::FailureKind::other,
                                                            .text = breakdown_message,
                                                            .to_report = first_one});
        }
    }

    bool told_ = false;
    panneau::PortAccess& healthy_;
};

int occurrences(const std::string& text_, const std::string& pattern_text) {
    int n = 0;
    for (auto pos = text_.find(pattern_text); pos != std::string::npos;
         pos = text_.find(pattern_text, pos + pattern_text.size())) {
        ++n;
    }
    return n;
}

QImage image_of(const WindowBench& bench, const QString& name) {
    return as_rgb32(bench.control<Switch>(name)->image());
}

// A picture as the bytes of a BMP file.
QByteArray bmp_bytes(const QImage& image) {
    QByteArray bytes_;
    QBuffer buffer_(&bytes_);
    buffer_.open(QIODevice::WriteOnly);
    image.save(&buffer_, "BMP");
    return bytes_;
}

// The same bytes with the width and height fields of the header replaced.
QByteArray with_announced_size(QByteArray bmp, qint32 width_twips, qint32 height_twips) {
    for (int i = 0; i < 4; ++i) {
        bmp[18 + i] = static_cast<char>((width_twips >> (8 * i)) & 0xFF);
        bmp[22 + i] = static_cast<char>((height_twips >> (8 * i)) & 0xFF);
    }
    return bmp;
}

bool write_file(const QString& path, const QByteArray& bytes_) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes_) == bytes_.size();
}

// The window on a backend of its own, which the test can put out of order.
struct BrokenBench {
    Log healthy_log;
    RecordingPortAccess healthy{healthy_log};
    BrokenAccess access{healthy};
    WindowBench bench{BenchOptions{.access = &access}};
};

}  // namespace

class FailuresTest final : public QObject {
    Q_OBJECT

private slots:
    // A failure marked to be told is told once, in a modal critical message and on the error
    // stream; the panel goes on, its switches following their states, and failures the backend
    // does not mark stay silent.
    void failingBackendToldOnce() {
        BrokenBench b;
        QVERIFY(b.bench.show_widget());
        BoxWatcher watcher;

        b.bench.click_on(QStringLiteral("d7(0)"));
        QCOMPARE(watcher.boxes().size(), 1U);
        const BoxWatcher::Box& box = watcher.boxes().front();
        QCOMPARE(box.text_, QString::fromStdString(breakdown_message));
        QCOMPARE(box.icon_file, QMessageBox::Critical);
        QCOMPARE(box.buttons, 1);
        QVERIFY2(box.active_modal, "the message is modal");
        QCOMPARE(occurrences(b.bench.errors.str(), breakdown_message), 1);
        QVERIFY(image_of(b.bench, QStringLiteral("d7(0)")) == image_on());

        b.bench.click_on(QStringLiteral("d7(0)"));
        QVERIFY(image_of(b.bench, QStringLiteral("d7(0)")) == image_off());
        b.bench.click_on(QStringLiteral("inter3(1)"));
        QVERIFY(image_of(b.bench, QStringLiteral("inter3(1)")) == image_on());
        b.bench.click_on(QStringLiteral("Command1"));
        b.bench.click_on(QStringLiteral("Command2"));
        QCOMPARE(watcher.boxes().size(), 1U);
        QCOMPARE(occurrences(b.bench.errors.str(), breakdown_message), 1);
        for (const Lamp* lamp_ : b.bench.Form1->findChildren<Lamp*>()) {
            QCOMPARE(lamp_->colour(), lamp_off);
        }
        QVERIFY(b.healthy_log.empty());
        // The switch states went on all the same: once the ports answer, the group holds them.
        b.access.broken = false;
        b.bench.click_on(QStringLiteral("inter3(2)"));
        COMPARER_JOURNAL(b.healthy_log, Log{output(0x06, 0x37A)});
    }

    // A failed acquisition leaves every lamp as the last good one coloured it.
    void failedAcquisitionKeepsLamps() {
        BrokenBench b;
        QVERIFY(b.bench.show_widget());
        b.access.broken = false;
        b.healthy.line_replies = {0, 1, 0, 1};
        b.healthy.input_reply = 0x78;
        b.bench.click_on(QStringLiteral("Command1"));
        b.bench.click_on(QStringLiteral("Command2"));
        const Snapshot before = snapshot(*b.bench.Form1);
        QCOMPARE(b.bench.control<Lamp>(QStringLiteral("Shape2(0)"))->colour(), lamp_on);
        QCOMPARE(b.bench.control<Lamp>(QStringLiteral("led1(7)"))->colour(), lamp_off);

        BoxWatcher watcher;
        b.access.broken = true;
        b.healthy.line_replies = {1, 0, 1, 0};
        b.healthy.input_reply = 0x87;
        b.bench.click_on(QStringLiteral("Command1"));
        QCOMPARE(watcher.boxes().size(), 1U);
        b.bench.click_on(QStringLiteral("Command2"));
        QCOMPARE(watcher.boxes().size(), 1U);
        QVERIFY(snapshot(*b.bench.Form1) == before);
        QCOMPARE(occurrences(b.bench.errors.str(), breakdown_message), 1);
    }

    // The real backend of `--ports=io` on a panneau-ports-io that fails: one message, with the
    // sentence for that failure, the panel runs on silently, and after the program's death the
    // next operations start a new one.
    void helperFailureToldOnce_data() {
        QTest::addColumn<QString>("program");  // "absent", "non-executable", or a stand-in mode
        QTest::addColumn<int>("successful_clicks");  // clicks that work before the failure
        QTest::addColumn<QString>("piece");          // in the message
        QTest::newRow("helper missing")
            << QStringLiteral("absent") << 0 << QStringLiteral("est introuvable");
        QTest::newRow("helper not executable")
            << QStringLiteral("non-executable") << 0 << QStringLiteral("ne peut pas être lancé");
        QTest::newRow("helper without the right")
            << QStringLiteral("sans-droit") << 0
            << QStringLiteral("sudo setcap cap_sys_rawio+ep ") +
                   QString::fromUtf8(PANNEAU_FAKE_HELPER);
        QTest::newRow("helper dead mid-run") << QStringLiteral("meurt-apres=1") << 1
                                             << QStringLiteral("s'est arrêté (signal SIGKILL)");
    }
    void helperFailureToldOnce() {
        QFETCH(QString, program);
        QFETCH(int, successful_clicks);
        QFETCH(QString, piece);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QString path = QString::fromUtf8(PANNEAU_FAKE_HELPER);
        QString mode = program;
        if (program == QStringLiteral("absent") || program == QStringLiteral("non-executable")) {
            path = folder.filePath(QStringLiteral("panneau-ports-io"));
            mode = QStringLiteral("repond");
        }
        if (program == QStringLiteral("non-executable")) {
            QVERIFY(QFile::copy(QString::fromUtf8(PANNEAU_FAKE_HELPER), path));
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
        }
        const QString log_ = folder.filePath(QStringLiteral("journal"));
        panneau::HelperPortAccess access(path.toStdString(),
                                         {mode.toStdString(), log_.toStdString()},
                                         std::chrono::milliseconds(500));
        WindowBench bench(BenchOptions{.access = &access});
        QVERIFY(bench.show_widget());
        BoxWatcher watcher;

        for (int i = 0; i < successful_clicks; ++i) {
            bench.click_on(QStringLiteral("d7(0)"));
        }
        QCOMPARE(watcher.boxes().size(), 0U);
        bench.click_on(QStringLiteral("d7(0)"));
        QCOMPARE(watcher.boxes().size(), 1U);
        const QString text_ = watcher.boxes().front().text_;
        QVERIFY2(text_.contains(piece), qPrintable(text_));
        QVERIFY2(text_.contains(path), qPrintable(text_));
        QCOMPARE(occurrences(bench.errors.str(), "panneau-ports: "), 1);
        QCOMPARE(occurrences(bench.errors.str(), text_.toStdString()), 1);

        bench.click_on(QStringLiteral("inter3(1)"));
        QVERIFY(image_of(bench, QStringLiteral("inter3(1)")) == image_on());
        bench.click_on(QStringLiteral("Command1"));
        bench.click_on(QStringLiteral("Command2"));
        bench.click_on(QStringLiteral("d7(1)"));
        QCOMPARE(watcher.boxes().size(), 1U);
        QCOMPARE(occurrences(bench.errors.str(), "panneau-ports: "), 1);

        QFile file(log_);
        const std::string lines_ =
            file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string{};
        if (successful_clicks > 0) {
            // The click after the death reached a new program: the control register of LPT1.
            QVERIFY2(occurrences(lines_, "depart ") >= 2, lines_.c_str());
            QVERIFY2(occurrences(lines_, "requete 1 2 0x37A") == 1, lines_.c_str());
        }
    }

    // A picture file that cannot be read: the switch shows the built-in picture of its new state,
    // and one warning per file goes to the error stream, however often it is pressed. The state
    // flips and the group is written as usual.
    void missingSwitchPicture_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("missing_items");
        QTest::newRow("int_on.dib missing") << QStringList{QStringLiteral("int_off.dib")}
                                            << QStringList{QStringLiteral("int_on.dib")};
        QTest::newRow("int_off.dib missing") << QStringList{QStringLiteral("int_on.dib")}
                                             << QStringList{QStringLiteral("int_off.dib")};
        QTest::newRow("both missing")
            << QStringList{}
            << QStringList{QStringLiteral("int_on.dib"), QStringLiteral("int_off.dib")};
    }
    void missingSwitchPicture() {
        QFETCH(QStringList, files);
        QFETCH(QStringList, missing_items);
        WindowBench bench(BenchOptions{.images = files});
        QVERIFY(bench.show_widget());
        bench.log_.clear();
        const auto wanted_one = [&](int etat) {
            const QString file =
                etat == 1 ? QStringLiteral("int_on.dib") : QStringLiteral("int_off.dib");
            if (files.contains(file)) {
                return etat == 1 ? image_on() : image_off();
            }
            return as_rgb32(QStringLiteral(":/") + file);
        };

        int state_d7_0 = 0;
        for (int times = 0; times < 4; ++times) {
            bench.click_on(QStringLiteral("d7(0)"));
            state_d7_0 = 1 - state_d7_0;
            QVERIFY2(image_of(bench, QStringLiteral("d7(0)")) == wanted_one(state_d7_0),
                     qPrintable(QStringLiteral("press %1").arg(times + 1)));
            QCOMPARE(bench.control(QStringLiteral("d7(0)"))->size(), QSize(30, 48));
        }
        bench.click_on(QStringLiteral("Inter1(1)"));
        QVERIFY(image_of(bench, QStringLiteral("Inter1(1)")) == wanted_one(1));
        bench.click_on(QStringLiteral("Inter1(1)"));
        QVERIFY(image_of(bench, QStringLiteral("Inter1(1)")) == wanted_one(0));

        const std::string errors = bench.errors.str();
        QCOMPARE(static_cast<int>(std::count(errors.begin(), errors.end(), '\n')),
                 static_cast<int>(missing_items.size()));
        for (const QString& missing_one : missing_items) {
            QCOMPARE(occurrences(errors, missing_one.toStdString()), 1);
        }
        COMPARER_JOURNAL(bench.log_,
                         (Log{output(0x01, 0x378), output(0x00, 0x378), output(0x01, 0x378),
                              output(0x00, 0x378), output(0x02, 0x3FC), output(0x00, 0x3FC)}));
    }

    // What lies under a switch picture's name may be anything: only a regular file that decodes
    // whole into a picture of at most 256 x 256 pixels is shown. Anything else is read without
    // waiting and counts as unreadable: the built-in picture, one warning naming the file and
    // why, the state and the writes as usual.
    void unreadableSwitchPicture_data() {
        QTest::addColumn<QString>("sort_of");
        QTest::addColumn<QString>("reason");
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
        QFETCH(QString, sort_of);
        QFETCH(QString, reason);
        WindowBench bench(BenchOptions{.images = {QStringLiteral("int_off.dib")}});
        const QString file = bench.folder() + QStringLiteral("/int_on.dib");
        const QByteArray bmp = bmp_bytes(image_on());
        if (sort_of == QStringLiteral("fifo")) {
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        } else if (sort_of == QStringLiteral("dossier")) {
            QVERIFY(QDir(bench.folder()).mkdir(QStringLiteral("int_on.dib")));
        } else if (sort_of == QStringLiteral("tronque")) {
            QVERIFY(write_file(file, bmp.left(bmp.size() / 2)));
        } else if (sort_of == QStringLiteral("octet")) {
            QVERIFY(write_file(file, bmp.left(bmp.size() - 1)));
        } else if (sort_of == QStringLiteral("annonce")) {
            QVERIFY(write_file(file, with_announced_size(bmp, 5600, 5600)));
        } else if (sort_of == QStringLiteral("grande")) {
            QImage large(300, 40, QImage::Format_RGB32);
            large.fill(Qt::red);
            QVERIFY(write_file(file, bmp_bytes(large)));
        } else if (sort_of == QStringLiteral("bruit")) {
            QVERIFY(write_file(file, QByteArray(600, '\x5A')));
        } else {
            QVERIFY(write_file(file, {}));
        }
        QVERIFY(bench.show_widget());
        bench.log_.clear();

        for (int times = 0; times < 3; ++times) {
            bench.click_on(QStringLiteral("d7(0)"));
            bench.click_on(QStringLiteral("d7(0)"));
        }
        bench.click_on(QStringLiteral("d7(0)"));
        QVERIFY(image_of(bench, QStringLiteral("d7(0)")) ==
                as_rgb32(QStringLiteral(":/int_on.dib")));
        QCOMPARE(bench.control(QStringLiteral("d7(0)"))->size(), QSize(30, 48));
        bench.click_on(QStringLiteral("d7(0)"));
        QVERIFY(image_of(bench, QStringLiteral("d7(0)")) == image_off());

        const std::string errors = bench.errors.str();
        QCOMPARE(static_cast<int>(std::count(errors.begin(), errors.end(), '\n')), 1);
        QVERIFY2(errors.find(QFile::encodeName(file).toStdString() + " : " +
                             reason.toStdString()) != std::string::npos,
                 errors.c_str());
        QCOMPARE(bench.log_.size(), 8U);
    }

    // The picture file is named by the bytes of the folder's name, whatever they are: a folder
    // whose name is not valid UTF-8 still gives its own pictures.
    void switchPictureInAFolderOfAnyName() {
        QTemporaryDir parent;
        QVERIFY(parent.isValid());
        const std::string folder =
            QFile::encodeName(parent.path()).toStdString() + "/images-\xE9\xFF";
        QCOMPARE(::mkdir(folder.c_str(), 0700), 0);
        // QTemporaryDir cannot name what lies inside: removed by its bytes.
        const std::unique_ptr<const std::string, void (*)(const std::string*)> cleanup_(
            &folder, [](const std::string* d) {
                ::unlink((*d + "/int_on.dib").c_str());
                ::rmdir(d->c_str());
            });
        const QByteArray bmp = bmp_bytes(image_on());
        {
            std::ofstream file(folder + "/int_on.dib", std::ios::binary);
            file.write(bmp.constData(), bmp.size());
            QVERIFY(file.good());
        }
        std::ostringstream errors;
        panneau::ui::SwitchImages images(errors);
        QVERIFY(as_rgb32(images.load(folder + "/int_on.dib", 1)) == image_on());
        QCOMPARE(errors.str(), std::string());
    }
};

}  // namespace panneau_test

int main(int argc, char** argv) {
    return panneau_test::run_tests<panneau_test::FailuresTest>(argc, argv);
}

#include "failures_test.moc"
