#include "device_link.hpp"

#include <optional>
#include <utility>

namespace panneau::ui {

DeviceLink::DeviceLink(QObject* context, PortAccess& access, DeviceRoutes routes)
    : context_(context), access_(access), routes_(std::move(routes)) {
    if (routes_.work == nullptr) {
        inline_ = std::make_unique<InlineDeviceWork>();
        routes_.work = inline_.get();
        routes_.lane_of = [](std::int16_t) { return DeviceLane{0}; };
        routes_.access_on = [this](DeviceLane) -> PortAccess& { return access_; };
    }
    if (!routes_.quiet_on) {
        routes_.quiet_on = routes_.access_on;
    }
}

template <typename Result>
void DeviceLink::hand(JobKind kind, PortCall call, std::int16_t address,
                      std::function<Result(PortAccess&)> operation,
                      std::function<void(const Result*, const Failure*)> done, bool quiet) {
    const DeviceLane lane = routes_.lane_of(address);
    PortAccess& access = quiet ? routes_.quiet_on(lane) : routes_.access_on(lane);
    QPointer<QObject> context = context_;
    auto run = [&access, operation = std::move(operation), done,
                context]() -> std::function<void()> {
        std::optional<Result> result;
        std::optional<Failure> failure;
        try {
            result = operation(access);
        } catch (const PortAccessError& e) {
            failure = e.failure();
        }
        return [done, context, result = std::move(result), failure = std::move(failure)] {
            if (context.isNull()) {
                return;
            }
            done(result ? &*result : nullptr, failure ? &*failure : nullptr);
        };
    };
    Failure late{.kind = FailureKind::no_answer,
                 .call = call,
                 .address = address,
                 .device = routes_.device_of ? routes_.device_of(address) : std::string{}};
    auto overdue = [done, context, late = std::move(late), rule = routes_.rule]() mutable {
        if (context.isNull()) {
            return;
        }
        if (rule != nullptr) {
            late.to_report = rule->failure(late);
        }
        done(nullptr, &late);
    };
    routes_.work->submit({.lane = lane,
                          .key = merge_key(kind, address),
                          .mode = merge_mode(kind),
                          .run = std::move(run),
                          .overdue = std::move(overdue)});
}

void DeviceLink::write(GroupWrite w, WriteDone done) {
    struct Nothing {};
    hand<Nothing>(
        JobKind::write, PortCall::SORTIE, w.address,
        [w](PortAccess& access) {
            access.SORTIE(w.value, w.address);
            return Nothing{};
        },
        [this, address = w.address, done = std::move(done)](const Nothing*, const Failure* f) {
            done(f);
            if (f == nullptr) {
                for (const auto& written : written_) {
                    written(address);
                }
            }
        });
}

void DeviceLink::read_serial(std::int16_t address, ReadDone<std::array<Colour, 4>> done) {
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
    hand<std::shared_ptr<LineFollowing>>(
        JobKind::follow_lines, PortCall::CTS, address,
        [follow = routes_.follow_lines, address, seen = std::move(seen), ended = std::move(ended)](
            PortAccess&) { return std::shared_ptr<LineFollowing>(follow(address, seen, ended)); },
        [done = std::move(done)](const std::shared_ptr<LineFollowing>* f, const Failure* failure) {
            done(f != nullptr ? *f : nullptr, failure);
        });
}

void DeviceLink::check_wiring(std::vector<CheckedPort> ports, WiringSettings settings,
                              std::function<void(const WiringResult*, const Failure*)> done) {
    const CheckedPort first = ports.front();
    const DeviceLane lane = routes_.lane_of(register_address(
        first, first.kind == ConnectorKind::serial ? Register::modem_control : Register::data));
    PortAccess& access = routes_.access_on(lane);
    QPointer<QObject> context = context_;
    routes_.work->submit(
        {.lane = lane,
         .key = never_merged,
         .mode = MergeMode::move_to_end,
         .run = [&access, ports = std::move(ports), settings = std::move(settings),
                 done = std::move(done), context]() -> std::function<void()> {
             std::optional<WiringResult> result;
             std::optional<Failure> failure;
             try {
                 result = panneau::check_wiring(access, ports, settings);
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
    if (routes_.shown != nullptr) {
        routes_.shown->show(address, value);
    }
}

}  // namespace panneau::ui
