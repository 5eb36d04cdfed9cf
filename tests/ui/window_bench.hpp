#pragma once

// The window on the recording stand-ins: one real `Form1`, shown on the offscreen platform, with
// the log_ of every call it makes, its error stream and a folder of switch pictures of its own.
// Mouse events go through the window system (QTEST_QPA_MOUSE_HANDLING), so a click lands on
// whatever widget lies at that point and a release follows Qt's implicit grab.

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QImageReader>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QRadioButton>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "main_window.hpp"
#include "port_devices.hpp"
#include "recording_stand_ins.hpp"
#include "widgets.hpp"

namespace panneau_test {

// The program's own look: Fusion and an 8-point "DejaVu Sans Condensed".
inline void set_appearance() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans Condensed"), 8));
}

// Runs one Qt Test class in an application with the program's look.
template <typename Tests>
int run_tests(int argc, char** argv) {
    QApplication app(argc, argv);
    set_appearance();
    Tests tests;
    return QTest::qExec(&tests, argc, argv);
}

// A 30 x 48 switch picture in one colour, with a black corner so it is not blank.
inline QImage test_image(QColor backdrop) {
    QImage image(30, 48, QImage::Format_RGB32);
    image.fill(backdrop);
    QPainter p(&image);
    p.fillRect(0, 0, 5, 5, Qt::black);
    return image;
}

inline QImage as_rgb32(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_RGB32);
}

// A picture file read by its content: a ".dib" name tells Qt nothing of its format.
inline QImage as_rgb32(const QString& file) {
    QImageReader reader_end(file);
    reader_end.setDecideFormatFromContent(true);
    return reader_end.read().convertToFormat(QImage::Format_RGB32);
}

// The two switch picture files of the test folder: distinct from each other and from the built-in
// pictures.
inline QImage image_on() {
    return test_image(QColor(200, 40, 40));
}
inline QImage image_off() {
    return test_image(QColor(40, 40, 200));
}

// Every message box shown while it lives: what it said, then a click on its button.
class BoxWatcher final : public QObject {
public:
    struct Box {
        QString title_;
        QString text_;
        QMessageBox::Icon icon_file = QMessageBox::NoIcon;
        int buttons = 0;
        QMessageBox::StandardButtons standards;
        bool active_modal = false;
    };

    BoxWatcher() { qApp->installEventFilter(this); }
    ~BoxWatcher() override { qApp->removeEventFilter(this); }
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;

    const std::vector<Box>& boxes() const { return boxes_; }

protected:
    bool eventFilter(QObject* object, QEvent* occurrence) override {
        auto* box = qobject_cast<QMessageBox*>(object);
        if (box != nullptr && occurrence->type() == QEvent::Show) {
            QPointer<QMessageBox> guard(box);
            // Once the box runs its own loop: note what it shows, then close it with its button.
            QTimer::singleShot(0, this, [this, guard] {
                if (guard.isNull()) {
                    return;
                }
                boxes_.push_back({guard->windowTitle(), guard->text(), guard->icon(),
                                  static_cast<int>(guard->buttons().size()),
                                  guard->standardButtons(),
                                  QApplication::activeModalWidget() == guard.data()});
                if (!guard->buttons().isEmpty()) {
                    guard->buttons().constFirst()->click();
                }
            });
        }
        return QObject::eventFilter(object, occurrence);
    }

private:
    std::vector<Box> boxes_;
};

struct BenchOptions {
    // The serial device reports PortOpen true before the window loads.
    bool port_already_open = false;
    // The pictures the folder holds: "int_on.dib" and "int_off.dib" by default.
    QStringList images{QStringLiteral("int_on.dib"), QStringLiteral("int_off.dib")};
    // Another port-access backend instead of the recording one.
    panneau::PortAccess* access = nullptr;
    // What the window is told stands behind its port choices (the program's default when unset).
    std::optional<panneau::ui::PortDescription> description{};
    // The device behind each port button, chosen from its context menu (the kernel's drivers).
    panneau::ui::PortDevices* devices = nullptr;
};

class WindowBench {
public:
    explicit WindowBench(const BenchOptions& options = {}) {
        QVERIFY2(folder_.isValid(), "temporary folder");
        for (const QString& name : options.images) {
            const QImage image = name == QStringLiteral("int_on.dib") ? image_on() : image_off();
            QVERIFY(image.save(folder_.filePath(name), "BMP"));
        }
        auto unit = std::make_unique<RecordingSerialDevice>(log_);
        unit->opened = options.port_already_open;
        MSComm1 = unit.get();
        Form1 = std::make_unique<panneau::ui::MainWindow>(
            std::move(unit), options.access != nullptr ? *options.access : access,
            QDir::toNativeSeparators(folder_.path()).toStdString(), errors,
            options.description.value_or(panneau::ui::describe_ports(panneau::ui::Backend::bench)),
            options.devices);
    }

    // Shows the window and waits until it can take events.
    bool show_widget() {
        Form1->show();
        return QTest::qWaitForWindowExposed(Form1.get());
    }

    template <typename T = QWidget>
    T* control(const QString& name) const {
        if (name == QStringLiteral("Form1")) {
            return qobject_cast<T*>(Form1.get());
        }
        T* found = Form1->findChild<T*>(name);
        if (found == nullptr) {
            qWarning("no control named %s", qPrintable(name));
        }
        return found;
    }

    // A click of the left button at the middle of a control, or at `point` in its coordinates.
    void click_on(const QString& name, QPoint point = QPoint()) const {
        QWidget* w = control(name);
        QVERIFY2(w != nullptr, qPrintable(name));
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, point);
    }

    Log log_;
    RecordingPortAccess access{log_};
    RecordingSerialDevice* MSComm1 = nullptr;
    std::ostringstream errors;
    std::unique_ptr<panneau::ui::MainWindow> Form1;

    QString folder() const { return folder_.path(); }

private:
    QTemporaryDir folder_;
};

// What the window shows: every lamp's colour, every switch's picture, every option's choice.
struct Snapshot {
    std::map<QString, panneau::Colour> lamps;
    std::map<QString, QImage> images;
    std::map<QString, bool> options;

    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

inline Snapshot snapshot(const panneau::ui::MainWindow& Form1) {
    Snapshot i;
    for (const auto* lamp_ : Form1.findChildren<panneau::ui::Lamp*>()) {
        i.lamps[lamp_->objectName()] = lamp_->colour();
    }
    for (const auto* inter_row : Form1.findChildren<panneau::ui::Switch*>()) {
        i.images[inter_row->objectName()] = as_rgb32(inter_row->image());
    }
    for (const auto* option : Form1.findChildren<QRadioButton*>()) {
        i.options[option->objectName()] = option->isChecked();
    }
    return i;
}

inline std::string log_text(const Log& log_) {
    std::ostringstream os;
    for (const Call& a : log_) {
        PrintTo(a, &os);
        os << "; ";
    }
    return os.str();
}

// Compares two journals and shows both, call by call, when they differ.
#define COMPARER_JOURNAL(obtained, wanted) \
    QVERIFY2((obtained) == (wanted),       \
             ("\n   got: " + log_text(obtained) + "\nwanted: " + log_text(wanted)).c_str())

}  // namespace panneau_test
