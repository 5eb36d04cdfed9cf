// Device work on threads: jobs of one device run in order, off the asker's thread; waiting writes
// of one row merge (the last state wins), an acquisition asked twice runs once; a job past its
// bound is reported overdue once and its outcome still comes; a blocked device holds up neither
// another device nor the end.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "threaded_device_work.hpp"

namespace {

using namespace std::chrono_literals;
using panneau::DeviceJob;
using panneau::JobKind;
using panneau::merge_key;
using panneau::merge_mode;
using panneau::ThreadedDeviceWork;

// What the work hands back to the asker, taken by the test's thread as a window's loop would.
class Mailbox {
public:
    ThreadedDeviceWork::Deliver deliver() {
        return [this](std::function<void()> f) {
            const std::lock_guard lock(m_);
            queue_.push_back(std::move(f));
            arrived_.notify_all();
        };
    }
    // Runs what has arrived until `done()` holds, for at most 10 s; false if it never did.
    bool run_until(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        std::unique_lock lock(m_);
        while (!done()) {
            if (queue_.empty() && arrived_.wait_until(lock, end) == std::cv_status::timeout) {
                return done();
            }
            while (!queue_.empty()) {
                auto f = std::move(queue_.front());
                queue_.pop_front();
                lock.unlock();
                f();
                lock.lock();
            }
        }
        return true;
    }

private:
    std::mutex m_;
    std::condition_variable arrived_;
    std::deque<std::function<void()>> queue_;
};

// A door a job waits at until the test opens it.
class Gate {
public:
    void wait() {
        std::unique_lock lock(m_);
        reached_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    void wait_reached() {
        std::unique_lock lock(m_);
        changed_.wait(lock, [this] { return reached_; });
    }
    void open() {
        const std::lock_guard lock(m_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable changed_;
    bool reached_ = false;
    bool open_ = false;
};

// What the device saw, in order, written on the device's side.
struct Device {
    std::mutex m;
    std::vector<std::string> seen;
    void see(const std::string& what) {
        const std::lock_guard lock(m);
        seen.push_back(what);
    }
    std::vector<std::string> get() {
        const std::lock_guard lock(m);
        return seen;
    }
};

DeviceJob job(std::size_t lane, JobKind kind, std::int16_t address, std::function<void()> on_device,
              std::function<void()> outcome = {}, std::function<void()> overdue = {}) {
    return {.lane = lane,
            .key = merge_key(kind, address),
            .mode = merge_mode(kind),
            .run =
                [on_device = std::move(on_device), outcome = std::move(outcome)] {
                    on_device();
                    return outcome;
                },
            .overdue = std::move(overdue)};
}

TEST(ThreadedDeviceWork, RowWritesMergeInPlaceAndAcquisitionsRunOnceInOrder) {
    Mailbox mailbox;
    Device device;
    Gate gate;
    int outcomes = 0;
    {
        ThreadedDeviceWork work(6, 10s, mailbox.deliver());
        const std::thread::id asker = std::this_thread::get_id();
        bool off_thread = false;
        work.submit(job(3, JobKind::write, 0x37A, [&] {
            off_thread = std::this_thread::get_id() != asker;
            gate.wait();
            device.see("control 0x01");
        }));
        gate.wait_reached();
        // While the device is busy: quick clicks on the data row, two acquisitions between them.
        for (int v = 1; v <= 5; ++v) {
            work.submit(job(
                3, JobKind::write, 0x378,
                [&device, v] { device.see("data 0x0" + std::to_string(v)); },
                [&outcomes] { ++outcomes; }));
            if (v == 2 || v == 4) {
                work.submit(job(
                    3, JobKind::read_status, 0x379, [&] { device.see("status"); },
                    [&outcomes] { ++outcomes; }));
            }
        }
        gate.open();
        ASSERT_TRUE(mailbox.run_until([&] { return outcomes == 2; }));
        EXPECT_TRUE(off_thread);
        ASSERT_TRUE(work.finish(10s));
    }
    EXPECT_EQ(device.get(), (std::vector<std::string>{"control 0x01", "data 0x05", "status"}));
}

TEST(ThreadedDeviceWork, OverdueJobIsReportedOnceAndItsOutcomeStillComes) {
    Mailbox mailbox;
    Gate gate;
    int overdue = 0;
    bool outcome = false;
    bool other_device = false;
    ThreadedDeviceWork work(6, 50ms, mailbox.deliver());
    work.submit(job(
        0, JobKind::read_lines, 0x3FE, [&] { gate.wait(); }, [&] { outcome = true; },
        [&] { ++overdue; }));
    // Another device answers meanwhile.
    work.submit(job(
        3, JobKind::write, 0x378, [] {}, [&] { other_device = true; }));
    ASSERT_TRUE(mailbox.run_until([&] { return overdue == 1 && other_device; }));
    EXPECT_FALSE(outcome);
    gate.open();
    ASSERT_TRUE(mailbox.run_until([&] { return outcome; }));
    EXPECT_EQ(overdue, 1);
    EXPECT_TRUE(work.finish(10s));
}

TEST(ThreadedDeviceWork, JobsWaitingBehindABlockedCallAreOverdueToo) {
    Mailbox mailbox;
    Gate gate;
    int overdue = 0;
    ThreadedDeviceWork work(6, 50ms, mailbox.deliver());
    work.submit(job(
        0, JobKind::write, 0x3FC, [&] { gate.wait(); }, {}, [&] { ++overdue; }));
    work.submit(job(
        0, JobKind::read_lines, 0x3FE, [] {}, {}, [&] { ++overdue; }));
    ASSERT_TRUE(mailbox.run_until([&] { return overdue == 2; }));
    gate.open();
    EXPECT_TRUE(work.finish(10s));
}

TEST(ThreadedDeviceWork, FinishDoesNotWaitForABlockedDeviceBeyondItsWait) {
    Mailbox mailbox;
    auto gate = std::make_shared<Gate>();
    bool closed = false;
    {
        ThreadedDeviceWork work(6, 10s, mailbox.deliver());
        work.submit(job(0, JobKind::read_lines, 0x3FE, [gate] { gate->wait(); }));
        // A close asked at the end still reaches a device that answers.
        work.submit(job(3, JobKind::serial_device, 0, [&] { closed = true; }));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(work.finish(100ms));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    }
    EXPECT_TRUE(closed);
    // The lane left behind ends once its call comes back.
    gate->open();
}

}  // namespace
