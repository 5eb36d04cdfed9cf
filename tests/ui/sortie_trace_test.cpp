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

#include "demarrage.hpp"
#include "sortie_trace.hpp"

namespace panneau_test {
namespace {

using panneau::ui::SortieTrace;

// Line `i` of a test trace.
std::string ligne(int i) {
    return "CTS(0x3FE) -> 0x01 #" + std::to_string(i);
}

// Writes `n` lines the way the trace decorators do: each one flushed at once.
void tracer(SortieTrace& sortie, int n) {
    for (int i = 0; i < n; ++i) {
        sortie.flux() << ligne(i) << '\n' << std::flush;
    }
}

// Everything that can be read from `fd` now, without waiting.
std::string lire_sans_attendre(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string tout;
    char tampon[4096];
    for (;;) {
        const ssize_t n = read(fd, tampon, sizeof tampon);
        if (n <= 0) {
            return tout;
        }
        tout.append(tampon, static_cast<std::size_t>(n));
    }
}

std::string lire_fichier(const QString& chemin) {
    QFile fichier(chemin);
    if (!fichier.open(QIODevice::ReadOnly)) {
        return {};
    }
    return fichier.readAll().toStdString();
}

// The complete lines of `texte`, which must be the first lines of the trace, in order; returns
// how many there are, -1 when one differs.
int lignes_dans_l_ordre(const std::string& texte) {
    int n = 0;
    std::size_t debut = 0;
    for (auto fin = texte.find('\n'); fin != std::string::npos; fin = texte.find('\n', debut)) {
        if (texte.compare(debut, fin - debut, ligne(n)) != 0) {
            return -1;
        }
        ++n;
        debut = fin + 1;
    }
    return n;
}

int occurrences(const std::string& texte, const std::string& motif) {
    int n = 0;
    for (auto pos = texte.find(motif); pos != std::string::npos;
         pos = texte.find(motif, pos + motif.size())) {
        ++n;
    }
    return n;
}

// Both ends of a pipe, closed with it.
struct Tube {
    Tube() {
        if (pipe2(fd, O_CLOEXEC) != 0) {
            fd[0] = fd[1] = -1;
        }
    }
    ~Tube() {
        fermer_lecture();
        if (fd[1] >= 0) {
            close(fd[1]);
        }
    }
    Tube(const Tube&) = delete;
    Tube& operator=(const Tube&) = delete;
    void fermer_lecture() {
        if (fd[0] >= 0) {
            close(fd[0]);
            fd[0] = -1;
        }
    }
    int lecture() const { return fd[0]; }
    int ecriture() const { return fd[1]; }

    int fd[2];
};

constexpr auto patience_courte = std::chrono::milliseconds(100);

}  // namespace

class SortieTraceTest final : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // As the program starts: a closed reader or the file-size limit makes a write fail with
        // EPIPE or EFBIG, instead of ending the process.
        panneau::ui::preparer_processus();
    }

    // A write that fails for good stops the trace: the error stream says once why, then how many
    // lines were lost; the lines that went out are whole and in order, and with the lost ones
    // they make every line written.
    void failureForGood_data() {
        QTest::addColumn<QString>("sortie");
        QTest::addColumn<QString>("erreur");
        QTest::newRow("/dev/full") << "plein"
                                   << "(ENOSPC)";
        QTest::newRow("a pipe whose reader has gone") << "tube_ferme"
                                                      << "(EPIPE)";
        QTest::newRow("a file past the file-size limit") << "limite"
                                                         << "(EFBIG)";
    }
    void failureForGood() {
        QFETCH(QString, sortie);
        QFETCH(QString, erreur);
        constexpr int n = 200;
        Tube erreurs;
        Tube trace;
        QTemporaryDir dossier;
        QVERIFY(dossier.isValid());
        const QString fichier = dossier.filePath(QStringLiteral("trace"));
        int fd = -1;
        rlimit limite_avant{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &limite_avant), 0);
        if (sortie == QStringLiteral("plein")) {
            fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
        } else if (sortie == QStringLiteral("tube_ferme")) {
            trace.fermer_lecture();
            fd = trace.ecriture();
        } else {
            fd = open(QFile::encodeName(fichier).constData(),
                      O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            rlimit petite = limite_avant;
            petite.rlim_cur = 1000;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &petite), 0);
        }
        QVERIFY(fd >= 0);

        std::uint64_t perdues = 0;
        {
            SortieTrace sortie_trace(fd, erreurs.ecriture(), {.patience = patience_courte});
            tracer(sortie_trace, n);
            perdues = sortie_trace.terminer();
        }
        setrlimit(RLIMIT_FSIZE, &limite_avant);
        if (fd != trace.ecriture()) {
            close(fd);
        }

        const int ecrites =
            sortie == QStringLiteral("limite") ? lignes_dans_l_ordre(lire_fichier(fichier)) : 0;
        QVERIFY(ecrites >= 0);
        if (sortie == QStringLiteral("limite")) {
            QVERIFY2(ecrites > 0 && ecrites < n, std::to_string(ecrites).c_str());
        }
        QCOMPARE(perdues, static_cast<std::uint64_t>(n - ecrites));
        const std::string dit = lire_sans_attendre(erreurs.lecture());
        QCOMPARE(occurrences(dit, "\n"), 2);
        QCOMPARE(occurrences(dit,
                             "panneau-ports: trace arrêtée, écriture impossible sur la "
                             "sortie standard : "),
                 1);
        QCOMPARE(occurrences(dit, erreur.toStdString() + "\n"), 1);
        QCOMPARE(occurrences(dit, "panneau-ports: trace incomplète : " + std::to_string(perdues) +
                                      " lignes perdues\n"),
                 1);
    }

    // Nobody reads: the lines never wait (this would hang otherwise), those beyond the pipe and
    // the queue are dropped and counted, and the end does not wait on the reader beyond its
    // patience, even when the error stream is the same stuck pipe.
    void readerThatNeverReads_data() {
        QTest::addColumn<bool>("erreurs_dans_le_tube");
        QTest::newRow("errors to a stream of their own") << false;
        QTest::newRow("errors into the same stuck pipe") << true;
    }
    void readerThatNeverReads() {
        QFETCH(bool, erreurs_dans_le_tube);
        constexpr int n = 20000;
        Tube erreurs;
        Tube trace;
        std::uint64_t perdues = 0;
        {
            SortieTrace sortie_trace(trace.ecriture(),
                                     erreurs_dans_le_tube ? trace.ecriture() : erreurs.ecriture(),
                                     {.patience = patience_courte});
            tracer(sortie_trace, n);
            perdues = sortie_trace.terminer();
            QCOMPARE(sortie_trace.terminer(), perdues);
        }
        const std::string recu = lire_sans_attendre(trace.lecture());
        const std::string dit = lire_sans_attendre(erreurs.lecture());
        int ecrites = lignes_dans_l_ordre(recu);
        if (erreurs_dans_le_tube && ecrites < 0) {
            // The message may follow the trace lines, should it have found room.
            ecrites = lignes_dans_l_ordre(recu.substr(0, recu.find("panneau-ports:")));
        }
        QVERIFY(ecrites > 0);
        QVERIFY2(perdues > 0, "the pipe and the queue cannot hold them all");
        QCOMPARE(static_cast<std::uint64_t>(ecrites) + perdues, static_cast<std::uint64_t>(n));
        if (!erreurs_dans_le_tube) {
            QCOMPARE(dit, "panneau-ports: trace incomplète : " + std::to_string(perdues) +
                              " lignes perdues, la sortie standard ne les a pas lues à temps\n");
        }
    }

    // A reader that starts late but then reads everything gets every line, in order: the queue
    // held what the pipe could not, and the end waited for it.
    void lateReaderGetsEverything() {
        // About 100 KB: more than the pipe holds, less than the queue alone, so that nothing is
        // dropped however late the writer thread itself gets to run.
        constexpr int n = 4000;
        Tube erreurs;
        Tube trace;
        std::string recu;
        std::thread lecteur([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            char tampon[4096];
            for (ssize_t r; (r = read(trace.lecture(), tampon, sizeof tampon)) > 0;) {
                recu.append(tampon, static_cast<std::size_t>(r));
            }
        });
        std::uint64_t perdues = 0;
        {
            SortieTrace sortie_trace(trace.ecriture(), erreurs.ecriture(),
                                     {.capacite = 256 * 1024});
            tracer(sortie_trace, n);
            perdues = sortie_trace.terminer();
        }
        close(trace.fd[1]);
        trace.fd[1] = -1;
        lecteur.join();
        QCOMPARE(perdues, std::uint64_t{0});
        QCOMPARE(lignes_dans_l_ordre(recu), n);
        QCOMPARE(recu.back(), '\n');
        QCOMPARE(lire_sans_attendre(erreurs.lecture()), std::string());
    }
};

}  // namespace panneau_test

QTEST_APPLESS_MAIN(panneau_test::SortieTraceTest)

#include "sortie_trace_test.moc"
