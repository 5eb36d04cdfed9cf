/*
 * Reaches the registers of the classic ports itself, either with in/out instructions after ioperm
 * or through the port device read and written at the port's offset. Each operation first checks
 * the address, then binds once. A successful binding drops CAP_SYS_RAWIO. A failed binding is kept
 * in failure_ and thrown again by every later call.
 */
#include "direct_port_access.hpp"

#include "system_calls.hpp"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

// The only spot that sees <sys/io.h>: its in/out helpers clash with other headers.
#if defined(__x86_64__) || defined(__i386__)
#define PANNEAU_IOPERM 1
#include <sys/io.h>
#else
#define PANNEAU_IOPERM 0
#endif

namespace panneau {

namespace {

// The lockdown mode the kernel runs in ("integrity", "confidentiality"), or "" when it is not
// locked down or does not tell.
std::string kernel_lockdown() {
    std::ifstream file("/sys/kernel/security/lockdown");
    std::string content;
    std::getline(file, content);
    // The file lists every mode and brackets the active one, as in "none [integrity]
    // confidentiality". The bracketed word is returned.
    const auto range_start = content.find('[');
    const auto finish = content.find(']', range_start);
    if (range_start == std::string::npos || finish == std::string::npos) {
        return {};
    }
    std::string mode = content.substr(range_start + 1, finish - range_start - 1);
    // "[none] integrity confidentiality" yields "none", which becomes "". A missing file leaves
    // content empty, so both finds give npos.
    return mode == "none" ? std::string{} : mode;
}

// Refuses, before anything is bound or reached, every address outside the six classic ports.
void check_address(std::uint16_t address) {
    // Checked before bind, so a refused address never triggers a binding attempt.
    if (!classic_address(address)) {
        throw PortAccessError(Failure{.kind = FailureKind::refused_address,
                                      .address = static_cast<std::int16_t>(address)});
    }
}

// Gives up CAP_SYS_RAWIO in the calling thread once access holds: neither ioperm's grant nor an
// open port device needs it any more. The bounding set first, while CAP_SETPCAP may still allow
// it (refused without, and then left as it is); then effective, permitted and inheritable, which
// also takes it out of the ambient set.
void drop_cap_sys_rawio() {
    (void)::prctl(PR_CAPBSET_DROP, CAP_SYS_RAWIO, 0, 0, 0);
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    // If capget fails, nothing is changed. A failing capset is ignored as well.
    if (::syscall(SYS_capget, &header, data) != 0) {
        return;
    }
    // CAP_TO_INDEX picks the 32-bit word that holds the capability, and CAP_TO_MASK picks its bit
    // in that word.
    const auto mask = static_cast<std::uint32_t>(CAP_TO_MASK(CAP_SYS_RAWIO));
    __user_cap_data_struct& d = data[CAP_TO_INDEX(CAP_SYS_RAWIO)];
    d.effective &= ~mask;
    d.permitted &= ~mask;
    d.inheritable &= ~mask;
    (void)::syscall(SYS_capset, &header, data);
}

// ioperm's refusal of range `p`.
Failure ioperm_failure(const PortRange& p, int errnum) {
    // The last port is start plus count minus 1. For example, start 0x378 with 3 ports gives
    // 0x37A.
    return Failure{.kind = FailureKind::direct_binding,
                   .ioperm_first = p.range_start,
                   .ioperm_last = static_cast<std::uint16_t>(p.range_start + p.number - 1),
                   .ioperm_errnum = errnum,
                   .lockdown = kernel_lockdown()};
}

}  // namespace

int system_ioperm(std::uint16_t range_start, std::uint16_t number, bool grant) {
#if PANNEAU_IOPERM
    // Turns ioperm's -1 with errno into the errno value itself, and success into 0.
    return ::ioperm(range_start, number, grant ? 1 : 0) == 0 ? 0 : errno;
#else
    (void)range_start;
    (void)number;
    (void)grant;
    return ENOSYS;
#endif
}

DirectPortAccess::DirectPortAccess(IopermRequest asked, std::string dev_port_path)
    : asked_(std::move(asked)), dev_port_path_(std::move(dev_port_path)) {}

DirectPortAccess::~DirectPortAccess() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::optional<Failure> DirectPortAccess::bind_ioperm() {
#if PANNEAU_IOPERM
    for (std::size_t i = 0; i < classic_ranges.size(); ++i) {
        const PortRange& p = classic_ranges[i];
        if (const int errnum = asked_(p.range_start, p.number, true); errnum != 0) {
            // Gives back ranges 0 to i-1, so no partial grant remains when ioperm is refused.
            for (std::size_t j = 0; j < i; ++j) {
                (void)asked_(classic_ranges[j].range_start, classic_ranges[j].number, false);
            }
            return ioperm_failure(p, errnum);
        }
    }
    return std::nullopt;
#else
    // Without in/out instructions, ioperm is reported as refused with ENOSYS for the first range,
    // whatever asked_ is.
    return ioperm_failure(classic_ranges[0], ENOSYS);
#endif
}

std::optional<Failure> DirectPortAccess::open_dev_port() {
    // On failure fd_ stays negative, and the failure is returned rather than thrown.
    fd_ = ::open(dev_port_path_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
        return Failure{.kind = FailureKind::direct_binding,
                       .device = dev_port_path_,
                       .errnum = errno,
                       .lockdown = kernel_lockdown()};
    }
    return std::nullopt;
}

void DirectPortAccess::bind() {
    // Once bound, the channel is never changed or rebound.
    if (channel_ != Channel::none) {
        return;
    }
    // A kept failure skips every attempt and is thrown again below.
    if (!failure_) {
        std::optional<Failure> ioperm_refusal;
        if (asked_) {
            ioperm_refusal = bind_ioperm();
            if (!ioperm_refusal) {
                channel_ = Channel::ioperm;
                drop_cap_sys_rawio();
                return;
            }
        }
        std::optional<Failure> dev_port_refusal;
        if (!dev_port_path_.empty()) {
            dev_port_refusal = open_dev_port();
            if (!dev_port_refusal) {
                channel_ = Channel::dev_port;
                drop_cap_sys_rawio();
                return;
            }
        }
        // Every refusal, told together.
        failure_ = dev_port_refusal ? std::move(dev_port_refusal) : std::move(ioperm_refusal);
        // A moved-from optional stays engaged, and its integer fields keep their values. So the
        // ioperm details are copied both when the base is the device refusal and when it is the
        // ioperm refusal itself.
        if (ioperm_refusal && failure_) {
            failure_->ioperm_first = ioperm_refusal->ioperm_first;
            failure_->ioperm_last = ioperm_refusal->ioperm_last;
            failure_->ioperm_errnum = ioperm_refusal->ioperm_errnum;
        }
    }
    throw PortAccessError(*failure_);
}

std::uint8_t DirectPortAccess::read_byte(std::uint16_t address) {
    check_address(address);
    bind();
    // channel_ can be ioperm only in builds with in/out instructions, since bind_ioperm fails
    // elsewhere.
    if (channel_ == Channel::ioperm) {
#if PANNEAU_IOPERM
        return ::inb(address);
#endif
    }
    std::uint8_t byte = 0;
    // The byte at offset address of the device is the port at address.
    const ssize_t read_value =
        retry_on_eintr([&] { return ::pread(fd_, &byte, 1, static_cast<off_t>(address)); });
    // A read of 0 bytes is reported as EIO, since errno then tells nothing.
    if (read_value != 1) {
        throw PortAccessError(Failure{.kind = FailureKind::input_output,
                                      .device = dev_port_path_,
                                      .errnum = read_value < 0 ? errno : EIO});
    }
    return byte;
}

void DirectPortAccess::write_byte(std::uint16_t address, std::uint8_t value) {
    check_address(address);
    bind();
    // outb takes the value first and the port second.
    if (channel_ == Channel::ioperm) {
#if PANNEAU_IOPERM
        ::outb(value, address);
        return;
#endif
    }
    const ssize_t written =
        retry_on_eintr([&] { return ::pwrite(fd_, &value, 1, static_cast<off_t>(address)); });
    if (written != 1) {
        throw PortAccessError(Failure{.kind = FailureKind::input_output,
                                      .device = dev_port_path_,
                                      .errnum = written < 0 ? errno : EIO});
    }
}

}  // namespace panneau
