// One port operation's round trip through panneau-ports-io, on the 64 KiB file that stands in
// for the port device, beside the same operation in process (DevPortAccess, what the window did
// before the right moved to panneau-ports-io); and the first operation of a run, which starts
// the program. panneau-ports-io takes a stand-in device only from a caller without privilege:
// started as root, the benchmark first becomes `nobody`.

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "assistant_port_access.hpp"
#include "devenir_nobody.hpp"
#include "direct_port_access.hpp"

namespace {

namespace fs = std::filesystem;

// A 64 KiB stand-in of the port device in a folder of its own.
class FichierPort {
public:
    FichierPort() {
        std::string modele = (fs::temp_directory_path() / "panneau-bench-XXXXXX").string();
        if (::mkdtemp(modele.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        dossier_ = modele;
        chemin_ = (dossier_ / "port").string();
        const std::vector<char> zeros(64 * 1024, 0);
        std::ofstream(chemin_, std::ios::binary)
            .write(zeros.data(), static_cast<long>(zeros.size()));
    }
    ~FichierPort() { fs::remove_all(dossier_); }
    FichierPort(const FichierPort&) = delete;
    FichierPort& operator=(const FichierPort&) = delete;

    const std::string& chemin() const { return chemin_; }
    std::vector<std::string> arguments() const {
        return {panneau::assistant::option_dev_port + chemin_};
    }

private:
    fs::path dossier_;
    std::string chemin_;
};

void BM_EntreeParAssistant(benchmark::State& state) {
    const FichierPort port;
    panneau::AssistantPortAccess acces(PANNEAU_ASSISTANT, port.arguments());
    benchmark::DoNotOptimize(acces.ENTREE(0x379));  // starts the program: not measured
    for (auto _ : state) {
        benchmark::DoNotOptimize(acces.ENTREE(0x379));
    }
}
BENCHMARK(BM_EntreeParAssistant);

void BM_SortieParAssistant(benchmark::State& state) {
    const FichierPort port;
    panneau::AssistantPortAccess acces(PANNEAU_ASSISTANT, port.arguments());
    acces.SORTIE(0x00, 0x378);
    std::uint8_t valeur = 0;
    for (auto _ : state) {
        acces.SORTIE(++valeur, 0x378);
    }
}
BENCHMARK(BM_SortieParAssistant);

void BM_EntreeEnProcessus(benchmark::State& state) {
    const FichierPort port;
    panneau::DevPortAccess acces(port.chemin());
    benchmark::DoNotOptimize(acces.ENTREE(0x379));
    for (auto _ : state) {
        benchmark::DoNotOptimize(acces.ENTREE(0x379));
    }
}
BENCHMARK(BM_EntreeEnProcessus);

void BM_SortieEnProcessus(benchmark::State& state) {
    const FichierPort port;
    panneau::DevPortAccess acces(port.chemin());
    acces.SORTIE(0x00, 0x378);
    std::uint8_t valeur = 0;
    for (auto _ : state) {
        acces.SORTIE(++valeur, 0x378);
    }
}
BENCHMARK(BM_SortieEnProcessus);

// The first click of a run: the program is started, binds the device, gives up its rights and
// answers; then it is ended at end of file and reaped.
void BM_PremiereOperationAvecDemarrage(benchmark::State& state) {
    const FichierPort port;
    for (auto _ : state) {
        panneau::AssistantPortAccess acces(PANNEAU_ASSISTANT, port.arguments());
        benchmark::DoNotOptimize(acces.ENTREE(0x379));
    }
}
BENCHMARK(BM_PremiereOperationAvecDemarrage)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (!panneau_test::devenir_nobody_si_root()) {
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
