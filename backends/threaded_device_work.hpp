#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "device_work.hpp"

namespace panneau {

// Device work on threads: each device (lane) has a thread of its own that runs its jobs one at a
// time, in order, merging the waiting ones as place_job() says; one more thread watches the
// bound. What the asker must do with an outcome is handed to `deliver`, which must run it on the
// asker's side later (the window posts it to its event loop), never in place.
//
// A job that has not ended `bound` after it was submitted (waiting included) is reported overdue
// once, through `deliver`; its outcome, when it comes, is delivered too. A lane blocked in a call
// the system never ends keeps its later jobs waiting (merged), and never blocks another lane.
class ThreadedDeviceWork final : public DeviceWork {
public:
    using Deliver = std::function<void(std::function<void()>)>;

    ThreadedDeviceWork(std::size_t lanes, std::chrono::milliseconds bound, Deliver deliver);
    // finish() with no wait, if it was not called before.
    ~ThreadedDeviceWork() override;
    ThreadedDeviceWork(const ThreadedDeviceWork&) = delete;
    ThreadedDeviceWork& operator=(const ThreadedDeviceWork&) = delete;

    void submit(DeviceJob job) override;

    // Takes no more jobs and nothing more is delivered; the jobs already waiting still run (a
    // close at the end must reach its device). Waits at most `wait` for every lane to end them;
    // true when all did. A lane still blocked is left to end on its own: the process may end
    // under it (the objects its jobs use must then outlive it, or the process end at once).
    bool finish(std::chrono::milliseconds wait);

    // The bound of every call.
    std::chrono::milliseconds bound() const { return bound_; }

private:
    struct Entry;
    struct Lane;
    struct Shared;

    static void run_lane(const std::shared_ptr<Shared>& s, Lane& lane);
    static void watch(const std::shared_ptr<Shared>& s);

    const std::chrono::milliseconds bound_;
    std::shared_ptr<Shared> shared_;
    bool finished_ = false;
};

}  // namespace panneau
