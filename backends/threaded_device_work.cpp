/*
 * Runs each lane's jobs on its own thread, plus one watcher thread that reports overdue jobs, with
 * all state guarded by the single mutex in Shared. submit() queues an Entry on its lane, letting
 * place_job() replace a waiting one, and records it in `outstanding`. A lane thread pops entries,
 * runs them with the lock released, then marks them ended and hands the outcome to `deliver`. The
 * watcher sleeps until the earliest unreported deadline. finish() sets `stopping`, waits for lanes
 * to drain, and joins or detaches each thread; the shared_ptr each thread captured keeps Shared
 * alive.
 */
#include "threaded_device_work.hpp"

#include <algorithm>
#include <optional>
#include <utility>

namespace panneau {

using Clock = std::chrono::steady_clock;

struct ThreadedDeviceWork::Entry {
    DeviceJob job;
    Clock::time_point deadline;
    // Set by the lane thread and read by the watcher, both under `m`.
    bool ended = false;
    bool told_overdue = false;
};

struct ThreadedDeviceWork::Lane {
    std::deque<std::shared_ptr<Entry>> waiting;
    std::condition_variable work;
    std::thread thread;
    // Set only once the queue is empty while stopping; finish() reads it to decide between join
    // and detach.
    bool done = false;
};

// Everything the threads share; it lives as long as the last of them, so that a lane left
// blocked in the system at the end still has what it needs when the call comes back.
struct ThreadedDeviceWork::Shared {
    std::mutex m;
    std::condition_variable watch;
    std::condition_variable lane_ended;
    std::vector<std::unique_ptr<Lane>> lanes;
    // The jobs submitted and not ended, superseded ones excepted.
    std::vector<std::shared_ptr<Entry>> outstanding;
    // No more jobs are taken, no more outcomes delivered; lanes end once their queues are empty.
    bool stopping = false;
    Deliver deliver;
    std::thread watcher;

    // A superseded entry never runs, so it must leave `outstanding` or the watcher would report it
    // overdue.
    void forget(const std::shared_ptr<Entry>& e) {
        const auto place = std::find(outstanding.begin(), outstanding.end(), e);
        if (place != outstanding.end()) {
            outstanding.erase(place);
        }
    }
    // Under m: hands `what` to the asker, unless the work is finishing.
    void hand_over(std::function<void()> what) {
        // Empty outcomes (a job that threw or had no run) and anything ending after stop are
        // dropped.
        if (!stopping && what && deliver) {
            deliver(std::move(what));
        }
    }
};

ThreadedDeviceWork::ThreadedDeviceWork(std::size_t lanes, std::chrono::milliseconds bound,
                                       Deliver deliver)
    : bound_(bound), shared_(std::make_shared<Shared>()) {
    shared_->deliver = std::move(deliver);
    // At least one lane exists, so the fallback to lane 0 in submit() is always valid.
    for (std::size_t i = 0; i < std::max<std::size_t>(lanes, 1); ++i) {
        shared_->lanes.push_back(std::make_unique<Lane>());
    }
    for (auto& lane : shared_->lanes) {
        lane->thread = std::thread([s = shared_, l = lane.get()] { run_lane(s, *l); });
    }
    shared_->watcher = std::thread([s = shared_] { watch(s); });
}

ThreadedDeviceWork::~ThreadedDeviceWork() {
    if (!finished_) {
        finish(std::chrono::milliseconds(0));
    }
}

void ThreadedDeviceWork::submit(DeviceJob job) {
    Shared& s = *shared_;
    const std::lock_guard lock(s.m);
    if (s.stopping) {
        return;
    }
    // An out-of-range lane index sends the job to lane 0.
    Lane& lane = *s.lanes[job.lane < s.lanes.size() ? job.lane : 0];
    std::vector<MergeKey> keys;
    keys.reserve(lane.waiting.size());
    for (const auto& e : lane.waiting) {
        keys.push_back(e->job.key);
    }
    const Placement placement = place_job(keys, job.key, job.mode);
    // The deadline is counted from submission, so time spent waiting counts against the bound.
    auto entry = std::make_shared<Entry>(Entry{std::move(job), Clock::now() + bound_});
    if (placement.replaces) {
        // With waiting keys [A, B] and a new A' replacing index 0, at_end gives [B, A'], otherwise
        // [A', B].
        const auto old = lane.waiting.begin() + static_cast<std::ptrdiff_t>(*placement.replaces);
        s.forget(*old);
        if (placement.at_end) {
            lane.waiting.erase(old);
            lane.waiting.push_back(entry);
        } else {
            *old = entry;
        }
    } else {
        lane.waiting.push_back(entry);
    }
    s.outstanding.push_back(std::move(entry));
    lane.work.notify_one();
    // Wakes the watcher, which may be waiting without a deadline when nothing was outstanding.
    s.watch.notify_one();
}

bool ThreadedDeviceWork::finish(std::chrono::milliseconds wait) {
    // Set first so that the destructor does not run finish() a second time.
    finished_ = true;
    Shared& s = *shared_;
    bool all_ended;
    {
        std::unique_lock lock(s.m);
        s.stopping = true;
        for (auto& lane : s.lanes) {
            lane->work.notify_all();
        }
        s.watch.notify_all();
        // With a wait of 0, this returns the predicate's value at once.
        all_ended = s.lane_ended.wait_for(lock, wait, [&s] {
            return std::all_of(s.lanes.begin(), s.lanes.end(),
                               [](const auto& lane) { return lane->done; });
        });
    }
    for (auto& lane : s.lanes) {
        bool done;
        {
            const std::lock_guard lock(s.m);
            done = lane->done;
        }
        if (lane->thread.joinable()) {
            if (done) {
                lane->thread.join();
            } else {
                // A lane still blocked is detached; its captured pointer keeps Shared alive until
                // it returns.
                lane->thread.detach();
            }
        }
    }
    if (s.watcher.joinable()) {
        // The watcher leaves its loop since `stopping` is set and it was notified.
        s.watcher.join();
    }
    return all_ended;
}

void ThreadedDeviceWork::run_lane(const std::shared_ptr<Shared>& s, Lane& lane) {
    std::unique_lock lock(s->m);
    for (;;) {
        lane.work.wait(lock, [&] { return !lane.waiting.empty() || s->stopping; });
        // Under `stopping` the lane keeps running queued jobs and ends only when none remain.
        if (lane.waiting.empty()) {
            lane.done = true;
            s->lane_ended.notify_all();
            return;
        }
        const auto entry = lane.waiting.front();
        lane.waiting.pop_front();
        // Unlocked while the job runs, so submit(), the watcher and other lanes are not held up by
        // a blocked call.
        lock.unlock();
        std::function<void()> outcome;
        if (entry->job.run) {
            try {
                outcome = entry->job.run();
            } catch (...) {
                // A job reports its own failures; anything else is not the asker's to see.
            }
        }
        lock.lock();
        // Once ended and forgotten, the entry can no longer be reported overdue.
        entry->ended = true;
        s->forget(entry);
        s->hand_over(std::move(outcome));
    }
}

void ThreadedDeviceWork::watch(const std::shared_ptr<Shared>& s) {
    std::unique_lock lock(s->m);
    while (!s->stopping) {
        std::optional<Clock::time_point> next;
        for (const auto& e : s->outstanding) {
            if (!e->told_overdue && (!next || e->deadline < *next)) {
                next = e->deadline;
            }
        }
        if (next) {
            // Notifications and spurious wakes simply lead to the deadline being recomputed on the
            // next pass.
            s->watch.wait_until(lock, *next);
        } else {
            s->watch.wait(lock);
        }
        const auto now = Clock::now();
        for (const auto& e : s->outstanding) {
            if (!e->ended && !e->told_overdue && e->deadline <= now) {
                e->told_overdue = true;
                s->hand_over(e->job.overdue);
            }
        }
    }
}

}  // namespace panneau
