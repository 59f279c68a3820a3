// How the work on hostile inputs grows with their size: each measure is timed at several sizes and
// its growth fitted, so that a step that turns quadratic again shows as such instead of hiding
// behind a small fixture. The inputs are those that once ran for minutes: a paragraph of "]"
// before one "[" ahead of a list of sources, many distinct unknown words to be ordered by count,
// and many header relationships that all name one part; and the hostile PDFs the reader's tests
// make (tests/support/hostile_pdfs.h), read whole at the sizes that once took a minute or more than
// a gigabyte. The peer of each measure is the same input at a quarter of the size: a linear step
// costs four times as much at four times the size.
#include "../tests/support/hostile_pdfs.h"
#include "../tests/support/zip_writer.h"
#include "median_reporter.h"

#include "check/remarks.h"
#include "pdf/pdf_reader.h"
#include "records/doc_props.h"
#include "rules/structure.h"
#include "word/model/word_document.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

using namespace norvelk;

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

// A title, some text with one long paragraph of stray brackets, and a sound list of sources.
ParagraphList bracketDocument(int brackets) {
    ParagraphList list;
    for (const char* line :
         {"МИНИСТЕРСТВО НАУКИ", "ВЫПУСКНАЯ КВАЛИФИКАЦИОННАЯ РАБОТА", "РЕФЕРАТ", "СОДЕРЖАНИЕ", "ВВЕДЕНИЕ"})
        list.add(u(line));
    list.add(QString(brackets, QLatin1Char(']')) + QLatin1Char('['));
    list.add(u("Как показано в [1-3]."));
    list.add(u("ЗАКЛЮЧЕНИЕ"));
    list.add(u("СПИСОК ИСПОЛЬЗОВАННЫХ ИСТОЧНИКОВ"));
    for (int i = 1; i <= 3; ++i)
        list.add(QString::number(i) + u(". Иванов И. И. Книга. – М.: Наука, 2020. – 100 с."));
    return list;
}

void BM_CitationScan(benchmark::State& state) {
    const ParagraphList source = bracketDocument(int(state.range(0)));
    for (auto _ : state) {
        ParagraphList list = source;
        DOC_PROPS props;
        DOC_TEST_DATA data;
        data.reset();
        data.levelCode = QStringLiteral("0");
        data.props = &props;
        QStringList remarks;
        CheckStructure(list, data, remarks, {});
        benchmark::DoNotOptimize(data.citationCount);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_CitationScan)
    ->RangeMultiplier(4)
    ->Range(1 << 14, 1 << 20)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

// Distinct unknown words in alphabetical order with counts that mostly tie (the usual case: each
// misspelling once) and, in the second measure, counts in rising runs, which make the longest
// chains of exchanges.
UnknownWordList unknownWords(int n, bool risingRuns) {
    std::mt19937 random(18);
    UnknownWordList words;
    words.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i)
        words.push_back({QString::number(i), risingRuns ? 1 + i % 64 : (random() % 8 == 0 ? 2 : 1)});
    return words;
}

void unknownWordOrder(benchmark::State& state, bool risingRuns) {
    const UnknownWordList source = unknownWords(int(state.range(0)), risingRuns);
    for (auto _ : state) {
        UnknownWordList words = source;
        sortUnknownWords(words);
        benchmark::DoNotOptimize(words.front().count);
    }
    state.SetComplexityN(state.range(0));
}
void BM_UnknownWordOrderTies(benchmark::State& state) {
    unknownWordOrder(state, false);
}
void BM_UnknownWordOrderRisingRuns(benchmark::State& state) {
    unknownWordOrder(state, true);
}
BENCHMARK(BM_UnknownWordOrderTies)
    ->RangeMultiplier(4)
    ->Range(1 << 14, 1 << 20)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);
// Rising runs of 1..64: the occurrences, which bound the chains, are 32 times the words; a
// million such words stand for a text longer than any part the reader accepts.
BENCHMARK(BM_UnknownWordOrderRisingRuns)
    ->RangeMultiplier(4)
    ->Range(1 << 12, 1 << 18)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

// A small document whose relationships name one 1 MB header part n times.
QByteArray headerRelationships(int n) {
    const QByteArray ns = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
                          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";
    const QByteArray para = "<w:p><w:r><w:t>Колонтитул</w:t></w:r></w:p>";
    QByteArray header = "<w:hdr " + ns + ">";
    while (header.size() < (1 << 20))
        header += para;
    header += "</w:hdr>";
    const QByteArray document = "<w:document " + ns + "><w:body>" + para +
                                "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH0\"/>"
                                "<w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
    QByteArray rels =
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (int i = 0; i < n; ++i)
        rels += "<Relationship Id=\"rIdH" + QByteArray::number(i) +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
                "Target=\"header1.xml\"/>";
    rels += "</Relationships>";
    return norvelk::testsupport::zipPackage({{"word/document.xml", document},
                                             {"word/_rels/document.xml.rels", rels},
                                             {"word/header1.xml", header}},
                                            true);
}

void BM_HeaderRelationships(benchmark::State& state) {
    const QByteArray package = headerRelationships(int(state.range(0)));
    for (auto _ : state) {
        word::TWordDocument doc;
        doc.loadWordBuffer(package);
        if (doc.props.parseFailed)
            state.SkipWithError("the package did not load");
        benchmark::DoNotOptimize(doc.props[badHeaders]);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_HeaderRelationships)
    ->RangeMultiplier(4)
    ->Range(16, 4096)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

// A hostile PDF read as the check reads a file. Past the page's work budget a path costs what its
// box costs, so that a path's growth is that of reading its content; the JPX headers and the long
// string are refused before the work they declare.
void readPdf(benchmark::State& state, const QByteArray& pdf) {
    for (auto _ : state) {
        pdf::TPdfReader reader;
        reader.loadBytes(pdf);
        benchmark::DoNotOptimize(reader.parseFailed());
    }
    state.SetComplexityN(state.range(0));
}
void BM_HostileJpxComponents(benchmark::State& state) {
    readPdf(state, testsupport::hostileJpxDocument(int(state.range(0))));
}
void BM_HostilePathFilled(benchmark::State& state) {
    readPdf(state, testsupport::hostilePathDocument(int(state.range(0)), "f"));
}
void BM_HostilePathStroked(benchmark::State& state) {
    readPdf(state, testsupport::hostilePathDocument(int(state.range(0)), "S"));
}
void BM_HostilePathClip(benchmark::State& state) {
    readPdf(state, testsupport::hostilePathDocument(int(state.range(0)), "W n"));
}
void BM_HostileClipRects(benchmark::State& state) {
    readPdf(state, testsupport::hostileClipRectsDocument(int(state.range(0))));
}
void BM_HostileLongString(benchmark::State& state) {
    readPdf(state, testsupport::hostileStringDocument(qsizetype(state.range(0))));
}
BENCHMARK(BM_HostileJpxComponents)->Arg(8)->Arg(32)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostilePathFilled)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostilePathStroked)->Arg(250000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostilePathClip)->Arg(500000)->Arg(2000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileClipRects)->Arg(500000)->Arg(2000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileLongString)->Arg(50 << 20)->Arg(200 << 20)->Unit(benchmark::kMillisecond);

// Keeps the median real time of each measure at each size (the shared reporter keys by the measure
// alone), for the growth table printed at the end.
class SizeReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& r : reports)
            if (!r.error_occurred && r.iterations > 0 && r.run_type == Run::RT_Iteration)
                runs[r.run_name.str()].push_back(r.real_accumulated_time / static_cast<double>(r.iterations));
        ConsoleReporter::ReportRuns(reports);
    }
    std::optional<double> seconds(const std::string& name) {
        auto it = runs.find(name);
        if (it == runs.end() || it->second.empty())
            return std::nullopt;
        std::vector<double>& v = it->second;
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }

  private:
    std::map<std::string, std::vector<double>> runs;
};

// What every file may take at most.
constexpr double kPromisedSeconds = 10;

} // namespace

int main(int argc, char** argv) {
    norvelk_bench::initializeWithRepetitions(argc, argv);
    SizeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Growth from a quarter of the size to the size, per measure: about 4 for a linear step (a
    // little more for n log n), 16 for a quadratic one.
    const std::pair<const char*, const char*> pairs[] = {
        {"BM_CitationScan/262144", "BM_CitationScan/1048576"},
        {"BM_UnknownWordOrderTies/262144", "BM_UnknownWordOrderTies/1048576"},
        {"BM_UnknownWordOrderRisingRuns/65536", "BM_UnknownWordOrderRisingRuns/262144"},
        {"BM_HeaderRelationships/1024", "BM_HeaderRelationships/4096"},
        {"BM_HostileJpxComponents/8", "BM_HostileJpxComponents/256"},
        {"BM_HostilePathFilled/250000", "BM_HostilePathFilled/1000000"},
        {"BM_HostilePathStroked/250000", "BM_HostilePathStroked/1000000"},
        {"BM_HostilePathClip/500000", "BM_HostilePathClip/2000000"},
        {"BM_HostileClipRects/500000", "BM_HostileClipRects/2000000"},
        {"BM_HostileLongString/52428800", "BM_HostileLongString/209715200"},
    };
    std::printf("\n%-40s %12s %12s %8s\n", "measure at full size", "quarter ms", "full ms", "ratio");
    for (const auto& [quarter, full] : pairs) {
        const auto a = reporter.seconds(quarter), b = reporter.seconds(full);
        if (a && b)
            std::printf("%-40s %12.2f %12.2f %8.2f%s\n", full, *a * 1e3, *b * 1e3, *b / *a,
                        std::string_view(full).starts_with("BM_Hostile") && *b > kPromisedSeconds
                            ? "  over the promised time"
                            : "");
    }
    benchmark::Shutdown();
}
