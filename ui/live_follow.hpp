#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "access_guard.hpp"
#include "device_link.hpp"
#include "live_lamps.hpp"
#include "trace.hpp"
#include "widgets.hpp"

class QMenu;
class QPushButton;

namespace panneau::ui {

// The text of a lamp's changes in live mode: « CTS : 14 changements ».
QString changes_text(const char* line_name, std::uint32_t changes);

// The context menu of an "Acquisition" button (right click, menu key, Shift+F10), its child: made
// on the first call, the same menu after.
QMenu* acquisition_menu(QPushButton* button);

// Adds the checkable « En continu » to `menu`: checked at start when `on`, `toggled` told of
// each change.
void add_live_entry(QMenu* menu, bool on, std::function<void(bool)> toggled);

// How long live mode waits before it tries again to follow lines that failed (an unplugged
// adapter comes back).
inline constexpr int live_retry_ms = 250;

// Live mode of one frame's lamps: while on, the lamps follow their lines as they change, each
// showing what an "Acquisition" would show at that moment (the same reading and decoding), with
// the changes of its line since live mode began and a mark for a pulse too quick to see. Serial
// lines whose driver tells their changes are followed on those events; other lines are read
// every live_period through the port's device (merged, never piled up); on the simulated bench,
// read at once after each write. Off: no thread, no timer, no read.
template <std::size_t N>
class LiveFollow {
public:
    // The lamps of one frame, their lines' names, and the register each look reads.
    struct Lamps {
        bool serial;
        std::function<std::int16_t()> address;
        std::array<Lamp*, N> lamps;
        std::array<const char*, N> names;
    };

    LiveFollow(QWidget* frame, DeviceLink& link, AccessGuard& guard, Lamps lamps)
        : frame_(frame), link_(link), guard_(guard), lamps_(std::move(lamps)) {
        poll_.setInterval(live_period);
        QObject::connect(&poll_, &QTimer::timeout, frame_, [this] { read_now(); });
        retry_.setSingleShot(true);
        retry_.setInterval(live_retry_ms);
        QObject::connect(&retry_, &QTimer::timeout, frame_, [this] { start(); });
        if (link_.immediate()) {
            link_.on_written([this](std::int16_t) {
                if (on_) {
                    read_now();
                }
            });
        }
    }
    ~LiveFollow() { stop(); }
    LiveFollow(const LiveFollow&) = delete;
    LiveFollow& operator=(const LiveFollow&) = delete;

    bool on() const { return on_; }
    void set_on(bool on) {
        if (on == on_) {
            return;
        }
        on_ = on;
        if (on_) {
            start();
        } else {
            stop();
            for (Lamp* l : lamps_.lamps) {
                l->show_changes({});
            }
        }
    }
    // The frame's port changed: its lines are followed anew, counted from zero.
    void port_changed() {
        if (on_) {
            stop();
            start();
        }
    }
    // What follows the lines on their driver's events, while it does.
    const LineFollowing* following() const { return follower_.get(); }

private:
    void start() {
        const unsigned generation = ++generation_;
        const std::int16_t address = lamps_.address();
        if (!lamps_.serial || !link_.follows_lines(address)) {
            read_now();
            if (!link_.immediate()) {
                poll_.start();
            }
            return;
        }
        QPointer<QWidget> frame = frame_;
        auto on_frame = [frame, generation, this](auto action) {
            QMetaObject::invokeMethod(
                frame,
                [frame, generation, this, action = std::move(action)] {
                    if (!frame.isNull() && generation == generation_) {
                        action();
                    }
                },
                Qt::QueuedConnection);
        };
        link_.follow_lines(
            address,
            [on_frame, address, this](const LineLook& look) {
                on_frame([look, address, this] {
                    if constexpr (N == 4) {
                        show(modem_colours(look.msr), look.counters, [&](std::size_t k) {
                            return trace_line(lamps_.names[k], address,
                                              line_level(look.msr, lamp_lines[k]));
                        });
                    }
                });
            },
            [on_frame, this](const Failure& f) { on_frame([f, this] { failed(f); }); },
            [generation, this, frame](std::shared_ptr<LineFollowing> follower,
                                      const Failure* failure) {
                if (frame.isNull() || generation != generation_) {
                    return;
                }
                if (failure != nullptr) {
                    failed(*failure);
                } else {
                    follower_ = std::move(follower);
                }
            });
    }

    void stop() {
        ++generation_;
        poll_.stop();
        retry_.stop();
        // Ends its wait promptly, whatever it was waiting for.
        follower_.reset();
        counts_ = {};
    }

    void failed(const Failure& f) {
        follower_.reset();
        counts_.interrupted();
        for (Lamp* l : lamps_.lamps) {
            l->show_unknown();
        }
        guard_.tell(f);
        if (on_ && lamps_.serial && link_.follows_lines(lamps_.address())) {
            retry_.start();
        }
    }

    // One read through the port's device, as an "Acquisition" makes it.
    void read_now() {
        const unsigned generation = generation_;
        const std::int16_t address = lamps_.address();
        QPointer<QWidget> frame = frame_;
        auto usable = [frame, generation, this] {
            return !frame.isNull() && generation == generation_;
        };
        if constexpr (N == 4) {
            link_.read_serial_quietly(address, [usable, address, this](
                                                   const std::array<Colour, 4>* colours,
                                                   const Failure* failure) {
                if (!usable()) {
                    return;
                }
                if (failure != nullptr) {
                    failed(*failure);
                    return;
                }
                show(*colours, std::nullopt, [&](std::size_t k) {
                    return trace_line(lamps_.names[k], address, (*colours)[k] == lamp_on ? 0 : 1);
                });
            });
        } else {
            link_.read_status_quietly(
                address, [usable, address, this](const std::int16_t* w, const Failure* failure) {
                    if (!usable()) {
                        return;
                    }
                    if (failure != nullptr) {
                        failed(*failure);
                        return;
                    }
                    show(status_colours(*w), std::nullopt,
                         [&](std::size_t) { return trace_entree(address, *w); });
                });
        }
    }

    template <typename ReadLine>
    void show(const std::array<Colour, N>& colours,
              const std::optional<std::array<std::uint32_t, N>>& counters, ReadLine read_line) {
        const LiveLamps<N> seen = counts_.look(colours, counters);
        for (std::size_t k = 0; k < N; ++k) {
            Lamp* l = lamps_.lamps[k];
            l->light_up(colours[k]);
            l->show_changes(changes_text(lamps_.names[k], seen.changes[k]));
            if (seen.pulsed[k]) {
                l->mark_pulse();
            }
            if (seen.moved[k]) {
                link_.trace(trace_live(read_line(k), seen.changes[k],
                                       lamps_.serial ? nullptr : lamps_.names[k]));
            }
        }
    }

    QWidget* frame_;
    DeviceLink& link_;
    AccessGuard& guard_;
    Lamps lamps_;
    bool on_ = false;
    unsigned generation_ = 0;
    QTimer poll_;
    QTimer retry_;
    std::shared_ptr<LineFollowing> follower_;
    LiveCounts<N> counts_;
};

}  // namespace panneau::ui
