// The core's work for one user action: a click (basculer then ecrire_groupe) and each
// acquisition, on the simulated bench, on a backend that does nothing, and on the kernel-driver
// backend against the fake kernel of the tests (its devices opened and claimed before the timing
// starts); and the status decoding alone.

#include <array>
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "faux_noyau.hpp"
#include "input_lamps.hpp"
#include "kernel_port_access.hpp"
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

struct SurNoyau {
    SurNoyau() {
        noyau.journaliser = false;
        for (const std::string& c : com) {
            noyau.ajouter(c, panneau_test::FauxNoyau::Genre::serie);
        }
        for (const std::string& l : lpt) {
            noyau.ajouter(l, panneau_test::FauxNoyau::Genre::parallele);
        }
        panneau.ports.init_ports();
        // Opened and claimed once, as at the first click of a run.
        acces.SORTIE(0, 0x3FC);
        acces.SORTIE(0, 0x378);
    }
    const std::array<std::string, 3> com{"/dev/ttyUSB0", "/dev/ttyUSB1", "/dev/ttyUSB2"};
    const std::array<std::string, 3> lpt{"/dev/parport0", "/dev/parport1", "/dev/parport2"};
    panneau_test::FauxNoyau noyau;
    panneau::RegleSignalement regle;
    panneau::KernelPortAccess acces{com, lpt, regle, noyau};
    panneau::BenchSerialDevice MSComm1;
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

// One click on DTR: the press flips it, the click writes the modem control byte.
template <typename Banc>
void BM_clic_serie(benchmark::State& state) {
    Banc b;
    for (auto _ : state) {
        benchmark::DoNotOptimize(b.panneau.interrupteurs.basculer(panneau::Groupe::Inter1, 0));
        b.panneau.interrupteurs.ecrire_groupe(panneau::Groupe::Inter1);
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
BENCHMARK(BM_clic<SurNoyau>)->Name("clic/noyau");
BENCHMARK(BM_clic_serie<SurBanc>)->Name("clic_serie/banc");
BENCHMARK(BM_clic_serie<SurNoyau>)->Name("clic_serie/noyau");
BENCHMARK(BM_acquerir_serie<SurBanc>)->Name("acquerir_serie/banc");
BENCHMARK(BM_acquerir_serie<SurNeutre>)->Name("acquerir_serie/neutre");
BENCHMARK(BM_acquerir_serie<SurNoyau>)->Name("acquerir_serie/noyau");
BENCHMARK(BM_acquerir_parallele<SurBanc>)->Name("acquerir_parallele/banc");
BENCHMARK(BM_acquerir_parallele<SurNeutre>)->Name("acquerir_parallele/neutre");
BENCHMARK(BM_acquerir_parallele<SurNoyau>)->Name("acquerir_parallele/noyau");
BENCHMARK(BM_couleurs_statut)->Name("couleurs_statut");

}  // namespace
