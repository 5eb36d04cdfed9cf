// What a screen reader learns of the window through Qt's accessibility interfaces, after real
// clicks: each switch a check box named after its line, checked while on; each lamp named after its
// line and saying whether it is lit; the buttons, options and pictures saying what they are for.

#include <QAccessible>

#include <tuple>
#include <utility>
#include <vector>

#include "window_bench.hpp"

namespace panneau_test {
namespace {

QAccessibleInterface* interface_of(const WindowBench& bench, const QString& name) {
    QWidget* w = bench.control(name);
    return w == nullptr ? nullptr : QAccessible::queryAccessibleInterface(w);
}

}  // namespace

class AccessibilityTest final : public QObject {
    Q_OBJECT

private slots:
    // Every switch: what Qt makes of a checkable button (a check box), named after its line;
    // unchecked at start, checked after one click, unchecked after the next; never pressed.
    void switches_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        const std::vector<std::pair<const char*, const char*>> switches_{
            {"Inter1(0)", "DTR"},     {"Inter1(1)", "RTS"},
            {"inter3(0)", "STROBE*"}, {"inter3(1)", "AUTO FEED*"},
            {"inter3(2)", "INIT"},    {"inter3(3)", "SELECT IN*"},
            {"d7(0)", "D0"},          {"d7(3)", "D3"},
            {"d7(7)", "D7"}};
        for (const auto& [control, name] : switches_) {
            QTest::newRow(name) << QString::fromLatin1(control) << QString::fromLatin1(name);
        }
    }
    void switches() {
        QFETCH(QString, control);
        QFETCH(QString, name);
        WindowBench bench;
        QVERIFY(bench.show_widget());
        QAccessibleInterface* iface = interface_of(bench, control);
        QVERIFY(iface != nullptr);
        QCOMPARE(iface->role(), QAccessible::CheckBox);
        QCOMPARE(iface->text(QAccessible::Name), name);
        const auto check_state = [iface](bool coche) {
            const QAccessible::State etat = iface->state();
            QVERIFY(etat.checkable);
            QCOMPARE(bool(etat.checked), coche);
            QVERIFY(!etat.pressed);
        };
        check_state(false);
        bench.click_on(control);
        check_state(true);
        bench.click_on(control);
        check_state(false);
    }

    // Every lamp: its line's name, then "allumée" or "éteinte"; grey at start, then what the
    // acquisition read: CTS and RI lit (lines at 0), ERROR to ACK lit and BUSY* not (status 0x78).
    void lamps_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("acquisition");
        QTest::addColumn<QString>("name");
        const std::vector<std::tuple<const char*, const char*, const char*>> lamps_{
            {"Shape2(0)", "Command1", "CTS allumée"}, {"Shape2(1)", "Command1", "DSR éteinte"},
            {"Shape2(2)", "Command1", "RI allumée"},  {"Shape2(3)", "Command1", "DCD éteinte"},
            {"led1(3)", "Command2", "ERROR allumée"}, {"led1(4)", "Command2", "SELECT allumée"},
            {"led1(5)", "Command2", "PAPER allumée"}, {"led1(6)", "Command2", "ACK allumée"},
            {"led1(7)", "Command2", "BUSY* éteinte"}};
        for (const auto& [control, acquisition, name] : lamps_) {
            QTest::newRow(name) << QString::fromLatin1(control) << QString::fromLatin1(acquisition)
                                << QString::fromUtf8(name);
        }
    }
    void lamps() {
        QFETCH(QString, control);
        QFETCH(QString, acquisition);
        QFETCH(QString, name);
        WindowBench bench;
        QVERIFY(bench.show_widget());
        bench.access.line_replies = {0, 1, 0, 1};
        bench.access.input_reply = 0x78;
        QAccessibleInterface* iface = interface_of(bench, control);
        QVERIFY(iface != nullptr);
        QCOMPARE(iface->role(), QAccessible::Graphic);
        const QString line_ = name.section(QLatin1Char(' '), 0, 0);
        QCOMPARE(iface->text(QAccessible::Name), line_ + QStringLiteral(" éteinte"));
        bench.click_on(acquisition);
        QCOMPARE(iface->text(QAccessible::Name), name);
    }

    // The controls that already speak (buttons, options, the pin-out view) say which port or what
    // picture they are about.
    void namedControls_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QAccessible::Role>("role");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("in_description");
        QTest::newRow("serial Acquisition")
            << "Command1" << QAccessible::Button << "Acquisition du port série"
            << "CTS, DSR, RI et DCD";
        QTest::newRow("parallel Acquisition")
            << "Command2" << QAccessible::Button << "Acquisition du port parallèle"
            << "ERROR, SELECT, PAPER, ACK et BUSY*";
        QTest::newRow("Com1") << "Option1" << QAccessible::RadioButton << "Port série COM1"
                              << "";
        QTest::newRow("Com 2") << "Option2" << QAccessible::RadioButton << "Port série COM2"
                               << "";
        QTest::newRow("Com 3") << "Option3" << QAccessible::RadioButton << "Port série COM3"
                               << "";
        QTest::newRow("LPT1") << "Option5" << QAccessible::RadioButton << "Port parallèle LPT1"
                              << "";
        QTest::newRow("LPT3") << "Option7" << QAccessible::RadioButton << "Port parallèle LPT3"
                              << "";
        QTest::newRow("Brochage des ports")
            << "Command3" << QAccessible::Button << "Brochage des ports"
            << "connecteurs série et";
        QTest::newRow("serial pin-out")
            << "Image1" << QAccessible::Graphic << "Brochage du port série"
            << "9 broches mâle : 1 DCD";
        QTest::newRow("parallel pin-out")
            << "Image2" << QAccessible::Graphic << "Brochage du port parallèle"
            << "17 SELECT, 18 à 25 GND";
    }
    void namedControls() {
        QFETCH(QString, control);
        QFETCH(QAccessible::Role, role);
        QFETCH(QString, name);
        QFETCH(QString, in_description);
        WindowBench bench;
        QVERIFY(bench.show_widget());
        bench.click_on(
            QStringLiteral("Command3"));  // the pictures can be seen only once it is open
        QAccessibleInterface* iface = interface_of(bench, control);
        QVERIFY(iface != nullptr);
        QCOMPARE(iface->role(), role);
        QCOMPARE(iface->text(QAccessible::Name).trimmed(), name);
        QVERIFY2(iface->text(QAccessible::Description).contains(in_description),
                 qPrintable(iface->text(QAccessible::Description)));
        QVERIFY(!iface->state().invisible);
    }

    // The outline rectangles are drawing only: no name a screen reader would read out (Qt would
    // otherwise lend each the title of its frame).
    void outlinesAreNameless() {
        WindowBench bench;
        QVERIFY(bench.show_widget());
        for (int i = 0; i <= 6; ++i) {
            const QString name = QStringLiteral("Shape1(%1)").arg(i);
            QAccessibleInterface* iface = interface_of(bench, name);
            QVERIFY2(iface != nullptr, qPrintable(name));
            QVERIFY2(iface->text(QAccessible::Name).isEmpty(), qPrintable(name));
        }
    }
};

}  // namespace panneau_test

int main(int argc, char** argv) {
    return panneau_test::run_tests<panneau_test::AccessibilityTest>(argc, argv);
}

#include "accessibility_test.moc"
