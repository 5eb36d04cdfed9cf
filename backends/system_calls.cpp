#include "system_calls.hpp"

#include <fcntl.h>
#include <grp.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

namespace panneau {

namespace {

namespace fs = std::filesystem;

// The driver that holds parallel port `name` ("parport0"), as the parport layer tells it.
std::string parport_driver(const std::string& name) {
    std::ifstream file("/proc/sys/dev/parport/" + name + "/devices/active");
    std::string active;
    std::getline(file, active);
    return active == "none" ? std::string{} : active;
}

// The programs, other than this one, that have `target` open: "name, pid N", separated by " ; ".
// Only the processes this user may examine are seen.
std::string holding_programs(const fs::path& target) {
    std::string list_;
    std::error_code errnum;
    const std::string self_ = std::to_string(::getpid());
    for (const auto& processus : fs::directory_iterator("/proc", errnum)) {
        const std::string pid = processus.path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos ||
            pid == self_) {
            continue;
        }
        std::error_code e;
        for (const auto& fd : fs::directory_iterator(processus.path() / "fd", e)) {
            std::error_code link_e;
            if (fs::read_symlink(fd.path(), link_e) != target) {
                continue;
            }
            std::ifstream comm(processus.path() / "comm");
            std::string name;
            std::getline(comm, name);
            list_ += (list_.empty() ? "" : " ; ") + name + ", pid " + pid;
            break;
        }
    }
    return list_;
}

class RealSystem final : public SystemCalls {
public:
    int open_it(const std::string& path, int open_flags) override {
        const int fd = retry_on_eintr([&] { return ::open(path.c_str(), open_flags); });
        return fd >= 0 ? fd : -errno;
    }

    void shut(int fd) override { ::close(fd); }

    int ioctl(int fd, unsigned long request, void* argument) override {
        const int result_ = retry_on_eintr([&] { return ::ioctl(fd, request, argument); });
        return result_ < 0 ? errno : 0;
    }

    std::string owning_group(const std::string& path) override {
        struct stat etat {};
        if (::stat(path.c_str(), &etat) != 0) {
            return {};
        }
        std::vector<char> buffer_(4096);
        struct group g {};
        struct group* found = nullptr;
        while (::getgrgid_r(etat.st_gid, &g, buffer_.data(), buffer_.size(), &found) == ERANGE) {
            buffer_.resize(buffer_.size() * 2);
        }
        return found != nullptr ? std::string(found->gr_name) : std::to_string(etat.st_gid);
    }

    std::string holder(const std::string& path) override {
        std::error_code errnum;
        const fs::path real = fs::canonical(path, errnum);
        if (errnum) {
            return {};
        }
        const std::string name = real.filename().string();
        if (std::string_view(name).starts_with("parport")) {
            return parport_driver(name);
        }
        return holding_programs(real);
    }
};

}  // namespace

SystemCalls& system_calls() {
    // Never destroyed: a claim still waiting in its own thread at exit may use it.
    static SystemCalls* const system_ = new RealSystem;
    return *system_;
}

Failure device_failure(SystemCalls& calls, PortCall call, std::int16_t address,
                       const std::string& path, int errnum) {
    Failure e{.kind = errnum == 0 ? FailureKind::busy_ : errno_kind(errnum),
              .call = call,
              .address = address,
              .device = path,
              .errnum = errnum};
    if (e.kind == FailureKind::permission) {
        e.owning_group = calls.owning_group(path);
    } else if (e.kind == FailureKind::busy_) {
        e.holder = calls.holder(path);
    }
    return e;
}

}  // namespace panneau
