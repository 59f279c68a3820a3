// Loading every PDF of the shared corpus as the check does before it reads a page's text: the
// file from memory, the cross-reference chain, the object streams, the page tree and every page's
// content streams decoded. Against it, in the same run, `qpdf --check` on the same files, a peer
// that also reads every object and decodes every content stream. qpdf runs as a process per
// file, so its figure carries its start-up; the start-up alone (`qpdf --version`) is timed too
// and the ratio is printed with and without it.
#include "median_reporter.h"
#include "peer_process.h"
#include "pdf/syntax/pdf_document.h"
#include "records/doc_props.h"

#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using norvelk_bench::runQuiet;
using norvelk_bench::secondsOf;

struct CorpusFile {
    std::string name;
    std::string path;
    QByteArray bytes;
};

const std::vector<CorpusFile>& corpus() {
    static const std::vector<CorpusFile> files = [] {
        std::vector<CorpusFile> out;
        const QDir dir(QStringLiteral(NORVELK_SHARED_DIR "/corpus/pdf"));
        for (const QString& name : dir.entryList({QStringLiteral("*.pdf")}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                out.push_back({name.toStdString(), dir.filePath(name).toStdString(), f.readAll()});
        }
        return out;
    }();
    return files;
}

// One load; true when the file loaded, false when it was refused.
bool loadOnce(const QByteArray& bytes) {
    norvelk::DOC_PROPS props;
    norvelk::pdf::TPdfDocument doc(props);
    doc.LoadBytes(bytes);
    benchmark::DoNotOptimize(doc.pageCount());
    return !props.parseFailed;
}

void projectLoad(benchmark::State& state) {
    if (corpus().empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    int loaded = 0;
    for (auto _ : state) {
        loaded = 0;
        for (const CorpusFile& f : corpus())
            loaded += loadOnce(f.bytes);
    }
    state.counters["loaded"] = loaded;
    state.counters["files"] = static_cast<double>(corpus().size());
}

void qpdfCheck(benchmark::State& state) {
    if (corpus().empty()) {
        state.SkipWithError("no corpus");
        return;
    }
    for (auto _ : state)
        for (const CorpusFile& f : corpus())
            if (!runQuiet({"qpdf", "--check", f.path})) {
                state.SkipWithError("qpdf is not installed");
                return;
            }
}

// The peer's start-up, one process per file as in qpdfCheck.
void qpdfStart(benchmark::State& state) {
    for (auto _ : state)
        for (std::size_t i = 0; i < corpus().size(); ++i)
            if (!runQuiet({"qpdf", "--version"})) {
                state.SkipWithError("qpdf is not installed");
                return;
            }
}

// The slowest files of the corpus for the loader, each against qpdf on the same file.
void printSlowest(std::size_t count) {
    struct Row {
        std::string name;
        double ours, qpdf;
        bool loaded;
    };
    std::vector<Row> rows;
    for (const CorpusFile& f : corpus()) {
        bool loaded = false;
        const double ours = secondsOf([&] { loaded = loadOnce(f.bytes); }, 3);
        rows.push_back({f.name, ours, 0, loaded});
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.ours > b.ours; });
    rows.resize(std::min(count, rows.size()));
    for (Row& r : rows)
        r.qpdf = secondsOf([&] { runQuiet({"qpdf", "--check", std::string(NORVELK_SHARED_DIR "/corpus/pdf/") + r.name}); }, 3);
    std::printf("\nslowest files (median of 3): project ms, qpdf --check ms\n");
    for (const Row& r : rows)
        std::printf("  %-40s %9.2f %9.2f%s\n", r.name.c_str(), r.ours * 1e3, r.qpdf * 1e3,
                    r.loaded ? "" : "  (refused)");
}

} // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("pdf_load", projectLoad)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("qpdf_check", qpdfCheck)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("qpdf_start", qpdfStart)->Unit(benchmark::kMillisecond);
    norvelk_bench::initializeWithRepetitions(argc, argv);
    std::size_t bytes = 0;
    for (const CorpusFile& f : corpus())
        bytes += static_cast<std::size_t>(f.bytes.size());
    std::printf("corpus: %zu PDF files, %.1f MB\n", corpus().size(), bytes / 1e6);
    norvelk_bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ours = reporter.seconds("pdf_load");
    const auto peer = reporter.seconds("qpdf_check");
    const auto start = reporter.seconds("qpdf_start");
    if (ours && peer) {
        std::printf("\nmedians over the corpus: load %.1f ms, qpdf --check %.1f ms, ratio %.3f (goal < 1)\n",
                    ours->first * 1e3, peer->first * 1e3, ours->first / peer->first);
        if (start && peer->first > start->first)
            std::printf("without qpdf's process start-up (%.1f ms): qpdf %.1f ms, ratio %.3f\n",
                        start->first * 1e3, (peer->first - start->first) * 1e3,
                        ours->first / (peer->first - start->first));
        printSlowest(8);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory %.1f MB\n", usage.ru_maxrss / 1024.0);
    benchmark::Shutdown();
    return 0;
}
