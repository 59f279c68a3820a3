// Throughput of the package's Deflate decoder against zlib's inflate, on the same streams in the
// same run: a large document.xml of a 300-page thesis, an incompressible picture member, and
// every deflated member of the packages in the shared DOCX corpus (when it is there).
//
// In those three cases both decoders write into an output buffer allocated beforehand, and
// neither computes a CRC, so the figures compare decoding alone. Two more cases measure what the
// Word reader really pays: "extract" takes a 3.7 MB document.xml out of a package with
// TMyDeZip::extract (fresh output array, CRC check included) against zlib's inflate into a fresh
// array followed by zlib's crc32; "crc32" compares the CRC of that document alone. A table of
// MB/s (of output) and ratios follows the usual Google Benchmark report.
#include "word/package/deflate.h"
#include "word/package/crc32.h"
#include "word/package/zip.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace norvelk::word;

namespace {

// One deflated member to decode: its raw Deflate bytes with no zlib or ZIP framing, and the size
// its output must reach exactly, which sizes the shared output buffers and is checked after every
// decode.
struct Stream {
    std::vector<std::uint8_t> compressed;
    std::size_t size = 0; // uncompressed
};

// Compresses in one Z_FINISH call. Window bits of -15 ask zlib for a raw stream without header or
// trailer, as ZIP members store it. The buffer gets deflateBound plus 16 bytes so that one call
// has room for the whole stream, and the vector is then cut to total_out.
std::vector<std::uint8_t> deflateRaw(const std::string& data, int level) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::vector<std::uint8_t> out(deflateBound(&z, data.size()) + 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Russian prose from stems and endings with a skewed choice of words, wrapped in the markup Word
// writes for every paragraph and run: close to a real thesis in both its text and its markup.
std::string thesisDocumentXml(int pages) {
    // There are thirty-two stems. The index comes from a geometric distribution with p = 0.12
    // (mean about 7.3), so the first stems recur far more than the last. Every draw of 31 or more,
    // about 2% of them since 0.88^31 ≈ 0.019, lands on the last stem.
    static const char* const stems[] = {
        "исследовани", "разработк",  "систем",     "анализ",       "метод",    "модел",     "информаци",
        "управлени",   "предприяти", "результат",  "процесс",      "данн",     "технологи", "организаци",
        "оценк",       "показател",  "развити",    "деятельност",  "структур", "функци",    "проблем",
        "решени",      "задач",      "услови",     "эффективност", "качеств",  "требовани", "производств",
        "расчёт",      "программ",   "обеспечени", "средств"};
    static const char* const endings[] = {"а",  "ы",   "е",  "у",  "ой", "ия", "ий",
                                          "ов", "ами", "ах", "ом", "и",  "ей", "ого"};
    static const char* const small[] = {"в",   "и",  "на", "с",  "для", "по",  "что",
                                        "как", "из", "к",  "не", "это", "при", "а"};
    // A fixed seed makes the same document on every run, so figures from different runs compare
    // like with like.
    std::mt19937 rng(2024);
    std::geometric_distribution<int> zipf(0.12);
    std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:document "
                    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    const int paragraphsPerPage = 7;
    char buf[320];
    // Seven paragraphs a page: 290 pages give 2030 paragraphs, each with 1 to 4 runs of 15 to 54
    // words.
    for (int p = 0; p < pages * paragraphsPerPage; ++p) {
        // Random rsid values keep each paragraph's markup from being an exact repeat of the one
        // before, which would let Deflate match whole paragraphs.
        std::snprintf(buf, sizeof buf,
                      "<w:p w:rsidR=\"%08X\" w:rsidRDefault=\"00A5%04X\"><w:pPr><w:spacing w:line=\"360\" "
                      "w:lineRule=\"auto\"/><w:ind w:firstLine=\"709\"/><w:jc w:val=\"both\"/></w:pPr>",
                      static_cast<unsigned>(rng()), static_cast<unsigned>(rng() % 65536));
        s += buf;
        const int runs = 1 + static_cast<int>(rng() % 4);
        for (int r = 0; r < runs; ++r) {
            std::snprintf(
                buf, sizeof buf,
                "<w:r w:rsidRPr=\"%08X\"><w:rPr><w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New "
                "Roman\" w:cs=\"Times New Roman\"/><w:sz w:val=\"28\"/></w:rPr><w:t xml:space=\"preserve\">",
                static_cast<unsigned>(rng()));
            s += buf;
            const int words = 15 + static_cast<int>(rng() % 40);
            for (int w = 0; w < words; ++w) {
                // One word in three is a short function word; the rest are a stem plus a random
                // ending.
                if (rng() % 3 == 0) {
                    s += small[rng() % (sizeof small / sizeof *small)];
                } else {
                    s += stems[std::min<int>(zipf(rng), static_cast<int>(sizeof stems / sizeof *stems) - 1)];
                    s += endings[rng() % (sizeof endings / sizeof *endings)];
                }
                // About one word in twelve is followed by a comma instead of a plain space.
                s += (rng() % 12 == 0) ? ", " : " ";
            }
            s += "</w:t></w:r>";
        }
        s += "</w:p>";
    }
    s += "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/></w:sectPr></w:body></w:document>";
    return s;
}

// A package with the large document.xml as its only deflated member, written the way an office
// suite writes it (local header, data, central directory, end record).
struct Package {
    std::string xml;
    QByteArray zip;
    std::vector<std::uint8_t> compressed;
};

// Built once, on the first call, and shared by the extract and crc32 cases and by the table at the
// end of main, so the document is generated and compressed once per run.
const Package& documentPackage() {
    static const Package p = [] {
        Package r;
        // This uses 290 pages, against 300 for the "text" set, so the two documents differ a
        // little in size.
        r.xml = thesisDocumentXml(290); // about 3.7 MB, a long thesis
        r.compressed = deflateRaw(r.xml, Z_DEFAULT_COMPRESSION);
        // zlib's CRC of the plain text goes into both headers, and extract checks its output
        // against it.
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(r.xml.data()), static_cast<uInt>(r.xml.size())));
        const QByteArray name = "word/document.xml";
        // Fields are little-endian as ZIP requires: put32 of 0x04034B50 writes the bytes 50 4B 03
        // 04.
        auto put16 = [](QByteArray& b, std::uint32_t v) {
            b.append(static_cast<char>(v & 0xFF));
            b.append(static_cast<char>((v >> 8) & 0xFF));
        };
        auto put32 = [&](QByteArray& b, std::uint32_t v) {
            put16(b, v & 0xFFFF);
            put16(b, v >> 16);
        };
        const auto csize = static_cast<std::uint32_t>(r.compressed.size());
        const auto usize = static_cast<std::uint32_t>(r.xml.size());
        QByteArray& b = r.zip;
        put32(b, 0x04034B50);
        for (std::uint32_t v : {20u, 0u, 8u, 0u, 0u})
            put16(b, v); // version, flags, method, time, date
        put32(b, crc);
        put32(b, csize);
        put32(b, usize);
        // The name length is followed by an extra field length of zero, so the data follows the
        // name directly.
        put16(b, static_cast<std::uint32_t>(name.size()));
        put16(b, 0);
        b += name;
        b.append(reinterpret_cast<const char*>(r.compressed.data()), static_cast<qsizetype>(csize));
        // This is the offset of the central directory, which the end record needs. It equals 30 +
        // name length + csize because the archive starts with this one local header.
        const auto central = static_cast<std::uint32_t>(b.size());
        put32(b, 0x02014B50);
        for (std::uint32_t v : {20u, 20u, 0u, 8u, 0u, 0u})
            put16(b, v); // made by, needed, flags, method, time, date
        put32(b, crc);
        put32(b, csize);
        put32(b, usize);
        for (std::uint32_t v : {static_cast<std::uint32_t>(name.size()), 0u, 0u, 0u, 0u})
            put16(b, v); // name, extra, comment, disk, internal attributes
        put32(b, 0);     // external attributes
        // The offset is zero because the only local header opens the archive.
        put32(b, 0);     // local header offset
        b += name;
        // The central directory size is its 46 fixed bytes plus the name.
        const auto centralSize = static_cast<std::uint32_t>(b.size()) - central;
        put32(b, 0x06054B50);
        // Two 16-bit disk numbers, both zero, are written as one 32-bit zero. They are followed by
        // one entry on this disk and one entry in all.
        put32(b, 0);
        put16(b, 1);
        put16(b, 1);
        put32(b, centralSize);
        put32(b, central);
        // With no archive comment, the end record is the last 22 bytes of the archive.
        put16(b, 0);
        return r;
    }();
    return p;
}

// Builds each set once and caches it by name. std::map keeps references to its values valid when
// later sets are added, so a caller may hold the returned reference while another set is built. A
// name that matches no set gives an empty vector. So does the corpus when its folder is missing or
// holds no usable member, and the benchmarks treat an empty set as skipped.
std::vector<Stream>& streams(const std::string& set) {
    static std::map<std::string, std::vector<Stream>> cache;
    auto it = cache.find(set);
    if (it != cache.end())
        return it->second;
    std::vector<Stream>& v = cache[set];
    if (set == "text") {
        const std::string xml = thesisDocumentXml(300);
        v.push_back({deflateRaw(xml, Z_DEFAULT_COMPRESSION), xml.size()});
    } else if (set == "incompressible") {
        std::mt19937 rng(5);
        // Four MiB of random bytes, which Deflate cannot shrink, so the compressed stream is about
        // as large as the data.
        std::string pic(4 << 20, '\0');
        for (char& c : pic)
            c = static_cast<char>(rng());
        v.push_back({deflateRaw(pic, Z_DEFAULT_COMPRESSION), pic.size()});
    } else if (set == "corpus") {
        // Deflated members found through each package's central directory; members that zlib
        // itself cannot inflate are left out.
        const QDir dir(QStringLiteral(NORVELK_SHARED_DIR "/corpus/docx"));
        for (const QString& name : dir.entryList({"*.docx"}, QDir::Files)) {
            QFile f(dir.filePath(name));
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray b = f.readAll();
            const auto* d = reinterpret_cast<const std::uint8_t*>(b.constData());
            const qsizetype n = b.size();
            // These little-endian readers do no bounds checks of their own; each use below is
            // guarded by the size checks before it.
            auto u16 = [&](qsizetype at) { return static_cast<std::uint32_t>(d[at] | d[at + 1] << 8); };
            auto u32 = [&](qsizetype at) { return u16(at) | u16(at + 2) << 16; };
            // The end record is at least 22 bytes long, so the search starts 22 bytes before the
            // end and walks back past any archive comment. A file shorter than 22 bytes starts
            // below zero and is skipped.
            qsizetype end = n - 22;
            while (end > 0 && u32(end) != 0x06054B50)
                --end;
            if (end <= 0)
                continue;
            // The central directory offset sits at byte 16 of the end record, and the number of
            // entries at byte 8.
            qsizetype pos = u32(end + 16);
            for (std::uint32_t i = 0, count = u16(end + 8); i < count; ++i) {
                // A directory entry that runs past the file or lacks its signature stops the walk
                // for this package, keeping the members found so far.
                if (pos + 46 > n || u32(pos) != 0x02014B50)
                    break;
                // These fields come from the central entry: local header offset at byte 42,
                // compressed size at 20 and uncompressed size at 24. Method 8 at byte 10 marks a
                // deflated member.
                const qsizetype local = u32(pos + 42);
                const std::uint32_t csize = u32(pos + 20), usize = u32(pos + 24);
                if (u16(pos + 10) == 8 && local + 30 <= n && u32(local) == 0x04034B50) {
                    // Data starts after the 30-byte local header and its own name and extra
                    // lengths at bytes 26 and 28, which need not match the central entry's.
                    const qsizetype start = local + 30 + u16(local + 26) + u16(local + 28);
                    // Members whose data would run past the file, or whose uncompressed size is
                    // zero, are left out.
                    if (start + csize <= n && usize > 0) {
                        // The member's bytes are copied, so the stream outlives the file buffer b.
                        Stream s{{d + start, d + start + csize}, usize};
                        std::vector<std::uint8_t> check(usize);
                        uLongf outLen = usize;
                        z_stream z{};
                        inflateInit2(&z, -15);
                        z.next_in = s.compressed.data();
                        z.avail_in = csize;
                        z.next_out = check.data();
                        z.avail_out = static_cast<uInt>(outLen);
                        // A member is kept only if zlib reaches the stream's end with exactly the
                        // recorded size, so the timed loops see only members that decode in full
                        // to that size.
                        if (inflate(&z, Z_FINISH) == Z_STREAM_END && z.total_out == usize)
                            v.push_back(std::move(s));
                        inflateEnd(&z);
                    }
                }
                // The next entry starts after 46 fixed bytes plus the name, extra and comment
                // lengths at bytes 28, 30 and 32.
                pos += 46 + u16(pos + 28) + u16(pos + 30) + u16(pos + 32);
            }
        }
    }
    return v;
}

// An output stream over a vector sized beforehand: writes go to the current position and never
// grow the vector, so decoding costs no allocation. rewind restarts at the front for the next
// stream.
class BufferSink : public ISequentialOutStream {
  public:
    explicit BufferSink(std::vector<std::uint8_t>& buffer) : buffer_(buffer) {}
    TResult write(const void* data, std::uint32_t size, std::uint32_t* processed) override {
        // Copies no more than the room left and reports that count in processed, still returning
        // kResultOk.
        const std::size_t n = std::min<std::size_t>(size, buffer_.size() - pos_);
        std::memcpy(buffer_.data() + pos_, data, n);
        pos_ += n;
        *processed = static_cast<std::uint32_t>(n);
        return kResultOk;
    }
    void rewind() { pos_ = 0; }
    std::size_t position() const { return pos_; }

  private:
    std::vector<std::uint8_t>& buffer_;
    std::size_t pos_ = 0;
};

// Returns the largest uncompressed size in the set, which is enough for the one output buffer all
// its streams share. It is zero for an empty set, which callers return on first.
std::size_t largest(const std::vector<Stream>& v) {
    std::size_t m = 0;
    for (const Stream& s : v)
        m = std::max(m, s.size);
    return m;
}

// Times the project decoder over every stream of a set per iteration. One decoder object and one
// output buffer are reused throughout, so only decoding is measured.
void projectDecode(benchmark::State& state, const std::string& set) {
    const std::vector<Stream>& v = streams(set);
    if (v.empty()) {
        state.SkipWithError("no data (corpus absent)");
        return;
    }
    std::vector<std::uint8_t> out(largest(v));
    BufferSink sink(out);
    TDeflateDecoder decoder;
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const Stream& s : v) {
            sink.rewind();
            TMyInStream in(s.compressed.data(), s.compressed.size());
            // A stream passes only when the decoder returns kResultOk and has written exactly the
            // recorded size. Any other outcome ends the case as an error, so no throughput is
            // reported for it.
            if (decoder.decode(&in, &sink, nullptr, s.size + 1) != kResultOk || sink.position() != s.size) {
                state.SkipWithError("decode failed");
                return;
            }
            // bytes counts output over all iterations; SetBytesProcessed divides it by the
            // measured time to give bytes_per_second.
            bytes += s.size;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// zlib's side of projectDecode uses one z_stream, created once and reset per stream, over the same
// cached streams.
void zlibInflate(benchmark::State& state, const std::string& set) {
    const std::vector<Stream>& v = streams(set);
    if (v.empty()) {
        state.SkipWithError("no data (corpus absent)");
        return;
    }
    // One spare byte goes beyond the largest size. With avail_out at s.size + 1, a stream that
    // yields more than recorded fills it and fails the total_out check.
    std::vector<std::uint8_t> out(largest(v) + 1);
    z_stream z{};
    inflateInit2(&z, -15);
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const Stream& s : v) {
            // A reset rather than a new inflateInit2 per stream matches the reused project
            // decoder.
            inflateReset(&z);
            z.next_in = const_cast<Bytef*>(s.compressed.data());
            z.avail_in = static_cast<uInt>(s.compressed.size());
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(s.size + 1);
            if (inflate(&z, Z_FINISH) != Z_STREAM_END || z.total_out != s.size) {
                state.SkipWithError("inflate failed");
                return;
            }
            bytes += s.size;
        }
        benchmark::DoNotOptimize(out.data());
    }
    inflateEnd(&z);
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

// The XML reader's zero padding after the document, as the Word reader asks for it.
constexpr qsizetype kReaderSpare = 64;

// The package is opened once outside the loop. Each iteration extracts into a fresh array, so the
// figure includes its allocation and the CRC check inside extract.
void projectExtract(benchmark::State& state) {
    const Package& p = documentPackage();
    TMyDeZip zip;
    if (!zip.openBuffer(p.zip)) {
        state.SkipWithError("package does not open");
        return;
    }
    for (auto _ : state) {
        QByteArray out;
        if (!zip.extract(QStringLiteral("word\\document.xml"), out, kReaderSpare) ||
            out.size() != static_cast<qsizetype>(p.xml.size())) {
            state.SkipWithError("extract failed");
            return;
        }
        benchmark::DoNotOptimize(out.constData());
    }
    // Each iteration produces one document of p.xml.size() bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.xml.size()));
}

// The same work done with zlib: a fresh array of the recorded size, inflate, crc32.
void zlibExtract(benchmark::State& state) {
    // Decodes p.compressed, the same raw stream stored in the package, so both extract cases
    // inflate identical bytes.
    const Package& p = documentPackage();
    // The expected CRC is computed once, outside the timed loop.
    const auto expected = static_cast<uLong>(
        crc32(0, reinterpret_cast<const Bytef*>(p.xml.data()), static_cast<uInt>(p.xml.size())));
    z_stream z{};
    inflateInit2(&z, -15);
    for (auto _ : state) {
        QByteArray out;
        // Capacity covers the size plus a spare byte plus the reader's padding, so the allocation
        // leaves room for kReaderSpare as extract is asked to. Only size + 1 bytes are made usable
        // for inflate.
        out.reserve(static_cast<qsizetype>(p.xml.size()) + 1 + kReaderSpare);
        out.resize(static_cast<qsizetype>(p.xml.size()) + 1);
        inflateReset(&z);
        z.next_in = const_cast<Bytef*>(p.compressed.data());
        z.avail_in = static_cast<uInt>(p.compressed.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        if (inflate(&z, Z_FINISH) != Z_STREAM_END || z.total_out != p.xml.size()) {
            state.SkipWithError("inflate failed");
            return;
        }
        // Drops the spare byte before the CRC, so crc32_z covers exactly the document.
        out.resize(static_cast<qsizetype>(z.total_out));
        if (crc32_z(0, reinterpret_cast<const Bytef*>(out.constData()), z.total_out) != expected) {
            state.SkipWithError("crc differs");
            return;
        }
        benchmark::DoNotOptimize(out.constData());
    }
    inflateEnd(&z);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * p.xml.size()));
}

// Computes the project CRC over the whole document in one call per iteration. The namespace
// qualification picks it over zlib's global crc32.
void projectCrc(benchmark::State& state) {
    const std::string& xml = documentPackage().xml;
    for (auto _ : state)
        benchmark::DoNotOptimize(norvelk::word::crc32(xml.data(), xml.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}

// zlib's crc32_z, which takes its length as size_t, runs over the same bytes.
void zlibCrc(benchmark::State& state) {
    const std::string& xml = documentPackage().xml;
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32_z(0, reinterpret_cast<const Bytef*>(xml.data()), xml.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * xml.size()));
}

// Keeps the throughput of each run so that the ratios can be printed after the report.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    // Records bytes_per_second per run name before passing the runs on to the console report.
    void ReportRuns(const std::vector<Run>& reports) override {
        // With repetitions the median stands for the case.
        for (const Run& r : reports) {
            const auto it = r.counters.find("bytes_per_second");
            // Failed runs and aggregates other than the median are skipped. Plain runs and the
            // median share one key, so the last accepted run for a name is the one kept.
            if (!r.error_occurred && it != r.counters.end() &&
                (r.aggregate_name.empty() || r.aggregate_name == "median"))
                rates[r.run_name.str()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(reports);
    }
    // Keyed by names such as "project/text", as main registers them.
    std::map<std::string, double> rates;
};

} // namespace

// Registers the cases by name at run time, with each set passed on to its function. It then runs
// them through the reporter and prints the ratio table.
int main(int argc, char** argv) {
    const char* const sets[] = {"text", "incompressible", "corpus"};
    for (const char* set : sets) {
        const std::string s = set;
        // The set name becomes part of the benchmark name, e.g. "project/corpus", which the table
        // looks up as "project/" plus its row.
        benchmark::RegisterBenchmark(("project/" + s).c_str(), projectDecode, s)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("zlib/" + s).c_str(), zlibInflate, s)->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("project/extract", projectExtract)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("zlib/extract", zlibExtract)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("project/crc32", projectCrc)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("zlib/crc32", zlibCrc)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    // "ratio" is the project's throughput over zlib's; "time x" its inverse, the project's time
    // as a multiple of zlib's.
    std::printf("\n%-16s %12s %12s %10s %10s %14s\n", "data", "project MB/s", "zlib MB/s", "ratio", "time x",
                "streams/bytes");
    // Rows whose two cases did not both succeed, such as those filtered out on the command line or
    // skipped for lack of data, are left out.
    const char* const rows[] = {"text", "incompressible", "corpus", "extract", "crc32"};
    for (const char* row : rows) {
        const std::string s = row;
        const auto p = reporter.rates.find("project/" + s);
        const auto z = reporter.rates.find("zlib/" + s);
        if (p == reporter.rates.end() || z == reporter.rates.end())
            continue;
        // extract and crc32 work on one document, while the other rows count the set's streams and
        // sum their sizes. streams(s) returns the cached set here, since a row reaching this point
        // has run.
        std::size_t count = 1, total = documentPackage().xml.size();
        if (s != "extract" && s != "crc32") {
            count = streams(s).size();
            total = 0;
            for (const Stream& st : streams(s))
                total += st.size;
        }
        // MB/s is bytes per second over 1e6; e.g. project 400 and zlib 500 give a ratio of 0.80
        // and a time x of 1.25.
        std::printf("%-16s %12.1f %12.1f %10.2f %10.2f %6zu/%zu\n", row, p->second / 1e6, z->second / 1e6,
                    p->second / z->second, z->second / p->second, count, total);
    }
    benchmark::Shutdown();
    return 0;
}
