#include "server/child_check.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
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

// Only async-signal-safe calls between fork and exec: the service has many
// threads, and another one may hold the allocator's lock at the fork.
[[noreturn]] void execChild(const char* program, char* const* argv, char* const* envp, const char* workDir,
                            int outFd, int errFd, const ChildLimits& limits) {
    ::setpgid(0, 0);
    const rlimit cpu{static_cast<rlim_t>(limits.cpuSeconds), static_cast<rlim_t>(limits.cpuSeconds + 1)};
    const rlimit mem{static_cast<rlim_t>(limits.memoryBytes), static_cast<rlim_t>(limits.memoryBytes)};
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CPU, &cpu);
    ::setrlimit(RLIMIT_AS, &mem);
    ::setrlimit(RLIMIT_CORE, &none); // a core dump would copy the document's text to disk
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull < 0 || ::dup2(devNull, 0) < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0 ||
        ::chdir(workDir) != 0)
        ::_exit(127);
    // The service may ignore or block signals; the child starts clean.
    sigset_t all;
    sigemptyset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(program, argv, envp);
    ::_exit(127);
}

} // namespace

ChildResult runChild(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workDir, const ChildLimits& limits) {
    ChildResult result;
    std::vector<std::string> argStore;
    argStore.push_back(program);
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // The child's temporary files, if Qt makes any, go into the upload's own
    // folder and vanish with it.
    std::vector<std::string> envStore;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "TMPDIR=", 7) != 0)
            envStore.emplace_back(*e);
    envStore.push_back("TMPDIR=" + workDir);
    std::vector<char*> envp;
    for (std::string& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    Fd outR, outW, errR, errW;
    if (!makePipe(outR, outW) || !makePipe(errR, errW))
        return result;
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        return result;
    if (pid == 0)
        execChild(program.c_str(), argv.data(), envp.data(), workDir.c_str(), outW.fd, errW.fd, limits);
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
        pollfd fds[2] = {{outR.fd, POLLIN, 0}, {errR.fd, POLLIN, 0}};
        const int n = ::poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (n < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got <= 0) {
                (i == 0 ? outR : errR).reset();
                continue;
            }
            if (i == 0) {
                if (result.out.size() + static_cast<std::size_t>(got) > limits.maxOutputBytes) {
                    killGroup(ChildResult::End::OutputTooLarge);
                    break;
                }
                result.out.append(buf, static_cast<std::size_t>(got));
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
    result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    result.peakKiB = usage.ru_maxrss;
    if (killed)
        return result;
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
    return result;
}

} // namespace norvelk::server
