#include "trace.hpp"

#include <algorithm>
#include <cstdio>

namespace panneau {

namespace {

unsigned unsigned_value(std::int16_t v) {
    return static_cast<std::uint16_t>(v);
}

std::string at(std::int16_t address) {
    return hex_address(static_cast<std::uint16_t>(address));
}

template <typename... Args>
std::string format(const char* model, Args... args) {
    // Sized from the text itself: snprintf returns the full length, which may exceed any buffer.
    const int n = std::snprintf(nullptr, 0, model, args...);
    if (n <= 0) {
        return {};
    }
    std::string text_(static_cast<std::size_t>(n), '\0');
    std::snprintf(text_.data(), text_.size() + 1, model, args...);
    return text_;
}

void write_line(std::ostream& output, const std::string& text_) {
    output << text_ << '\n' << std::flush;
}

// The line of a call that failed: its text, then the reason on the same line, any line break in
// the reason turned into a space so that one call stays one line.
void write_failure(std::ostream& output, const std::string& call, const PortAccessError& e) {
    std::string reason = e.what();
    std::replace(reason.begin(), reason.end(), '\n', ' ');
    write_line(output, call + " -> erreur : " + reason);
}

// Runs `call`; when it throws PortAccessError, writes the failure line of the call `text_()`
// names and throws the error on. The text is only composed for a failure.
template <typename Texte, typename Call>
auto trace_failure(std::ostream& output, Texte text_, Call call) {
    try {
        return call();
    } catch (const PortAccessError& e) {
        write_failure(output, text_(), e);
        throw;
    }
}

}  // namespace

std::string trace_sortie(std::uint8_t value_, std::int16_t address) {
    return format("SORTIE(0x%02X, %s)", unsigned{value_}, at(address).c_str());
}

std::string trace_entree(std::int16_t address, std::int16_t result_) {
    return format("ENTREE(%s) -> 0x%04X", at(address).c_str(), unsigned_value(result_));
}

std::string trace_line(const char* name, std::int16_t address, std::uint8_t result_) {
    return format("%s(%s) -> 0x%02X", name, at(address).c_str(), unsigned{result_});
}

void TracingPortAccess::SORTIE(std::uint8_t value_, std::int16_t address) {
    trace_failure(
        output_, [&] { return trace_sortie(value_, address); },
        [&] { downstream_.SORTIE(value_, address); });
    write_line(output_, trace_sortie(value_, address));
}

std::int16_t TracingPortAccess::ENTREE(std::int16_t address) {
    const std::int16_t r = trace_failure(
        output_, [&] { return format("ENTREE(%s)", at(address).c_str()); },
        [&] { return downstream_.ENTREE(address); });
    write_line(output_, trace_entree(address, r));
    return r;
}

std::uint8_t TracingPortAccess::line_(std::uint8_t (PortAccess::*operation)(std::int16_t),
                                      const char* name, std::int16_t address) {
    const std::uint8_t r = trace_failure(
        output_, [&] { return format("%s(%s)", name, at(address).c_str()); },
        [&] { return (downstream_.*operation)(address); });
    write_line(output_, trace_line(name, address, r));
    return r;
}

std::uint8_t TracingPortAccess::CTS(std::int16_t address) {
    return line_(&PortAccess::CTS, "CTS", address);
}
std::uint8_t TracingPortAccess::DSR(std::int16_t address) {
    return line_(&PortAccess::DSR, "DSR", address);
}
std::uint8_t TracingPortAccess::RI(std::int16_t address) {
    return line_(&PortAccess::RI, "RI", address);
}
std::uint8_t TracingPortAccess::DCD(std::int16_t address) {
    return line_(&PortAccess::DCD, "DCD", address);
}

bool TracingSerialDevice::PortOpen() {
    const bool r = trace_failure(
        output_, [] { return std::string("PortOpen"); }, [&] { return downstream_.PortOpen(); });
    write_line(output_, r ? "PortOpen -> true" : "PortOpen -> false");
    return r;
}

void TracingSerialDevice::set_PortOpen(bool opened) {
    const std::string text_ = opened ? "PortOpen = true" : "PortOpen = false";
    trace_failure(
        output_, [&] { return text_; }, [&] { downstream_.set_PortOpen(opened); });
    write_line(output_, text_);
}

void TracingSerialDevice::set_CommPort(std::int16_t number_) {
    const std::string text_ = "CommPort = " + std::to_string(number_);
    trace_failure(
        output_, [&] { return text_; }, [&] { downstream_.set_CommPort(number_); });
    write_line(output_, text_);
}

}  // namespace panneau
