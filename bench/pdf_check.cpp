// The whole check of every PDF of the shared corpus, as norvelk-check runs it: the file read, the
// cross-reference and page tree, every page interpreted, its page data and measures, the paragraph
// list finished, the structure rules, the remarks and the spell check. Against it, in the same
// run, poppler's pdftotext on the same files, a peer that also interprets every page and builds
// its text lines. pdftotext runs as a process per file, so its figure carries its start-up; the
// start-up alone (`pdftotext -v`) is timed too and the ratio is printed with and without it. The
// dictionary is built before the timing starts, as the program builds it once at start-up.
//
// After the benchmarks: the slowest files and the files slowest against pdftotext, each against
// pdftotext on the same file; the slowest pages, from one
// run of the reader that times its pages; the peak resident memory of norvelk-check and of
// pdftotext on the largest thesis-like file, each a process of its own.
#include "check/check_run.h"
#include "median_reporter.h"
#include "pdf/pdf_reader.h"
#include "peer_process.h"
#include "spelling/dictionary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace norvelk;
using norvelk_bench::runQuiet;
using norvelk_bench::secondsOf;

// The thesis-like file the single-file figures are taken on: the corpus's longest graduation
// thesis (162 pages of pdfTeX output).
constexpr const char* kLargestThesis = "ru-pdftex-vkr-162p.pdf";

struct CorpusFile {
    std::string name;
    QString path;
};

const std::vector<CorpusFile>& corpus() {
    static const std::vector<CorpusFile> files = [] {
        std::vector<CorpusFile> out;
        const QDir dir(QStringLiteral(NORVELK_SHARED_DIR "/corpus/pdf"));
        for (const QString& name : dir.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name))
            out.push_back({name.toStdString(), dir.filePath(name)});
        return out;
    }();
    return files;
}

const CorpusFile* largestThesis() {
    for (const CorpusFile& f : corpus())
        if (f.name == kLargestThesis)
            return &f;
    return nullptr;
}

const QStringList& titleWords() {
    static const QStringList words = [] {
        QStringList w;
        loadTitleWords(w);
        return w;
    }();
    return words;
}

// One check as the command line runs it; true when the file was checked, false when refused.
bool checkOnce(const QString& path) {
    static const CheckStages stages = defaultStages();
    CheckInput input;
    input.path = path;
    input.kind = WorkKind::Bak;
    input.titleWords = titleWords();
    const CheckOutcome out = runCheck(input, stages);
    benchmark::DoNotOptimize(out.memo.size());
    return out.kind != CheckOutcome::Kind::Message;
}

bool pdftotext(const QString& path) {
    return runQuiet({"pdftotext", "-q", path.toStdString(), "-"});
}

// norvelk-check beside this benchmark in the build tree.
std::optional<std::string> checkProgram() {
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return std::nullopt;
    self[n] = 0;
    const QString program =
        QFileInfo(QString::fromLocal8Bit(self)).dir().filePath(QStringLiteral("../src/cli/norvelk-check"));
    if (!QFileInfo(program).isExecutable())
        return std::nullopt;
    return QFileInfo(program).canonicalFilePath().toStdString();
}

void projectCorpus(benchmark::State& state) {
    if (corpus().empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    int checked = 0;
    for (auto _ : state) {
        checked = 0;
        for (const CorpusFile& f : corpus())
            checked += checkOnce(f.path);
    }
    state.counters["checked"] = checked;
    state.counters["files"] = static_cast<double>(corpus().size());
}

void pdftotextCorpus(benchmark::State& state) {
    if (corpus().empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    for (auto _ : state)
        for (const CorpusFile& f : corpus())
            if (!pdftotext(f.path)) {
                state.SkipWithError("pdftotext is not installed");
                return;
            }
}

// The peer's start-up, one process per file as in pdftotextCorpus.
void pdftotextStart(benchmark::State& state) {
    for (auto _ : state)
        for (std::size_t i = 0; i < corpus().size(); ++i)
            if (!runQuiet({"pdftotext", "-v"})) {
                state.SkipWithError("pdftotext is not installed");
                return;
            }
}

void projectThesis(benchmark::State& state) {
    const CorpusFile* f = largestThesis();
    if (!f) {
        state.SkipWithError("no corpus");
        return;
    }
    for (auto _ : state)
        checkOnce(f->path);
}

void pdftotextThesis(benchmark::State& state) {
    const CorpusFile* f = largestThesis();
    if (!f) {
        state.SkipWithError("no corpus");
        return;
    }
    for (auto _ : state)
        if (!pdftotext(f->path)) {
            state.SkipWithError("pdftotext is not installed");
            return;
        }
}

void printRatio(const char* what, std::optional<std::pair<double, double>> ours,
                std::optional<std::pair<double, double>> peer,
                std::optional<std::pair<double, double>> start) {
    if (!ours || !peer)
        return;
    std::printf("%s: check %.1f ms, pdftotext %.1f ms, ratio %.3f (goal <= 1)\n", what, ours->first * 1e3,
                peer->first * 1e3, ours->first / peer->first);
    if (start && peer->first > start->first)
        std::printf("  without pdftotext's process start-up (%.1f ms): pdftotext %.1f ms, ratio %.3f\n",
                    start->first * 1e3, (peer->first - start->first) * 1e3,
                    ours->first / (peer->first - start->first));
}

// The slowest files of the corpus for the check, each against pdftotext on the same file, and the
// files whose check takes longest against pdftotext's reading of them (goal: none above 1.5).
void printSlowestFiles(std::size_t count) {
    struct Row {
        std::string name;
        double ours, peer;
        bool checked;
    };
    std::vector<Row> rows;
    for (const CorpusFile& f : corpus()) {
        bool checked = false;
        const double ours = secondsOf([&] { checked = checkOnce(f.path); }, 3);
        const double peer = secondsOf([&] { pdftotext(f.path); }, 3);
        rows.push_back({f.name, ours, peer, checked});
    }
    auto print = [&](const char* title) {
        std::printf("%s", title);
        for (std::size_t i = 0; i < std::min(count, rows.size()); ++i) {
            const Row& r = rows[i];
            std::printf("  %-40s %9.2f %9.2f %6.2f%s\n", r.name.c_str(), r.ours * 1e3, r.peer * 1e3,
                        r.ours / r.peer, r.checked ? "" : "  (refused)");
        }
    };
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.ours > b.ours; });
    print("\nslowest files (median of 3): check ms, pdftotext ms, ratio\n");
    std::sort(rows.begin(), rows.end(),
              [](const Row& a, const Row& b) { return a.ours / a.peer > b.ours / b.peer; });
    print("\nhighest ratios to pdftotext (median of 3): check ms, pdftotext ms, ratio\n");
    const auto above =
        std::count_if(rows.begin(), rows.end(), [](const Row& r) { return r.ours > 1.5 * r.peer; });
    std::printf("files above 1.5 x pdftotext: %td of %zu (goal 0)\n", above, rows.size());
}

// The slowest pages of the corpus: one load of every file with the reader timing its pages.
void printSlowestPages(std::size_t count) {
    struct Row {
        std::string name;
        int page;
        double seconds;
    };
    std::vector<Row> rows;
    for (const CorpusFile& f : corpus()) {
        pdf::TPdfReader reader;
        reader.setTimePages(true);
        try {
            reader.load(f.path);
        } catch (...) {
            continue; // encrypted: no page was read
        }
        const std::vector<double>& pages = reader.pageSeconds();
        for (std::size_t i = 0; i < pages.size(); ++i)
            rows.push_back({f.name, static_cast<int>(i) + 1, pages[i]});
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.seconds > b.seconds; });
    rows.resize(std::min(count, rows.size()));
    std::printf("\nslowest pages (one timed load): page, ms\n");
    for (const Row& r : rows)
        std::printf("  %-40s p. %-4d %8.2f\n", r.name.c_str(), r.page, r.seconds * 1e3);
}

// A program's peak resident memory in MB, as /usr/bin/time reports it; negative when it cannot be
// measured. The program is a grandchild of time, which is small: a child spawned by this process
// would count this process's own memory as its peak, since Linux carries the peak of the image it
// replaces over an exec.
double peakResidentMb(const std::vector<std::string>& argv) {
    const std::string out = QDir::temp().filePath(QStringLiteral("norvelk-bench-rss.txt")).toStdString();
    std::vector<std::string> args = {"/usr/bin/time", "-f", "%M", "-o", out};
    args.insert(args.end(), argv.begin(), argv.end());
    if (!runQuiet(args))
        return -1;
    QFile file(QString::fromStdString(out));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const double kb = QString::fromUtf8(file.readAll()).trimmed().split(u'\n').last().toDouble(&ok);
    return ok ? kb / 1024.0 : -1;
}

void printPeakMemory() {
    const CorpusFile* f = largestThesis();
    const auto program = checkProgram();
    if (!f || !program) {
        std::printf("\npeak resident memory: %s\n", f ? "norvelk-check is not built" : "no corpus");
        return;
    }
    const double ours = peakResidentMb({*program, "--kind", "bak", f->path.toStdString()});
    const double peer = peakResidentMb({"pdftotext", "-q", f->path.toStdString(), "-"});
    std::printf("\npeak resident memory on %s (/usr/bin/time): norvelk-check %.1f MB (goal < 400), "
                "pdftotext %.1f MB\n",
                f->name.c_str(), ours, peer);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("check_corpus", projectCorpus)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("pdftotext_corpus", pdftotextCorpus)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("pdftotext_start", pdftotextStart)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("check_thesis", projectThesis)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("pdftotext_thesis", pdftotextThesis)->Unit(benchmark::kMillisecond);
    norvelk_bench::initializeWithRepetitions(argc, argv);
    ruDict();
    titleWords();
    qint64 bytes = 0;
    for (const CorpusFile& f : corpus())
        bytes += QFileInfo(f.path).size();
    std::printf("corpus: %zu PDF files, %.1f MB; largest thesis-like file %s\n", corpus().size(), bytes / 1e6,
                kLargestThesis);
    norvelk_bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto start = reporter.seconds("pdftotext_start");
    std::printf("\n");
    printRatio("medians over the corpus", reporter.seconds("check_corpus"),
               reporter.seconds("pdftotext_corpus"), start);
    if (start && !corpus().empty())
        start->first /= static_cast<double>(corpus().size());
    printRatio(kLargestThesis, reporter.seconds("check_thesis"), reporter.seconds("pdftotext_thesis"), start);
    if (reporter.seconds("check_corpus")) {
        printSlowestFiles(8);
        printSlowestPages(10);
        printPeakMemory();
    }
    benchmark::Shutdown();
    return 0;
}
