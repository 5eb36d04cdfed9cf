// « Vérifier le câblage... » in the window on the bench: the entry of both "Acquisition" menus,
// the dialog's choices, the check with its diagram and report, the outputs put back as the
// switches show them, and a port that fails.

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include <functional>

#include "live_follow.hpp"
#include "port_access_stand_in.hpp"
#include "simulated_bench.hpp"
#include "window_bench.hpp"
#include "wiring_dialog.hpp"

namespace panneau_test {
namespace {

QAction* wiring_entry(QPushButton* button) {
    for (QAction* a : panneau::ui::acquisition_menu(button)->actions()) {
        if (a->text() == QStringLiteral("Vérifier le câblage...")) {
            return a;
        }
    }
    return nullptr;
}

// Triggers the entry of `button`, then runs `inside` on the dialog it opens, then closes it.
void with_dialog(QPushButton* button,
                 const std::function<void(panneau::ui::WiringDialog*)>& inside) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<panneau::ui::WiringDialog*>(QApplication::activeModalWidget());
        if (dialog != nullptr) {
            seen = true;
            inside(dialog);
            dialog->reject();
        }
    });
    QAction* entry = wiring_entry(button);
    QVERIFY(entry != nullptr);
    entry->trigger();
    QVERIFY2(seen, "no dialog");
}

QStringList items(const QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i) {
        texts << box->itemData(i).toString();
    }
    return texts;
}

// Every call fails: the port cannot be used.
class Unusable final : public PortAccessStandIn {
protected:
    std::int16_t answer(panneau::PortCall call, std::int16_t address, std::uint8_t) override {
        throw panneau::PortAccessError(
            panneau::Failure{.kind = panneau::FailureKind::absent,
                             .call = call,
                             .address = address,
                             .device = "/nonexistent/panneau-ports-test/ttyUSB7",
                             .errnum = ENODEV});
    }
};

}  // namespace

class WiringDialogTest final : public QObject {
    Q_OBJECT

private slots:
    // The second port's list offers the other ports of the kind; the plugs, those that fit one
    // port or a cable.
    void choices() {
        WindowBench bench;
        QVERIFY(bench.show_widget());
        with_dialog(bench.control<QPushButton>(QStringLiteral("Command2")), [](auto* dialog) {
            const auto boxes = dialog->template findChildren<QComboBox*>();
            QCOMPARE(boxes.size(), 2);
            QCOMPARE(boxes[0]->count(), 3);
            QCOMPARE(boxes[0]->itemText(1), QStringLiteral("LPT2"));
            QCOMPARE(items(boxes[1]), (QStringList{"", "parallel-loop-a", "parallel-loop-b"}));
            boxes[0]->setCurrentIndex(1);
            QCOMPARE(items(boxes[1]), (QStringList{"", "laplink"}));
        });
    }

    // On the bench, with DTR switched on: the cable found as it is, the diagram drawn, and
    // COM1's outputs back as the switches show them (COM2's, which no switch stands for, off).
    void checksACable() {
        panneau::SimulatedBench plugs;
        plugs.mount(*panneau::plug_named("null-modem-full"));
        panneau::BenchPortAccess access(plugs);
        WindowBench bench({.access = &access});
        QVERIFY(bench.show_widget());
        bench.click_on(QStringLiteral("Inter1(0)"));
        QCOMPARE(plugs.read_from(0x3FC), 0x01);
        with_dialog(bench.control<QPushButton>(QStringLiteral("Command1")), [&](auto* dialog) {
            const auto boxes = dialog->template findChildren<QComboBox*>();
            boxes[0]->setCurrentIndex(1);  // COM2
            boxes[1]->setCurrentIndex(items(boxes[1]).indexOf("null-modem-full"));
            QVERIFY(dialog->start());
            QCoreApplication::processEvents();
            const QString report = dialog->template findChild<QPlainTextEdit*>()->toPlainText();
            QVERIFY2(report.contains(QStringLiteral("Conforme à la fiche null-modem-full.")),
                     qPrintable(report));
            QVERIFY(report.contains(
                QStringLiteral("com1.DTR (broche 4) -> com2.DSR (broche 6) : même niveau")));
            QVERIFY(report.contains(
                QStringLiteral("Sorties de com1 : remises comme avant la vérification.")));
            bool drawn = false;
            for (const QLabel* label : dialog->template findChildren<QLabel*>()) {
                drawn = drawn || !label->pixmap().isNull();
            }
            QVERIFY(drawn);
        });
        QCOMPARE(plugs.read_from(0x3FC), 0x01);
        QCOMPARE(plugs.read_from(0x2FC), 0x00);
    }

    void tellsAPortThatFails() {
        Unusable access;
        WindowBench bench({.access = &access});
        QVERIFY(bench.show_widget());
        with_dialog(bench.control<QPushButton>(QStringLiteral("Command1")), [](auto* dialog) {
            QVERIFY(dialog->start());
            QCoreApplication::processEvents();
            const QString report = dialog->template findChild<QPlainTextEdit*>()->toPlainText();
            QVERIFY2(report.contains(QStringLiteral("/nonexistent/panneau-ports-test/ttyUSB7")),
                     qPrintable(report));
            // It can be tried again.
            bool again = false;
            for (const QPushButton* b : dialog->template findChildren<QPushButton*>()) {
                again = again || (b->text() == QStringLiteral("Vérifier") && b->isEnabled());
            }
            QVERIFY(again);
        });
    }
};

}  // namespace panneau_test

int main(int argc, char** argv) {
    return panneau_test::run_tests<panneau_test::WiringDialogTest>(argc, argv);
}
#include "wiring_dialog_test.moc"
