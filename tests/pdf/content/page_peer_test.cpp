// The interpreter page by page on the shared corpus against poppler's tools, run at test time: the
// document's Unicode coverage against pdffonts and pdftotext, the images drawn on each page against
// `pdfimages -list`, and the characters shown on each page against `pdftotext -raw`. Each file is
// interpreted once and its pages' results serve all three comparisons. Files that disagree for a
// named reason are listed with it; a listed file that comes to agree fails too, so that the lists
// stay true.
#include "pdf/content/content_interpreter.h"
#include "pdf/content/image.h"
#include "pdf/syntax/pdf_document.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace norvelk::pdf {
namespace {

// What the interpreter gave for one page.
struct PAGE_RESULT {
    int64_t shown = 0;                         // glyphs other than spaces
    std::multiset<std::pair<int, int>> images; // width and height of each image drawn
};

struct FILE_RESULT {
    bool loaded = false;
    int32_t missingToUnicode = 0;
    std::vector<PAGE_RESULT> pages;
};

// Keeps each page's count of glyphs and the size of every image drawn, as the image's own
// dictionary gives it (pdfimages lists that size, whatever its soft mask's).
class PageDevice : public TPdfContentDevice {
  public:
    void recordGlyph(PDF_GLYPH& glyph, int) override {
        if (glyph.Char != u' ')
            ++page->shown;
    }
    int drawImage(TPdfXObjectImage& image, const PDF_MATRIX&, PDF_COLOR) override {
        page->images.insert({image.width, image.height});
        return -1;
    }
    PAGE_RESULT* page = nullptr;
};

class PageRecorder : public TPdfPageReader {
  public:
    explicit PageRecorder(FILE_RESULT& result) : result_(result) { reader_.setDevice(&device_); }
    void readPage(TPdfDocument& doc, const PDF_PAGE_SETUP& page) override {
        result_.pages.emplace_back();
        device_.page = &result_.pages.back();
        reader_.readPage(doc, page);
    }
    void finishDocument(TPdfDocument& doc) override { reader_.finishDocument(doc); }

  private:
    FILE_RESULT& result_;
    PageDevice device_;
    TPdfContentReader reader_;
};

QDir CorpusDir() {
    return QDir(QStringLiteral(NORVELK_SHARED_DIR "/corpus/pdf"));
}

// Every corpus file interpreted once, by name; files whose structure does not load are left out
// (the loader's own tests answer for them).
const std::map<QString, FILE_RESULT>& CorpusResults() {
    static const std::map<QString, FILE_RESULT> results = [] {
        std::map<QString, FILE_RESULT> out;
        const QDir dir = CorpusDir();
        for (const QString& name : dir.entryList({"*.pdf"}, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            FILE_RESULT r;
            DOC_PROPS props;
            TPdfDocument doc(props);
            PageRecorder recorder(r);
            doc.setPageReader(&recorder);
            doc.LoadBytes(file.readAll());
            if (props.parseFailed)
                continue;
            r.loaded = true;
            r.missingToUnicode = props[missingToUnicode];
            out[name] = std::move(r);
        }
        return out;
    }();
    return results;
}

QString RunPeer(const QString& program, const QStringList& arguments, bool& ok) {
    QProcess p;
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(program, arguments);
    ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Why the comparisons cannot run, or nullptr when the corpus and poppler's tools are there.
const char* MissingPeers() {
    if (CorpusDir().entryList({"*.pdf"}, QDir::Files).isEmpty())
        return "no corpus";
    for (const char* tool : {"pdftotext", "pdffonts", "pdfimages"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return "poppler's tools are not installed";
    return nullptr;
}

// Every file that disagrees must be listed with its reason, and every listed file must still
// disagree.
void ExpectListed(const std::map<QString, std::string>& disagreements,
                  const std::map<QString, const char*>& listed) {
    for (const auto& [name, why] : disagreements)
        EXPECT_TRUE(listed.count(name)) << name.toStdString() << ": " << why;
    for (const auto& [name, why] : listed)
        EXPECT_TRUE(disagreements.count(name)) << name.toStdString() << " now agrees: " << why;
}

// The classes of characters the coverage decision counts, over a text pdftotext extracted.
struct TEXT_CLASSES {
    int64_t cyrillic = 0;
    int64_t latin = 0; // ASCII letters, digits and punctuation
    int64_t other = 0; // any other character but white space
};

TEXT_CLASSES Classify(const QString& text) {
    TEXT_CLASSES c;
    for (const QChar ch : text) {
        const char16_t u = ch.unicode();
        if (ch.isSpace() || u == 0x0C)
            continue;
        if ((u >= 0x0410 && u <= 0x044F) || u == 0x0401 || u == 0x0451)
            ++c.cyrillic;
        else if (u > 0x20 && u < 0x7F)
            ++c.latin;
        else
            ++c.other;
    }
    return c;
}

// Text whose characters are mostly Cyrillic or ASCII: more than 80 % of them, the share below
// which the coverage decision calls text undecodable.
bool Readable(const TEXT_CLASSES& c) {
    const int64_t all = c.cyrillic + c.latin + c.other;
    return all > 0 && 5 * c.other < all;
}

// ---------------------------------------------------------------------------------------------
// Unicode coverage.

// Files whose decision differs from what the peers' text leads one to expect, and why.
const std::map<QString, const char*> kCoverageDisagreements = {
    {"pdfjs-cid-truetype-no-tounicode.pdf",
     "pdftotext extracts nothing: poppler lacks the Adobe-Japan1 language pack and drops the font; "
     "the reader maps the font's codes where it can and counts the rest as unmapped"},
    {"pdfjs-identity-v.pdf",
     "pdftotext extracts nothing: poppler lacks the Adobe-Japan1 language pack and drops the font; "
     "the reader maps the font's codes where it can and counts the rest as unmapped"},
};

TEST(PagePeer, UnicodeCoverageFollowsWhatPdftotextReads) {
    if (const char* missing = MissingPeers())
        GTEST_SKIP() << missing;
    int judged = 0;
    std::map<QString, std::string> disagreements;
    for (const auto& [name, result] : CorpusResults()) {
        bool ok = false;
        const QString text = RunPeer("pdftotext", {"-q", CorpusDir().filePath(name), "-"}, ok);
        if (!ok)
            continue;
        const QString fonts = RunPeer("pdffonts", {CorpusDir().filePath(name)}, ok);
        if (!ok)
            continue;
        // pdffonts' "uni" column: whether every font, or none, has a ToUnicode CMap.
        int withUnicode = 0, without = 0;
        for (const QString& line : fonts.split('\n').mid(2)) {
            const QStringList t = line.simplified().split(' ');
            if (t.size() < 6)
                continue;
            const QString uni = t.back() == "[none]" ? t.at(t.size() - 2) : t.at(t.size() - 3);
            (uni == "yes" ? withUnicode : without) += 1;
        }
        const TEXT_CLASSES c = Classify(text);
        // What the decision should be: 0 for readable text with Cyrillic in it; 100 for a file
        // without text, and for readable text without a Cyrillic letter or any other character
        // (the rule that takes a work without Cyrillic for one whose Russian is encoded as Latin
        // letters); a count above 0 for text that comes out as garbage from fonts without ToUnicode.
        std::string expected;
        bool agrees = true;
        if (c.cyrillic + c.latin + c.other == 0) {
            expected = "100 (no text)";
            agrees = result.missingToUnicode == 100;
        } else if (Readable(c) && c.cyrillic > 0) {
            expected = "0 (readable Cyrillic)";
            agrees = result.missingToUnicode == 0;
        } else if (Readable(c) && c.cyrillic == 0 && c.other == 0) {
            expected = "100 (readable Latin alone)";
            agrees = result.missingToUnicode == 100;
        } else if (!Readable(c) && without > 0) {
            expected = "above 0 (garbage from fonts without ToUnicode)";
            agrees = result.missingToUnicode > 0;
        } else {
            continue; // mixed text: the peers do not say what the decision should be
        }
        ++judged;
        std::printf("coverage %s: %d, expected %s (pdftotext: %lld Cyrillic, %lld ASCII, %lld other; "
                    "pdffonts: %d fonts with ToUnicode, %d without)\n",
                    qPrintable(name), result.missingToUnicode, expected.c_str(), (long long)c.cyrillic,
                    (long long)c.latin, (long long)c.other, withUnicode, without);
        if (!agrees)
            disagreements[name] =
                "missingToUnicode " + std::to_string(result.missingToUnicode) + ", expected " + expected;
    }
    ExpectListed(disagreements, kCoverageDisagreements);
    EXPECT_GT(judged, 0);
}

// ---------------------------------------------------------------------------------------------
// Images drawn per page.

// Files whose images drawn per page differ from pdfimages' list, and why.
const std::map<QString, const char*> kImageDisagreements = {
    {"pdfa-inline-abbreviations.pdf",
     "an inline image gives /W 20 /H 10 and /Width 10 /Height 40: the reader takes the abbreviations, "
     "as the file's own comments expect, pdfimages the full names"},
    {"pypdf-scan-ocr-jbig2-jpx.pdf",
     "two 1 x 1 images belong to optional content groups that are off: pdfimages leaves them out, "
     "the reader does not read optional content and draws them"},
};

// pdfimages' list per page: the size of each image drawn, soft masks and explicit masks left out
// (they are part of the image they mask, which the interpreter draws as one).
std::map<int, std::multiset<std::pair<int, int>>> PdfimagesPages(const QString& path, bool& ok) {
    std::map<int, std::multiset<std::pair<int, int>>> pages;
    for (const QString& line : RunPeer("pdfimages", {"-list", path}, ok).split('\n')) {
        const QStringList f = line.simplified().split(' ');
        // page num type width height color comp bpc enc interp object ID ...
        bool isPage = false;
        const int page = f.size() >= 5 ? f[0].toInt(&isPage) : 0;
        if (!isPage || (f[2] != "image" && f[2] != "stencil"))
            continue;
        pages[page].insert({f[3].toInt(), f[4].toInt()});
    }
    return pages;
}

std::string Describe(const std::multiset<std::pair<int, int>>& images) {
    std::string s;
    for (const auto& [w, h] : images)
        s += (s.empty() ? "" : " ") + std::to_string(w) + "x" + std::to_string(h);
    return s.empty() ? "none" : s;
}

TEST(PagePeer, ImagesDrawnOnEachPageAreThosePdfimagesLists) {
    if (const char* missing = MissingPeers())
        GTEST_SKIP() << missing;
    int64_t compared = 0;
    std::map<QString, std::string> disagreements;
    for (const auto& [name, result] : CorpusResults()) {
        bool ok = false;
        const auto peer = PdfimagesPages(CorpusDir().filePath(name), ok);
        if (!ok)
            continue;
        for (size_t i = 0; i < result.pages.size(); ++i) {
            const int page = int(i) + 1;
            const auto it = peer.find(page);
            const std::multiset<std::pair<int, int>> none;
            const auto& theirs = it == peer.end() ? none : it->second;
            const auto& ours = result.pages[i].images;
            compared += int64_t(std::max(ours.size(), theirs.size()));
            if (ours != theirs && !disagreements.count(name))
                disagreements[name] = "page " + std::to_string(page) + ": drawn " + Describe(ours) +
                                      "; pdfimages " + Describe(theirs);
        }
    }
    ExpectListed(disagreements, kImageDisagreements);
    EXPECT_GT(compared, 0);
    std::printf("images drawn compared with pdfimages: %lld\n", (long long)compared);
}

// ---------------------------------------------------------------------------------------------
// Characters per page.

// Files whose characters on some page differ from pdftotext's by more than the tolerance, and why.
const std::map<QString, const char*> kCharacterDisagreements = {
    {"pdfjs-word-mac.pdf",
     "its spaces are two-byte codes of a Type0 font: the reader shows each as U+25A1 (a two-byte "
     "code mapped to a lone space counts as unmapped), pdftotext as a space"},
    {"ru-smallpdf-coursework.pdf",
     "its spaces are two-byte codes of a Type0 font: the reader shows each as U+25A1 (a two-byte "
     "code mapped to a lone space counts as unmapped), pdftotext as a space"},
    {"ru-pdftex-bmstu-vkr.pdf",
     "CMR12 has neither ToUnicode nor Encoding: its Greek capitals are named only by the embedded "
     "font program's own encoding, which pdftotext reads and the reader does not"},
    {"ru-lualatex-pdfa-diploma.pdf",
     "the figure on page 3 uses CID fonts with an empty ToUnicode CMap: the reader maps their bytes "
     "through the standard encoding, pdftotext through the embedded TrueType cmap, both garbage of "
     "other lengths"},
};

// The share by which the glyphs of a page may differ from pdftotext's characters; at least one
// character, so that a page of a few words is not held to an exact count.
constexpr double kPageTolerance = 0.01;

TEST(PagePeer, GlyphsOfEachPageAreTheCharactersPdftotextGives) {
    if (const char* missing = MissingPeers())
        GTEST_SKIP() << missing;
    int pagesCompared = 0;
    std::map<QString, std::string> disagreements;
    for (const auto& [name, result] : CorpusResults()) {
        bool ok = false;
        const QString text = RunPeer("pdftotext", {"-q", "-raw", CorpusDir().filePath(name), "-"}, ok);
        // Latin and Cyrillic files only: text of other scripts counts differently on both sides.
        if (!ok || !Readable(Classify(text)))
            continue;
        const QStringList pages = text.split(QChar(0x0C));
        for (size_t i = 0; i < result.pages.size() && qsizetype(i) < pages.size(); ++i) {
            int64_t theirs = 0;
            for (const QChar c : pages[qsizetype(i)])
                theirs += c.isSpace() ? 0 : 1;
            const int64_t ours = result.pages[i].shown;
            const int64_t allowed = std::max<int64_t>(1, int64_t(kPageTolerance * double(theirs)));
            ++pagesCompared;
            if (std::llabs(ours - theirs) > allowed && !disagreements.count(name))
                disagreements[name] = "page " + std::to_string(i + 1) + ": shown " + std::to_string(ours) +
                                      ", pdftotext " + std::to_string(theirs);
        }
    }
    ExpectListed(disagreements, kCharacterDisagreements);
    EXPECT_GT(pagesCompared, 0);
    std::printf("pages compared with pdftotext: %d\n", pagesCompared);
}

} // namespace
} // namespace norvelk::pdf
