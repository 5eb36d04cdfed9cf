// A stand-in for panneau-ports-io that fails in a chosen way, for the tests of the window's side.
// Usage: fake-panneau-ports-io MODE JOURNAL
// It appends to JOURNAL, at start, "depart PID", then what it was started with ("env N",
// "fds 0 1 2", "sigign HEX", "sigblk HEX"), and "requete OP VALEUR ADRESSE" for each request.
// MODE:
//   repond          answers every request from 64 KiB of registers, all 0 at start
//   meurt-after=N   answers N requests as `repond`, then is killed (SIGKILL) at the next one
//   sans-right_granted      answers every request: registers refused, ioperm EPERM, /dev/port
//   EACCES,
//                   CAP_SYS_RAWIO not held
//   sort            ends at once with status 5, before reading anything
//   ferme           closes its socket and waits, alive
//   muet            reads requests and never answers
//   reponse-courte  answers with a 3-byte record

#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "helper_protocol.hpp"

extern char** environ;

namespace {

using panneau::PortCall;
using panneau::helper::Reply;
using panneau::helper::Request;
using panneau::helper::Status;

std::string status_line(const std::string& name) {
    std::ifstream status("/proc/self/status");
    std::string line_;
    while (std::getline(status, line_)) {
        if (line_.rfind(name + ":", 0) == 0) {
            return line_.substr(line_.find_first_not_of(" \t", name.size() + 1));
        }
    }
    return "?";
}

std::string descriptors() {
    std::string list_;
    DIR* folder = ::opendir("/proc/self/fd");
    const int own = folder != nullptr ? ::dirfd(folder) : -1;
    std::array<bool, 1024> open_ones{};
    while (folder != nullptr) {
        const dirent* input = ::readdir(folder);
        if (input == nullptr) {
            break;
        }
        const int fd = std::atoi(input->d_name);
        if (input->d_name[0] != '.' && fd != own && fd >= 0 && fd < 1024) {
            open_ones[static_cast<std::size_t>(fd)] = true;
        }
    }
    if (folder != nullptr) {
        ::closedir(folder);
    }
    for (std::size_t fd = 0; fd < open_ones.size(); ++fd) {
        if (open_ones[fd]) {
            if (!list_.empty()) {
                list_ += ' ';
            }
            list_ += std::to_string(fd);
        }
    }
    return list_;
}

bool send_request(const void* bytes_, std::size_t size_) {
    return ::send(STDIN_FILENO, bytes_, size_, MSG_NOSIGNAL) == static_cast<ssize_t>(size_);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        return 2;
    }
    const std::string mode = argv[1];
    // Listed before this program opens anything.
    const std::string fds = descriptors();
    std::FILE* log_ = std::fopen(argv[2], "a");
    if (log_ == nullptr) {
        return 2;
    }
    int environment = 0;
    while (environ != nullptr && environ[environment] != nullptr) {
        ++environment;
    }
    std::fprintf(log_, "depart %d\nenv %d\nfds %s\nsigign %s\nsigblk %s\n",
                 static_cast<int>(::getpid()), environment, fds.c_str(),
                 status_line("SigIgn").c_str(), status_line("SigBlk").c_str());
    std::fflush(log_);

    if (mode == "sort") {
        return 5;
    }
    if (mode == "ferme") {
        ::close(STDIN_FILENO);
        for (;;) {
            ::pause();
        }
    }
    long rest = -1;
    if (mode.rfind("meurt-apres=", 0) == 0) {
        rest = std::atol(mode.c_str() + std::strlen("meurt-apres="));
    }
    std::array<std::uint8_t, 65536> registers{};
    for (;;) {
        Request q{};
        const ssize_t read_value = ::recv(STDIN_FILENO, &q, sizeof q, 0);
        if (read_value <= 0) {
            return 0;
        }
        std::fprintf(log_, "requete %d %d 0x%X\n", q.operation, q.value_, q.address);
        std::fflush(log_);
        if (rest == 0) {
            ::kill(::getpid(), SIGKILL);
        }
        if (rest > 0) {
            --rest;
        }
        if (mode == "muet") {
            continue;
        }
        if (mode == "reponse-courte") {
            if (!send_request("abc", 3)) {
                return 0;
            }
            continue;
        }
        Reply r{};
        if (mode == "sans-droit") {
            r.status = static_cast<std::uint8_t>(Status::direct_binding);
            r.right_granted = 0;
            r.ioperm_first = 0x3F8;
            r.ioperm_last = 0x3FF;
            r.ioperm_errnum = EPERM;
            r.errnum = EACCES;
            std::strcpy(r.device, "/dev/port");
        } else {
            r.status = static_cast<std::uint8_t>(Status::done);
            std::uint8_t& register_ = registers[q.address];
            switch (static_cast<PortCall>(q.operation)) {
                case PortCall::SORTIE:
                    register_ = q.value_;
                    break;
                case PortCall::ENTREE:
                    r.value_ = register_;
                    break;
                default:
                    r.value_ = 1;
                    break;
            }
        }
        if (!send_request(&r, sizeof r)) {
            return 0;
        }
    }
}
