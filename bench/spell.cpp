// The dictionary against Debian's hunspell with its Russian dictionary, in
// the same run: distinct-word lookups per second, the dictionary build at
// start against hunspell's dictionary load, and the memory each takes.
#include "../tests/spelling/hunspell_peer.h"
#include "../tools/dictbuild/affix.cpp"

#include "spelling/dictionary.h"
#include "spelling/spell_check.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QSet>

#include <cstdio>
#include <map>
#include <random>
#include <string>

using namespace norvelk;

namespace {

// The same words three times over, index for index: words() pushes to all three vectors together,
// so entry i of each is one word as written, lower-cased and in UTF-8.
struct WordList {
    std::vector<QString> asWritten; // for hunspell
    std::vector<QString> lower;     // for lookupWord
    std::vector<QByteArray> utf8;   // hunspell's input, converted once
};

// 20,000 distinct real words, a fixed sample of the source's forms.
const WordList& words() {
    // Built once, on the first call; the list stays empty when the affix or word file cannot be
    // read, and main stops on that before any benchmark runs.
    static const WordList list = [] {
        WordList out;
        dictbuild::AffixRules rules;
        std::vector<dictbuild::Entry> entries;
        QString error;
        const QString dir = QString::fromLatin1(HunspellPeer::kDir);
        if (!rules.load(dir + QStringLiteral("/ru_RU.aff"), error) ||
            !dictbuild::loadDic(dir + QStringLiteral("/ru_RU.dic"), entries, error))
            return out;
        std::vector<QString> all;
        std::vector<dictbuild::Form> forms;
        // The source dictionary is expanded with its own affix rules into every form it spells;
        // forms is reused and cleared for each entry, so each pass filters the forms of that entry
        // alone.
        for (const auto& e : entries) {
            forms.clear();
            rules.expand(e, forms);
            for (const auto& f : forms)
                if (!f.word.contains(u'ё') && !f.word.contains(u'Ё'))
                    all.push_back(f.word);
        }
        // The fixed seed makes the same sample in every run, so the found counters compare between
        // runs. Draws are with replacement, and a word already taken is drawn again instead of
        // being counted twice.
        std::mt19937 rng(7u);
        QSet<QString> seen;
        while (out.asWritten.size() < 20000 && !all.empty()) {
            const QString& w = all[rng() % all.size()];
            if (seen.contains(w))
                continue;
            seen.insert(w);
            out.asWritten.push_back(w);
            // Each of the three forms is converted here, outside the timed loops, so neither
            // benchmark pays for a conversion.
            out.lower.push_back(w.toLower());
            out.utf8.push_back(w.toUtf8());
        }
        return out;
    }();
    return list;
}

// The peer is constructed on its first call; main calls it right after ruDict() so that the
// resident memory it adds can be measured apart from the dictionary's.
HunspellPeer& peer() {
    static HunspellPeer p;
    return p;
}

void BM_LookupWord(benchmark::State& state) {
    const auto& list = words().lower;
    const TRuDict& dict = ruDict();
    size_t found = 0;
    for (auto _ : state)
        for (const QString& w : list)
            found += lookupWord(dict, w) ? 1 : 0;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * list.size()));
    // found adds up over every pass, so dividing by the passes gives the words found in one pass:
    // 3 passes finding 19,000 each give 57,000, shown as 19,000.
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

void BM_HunspellSpell(benchmark::State& state) {
    const auto& list = words().utf8;
    if (!peer().ok()) {
        state.SkipWithError("hunspell-ru is not installed");
        return;
    }
    size_t found = 0;
    for (auto _ : state)
        for (const QByteArray& w : list)
            found += peer().spell(w) ? 1 : 0;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * list.size()));
    state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

void BM_DictionaryBuild(benchmark::State& state) {
    for (auto _ : state) {
        // A fresh dictionary is built in each iteration, so this times the build itself, unlike
        // ruDict(), which builds once and is reused.
        TRuDict dict;
        benchmark::DoNotOptimize(dict.words.count);
    }
}

void BM_HunspellLoad(benchmark::State& state) {
    if (!peer().ok()) {
        state.SkipWithError("hunspell-ru is not installed");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(peer().reload());
}

BENCHMARK(BM_LookupWord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HunspellSpell)->Unit(benchmark::kMillisecond);
// MinTime adds "/min_time:2.000" to these two run names, and main looks them up by those full
// names.
BENCHMARK(BM_DictionaryBuild)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_HunspellLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps each run's figures so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // Runs that failed or were skipped leave no entry, so main can test for a missing
            // figure with count() or a zero rate.
            if (r.error_occurred)
                continue;
            const std::string name = r.benchmark_name();
            const auto it = r.counters.find("items_per_second");
            rate[name] = it != r.counters.end() ? static_cast<double>(it->second) : 0.0;
            // GetAdjustedCPUTime is given in the benchmark's unit, milliseconds here, so dividing
            // by 1e3 stores seconds.
            seconds[name] = r.GetAdjustedCPUTime() / 1e3; // the benchmarks report milliseconds
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rate;
    std::map<std::string, double> seconds;
};

// The process's resident memory in bytes.
double residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field of statm is the resident size in pages, counted here as 4,096-byte pages; 0
    // when the file cannot be read.
    return fields.size() > 1 ? fields[1].toDouble() * 4096.0 : 0;
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The process dictionary, built before the lookups are timed; then the
    // peer. What each adds to the resident memory, measured before the word
    // list's work leaves freed memory behind for the next to reuse; and what
    // the dictionary is carried as.
    const double before = residentBytes();
    ruDict();
    const double afterDict = residentBytes();
    peer();
    const double afterPeer = residentBytes();
    qint64 packed = 0;
    // A resource that cannot be opened adds 0 to the packed total.
    for (const char* name : kRuResourceNames) {
        QFile f(QStringLiteral(":/TESTDATA/") + QLatin1String(name));
        packed += f.open(QIODevice::ReadOnly) ? f.size() : 0;
    }
    QFile image(QStringLiteral(":/TESTDATA/RU_INDEX"));
    const qint64 imageSize = image.open(QIODevice::ReadOnly) ? image.size() : 0;
    std::printf("dictionary: %d stem records, resources %lld bytes packed, look-up image %lld bytes; "
                "resident memory: dictionary %.1f MB, hunspell %.1f MB\n",
                ruDict().words.count, static_cast<long long>(packed), static_cast<long long>(imageSize),
                (afterDict - before) / 1e6, (afterPeer - afterDict) / 1e6);
    if (words().lower.empty()) {
        std::fprintf(stderr, "bench_spell: the source dictionary is not installed\n");
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // operator[] yields 0 for a name with no entry, so a skipped benchmark leaves its rate at 0
    // and the ratio line is not printed.
    const double ours = reporter.rate["BM_LookupWord"];
    const double theirs = reporter.rate["BM_HunspellSpell"];
    if (ours > 0 && theirs > 0)
        std::printf("lookups per CPU second: lookupWord %.0f, hunspell spell() %.0f, ratio %.2f (target >= 5)\n",
                    ours, theirs, ours / theirs);
    const std::string build = "BM_DictionaryBuild/min_time:2.000";
    const std::string load = "BM_HunspellLoad/min_time:2.000";
    // The ratio is load over build, so a figure above 1 means the build is the faster: a 40 ms
    // build against a 120 ms load prints 3.00.
    if (reporter.seconds.count(build) && reporter.seconds.count(load))
        std::printf("dictionary at start (CPU time): build %.1f ms, hunspell load %.1f ms, ratio %.2f (target >= 1)\n",
                    reporter.seconds[build] * 1e3, reporter.seconds[load] * 1e3,
                    reporter.seconds[load] / reporter.seconds[build]);
    benchmark::Shutdown();
    return 0;
}
