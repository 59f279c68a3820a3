#pragma once
// One check in a child norvelk-check. The child is where a hostile file does
// its harm: it runs under limits of its own and is killed, with everything it
// started, when it passes them, while the service goes on answering.
#include <chrono>
#include <string>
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
    enum class End { Exited, Signalled, WallTimeout, CpuLimit, OutputTooLarge, StartFailed };
    End end = End::StartFailed;
    int exitCode = -1; // Exited
    int signal = 0;    // Signalled
    std::string out;
    double cpuSeconds = 0; // processor time the child used
    long peakKiB = 0;      // its largest resident size
};

// Runs `program` with `args` in `workDir` and waits for it under `limits`.
// The child gets its own process group, so the kill reaches whatever it
// started; its standard error is read and dropped (it may quote the file).
ChildResult runChild(const std::string& program, const std::vector<std::string>& args,
                     const std::string& workDir, const ChildLimits& limits);

} // namespace norvelk::server
