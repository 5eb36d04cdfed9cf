// The core's work for one user action: a click (basculer then ecrire_groupe) and each
// acquisition, on the simulated bench and on a backend that does nothing, and the status decoding
// alone.

#include <array>
#include <cstdint>

#include <benchmark/benchmark.h>

#include "input_lamps.hpp"
#include "panneau.hpp"
#include "port_access.hpp"
#include "port_map.hpp"
#include "simulated_bench.hpp"
#include "switch_groups.hpp"

namespace {

// Writes go nowhere, reads give constants: what is left is the core's own work.
class PortAccessNeutre final : public panneau::PortAccess {
public:
    void SORTIE(std::uint8_t /*valeur*/, std::int16_t /*adresse*/) override {}
    std::int16_t ENTREE(std::int16_t /*adresse*/) override { return 0x30; }
    std::uint8_t CTS(std::int16_t /*adresse*/) override { return 1; }
    std::uint8_t DSR(std::int16_t /*adresse*/) override { return 0; }
    std::uint8_t RI(std::int16_t /*adresse*/) override { return 1; }
    std::uint8_t DCD(std::int16_t /*adresse*/) override { return 0; }
};

class SerialDeviceNeutre final : public panneau::SerialDevice {
public:
    bool PortOpen() override { return false; }
    void set_PortOpen(bool /*ouvert*/) override {}
    void set_CommPort(std::int16_t /*numero*/) override {}
};

struct SurBanc {
    SurBanc() { panneau.ports.init_ports(); }
    panneau::SimulatedBench banc;
    panneau::BenchPortAccess acces{banc};
    panneau::BenchSerialDevice MSComm1;
    panneau::Panneau panneau{acces, MSComm1, "/opt/panneau"};
};

struct SurNeutre {
    SurNeutre() { panneau.ports.init_ports(); }
    PortAccessNeutre acces;
    SerialDeviceNeutre MSComm1;
    panneau::Panneau panneau{acces, MSComm1, "/opt/panneau"};
};

// One click on d7(3): the press flips it, the click writes the data byte.
template <typename Banc>
void BM_clic(benchmark::State& state) {
    Banc b;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.panneau.interrupteurs.basculer(panneau::Groupe::d7, 3));
        b.panneau.interrupteurs.ecrire_groupe(panneau::Groupe::d7);
    }
}

template <typename Banc>
void BM_acquerir_serie(benchmark::State& state) {
    Banc b;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.panneau.lampes.acquerir_serie());
    }
}

template <typename Banc>
void BM_acquerir_parallele(benchmark::State& state) {
    Banc b;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.panneau.lampes.acquerir_parallele());
    }
}

// The decoding alone, over every 16-bit value in turn.
void BM_couleurs_statut(benchmark::State& state) {
    std::uint16_t w = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(panneau::couleurs_statut(static_cast<std::int16_t>(w)));
        ++w;
    }
}

BENCHMARK(BM_clic<SurBanc>)->Name("clic/banc");
BENCHMARK(BM_clic<SurNeutre>)->Name("clic/neutre");
BENCHMARK(BM_acquerir_serie<SurBanc>)->Name("acquerir_serie/banc");
BENCHMARK(BM_acquerir_serie<SurNeutre>)->Name("acquerir_serie/neutre");
BENCHMARK(BM_acquerir_parallele<SurBanc>)->Name("acquerir_parallele/banc");
BENCHMARK(BM_acquerir_parallele<SurNeutre>)->Name("acquerir_parallele/neutre");
BENCHMARK(BM_couleurs_statut)->Name("couleurs_statut");

}  // namespace
