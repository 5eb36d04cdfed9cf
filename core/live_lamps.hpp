#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "input_lamps.hpp"
#include "port_access.hpp"

namespace panneau {

// Live mode: the lamps follow their lines as they change, and count the changes too quick to see.

// How often a line group that gives no event of its own is read while followed.
inline constexpr std::chrono::milliseconds live_period{20};

// The four serial lamps' lines, in lamp order (Shape2(0) to Shape2(3)), and their names.
inline constexpr std::array<ModemLine, 4> lamp_lines{ModemLine::CTS, ModemLine::DSR, ModemLine::RI,
                                                     ModemLine::DCD};
inline constexpr std::array<const char*, 4> lamp_line_names{"CTS", "DSR", "RI", "DCD"};
// The parallel lamps' lines, in lamp order (led1(7) down to led1(3)).
inline constexpr std::array<const char*, 5> status_line_names{"BUSY*", "ACK", "PAPER", "SELECT",
                                                              "ERROR"};

// The colours of the serial lamps for a modem status byte: what the four line operations return
// for it (line_level), shown as an acquisition shows them (line_colour).
constexpr std::array<Colour, 4> modem_colours(std::uint8_t msr) {
    std::array<Colour, 4> c{};
    for (std::size_t k = 0; k < c.size(); ++k) {
        c[k] = line_colour(line_level(msr, lamp_lines[k]));
    }
    return c;
}

// One look at the modem lines, as a driver that follows them gives it: the status byte (bits as
// ModemLine) and, when the driver keeps them, its transition counters of CTS, DSR, RI and DCD
// (from any origin; only their differences count).
struct LineLook {
    std::uint8_t msr = 0;
    std::optional<std::array<std::uint32_t, 4>> counters{};
};

// What the lamps show after a look.
template <std::size_t N>
struct LiveLamps {
    std::array<Colour, N> colours{};
    // Changes of each line since live mode began.
    std::array<std::uint32_t, N> changes{};
    // Lines that changed since the last look, the changes too quick to see included.
    std::array<bool, N> moved{};
    // Lines that changed more often than their colour shows since the last look (a pulse that
    // came back before it could be seen).
    std::array<bool, N> pulsed{};
};

// Counts the changes of N lamps' lines from one look to the next. With the driver's counters,
// every transition counts, also those that came and went between two looks; without them, the
// changes of colour seen count.
template <std::size_t N>
class LiveCounts {
public:
    LiveLamps<N> look(const std::array<Colour, N>& colours,
                      const std::optional<std::array<std::uint32_t, N>>& counters = std::nullopt) {
        LiveLamps<N> out;
        out.colours = colours;
        for (std::size_t k = 0; k < N; ++k) {
            const bool level_changed = last_ && (*last_)[k] != colours[k];
            std::uint32_t seen = level_changed ? 1U : 0U;
            if (counters && last_counters_) {
                // Unsigned: a counter that wrapped around still gives its difference.
                const std::uint32_t counted = (*counters)[k] - (*last_counters_)[k];
                out.pulsed[k] = counted > seen;
                seen = counted > seen ? counted : seen;
            }
            changes_[k] += seen;
            out.moved[k] = seen > 0;
        }
        out.changes = changes_;
        last_ = colours;
        last_counters_ = counters;
        return out;
    }
    // The lines could not be read, or their file was opened anew: the next look starts again from
    // what it sees, the changes counted so far kept.
    void interrupted() {
        last_.reset();
        last_counters_.reset();
    }
    // Changes since live mode began.
    const std::array<std::uint32_t, N>& changes() const { return changes_; }

private:
    std::optional<std::array<Colour, N>> last_;
    std::optional<std::array<std::uint32_t, N>> last_counters_;
    std::array<std::uint32_t, N> changes_{};
};

// What follows a port's lines tells: each look, and the failure that ends the following.
using LookSeen = std::function<void(const LineLook&)>;
using FollowEnded = std::function<void(const Failure&)>;

// Follows one serial port's modem lines on its own (a driver's event), telling each look as it
// comes; it stops following when destroyed, promptly, whatever it was waiting for.
class LineFollowing {
public:
    virtual ~LineFollowing() = default;
    // True while it is woken by the driver's events; false while it reads the lines on a period.
    virtual bool on_events() const = 0;

protected:
    LineFollowing() = default;
    LineFollowing(const LineFollowing&) = default;
    LineFollowing& operator=(const LineFollowing&) = default;
};

}  // namespace panneau
