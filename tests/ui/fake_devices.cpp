// A stand-in for the kernel's serial and parallel drivers, preloaded into the real program by
// the end-to-end test (LD_PRELOAD). It answers for the device paths the test names, and lets
// every other file through untouched:
// - PANNEAU_FAKE_SERIAL, PANNEAU_FAKE_PARALLEL: the fake device paths, separated by ':';
// - PANNEAU_FAKE_LOG: a file that gets one line per call it answers ("open PATH",
//   "ioctl PATH TIOCMBIS 0x2", "close PATH"), written at once, so the test can count them;
// - PANNEAU_FAKE_CONTROL: a file of commands the test appends to while the program runs, read
//   again before each ioctl and flock on a fake device, each line taken once:
//   "slow PATH MS" makes every later ioctl on PATH sleep MS milliseconds first (0: no more; the
//   log gets "slept PATH" once it has slept), "fail PATH ERRNO" fails its next ioctl once,
//   "hangup PATH" makes its open files fail every ioctl with EIO (it opens again at once),
//   "lock PATH" has another program hold its advisory lock (flock fails with EWOULDBLOCK);
//   "cts PATH 1", "dsr PATH 0", "ri ...", "dcd ..." drive an input line from outside;
//   "pulse PATH N" makes input line N (a TIOCM_ bit) change and come back at once;
//   "nowait PATH" and "nocounts PATH" make its driver refuse TIOCMIWAIT (ENOTTY) and
//   TIOCGICOUNT (EINVAL).
// - PANNEAU_FAKE_PLUG: a plug or cable of the catalogue, faults included (plug_from_text), fitted
//   instead of the loopback plugs: the n-th serial path is COMn, the n-th parallel path LPTn, and
//   a cable joins ports 1 and 2 of its kind, as on the simulated bench.
// A tty's input lines count their changes (TIOCGICOUNT); TIOCMIWAIT waits until a masked one
// changes (the control file read every 20 ms meanwhile), ends with EIO on a hang-up and with
// EINTR on a signal. A descriptor duplicated with fcntl (F_DUPFD, F_DUPFD_CLOEXEC) is the same
// fake file.
// A serial path is backed by a pseudo-terminal, so that termios calls work on it; the modem-line
// ioctls, which a pseudo-terminal refuses, are answered here, with a serial loopback plug
// (RTS -> CTS; DTR -> DSR, DCD, RI): opening raises DTR and RTS, the last close drops them. A
// parallel path is backed by a memory file of its own and answers ppdev's ioctls with a parallel loopback plug,
// wired as the simulated bench (which computes the status here); a claim loads the control
// register with 0x0C, and every register ioctl before the claim fails with EINVAL.

#include <dlfcn.h>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <linux/serial.h>
#include <poll.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loopback_plugs.hpp"

namespace {

using panneau_test::known_request_name;

using OpenFn = int (*)(const char*, int, ...);
using OpenatFn = int (*)(int, const char*, int, ...);
using IoctlFn = int (*)(int, unsigned long, ...);
using CloseFn = int (*)(int);

struct Following {
    OpenFn open;
    OpenFn open64;
    OpenatFn openat;
    OpenatFn openat64;
    IoctlFn ioctl;
    CloseFn close;
    int (*flock)(int, int);
    int (*fcntl)(int, int, ...);
};

struct Device {
    bool serial = true;
    std::size_t port = 0;  // its place in its list: 0 for COM1 or LPT1
    // What the test's commands made of it.
    int slow_ms = 0;
    int fail_next = 0;
    bool lock_held = false;
    // Serial lines.
    bool dtr = false;
    bool rts = false;
    panneau_test::InputLines inputs;
    bool refuses_wait = false;
    bool refuses_counts = false;
    // Parallel registers.
    std::uint8_t data = 0;
    std::uint8_t control = 0;
    // A parallel path's memory file: each open is a new open of it, so the advisory lock of
    // the path is shared by this program's files of it and by no other program's.
    int backing = -1;
};

struct File {
    std::string path;
    int master = -1;  // the pseudo-terminal's master, for a serial path
    bool claimed = false;
    int written_control = 0x0C;
    bool dead = false;
};

struct State {
    Following following{};
    std::map<std::string, Device> devices;
    std::map<int, File> files;
    int log_ = -1;
    std::string control;
    std::size_t commands_taken = 0;
    // PANNEAU_FAKE_PLUG: the plugs fitted, on a bench of their own.
    std::optional<panneau::SimulatedBench> plugs;
    // Recursive: the C library may come back through these functions while one holds it.
    std::recursive_mutex lock_;
};

State* etat = nullptr;
pthread_once_t once_ = PTHREAD_ONCE_INIT;

void add(const char* list_, bool serial) {
    if (list_ == nullptr) {
        return;
    }
    std::string rest = list_;
    std::size_t range_start = 0;
    while (range_start <= rest.size()) {
        const std::size_t finish = rest.find(':', range_start);
        const std::string path = rest.substr(
            range_start, finish == std::string::npos ? std::string::npos : finish - range_start);
        if (!path.empty()) {
            Device& d = etat->devices[path];
            d.serial = serial;
            d.port =
                static_cast<std::size_t>(std::count_if(etat->devices.begin(), etat->devices.end(),
                                                       [serial](const auto& entry) {
                                                           return entry.second.serial == serial;
                                                       }) -
                                         1);
        }
        if (finish == std::string::npos) {
            break;
        }
        range_start = finish + 1;
    }
}

void initialise() {
    etat = new State;
    etat->following.open = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open"));
    etat->following.open64 = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "open64"));
    etat->following.openat = reinterpret_cast<OpenatFn>(dlsym(RTLD_NEXT, "openat"));
    etat->following.openat64 = reinterpret_cast<OpenatFn>(dlsym(RTLD_NEXT, "openat64"));
    etat->following.ioctl = reinterpret_cast<IoctlFn>(dlsym(RTLD_NEXT, "ioctl"));
    etat->following.close = reinterpret_cast<CloseFn>(dlsym(RTLD_NEXT, "close"));
    etat->following.flock = reinterpret_cast<int (*)(int, int)>(dlsym(RTLD_NEXT, "flock"));
    etat->following.fcntl = reinterpret_cast<int (*)(int, int, ...)>(dlsym(RTLD_NEXT, "fcntl"));
    add(getenv("PANNEAU_FAKE_SERIAL"), true);
    add(getenv("PANNEAU_FAKE_PARALLEL"), false);
    if (const char* plug = getenv("PANNEAU_FAKE_PLUG")) {
        if (const auto fitted = panneau::plug_from_text(plug)) {
            etat->plugs.emplace();
            etat->plugs->mount(*fitted);
        }
    }
    if (const char* control = getenv("PANNEAU_FAKE_CONTROL")) {
        etat->control = control;
    }
    if (const char* log_ = getenv("PANNEAU_FAKE_LOG")) {
        etat->log_ = etat->following.open(log_, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    }
}

State& e() {
    pthread_once(&once_, initialise);
    return *etat;
}

// One line of the log_: the words separated by blanks.
void note(std::initializer_list<std::string_view> words) {
    if (etat->log_ < 0) {
        return;
    }
    std::string text_;
    for (const std::string_view word : words) {
        if (!text_.empty()) {
            text_ += ' ';
        }
        text_.append(word);
    }
    text_ += '\n';
    (void)!write(etat->log_, text_.data(), text_.size());
}

std::string hex(int value_) {
    char text_[16];
    snprintf(text_, sizeof text_, "0x%X", static_cast<unsigned>(value_));
    return text_;
}

// Takes the commands appended to the control file since the last call. Under the lock.
void take_commands() {
    State& s = *etat;
    if (s.control.empty()) {
        return;
    }
    const int fd = s.following.open(s.control.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    std::string text_;
    char chunk[512];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) > 0) {
        text_.append(chunk, static_cast<std::size_t>(n));
    }
    s.following.close(fd);
    std::size_t line_start = 0;
    std::size_t number = 0;
    while (line_start < text_.size()) {
        const std::size_t end = text_.find('\n', line_start);
        if (end == std::string::npos) {
            break;  // a line still being written
        }
        const std::string line = text_.substr(line_start, end - line_start);
        line_start = end + 1;
        if (number++ < s.commands_taken) {
            continue;
        }
        ++s.commands_taken;
        char word[16] = {};
        char path[4096] = {};
        int value_ = 0;
        if (sscanf(line.c_str(), "%15s %4095s %d", word, path, &value_) < 2) {
            continue;
        }
        const auto device = s.devices.find(path);
        if (device == s.devices.end()) {
            continue;
        }
        const std::string_view command = word;
        if (command == "slow") {
            device->second.slow_ms = value_;
        } else if (command == "fail") {
            device->second.fail_next = value_;
        } else if (command == "lock") {
            device->second.lock_held = true;
        } else if (command == "hangup") {
            for (auto& [fd_open, f] : s.files) {
                f.dead = f.dead || f.path == path;
            }
        } else if (command == "cts" || command == "dsr" || command == "ri" || command == "dcd") {
            const int input = command == "cts"   ? TIOCM_CTS
                              : command == "dsr" ? TIOCM_DSR
                              : command == "ri"  ? TIOCM_RNG
                                                 : TIOCM_CD;
            Device& p = device->second;
            p.inputs.drive(input, value_ != 0);
            p.inputs.settle(p.dtr, p.rts);
        } else if (command == "pulse") {
            device->second.inputs.pulse(value_);
        } else if (command == "nowait") {
            device->second.refuses_wait = true;
        } else if (command == "nocounts") {
            device->second.refuses_counts = true;
        }
    }
}

// Opens the stand-in of fake device `path`: a fresh descriptor, or -1 with errno.
int open_fake(const std::string& path, int open_flags) {
    State& s = e();
    const int cloexec = open_flags & O_CLOEXEC;
    File f{path};
    int fd;
    Device& p = s.devices.at(path);
    if (p.serial) {
        f.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (f.master < 0 || grantpt(f.master) != 0 || unlockpt(f.master) != 0) {
            return -1;
        }
        fd = s.following.open(ptsname(f.master), (open_flags & ~O_CREAT) | O_NOCTTY);
        if (fd < 0) {
            const int errnum = errno;
            s.following.close(f.master);
            errno = errnum;
            return -1;
        }
        // The tty driver raises DTR and RTS at every open.
        p.dtr = p.rts = true;
        p.inputs.settle(p.dtr, p.rts);
    } else {
        if (p.backing < 0) {
            p.backing = memfd_create("panneau-fake-parallel", MFD_CLOEXEC);
            if (p.backing < 0) {
                return -1;
            }
        }
        const std::string backing = "/proc/self/fd/" + std::to_string(p.backing);
        fd = s.following.open(backing.c_str(), O_RDWR | cloexec);
        if (fd < 0) {
            return -1;
        }
    }
    s.files[fd] = f;
    note({"open", path});
    return fd;
}

// False when `path` is no fake device; else true, with the stand-in's descriptor (or -1 and
// errno) in *fd.
bool fake(const char* path, int open_flags, int* fd) {
    State& s = e();
    const std::lock_guard lock_(s.lock_);
    if (s.devices.find(path) == s.devices.end()) {
        return false;
    }
    *fd = open_fake(path, open_flags);
    return true;
}

// With PANNEAU_FAKE_PLUG: every fake port's outputs on the plugs' bench, then what `p` reads.
void outputs_to_plugs() {
    for (const auto& [path, d] : etat->devices) {
        if (d.port >= panneau::com_ports.size()) {
            continue;
        }
        if (d.serial) {
            etat->plugs->write_to(static_cast<std::uint16_t>(panneau::com_ports[d.port].base + 4),
                                  static_cast<std::uint8_t>((d.dtr ? 1 : 0) | (d.rts ? 2 : 0)));
        } else {
            const auto base = static_cast<std::uint16_t>(panneau::lpt_ports[d.port].base);
            etat->plugs->write_to(base, d.data);
            etat->plugs->write_to(static_cast<std::uint16_t>(base + 2), d.control);
        }
    }
}
int plugged_lines(const Device& p) {
    outputs_to_plugs();
    const std::uint8_t msr =
        etat->plugs->read_from(static_cast<std::uint16_t>(panneau::com_ports[p.port % 3].base + 6));
    return ((msr & 0x10) != 0 ? TIOCM_CTS : 0) | ((msr & 0x20) != 0 ? TIOCM_DSR : 0) |
           ((msr & 0x40) != 0 ? TIOCM_RI : 0) | ((msr & 0x80) != 0 ? TIOCM_CD : 0);
}
std::uint8_t plugged_status(const Device& p) {
    outputs_to_plugs();
    return etat->plugs->read_from(
        static_cast<std::uint16_t>(panneau::lpt_ports[p.port % 3].base + 1));
}

int ioctl_serial(Device& p, unsigned long request, void* argument) {
    if (request == TIOCMGET) {
        *static_cast<int*>(argument) =
            (p.dtr ? TIOCM_DTR : 0) | (p.rts ? TIOCM_RTS : 0) |
            (etat->plugs ? plugged_lines(p) : p.inputs.now(p.dtr, p.rts));
        return 0;
    }
    if (request == TIOCMBIS || request == TIOCMBIC || request == TIOCMSET) {
        panneau_test::set_modem_lines(request, *static_cast<int*>(argument), p.dtr, p.rts);
        p.inputs.settle(p.dtr, p.rts);
        return 0;
    }
    if (request == TIOCGICOUNT) {
        if (p.refuses_counts) {
            return EINVAL;
        }
        *static_cast<serial_icounter_struct*>(argument) = p.inputs.icount();
        return 0;
    }
    return -2;  // not a modem-line ioctl: the pseudo-terminal answers
}

int ioctl_parallel(Device& p, File& f, unsigned long request, void* argument) {
    if (request == PPCLAIM) {
        if (f.claimed) {
            return EINVAL;
        }
        f.claimed = true;
        p.control = static_cast<std::uint8_t>(f.written_control);
        return 0;
    }
    if (known_request_name(request) == nullptr || !f.claimed) {
        return EINVAL;
    }
    auto* byte_ = static_cast<unsigned char*>(argument);
    switch (request) {
        case PPRELEASE:
            f.claimed = false;
            return 0;
        case PPWDATA:
            p.data = *byte_;
            return 0;
        case PPWCONTROL:
            p.control = *byte_;
            f.written_control = *byte_;
            return 0;
        case PPRDATA:
            *byte_ = p.data;
            return 0;
        case PPRCONTROL:
            *byte_ = p.control;
            return 0;
        case PPRSTATUS:
            *byte_ =
                etat->plugs ? plugged_status(p) : panneau_test::statut_parallele(p.data, p.control);
            return 0;
        default:
            return EINVAL;
    }
}

// TIOCMIWAIT on fake file `fd`: 0 once a line of `mask` has changed, EIO when the file is hung
// up, EINTR when a signal came, ENOTTY when the driver refuses it.
int wait_lines(int fd, int mask) {
    State& s = *etat;
    std::array<int, 4> start{};
    for (bool first = true;; first = false) {
        {
            const std::lock_guard lock_(s.lock_);
            take_commands();
            const auto found = s.files.find(fd);
            if (found == s.files.end()) {
                return EBADF;
            }
            if (found->second.dead) {
                return EIO;
            }
            Device& p = s.devices.at(found->second.path);
            if (!p.serial || p.refuses_wait) {
                return ENOTTY;
            }
            if (first) {
                start = p.inputs.counters;
            } else {
                for (std::size_t k = 0; k < start.size(); ++k) {
                    if ((mask & panneau_test::InputLines::lines[k]) != 0 &&
                        p.inputs.counters[k] != start[k]) {
                        return 0;
                    }
                }
            }
        }
        if (poll(nullptr, 0, 20) < 0 && errno == EINTR) {
            return EINTR;
        }
    }
}

// The mode argument of open and openat, present when `open_flags` creates a file.
mode_t mode_of(int open_flags, va_list va) {
    return (open_flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(va, mode_t) : 0;
}

// open and open64: the stand-in of a fake device, else the next library's `next_`.
int open_it(OpenFn Following::*next_, const char* path, int open_flags, mode_t mode) {
    int fd;
    if (fake(path, open_flags, &fd)) {
        return fd;
    }
    return (e().following.*next_)(path, open_flags, mode);
}

// openat and openat64: the same for an absolute path, else the next library's `next_`.
int open_from(OpenatFn Following::*next_, int folder, const char* path, int open_flags,
              mode_t mode) {
    int fd;
    if (path[0] == '/' && fake(path, open_flags, &fd)) {
        return fd;
    }
    return (e().following.*next_)(folder, path, open_flags, mode);
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int open(const char* path, int open_flags, ...) {
    va_list va;
    va_start(va, open_flags);
    const mode_t mode = mode_of(open_flags, va);
    va_end(va);
    return open_it(&Following::open, path, open_flags, mode);
}

__attribute__((visibility("default"))) int open64(const char* path, int open_flags, ...) {
    va_list va;
    va_start(va, open_flags);
    const mode_t mode = mode_of(open_flags, va);
    va_end(va);
    return open_it(&Following::open64, path, open_flags, mode);
}

// What a program built with _FORTIFY_SOURCE calls for open() with flags unknown at compile time.
__attribute__((visibility("default"))) int __open_2(const char* path, int open_flags) {
    return open(path, open_flags);
}

__attribute__((visibility("default"))) int __open64_2(const char* path, int open_flags) {
    return open64(path, open_flags);
}

__attribute__((visibility("default"))) int openat(int folder, const char* path, int open_flags,
                                                  ...) {
    va_list va;
    va_start(va, open_flags);
    const mode_t mode = mode_of(open_flags, va);
    va_end(va);
    return open_from(&Following::openat, folder, path, open_flags, mode);
}

__attribute__((visibility("default"))) int openat64(int folder, const char* path, int open_flags,
                                                    ...) {
    va_list va;
    va_start(va, open_flags);
    const mode_t mode = mode_of(open_flags, va);
    va_end(va);
    return open_from(&Following::openat64, folder, path, open_flags, mode);
}

__attribute__((visibility("default"))) int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list va;
    va_start(va, request);
    void* argument = va_arg(va, void*);
    va_end(va);
    State& s = e();
    if (request == TIOCMIWAIT) {
        int waited = -2;
        {
            const std::lock_guard lock_(s.lock_);
            const auto found = s.files.find(fd);
            if (found != s.files.end()) {
                note({"ioctl", found->second.path, "TIOCMIWAIT"});
                waited = 0;
            }
        }
        if (waited == 0) {
            waited = wait_lines(fd, static_cast<int>(reinterpret_cast<std::uintptr_t>(argument)));
            if (waited != 0) {
                errno = waited;
                return -1;
            }
            return 0;
        }
    }
    int slow_ms = 0;
    std::string slow_path;
    {
        const std::lock_guard lock_(s.lock_);
        take_commands();
        const auto found = s.files.find(fd);
        if (found != s.files.end()) {
            slow_ms = s.devices.at(found->second.path).slow_ms;
            slow_path = found->second.path;
        }
    }
    if (slow_ms > 0) {
        // A driver that takes its time, the lock left to the other calls meanwhile.
        struct timespec rest = {slow_ms / 1000, (slow_ms % 1000) * 1000000L};
        while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
        }
        const std::lock_guard lock_(s.lock_);
        note({"slept", slow_path});
    }
    {
        const std::lock_guard lock_(s.lock_);
        const auto found = s.files.find(fd);
        if (found != s.files.end()) {
            File& f = found->second;
            Device& p = s.devices.at(f.path);
            const char* name = known_request_name(request);
            const std::string code = name != nullptr ? name : hex(static_cast<int>(request));
            std::string value_;
            if (request == TIOCMBIS || request == TIOCMBIC || request == TIOCMSET) {
                value_ = hex(*static_cast<int*>(argument));
            } else if (request == PPWDATA || request == PPWCONTROL) {
                value_ = hex(*static_cast<unsigned char*>(argument));
            }
            if (value_.empty()) {
                note({"ioctl", f.path, code});
            } else {
                note({"ioctl", f.path, code, value_});
            }
            if (f.dead) {
                errno = EIO;
                return -1;
            }
            if (p.fail_next != 0) {
                errno = p.fail_next;
                p.fail_next = 0;
                return -1;
            }
            const int result_ = p.serial ? ioctl_serial(p, request, argument)
                                         : ioctl_parallel(p, f, request, argument);
            if (result_ != -2) {
                if (result_ != 0) {
                    errno = result_;
                    return -1;
                }
                return 0;
            }
        }
    }
    return s.following.ioctl(fd, request, argument);
}

// F_DUPFD and F_DUPFD_CLOEXEC of a fake file give the same fake file.
__attribute__((visibility("default"))) int fcntl(int fd, int command, ...) {
    va_list va;
    va_start(va, command);
    void* argument = va_arg(va, void*);
    va_end(va);
    State& s = e();
    const int result_ = s.following.fcntl(fd, command, argument);
    if (result_ >= 0 && (command == F_DUPFD || command == F_DUPFD_CLOEXEC)) {
        const std::lock_guard lock_(s.lock_);
        const auto found = s.files.find(fd);
        if (found != s.files.end()) {
            File copy = found->second;
            copy.master = -1;  // the pseudo-terminal's master stays with the first
            s.files[result_] = copy;
            note({"dup", copy.path});
        }
    }
    return result_;
}

__attribute__((visibility("default"))) int fcntl64(int fd, int command, ...) {
    va_list va;
    va_start(va, command);
    void* argument = va_arg(va, void*);
    va_end(va);
    return fcntl(fd, command, argument);
}

__attribute__((visibility("default"))) int flock(int fd, int operation) {
    State& s = e();
    {
        const std::lock_guard lock_(s.lock_);
        take_commands();
        const auto found = s.files.find(fd);
        if (found != s.files.end()) {
            const std::string& path = found->second.path;
            note({"flock", path});
            if (s.devices.at(path).lock_held && (operation & (LOCK_EX | LOCK_SH)) != 0) {
                errno = EWOULDBLOCK;
                return -1;
            }
        }
    }
    return s.following.flock(fd, operation);
}

__attribute__((visibility("default"))) int close(int fd) {
    State& s = e();
    {
        const std::lock_guard lock_(s.lock_);
        const auto found = s.files.find(fd);
        if (found != s.files.end()) {
            const File f = found->second;
            s.files.erase(found);
            Device& p = s.devices.at(f.path);
            bool last = true;
            for (const auto& [other, g] : s.files) {
                last = last && g.path != f.path;
            }
            if (p.serial && last) {
                // HUPCL: the last close drops DTR and RTS.
                p.dtr = p.rts = false;
                p.inputs.settle(p.dtr, p.rts);
            }
            if (f.master >= 0) {
                s.following.close(f.master);
            }
            note({"close", f.path});
        }
    }
    return s.following.close(fd);
}

}  // extern "C"
