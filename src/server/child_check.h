#pragma once
// One check in a child norvelk-check. The child is where a hostile file does
// its harm: it runs under limits of its own and is killed, with everything it
// started, when it passes them, while the service goes on answering.
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace norvelk::server {

struct ChildLimits {
    // Processor seconds of the child. The example thesis takes a quarter of a
    // second and the largest corpus theses a few seconds; a minute is far
    // beyond any real document and still frees a core soon.
    int cpuSeconds = 60;
    // Address space of the child. The check of the corpus theses peaks well
    // under 300 MiB resident; Qt and the dictionary reserve more address space
    // than they touch, so the cap stays generous.
    long long memoryBytes = 2048LL << 20;
    // Wall time, for a child that waits instead of computing.
    std::chrono::milliseconds wall{120'000};
    // Output kept from the child: the JSON of one file, even with every
    // counter's sample, is a few hundred kilobytes.
    std::size_t maxOutputBytes = 64u << 20;
};

struct ChildResult {
    // Abandoned: the client's connection closed before the check ended, and the check was killed.
    enum class End { Exited, Signalled, WallTimeout, CpuLimit, OutputTooLarge, StartFailed, Abandoned };
    End end = End::StartFailed;
    int exitCode = -1; // Exited
    int signal = 0;    // Signalled
    std::string out;
    double cpuSeconds = 0; // processor time the child used
    long peakKiB = 0;      // its largest resident size
};

// Whether the peer of a connected socket has closed it, or its side of it, or the connection
// broke: a client that gave up waiting for its answer.
bool peerClosed(int socket);

// Runs `program` with `args` in `workDir` and waits for it under `limits`.
// The child gets its own process group, so the kill reaches whatever it
// started; its standard error is read and dropped (it may quote the file).
// With a `client` socket, the child is killed as soon as that client closes
// its connection (End::Abandoned).
ChildResult runChild(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workDir, const ChildLimits& limits, int client = -1);

// norvelk-check started once with --serve-checks: a process that has set up Qt
// and inflated the dictionary, and forks a fresh child of itself for each check.
// Starting norvelk-check anew costs several times what checking a thesis does;
// a forked child starts in a millisecond, in the state a new process would
// have, runs under the same limits and ends after its one file.
//
// It reads requests from a datagram socket on its standard input, after it has
// sent "ready" there. A request is one datagram of NUL-ended fields
//     check KIND FILE FOLDER CPU-SECONDS ADDRESS-SPACE-BYTES ANNOTATE
// carrying two descriptors: the child's standard output, and a pipe on which
// the process writes "started PID\n" and, once it has reaped the child,
// "ended WAIT-STATUS CPU-MICROSECONDS PEAK-KIB\n" before closing it. PID is
// also the child's process group.
class WarmChecker {
  public:
    // `ownFolder`, private to the service, is its temporary folder, and its runtime
    // folder when the service was given none: Qt would make one in the temporary
    // folder and leave it there.
    WarmChecker(std::string program, std::string ownFolder);
    ~WarmChecker();
    WarmChecker(const WarmChecker&) = delete;
    WarmChecker& operator=(const WarmChecker&) = delete;

    // Starts the process; false when the checker cannot serve this way.
    bool start();
    // The check of `file` (a name in `workDir`) under `limits`, as runChild gives
    // it for `--kind KIND --json [--annotate ANNOTATEDIR] -- FILE` (an empty `annotateDir`:
    // no copy). Empty when the warm checker cannot take it even after starting anew; the
    // caller then runs norvelk-check itself.
    std::optional<ChildResult> check(const std::string& kind, const std::string& file,
                                     const std::string& workDir, const std::string& annotateDir,
                                     const ChildLimits& limits, int client = -1);

  private:
    bool startLocked();
    // False, and ready to be started anew, when the process has ended.
    bool aliveLocked();
    // Says so in the log and stops the process, which has ended or is ending.
    void replaceLocked();
    // Stops `worker` and starts a new process, if `worker` is still the one serving.
    void replace(pid_t worker);
    void stopLocked();
    // Hands the request to the process, starting it anew if it has gone. The
    // process it went to, or -1.
    pid_t send(const std::string& request, int outFd, int reportFd);

    std::string program_;
    std::string ownFolder_;
    std::mutex m_;
    int control_ = -1;
    pid_t pid_ = -1;
};

} // namespace norvelk::server
