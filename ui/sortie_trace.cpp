/*
 * Carries trace lines from a stream buffer to an output descriptor through a bounded in-memory
 * queue and a dedicated writer thread, counting every line lost. Tampon gathers characters and
 * hands complete lines to deposer. deposer appends them under m_, or counts them lost when the
 * queue is stopped, ending or full. ecrivain takes the whole queue and writes it with the lock
 * released. terminer sets fin_, waits while bytes keep moving, and once patience runs out signals
 * the writer to give up.
 */
#include "sortie_trace.hpp"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace panneau::ui {

namespace {

// Sent to the writer thread to interrupt a write that waits on a reader that no longer reads.
constexpr int signal_abandon = SIGUSR1;

// The empty handler's only effect is to make a blocked write return with EINTR.
void rien(int) {}

// The handler does nothing, and without SA_RESTART a write it interrupts returns at once.
void installer_signal_abandon() {
    static std::once_flag fait;
    // call_once keeps the handler installed once per process, however many SortieTrace objects
    // exist.
    std::call_once(fait, [] {
        struct sigaction action {};
        action.sa_handler = rien;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(signal_abandon, &action, nullptr);
    });
}

std::uint64_t compter_lignes(std::string_view texte) {
    return static_cast<std::uint64_t>(std::count(texte.begin(), texte.end(), '\n'));
}

// The system's reason, in French for the failures a trace meets, with the errno's name.
std::string raison_systeme(int erreur) {
    std::string texte;
    switch (erreur) {
        case EPIPE:
            texte = "le lecteur a fermé le tube";
            break;
        case ENOSPC:
            texte = "plus de place sur le périphérique";
            break;
        case EFBIG:
            texte = "taille maximale de fichier atteinte";
            break;
        case EDQUOT:
            texte = "quota disque dépassé";
            break;
        case EIO:
            texte = "erreur d'entrée-sortie";
            break;
        case EBADF:
            texte = "descripteur non ouvert en écriture";
            break;
        default: {
            char tampon[256];
            texte = strerror_r(erreur, tampon, sizeof tampon);
            break;
        }
    }
    const char* nom = strerrorname_np(erreur);
    // A null name from strerrorname_np falls back to the number: EPIPE gives "le lecteur a fermé
    // le tube (EPIPE)".
    return texte + " (" + (nom != nullptr ? nom : "errno " + std::to_string(erreur)) + ")";
}

std::string lignes_perdues(std::uint64_t n) {
    // 1 gives "1 ligne perdue"; 0 and 2 or more take the plural.
    return std::to_string(n) + (n == 1 ? " ligne perdue" : " lignes perdues");
}

}  // namespace

SortieTrace::SortieTrace(int sortie, int erreurs, Reglages reglages)
    : sortie_(sortie), erreurs_(erreurs), reglages_(reglages) {
    installer_signal_abandon();
    // The thread starts last, after every member is initialised.
    fil_ = std::thread([this] { ecrivain(); });
}

SortieTrace::~SortieTrace() {
    terminer();
}

std::uint64_t SortieTrace::terminer() {
    // Later calls, including the one from the destructor, return the stored count.
    if (terminee_) {
        return bilan_;
    }
    // The partial line is deposited before fin_ is set. Otherwise deposer would count it lost.
    flux_.flush();
    tampon_.vider();
    std::unique_lock verrou(m_);
    fin_ = true;
    travail_.notify_all();
    // Waits while the writer gets on; once it has stood still for the whole patience, tells it to
    // give up, and keeps interrupting it until it has.
    std::uint64_t dernier = progres_.load();
    auto limite = std::chrono::steady_clock::now() + reglages_.patience;
    while (!ecrivain_fini_) {
        // Wakes every 10 ms to compare progress. With a patience of 2 s, each new byte pushes the
        // limit 2 s further. After 2 s with no bytes, the signal is sent on every pass until the
        // writer finishes.
        fin_ecrivain_.wait_for(verrou, std::chrono::milliseconds(10));
        if (ecrivain_fini_) {
            break;
        }
        const auto maintenant = std::chrono::steady_clock::now();
        if (const std::uint64_t p = progres_.load(); p != dernier) {
            dernier = p;
            limite = maintenant + reglages_.patience;
        } else if (maintenant >= limite) {
            abandon_ = true;
            pthread_kill(fil_.native_handle(), signal_abandon);
        }
    }
    verrou.unlock();
    fil_.join();
    terminee_ = true;
    // perdues_ is read after join, so it includes the writer's final count.
    bilan_ = perdues_;
    return bilan_;
}

void SortieTrace::deposer(std::string_view lignes) {
    // Text without a newline still counts as one line; "a\nb\n" counts 2.
    const std::uint64_t n = std::max<std::uint64_t>(compter_lignes(lignes), 1);
    const std::lock_guard verrou(m_);
    if (arretee_ || fin_) {
        perdues_ += n;
        return;
    }
    // capacite bounds the queued bytes. A deposit that would exceed it is refused whole, never
    // cut.
    if (file_.size() + lignes.size() > reglages_.capacite) {
        perdues_ += n;
        return;
    }
    file_.append(lignes);
    travail_.notify_one();
}

SortieTrace::Ecrit SortieTrace::ecrire(int fd, std::string_view texte) {
    Ecrit r;
    while (r.octets < texte.size()) {
        // Runs without m_. progres_ is the counter terminer watches to decide whether the writer
        // is moving.
        const ssize_t n = ::write(fd, texte.data() + r.octets, texte.size() - r.octets);
        if (n > 0) {
            r.octets += static_cast<std::size_t>(n);
            progres_ += static_cast<std::uint64_t>(n);
            continue;
        }
        // A write returning 0 is treated as EIO.
        const int e = n < 0 ? errno : EIO;
        if (e == EINTR || e == EAGAIN || e == EWOULDBLOCK) {
            // abandon_ is checked only on these errors. The partial count is returned with erreur
            // 0, which marks giving up.
            if (abandon_) {
                return r;
            }
            if (e != EINTR) {
                // A descriptor somebody else made non-blocking: wait until it takes more.
                pollfd attente{fd, POLLOUT, 0};
                poll(&attente, 1, 100);
            }
            continue;
        }
        r.erreur = e;
        return r;
    }
    return r;
}

void SortieTrace::dire(const std::string& message) {
    ecrire(erreurs_, message);
}

void SortieTrace::ecrivain() {
    std::string lot;
    std::unique_lock verrou(m_);
    for (;;) {
        // When fin_ is set the queue is still drained first; the loop ends only once it is empty.
        travail_.wait(verrou, [this] { return !file_.empty() || fin_; });
        if (file_.empty()) {
            break;
        }
        // Swapping hands the queue to lot, so deposer can keep filling file_ while lot is written.
        lot.swap(file_);
        file_.clear();
        verrou.unlock();
        const Ecrit r = ecrire(sortie_, lot);
        verrou.lock();
        // For lot "a\nbc\nd\n" with 3 bytes written, "c\nd\n" adds 2 lost lines, plus everything
        // still queued.
        if (r.octets < lot.size()) {
            // The line cut short counts as lost with those after it.
            perdues_ +=
                compter_lignes(std::string_view(lot).substr(r.octets)) + compter_lignes(file_);
            file_.clear();
            arretee_ = true;
            erreur_ = r.erreur;
            if (r.erreur == 0) {
                break;  // given up at the end of the run
            }
            // After a real error the loop goes on with arretee_ set, so deposer counts later lines
            // lost until fin_.
            verrou.unlock();
            dire("panneau-ports: trace arrêtée, écriture impossible sur la sortie standard : " +
                 raison_systeme(r.erreur) + "\n");
            verrou.lock();
        }
        lot.clear();
    }
    arretee_ = true;
    perdues_ += compter_lignes(file_);
    file_.clear();
    const std::uint64_t perdues = perdues_;
    // A failure for good was told when it came; otherwise the reader did not keep up.
    const bool non_lue = erreur_ == 0;
    verrou.unlock();
    // Reported without the lock, since writing to erreurs_ may block.
    if (perdues > 0) {
        dire("panneau-ports: trace incomplète : " + lignes_perdues(perdues) +
             (non_lue ? ", la sortie standard ne les a pas lues à temps" : "") + "\n");
    }
    verrou.lock();
    // Set under m_ so the wait in terminer cannot miss it.
    ecrivain_fini_ = true;
    fin_ecrivain_.notify_all();
}

void SortieTrace::Tampon::vider() {
    if (!en_cours_.empty()) {
        en_cours_ += '\n';
        sortie_.deposer(en_cours_);
        en_cours_.clear();
    }
}

SortieTrace::Tampon::int_type SortieTrace::Tampon::overflow(int_type c) {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        en_cours_ += traits_type::to_char_type(c);
    }
    // not_eof makes even an eof argument report success.
    return traits_type::not_eof(c);
}

std::streamsize SortieTrace::Tampon::xsputn(const char* s, std::streamsize n) {
    en_cours_.append(s, static_cast<std::size_t>(n));
    return n;
}

// Only up to the last newline is deposited; the rest waits for the next sync or for vider.
int SortieTrace::Tampon::sync() {
    const auto fin = en_cours_.rfind('\n');
    if (fin != std::string::npos) {
        sortie_.deposer(std::string_view(en_cours_).substr(0, fin + 1));
        en_cours_.erase(0, fin + 1);
    }
    return 0;
}

}  // namespace panneau::ui
