// Start-up, timed as whole processes from spawn to exit: a one-file check of the example thesis
// by norvelk-check, and the window from start to its first paint (the program ends itself there
// when NORVELK_EXIT_AFTER_SHOW is set), under the offscreen platform and under Xvfb when it is
// installed. The floor, run after every run of the program, is /bin/true: the cost of starting
// and reaping any process on this machine, which no program can go below. Each benchmark
// reports the medians of the program and of its floor, which one slow run cannot move.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

// A program that has not ended by then is killed and the benchmark fails: a window that never
// paints must not hang the run.
constexpr int kRunTimeoutMs = 20000;
// Xvfb announces its display within this time or is given up.
constexpr int kXvfbStartMs = 10000;

struct RunResult {
    double seconds = 0;
    int status = -1; // the exit code, or -1 when killed or not started
};

// Waits for `pid` at most `timeoutMs`; kills it when the time runs out.
int waitFor(pid_t pid, int timeoutMs) {
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) == 0)
            kill(pid, SIGKILL);
        close(pidfd);
    }
    int ws = 0;
    if (waitpid(pid, &ws, 0) != pid)
        return -1;
    return WIFEXITED(ws) ? WEXITSTATUS(ws) : -1;
}

std::vector<std::string> environmentWith(const std::map<std::string, std::string>& set) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('='));
        if (!set.count(name))
            env.push_back(entry);
    }
    for (const auto& [name, value] : set)
        env.push_back(name + '=' + value);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings)
        out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Spawn actions that give the child an empty input and throw its output away.
void quietActions(posix_spawn_file_actions_t* actions) {
    posix_spawn_file_actions_init(actions);
    posix_spawn_file_actions_addopen(actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(actions, 2, "/dev/null", O_WRONLY, 0);
}

// Runs the program once with its output thrown away.
RunResult runOnce(std::vector<std::string> argv, const std::map<std::string, std::string>& env) {
    std::vector<std::string> envStrings = environmentWith(env);
    std::vector<char*> argp = pointers(argv);
    std::vector<char*> envp = pointers(envStrings);
    posix_spawn_file_actions_t actions;
    quietActions(&actions);
    RunResult r;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()) == 0)
        r.status = waitFor(pid, kRunTimeoutMs);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    return r;
}

// An X server of its own for the window under a real display; it is stopped at exit.
class Xvfb {
  public:
    static Xvfb& instance() {
        static Xvfb x;
        return x;
    }
    std::optional<std::string> display() const { return display_; }
    ~Xvfb() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }

  private:
    Xvfb() {
        if (access("/usr/bin/Xvfb", X_OK) != 0)
            return;
        int fds[2];
        if (pipe(fds) != 0)
            return;
        // -displayfd: the server picks a free display and writes its number once it accepts
        // clients, so no display number is guessed and no socket is polled.
        std::vector<std::string> argv = {"/usr/bin/Xvfb", "-displayfd", "3",  "-screen", "0",
                                         "1280x1024x24",  "-nolisten",  "tcp"};
        std::vector<char*> argp = pointers(argv);
        posix_spawn_file_actions_t actions;
        quietActions(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        const bool started = posix_spawn(&pid_, argp[0], &actions, nullptr, argp.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (!started) {
            pid_ = 0;
            close(fds[0]);
            return;
        }
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, kXvfbStartMs) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
            display_ = ':' + number;
    }

    pid_t pid_ = 0;
    std::optional<std::string> display_;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Times `argv` once per iteration, each run followed by one of /bin/true, so that the program and
// its floor see the same load; `expected` lists the exit codes of a good run. Reports the medians
// of both and the program's time above the floor.
void timeProcess(benchmark::State& state, const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env, std::vector<int> expected) {
    std::vector<double> times, floors;
    for (auto _ : state) {
        const RunResult r = runOnce(argv, env);
        if (std::find(expected.begin(), expected.end(), r.status) == expected.end()) {
            state.SkipWithError(("exit status " + std::to_string(r.status) + " from " + argv[0]).c_str());
            return;
        }
        state.SetIterationTime(r.seconds);
        times.push_back(r.seconds);
        floors.push_back(runOnce({"/bin/true"}, {}).seconds);
    }
    state.counters["median_ms"] = median(times) * 1e3;
    state.counters["true_ms"] = median(floors) * 1e3;
    state.counters["above_true_ms"] = (median(times) - median(floors)) * 1e3;
}

const std::string kThesis = std::string(NORVELK_SOURCE_DIR) + "/examples/thesis.docx";

void BM_CheckThesis(benchmark::State& state) {
    // Exit status 1: the thesis has remarks.
    timeProcess(state, {NORVELK_CHECK_PROGRAM, "--kind", "bak", kThesis}, {{"QT_QPA_PLATFORM", "offscreen"}},
                {0, 1});
}

#ifdef NORVELK_WINDOW_PROGRAM
void BM_WindowShownOffscreen(benchmark::State& state) {
    timeProcess(state, {NORVELK_WINDOW_PROGRAM},
                {{"QT_QPA_PLATFORM", "offscreen"}, {"NORVELK_EXIT_AFTER_SHOW", "1"}}, {0});
}

void BM_WindowShownXvfb(benchmark::State& state) {
    const std::optional<std::string> display = Xvfb::instance().display();
    if (!display) {
        state.SkipWithError("Xvfb is not installed or did not start");
        return;
    }
    timeProcess(state, {NORVELK_WINDOW_PROGRAM},
                {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", *display}, {"NORVELK_EXIT_AFTER_SHOW", "1"}}, {0});
}
#endif

// The peer of the check's start: hunspell with Debian's Russian dictionary, started on an empty
// input, so that it loads its dictionary and ends.
void BM_HunspellStart(benchmark::State& state) {
    if (access("/usr/bin/hunspell", X_OK) != 0 || access("/usr/share/hunspell/ru_RU.dic", R_OK) != 0) {
        state.SkipWithError("hunspell or hunspell-ru is not installed");
        return;
    }
    timeProcess(state, {"/usr/bin/hunspell", "-d", "/usr/share/hunspell/ru_RU", "-l"}, {}, {0});
}

// Whole processes of 0.1 s and more: ten runs at least, and about three seconds.
BENCHMARK(BM_CheckThesis)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_HunspellStart)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
#ifdef NORVELK_WINDOW_PROGRAM
BENCHMARK(BM_WindowShownOffscreen)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_WindowShownXvfb)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
#endif

} // namespace

BENCHMARK_MAIN();
