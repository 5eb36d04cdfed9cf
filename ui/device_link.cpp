/*
 * Hands port operations to DeviceWork as jobs, one lane per device, and delivers each outcome
 * later through a callback. A delivery is skipped once the context object is gone. Each job
 * carries an "overdue" action that reports a no-answer failure. Without a worker in the routes,
 * one inline worker, one lane and the given access serve every address. A wiring check runs as one
 * job on its first port's lane; LaneRoutedAccess sends each call for another device's address to
 * that device's lane and waits for its answer.
 */
#include "device_link.hpp"

#include <exception>
#include <future>
#include <optional>
#include <utility>

namespace panneau::ui {

namespace {

// A check of a cable runs as one job of its first port's device; each call it makes to the
// other port's device is a job of that device, waited for, so that a device's calls still come
// one at a time, in order with its other work (live mode's reads among them).
class LaneRoutedAccess final : public PortAccess {
public:
    // `lane_of` maps a port address to its device's lane. `access_on` gives the access used on a
    // lane.
    LaneRoutedAccess(DeviceWork& work, DeviceLane own,
                     std::function<DeviceLane(std::int16_t)> lane_of,
                     std::function<PortAccess&(DeviceLane)> access_on)
        : work_(work), own_(own), lane_of_(std::move(lane_of)), access_on_(std::move(access_on)) {}

    void SORTIE(std::uint8_t value_, std::int16_t address) override {
        // The result is a dummy `bool` because the promise in `on_lane` needs a value to set.
        on_lane<bool>(address, [value_, address](PortAccess& a) {
            a.SORTIE(value_, address);
            return true;
        });
    }
    std::int16_t ENTREE(std::int16_t address) override {
        return on_lane<std::int16_t>(address,
                                     [address](PortAccess& a) { return a.ENTREE(address); });
    }
    std::uint8_t CTS(std::int16_t address) override {
        return on_lane<std::uint8_t>(address, [address](PortAccess& a) { return a.CTS(address); });
    }
    std::uint8_t DSR(std::int16_t address) override {
        return on_lane<std::uint8_t>(address, [address](PortAccess& a) { return a.DSR(address); });
    }
    std::uint8_t RI(std::int16_t address) override {
        return on_lane<std::uint8_t>(address, [address](PortAccess& a) { return a.RI(address); });
    }
    std::uint8_t DCD(std::int16_t address) override {
        return on_lane<std::uint8_t>(address, [address](PortAccess& a) { return a.DCD(address); });
    }

private:
    template <typename T>
    T on_lane(std::int16_t address, std::function<T(PortAccess&)> call) {
        const DeviceLane lane = lane_of_(address);
        // On the check's own lane the call runs directly, since the check already runs as a job of
        // that lane.
        if (lane == own_) {
            return call(access_on_(lane));
        }
        // The caller's thread waits on `answer`. An exception thrown by the call is stored in the
        // promise and thrown again by `get()` in the waiting caller.
        auto outcome = std::make_shared<std::promise<T>>();
        std::future<T> answer = outcome->get_future();
        PortAccess& access = access_on_(lane);
        work_.submit({.lane = lane,
                      .key = never_merged,
                      .mode = MergeMode::move_to_end,
                      .run = [&access, call = std::move(call), outcome]() -> std::function<void()> {
                          try {
                              outcome->set_value(call(access));
                          } catch (...) {
                              outcome->set_exception(std::current_exception());
                          }
                          // An empty follow-up: nothing is delivered back, the answer travels
                          // through the promise.
                          return {};
                      }});
        return answer.get();
    }

    DeviceWork& work_;
    DeviceLane own_;
    std::function<DeviceLane(std::int16_t)> lane_of_;
    std::function<PortAccess&(DeviceLane)> access_on_;
};

}  // namespace

DeviceLink::DeviceLink(QObject* context, PortAccess& access, DeviceRoutes routes)
    : context_(context), access_(access), routes_(std::move(routes)) {
    // Without a worker, an owned inline worker is created, every address maps to lane 0, and the
    // link's own access serves that lane.
    if (routes_.work == nullptr) {
        inline_ = std::make_unique<InlineDeviceWork>();
        routes_.work = inline_.get();
        routes_.lane_of = [](std::int16_t) { return DeviceLane{0}; };
        routes_.access_on = [this](DeviceLane) -> PortAccess& { return access_; };
    }
    // When no access is given for quiet reads, they use the same access as the others.
    if (!routes_.quiet_on) {
        routes_.quiet_on = routes_.access_on;
    }
}

template <typename Result>
void DeviceLink::hand(JobKind kind, PortCall call, std::int16_t address,
                      std::function<Result(PortAccess&)> operation,
                      std::function<void(const Result*, const Failure*)> done, bool quiet) {
    const DeviceLane lane = routes_.lane_of(address);
    // `quiet` only picks which access serves the lane; the job, its key and its delivery are the
    // same.
    PortAccess& access = quiet ? routes_.quiet_on(lane) : routes_.access_on(lane);
    QPointer<QObject> context = context_;
    auto run = [&access, operation = std::move(operation), done,
                context]() -> std::function<void()> {
        std::optional<Result> result;
        std::optional<Failure> failure;
        // Only PortAccessError becomes a failure here; the result and the failure are carried by
        // value into the delivery.
        try {
            result = operation(access);
        } catch (const PortAccessError& e) {
            failure = e.failure();
        }
        return [done, context, result = std::move(result), failure = std::move(failure)] {
            // The delivery checks the context when it runs, so a destroyed context gets no
            // callback.
            if (context.isNull()) {
                return;
            }
            done(result ? &*result : nullptr, failure ? &*failure : nullptr);
        };
    };
    // The no-answer failure is built when the job is handed over, with the call, the address and,
    // if known, the device name.
    Failure late{.kind = FailureKind::no_answer,
                 .call = call,
                 .address = address,
                 .device = routes_.device_of ? routes_.device_of(address) : std::string{}};
    auto overdue = [done, context, late = std::move(late), rule = routes_.rule]() mutable {
        if (context.isNull()) {
            return;
        }
        // The routes' rule decides whether the late failure is to be reported. Without a rule,
        // `to_report` keeps its default.
        if (rule != nullptr) {
            late.to_report = rule->failure(late);
        }
        done(nullptr, &late);
    };
    // The merge key and the merge mode both come from the job's kind and address.
    routes_.work->submit({.lane = lane,
                          .key = merge_key(kind, address),
                          .mode = merge_mode(kind),
                          .run = std::move(run),
                          .overdue = std::move(overdue)});
}

void DeviceLink::write(GroupWrite w, WriteDone done) {
    // An empty result type, so writes can use `hand`.
    struct Nothing {};
    hand<Nothing>(
        JobKind::write, PortCall::SORTIE, w.address,
        [w](PortAccess& access) {
            access.SORTIE(w.value, w.address);
            return Nothing{};
        },
        [this, address = w.address, done = std::move(done)](const Nothing*, const Failure* f) {
            done(f);
            // Only a write that succeeded tells the `written_` listeners, each with the group's
            // address, after `done`.
            if (f == nullptr) {
                for (const auto& written : written_) {
                    written(address);
                }
            }
        });
}

void DeviceLink::read_serial(std::int16_t address, ReadDone<std::array<Colour, 4>> done) {
    // CTS names the call in a failure report, though the job reads the serial port's four lamps.
    hand<std::array<Colour, 4>>(
        JobKind::read_lines, PortCall::CTS, address,
        [address](PortAccess& access) { return serial_lamps(access, address); }, std::move(done));
}

void DeviceLink::read_parallel(std::int16_t address, ReadDone<std::array<Colour, 5>> done) {
    hand<std::array<Colour, 5>>(
        JobKind::read_status, PortCall::ENTREE, address,
        [address](PortAccess& access) { return parallel_lamps(access, address); }, std::move(done));
}

void DeviceLink::read_serial_quietly(std::int16_t address, ReadDone<std::array<Colour, 4>> done) {
    // The trailing `true` sends this read to the quiet access.
    hand<std::array<Colour, 4>>(
        JobKind::read_lines, PortCall::CTS, address,
        [address](PortAccess& access) { return serial_lamps(access, address); }, std::move(done),
        true);
}

void DeviceLink::read_status_quietly(std::int16_t address, ReadDone<std::int16_t> done) {
    hand<std::int16_t>(
        JobKind::read_status, PortCall::ENTREE, address,
        [address](PortAccess& access) { return access.ENTREE(address); }, std::move(done), true);
}

void DeviceLink::follow_lines(
    std::int16_t address, LookSeen seen, FollowEnded ended,
    std::function<void(std::shared_ptr<LineFollowing>, const Failure*)> done) {
    // The lane's access is not used: `routes_.follow_lines` starts the following. Its result is
    // held in a shared pointer so it can be carried in the optional and the delivery.
    hand<std::shared_ptr<LineFollowing>>(
        JobKind::follow_lines, PortCall::CTS, address,
        [follow = routes_.follow_lines, address, seen = std::move(seen), ended = std::move(ended)](
            PortAccess&) { return std::shared_ptr<LineFollowing>(follow(address, seen, ended)); },
        [done = std::move(done)](const std::shared_ptr<LineFollowing>* f, const Failure* failure) {
            // On failure `done` gets a null pointer with the failure.
            done(f != nullptr ? *f : nullptr, failure);
        });
}

void DeviceLink::check_wiring(std::vector<CheckedPort> ports, WiringSettings settings,
                              std::function<void(const WiringResult*, const Failure*)> done) {
    // `ports` must not be empty; its first entry picks the lane.
    const CheckedPort first = ports.front();
    // The first port's address comes from its modem control register for a serial port, or its
    // data register for a parallel one.
    const DeviceLane lane = routes_.lane_of(register_address(
        first, first.kind == ConnectorKind::serial ? Register::modem_control : Register::data));
    // The shared pointer keeps the routed access alive for as long as the job holds it.
    auto access =
        std::make_shared<LaneRoutedAccess>(*routes_.work, lane, routes_.lane_of, routes_.access_on);
    QPointer<QObject> context = context_;
    // Unlike `hand`, this job has no overdue action and is never merged with other jobs.
    routes_.work->submit(
        {.lane = lane,
         .key = never_merged,
         .mode = MergeMode::move_to_end,
         .run = [access, ports = std::move(ports), settings = std::move(settings),
                 done = std::move(done), context]() -> std::function<void()> {
             std::optional<WiringResult> result;
             std::optional<Failure> failure;
             try {
                 result = panneau::check_wiring(*access, ports, settings);
             } catch (const PortAccessError& e) {
                 failure = e.failure();
             }
             return [done, context, result = std::move(result), failure = std::move(failure)] {
                 if (!context.isNull()) {
                     done(result ? &*result : nullptr, failure ? &*failure : nullptr);
                 }
             };
         }});
}

void DeviceLink::show(std::int16_t address, std::uint8_t value) {
    // Without a display target in the routes, `show` does nothing.
    if (routes_.shown != nullptr) {
        routes_.shown->show(address, value);
    }
}

}  // namespace panneau::ui
