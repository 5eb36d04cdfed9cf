// Which waiting job a new one replaces on one device, and where it goes: writes of one row merge
// in place, acquisitions move to the end, the serial device's jobs never merge.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_work.hpp"

namespace {

using panneau::JobKind;
using panneau::merge_key;
using panneau::merge_mode;
using panneau::MergeKey;
using panneau::Placement;

// Each key is built from a job kind and a port address. Keys of the same kind at different
// addresses, such as 0x378 and 0x37A, never merge in these cases.
const MergeKey write_data = merge_key(JobKind::write, 0x378);
const MergeKey write_control = merge_key(JobKind::write, 0x37A);
const MergeKey write_com3 = merge_key(JobKind::write, 0x3EC);
const MergeKey read_status = merge_key(JobKind::read_status, 0x379);
const MergeKey read_lines = merge_key(JobKind::read_lines, 0x3FE);

struct Case {
    std::string name;
    std::vector<MergeKey> waiting;
    JobKind kind;
    MergeKey key;
    Placement expected;
};

class PlaceJob : public testing::TestWithParam<Case> {};

// An empty Placement means nothing waiting is replaced. Otherwise it gives the index of the
// waiting job with the same key and whether the new job goes to the end instead of taking that
// job's place.
TEST_P(PlaceJob, ReplacesTheRightOneAndGoesWhereNoReadSeesAnOlderState) {
    const Case& c = GetParam();
    EXPECT_EQ(panneau::place_job(c.waiting, c.key, merge_mode(c.kind)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlaceJob,
    testing::Values(Case{"nothing_waiting", {}, JobKind::write, write_data, {}},
                    Case{"another_row_waiting", {write_control}, JobKind::write, write_data, {}},
                    Case{"same_row_on_another_port",
                         {merge_key(JobKind::write, 0x3FC)},
                         JobKind::write,
                         write_com3,
                         {}},
                    Case{"same_row_takes_its_place",
                         {write_data, read_status},
                         JobKind::write,
                         write_data,
                         {0, false}},
                    Case{"acquisition_asked_twice_moves_to_the_end",
                         {read_status, write_data},
                         JobKind::read_status,
                         read_status,
                         {0, true}},
                    Case{"serial_acquisition_asked_twice",
                         {write_control, read_lines},
                         JobKind::read_lines,
                         read_lines,
                         {1, true}},
                    Case{"a_read_never_merges_with_a_write",
                         {write_data},
                         JobKind::read_status,
                         read_status,
                         {}},
                    Case{"serial_device_jobs_never_merge",
                         {merge_key(JobKind::serial_device, 0)},
                         JobKind::serial_device,
                         merge_key(JobKind::serial_device, 0),
                         {}}),
    [](const testing::TestParamInfo<Case>& param_info) { return param_info.param.name; });

// Both 0x3FC and 0x3FE map to serial lane 0, so several addresses of one port share a lane; 0x3F8
// maps to no lane.
TEST(PortLane, EachClassicPortIsItsOwnDevice) {
    EXPECT_EQ(panneau::port_lane(0x3FC), panneau::serial_lane(0));
    EXPECT_EQ(panneau::port_lane(0x3FE), panneau::serial_lane(0));
    EXPECT_EQ(panneau::port_lane(0x2FC), panneau::serial_lane(1));
    EXPECT_EQ(panneau::port_lane(0x3EE), panneau::serial_lane(2));
    EXPECT_EQ(panneau::port_lane(0x378), panneau::parallel_lane(0));
    EXPECT_EQ(panneau::port_lane(0x27A), panneau::parallel_lane(1));
    EXPECT_EQ(panneau::port_lane(0x3BD), panneau::parallel_lane(2));
    EXPECT_EQ(panneau::port_lane(0x3F8), std::nullopt);
}

// `run` does the work and returns the outcome; InlineDeviceWork calls both, in that order, before
// submit returns.
TEST(InlineDeviceWork, RunsTheJobThenItsOutcomeAtOnce) {
    panneau::InlineDeviceWork work;
    std::vector<std::string> seen;
    work.submit({.run = [&]() -> std::function<void()> {
        seen.push_back("run");
        return [&] { seen.push_back("outcome"); };
    }});
    EXPECT_EQ(seen, (std::vector<std::string>{"run", "outcome"}));
}

}  // namespace
