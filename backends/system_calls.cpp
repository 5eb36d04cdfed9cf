/*
 * Implements SystemCalls with POSIX calls and the /proc filesystem, and builds the Failure that a
 * failed device call reports. open and ioctl are retried on EINTR and give their errno as a return
 * value instead of leaving it in errno. holder() resolves the path first, then reads a parallel
 * port's driver from the parport layer or, for any other device, scans every visible process's
 * open descriptors. device_failure chooses which of these to consult from the failure's kind.
 * file_access_facts gathers the file's mode and owners and this process's identities through
 * reentrant lookups that share one buffer.
 */
#include "system_calls.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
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
    // A missing or unreadable file leaves `active` empty, so the result is "" then, as it is for
    // "none".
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
    // If /proc cannot be listed, `errnum` is set and the loop does not run, giving "". Processes
    // whose fd directory cannot be read yield nothing, through `e`.
    for (const auto& processus : fs::directory_iterator("/proc", errnum)) {
        const std::string pid = processus.path().filename().string();
        // Only all-digit entries are processes. This process is skipped so that its own descriptor
        // on the device is not reported.
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos ||
            pid == self_) {
            continue;
        }
        std::error_code e;
        for (const auto& fd : fs::directory_iterator(processus.path() / "fd", e)) {
            std::error_code link_e;
            // A failed readlink gives an empty path, which never equals `target`. The comparison
            // relies on `target` being canonical, as holder() passes it.
            if (fs::read_symlink(fd.path(), link_e) != target) {
                continue;
            }
            std::ifstream comm(processus.path() / "comm");
            std::string name;
            std::getline(comm, name);
            list_ += (list_.empty() ? "" : " ; ") + name + ", pid " + pid;
            // One matching descriptor is enough, so a process is listed once however many
            // descriptors it has on the device.
            break;
        }
    }
    return list_;
}

// Calls `lookup` (a getgrgid_r or getpwuid_r) with a buffer that grows until it is large enough.
template <typename Entry, typename Lookup>
std::optional<Entry> with_buffer(std::vector<char>& buffer, Lookup lookup) {
    Entry entry{};
    Entry* found = nullptr;
    // Starts at 1024 bytes and doubles on ERANGE: an entry needing 3000 bytes is tried at 1024 and
    // 2048, then found at 4096.
    buffer.resize(1024);
    int error;
    while ((error = lookup(&entry, buffer.data(), buffer.size(), &found)) == ERANGE) {
        buffer.resize(buffer.size() * 2);
    }
    // An error or a null result (no entry for the id) both give nothing; callers then fall back to
    // the numeric id.
    if (error != 0 || found == nullptr) {
        return std::nullopt;
    }
    return entry;
}

class RealSystem final : public SystemCalls {
public:
    int open_it(const std::string& path, int open_flags) override {
        const int fd = retry_on_eintr([&] { return ::open(path.c_str(), open_flags); });
        // open(2) results are returned as -errno, while ioctl below returns a positive errno or 0.
        return fd >= 0 ? fd : -errno;
    }

    void shut(int fd) override { ::close(fd); }

    int ioctl(int fd, unsigned long request, void* argument) override {
        const int result_ = retry_on_eintr([&] { return ::ioctl(fd, request, argument); });
        return result_ < 0 ? errno : 0;
    }

    std::optional<FileAccessFacts> access_facts(const std::string& path) override {
        return file_access_facts(path);
    }

    std::string holder(const std::string& path) override {
        std::error_code errnum;
        // Resolving symlinks lets the "parport" test and the /proc comparison see the real device
        // node; a path that cannot be resolved gives "".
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
    // An errnum of 0 marks a claim that did not come in time, reported as busy.
    Failure e{.kind = errnum == 0 ? FailureKind::busy_ : errno_kind(errnum),
              .call = call,
              .address = address,
              .device = path,
              .errnum = errnum};
    if (e.kind == FailureKind::permission) {
        e.access = calls.access_facts(path);
    } else if (e.kind == FailureKind::busy_) {
        e.holder = calls.holder(path);
    }
    return e;
}

std::optional<FileAccessFacts> file_access_facts(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    FileAccessFacts f;
    std::error_code error;
    const fs::path real = fs::canonical(path, error);
    // When the path cannot be resolved, the name is taken from the path as given.
    f.name = (error ? fs::path(path) : real).filename().string();
    f.mode = status.st_mode;
    f.owner_uid = status.st_uid;
    f.group_gid = status.st_gid;
    f.user_uid = ::getuid();
    // Each entry's strings live in `buffer`: copied before the next lookup reuses it.
    std::vector<char> buffer;
    const auto group =
        with_buffer<struct group>(buffer, [&](auto* e, char* b, std::size_t n, auto** r) {
            return ::getgrgid_r(status.st_gid, e, b, n, r);
        });
    // An unknown group is shown by its number; the same holds for the owner below.
    f.group = group ? group->gr_name : std::to_string(status.st_gid);
    if (group) {
        for (char** member = group->gr_mem; *member != nullptr; ++member) {
            f.group_members.emplace_back(*member);
        }
    }
    const auto owner =
        with_buffer<struct passwd>(buffer, [&](auto* e, char* b, std::size_t n, auto** r) {
            return ::getpwuid_r(status.st_uid, e, b, n, r);
        });
    f.owner = owner ? owner->pw_name : std::to_string(status.st_uid);
    const auto user =
        with_buffer<struct passwd>(buffer, [&](auto* e, char* b, std::size_t n, auto** r) {
            return ::getpwuid_r(f.user_uid, e, b, n, r);
        });
    if (user) {
        f.user = user->pw_name;
        f.user_primary_gid = user->pw_gid;
    }
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(count > 0 ? static_cast<std::size_t>(count) : 0);
    // The second call must return the count the first one gave; otherwise the supplementary list
    // is left empty.
    if (count > 0 && ::getgroups(count, groups.data()) == count) {
        f.process_groups.assign(groups.begin(), groups.end());
    }
    // Added because getgroups(2) need not include the effective group.
    f.process_groups.push_back(::getegid());
    return f;
}

}  // namespace panneau
