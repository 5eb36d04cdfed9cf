#include "trace_output.hpp"

#include "system_reason.hpp"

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
constexpr int abort_signal = SIGUSR1;

void rien(int) {}

// The handler does nothing, and without SA_RESTART a write it interrupts returns at once.
void install_abort_signal() {
    static std::once_flag done;
    std::call_once(done, [] {
        struct sigaction action {};
        action.sa_handler = rien;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        sigaction(abort_signal, &action, nullptr);
    });
}

std::uint64_t count_lines(std::string_view text_) {
    return static_cast<std::uint64_t>(std::count(text_.begin(), text_.end(), '\n'));
}

// The system's reason, in French, with the errno's name.
std::string output_error_reason(int errnum) {
    return french_reason(errnum) + " (" + errno_name(errnum) + ")";
}

std::string lost_lines(std::uint64_t n) {
    return std::to_string(n) + (n == 1 ? " ligne perdue" : " lignes perdues");
}

}  // namespace

TraceOutput::TraceOutput(int output, int errors, Settings settings)
    : output_(output), errors_(errors), settings_(settings) {
    install_abort_signal();
    worker_ = std::thread([this] { writer(); });
}

TraceOutput::~TraceOutput() {
    terminate();
}

std::uint64_t TraceOutput::terminate() {
    if (ended_) {
        return summary_;
    }
    stream_.flush();
    buffer_store_.drain();
    std::unique_lock lock_(m_);
    finish_ = true;
    work_.notify_all();
    // Waits while the writer gets on; once it has stood still for the whole patience, tells it to
    // give up, and keeps interrupting it until it has.
    std::uint64_t last = progress_.load();
    auto limit = std::chrono::steady_clock::now() + settings_.patience;
    while (!writer_done_) {
        writer_end_.wait_for(lock_, std::chrono::milliseconds(10));
        if (writer_done_) {
            break;
        }
        const auto now_ = std::chrono::steady_clock::now();
        if (const std::uint64_t p = progress_.load(); p != last) {
            last = p;
            limit = now_ + settings_.patience;
        } else if (now_ >= limit) {
            abandon_ = true;
            pthread_kill(worker_.native_handle(), abort_signal);
        }
    }
    lock_.unlock();
    worker_.join();
    ended_ = true;
    summary_ = lost_;
    return summary_;
}

void TraceOutput::drop_off(std::string_view lines_) {
    const std::uint64_t n = std::max<std::uint64_t>(count_lines(lines_), 1);
    const std::lock_guard lock_(m_);
    if (stopped_ || finish_) {
        lost_ += n;
        return;
    }
    if (file_.size() + lines_.size() > settings_.capability) {
        lost_ += n;
        return;
    }
    file_.append(lines_);
    work_.notify_one();
}

TraceOutput::Written TraceOutput::write_to(int fd, std::string_view text_) {
    Written r;
    while (r.bytes_ < text_.size()) {
        const ssize_t n = ::write(fd, text_.data() + r.bytes_, text_.size() - r.bytes_);
        if (n > 0) {
            r.bytes_ += static_cast<std::size_t>(n);
            progress_ += static_cast<std::uint64_t>(n);
            continue;
        }
        const int e = n < 0 ? errno : EIO;
        if (e == EINTR || e == EAGAIN || e == EWOULDBLOCK) {
            if (abandon_) {
                return r;
            }
            if (e != EINTR) {
                // A descriptor somebody else made non-blocking: wait until it takes more.
                pollfd waiting{fd, POLLOUT, 0};
                poll(&waiting, 1, 100);
            }
            continue;
        }
        r.errnum = e;
        return r;
    }
    return r;
}

void TraceOutput::tell(const std::string& message) {
    write_to(errors_, message);
}

void TraceOutput::writer() {
    std::string lot;
    std::unique_lock lock_(m_);
    for (;;) {
        work_.wait(lock_, [this] { return !file_.empty() || finish_; });
        if (file_.empty()) {
            break;
        }
        lot.swap(file_);
        file_.clear();
        lock_.unlock();
        const Written r = write_to(output_, lot);
        lock_.lock();
        if (r.bytes_ < lot.size()) {
            // The line cut short counts as lost with those after it.
            lost_ += count_lines(std::string_view(lot).substr(r.bytes_)) + count_lines(file_);
            file_.clear();
            stopped_ = true;
            errnum_ = r.errnum;
            if (r.errnum == 0) {
                break;  // given up at the end of the run
            }
            lock_.unlock();
            tell("panneau-ports: trace arrêtée, écriture impossible sur la sortie standard : " +
                 output_error_reason(r.errnum) + "\n");
            lock_.lock();
        }
        lot.clear();
    }
    stopped_ = true;
    lost_ += count_lines(file_);
    file_.clear();
    const std::uint64_t lost = lost_;
    // A failure for good was told when it came; otherwise the reader did not keep up.
    const bool unread = errnum_ == 0;
    lock_.unlock();
    if (lost > 0) {
        tell("panneau-ports: trace incomplète : " + lost_lines(lost) +
             (unread ? ", la sortie standard ne les a pas lues à temps" : "") + "\n");
    }
    lock_.lock();
    writer_done_ = true;
    writer_end_.notify_all();
}

void TraceOutput::Buffer::drain() {
    if (!in_progress_.empty()) {
        in_progress_ += '\n';
        output_.drop_off(in_progress_);
        in_progress_.clear();
    }
}

TraceOutput::Buffer::int_type TraceOutput::Buffer::overflow(int_type c) {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        in_progress_ += traits_type::to_char_type(c);
    }
    return traits_type::not_eof(c);
}

std::streamsize TraceOutput::Buffer::xsputn(const char* s, std::streamsize n) {
    in_progress_.append(s, static_cast<std::size_t>(n));
    return n;
}

int TraceOutput::Buffer::sync() {
    const auto finish = in_progress_.rfind('\n');
    if (finish != std::string::npos) {
        output_.drop_off(std::string_view(in_progress_).substr(0, finish + 1));
        in_progress_.erase(0, finish + 1);
    }
    return 0;
}

}  // namespace panneau::ui
