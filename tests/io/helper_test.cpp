// panneau-ports-io and the window's side of it. The program is run on the 64 KiB stand-in of the
// port device, which it accepts only from a process without any privilege: started as root,
// these tests first become `nobody` (see main). The window's side is also run against a stand-in
// program that fails in chosen ways (fake_helper.cpp).

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "become_nobody.hpp"
#include "helper_port_access.hpp"
#include "helper_protocol.hpp"
#include "port_calls.hpp"
#include "port_file.hpp"

namespace panneau {
namespace {

using helper::Reply;
using helper::Request;
using helper::Status;
using std::chrono::milliseconds;

const std::string helper_program = PANNEAU_HELPER;
const std::string fake_program = PANNEAU_FAKE_HELPER;
const std::string without_ioperm = PANNEAU_WITHOUT_IOPERM;

constexpr int request_exit = 3;

std::string read_text(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The value of `name` in /proc/PID/status ("CapEff", "NoNewPrivs", "State"), "" when absent.
std::string status_field(pid_t pid, const std::string& name) {
    std::istringstream status(read_text("/proc/" + std::to_string(pid) + "/status"));
    std::string line_;
    while (std::getline(status, line_)) {
        if (line_.rfind(name + ":", 0) == 0) {
            return line_.substr(line_.find_first_not_of(" \t", name.size() + 1));
        }
    }
    return {};
}

// The children of this process, from every thread.
std::set<pid_t> child_list() {
    std::set<pid_t> list_;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::istringstream text_(read_text((task.path() / "children").string()));
        pid_t pid = 0;
        while (text_ >> pid) {
            list_.insert(pid);
        }
    }
    return list_;
}

// True once `pid` has ended (gone, or a zombie waiting for its new parent), within 5 s.
bool finishes_soon(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
        const std::string etat = status_field(pid, "State");
        if (etat.empty() || etat[0] == 'Z' || etat[0] == 'X') {
            return true;
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
    return false;
}

// panneau-ports-io started by hand on a socket pair, to speak its protocol directly: on the
// stand-in `dev_port`, or by the command line `command` (a program that ends by executing it).
class RawHelper {
public:
    explicit RawHelper(const std::string& dev_port)
        : RawHelper(std::vector<std::string>{helper_program, helper::dev_port_option + dev_port}) {}
    explicit RawHelper(std::vector<std::string> command) {
        int pair_[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair_), 0);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, pair_[1], STDIN_FILENO);
        std::vector<char*> argv;
        for (std::string& word : command) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        char* env[] = {nullptr};
        EXPECT_EQ(::posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), env), 0);
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(pair_[1]);
        fd_ = pair_[0];
    }
    ~RawHelper() {
        ::close(fd_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    RawHelper(const RawHelper&) = delete;
    RawHelper& operator=(const RawHelper&) = delete;

    bool send_request(const void* bytes_, std::size_t size_) {
        return ::send(fd_, bytes_, size_, MSG_NOSIGNAL) == static_cast<ssize_t>(size_);
    }
    // The reply to `q`; status 0xFF when none came.
    Reply ask(const Request& q) {
        Reply r{};
        r.status = 0xFF;
        if (send_request(&q, sizeof q) && ::recv(fd_, &r, sizeof r, 0) != sizeof r) {
            r.status = 0xFF;
        }
        return r;
    }
    // Bytes of the next record: 0 at end of file.
    ssize_t receive() {
        char bytes_[256];
        return ::recv(fd_, bytes_, sizeof bytes_, 0);
    }
    void shut_write() { ::shutdown(fd_, SHUT_WR); }
    // Its wait status once it has ended by itself (after 10 s, -1).
    int finish() {
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return status;
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
        return -1;
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
};

Request request(PortCall op, std::uint16_t address, std::uint8_t value_ = 0) {
    return Request{static_cast<std::uint8_t>(op), value_, address};
}

// ---- panneau-ports-io on the stand-in of the port device ----

using Helper = PortFile;

// Every operation at every address of the six ports, spoken to the program directly: the calls
// the panel makes give what direct access gives on a twin file; every other one is refused and
// touches nothing, so the file ends as the panel's writes alone leave it.
TEST_F(Helper, OnlyThePanelsCallsReachTheFileAndGiveWhatDirectAccessGives) {
    make();
    const std::string twin = (folder_ / "jumeau").string();
    write_file(twin, pending_bytes_);
    RawHelper program(path_);
    DirectPortAccess direct(no_ioperm, twin);
    const std::uint8_t values_[] = {0x00, 0xFF, 0x10, 0x20, 0x40, 0x80, 0xA5, 0x5A};
    int served = 0;
    for (const std::uint16_t address : classic_addresses()) {
        const std::int16_t a = a16(address);
        for (std::uint8_t op = 1; op <= 6; ++op) {
            const auto operation = static_cast<PortCall>(op);
            const bool is_served = served_call(operation, a).has_value();
            served += is_served ? 1 : 0;
            for (const std::uint8_t value_ : values_) {
                if (operation != PortCall::SORTIE && value_ != values_[0]) {
                    break;
                }
                SCOPED_TRACE(::testing::Message() << "address 0x" << std::hex << address << ", op "
                                                  << int{op} << ", value 0x" << int{value_});
                const std::uint8_t sent = operation == PortCall::SORTIE ? value_ : 0;
                const Reply r = program.ask(request(operation, address, sent));
                if (!is_served) {
                    EXPECT_EQ(r.status, static_cast<std::uint8_t>(Status::refused_address));
                    continue;
                }
                ASSERT_EQ(r.status, static_cast<std::uint8_t>(Status::done));
                switch (operation) {
                    case PortCall::SORTIE:
                        direct.SORTIE(value_, a);
                        pending_bytes_[address] = value_;
                        break;
                    case PortCall::ENTREE:
                        EXPECT_EQ(r.value_, direct.ENTREE(a));
                        break;
                    case PortCall::CTS:
                        EXPECT_EQ(r.value_, direct.CTS(a));
                        break;
                    case PortCall::DSR:
                        EXPECT_EQ(r.value_, direct.DSR(a));
                        break;
                    case PortCall::RI:
                        EXPECT_EQ(r.value_, direct.RI(a));
                        break;
                    case PortCall::DCD:
                        EXPECT_EQ(r.value_, direct.DCD(a));
                        break;
                    default:  // not a request's operation
                        break;
                }
            }
        }
    }
    EXPECT_EQ(served, 24) << "the panel's calls: 3 + 12 + 9";
    EXPECT_EQ(gaps(), "");
    EXPECT_EQ(gaps(twin, pending_bytes_), "");
}

// The four line reads of a modem status register and the status read of a parallel port give,
// through the window's side, what direct access gives for every byte the register may hold.
TEST_F(Helper, ThePanelsReadsGiveWhatDirectAccessGivesForEveryByte) {
    make();
    const std::string twin = (folder_ / "jumeau").string();
    HelperPortAccess through_helper(helper_program, {helper::dev_port_option + path_});
    for (unsigned byte = 0; byte <= 0xFF; ++byte) {
        SCOPED_TRACE(::testing::Message() << "byte 0x" << std::hex << byte);
        set_lines(0x2FE, static_cast<std::uint8_t>(byte));
        set_lines(0x279, static_cast<std::uint8_t>(byte));
        write_file(twin, pending_bytes_);
        DirectPortAccess direct(no_ioperm, twin);
        EXPECT_EQ(through_helper.CTS(0x2FE), direct.CTS(0x2FE));
        EXPECT_EQ(through_helper.DSR(0x2FE), direct.DSR(0x2FE));
        EXPECT_EQ(through_helper.RI(0x2FE), direct.RI(0x2FE));
        EXPECT_EQ(through_helper.DCD(0x2FE), direct.DCD(0x2FE));
        EXPECT_EQ(through_helper.ENTREE(0x279), direct.ENTREE(0x279));
    }
    EXPECT_EQ(gaps(), "");
}

// The program's own check, reached without the window's: every operation on an address outside
// the six ports is refused and touches nothing; the program goes on answering.
TEST_F(Helper, RefusesEveryOtherAddressWithoutTouchingTheFile) {
    make();
    RawHelper program(path_);
    const std::uint16_t refused[] = {0x0000, 0x0080, 0x02F7, 0x0300, 0x0377, 0x037B,
                                     0x027B, 0x03BB, 0x03BF, 0x03E7, 0x03F0, 0x03F7,
                                     0x0400, 0x7FFF, 0x8000, 0xFFFF};
    for (const std::uint16_t address : refused) {
        for (std::uint8_t op = 1; op <= 6; ++op) {
            SCOPED_TRACE(::testing::Message() << "0x" << std::hex << address << ", op " << int{op});
            const auto operation = static_cast<PortCall>(op);
            const Reply r =
                program.ask(request(operation, address, operation == PortCall::SORTIE ? 0xFF : 0));
            EXPECT_EQ(r.status, static_cast<std::uint8_t>(Status::refused_address));
        }
    }
    const Reply r = program.ask(request(PortCall::ENTREE, 0x379));
    EXPECT_EQ(r.status, static_cast<std::uint8_t>(Status::done));
    EXPECT_EQ(r.value_, pending_bytes_[0x379]);
    EXPECT_EQ(gaps(), "");
}

// A request of the wrong size or with an unknown operation ends the program at once, without a
// reply and without touching the file; so does the end of its input.
TEST_F(Helper, MalformedOrShortRequestEndsItWithoutTouchingTheFile) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes_;
    };
    // SORTIE is 1; 0x378 is 78 03.
    const Case table[] = {
        {"one byte", {1}},
        {"three bytes of a write", {1, 0x55, 0x78}},
        {"five bytes: a write and one more", {1, 0x55, 0x78, 0x03, 0x00}},
        {"eight bytes: two writes", {1, 0x55, 0x78, 0x03, 1, 0x66, 0x79, 0x03}},
        {"operation 0", {0, 0x55, 0x78, 0x03}},
        {"operation 7", {7, 0x55, 0x78, 0x03}},
        {"operation 255", {0xFF, 0x55, 0x78, 0x03}},
        {"a read carrying a value", {2, 0x55, 0x78, 0x03}},
    };
    make();
    for (const Case& cas : table) {
        SCOPED_TRACE(cas.name);
        RawHelper program(path_);
        ASSERT_EQ(program.ask(request(PortCall::ENTREE, 0x379)).status, 0);
        ASSERT_TRUE(program.send_request(cas.bytes_.data(), cas.bytes_.size()));
        EXPECT_EQ(program.receive(), 0) << "a reply, or no end";
        const int status = program.finish();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == request_exit) << status;
        EXPECT_EQ(gaps(), "");
    }

    RawHelper program(path_);
    ASSERT_EQ(program.ask(request(PortCall::SORTIE, 0x378, 0x42)).status, 0);
    pending_bytes_[0x378] = 0x42;
    program.shut_write();
    const int status = program.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "end of file: " << status;
    EXPECT_EQ(gaps(), "");
}

// Once the program has answered, it holds no capability, has no-new-privileges set, runs with
// an empty environment, default signal handling, and no descriptor of the window but its socket
// and standard error.
TEST_F(Helper, ItRunsBareOnceItsSetupIsDone) {
    make();
    const int fuite = ::open("/dev/null", O_RDONLY);  // not close-on-exec
    ASSERT_GE(fuite, 0);
    const auto old_sigpipe = ::signal(SIGPIPE, SIG_IGN);
    sigset_t blocked, old_mask;
    ::sigemptyset(&blocked);
    ::sigaddset(&blocked, SIGUSR1);
    ::sigprocmask(SIG_BLOCK, &blocked, &old_mask);

    HelperPortAccess access(helper_program, {helper::dev_port_option + path_});
    EXPECT_TRUE(child_list().empty()) << "started before the first operation";
    (void)access.ENTREE(0x379);
    const std::set<pid_t> launched = child_list();
    ::signal(SIGPIPE, old_sigpipe);
    ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    ::close(fuite);
    ASSERT_EQ(launched.size(), 1U);
    const pid_t pid = *launched.begin();

    for (const char* name : {"CapInh", "CapPrm", "CapEff", "CapAmb"}) {
        EXPECT_EQ(status_field(pid, name), "0000000000000000") << name;
    }
    EXPECT_EQ(status_field(pid, "NoNewPrivs"), "1");
    // No standard signal ignored (SIGPIPE among them); the C library keeps its own two (32, 33).
    EXPECT_EQ(std::stoull(status_field(pid, "SigIgn"), nullptr, 16) & 0x7FFFFFFFU, 0U)
        << status_field(pid, "SigIgn");
    EXPECT_EQ(status_field(pid, "SigBlk"), "0000000000000000");
    EXPECT_EQ(read_text("/proc/" + std::to_string(pid) + "/environ"), "");

    std::map<int, std::string> descriptors;
    for (const auto& link : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        descriptors[std::stoi(link.path().filename().string())] =
            fs::read_symlink(link.path()).string();
    }
    // A pidfd of the window program besides, where the kernel has them.
    if (descriptors.size() == 5) {
        EXPECT_EQ(descriptors[4], "anon_inode:[pidfd]");
        descriptors.erase(4);
    }
    ASSERT_EQ(descriptors.size(), 4U);
    EXPECT_EQ(descriptors[0].rfind("socket:", 0), 0U) << descriptors[0];
    EXPECT_EQ(descriptors[1], "/dev/null");
    EXPECT_EQ(descriptors[2], fs::read_symlink("/proc/self/fd/2").string());
    EXPECT_EQ(descriptors[3], path_) << "the port device, and nothing else";
}

// The program ends with the window program, even while something else keeps its socket open.
TEST_F(Helper, EndsWhenTheWindowProgramDies) {
    make();
    int pipe_[2];
    ASSERT_EQ(::pipe2(pipe_, O_CLOEXEC), 0);
    const pid_t window = ::fork();
    ASSERT_GE(window, 0);
    if (window == 0) {
        HelperPortAccess access(helper_program, {helper::dev_port_option + path_});
        (void)access.ENTREE(0x379);
        pid_t pids[2] = {*child_list().begin(), ::fork()};
        if (pids[1] == 0) {
            ::sleep(20);  // holds every descriptor of the window, the socket among them
            ::_exit(0);
        }
        const bool written =
            ::write(pipe_[1], pids, sizeof pids) == static_cast<ssize_t>(sizeof pids);
        ::_exit(written ? 0 : 1);  // dies without closing anything
    }
    ::close(pipe_[1]);
    pid_t pids[2] = {-1, -1};
    ASSERT_EQ(::read(pipe_[0], pids, sizeof pids), static_cast<ssize_t>(sizeof pids));
    ::close(pipe_[0]);
    ::waitpid(window, nullptr, 0);
    EXPECT_TRUE(finishes_soon(pids[0]));
    ::kill(pids[1], SIGKILL);
    EXPECT_EQ(gaps(), "");
}

// In a user namespace of its own, root there and every capability there but none outside, the
// program holds no right: it cannot bind the registers, says that it lacks the right, and serves
// nothing. ioperm and iopl are refused besides (without-ioperm), whatever the namespace.
TEST(HelperInUserNamespace, HoldsNoRightThoughItHoldsCapabilitiesThere) {
    RawHelper program({"unshare", "--user", "--map-root-user", without_ioperm, helper_program});
    const Reply r = program.ask(request(PortCall::SORTIE, 0x378, 0x01));
    if (r.status == 0xFF) {
        // unshare says 1 when it may not make the namespace, without-ioperm 126 without seccomp;
        // the program's own statuses are 2 to 5.
        const int end = program.finish();
        if (WIFEXITED(end) && (WEXITSTATUS(end) == 1 || WEXITSTATUS(end) == 126)) {
            GTEST_SKIP() << "no user namespace or seccomp filter here";
        }
        FAIL() << "no reply; the program ended with status " << end;
    }
    EXPECT_EQ(r.status, static_cast<std::uint8_t>(Status::direct_binding));
    EXPECT_EQ(r.right_granted, 0) << "the capabilities of a user namespace are no right";
    const Reply again = program.ask(request(PortCall::ENTREE, 0x379));
    EXPECT_EQ(again.status, static_cast<std::uint8_t>(Status::direct_binding));
    program.shut_write();
    const int end = program.finish();
    EXPECT_TRUE(WIFEXITED(end) && WEXITSTATUS(end) == 0) << end;
}

// ---- the window's side against programs that fail ----

class WindowSide : public ::testing::Test {
protected:
    void SetUp() override {
        std::string model = (fs::temp_directory_path() / "panneau-assistant-XXXXXX").string();
        ASSERT_NE(::mkdtemp(model.data()), nullptr) << std::strerror(errno);
        folder_ = model;
        log_lines_ = (folder_ / "journal").string();
    }
    void TearDown() override { fs::remove_all(folder_); }

    // `delay` is how long the window waits for an answer: long enough for a loaded machine to
    // start the stand-in, except where the test waits for it to run out.
    HelperPortAccess fake_one(const std::string& mode,
                              milliseconds delay = milliseconds(5000)) const {
        return HelperPortAccess(fake_program, {mode, log_lines_}, delay);
    }
    // Lines of the stand-in's log_ that start with `range_start`.
    std::vector<std::string> lines_(const std::string& range_start) const {
        std::vector<std::string> found_ones;
        std::istringstream text_(read_text(log_lines_));
        std::string line_;
        while (std::getline(text_, line_)) {
            if (line_.rfind(range_start, 0) == 0) {
                found_ones.push_back(line_);
            }
        }
        return found_ones;
    }
    std::vector<pid_t> starts() const {
        std::vector<pid_t> pids;
        for (const std::string& line_ : lines_("depart ")) {
            pids.push_back(std::stoi(line_.substr(7)));
        }
        return pids;
    }

    fs::path folder_;
    std::string log_lines_;
};

TEST_F(WindowSide, ProgramThatCannotBeStartedIsToldOnceAndKept) {
    struct Case {
        const char* name;
        fs::perms rights;  // of a copy of the stand-in; none: no file at all
        int errnum;
    };
    const Case table[] = {
        {"missing", fs::perms::none, ENOENT},
        {"not executable", fs::perms::owner_read | fs::perms::owner_write, EACCES},
    };
    for (const Case& cas : table) {
        SCOPED_TRACE(cas.name);
        const std::string path = (folder_ / cas.name).string();
        if (cas.rights != fs::perms::none) {
            fs::copy_file(fake_program, path);
            fs::permissions(path, cas.rights);
        }
        HelperPortAccess access(path, {"repond", log_lines_});
        const Failure e = failure_of([&] { access.SORTIE(0x01, 0x378); });
        EXPECT_EQ(e.kind, FailureKind::helper_missing);
        EXPECT_EQ(e.errnum, cas.errnum);
        EXPECT_EQ(e.program, path);
        EXPECT_EQ(e.call, PortCall::SORTIE);
        EXPECT_EQ(e.address, 0x378);
        EXPECT_TRUE(e.to_report);
        if (cas.rights != fs::perms::none) {
            fs::permissions(path, fs::perms::owner_all);  // mended: a new run would start it
        }
        const Failure next_ = failure_of([&] { access.CTS(0x3FE); });
        EXPECT_EQ(next_.kind, FailureKind::helper_missing);
        EXPECT_EQ(next_.errnum, cas.errnum);
        EXPECT_EQ(next_.call, PortCall::CTS);
        EXPECT_FALSE(next_.to_report);
        EXPECT_TRUE(starts().empty());
    }
}

TEST_F(WindowSide, ProgramWithoutTheRightIsToldOnceAndNotAskedAgain) {
    HelperPortAccess access = fake_one("sans-droit");
    const Failure e = failure_of([&] { access.ENTREE(0x379); });
    EXPECT_EQ(e.kind, FailureKind::helper_without_right);
    EXPECT_EQ(e.program, fake_program);
    EXPECT_EQ(e.device, "/dev/port");
    EXPECT_EQ(e.errnum, EACCES);
    EXPECT_EQ(e.ioperm_errnum, EPERM);
    EXPECT_EQ(e.ioperm_first, 0x3F8);
    EXPECT_EQ(e.ioperm_last, 0x3FF);
    EXPECT_TRUE(e.to_report);
    for (int i = 0; i < 3; ++i) {
        const Failure next_ = failure_of([&] { access.SORTIE(0x01, 0x278); });
        EXPECT_EQ(next_.kind, FailureKind::helper_without_right);
        EXPECT_EQ(next_.call, PortCall::SORTIE);
        EXPECT_FALSE(next_.to_report);
    }
    EXPECT_EQ(lines_("requete ").size(), 1U);
    EXPECT_EQ(starts().size(), 1U);
}

// Each way a running program can fail an operation: that operation fails (told, as the run's
// first failure), the program is ended and reaped, and the next operation starts a new one.
TEST_F(WindowSide, DeadProgramFailsItsOperationAndTheNextOneStartsANewProgram) {
    struct Case {
        const char* mode;
        int errnum;  // -1: any
        int finish;  // the wait status
    };
    const Case table[] = {
        {"sort", -1, 5 << 8},           // ended before reading: exit status 5
        {"meurt-apres=0", 0, SIGKILL},  // killed while reading the request
        {"ferme", -1, SIGKILL},         // closed its socket, stayed: ended by the window
        {"muet", ETIMEDOUT, SIGKILL},   // never answers
        {"reponse-courte", EPROTO, SIGKILL},
    };
    // Writes to a dead program must not kill the window, whatever it does with SIGPIPE.
    const auto old_sigpipe = ::signal(SIGPIPE, SIG_DFL);
    for (const Case& cas : table) {
        SCOPED_TRACE(cas.mode);
        fs::remove(log_lines_);
        HelperPortAccess access =
            fake_one(cas.mode, cas.errnum == ETIMEDOUT ? milliseconds(300) : milliseconds(5000));
        const Failure e = failure_of([&] { access.SORTIE(0x80, 0x37A); });
        EXPECT_EQ(e.kind, FailureKind::helper_dead);
        EXPECT_EQ(e.program, fake_program);
        EXPECT_EQ(e.call, PortCall::SORTIE);
        EXPECT_EQ(e.address, 0x37A);
        if (cas.errnum >= 0) {
            EXPECT_EQ(e.errnum, cas.errnum) << std::strerror(e.errnum);
        }
        EXPECT_EQ(e.program_end, cas.finish);
        EXPECT_TRUE(e.to_report);
        ASSERT_EQ(starts().size(), 1U);
        EXPECT_TRUE(child_list().empty()) << "not reaped";

        const Failure next_ = failure_of([&] { access.ENTREE(0x379); });
        EXPECT_EQ(next_.kind, FailureKind::helper_dead);
        EXPECT_FALSE(next_.to_report);
        EXPECT_EQ(starts().size(), 2U);
    }
    ::signal(SIGPIPE, old_sigpipe);
}

TEST_F(WindowSide, ProgramDyingMidRunIsReplacedAtTheNextOperation) {
    HelperPortAccess access = fake_one("meurt-apres=1");
    access.SORTIE(0x5A, 0x378);
    const Failure e = failure_of([&] { access.ENTREE(0x379); });
    EXPECT_EQ(e.kind, FailureKind::helper_dead);
    EXPECT_EQ(e.program_end, SIGKILL);
    EXPECT_TRUE(e.to_report);
    access.SORTIE(0x33, 0x278);  // a new program
    EXPECT_FALSE(failure_of([&] { access.DCD(0x3FE); }).to_report);
    access.SORTIE(0x34, 0x278);
    const std::vector<pid_t> pids = starts();
    ASSERT_EQ(pids.size(), 3U);
    EXPECT_EQ(std::set<pid_t>(pids.begin(), pids.end()).size(), 3U);
    EXPECT_EQ(lines_("requete ").size(), 5U);
}

TEST_F(WindowSide, StartsNothingForARefusedCallAndReapsItsProgramAtTheEnd) {
    {
        HelperPortAccess access = fake_one("repond");
        const Failure e = failure_of([&] { access.SORTIE(0x01, 0x0080); });
        EXPECT_EQ(e.kind, FailureKind::refused_address);
        EXPECT_EQ(e.address, 0x0080);
        EXPECT_TRUE(e.to_report);
        // A register of the six ports, but not one the panel reads.
        const Failure read_ = failure_of([&] { access.ENTREE(0x3F8); });
        EXPECT_EQ(read_.kind, FailureKind::refused_address);
        EXPECT_EQ(read_.address, 0x3F8);
        EXPECT_FALSE(read_.to_report);
        EXPECT_TRUE(starts().empty());
        access.SORTIE(0x07, 0x378);
        EXPECT_EQ(access.ENTREE(0x379), 0);  // its registers start at 0
        EXPECT_EQ(child_list().size(), 1U);
    }
    EXPECT_TRUE(child_list().empty());
    // What the window gave it: its socket, /dev/null and standard error; no environment, no
    // ignored or blocked signal.
    EXPECT_EQ(lines_("fds "), std::vector<std::string>{"fds 0 1 2"});
    EXPECT_EQ(lines_("env "), std::vector<std::string>{"env 0"});
}

TEST(BindingKind, LackingTheRightOnlyWhenAPermissionRefusalCameFromAProgramWithoutIt) {
    struct Case {
        bool right_granted;
        int ioperm_errnum;
        int errnum;
        bool locked;
        FailureKind kind;
    };
    const Case table[] = {
        {false, EPERM, EACCES, false, FailureKind::helper_without_right},   // x86 PC, no setcap
        {false, EPERM, ENOENT, false, FailureKind::helper_without_right},   // no /dev/port
        {false, ENOSYS, EACCES, false, FailureKind::helper_without_right},  // no ioperm
        {false, ENOSYS, ENOENT, false, FailureKind::direct_binding},        // neither exists
        {true, EPERM, EACCES, false, FailureKind::direct_binding},          // refused with it
        {false, EPERM, EPERM, true, FailureKind::direct_binding},           // locked down
    };
    for (const Case& c : table) {
        SCOPED_TRACE(::testing::Message() << c.right_granted << " " << c.ioperm_errnum << " "
                                          << c.errnum << " " << c.locked);
        EXPECT_EQ(binding_kind(c.right_granted, c.ioperm_errnum, c.errnum, c.locked), c.kind);
    }
}

// What panneau-ports-io encodes of a failure is what the window decodes of it.
TEST(HelperProtocol, EachFailureDecodesAsItWasEncoded) {
    const Failure binding{.kind = FailureKind::direct_binding,
                          .device = "/dev/port",
                          .errnum = EACCES,
                          .ioperm_first = 0x3F8,
                          .ioperm_last = 0x3FF,
                          .ioperm_errnum = EPERM,
                          .lockdown = "integrity"};
    const Failure io{.kind = FailureKind::input_output, .device = "/dev/port", .errnum = EIO};
    for (const Failure& sent : {Failure{.kind = FailureKind::refused_address}, binding, io}) {
        SCOPED_TRACE(summary(sent));
        const auto got = helper::decode_failure(helper::encode_failure(sent, true), "prog");
        ASSERT_TRUE(got);
        EXPECT_EQ(got->kind, sent.kind);
        EXPECT_EQ(got->device, sent.device);
        EXPECT_EQ(got->errnum, sent.errnum);
        EXPECT_EQ(got->ioperm_first, sent.ioperm_first);
        EXPECT_EQ(got->ioperm_last, sent.ioperm_last);
        EXPECT_EQ(got->ioperm_errnum, sent.ioperm_errnum);
        EXPECT_EQ(got->lockdown, sent.lockdown);
    }
    // Without the right, a permission refusal is the missing right, not a binding failure.
    Failure refused = binding;
    refused.lockdown.clear();
    EXPECT_EQ(helper::decode_failure(helper::encode_failure(refused, false), "prog")->kind,
              FailureKind::helper_without_right);
    EXPECT_FALSE(helper::decode_failure(Reply{}, "prog"));
}

}  // namespace
}  // namespace panneau

// The stand-in port device is accepted only from a process without privilege: as root, the
// tests run as `nobody`.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!panneau_test::become_nobody_if_root()) {
        return 1;
    }
    return RUN_ALL_TESTS();
}
