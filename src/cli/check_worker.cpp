#include "cli/check_worker.h"

#include <QList>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace norvelk::cli {

namespace {

constexpr int kExitUsage = 3;
constexpr int kExitCannotFork = 4;
// A request holds the kind, a file name (at most NAME_MAX bytes), the service's
// folder for the upload and the copy's folder (at most PATH_MAX each) and two numbers: 16 KiB holds
// any.
constexpr std::size_t kMaxRequestBytes = 16384;
constexpr int kRequestFields = 7;
constexpr int kRequestDescriptors = 2;

// Only a process with one thread can be forked and go on safely in the child:
// another thread might hold a lock (the allocator's, Qt's) that stays locked
// in the copy for ever.
int threadCount() {
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks)
        return -1;
    int n = 0;
    while (const dirent* e = ::readdir(tasks))
        if (e->d_name[0] != '.')
            ++n;
    ::closedir(tasks);
    return n;
}

void closeFd(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

struct Request {
    QByteArray kind;
    QByteArray file;
    QByteArray folder;
    QByteArray annotateDir;
    long long cpuSeconds = 0;
    long long memoryBytes = 0;
    int outFd = -1;
    int reportFd = -1;

    void closeDescriptors() {
        closeFd(outFd);
        closeFd(reportFd);
    }
};

bool positiveNumber(const QByteArray& text, long long& value) {
    bool ok = false;
    value = text.toLongLong(&ok);
    return ok && value > 0;
}

enum class Received { Request, Nothing, Closed };

// Reads one datagram; a malformed one is dropped with the descriptors it carried,
// so that the service sees the check end without a start.
Received receive(int controlFd, Request& r) {
    static char data[kMaxRequestBytes];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kRequestDescriptors)];
    iovec iov{data, sizeof data};
    msghdr msg{};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(controlFd, &msg, MSG_CMSG_CLOEXEC);
    if (n == 0)
        return Received::Closed;
    if (n < 0)
        return errno == EINTR || errno == EAGAIN ? Received::Nothing : Received::Closed;
    QList<int> fds;
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS)
            continue;
        const std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int fd;
            std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
            fds << fd;
        }
    }
    const QList<QByteArray> fields = QByteArray(data, n).split('\0');
    // NUL-ended fields leave one empty piece after the last.
    const bool wellFormed =
        !(msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) && fds.size() == kRequestDescriptors &&
        fields.size() == kRequestFields + 1 && fields.back().isEmpty() && fields[0] == "check" &&
        !fields[1].isEmpty() && !fields[2].isEmpty() && !fields[3].isEmpty() &&
        positiveNumber(fields[4], r.cpuSeconds) && positiveNumber(fields[5], r.memoryBytes);
    if (!wellFormed) {
        for (int& fd : fds)
            closeFd(fd);
        return Received::Nothing;
    }
    r.kind = fields[1];
    r.file = fields[2];
    r.folder = fields[3];
    r.annotateDir = fields[6];
    r.outFd = fds[0];
    r.reportFd = fds[1];
    return Received::Request;
}

void writeAll(int fd, const QByteArray& text) {
    const char* p = text.constData();
    qsizetype left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<std::size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // the service stopped listening; nothing else to tell
        p += n;
        left -= n;
    }
}

// The forked child: becomes what a fresh norvelk-check started by the service
// would be, checks the file and ends.
[[noreturn]] void runChild(Request& r, const ForkedCheck& check, int controlFd, int childEnds,
                           std::map<pid_t, int>& others) {
    // The check dies with the worker, so a service that is gone leaves no check running.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::setpgid(0, 0);
    // Another check's report pipe held open here would delay the service's
    // seeing that one end.
    for (auto& [pid, fd] : others)
        closeFd(fd);
    ::close(controlFd);
    ::close(childEnds);
    const rlimit cpu{static_cast<rlim_t>(r.cpuSeconds), static_cast<rlim_t>(r.cpuSeconds + 1)};
    const rlimit mem{static_cast<rlim_t>(r.memoryBytes), static_cast<rlim_t>(r.memoryBytes)};
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CPU, &cpu);
    ::setrlimit(RLIMIT_AS, &mem);
    ::setrlimit(RLIMIT_CORE, &none); // a core dump would copy the document's text to disk
    const int devNull = ::open("/dev/null", O_RDWR);
    if (devNull < 0 || ::dup2(devNull, 0) < 0 || ::dup2(r.outFd, 1) < 0 || ::dup2(devNull, 2) < 0 ||
        ::chdir(r.folder.constData()) != 0)
        ::_exit(127);
    ::close(devNull);
    r.closeDescriptors();
    // Temporary files, if Qt makes any, go into the upload's folder and vanish with it.
    ::setenv("TMPDIR", r.folder.constData(), 1);
    ::signal(SIGPIPE, SIG_DFL);
    ::signal(SIGCHLD, SIG_DFL);
    sigset_t all;
    sigemptyset(&all);
    ::sigprocmask(SIG_SETMASK, &all, nullptr);
    const int status = check(r.kind, r.file, r.annotateDir);
    std::fflush(stdout);
    std::_Exit(status);
}

// Reports a reaped child's end. Whatever it left running in its group goes with it first (a
// process it started would otherwise outlive the check, holding its output open); the group's
// number cannot have been given to anyone else while such a process lives.
void reportEnded(pid_t pid, int fd, int status, const rusage& usage) {
    ::kill(-pid, SIGKILL);
    const long long cpuMicroseconds =
        (static_cast<long long>(usage.ru_utime.tv_sec) + usage.ru_stime.tv_sec) * 1'000'000 +
        usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
    writeAll(fd, QByteArray("ended ") + QByteArray::number(status) + ' ' +
                     QByteArray::number(cpuMicroseconds) + ' ' +
                     QByteArray::number(static_cast<qlonglong>(usage.ru_maxrss)) + '\n');
}

} // namespace

int serveForkedChecks(int controlFd, const ForkedCheck& check) {
    int type = 0;
    socklen_t typeSize = sizeof type;
    if (::getsockopt(controlFd, SOL_SOCKET, SO_TYPE, &type, &typeSize) != 0 || type != SOCK_SEQPACKET) {
        std::fprintf(stderr,
                     "norvelk-check: --serve-checks is for norvelk-server, which gives it a socket\n");
        return kExitUsage;
    }
    if (threadCount() != 1) {
        std::fprintf(stderr, "norvelk-check: cannot serve forked checks: more than one thread\n");
        return kExitCannotFork;
    }
    // A report the service no longer reads must not end the worker.
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t childEnd;
    sigemptyset(&childEnd);
    sigaddset(&childEnd, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &childEnd, nullptr);
    const int childEnds = ::signalfd(-1, &childEnd, SFD_CLOEXEC | SFD_NONBLOCK);
    if (childEnds < 0)
        return kExitCannotFork;

    if (::send(controlFd, "ready", 5, MSG_NOSIGNAL) != 5)
        return 0;

    std::map<pid_t, int> running; // child -> its report pipe
    auto reaped = [&](pid_t pid, int status, const rusage& usage) {
        if (const auto it = running.find(pid); it != running.end()) {
            reportEnded(pid, it->second, status, usage);
            ::close(it->second);
            running.erase(it);
        }
    };
    auto reap = [&] {
        signalfd_siginfo info;
        while (::read(childEnds, &info, sizeof info) > 0) {
        }
        int status = 0;
        rusage usage{};
        pid_t pid;
        while ((pid = ::wait4(-1, &status, WNOHANG, &usage)) > 0)
            reaped(pid, status, usage);
    };

    for (;;) {
        pollfd fds[2] = {{controlFd, POLLIN, 0}, {childEnds, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents & POLLIN)
            reap();
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        Request r;
        const Received got = receive(controlFd, r);
        if (got == Received::Closed)
            break;
        if (got == Received::Nothing)
            continue;
        std::fflush(stdout); // nothing buffered may be written twice
        const pid_t pid = ::fork();
        if (pid == 0)
            runChild(r, check, controlFd, childEnds, running);
        if (pid > 0) {
            // Set here as well: the group exists before the service may have to kill it.
            ::setpgid(pid, pid);
            writeAll(r.reportFd, QByteArray("started ") + QByteArray::number(pid) + '\n');
            running.emplace(pid, r.reportFd);
            r.reportFd = -1;
        }
        // A failed fork closes both pipes unwritten: the service sees a check that never started.
        r.closeDescriptors();
    }
    // The service has gone: its checks go too.
    for (const auto& [pid, fd] : running)
        ::kill(-pid, SIGKILL);
    while (!running.empty()) {
        int status = 0;
        rusage usage{};
        const pid_t pid = ::wait4(-1, &status, 0, &usage);
        if (pid < 0 && errno != EINTR)
            break;
        reaped(pid, status, usage);
    }
    return 0;
}

} // namespace norvelk::cli
