// The wiring check as the command line runs it: its options, the question asked before a real
// port moves, the exit statuses, the JSON read back, the outputs put back and the diagram.

#include <QtTest>

#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <cstdio>
#include <optional>
#include <string>

#include "port_access_stand_in.hpp"
#include "simulated_bench.hpp"
#include "wiring_command.hpp"
#include "wiring_diagram.hpp"

namespace panneau_test {
namespace {

using panneau::ConnectorKind;
using panneau::ui::WiringOptions;

// The bench, counting the writes; optionally failing every call.
class CountingBench final : public PortAccessStandIn {
public:
    // The simulated bench that every call is passed on to, unless failing is set; tests mount
    // plugs on it and read and write its addresses directly.
    panneau::SimulatedBench bench;
    // Counts only SORTIE calls, and reads are not counted, so confirmation can tell whether a
    // refused run left every output untouched.
    int writes = 0;
    // When set, every call throws a PortAccessError naming a device path; exitStatuses expects
    // that path on the error stream, status 2 and an empty output stream.
    bool failing = false;

protected:
    // The throw comes before the counting, so a failing bench never counts a write; otherwise
    // SORTIE calls are counted and each call goes to the bench through access_.
    std::int16_t answer(panneau::PortCall call, std::int16_t address, std::uint8_t value) override {
        if (failing) {
            throw panneau::PortAccessError(
                panneau::Failure{.kind = panneau::FailureKind::absent,
                                 .call = call,
                                 .address = address,
                                 .device = "/nonexistent/panneau-ports-test/ttyUSB9",
                                 .errnum = ENODEV});
        }
        writes += call == panneau::PortCall::SORTIE ? 1 : 0;
        return pass_on(access_, call, address, value);
    }

private:
    // Declared after bench, so bench is already built when access_ is constructed from it; moving
    // this field above bench would hand access_ an unconstructed bench.
    panneau::BenchPortAccess access_{bench};
};

// What a run wrote on its two streams, and its status.
struct Run {
    // Stays -1 only if run_wiring_check was never called; run always overwrites it.
    int status = -1;
    QByteArray output;
    QByteArray errors;
    // How many times the confirmation callback was called, whatever it replied.
    int questions = 0;
};

// Rewinds first because the run left the position at the end of what it wrote, then reads in
// 4096-byte chunks until fread returns 0. It closes the file, so a stream can be read only once; a
// std::tmpfile is removed when closed.
QByteArray contents(std::FILE* f) {
    std::rewind(f);
    QByteArray all;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        all.append(buffer, static_cast<qsizetype>(n));
    }
    std::fclose(f);
    return all;
}

// Gives the run two temporary files as its output and error streams and a confirmation callback
// that counts each question and always returns reply; a nullopt reply is what the "no terminal"
// row uses. An empty known function is passed on unchanged.
Run run(const WiringOptions& options, CountingBench& access, bool real_port,
        std::optional<std::string> reply = std::nullopt,
        std::function<std::optional<std::uint8_t>(std::int16_t)> known = {}) {
    Run r;
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    r.status = panneau::ui::run_wiring_check(
        options, access, real_port, known,
        [&r, reply](const std::string&) {
            ++r.questions;
            return reply;
        },
        out, err);
    r.output = contents(out);
    r.errors = contents(err);
    return r;
}

// Sets settle_ms to 0; every other option keeps its default, so json is off and yes is false
// unless a test sets them.
WiringOptions options_for(std::vector<panneau::CheckedPort> ports,
                          std::optional<std::string> expect = std::nullopt) {
    WiringOptions o;
    o.ports = std::move(ports);
    o.expect = std::move(expect);
    o.settle_ms = 0;
    return o;
}

// A port is its connector kind and a zero-based index, so com1 is serial 0 and lpt2 is parallel 1.
const panneau::CheckedPort com1{ConnectorKind::serial, 0};
const panneau::CheckedPort com2{ConnectorKind::serial, 1};
const panneau::CheckedPort lpt1{ConnectorKind::parallel, 0};
const panneau::CheckedPort lpt2{ConnectorKind::parallel, 1};

}  // namespace

class WiringCommandTest final : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the six option values in the column order noted here, an empty string meaning
    // the option was not given, and a fragment the error message must contain; the "fine" row
    // expects no message at all.
    void usageErrors_data() {
        QTest::addColumn<QStringList>("values");  // check, expect, format, diagram, settle, plug
        QTest::addColumn<QString>("problem");
        QTest::newRow("no such port") << QStringList{"com4", "", "", "", "", ""} << "port inconnu";
        QTest::newRow("three ports")
            << QStringList{"com1,com2,com3", "", "", "", "", ""} << "un port, ou les deux";
        QTest::newRow("serial and parallel")
            << QStringList{"com1,lpt1", "", "", "", "", ""} << "deux ports série ou";
        QTest::newRow("same port twice")
            << QStringList{"lpt2,lpt2", "", "", "", "", ""} << "deux ports différents";
        QTest::newRow("no such plug")
            << QStringList{"com1", "null-modem", "", "", "", ""} << "fiche inconnue";
        QTest::newRow("a cable on one port")
            << QStringList{"com1", "null-modem-full", "", "", "", ""} << "nommez ses deux ports";
        QTest::newRow("a parallel plug on serial ports")
            << QStringList{"com1,com2", "laplink", "", "", "", ""} << "ne va pas sur un port série";
        QTest::newRow("bad format") << QStringList{"com1", "", "xml", "", "", ""} << "text ou json";
        QTest::newRow("bad diagram")
            << QStringList{"com1", "", "", "c.jpg", "", ""} << "un fichier .svg ou .png";
        QTest::newRow("bad settle") << QStringList{"com1", "", "", "", "-3", ""} << "--settle";
        QTest::newRow("expect alone")
            << QStringList{"", "serial-loop-a", "", "", "", ""} << "ne va qu'avec --check-wiring";
        QTest::newRow("no such bench plug")
            << QStringList{"", "", "", "", "", "loop"} << "--bench-plug";
        QTest::newRow("fine") << QStringList{"lpt1,lpt2", "laplink", "json",
                                             "c.svg",     "5",       "laplink"}
                              << "";
    }
    void usageErrors() {
        QFETCH(QStringList, values);
        QFETCH(QString, problem);
        // Turns an empty cell into an absent option, so no row can pass an empty string as a
        // value.
        const auto given = [&values](int i) {
            return values[i].isEmpty() ? std::nullopt : std::optional<QString>(values[i]);
        };
        WiringOptions o;
        const QString said = panneau::ui::read_wiring_options(
            given(0), given(1), given(2), given(3), false, given(4), false, given(5), o);
        // For the valid row, checks that the options were filled in: two parallel ports, JSON
        // output and a settle of 5.
        if (problem.isEmpty()) {
            QCOMPARE(said, QString());
            QCOMPARE(o.ports.size(), std::size_t{2});
            QVERIFY(o.json);
            QCOMPARE(o.settle_ms, std::optional<int>(5));
        } else {
            QVERIFY2(said.contains(problem), qPrintable(said));
        }
    }

    // 0: checked and matching; 1: not matching, each difference told; 2: the port failed.
    void exitStatuses() {
        // The same bench serves every run, and nothing is mounted on it: the bare bench matches
        // serial-loop-a and not serial-loop-b.
        CountingBench bench;
        QCOMPARE(run(options_for({com1}, "serial-loop-a"), bench, false).status, 0);
        const Run other = run(options_for({com1}, "serial-loop-b"), bench, false);
        QCOMPARE(other.status, 1);
        QVERIFY(other.output.contains("Non conforme à la fiche serial-loop-b"));
        // With no expected plug there is nothing to differ from, so a run that reads the port
        // succeeds with 0.
        QCOMPARE(run(options_for({com1}), bench, false).status, 0);
        // From here on each call throws, so the run stops with status 2 before writing any report.
        bench.failing = true;
        const Run failed = run(options_for({com1}, "serial-loop-a"), bench, false);
        QCOMPARE(failed.status, 2);
        QVERIFY2(failed.errors.contains("/nonexistent/panneau-ports-test/ttyUSB9"),
                 failed.errors.constData());
        QVERIFY(failed.output.isEmpty());
    }

    void jsonReadBack() {
        CountingBench bench;
        // With null-modem-full mounted across com1 and com2, the check finds six links, each
        // listed with both ends and a level, and eight inputs, each with a state such as linked or
        // stuck-low.
        bench.bench.mount(*panneau::plug_named("null-modem-full"));
        WiringOptions o = options_for({com1, com2}, "null-modem-full");
        o.json = true;
        const Run r = run(o, bench, false);
        QCOMPARE(r.status, 0);
        QJsonParseError error{};
        const QJsonObject json = QJsonDocument::fromJson(r.output, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(json["ports"].toArray(), (QJsonArray{"com1", "com2"}));
        const QJsonArray links = json["links"].toArray();
        QCOMPARE(links.size(), 6);
        QVERIFY(links.contains(
            QJsonObject{{"from", "com1.DTR"}, {"to", "com2.DSR"}, {"level", "same"}}));
        QVERIFY(links.contains(
            QJsonObject{{"from", "com2.RTS"}, {"to", "com1.CTS"}, {"level", "same"}}));
        const QJsonObject inputs = json["inputs"].toObject();
        QCOMPARE(inputs.size(), 8);
        QCOMPARE(inputs["com2.DSR"].toString(), "linked");
        QCOMPARE(inputs["com1.RI"].toString(), "stuck-low");
        QCOMPARE(json["expected"].toObject(),
                 (QJsonObject{
                     {"plug", "null-modem-full"}, {"match", true}, {"differences", QJsonArray{}}}));

        // A mismatch carries its differences, and no "expected" without --expect.
        o.expect = "null-modem-none";
        const QJsonObject other = QJsonDocument::fromJson(run(o, bench, false).output).object();
        QCOMPARE(other["expected"].toObject()["match"].toBool(), false);
        QCOMPARE(other["expected"].toObject()["differences"].toArray().size(), 6);
        // Without an expected plug the "expected" key is left out entirely, not written as null or
        // empty.
        o.expect.reset();
        QVERIFY(
            !QJsonDocument::fromJson(run(o, bench, false).output).object().contains("expected"));
    }

    // On a real port the check asks first: no terminal moves nothing (2), "no" moves nothing
    // (2), "o" checks; --yes asks nothing.
    void confirmation_data() {
        // A nullopt reply stands for no terminal; an empty reply and "n" both refuse; "o" accepts.
        // With --yes the callback is never called, so questions stays 0.
        QTest::addColumn<bool>("yes");
        QTest::addColumn<std::optional<std::string>>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("questions");
        QTest::newRow("no terminal") << false << std::optional<std::string>() << 2 << 1;
        QTest::newRow("answered no") << false << std::optional<std::string>("n") << 2 << 1;
        QTest::newRow("answered nothing") << false << std::optional<std::string>("") << 2 << 1;
        QTest::newRow("answered yes") << false << std::optional<std::string>("o") << 0 << 1;
        QTest::newRow("--yes") << true << std::optional<std::string>() << 0 << 0;
    }
    void confirmation() {
        QFETCH(bool, yes);
        QFETCH(std::optional<std::string>, reply);
        QFETCH(int, status);
        QFETCH(int, questions);
        CountingBench bench;
        WiringOptions o = options_for({com1});
        o.yes = yes;
        // Passing true for the real port is what makes the check ask before moving anything.
        const Run r = run(o, bench, true, reply);
        QCOMPARE(r.status, status);
        QCOMPARE(r.questions, questions);
        // Writes happen exactly when the run succeeds: a refusal must leave every output as it
        // was.
        QCOMPARE(bench.writes > 0, status == 0);
        if (status == 2) {
            QVERIFY2(r.errors.contains("aucune sortie n'a bougé"), r.errors.constData());
        }
    }

    void theQuestionNamesTheLines() {
        // The question lists, port by port, the output lines that will move: for lpt1 the eight
        // data lines and four control lines, for a serial port DTR and RTS.
        const std::string q = panneau::ui::wiring_warning({lpt1});
        QVERIFY(q.find("lpt1 : D0 D1 D2 D3 D4 D5 D6 D7 STROBE* AUTO FEED* INIT SELECT IN*") !=
                std::string::npos);
        QVERIFY(panneau::ui::wiring_warning({com1}).find("DTR ou RTS") != std::string::npos);
    }

    // Known outputs go back as they were; the others are set off, and the report says which.
    void outputsRestored() {
        CountingBench bench;
        // Both addresses are set before the run; known reports a value only for 0x3FC, so
        // afterwards 0x3FC is back at 0x02 and com1 is reported as restored, while 0x2FC drops to
        // 0x00 and com2 is reported as all set to 0.
        bench.bench.write_to(0x3FC, 0x02);
        bench.bench.write_to(0x2FC, 0x03);
        const Run r = run(options_for({com1, com2}), bench, false, std::nullopt,
                          [](std::int16_t address) -> std::optional<std::uint8_t> {
                              if (address == 0x3FC) {
                                  return 0x02;
                              }
                              return std::nullopt;
                          });
        QCOMPARE(r.status, 0);
        QCOMPARE(bench.bench.read_from(0x3FC), 0x02);
        QCOMPARE(bench.bench.read_from(0x2FC), 0x00);
        QVERIFY(r.output.contains("Sorties de com1 : remises comme avant la vérification."));
        QVERIFY(r.output.contains("Sorties de com2 : toutes mises à 0"));
    }

    // The diagram, written as SVG and as PNG, read back by Qt at the size it was drawn.
    void diagramReadable() {
        QTemporaryDir dir;
        CountingBench bench;
        // laplink with the ACK input of the port at index 1 stuck high, so the diagram has a
        // faulty input to draw.
        bench.bench.mount(panneau::with_faulty_input(*panneau::plug_named("laplink"),
                                                     {1, panneau::WireLine::ACK},
                                                     panneau::InputFault::stuck_high));
        // Calls check_wiring directly, with no settle delay, rather than through run_wiring_check,
        // since only the result is needed to draw the diagram.
        const auto result = panneau::check_wiring(bench, {lpt1, lpt2}, {.settle = {}});
        // The size the diagram is drawn at; the SVG viewBox and the decoded PNG must both match
        // it.
        const QSize size = panneau::ui::diagram_size(result);
        const QString svg = dir.filePath("cablage.svg");
        const QString png = dir.filePath("cablage.png");
        // An empty string means the write succeeded; the file extension decides between SVG and
        // PNG.
        QCOMPARE(panneau::ui::write_diagram(result, svg), QString());
        QCOMPARE(panneau::ui::write_diagram(result, png), QString());
        QSvgRenderer renderer(svg);
        QVERIFY(renderer.isValid());
        QCOMPARE(renderer.viewBox().size(), size);
        QImageReader reader(png);
        QCOMPARE(reader.format(), QByteArray("png"));
        const QImage image = reader.read();
        QCOMPARE(image.size(), size);
        // The absent subdirectory is never created, so the write fails and returns a non-empty
        // message.
        QVERIFY(!panneau::ui::write_diagram(result, dir.filePath("absent/c.png")).isEmpty());
    }
};

}  // namespace panneau_test

// Builds the application and runs each private slot as a test; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(panneau_test::WiringCommandTest)
#include "wiring_command_test.moc"
