// Throughput of the XML pull parser walking every tag, every attribute and every text of a
// large generated document.xml, against QXmlStreamReader doing the same walk in the same run.
#include "word/package/xml_parser.h"

#include <QXmlStreamReader>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// About the size of a 300-page thesis's document.xml: Word writes 25-40 KB of markup per page.
constexpr int kParagraphs = 9000;

// A fixed seed, so each run parses the same document.
QByteArray makeDocument() {
    std::mt19937 rng(12345);
    // Two entries hold entity references, so the text walk meets escaped characters. Three entries
    // are multi-byte UTF-8.
    const char* words[] = {"\xD0\xB0\xD0\xBD\xD0\xB0\xD0\xBB\xD0\xB8\xD0\xB7",         // анализ
                           "\xD1\x81\xD0\xB8\xD1\x81\xD1\x82\xD0\xB5\xD0\xBC\xD0\xB0", // система
                           "\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xBD\xD1\x8B\xD1\x85",         // данных
                           "model",
                           "&amp;",
                           "2024",
                           "&lt;x&gt;"};
    QByteArray doc =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>";
    // Each paragraph carries a full paragraph-property block, then two to five runs of 6 to 17
    // words, each word followed by a space. About a third of runs are bold.
    for (int p = 0; p < kParagraphs; ++p) {
        doc += "<w:p w:rsidR=\"00A1B2C3\" w:rsidRDefault=\"00D4E5F6\" w:rsidP=\"00112233\"><w:pPr>"
               "<w:pStyle w:val=\"a3\"/><w:spacing w:before=\"0\" w:after=\"160\" w:line=\"360\" "
               "w:lineRule=\"auto\"/><w:ind w:firstLine=\"709\"/><w:jc w:val=\"both\"/></w:pPr>";
        const int runs = 2 + static_cast<int>(rng() % 4);
        for (int r = 0; r < runs; ++r) {
            doc += "<w:r w:rsidRPr=\"00AABBCC\"><w:rPr><w:rFonts w:ascii=\"Times New Roman\" "
                   "w:hAnsi=\"Times New Roman\" w:cs=\"Times New Roman\"/>";
            if (rng() % 3 == 0)
                doc += "<w:b/><w:bCs/>";
            doc += "<w:sz w:val=\"28\"/><w:szCs w:val=\"28\"/><w:lang w:val=\"ru-RU\"/></w:rPr>"
                   "<w:t xml:space=\"preserve\">";
            const int n = 6 + static_cast<int>(rng() % 12);
            for (int w = 0; w < n; ++w) {
                doc += words[rng() % std::size(words)];
                doc += ' ';
            }
            doc += "</w:t></w:r>";
        }
        doc += "</w:p>";
    }
    doc += "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1134\" w:right=\"850\" "
           "w:bottom=\"1134\" w:left=\"1701\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/>"
           "</w:sectPr></w:body></w:document>";
    return doc;
}

const QByteArray& document() {
    // Built once on first use and shared by both benchmarks. main's size printout triggers the
    // build before any timing.
    static const QByteArray doc = makeDocument();
    return doc;
}

// Attribute names of a tag, found by the same simple scan a walker's author would write; the
// parser itself is asked for each value by name.
void attributeNames(std::string_view tag, std::vector<std::string_view>& names) {
    names.clear();
    // Names start after the first whitespace, so a tag with none, such as <w:pPr>, yields no
    // names.
    std::size_t i = tag.find_first_of(" \t\r\n");
    // For <w:pStyle w:val="a3"/> the scan skips the space, reads w:val up to '=', records it and
    // jumps past the closing quote. It then stops at '/' because no '=' follows, giving one name.
    while (i != std::string_view::npos && i < tag.size()) {
        while (i < tag.size() && static_cast<unsigned char>(tag[i]) <= 32)
            ++i;
        const std::size_t start = i;
        while (i < tag.size() && tag[i] != '=' && tag[i] != '>' && tag[i] != '/' &&
               static_cast<unsigned char>(tag[i]) > 32)
            ++i;
        if (i >= tag.size() || tag[i] != '=')
            break;
        names.push_back(tag.substr(start, i - start));
        // Only double-quoted values are skipped, and an unmatched or single quote ends the scan
        // with the names found so far. Names are views into tag and stay valid only as long as its
        // text.
        const std::size_t open = tag.find('"', i);
        const std::size_t close = open == std::string_view::npos ? open : tag.find('"', open + 1);
        if (close == std::string_view::npos)
            break;
        i = close + 1;
    }
}

void BM_TXMLParcer(benchmark::State& state) {
    const QByteArray& doc = document();
    std::vector<std::string_view> names;
    QByteArray value;
    QString text;
    // names, value and text live outside the loop, so their buffers are reused rather than
    // reallocated per tag.
    for (auto _ : state) {
        norvelk::word::TXMLParcer p(doc);
        std::size_t sum = 0;
        // Every tag has each attribute fetched by name and gets a readText call. Summing the sizes
        // keeps the work observable for DoNotOptimize.
        while (p.next()) {
            attributeNames(p.tag(), names);
            for (auto n : names) {
                p.getAttribute(n, value);
                sum += static_cast<std::size_t>(value.size());
            }
            p.readText(text);
            sum += static_cast<std::size_t>(text.size());
        }
        // After next() returns false, a nonzero openCount is taken as the parser judging the
        // document malformed.
        if (p.openCount() != 0)
            state.SkipWithError("generated document judged malformed");
        benchmark::DoNotOptimize(sum);
    }
    // Both benchmarks report bytes of the same document, so their bytes_per_second values compare
    // directly.
    state.SetBytesProcessed(state.iterations() * doc.size());
}

void BM_QXmlStreamReader(benchmark::State& state) {
    const QByteArray& doc = document();
    for (auto _ : state) {
        QXmlStreamReader r(doc);
        std::size_t sum = 0;
        // Mirrors the parser walk: attribute value lengths on start elements and text lengths on
        // character events.
        while (!r.atEnd()) {
            const auto t = r.readNext();
            if (t == QXmlStreamReader::StartElement) {
                for (const auto& a : r.attributes())
                    sum += static_cast<std::size_t>(a.value().size());
            } else if (t == QXmlStreamReader::Characters) {
                sum += static_cast<std::size_t>(r.text().size());
            }
        }
        if (r.hasError())
            state.SkipWithError("QXmlStreamReader rejected the document");
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * doc.size());
}

BENCHMARK(BM_TXMLParcer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QXmlStreamReader)->Unit(benchmark::kMillisecond);

// Keeps the throughput of each run so that the ratio can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Throughput by benchmark name. When a name is reported more than once, the last run wins.
    std::map<std::string, double> bytesPerSecond;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs) {
            const auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end())
                bytesPerSecond[r.benchmark_name()] = it->second.value;
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf("document.xml: %.1f MB, %d paragraphs\n", document().size() / 1e6, kParagraphs);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto own = reporter.bytesPerSecond.find("BM_TXMLParcer");
    const auto peer = reporter.bytesPerSecond.find("BM_QXmlStreamReader");
    // Both entries and a nonzero peer rate are needed to divide. When a filter leaves either
    // benchmark out, no ratio line prints.
    if (own != reporter.bytesPerSecond.end() && peer != reporter.bytesPerSecond.end() && peer->second > 0)
        std::printf("TXMLParcer %.1f MB/s, QXmlStreamReader %.1f MB/s, ratio %.2f\n", own->second / 1e6,
                    peer->second / 1e6, own->second / peer->second);
    benchmark::Shutdown();
    return 0;
}
