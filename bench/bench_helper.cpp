// One port operation's round trip through panneau-ports-io, on the 64 KiB file that stands in
// for the port device, beside the same operation in process (DirectPortAccess on the port device,
// what the window did before the right moved to panneau-ports-io); and the first operation of a
// run, which starts the program. panneau-ports-io takes a stand-in device only from a caller
// without privilege: started as root, the benchmark first becomes `nobody`.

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

#include "become_nobody.hpp"
#include "direct_port_access.hpp"
#include "helper_port_access.hpp"

namespace {

namespace fs = std::filesystem;

// A 64 KiB stand-in of the port device in a folder of its own.
class PortFile {
public:
    PortFile() {
        std::string model = (fs::temp_directory_path() / "panneau-bench-XXXXXX").string();
        if (::mkdtemp(model.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        folder_ = model;
        path_ = (folder_ / "port").string();
        const std::vector<char> zeros(64 * 1024, 0);
        std::ofstream(path_, std::ios::binary).write(zeros.data(), static_cast<long>(zeros.size()));
    }
    ~PortFile() { fs::remove_all(folder_); }
    PortFile(const PortFile&) = delete;
    PortFile& operator=(const PortFile&) = delete;

    const std::string& path() const { return path_; }
    std::vector<std::string> arguments() const {
        return {panneau::helper::dev_port_option + path_};
    }

private:
    fs::path folder_;
    std::string path_;
};

void BM_EntreeThroughHelper(benchmark::State& state) {
    const PortFile port;
    panneau::HelperPortAccess access(PANNEAU_HELPER, port.arguments());
    benchmark::DoNotOptimize(access.ENTREE(0x379));  // starts the program: not measured
    for (auto _ : state) {
        benchmark::DoNotOptimize(access.ENTREE(0x379));
    }
}
BENCHMARK(BM_EntreeThroughHelper);

void BM_SortieThroughHelper(benchmark::State& state) {
    const PortFile port;
    panneau::HelperPortAccess access(PANNEAU_HELPER, port.arguments());
    access.SORTIE(0x00, 0x378);
    std::uint8_t value_ = 0;
    for (auto _ : state) {
        access.SORTIE(++value_, 0x378);
    }
}
BENCHMARK(BM_SortieThroughHelper);

void BM_EntreeInProcess(benchmark::State& state) {
    const PortFile port;
    panneau::DirectPortAccess access(panneau::no_ioperm, port.path());
    benchmark::DoNotOptimize(access.ENTREE(0x379));
    for (auto _ : state) {
        benchmark::DoNotOptimize(access.ENTREE(0x379));
    }
}
BENCHMARK(BM_EntreeInProcess);

void BM_SortieInProcess(benchmark::State& state) {
    const PortFile port;
    panneau::DirectPortAccess access(panneau::no_ioperm, port.path());
    access.SORTIE(0x00, 0x378);
    std::uint8_t value_ = 0;
    for (auto _ : state) {
        access.SORTIE(++value_, 0x378);
    }
}
BENCHMARK(BM_SortieInProcess);

// The first click of a run: the program is started, binds the device, gives up its rights and
// answers; then it is ended at end of file and reaped.
void BM_FirstOperationWithStart(benchmark::State& state) {
    const PortFile port;
    for (auto _ : state) {
        panneau::HelperPortAccess access(PANNEAU_HELPER, port.arguments());
        benchmark::DoNotOptimize(access.ENTREE(0x379));
    }
}
BENCHMARK(BM_FirstOperationWithStart)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (!panneau_test::become_nobody_if_root()) {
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
