// norvelk-server: the check of the window for a department's browsers. One
// page and one API call; each check runs in a child norvelk-check.
#include "server/service.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

using namespace norvelk::server;

namespace {

// Exit status for a bad command line, apart from 1 (the service failed to start) and 0 (help shown
// or a normal stop).
constexpr int kExitUsage = 3;

const char* const kUsage =
    "usage: norvelk-server [--listen ADDR:PORT] [--max-upload MB] [--checker PATH]\n"
    "                      [--jobs N] [--queue N] [--cpu-limit S] [--time-limit S] [--memory-limit MB]\n"
    "\n"
    "Serves the check page at / and POST /api/check?kind=KIND on ADDR:PORT (127.0.0.1:8080).\n"
    "  --max-upload MB    largest accepted file (100)\n"
    "  --checker PATH     norvelk-check to run (the one beside this program, else on PATH)\n"
    "  --jobs N           checks at once (one per processor core)\n"
    "  --queue N          uploads waiting for a check before 503 (four per job)\n"
    "  --cpu-limit S      processor seconds of one check (60)\n"
    "  --time-limit S     wall seconds of one check (120)\n"
    "  --memory-limit MB  address space of one check (2048)\n";

// Prints the reason and then the whole usage text to stderr, and returns kExitUsage so that main
// can end with `return usageError(...)`.
int usageError(const std::string& why) {
    std::fprintf(stderr, "norvelk-server: %s\n%s", why.c_str(), kUsage);
    return kExitUsage;
}

// True only when strtoll consumed the whole text and the value lies in 1 .. 2^40-1; "12x" fails at
// the 'x' and "0" fails the range check. `value` is written even when the result is false.
bool positive(const std::string& text, long long& value) {
    char* end = nullptr;
    value = std::strtoll(text.c_str(), &end, 10);
    return !text.empty() && *end == '\0' && value > 0 && value < (1LL << 40);
}

std::string defaultChecker(const char* argv0) {
    // Beside this program: the build tree keeps both in their own folders, the package in one.
    char self[4096];
    // readlink writes no terminating NUL, so one byte is kept free and the length `n` builds the
    // string.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string dir(self, static_cast<std::size_t>(n));
        // Keeps the path up to and including its last slash, e.g. "/opt/n/bin/norvelk-server"
        // becomes "/opt/n/bin/", so that a candidate can be appended directly.
        dir.resize(dir.rfind('/') + 1);
        for (const char* candidate : {"norvelk-check", "../cli/norvelk-check"})
            if (::access((dir + candidate).c_str(), X_OK) == 0)
                return dir + candidate;
    }
    // Fixed install locations, tried only when neither candidate beside the program is executable.
    for (const char* p : {"/usr/bin/norvelk-check", "/usr/local/bin/norvelk-check"})
        if (::access(p, X_OK) == 0)
            return p;
    // A bare name is returned when no candidate is executable.
    return "norvelk-check";
}

} // namespace

int main(int argc, char** argv) {
    ServiceOptions opt;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the argument after the option and advances `i` past it; false when the option is
        // the last argument.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        long long n = 0;
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--listen") {
            if (!value(v))
                return usageError("--listen needs ADDR:PORT");
            // The last colon splits host from port, so "[::1]:8080" gives the host "[::1]" and the
            // port "8080"; a colon at position 0 (":8080") leaves no host and is refused. "0" is
            // accepted apart from positive(), which rejects zero, and leaves `port` at 0, so
            // Service::start binds to any free port.
            const std::size_t colon = v.rfind(':');
            long long port = 0;
            if (colon == std::string::npos || colon == 0 ||
                !(v.substr(colon + 1) == "0" || (positive(v.substr(colon + 1), port) && port <= 65535)))
                return usageError("--listen needs ADDR:PORT, not " + v);
            opt.host = v.substr(0, colon);
            // Strips IPv6 brackets: "[::1]" becomes "::1"; "[]" alone is kept as it is.
            if (opt.host.size() > 2 && opt.host.front() == '[' && opt.host.back() == ']')
                opt.host = opt.host.substr(1, opt.host.size() - 2);
            opt.port = static_cast<int>(port);
        } else if (a == "--max-upload") {
            if (!value(v) || !positive(v, n) || n > (1LL << 20))
                return usageError("--max-upload needs megabytes");
            // Megabytes to bytes; n is at most 2^20, so the result is at most 2^40.
            opt.maxUploadBytes = static_cast<std::size_t>(n) << 20;
        } else if (a == "--checker") {
            if (!value(opt.checker))
                return usageError("--checker needs a path");
        } else if (a == "--jobs" || a == "--queue") {
            if (!value(v) || !positive(v, n) || n > 4096)
                return usageError(a + " needs a number");
            (a == "--jobs" ? opt.concurrentChecks : opt.queueLength) = static_cast<int>(n);
        } else if (a == "--cpu-limit") {
            if (!value(v) || !positive(v, n) || n > 86400)
                return usageError("--cpu-limit needs seconds");
            opt.limits.cpuSeconds = static_cast<int>(n);
        } else if (a == "--time-limit") {
            if (!value(v) || !positive(v, n) || n > 86400)
                return usageError("--time-limit needs seconds");
            opt.limits.wall = std::chrono::seconds(n);
        } else if (a == "--memory-limit") {
            if (!value(v) || !positive(v, n) || n > (1LL << 30))
                return usageError("--memory-limit needs megabytes");
            // n is at most 2^30 MB, so the shift gives at most 2^50 bytes and stays within a long
            // long.
            opt.limits.memoryBytes = n << 20;
        } else {
            return usageError("unknown option " + a);
        }
    }
    // The default is looked up only when --checker was not given, or was given as an empty path.
    if (opt.checker.empty())
        opt.checker = defaultChecker(argv[0]);

    // Signals are taken by one thread of their own; every thread the service starts inherits
    // the block, and a client that hangs up mid-answer must not end the process.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    Service service(opt);
    std::string error;
    // start() runs the checker's --help, makes the private folder and binds the socket; any
    // failure is reported and ends the process with status 1.
    if (!service.start(error)) {
        std::fprintf(stderr, "norvelk-server: %s\n", error.c_str());
        return 1;
    }
    // Waits for SIGTERM or SIGINT, which are blocked above, and stops the service, which makes
    // run() return.
    std::thread stopper([&] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        service.stop();
    });
    stopper.detach();
    // Prints service.port(), not opt.port, so that with port 0 the port actually bound is shown.
    std::printf("norvelk-server: listening on %s:%d\n", opt.host.c_str(), service.port());
    std::fflush(stdout);
    // Blocks serving connections until stop() is called; after that, the Service destructor
    // removes the private folder.
    service.run();
    return 0;
}
