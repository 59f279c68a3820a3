#include "server/child_check.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace norvelk::server {

namespace {

struct Fd {
    int fd = -1;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

bool makePipe(Fd& r, Fd& w) {
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0)
        return false;
    r.fd = p[0];
    w.fd = p[1];
    return true;
}

// Where the child's standard streams go and what it may use.
struct ExecSetup {
    const char* workDir;
    int inFd;                  // -1: /dev/null
    int outFd;                 // -1: /dev/null
    int errFd;                 // -1: /dev/null
    const ChildLimits* limits; // null: none but the core dump's
};

// Only async-signal-safe calls between fork and exec: the service has many
// threads, and another one may hold the allocator's lock at the fork.
[[noreturn]] void execChild(const char* program, char* const* argv, char* const* envp,
                            const ExecSetup& setup) {
    ::setpgid(0, 0);
    if (setup.limits) {
        const ChildLimits& limits = *setup.limits;
        const rlimit cpu{static_cast<rlim_t>(limits.cpuSeconds), static_cast<rlim_t>(limits.cpuSeconds + 1)};
        const rlimit mem{static_cast<rlim_t>(limits.memoryBytes), static_cast<rlim_t>(limits.memoryBytes)};
        ::setrlimit(RLIMIT_CPU, &cpu);
        ::setrlimit(RLIMIT_AS, &mem);
    }
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none); // a core dump would copy the document's text to disk
    const int devNull = ::open("/dev/null", O_RDWR);
    auto orNull = [devNull](int fd) { return fd >= 0 ? fd : devNull; };
    if (devNull < 0 || ::dup2(orNull(setup.inFd), 0) < 0 || ::dup2(orNull(setup.outFd), 1) < 0 ||
        ::dup2(orNull(setup.errFd), 2) < 0 || ::chdir(setup.workDir) != 0)
        ::_exit(127);
    // The service's sockets to its clients, whether or not the HTTP library marks them
    // close-on-exec, stay with the service: a child holding one would keep a finished
    // answer's connection open.
    ::close_range(3, ~0U, 0);
    // The service may ignore or block signals; the child starts clean.
    sigset_t all;
    sigemptyset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(program, argv, envp);
    ::_exit(127);
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// The service's environment with `set` in place of what it had under those names.
std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& set) {
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        const bool replaced = std::any_of(set.begin(), set.end(), [&](const auto& nv) {
            return entry.size() > nv.first.size() && entry.starts_with(nv.first) &&
                   entry[nv.first.size()] == '=';
        });
        if (!replaced)
            out.emplace_back(entry);
    }
    for (const auto& [name, value] : set)
        out.push_back(name + '=' + value);
    return out;
}

double cpuSecondsOf(const rusage& usage) {
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// How a child that was not killed by the service ended, from its wait status.
void classifyEnd(int status, const ChildLimits& limits, ChildResult& result) {
    if (WIFEXITED(status)) {
        result.end = ChildResult::End::Exited;
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        // The soft processor limit sends SIGXCPU, the hard one a second later SIGKILL; a SIGKILL
        // before the limit came from elsewhere (the unit's memory cap, an administrator).
        const bool cpuSpent = result.cpuSeconds >= limits.cpuSeconds;
        result.end = result.signal == SIGXCPU || (result.signal == SIGKILL && cpuSpent)
                         ? ChildResult::End::CpuLimit
                         : ChildResult::End::Signalled;
    }
}

// Keeps what the child writes on standard output, up to the limit. False once past it.
bool keepOutput(ChildResult& result, const char* data, std::size_t size, const ChildLimits& limits) {
    if (result.out.size() + size > limits.maxOutputBytes)
        return false;
    result.out.append(data, size);
    return true;
}

// What poll reports on a client's socket when the client has gone: it closed the connection or
// its sending side (a client that sends FIN is waiting for nothing more), or the connection broke.
// Data the client may have sent ahead is not asked for: it would wake the poll at once.
constexpr short kPeerGone = POLLRDHUP | POLLHUP | POLLERR;

} // namespace

bool peerClosed(int socket) {
    pollfd p{socket, POLLRDHUP, 0};
    return socket >= 0 && ::poll(&p, 1, 0) == 1 && (p.revents & kPeerGone) != 0;
}

ChildResult runChild(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workDir, const ChildLimits& limits, int client) {
    ChildResult result;
    std::vector<std::string> argStore;
    argStore.push_back(program);
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv = pointers(argStore);
    // The child's temporary files, if Qt makes any, go into the upload's own
    // folder and vanish with it.
    std::vector<std::string> envStore = environmentWith({{"TMPDIR", workDir}});
    std::vector<char*> envp = pointers(envStore);

    Fd outR, outW, errR, errW;
    if (!makePipe(outR, outW) || !makePipe(errR, errW))
        return result;
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        return result;
    if (pid == 0)
        execChild(program.c_str(), argv.data(), envp.data(),
                  {workDir.c_str(), -1, outW.fd, errW.fd, &limits});
    // Set here as well: whichever of parent and child runs first, the group
    // exists before the parent may have to kill it.
    ::setpgid(pid, pid);
    outW.reset();
    errW.reset();

    bool killed = false;
    auto killGroup = [&](ChildResult::End why) {
        if (!killed) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            killed = true;
            result.end = why;
        }
    };
    char buf[65536];
    while (outR.fd >= 0 || errR.fd >= 0) {
        const auto left = limits.wall - std::chrono::duration_cast<std::chrono::milliseconds>(
                                            std::chrono::steady_clock::now() - started);
        if (left.count() <= 0) {
            killGroup(ChildResult::End::WallTimeout);
            break;
        }
        pollfd fds[3] = {{outR.fd, POLLIN, 0}, {errR.fd, POLLIN, 0}, {client, POLLRDHUP, 0}};
        const int n = ::poll(fds, 3, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (n < 0 && errno != EINTR)
            break;
        if (fds[2].revents & kPeerGone) {
            killGroup(ChildResult::End::Abandoned);
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got <= 0) {
                (i == 0 ? outR : errR).reset();
                continue;
            }
            if (i == 0 && !keepOutput(result, buf, static_cast<std::size_t>(got), limits)) {
                killGroup(ChildResult::End::OutputTooLarge);
                break;
            }
        }
        if (killed)
            break;
    }
    // Both pipes are closed, so the child has finished or is about to; a
    // grandchild holding them open was killed with the group above. The wait
    // itself is bounded by the same deadline.
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t w = ::wait4(pid, &status, killed ? 0 : WNOHANG, &usage);
        if (w == pid)
            break;
        if (w < 0 && errno != EINTR)
            return result;
        if (w == 0) {
            if (std::chrono::steady_clock::now() - started >= limits.wall)
                killGroup(ChildResult::End::WallTimeout);
            else
                ::usleep(2000);
        }
    }
    // Whatever the child left running in its group goes with it.
    ::kill(-pid, SIGKILL);
    result.cpuSeconds = cpuSecondsOf(usage);
    result.peakKiB = usage.ru_maxrss;
    if (!killed)
        classifyEnd(status, limits, result);
    return result;
}

namespace {

// How long the warm checker may take to set itself up: it links Qt and inflates
// the dictionary, a fraction of a second on any machine that can run the check.
constexpr int kWarmStartMs = 30'000;
// How long the warm checker has to end by itself once its socket is closed; it needs only to
// kill its checks and reap them.
constexpr int kWarmStopMs = 1'000;
// After a kill, how long the warm checker has to report the child's end before
// the answer is given without its processor time.
constexpr auto kReapGrace = std::chrono::milliseconds(5'000);

// The warm checker's report on one child: its process group and its end.
struct ChildReport {
    std::string text;
    pid_t pid = -1;
    bool ended = false;
    int status = 0;
    long long cpuMicroseconds = 0;
    long peakKiB = 0;

    void take(const char* data, std::size_t size) {
        text.append(data, size);
        std::size_t eol;
        while ((eol = text.find('\n')) != std::string::npos) {
            const std::string line = text.substr(0, eol);
            text.erase(0, eol + 1);
            long long a = 0, b = 0, c = 0;
            if (std::sscanf(line.c_str(), "started %lld", &a) == 1 && a > 0) {
                pid = static_cast<pid_t>(a);
            } else if (std::sscanf(line.c_str(), "ended %lld %lld %lld", &a, &b, &c) == 3) {
                ended = true;
                status = static_cast<int>(a);
                cpuMicroseconds = b;
                peakKiB = static_cast<long>(c);
            }
        }
    }
};

} // namespace

WarmChecker::WarmChecker(std::string program, std::string ownFolder)
    : program_(std::move(program)), ownFolder_(std::move(ownFolder)) {}

WarmChecker::~WarmChecker() {
    std::lock_guard lock(m_);
    stopLocked();
}

bool WarmChecker::start() {
    std::lock_guard lock(m_);
    return control_ >= 0 || startLocked();
}

bool WarmChecker::startLocked() {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0)
        return false;
    Fd mine{sv[0]}, theirs{sv[1]};
    std::vector<std::string> argStore{program_, "--serve-checks"};
    std::vector<char*> argv = pointers(argStore);
    // A runtime folder the administrator gave (the unit's) is kept.
    std::vector<std::pair<std::string, std::string>> set{{"TMPDIR", ownFolder_}};
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); !runtime || !*runtime)
        set.emplace_back("XDG_RUNTIME_DIR", ownFolder_);
    // A check spends a tenth of its time in the kernel giving its fresh memory pages; on huge
    // pages, where the system grants them on request, the checks of the corpus theses ran 10 to
    // 13 % faster. An administrator's own tunables are left as they are.
    if (const char* tunables = std::getenv("GLIBC_TUNABLES"); !tunables || !*tunables)
        set.emplace_back("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1");
    std::vector<std::string> envStore = environmentWith(set);
    std::vector<char*> envp = pointers(envStore);
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    // Its standard error stays the service's: it says why it cannot serve, and it reads no document.
    if (pid == 0)
        execChild(program_.c_str(), argv.data(), envp.data(), {"/", theirs.fd, -1, 2, nullptr});
    theirs.reset();
    control_ = mine.fd;
    mine.fd = -1;
    pid_ = pid;
    // It says "ready" once set up; a checker that cannot serve this way ends instead.
    pollfd ready{control_, POLLIN, 0};
    char word[16] = {};
    if (::poll(&ready, 1, kWarmStartMs) == 1 && ::recv(control_, word, sizeof word - 1, 0) == 5 &&
        std::strcmp(word, "ready") == 0)
        return true;
    stopLocked();
    return false;
}

void WarmChecker::stopLocked() {
    if (control_ >= 0)
        ::close(control_);
    control_ = -1;
    if (pid_ > 0) {
        // Closing the socket ends it after it has killed its checks' groups, processes they
        // started included; one that does not end soon has hung and is killed, and its checks
        // with it.
        int status;
        pid_t ended = 0;
        for (int waited = 0; ended == 0 && waited < kWarmStopMs; waited += 10) {
            ended = ::waitpid(pid_, &status, WNOHANG);
            if (ended == 0)
                ::usleep(10'000);
        }
        if (ended == 0) {
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
    }
    pid_ = -1;
}

bool WarmChecker::aliveLocked() {
    int status;
    if (pid_ > 0 && ::waitpid(pid_, &status, WNOHANG) == pid_) {
        // Reaped: its number may be anyone's now, so it is never signalled again.
        pid_ = -1;
        replaceLocked();
    }
    return control_ >= 0;
}

pid_t WarmChecker::send(const std::string& request, int outFd, int reportFd) {
    std::lock_guard lock(m_);
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!aliveLocked() && !startLocked())
            return -1;
        iovec iov{const_cast<char*>(request.data()), request.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(2 * sizeof(int))] = {};
        msghdr msg{};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr* c = CMSG_FIRSTHDR(&msg);
        c->cmsg_level = SOL_SOCKET;
        c->cmsg_type = SCM_RIGHTS;
        c->cmsg_len = CMSG_LEN(2 * sizeof(int));
        const int fds[2] = {outFd, reportFd};
        std::memcpy(CMSG_DATA(c), fds, sizeof fds);
        ssize_t sent;
        do
            sent = ::sendmsg(control_, &msg, MSG_NOSIGNAL);
        while (sent < 0 && errno == EINTR);
        if (sent == static_cast<ssize_t>(request.size()))
            return pid_;
        // It has gone (a crash, the memory cap of the unit): a new one takes its place.
        replaceLocked();
    }
    return -1;
}

void WarmChecker::replace(pid_t worker) {
    std::lock_guard lock(m_);
    // Another request that saw the same process fail may have replaced it already.
    if (pid_ == worker) {
        replaceLocked();
        startLocked();
    }
}

void WarmChecker::replaceLocked() {
    std::fprintf(stderr, "norvelk-server: the warm checker ended; starting it anew\n");
    stopLocked();
}

std::optional<ChildResult> WarmChecker::check(const std::string& kind, const std::string& file,
                                              const std::string& workDir, const std::string& annotateDir,
                                              const ChildLimits& limits, int client) {
    Fd outR, outW, reportR, reportW;
    if (!makePipe(outR, outW) || !makePipe(reportR, reportW))
        return std::nullopt;
    std::string request = "check";
    for (const std::string& field : {kind, file, workDir, std::to_string(limits.cpuSeconds),
                                     std::to_string(limits.memoryBytes), annotateDir}) {
        request += '\0';
        request += field;
    }
    request += '\0';
    const auto started = std::chrono::steady_clock::now();
    const pid_t sentTo = send(request, outW.fd, reportW.fd);
    if (sentTo < 0)
        return std::nullopt;
    outW.reset();
    reportW.reset();

    ChildResult result;
    ChildReport report;
    bool killed = false;
    bool signalled = false;
    auto deadline = started + limits.wall;
    // The group is signalled once its number is known: a check given up before the warm checker
    // said it started is killed when it says so.
    auto signalGroup = [&] {
        if (killed && !signalled && report.pid > 0 && !report.ended) {
            ::kill(-report.pid, SIGKILL);
            signalled = true;
        }
    };
    auto kill = [&](ChildResult::End why) {
        if (killed)
            return;
        killed = true;
        result.end = why;
        signalGroup();
        deadline = std::chrono::steady_clock::now() + kReapGrace;
        outR.reset();
        client = -1;
    };
    char buf[65536];
    // The report ends when the child has been reaped, the output when it has written its last.
    while (reportR.fd >= 0 || outR.fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            if (killed)
                break;
            kill(ChildResult::End::WallTimeout);
            continue;
        }
        pollfd fds[3] = {{reportR.fd, POLLIN, 0}, {outR.fd, POLLIN, 0}, {client, POLLRDHUP, 0}};
        const int n = ::poll(fds, 3, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (n < 0 && errno != EINTR)
            break;
        if (fds[2].revents & kPeerGone) {
            kill(ChildResult::End::Abandoned);
            continue;
        }
        if (reportR.fd >= 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t got = ::read(reportR.fd, buf, sizeof buf);
            if (got <= 0)
                reportR.reset();
            else
                report.take(buf, static_cast<std::size_t>(got));
            signalGroup();
        }
        if (outR.fd >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t got = ::read(outR.fd, buf, sizeof buf);
            if (got <= 0)
                outR.reset();
            else if (!keepOutput(result, buf, static_cast<std::size_t>(got), limits))
                kill(ChildResult::End::OutputTooLarge);
        }
    }
    if (killed && report.pid < 0)
        replace(sentTo); // it never started the check in all that time: it has hung
    if (report.ended) {
        result.cpuSeconds = static_cast<double>(report.cpuMicroseconds) / 1e6;
        result.peakKiB = report.peakKiB;
        if (!killed)
            classifyEnd(report.status, limits, result);
    } else if (!killed) {
        // The report broke off. Before the start, the request died with a warm checker that
        // ended as it was sent: the caller runs the check itself. After it, the warm checker was
        // killed and took the child with it.
        if (report.pid < 0) {
            // The process it went to is ending, if it has not ended yet: it is replaced now, so
            // that the next check finds a warm checker again.
            replace(sentTo);
            return std::nullopt;
        }
        result.end = ChildResult::End::Signalled;
        result.signal = SIGKILL;
    }
    return result;
}

} // namespace norvelk::server
