#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace panneau {

// Device work: every call that reaches a device is handed to that device as a job, so that
// whoever asks (the window) never waits for a device. A device is a queue of jobs with a bound
// in time: its jobs run one at a time, in the order they were asked, and a job that has not
// ended within the bound is reported overdue (it may still end later). Jobs on different
// devices are independent. The live lamps and remote ports build on the same notion.

// Which device a job goes to: an index among the devices of one DeviceWork.
using DeviceLane = std::size_t;

// The devices of the six classic ports: COM1 to COM3 are lanes 0 to 2, LPT1 to LPT3 lanes 3 to 5.
inline constexpr std::size_t port_lanes = 6;
constexpr DeviceLane serial_lane(std::size_t port) {
    return port;
}
constexpr DeviceLane parallel_lane(std::size_t port) {
    return 3 + port;
}
// The lane of the port whose register is at `address` (a classic address), nothing for another.
std::optional<DeviceLane> port_lane(std::int16_t address);

// Which pending jobs of one device a new job stands for. Two jobs with the same key that are
// both still waiting (not started) are one request: the newer replaces the older.
using MergeKey = std::uint32_t;
inline constexpr MergeKey never_merged = 0;

// How a job replaces an older one of the same key, so that no read ever shows a state older than
// the one the user asked it after:
// - keep_place: it takes the older one's place in the queue (a switch row's write: the row's
//   latest state goes out where the first one would have, before anything asked after it);
// - move_to_end: the older one leaves, the newer takes its own place at the end (an acquisition
//   asked twice runs once, after everything asked before the second click).
enum class MergeMode : std::uint8_t { keep_place, move_to_end };

// What a job does to the device's state, for its key.
enum class JobKind : std::uint8_t {
    write = 1,
    read_lines = 2,
    read_status = 3,
    serial_device = 4,
    follow_lines = 5  // live mode: start following a port's lines
};

// The key of a job of `kind` on the register at `address`. Jobs of the serial device are never
// merged: each open, close and change of port counts.
constexpr MergeKey merge_key(JobKind kind, std::int16_t address) {
    if (kind == JobKind::serial_device) {
        return never_merged;
    }
    return (static_cast<MergeKey>(kind) << 16) | static_cast<std::uint16_t>(address);
}

constexpr MergeMode merge_mode(JobKind kind) {
    return kind == JobKind::write ? MergeMode::keep_place : MergeMode::move_to_end;
}

// Where a new job goes among the `waiting` ones (their keys, oldest first): `replaces` is the
// index of the job it replaces, if any; `at_end` says whether it is appended at the end (else
// it takes the replaced job's place).
struct Placement {
    std::optional<std::size_t> replaces;
    bool at_end = true;

    friend bool operator==(const Placement&, const Placement&) = default;
};
Placement place_job(std::span<const MergeKey> waiting, MergeKey key, MergeMode mode);

// One job. `run` is called on the device's side and returns what the asker must do with the
// outcome (an empty function: nothing); `overdue` is what the asker does when the job has not
// ended within the device's bound, then or later (the outcome of `run` is still delivered when
// it comes). Both returned functions run on the asker's side, never on the device's.
struct DeviceJob {
    DeviceLane lane = 0;
    MergeKey key = never_merged;
    MergeMode mode = MergeMode::move_to_end;
    std::function<std::function<void()>()> run{};
    std::function<void()> overdue{};
};

// Where jobs are handed.
class DeviceWork {
public:
    virtual ~DeviceWork() = default;
    // Hands `job` to its device; returns at once.
    virtual void submit(DeviceJob job) = 0;

protected:
    DeviceWork() = default;
    DeviceWork(const DeviceWork&) = default;
    DeviceWork& operator=(const DeviceWork&) = default;
};

// Runs each job at once, on the asker's side, then its outcome: for what cannot block (the
// simulated bench, which lives in memory, and the recording stand-ins of the tests).
class InlineDeviceWork final : public DeviceWork {
public:
    void submit(DeviceJob job) override;
};

}  // namespace panneau
