#pragma once
// What the benchmarks that compare against a peer share: each repetition's time per iteration is
// kept and the medians reported, because on a shared machine a stretch of disturbance would
// otherwise weigh on whichever benchmark ran during it; and five repetitions in random order
// unless the command line says otherwise, so that the two sides of each ratio meet the same
// conditions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace norvelk_bench {

class MedianReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& r : reports)
            if (!r.error_occurred && r.iterations > 0 && r.run_type == Run::RT_Iteration) {
                auto& [real, cpu] = runs[r.run_name.function_name];
                real.push_back(r.real_accumulated_time / static_cast<double>(r.iterations));
                cpu.push_back(r.cpu_accumulated_time / static_cast<double>(r.iterations));
            }
        ConsoleReporter::ReportRuns(reports);
    }
    // Median real and CPU seconds per iteration, or nothing when the benchmark did not run.
    std::optional<std::pair<double, double>> seconds(const std::string& name) {
        const auto it = runs.find(name);
        if (it == runs.end() || it->second.first.empty())
            return std::nullopt;
        return std::pair{median(it->second.first), median(it->second.second)};
    }

  private:
    static double median(std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const std::size_t m = v.size() / 2;
        return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
    }
    std::map<std::string, std::pair<std::vector<double>, std::vector<double>>> runs; // real, CPU
};

// benchmark::Initialize with five repetitions in random order added unless given.
inline void initializeWithRepetitions(int argc, char** argv) {
    static std::vector<char*> args;
    args.assign(argv, argv + argc);
    const auto given = [&](std::string_view flag) {
        return std::any_of(args.begin(), args.end(),
                           [&](const char* a) { return std::string_view(a).starts_with(flag); });
    };
    static std::string repetitions = "--benchmark_repetitions=5",
                       interleaving = "--benchmark_enable_random_interleaving=true";
    if (!given("--benchmark_repetitions"))
        args.push_back(repetitions.data());
    if (!given("--benchmark_enable_random_interleaving"))
        args.push_back(interleaving.data());
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
}

} // namespace norvelk_bench
