// The core's work for one user action: a click (basculer then ecrire_groupe) and each
// acquisition, on the simulated bench, on a backend that does nothing, and on the kernel-driver
// backend against the fake kernel of the tests (its devices opened and claimed before the timing
// starts); and the status decoding alone.

#include <array>
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "fake_kernel.hpp"
#include "input_lamps.hpp"
#include "kernel_port_access.hpp"
#include "panel.hpp"
#include "port_access.hpp"
#include "port_map.hpp"
#include "simulated_bench.hpp"
#include "switch_groups.hpp"

namespace {

// Writes go nowhere, reads give constants: what is left is the core's own work.
class NullPortAccess final : public panneau::PortAccess {
public:
    void SORTIE(std::uint8_t /*value_*/, std::int16_t /*address*/) override {}
    std::int16_t ENTREE(std::int16_t /*address*/) override { return 0x30; }
    std::uint8_t CTS(std::int16_t /*address*/) override { return 1; }
    std::uint8_t DSR(std::int16_t /*address*/) override { return 0; }
    std::uint8_t RI(std::int16_t /*address*/) override { return 1; }
    std::uint8_t DCD(std::int16_t /*address*/) override { return 0; }
};

class NullSerialDevice final : public panneau::SerialDevice {
public:
    bool PortOpen() override { return false; }
    void set_PortOpen(bool /*opened*/) override {}
    void set_CommPort(std::int16_t /*number_*/) override {}
};

struct OnBench {
    OnBench() { panneau.ports.init_ports(); }
    panneau::SimulatedBench bench;
    panneau::BenchPortAccess access{bench};
    panneau::BenchSerialDevice MSComm1;
    panneau::Panel panneau{access, MSComm1, "/opt/panneau"};
};

struct OnNull {
    OnNull() { panneau.ports.init_ports(); }
    NullPortAccess access;
    NullSerialDevice MSComm1;
    panneau::Panel panneau{access, MSComm1, "/opt/panneau"};
};

struct OnKernel {
    OnKernel() {
        kernel.log_line = false;
        for (const std::string& c : com) {
            kernel.add(c, panneau_test::FakeKernel::Kind::serial);
        }
        for (const std::string& l : lpt) {
            kernel.add(l, panneau_test::FakeKernel::Kind::parallel);
        }
        panneau.ports.init_ports();
        // Opened and claimed once, as at the first click of a run.
        access.SORTIE(0, 0x3FC);
        access.SORTIE(0, 0x378);
    }
    const std::array<std::string, 3> com{"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2"};
    const std::array<std::string, 3> lpt{"/dev/parport0", "/dev/parport1", "/dev/parport2"};
    panneau_test::FakeKernel kernel;
    panneau::ReportRule rule;
    panneau::KernelPortAccess access{com, lpt, rule, kernel};
    panneau::BenchSerialDevice MSComm1;
    panneau::Panel panneau{access, MSComm1, "/opt/panneau"};
};

// One click on d7(3): the press flips it, the click writes the data byte.
template <typename Bench>
void BM_click(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.panneau.switches.basculer(panneau::Group::d7, 3));
        b.panneau.switches.ecrire_groupe(panneau::Group::d7);
    }
}

// One click on DTR: the press flips it, the click writes the modem control byte.
template <typename Bench>
void BM_serial_click(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.panneau.switches.basculer(panneau::Group::Inter1, 0));
        b.panneau.switches.ecrire_groupe(panneau::Group::Inter1);
    }
}

template <typename Bench>
void BM_acquerir_serie(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.panneau.lamps.acquerir_serie());
    }
}

template <typename Bench>
void BM_acquerir_parallele(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.panneau.lamps.acquerir_parallele());
    }
}

// The decoding alone, over every 16-bit value in turn.
void BM_status_colours(benchmark::State& state) {
    std::uint16_t w = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(panneau::status_colours(static_cast<std::int16_t>(w)));
        ++w;
    }
}

BENCHMARK(BM_click<OnBench>)->Name("clic/banc");
BENCHMARK(BM_click<OnNull>)->Name("clic/neutre");
BENCHMARK(BM_click<OnKernel>)->Name("clic/noyau");
BENCHMARK(BM_serial_click<OnBench>)->Name("clic_serie/banc");
BENCHMARK(BM_serial_click<OnKernel>)->Name("clic_serie/noyau");
BENCHMARK(BM_acquerir_serie<OnBench>)->Name("acquerir_serie/banc");
BENCHMARK(BM_acquerir_serie<OnNull>)->Name("acquerir_serie/neutre");
BENCHMARK(BM_acquerir_serie<OnKernel>)->Name("acquerir_serie/noyau");
BENCHMARK(BM_acquerir_parallele<OnBench>)->Name("acquerir_parallele/banc");
BENCHMARK(BM_acquerir_parallele<OnNull>)->Name("acquerir_parallele/neutre");
BENCHMARK(BM_acquerir_parallele<OnKernel>)->Name("acquerir_parallele/noyau");
BENCHMARK(BM_status_colours)->Name("couleurs_statut");

}  // namespace
