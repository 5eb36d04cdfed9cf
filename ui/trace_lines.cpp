/*
 * Each writer() call creates a Buffer and its ostream, kept through unique_ptr so their addresses
 * stay valid for this object's life. On flush, a Buffer passes its complete lines to put(), which
 * writes them to the target under m_.
 */
#include "trace_lines.hpp"

namespace panneau::ui {

std::ostream& TraceLines::writer() {
    const std::lock_guard lock(m_);
    buffers_.push_back(std::make_unique<Buffer>(*this));
    writers_.push_back(std::make_unique<std::ostream>(buffers_.back().get()));
    return *writers_.back();
}

void TraceLines::line(const std::string& text) {
    put(text + '\n');
}

void TraceLines::put(const std::string& lines) {
    const std::lock_guard lock(m_);
    target_ << lines << std::flush;
}

TraceLines::Buffer::int_type TraceLines::Buffer::overflow(int_type c) {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        pending_ += traits_type::to_char_type(c);
    }
    return traits_type::not_eof(c);
}

std::streamsize TraceLines::Buffer::xsputn(const char* s, std::streamsize n) {
    pending_.append(s, static_cast<std::size_t>(n));
    return n;
}

int TraceLines::Buffer::sync() {
    // Pending "a\nb\nc" puts "a\nb\n" and keeps "c" until a later flush completes it.
    const auto end = pending_.rfind('\n');
    if (end != std::string::npos) {
        lines_.put(pending_.substr(0, end + 1));
        pending_.erase(0, end + 1);
    }
    return 0;
}

}  // namespace panneau::ui
