// The wiring check's whole run on the simulated bench (no settle time: the bench answers at
// once), for one port and for a cable of each kind; each reports the number of patterns it used
// and what the same check takes on a real port at the default settle time: patterns x settle,
// the only wait there is.

#include <benchmark/benchmark.h>

#include "simulated_bench.hpp"
#include "wiring_check.hpp"

namespace {

void check(benchmark::State& state, const char* plug_name) {
    const panneau::Plug& plug = *panneau::plug_named(plug_name);
    panneau::SimulatedBench bench;
    bench.mount(plug);
    panneau::BenchPortAccess access(bench);
    std::vector<panneau::CheckedPort> ports{{plug.kind, 0}};
    if (plug.sides == 2) {
        ports.push_back({plug.kind, 1});
    }
    const panneau::WiringSettings settings{.settle = std::chrono::milliseconds{0}};
    std::size_t patterns = 0;
    for (auto _ : state) {
        const auto result = panneau::check_wiring(access, ports, settings);
        patterns = result.patterns;
        benchmark::DoNotOptimize(result.links.data());
    }
    state.counters["patterns"] = static_cast<double>(patterns);
    state.counters["real_port_ms"] =
        static_cast<double>(patterns) * static_cast<double>(panneau::default_settle.count());
}

BENCHMARK_CAPTURE(check, one_serial_port, "serial-loop-a")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(check, one_parallel_port, "parallel-loop-a")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(check, serial_cable, "null-modem-full")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(check, parallel_cable, "laplink")->Unit(benchmark::kMicrosecond);

}  // namespace
