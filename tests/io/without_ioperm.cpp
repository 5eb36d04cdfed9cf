// without-ioperm PROGRAM [ARGUMENT]...: runs PROGRAM with ioperm and iopl refused (EPERM) by a
// seccomp filter that everything it starts inherits, so that no program run under it, however
// privileged, can reach an I/O port. The privilege tests run panneau-ports-io with the raw-I/O
// right under it. Installing the filter needs CAP_SYS_ADMIN (run as root): no-new-privileges is
// left unset, so file capabilities still apply to what it starts.

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: without-ioperm PROGRAM [ARGUMENT]...\n", stderr);
        return 2;
    }
#if defined(__x86_64__)
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),  // the 32-bit entry points
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),  // the x32 ones
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_ioperm, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_iopl, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        std::perror("without-ioperm: seccomp");
        return 126;
    }
#elif defined(__i386__)
#error "without-ioperm filters the x86-64 system calls only"
#endif
    ::execvp(argv[1], argv + 1);
    std::perror("without-ioperm: exec");
    return 127;
}
