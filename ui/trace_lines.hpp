#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>

namespace panneau::ui {

// Trace lines written from several threads (each device works on its own) into one stream: every
// writer has a stream of its own, whose complete lines go out whole, one writer at a time, in
// the order they are flushed.
class TraceLines {
public:
    explicit TraceLines(std::ostream& target) : target_(target) {}
    TraceLines(const TraceLines&) = delete;
    TraceLines& operator=(const TraceLines&) = delete;

    // A stream for one writer (used by one thread at a time); it lives as long as this object.
    std::ostream& writer();
    // One whole line, from any thread.
    void line(const std::string& text);

private:
    class Buffer final : public std::streambuf {
    public:
        explicit Buffer(TraceLines& lines) : lines_(lines) {}

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override;

    private:
        TraceLines& lines_;
        std::string pending_;
    };

    void put(const std::string& lines);

    std::mutex m_;
    std::ostream& target_;
    std::deque<std::unique_ptr<Buffer>> buffers_;
    std::deque<std::unique_ptr<std::ostream>> writers_;
};

}  // namespace panneau::ui
