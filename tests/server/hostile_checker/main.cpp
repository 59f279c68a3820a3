// A stand-in for norvelk-check that misbehaves on the file names it is told to and otherwise runs
// the real one: a hostile document's worst is a check that spins, hangs with a process of its own,
// ends leaving a process behind, or writes without end, and the service must end such a check in its error
// while answering others. It serves the service both ways: started per check (the file name last on the
// command line), and as the warm checker, whose forked children are the real forking loop's.
#include "cli/check_worker.h"

#include <QByteArray>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Starts `sleep` in the caller's process group. Its length names the test's own sleeper among those
// of tests running beside it.
void startSleeper() {
    const char* seconds = std::getenv("HOSTILE_CHECKER_SLEEP");
    if (::fork() == 0) {
        ::execlp("sleep", "sleep", seconds && *seconds ? seconds : "600", static_cast<char*>(nullptr));
        ::_exit(127);
    }
}

// Runs the real check, or misbehaves, for `file`; the real check is run in place of this process.
int checkOrMisbehave(const char* kind, const char* file) {
    if (std::strncmp(file, "spin", 4) == 0) {
        volatile unsigned long n = 0;
        for (;;)
            n = n + 1;
    }
    if (std::strncmp(file, "hang", 4) == 0) {
        startSleeper(); // a process of its own in the check's group: the kill must reach it too
        for (;;)
            ::pause();
    }
    if (std::strncmp(file, "orphan", 6) == 0) {
        startSleeper(); // left behind by a check that ends, holding its output open
        return 0;
    }
    if (std::strncmp(file, "flood", 5) == 0) {
        for (;;)
            std::fputs("flood\n", stdout);
    }
    ::execl(NORVELK_CHECK_PROGRAM, NORVELK_CHECK_PROGRAM, "--kind", kind, "--json", "--", file,
            static_cast<char*>(nullptr));
    return 127;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--serve-checks") == 0) {
        if (const char* refuse = std::getenv("HOSTILE_CHECKER_NO_WARM"); refuse && *refuse)
            return 3; // as a checker from before the warm checker would
        return norvelk::cli::serveForkedChecks(
            0, [](const QByteArray& kind, const QByteArray& file, const QByteArray&) {
                return checkOrMisbehave(kind.constData(), file.constData());
            });
    }
    // The usage text, for the service's list of kinds, and whatever else: the real program.
    std::string kind;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--kind") == 0)
            kind = argv[i + 1];
    if (argc > 1 && !kind.empty())
        return checkOrMisbehave(kind.c_str(), argv[argc - 1]);
    argv[0] = const_cast<char*>(NORVELK_CHECK_PROGRAM);
    ::execv(NORVELK_CHECK_PROGRAM, argv);
    return 127;
}
