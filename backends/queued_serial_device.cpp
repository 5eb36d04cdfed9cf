/*
 * Hands the window's serial-device calls to device work as jobs, each run on the real device under
 * the shared mutex, followed by settle. The constructor puts the real device and settle into a
 * Shared block that jobs hold by shared_ptr, so a job still running after this object is gone
 * finds them alive. A thrown PortAccessError becomes a callback the job returns for the asker's
 * side; a job past the bound runs overdue instead, with a no_answer failure made in advance.
 */
#include "queued_serial_device.hpp"

#include <utility>

namespace panneau {

QueuedSerialDevice::QueuedSerialDevice(std::unique_ptr<SerialDevice> real, DeviceWork& work,
                                       std::function<std::string(std::int16_t)> path_of,
                                       Failed failed, std::function<void()> settle)
    : shared_(std::make_shared<Shared>()),
      work_(work),
      path_of_(std::move(path_of)),
      failed_(std::move(failed)) {
    shared_->real = std::move(real);
    shared_->settle = std::move(settle);
}

QueuedSerialDevice::~QueuedSerialDevice() = default;

void QueuedSerialDevice::hand(std::int16_t number_, PortCall call,
                              std::function<void(SerialDevice&)> f) {
    // A number outside 1 to com_ports.size() falls onto lane 0; e.g. number 2 goes to lane 1, and
    // 0 also goes to lane 0.
    const std::size_t port = number_ >= 1 && number_ <= static_cast<std::int16_t>(com_ports.size())
                                 ? static_cast<std::size_t>(number_ - 1)
                                 : 0;
    // path_of_ is called here, on the asker's thread; the overdue callback carries only the
    // finished Failure.
    Failure late{.kind = FailureKind::no_answer, .call = call, .device = path_of_(number_)};
    work_.submit(
        {.lane = serial_lane(port),
         .key = merge_key(JobKind::serial_device, 0),
         .mode = merge_mode(JobKind::serial_device),
         .run = [shared = shared_, f = std::move(f), failed = failed_]() -> std::function<void()> {
             const std::lock_guard lock(shared->m);
             std::function<void()> outcome;
             try {
                 f(*shared->real);
             } catch (const PortAccessError& e) {
                 outcome = [failed, failure = e.failure()] { failed(failure); };
             }
             if (shared->settle) {
                 shared->settle();
             }
             return outcome;
         },
         .overdue = [failed = failed_, late = std::move(late)] { failed(late); }});
}

bool QueuedSerialDevice::PortOpen() {
    // The device answers what was last set; it is still asked, in order, for the trace.
    hand(CommPort_, PortCall::PortOpen, [](SerialDevice& d) { (void)d.PortOpen(); });
    return opened_;
}

void QueuedSerialDevice::set_PortOpen(bool opened) {
    // opened_ changes before the job runs, so PortOpen answers the new state at once, whether or
    // not the device has caught up.
    opened_ = opened;
    hand(CommPort_, PortCall::PortOpen, [opened](SerialDevice& d) { d.set_PortOpen(opened); });
}

void QueuedSerialDevice::set_CommPort(std::int16_t number_) {
    CommPort_ = number_;
    hand(number_, PortCall::CommPort, [number_](SerialDevice& d) { d.set_CommPort(number_); });
}

void QueuedSerialDevice::with_device(const std::function<void()>& f) {
    const std::lock_guard lock(shared_->m);
    f();
}

}  // namespace panneau
