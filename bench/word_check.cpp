// The whole Word check of a large generated thesis (about 300 pages with headings, numbered and
// bulleted lists, tables, captions with fields, a page-number footer): the package is loaded,
// both passes run over document.xml and the paragraph list is finished. Against it, in the same
// run, zlib alone inflates the package's document.xml, the least any reader must do.
#include "../tests/support/zip_writer.h"
#include "median_reporter.h"
#include "word/word_reader.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using norvelk::word::TWordReader;

// Pages of the generated work; a page of 14 pt text at one and a half lines holds about 1800
// characters, about four paragraphs.
constexpr int kPages = 300;

// The vocabulary that sentence() draws from uniformly through rng() % std::size(kWords), so
// adding, removing or reordering entries changes every generated sentence. No entry holds &, < or
// >, which matters because run() inserts text without escaping.
const char* const kWords[] = {
    "исследование", "работы",     "методика", "результаты",   "анализ",
    "система",      "в",          "и",        "на",           "для",
    "разработка",   "модели",     "данных",   "выпускной",    "обработки",
    "информации",   "показывает", "что",      "предложенный", "метод",
    "позволяет",    "повысить",   "точность", "оценки",       "параметров",
    "процесса",     "с",          "учётом",   "требований",   "стандарта",
    "ГОСТ",         "7.32-2017",  "при",      "этом",         "значение",
};

// One DOCX under test together with what the zlib baseline needs. An empty bytes array marks a
// package that could not be had, and both benchmarks skip on it.
struct Package {
    QByteArray bytes;            // the whole DOCX
    QByteArray documentDeflated; // document.xml as stored in it (raw Deflate)
    // Uncompressed length of document.xml. zlibExtract sizes its output buffer to exactly this,
    // and both benchmarks multiply it by the iteration count for bytes per second, so their
    // throughputs are over the same byte count.
    std::size_t documentSize = 0;
};

// Put on the root element of every part built below. The w: and r: prefixes used in all generated
// markup depend on it, including r:id in the section properties.
const char* const kNs = " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
                        " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"";

// Sets the font for all three script slots. When asked, it adds bold in both plain and
// complex-script form, then size and Russian language, and closes with </w:rPr>.
std::string runProps(bool bold) {
    std::string s = "<w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\" "
                    "w:cs=\"Times New Roman\"/>";
    if (bold)
        s += "<w:b/><w:bCs/>";
    return s + "<w:sz w:val=\"28\"/><w:szCs w:val=\"28\"/><w:lang w:val=\"ru-RU\"/></w:rPr>";
}

std::string run(const std::string& text, bool bold = false) {
    // xml:space="preserve" keeps the trailing space or ". " that sentence() leaves at the end of
    // each run. The text itself goes in unescaped.
    return "<w:r w:rsidRPr=\"00AABBCC\">" + runProps(bold) + "<w:t xml:space=\"preserve\">" + text +
           "</w:t></w:r>";
}

std::string paragraph(const std::string& pPr, const std::string& runs) {
    return "<w:p w:rsidR=\"00A1B2C3\" w:rsidRDefault=\"00D4E5F6\"><w:pPr>" + pPr + "</w:pPr>" + runs +
           "</w:p>";
}

// Words are joined by spaces, with ". " after the last one, so sentence(rng, 3) gives three words,
// the last followed by ". ". With words = 0 it returns an empty string.
std::string sentence(std::mt19937& rng, int words) {
    std::string s;
    for (int i = 0; i < words; ++i) {
        s += kWords[rng() % std::size(kWords)];
        s += i + 1 < words ? " " : ". ";
    }
    return s;
}

std::string bodyParagraph(std::mt19937& rng) {
    std::string runs;
    // Three to six runs of 10 to 17 words each. A run is bold when rng() % 9 is zero, about one
    // run in nine.
    const int n = 3 + static_cast<int>(rng() % 4);
    for (int r = 0; r < n; ++r)
        runs += run(sentence(rng, 10 + static_cast<int>(rng() % 8)), rng() % 9 == 0);
    return paragraph("<w:pStyle w:val=\"a3\"/>", runs);
}

// A field in the begin, instrText, separate, result, end shape of a complex field. The code is
// padded with a space on each side, and the result run holds the text shown in place of the field.
std::string complexField(const std::string& code, const std::string& result) {
    return "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText xml:space=\"preserve\"> " +
           code + " </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + run(result) +
           "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}

std::string table(std::mt19937& rng, int number) {
    // The caption paragraph comes first, its number in a SEQ field whose cached result is the
    // running table count passed in.
    std::string t =
        paragraph("<w:pStyle w:val=\"a3\"/>",
                  run("Таблица ") + complexField("SEQ Таблица \\* ARABIC", std::to_string(number)) +
                      run(" – Результаты измерений"));
    // A four-column grid of eight rows. Row 0 holds bold "Параметр" header cells and the other
    // rows hold two-word sentences, each cell a single centred paragraph, so one table adds 32
    // cell paragraphs plus the caption.
    t += "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"5000\" w:type=\"pct\"/>"
         "<w:tblLook w:val=\"04A0\" w:firstRow=\"1\" w:lastRow=\"0\" w:firstColumn=\"1\" w:lastColumn=\"0\" "
         "w:noHBand=\"0\" w:noVBand=\"1\"/></w:tblPr><w:tblGrid>";
    for (int c = 0; c < 4; ++c)
        t += "<w:gridCol w:w=\"2336\"/>";
    t += "</w:tblGrid>";
    for (int r = 0; r < 8; ++r) {
        t += "<w:tr><w:trPr><w:trHeight w:val=\"510\"/></w:trPr>";
        for (int c = 0; c < 4; ++c)
            t += "<w:tc><w:tcPr><w:tcW w:w=\"2336\" w:type=\"dxa\"/></w:tcPr>" +
                 paragraph("<w:spacing w:line=\"240\" w:lineRule=\"auto\"/><w:jc w:val=\"center\"/>",
                           run(r == 0 ? "Параметр" : sentence(rng, 2), r == 0)) +
                 "</w:tc>";
        t += "</w:tr>";
    }
    return t + "</w:tbl>";
}

std::string list(std::mt19937& rng, int numId) {
    std::string l;
    for (int i = 0; i < 5; ++i)
        l += paragraph("<w:pStyle w:val=\"a3\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"" +
                           std::to_string(numId) + "\"/></w:numPr>",
                       run(sentence(rng, 8)));
    return l;
}

Package makePackage() {
    // A fixed seed, so every run of the same build benchmarks the same document.
    std::mt19937 rng(20240601);
    std::string body;
    // Title page of four centred bold lines, then a contents heading with five entries. Their
    // PAGEREF fields point at _Toc1 to _Toc5 with cached page numbers 50, 100 … 250.
    for (const char* line : {"Министерство науки и высшего образования", "ВЫПУСКНАЯ КВАЛИФИКАЦИОННАЯ РАБОТА",
                             "Разработка системы анализа данных", "Москва 2024"})
        body += paragraph("<w:jc w:val=\"center\"/>", run(line, true));
    body += paragraph("<w:pStyle w:val=\"1\"/>", run("СОДЕРЖАНИЕ"));
    for (int c = 1; c <= 5; ++c)
        body +=
            paragraph("<w:pStyle w:val=\"a3\"/>",
                      run(std::to_string(c) + " Глава " + std::to_string(c)) +
                          complexField("PAGEREF _Toc" + std::to_string(c) + " \\h", std::to_string(c * 50)));
    body += paragraph("<w:pStyle w:val=\"1\"/>", run("ВВЕДЕНИЕ"));

    int tables = 0;
    // Each page gets four body paragraphs plus extras keyed on the page index. Over 300 pages that
    // gives chapter headings at pages 0, 60 … 240 (five, matching the five contents entries) and
    // section headings on the other 25 multiples of 10. Tables fall on pages 2, 7 … 297 (60,
    // captions 1 to 60), bulleted lists on pages 1, 4 … 298 (100) and cross-reference paragraphs
    // on pages 3, 7 … 299 (75).
    for (int page = 0; page < kPages; ++page) {
        // Chapter headings sit at level 0 and section headings at level 1 of numId 1, whose level
        // texts are %1 and %1.%2. Section titles use page / 10, so page 70 is titled "Раздел 7".
        if (page % 60 == 0)
            body += paragraph(
                "<w:pStyle w:val=\"1\"/><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr>",
                run("Глава " + std::to_string(page / 60 + 1)));
        else if (page % 10 == 0)
            body += paragraph(
                "<w:pStyle w:val=\"2\"/><w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"1\"/></w:numPr>",
                run("Раздел " + std::to_string(page / 10)));
        for (int p = 0; p < 4; ++p)
            body += bodyParagraph(rng);
        if (page % 5 == 2)
            body += table(rng, ++tables);
        if (page % 3 == 1)
            body += list(rng, 2);
        // The cross-reference uses a simple field (fldSimple) rather than the complex shape, so
        // both field forms appear in the body.
        if (page % 4 == 3)
            body += paragraph("<w:pStyle w:val=\"a3\"/>",
                              run("Как показано в таблице ") + "<w:fldSimple w:instr=\" REF _Ref" +
                                  std::to_string(page) + " \\h \">" + run("1") + "</w:fldSimple>" +
                                  run(", результаты согласуются с источником [3]."));
    }
    body += paragraph("<w:pStyle w:val=\"1\"/>", run("ЗАКЛЮЧЕНИЕ"));
    // Section properties close the body. r:id="rId20" must match the id given to footer1.xml in
    // document.xml.rels below, or the footer cannot be reached from the document.
    body += "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rId20\"/><w:pgSz w:w=\"11906\" "
            "w:h=\"16838\"/>"
            "<w:pgMar w:top=\"1134\" w:right=\"567\" w:bottom=\"1134\" w:left=\"1701\" w:header=\"709\" "
            "w:footer=\"709\" w:gutter=\"0\"/><w:titlePg/></w:sectPr>";
    const QByteArray decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    const QByteArray document = decl + QByteArray("<w:document") + kNs + "><w:body>" +
                                QByteArray::fromStdString(body) + "</w:body></w:document>";

    // Styles for every style id the body names: a3 (based on the default a, with a first-line
    // indent and justified), headings 1 and 2 with outline levels, and TableGrid for the tables.
    const QByteArray styles =
        decl + "<w:styles" + kNs +
        "><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New "
        "Roman\"/>"
        "<w:sz w:val=\"28\"/><w:lang w:val=\"ru-RU\"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr>"
        "<w:spacing w:after=\"0\" w:line=\"360\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault></w:docDefaults>"
        "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"a\"><w:name w:val=\"Normal\"/></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"a3\"><w:name w:val=\"Body\"/><w:basedOn w:val=\"a\"/>"
        "<w:pPr><w:ind w:firstLine=\"709\"/><w:jc w:val=\"both\"/></w:pPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"a\"/>"
        "<w:pPr><w:jc w:val=\"center\"/><w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:b/></w:rPr></w:style>"
        "<w:style w:type=\"paragraph\" w:styleId=\"2\"><w:name w:val=\"heading 2\"/><w:basedOn w:val=\"a\"/>"
        "<w:pPr><w:outlineLvl w:val=\"1\"/></w:pPr><w:rPr><w:b/></w:rPr></w:style>"
        "<w:style w:type=\"table\" w:styleId=\"TableGrid\"><w:name w:val=\"Table "
        "Grid\"/><w:tblPr><w:tblBorders>"
        "<w:top w:val=\"single\" w:sz=\"4\"/></w:tblBorders></w:tblPr></w:style></w:styles>";
    // Abstract 0 is the two-level decimal scheme the headings use through numId 1. Abstract 1 is
    // the single-level dash bullet the lists use through numId 2.
    const QByteArray numbering =
        decl + "<w:numbering" + kNs +
        "><w:abstractNum w:abstractNumId=\"0\"><w:multiLevelType w:val=\"multilevel\"/>"
        "<w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText "
        "w:val=\"%1\"/></w:lvl>"
        "<w:lvl w:ilvl=\"1\"><w:start w:val=\"1\"/><w:numFmt w:val=\"decimal\"/><w:lvlText "
        "w:val=\"%1.%2\"/></w:lvl>"
        "</w:abstractNum><w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"1\"/>"
        "<w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"–\"/></w:lvl></w:abstractNum>"
        "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
        "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num></w:numbering>";
    const QByteArray settings =
        decl + "<w:settings" + kNs + "><w:defaultTabStop w:val=\"708\"/></w:settings>";
    // Footer with a PAGE simple field whose cached result is 2.
    const QByteArray footer = decl + "<w:ftr" + kNs +
                              "><w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:fldSimple w:instr=\" PAGE \">"
                              "<w:r><w:t>2</w:t></w:r></w:fldSimple></w:p></w:ftr>";
    const char* relNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    // Builds one Relationship element whose type is relNs followed by the short type name given.
    auto rel = [relNs](const char* id, const char* type, const char* target) {
        return QByteArray("<Relationship Id=\"") + id + "\" Type=\"" + relNs + type + "\" Target=\"" +
               target + "\"/>";
    };
    const QByteArray rels =
        decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
        rel("rId1", "styles", "styles.xml") + rel("rId2", "numbering", "numbering.xml") +
        rel("rId3", "settings", "settings.xml") + rel("rId20", "footer", "footer1.xml") + "</Relationships>";
    // Package-level relationship naming word/document.xml as the main part.
    const QByteArray rootRels =
        decl + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" +
        rel("rId1", "officeDocument", "word/document.xml") + "</Relationships>";
    // Content types declare only a default for the .xml extension.
    const QByteArray types = decl +
                             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                             "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";

    Package p;
    // The size is taken from the same document bytes that deflateRaw and zipPackage receive.
    p.documentSize = static_cast<std::size_t>(document.size());
    p.documentDeflated = norvelk::testsupport::deflateRaw(document); // as the package holds it
    p.bytes = norvelk::testsupport::zipPackage({{"[Content_Types].xml", types},
                                                {"_rels/.rels", rootRels},
                                                {"word/document.xml", document},
                                                {"word/_rels/document.xml.rels", rels},
                                                {"word/styles.xml", styles},
                                                {"word/numbering.xml", numbering},
                                                {"word/settings.xml", settings},
                                                {"word/footer1.xml", footer}},
                                               true);
    return p;
}

// A real thesis from the shared corpus, when it is there: its document.xml member is found by
// walking the local headers (Word writes the sizes there).
Package corpusPackage() {
    Package p;
    // The whole file is read. A file that cannot be opened leaves an empty Package, which the
    // benchmarks report as "no corpus".
    QFile f(QStringLiteral(NORVELK_SHARED_DIR "/corpus/docx/ru_vkr_belov_pz.docx"));
    if (!f.open(QIODevice::ReadOnly))
        return p;
    const QByteArray b = f.readAll();
    // Little-endian readers, as ZIP stores its fields: bytes 0x08 0x00 at i read as 8. u32 joins
    // two u16 values, low half first.
    auto u16 = [&b](qsizetype i) {
        return std::uint32_t(std::uint8_t(b[i])) | std::uint32_t(std::uint8_t(b[i + 1])) << 8;
    };
    auto u32 = [&u16](qsizetype i) { return u16(i) | u16(i + 2) << 16; };
    // Walks consecutive local headers from offset 0. It stops at the first record without the
    // local-header signature, when fewer than 30 bytes are left, or when a member's data would run
    // past the end of the file.
    for (qsizetype at = 0; at + 30 <= b.size() && u32(at) == 0x04034b50;) {
        // Fixed-header offsets are method at 8, compressed size at 18, uncompressed size at 22,
        // and name and extra lengths at 26 and 28. Data starts after the 30-byte header, name and
        // extra field, so a 17-byte name "word/document.xml" with no extra puts the data at at +
        // 47.
        const std::uint32_t method = u16(at + 8), packed = u32(at + 18), size = u32(at + 22);
        const std::uint32_t nameLen = u16(at + 26), extraLen = u16(at + 28);
        const qsizetype data = at + 30 + nameLen + extraLen;
        if (data + packed > b.size())
            break;
        // Only a Deflate (method 8) document.xml is taken. Its compressed bytes are copied out for
        // the zlib baseline, and the recorded uncompressed size sizes that baseline's buffer.
        if (b.mid(at + 30, nameLen) == "word/document.xml" && method == 8) {
            p.bytes = b;
            p.documentDeflated = b.mid(data, packed);
            p.documentSize = size;
            break;
        }
        // The next header follows directly after this member's compressed data.
        at = data + packed;
    }
    return p;
}

// Both statics sit in one function, so the first call builds the generated package and reads the
// corpus file whatever corpus is, and later calls return the cached objects. main calls it before
// running the benchmarks, so none of this is timed.
const Package& package(bool corpus = false) {
    static const Package generated = makePackage();
    static const Package real = corpusPackage();
    return corpus ? real : generated;
}

void wordCheck(benchmark::State& state, bool corpus) {
    const Package& p = package(corpus);
    if (p.bytes.isEmpty()) {
        state.SkipWithError("no corpus");
        return;
    }
    int paragraphs = 0;
    for (auto _ : state) {
        // A fresh reader each iteration, so every timed pass pays for loading and analysis from
        // scratch with no state carried over.
        TWordReader reader;
        reader.loadBytes(p.bytes);
        // A load failure ends the benchmark at once rather than timing analyse() on nothing.
        if (reader.parseFailed()) {
            state.SkipWithError("the generated package did not load");
            return;
        }
        reader.analyse();
        // Storing the count and passing it to DoNotOptimize keeps the analysis result observable.
        // The counter reported after the loop is the last iteration's count.
        paragraphs = reader.paragraphs().count();
        benchmark::DoNotOptimize(paragraphs);
    }
    state.counters["paragraphs"] = paragraphs;
    // Throughput is per byte of uncompressed document.xml, not of the package, the same basis as
    // zlibExtract, so the two rates compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(p.documentSize));
}

// Reading the member's bytes and inflating them once into a fresh buffer of the recorded size.
void zlibExtract(benchmark::State& state, bool corpus) {
    const Package& p = package(corpus);
    if (p.bytes.isEmpty()) {
        state.SkipWithError("no corpus");
        return;
    }
    for (auto _ : state) {
        // Qt::Uninitialized skips the zero-filling that would otherwise be timed. The buffer holds
        // exactly documentSize bytes, so a member larger than recorded cannot finish in the single
        // inflate call.
        QByteArray out(static_cast<qsizetype>(p.documentSize), Qt::Uninitialized);
        z_stream z{};
        // Negative window bits select raw Deflate with no zlib header or checksum, the form in
        // which the member is stored.
        inflateInit2(&z, -15);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(p.documentDeflated.constData()));
        z.avail_in = static_cast<uInt>(p.documentDeflated.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        // One Z_FINISH call with all the input and the whole output buffer. Anything short of
        // Z_STREAM_END, such as truncated data or too small a buffer, skips the benchmark.
        const int r = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        if (r != Z_STREAM_END) {
            state.SkipWithError("inflate failed");
            return;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(p.documentSize));
}

} // namespace

int main(int argc, char** argv) {
    // Each set yields two benchmarks, word_check/<set> and zlib_extract/<set>. The names are built
    // the same way below to look up both medians per set.
    const std::pair<const char*, bool> sets[] = {{"generated", false}, {"corpus", true}};
    for (const auto& [name, corpus] : sets) {
        const std::string n = name;
        benchmark::RegisterBenchmark(("word_check/" + n).c_str(), wordCheck, corpus)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("zlib_extract/" + n).c_str(), zlibExtract, corpus)
            ->Unit(benchmark::kMillisecond);
    }
    norvelk_bench::initializeWithRepetitions(argc, argv);
    // Printing sizes builds both packages here, before any timing. A missing corpus prints zeros.
    for (const auto& [name, corpus] : sets) {
        const Package& p = package(corpus);
        std::printf("%s: package %lld bytes, document.xml %zu bytes (%lld deflated)\n", name,
                    static_cast<long long>(p.bytes.size()), p.documentSize,
                    static_cast<long long>(p.documentDeflated.size()));
    }
    norvelk_bench::MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    for (const auto& [name, corpus] : sets) {
        const std::string n = name;
        // Medians are looked up by the registered names. first is printed as wall time and second
        // as CPU time, each converted from seconds to milliseconds. A set missing either median
        // gets no line.
        const auto check = reporter.seconds("word_check/" + n);
        const auto base = reporter.seconds("zlib_extract/" + n);
        if (!check || !base)
            continue;
        // The ratio is load-and-analysis time over inflate time for the same document.xml, e.g. 12
        // ms against 4 ms gives 3.00, within the printed goal of 4.
        std::printf("%-10s medians: load+analysis %.2f ms (CPU %.2f), zlib extraction %.2f ms (CPU %.2f), "
                    "ratio %.2f, CPU ratio %.2f (goal <= 4)\n",
                    name, check->first * 1e3, check->second * 1e3, base->first * 1e3, base->second * 1e3,
                    check->first / base->first, check->second / base->second);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is taken as kilobytes, as Linux reports it, so dividing by 1024 gives megabytes.
    // It covers the whole process, both packages and every run included.
    std::printf("peak resident memory %.1f MB\n", usage.ru_maxrss / 1024.0);
    benchmark::Shutdown();
    return 0;
}
