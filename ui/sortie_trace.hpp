#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <thread>

namespace panneau::ui {

// Where the trace goes. Each line flushed to flux() is handed at once to a thread of its own that
// writes it to the descriptor `sortie`: the window never waits on whoever reads the trace.
//
// - Lines the reader has not taken yet wait in a queue of at most `capacite` bytes (besides the
//   batch being written); past it, lines are dropped and counted.
// - When a write fails for good (EPIPE, ENOSPC, EFBIG, EIO...), the trace stops: `erreurs` is told
//   once why, and every line from then on counts as lost.
// - terminer() ends it: the lines still waiting are written as long as the reader takes them;
//   after `patience` without any progress the writer gives up, and what is left counts as lost.
//   When lines were lost, `erreurs` is told how many.
//
// Every message to `erreurs` is written by the writer thread too, so that an error stream nobody
// reads cannot block the window either. Neither descriptor's flags are changed: they may be shared
// with other processes.
class SortieTrace final {
public:
    struct Reglages {
        std::size_t capacite = 64 * 1024;
        std::chrono::milliseconds patience{2000};
    };

    SortieTrace(int sortie, int erreurs, Reglages reglages);
    SortieTrace(int sortie, int erreurs) : SortieTrace(sortie, erreurs, Reglages{}) {}
    // Ends the trace as terminer() does, if it was not ended before.
    ~SortieTrace();
    SortieTrace(const SortieTrace&) = delete;
    SortieTrace& operator=(const SortieTrace&) = delete;

    // What the trace writes to: every flush hands the complete lines written so far on.
    std::ostream& flux() { return flux_; }

    // Ends the trace (see above) and returns how many lines were lost over the whole run. Later
    // calls return the same number at once.
    std::uint64_t terminer();

private:
    // Collects what is written; each flush passes the complete lines to deposer().
    class Tampon final : public std::streambuf {
    public:
        explicit Tampon(SortieTrace& sortie) : sortie_(sortie) {}
        // Hands a last line without its line end on.
        void vider();

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override;

    private:
        SortieTrace& sortie_;
        std::string en_cours_;
    };

    void deposer(std::string_view lignes);
    void ecrivain();
    // Writes `texte` whole to `fd`; returns how much went out and, when it stopped short, the
    // errno that stopped it (0 when it gave up on being told to).
    struct Ecrit {
        std::size_t octets = 0;
        int erreur = 0;
    };
    Ecrit ecrire(int fd, std::string_view texte);
    void dire(const std::string& message);

    const int sortie_;
    const int erreurs_;
    const Reglages reglages_;

    std::mutex m_;
    std::condition_variable travail_;
    std::condition_variable fin_ecrivain_;
    std::string file_;            // lines waiting, guarded by m_
    std::uint64_t perdues_ = 0;   // guarded by m_
    bool arretee_ = false;        // nothing more is written; guarded by m_
    int erreur_ = 0;              // what made a write fail for good; guarded by m_
    bool fin_ = false;            // terminer() was called; guarded by m_
    bool ecrivain_fini_ = false;  // guarded by m_
    std::atomic<bool> abandon_{false};
    std::atomic<std::uint64_t> progres_{0};  // bytes written so far, to either descriptor
    std::uint64_t bilan_ = 0;
    bool terminee_ = false;

    Tampon tampon_{*this};
    std::ostream flux_{&tampon_};
    std::thread fil_;
};

}  // namespace panneau::ui
