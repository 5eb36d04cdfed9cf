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

// Where the trace goes. Each line flushed to stream() is handed at once to a thread of its own that
// writes it to the descriptor `output`: the window never waits on whoever reads the trace.
//
// - Lines the reader has not taken yet wait in a queue of at most `capability` bytes (besides the
//   batch being written); past it, lines are dropped and counted.
// - When a write fails for good (EPIPE, ENOSPC, EFBIG, EIO...), the trace stops: `errors` is told
//   once why, and every line from then on counts as lost.
// - terminate() ends it: the lines still waiting are written as long as the reader takes them;
//   after `patience` without any progress the writer gives up, and what is left counts as lost.
//   When lines were lost, `errors` is told how many.
//
// Every message to `errors` is written by the writer thread too, so that an error stream nobody
// reads cannot block the window either. Neither descriptor's flags are changed: they may be shared
// with other processes.
class TraceOutput final {
public:
    struct Settings {
        std::size_t capability = 64 * 1024;
        std::chrono::milliseconds patience{2000};
    };

    TraceOutput(int output, int errors, Settings settings);
    TraceOutput(int output, int errors) : TraceOutput(output, errors, Settings{}) {}
    // Ends the trace as terminate() does, if it was not ended before.
    ~TraceOutput();
    TraceOutput(const TraceOutput&) = delete;
    TraceOutput& operator=(const TraceOutput&) = delete;

    // What the trace writes to: every flush hands the complete lines written so far on.
    std::ostream& stream() { return stream_; }

    // Ends the trace (see above) and returns how many lines were lost over the whole run. Later
    // calls return the same number at once.
    std::uint64_t terminate();

private:
    // Collects what is written; each flush passes the complete lines to drop_off().
    class Buffer final : public std::streambuf {
    public:
        explicit Buffer(TraceOutput& output) : output_(output) {}
        // Hands a last line without its line end on.
        void drain();

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override;

    private:
        TraceOutput& output_;
        std::string in_progress_;
    };

    void drop_off(std::string_view lines_);
    void writer();
    // Writes `text_` whole to `fd`; returns how much went out and, when it stopped short, the
    // errno that stopped it (0 when it gave up on being told to).
    struct Written {
        std::size_t bytes_ = 0;
        int errnum = 0;
    };
    Written write_to(int fd, std::string_view text_);
    void tell(const std::string& message);

    const int output_;
    const int errors_;
    const Settings settings_;

    std::mutex m_;
    std::condition_variable work_;
    std::condition_variable writer_end_;
    std::string file_;          // lines waiting, guarded by m_
    std::uint64_t lost_ = 0;    // guarded by m_
    bool stopped_ = false;      // nothing more is written; guarded by m_
    int errnum_ = 0;            // what made a write fail for good; guarded by m_
    bool finish_ = false;       // terminate() was called; guarded by m_
    bool writer_done_ = false;  // guarded by m_
    std::atomic<bool> abandon_{false};
    std::atomic<std::uint64_t> progress_{0};  // bytes written so far, to either descriptor
    std::uint64_t summary_ = 0;
    bool ended_ = false;

    Buffer buffer_store_{*this};
    std::ostream stream_{&buffer_store_};
    std::thread worker_;
};

}  // namespace panneau::ui
