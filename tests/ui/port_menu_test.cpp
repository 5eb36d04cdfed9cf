// Choosing the device behind a port button from the window: the context menu of each of the six
// buttons (right click, menu key, Shift+F10), « Autre... », the refusal of a console, the tooltip
// and the one message of a button with no device. The backends are stood in for by the `apply`
// record: a choice writes nothing to any port.

#include <QInputDialog>
#include <QMenu>

#include <functional>

#include "port_devices.hpp"
#include "window_bench.hpp"

namespace panneau_test {
namespace {

using panneau::ui::DeviceOffer;
using panneau::ui::PortDevices;

// One record per call of the apply callback; the defaulted == compares all three fields, so a test
// fails if the port kind, the index or the path differs.
struct Applied {
    bool serial;
    std::size_t index;
    std::string path;
    friend bool operator==(const Applied&, const Applied&) = default;
};

// Runs `act` on the next popup menu or modal dialog of type T once it is shown.
template <typename T>
void when_shown(QObject* context, std::function<void(T*)> act) {
    // Polls every 10 ms and reschedules itself until a visible T is active, because the menu's or
    // dialog's exec blocks the caller; this timer runs inside that nested event loop. Menus are
    // looked for among popups, everything else among modal widgets. Tying the timer to `context`
    // stops the polling once that object is destroyed; until then, a T that never appears keeps it
    // polling.
    QTimer::singleShot(10, context, [context, act] {
        QWidget* w = std::is_same_v<T, QMenu> ? QApplication::activePopupWidget()
                                              : QApplication::activeModalWidget();
        if (auto* t = qobject_cast<T*>(w); t != nullptr && t->isVisible()) {
            act(t);
        } else {
            when_shown<T>(context, act);
        }
    });
}

struct Seen {
    QStringList texts;
    QStringList checked;
};

Seen seen_in(QMenu* menu) {
    Seen s;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator()) {
            continue;
        }
        // A disabled entry gets " [off]" appended, so comparing the texts also catches an entry
        // that is shown but greyed out.
        s.texts << a->text() + (a->isEnabled() ? QString() : QStringLiteral(" [off]"));
        if (a->isChecked()) {
            s.checked << a->text();
        }
    }
    return s;
}

// Chooses the entry of `menu` whose text starts with `start`, as the keyboard does; Escape when
// `start` is empty.
void pick(QMenu* menu, const QString& start) {
    if (start.isEmpty()) {
        QTest::keyClick(menu, Qt::Key_Escape);
        return;
    }
    for (QAction* a : menu->actions()) {
        if (a->text().startsWith(start)) {
            // Making the entry active and pressing Return triggers it through the menu's own
            // keyboard path, not by calling trigger() directly.
            menu->setActiveAction(a);
            QTest::keyClick(menu, Qt::Key_Return);
            return;
        }
    }
    // Escape comes before QFAIL so that the menu's event loop ends; otherwise the test would stay
    // blocked in exec. QFAIL only returns from pick.
    QTest::keyClick(menu, Qt::Key_Escape);
    QFAIL(qPrintable(QStringLiteral("no entry %1").arg(start)));
}

}  // namespace

class PortMenuTest final : public QObject {
    Q_OBJECT

    std::unique_ptr<WindowBench> bench;
    std::unique_ptr<PortDevices> devices;
    std::vector<Applied> applied;

    // The index in the returned array is the port index the apply record expects: Option1..3 for
    // serial ports 0..2, Option5..7 for parallel ports 0..2.
    std::array<QRadioButton*, 3> buttons(bool serial) const {
        const auto b = [this](const char* n) {
            return bench->control<QRadioButton>(QString::fromLatin1(n));
        };
        return serial ? std::array{b("Option1"), b("Option2"), b("Option3")}
                      : std::array{b("Option5"), b("Option6"), b("Option7")};
    }

    // Opens the context menu of `button` the way `how` says; `act` runs on it.
    void open_menu(QRadioButton* button, const QString& how, std::function<void(QMenu*)> act) {
        // The watcher must be armed before the click or key, because the menu may already be
        // running its blocking exec when that call returns.
        when_shown<QMenu>(this, std::move(act));
        if (how == QStringLiteral("right click")) {
            QTest::mouseClick(button, Qt::RightButton);
        } else {
            // Focus first, so that the menu key or Shift+F10 reaches this button and not whichever
            // widget held focus.
            button->setFocus();
            QTest::keyClick(button, how == QStringLiteral("menu key") ? Qt::Key_Menu : Qt::Key_F10,
                            how == QStringLiteral("menu key") ? Qt::NoModifier : Qt::ShiftModifier);
        }
    }

private slots:
    void init() {
        applied.clear();
        // Only serial port 0 and parallel port 0 start with a device; the other four are empty.
        // The offer callback lists the found devices per kind, and the apply callback appends to
        // `applied`. The third callback names only /dev/ttyS0, the path the console test expects
        // to be refused.
        devices = std::make_unique<PortDevices>(
            std::array<std::string, 3>{"/dev/serial/by-id/usb-A", "", ""},
            std::array<std::string, 3>{"/dev/parport0", "", ""},
            [](bool serial) {
                return serial
                           ? std::vector<DeviceOffer>{{"/dev/ttyS1", QStringLiteral("UART 16550A")},
                                                      {"/dev/serial/by-id/usb-A",
                                                       QStringLiteral("adaptateur USB A")}}
                           : std::vector<DeviceOffer>{
                                 {"/dev/parport0", QStringLiteral("port parallèle")}};
            },
            [this](bool serial, std::size_t i, const std::string& p) {
                applied.push_back({serial, i, p});
            },
            [](const std::string& p) { return p == "/dev/ttyS0" ? std::string("ttyS0") : ""; },
            nullptr);
        BenchOptions options;
        options.devices = devices.get();
        bench = std::make_unique<WindowBench>(options);
        QVERIFY(bench->show_widget());
    }
    void cleanup() {
        bench.reset();
        devices.reset();
    }

    void menuListsFoundDevicesWithTheCurrentOneCheckedAndChoosingWritesNothing_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("right click") << QStringLiteral("right click");
        QTest::newRow("menu key") << QStringLiteral("menu key");
        QTest::newRow("Shift+F10") << QStringLiteral("Shift+F10");
    }
    void menuListsFoundDevicesWithTheCurrentOneCheckedAndChoosingWritesNothing() {
        QFETCH(QString, how);
        // The bench log size is taken now, so the end can check that choosing a device added no
        // call to the ports.
        const std::size_t journal_at_start = bench->log_.size();
        QRadioButton* Option2 = buttons(true)[1];
        QCOMPARE(Option2->toolTip(),
                 QStringLiteral("Port série : aucun périphérique trouvé pour « Com 2 » ; clic "
                                "droit pour en choisir un"));
        Seen first;
        open_menu(buttons(true)[0], how, [&](QMenu* m) {
            first = seen_in(m);
            // An empty start presses Escape, so the first menu closes without a choice and
            // `applied` stays empty.
            pick(m, {});
        });
        // QTRY waits because `first` is filled from the timer callback, which may run after
        // open_menu returns.
        QTRY_VERIFY(!first.texts.isEmpty());
        QCOMPARE(first.texts,
                 (QStringList{QStringLiteral("/dev/ttyS1 : UART 16550A"),
                              QStringLiteral("/dev/serial/by-id/usb-A : adaptateur USB A"),
                              QStringLiteral("Autre...")}));
        QCOMPARE(first.checked,
                 QStringList{QStringLiteral("/dev/serial/by-id/usb-A : adaptateur USB A")});

        Seen second;
        open_menu(Option2, how, [&](QMenu* m) {
            second = seen_in(m);
            pick(m, QStringLiteral("/dev/ttyS1"));
        });
        // Option2 is serial index 1, and it had no device, so nothing in its menu is checked and
        // the choice is recorded as {true, 1, "/dev/ttyS1"}.
        QTRY_COMPARE(applied, (std::vector<Applied>{{true, 1, "/dev/ttyS1"}}));
        QVERIFY(second.checked.isEmpty());
        QCOMPARE(devices->device(true, 1), std::string("/dev/ttyS1"));
        QCOMPARE(Option2->toolTip(),
                 QStringLiteral("Port série /dev/ttyS1 ; clic droit pour en choisir un autre"));
        QVERIFY2(bench->log_.size() == journal_at_start, "no call to the ports");
        // Choosing a device only sets the port's device; it does not select the radio button.
        QVERIFY(!Option2->isChecked());  // the menu does not choose the port
    }

    void otherTakesAnyPathButAConsole_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        QTest::newRow("a path of one's own") << QStringLiteral("/dev/pts/7") << true;
        QTest::newRow("the console") << QStringLiteral("/dev/ttyS0") << false;
    }
    void otherTakesAnyPathButAConsole() {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        BoxWatcher watcher;
        // The dialog handler is armed before the menu opens, because « Autre... » opens the input
        // dialog only after the menu closes.
        when_shown<QInputDialog>(this, [typed](QInputDialog* d) {
            d->setTextValue(typed);
            d->accept();
        });
        // The third parallel button, so the refusal message must name --lpt3.
        open_menu(buttons(false)[2], QStringLiteral("right click"),
                  [](QMenu* m) { pick(m, QStringLiteral("Autre")); });
        if (taken) {
            QTRY_COMPARE(applied, (std::vector<Applied>{{false, 2, typed.toStdString()}}));
            QVERIFY(watcher.boxes().empty());
        } else {
            QTRY_COMPARE(watcher.boxes().size(), std::size_t{1});
            QVERIFY(watcher.boxes()[0].text_.contains(QStringLiteral("--lpt3=/dev/ttyS0")));
            QVERIFY(applied.empty());
            // A refused path leaves the device of that port empty.
            QCOMPARE(devices->device(false, 2), std::string());
        }
    }

    void clickOnAButtonWithNoDeviceTellsItOnce() {
        BoxWatcher watcher;
        QRadioButton* Option3 = buttons(true)[2];
        QTest::mouseClick(Option3, Qt::LeftButton);
        QTRY_COMPARE(watcher.boxes().size(), std::size_t{1});
        QVERIFY(watcher.boxes()[0].text_.contains(QStringLiteral("« Com 3 »")));
        // The message does not block the choice: the button is still checked.
        QVERIFY(Option3->isChecked());                        // the port is chosen all the same
        QTest::mouseClick(buttons(true)[0], Qt::LeftButton);  // has a device: says nothing
        QTest::mouseClick(Option3, Qt::LeftButton);
        // The wait gives a second message time to appear before the count is checked again.
        QTest::qWait(50);
        QCOMPARE(watcher.boxes().size(), std::size_t{1});
    }
};

}  // namespace panneau_test

int main(int argc, char** argv) {
    return panneau_test::run_tests<panneau_test::PortMenuTest>(argc, argv);
}

#include "port_menu_test.moc"
