/*
 * Maps a classic register address to its port's lane, places a new job among waiting ones by merge
 * key, and runs jobs inline.
 */
#include "device_work.hpp"

#include "port_map.hpp"

namespace panneau {

std::optional<DeviceLane> port_lane(std::int16_t address) {
    const auto place = register_place(address);
    if (!place) {
        return std::nullopt;
    }
    return is_serial(place->register_) ? serial_lane(place->port) : parallel_lane(place->port);
}

Placement place_job(std::span<const MergeKey> waiting, MergeKey key, MergeMode mode) {
    // Unmergeable jobs get the default placement: replace nothing, go at the end.
    if (key == never_merged) {
        return {};
    }
    for (std::size_t i = 0; i < waiting.size(); ++i) {
        if (waiting[i] == key) {
            return {i, mode == MergeMode::move_to_end};
        }
    }
    return {};
}

void InlineDeviceWork::submit(DeviceJob job) {
    if (!job.run) {
        return;
    }
    if (const auto done = job.run()) {
        done();
    }
}

}  // namespace panneau
