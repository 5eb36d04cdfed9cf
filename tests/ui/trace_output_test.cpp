// The trace's way out, on descriptors the test makes: a reader that never reads, one that reads
// late, one that has gone, a full device, a file-size limit. The lines written never wait, and
// every line is either written whole, in order, or counted as lost.

#include <QtTest>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "startup.hpp"
#include "trace_output.hpp"

namespace panneau_test {
namespace {

using panneau::ui::TraceOutput;

// Line `i` of a test trace.
std::string line_(int i) {
    return "CTS(0x3FE) -> 0x01 #" + std::to_string(i);
}

// Writes `n` lines the way the trace decorators do: each one flushed at once.
void trace_call(TraceOutput& output, int n) {
    for (int i = 0; i < n; ++i) {
        output.stream() << line_(i) << '\n' << std::flush;
    }
}

// Everything that can be read from `fd` now, without waiting.
std::string read_without_waiting(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string everything;
    char buffer_[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer_, sizeof buffer_);
        if (n <= 0) {
            return everything;
        }
        everything.append(buffer_, static_cast<std::size_t>(n));
    }
}

std::string read_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll().toStdString();
}

// The complete lines of `text_`, which must be the first lines of the trace, in order; returns
// how many there are, -1 when one differs.
int lines_in_order(const std::string& text_) {
    int n = 0;
    std::size_t range_start = 0;
    for (auto finish = text_.find('\n'); finish != std::string::npos;
         finish = text_.find('\n', range_start)) {
        if (text_.compare(range_start, finish - range_start, line_(n)) != 0) {
            return -1;
        }
        ++n;
        range_start = finish + 1;
    }
    return n;
}

int occurrences(const std::string& text_, const std::string& pattern_text) {
    int n = 0;
    for (auto pos = text_.find(pattern_text); pos != std::string::npos;
         pos = text_.find(pattern_text, pos + pattern_text.size())) {
        ++n;
    }
    return n;
}

// Both ends of a pipe, closed with it.
struct Pipe {
    Pipe() {
        if (pipe2(fd, O_CLOEXEC) != 0) {
            fd[0] = fd[1] = -1;
        }
    }
    ~Pipe() {
        shut_read();
        if (fd[1] >= 0) {
            close(fd[1]);
        }
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    void shut_read() {
        if (fd[0] >= 0) {
            close(fd[0]);
            fd[0] = -1;
        }
    }
    int reading() const { return fd[0]; }
    int writing() const { return fd[1]; }

    int fd[2];
};

constexpr auto short_patience = std::chrono::milliseconds(100);

}  // namespace

class TraceOutputTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // As the program starts: a closed reader or the file-size limit makes a write fail with
        // EPIPE or EFBIG, instead of ending the process.
        panneau::ui::prepare_process();
    }

    // A write that fails for good stops the trace: the error stream says once why, then how many
    // lines were lost; the lines that went out are whole and in order, and with the lost ones
    // they make every line written.
    void failureForGood_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("errnum");
        QTest::newRow("/dev/full") << "plein"
                                   << "(ENOSPC)";
        QTest::newRow("a pipe whose reader has gone") << "tube_ferme"
                                                      << "(EPIPE)";
        QTest::newRow("a file past the file-size limit") << "limite"
                                                         << "(EFBIG)";
    }
    void failureForGood() {
        QFETCH(QString, output);
        QFETCH(QString, errnum);
        constexpr int n = 200;
        Pipe errors;
        Pipe trace;
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString file = folder.filePath(QStringLiteral("trace"));
        int fd = -1;
        rlimit limit_before{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit_before), 0);
        if (output == QStringLiteral("plein")) {
            fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
        } else if (output == QStringLiteral("tube_ferme")) {
            trace.shut_read();
            fd = trace.writing();
        } else {
            fd = open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                      0600);
            rlimit small = limit_before;
            small.rlim_cur = 1000;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        }
        QVERIFY(fd >= 0);

        std::uint64_t lost = 0;
        {
            TraceOutput trace_output(fd, errors.writing(), {.patience = short_patience});
            trace_call(trace_output, n);
            lost = trace_output.terminate();
        }
        setrlimit(RLIMIT_FSIZE, &limit_before);
        if (fd != trace.writing()) {
            close(fd);
        }

        const int written_ones =
            output == QStringLiteral("limite") ? lines_in_order(read_file(file)) : 0;
        QVERIFY(written_ones >= 0);
        if (output == QStringLiteral("limite")) {
            QVERIFY2(written_ones > 0 && written_ones < n, std::to_string(written_ones).c_str());
        }
        QCOMPARE(lost, static_cast<std::uint64_t>(n - written_ones));
        const std::string told = read_without_waiting(errors.reading());
        QCOMPARE(occurrences(told, "\n"), 2);
        QCOMPARE(occurrences(told,
                             "panneau-ports: trace arrêtée, écriture impossible sur la "
                             "sortie standard : "),
                 1);
        QCOMPARE(occurrences(told, errnum.toStdString() + "\n"), 1);
        QCOMPARE(occurrences(told, "panneau-ports: trace incomplète : " + std::to_string(lost) +
                                       " lignes perdues\n"),
                 1);
    }

    // Nobody reads: the lines never wait (this would hang otherwise), those beyond the pipe and
    // the queue are dropped and counted, and the end does not wait on the reader beyond its
    // patience, even when the error stream is the same stuck pipe.
    void readerThatNeverReads_data() {
        QTest::addColumn<bool>("errors_in_pipe");
        QTest::newRow("errors to a stream of their own") << false;
        QTest::newRow("errors into the same stuck pipe") << true;
    }
    void readerThatNeverReads() {
        QFETCH(bool, errors_in_pipe);
        constexpr int n = 20000;
        Pipe errors;
        Pipe trace;
        std::uint64_t lost = 0;
        {
            TraceOutput trace_output(trace.writing(),
                                     errors_in_pipe ? trace.writing() : errors.writing(),
                                     {.patience = short_patience});
            trace_call(trace_output, n);
            lost = trace_output.terminate();
            QCOMPARE(trace_output.terminate(), lost);
        }
        const std::string received = read_without_waiting(trace.reading());
        const std::string told = read_without_waiting(errors.reading());
        int written_ones = lines_in_order(received);
        if (errors_in_pipe && written_ones < 0) {
            // The message may follow the trace lines, should it have found room.
            written_ones = lines_in_order(received.substr(0, received.find("panneau-ports:")));
        }
        QVERIFY(written_ones > 0);
        QVERIFY2(lost > 0, "the pipe and the queue cannot hold them all");
        QCOMPARE(static_cast<std::uint64_t>(written_ones) + lost, static_cast<std::uint64_t>(n));
        if (!errors_in_pipe) {
            QCOMPARE(told, "panneau-ports: trace incomplète : " + std::to_string(lost) +
                               " lignes perdues, la sortie standard ne les a pas lues à temps\n");
        }
    }

    // A reader that starts late but then reads everything gets every line, in order: the queue
    // held what the pipe could not, and the end waited for it.
    void lateReaderGetsEverything() {
        // About 100 KB: more than the pipe holds, less than the queue alone, so that nothing is
        // dropped however late the writer thread itself gets to run.
        constexpr int n = 4000;
        Pipe errors;
        Pipe trace;
        std::string received;
        std::thread reader_end([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            char buffer_[4096];
            for (ssize_t r; (r = read(trace.reading(), buffer_, sizeof buffer_)) > 0;) {
                received.append(buffer_, static_cast<std::size_t>(r));
            }
        });
        std::uint64_t lost = 0;
        {
            TraceOutput trace_output(trace.writing(), errors.writing(), {.capability = 256 * 1024});
            trace_call(trace_output, n);
            lost = trace_output.terminate();
        }
        close(trace.fd[1]);
        trace.fd[1] = -1;
        reader_end.join();
        QCOMPARE(lost, std::uint64_t{0});
        QCOMPARE(lines_in_order(received), n);
        QCOMPARE(received.back(), '\n');
        QCOMPARE(read_without_waiting(errors.reading()), std::string());
    }
};

}  // namespace panneau_test

QTEST_APPLESS_MAIN(panneau_test::TraceOutputTest)

#include "trace_output_test.moc"
