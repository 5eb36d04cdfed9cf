#pragma once

#include <QObject>
#include <QPointer>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device_work.hpp"
#include "input_lamps.hpp"
#include "live_lamps.hpp"
#include "port_access.hpp"
#include "report_rule.hpp"
#include "shown_outputs.hpp"
#include "switch_groups.hpp"
#include "wiring_check.hpp"

namespace panneau::ui {

// How long a device may take over one operation, waiting included, before the window says that
// it does not answer (a USB adapter's control transfer gives up after 5 s; a parallel claim waits
// half a second).
inline constexpr std::chrono::milliseconds device_bound{2000};
// How long "Quitter" lets the devices close before the program ends without them.
inline constexpr std::chrono::milliseconds closing_bound{1000};

// Where the window's device operations go, and what they need.
struct DeviceRoutes {
    // The devices' work; null: every operation runs at once on the window's backend (the
    // simulated bench, which lives in memory).
    DeviceWork* work = nullptr;
    // The device (lane) of a register address.
    std::function<DeviceLane(std::int16_t)> lane_of{};
    // The backend the jobs of a lane call.
    std::function<PortAccess&(DeviceLane)> access_on{};
    // Decides whether a device that did not answer in time is told (null: always).
    ReportRule* rule = nullptr;
    // The name of the device behind a register address, for messages.
    std::function<std::string(std::int16_t)> device_of{};
    // What the switches show, for the backends that put outputs back after an open or claim.
    ShownOutputs* shown = nullptr;
    // Live mode: starts following the modem lines of the serial register at `address` on their
    // driver's events (the kernel's drivers), run as a job of that port's device; it tells each
    // look, and the failure that ends it, from a thread of its own. Null: the lines are read
    // every live_period instead.
    std::function<std::unique_ptr<LineFollowing>(std::int16_t address, LookSeen, FollowEnded)>
        follow_lines{};
    // Whether the serial lines at `address` are read every live_period all the same (a remote
    // port: its server's answers come through the port's device work); null: none is.
    std::function<bool(std::int16_t address)> polled_lines{};
    // The backend that live mode's reads call, untraced (only their changes are); null: the
    // backend of the operations.
    std::function<PortAccess&(DeviceLane)> quiet_on{};
    // Writes one line to the trace; null without it.
    std::function<void(const std::string&)> trace{};
};

// The window's side of device work: each operation a click asks for is handed to its device,
// the window goes on at once, and `done` shows the outcome when it comes, on the window's thread
// (never once `context` is gone). A device that has not answered within its bound is reported as
// a failure of kind no_answer (told following `rule`), and its outcome still shown when it comes.
class DeviceLink {
public:
    // `access` serves when `routes` has no work.
    DeviceLink(QObject* context, PortAccess& access, DeviceRoutes routes);

    // Outcome of an operation: the failure, or nullptr when it worked.
    using WriteDone = std::function<void(const Failure*)>;
    template <typename Colours>
    using ReadDone = std::function<void(const Colours*, const Failure*)>;

    void write(GroupWrite w, WriteDone done);
    void read_serial(std::int16_t address, ReadDone<std::array<Colour, 4>> done);
    void read_parallel(std::int16_t address, ReadDone<std::array<Colour, 5>> done);

    // Live mode's reads: the same operations, on the untraced backend. The status comes as its
    // value, decoded by the caller through status_colours() as read_parallel() does.
    void read_serial_quietly(std::int16_t address, ReadDone<std::array<Colour, 4>> done);
    void read_status_quietly(std::int16_t address, ReadDone<std::int16_t> done);
    // Whether live mode follows the serial lines on their driver's events, and starts it; `done`
    // gets what follows them (or the failure to start), on the window's thread.
    bool follows_lines(std::int16_t address) const {
        return routes_.follow_lines && !remote_lines(address);
    }
    // Whether the serial lines at `address` are a remote port's, served over the network.
    bool remote_lines(std::int16_t address) const {
        return routes_.polled_lines && routes_.polled_lines(address);
    }
    void follow_lines(std::int16_t address, LookSeen seen, FollowEnded ended,
                      std::function<void(std::shared_ptr<LineFollowing>, const Failure*)> done);
    // Whether every operation runs at once, on the window's thread (the simulated bench).
    bool immediate() const { return inline_ != nullptr; }
    // `written` hears of every write that worked, with its address.
    void on_written(std::function<void(std::int16_t)> written) {
        written_.push_back(std::move(written));
    }
    // Writes a line to the trace, when there is one.
    void trace(const std::string& line) const {
        if (routes_.trace) {
            routes_.trace(line);
        }
    }

    // The wiring check of `ports`, one job of the first port's device with no bound in time (it
    // lasts its patterns times the settle time); `done` comes on the window's thread.
    void check_wiring(std::vector<CheckedPort> ports, WiringSettings settings,
                      std::function<void(const WiringResult*, const Failure*)> done);

    // The switches of the register at `address` now show `value` (see ShownOutputs).
    void show(std::int16_t address, std::uint8_t value);

private:
    template <typename Result>
    void hand(JobKind kind, PortCall call, std::int16_t address,
              std::function<Result(PortAccess&)> operation,
              std::function<void(const Result*, const Failure*)> done, bool quiet = false);

    QPointer<QObject> context_;
    PortAccess& access_;
    DeviceRoutes routes_;
    std::unique_ptr<InlineDeviceWork> inline_;
    std::vector<std::function<void(std::int16_t)>> written_;
};

}  // namespace panneau::ui
