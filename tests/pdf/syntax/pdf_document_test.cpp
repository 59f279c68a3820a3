// Loading whole documents made by the test writer: the cross-reference chain, object streams,
// the page tree, the page loop, and the refusals of damaged, encrypted and hostile files.
#include "pdf/syntax/pdf_document.h"
#include "pdf/syntax/pdf_writer.h"
#include "records/errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

using namespace norvelk;
using namespace norvelk::pdf;
using namespace norvelk::pdf::testing;

namespace {

// Builds small PDF files in memory with PdfWriter and loads them through TPdfDocument::LoadBytes
// or Load. Each outcome is read from the DOC_PROPS the document was built with, and from its page
// count and page geometry. The helpers make a one-page file, either with a classic table or with
// an object stream behind a cross-reference stream. replaced() then patches one spot, so each case
// differs from a good file by a single damage. A parameterised table covers load outcomes, and
// separate tests cover incremental sections, object-stream expansion past FileLength, the page
// loop through a TPdfPageReader, inherited lookups, and paths that are no readable file.
const QByteArray kCatalog = "<< /Type /Catalog /Pages 2 0 R >>";
const QByteArray kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>";

// Objects numbered from 1 in the order given, one table, "Root" 1.
QByteArray objects(const std::vector<QByteArray>& bodies, const QByteArray& trailer = "/Root 1 0 R") {
    // Body i becomes object i + 1, so bodies[0] is object 1, which the default trailer names as
    // Root; finishTable closes everything with a single table and trailer.
    PdfWriter w;
    for (size_t i = 0; i < bodies.size(); ++i)
        w.put(int(i) + 1, bodies[i]);
    w.finishTable(trailer);
    return w.bytes();
}

// Catalog, pages node and one page, for tests that go on writing.
PdfWriter onePageWriter() {
    // The writer is returned unfinished so the caller chooses the trailer, or appends further
    // objects and sections before finishing.
    PdfWriter w;
    w.put(1, kCatalog);
    w.put(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    w.put(3, kPage);
    return w;
}

// pageEntries is spliced in before the page's closing ">>", so "/UserUnit 2" becomes an entry of
// object 3 itself.
QByteArray onePage(const QByteArray& pageEntries = {}) {
    return objects({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + pageEntries + " >>"});
}

// Catalog and pages node in the file, the page in an object stream, a cross-reference stream.
QByteArray compressed(const std::function<void(PdfWriter&)>& more = {}) {
    // Objects 3 and 4 live only inside object stream 5, and object 4 is reached by nothing. The
    // callback runs before the final finishStream, so it can add entries or even close an earlier
    // section of its own.
    PdfWriter w;
    w.put(1, kCatalog);
    w.put(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    w.putObjectStream(5, {{3, kPage}, {4, "(unused member)"}});
    if (more)
        more(w);
    w.finishStream("/Root 1 0 R");
    return w.bytes();
}

QByteArray replaced(QByteArray bytes, const QByteArray& from, const QByteArray& to) {
    // The last occurrence is patched, which hits the final trailer, table or "%%EOF". A pattern
    // that is missing fails the current test and leaves the bytes unchanged, so a writer change
    // cannot silently turn a damaged case into an intact one.
    const qsizetype at = bytes.lastIndexOf(from);
    EXPECT_GE(at, 0) << from.toStdString();
    return at < 0 ? bytes : bytes.replace(at, from.size(), to);
}

QByteArray manyKids(int pages) {
    // Every kid is the same object 3, so the tree has `pages` leaves over one page object; Count
    // always agrees, which leaves only the page limit to decide the outcome.
    QByteArray kids;
    for (int i = 0; i < pages; ++i)
        kids += "3 0 R ";
    return objects({kCatalog,
                    "<< /Type /Pages /Kids [" + kids + "] /Count " + QByteArray::number(pages) + " >>",
                    kPage});
}

// failed and protectedDocument are the expected parseFailed and documentProtected flags; pages is
// checked only when the load is expected to succeed.
struct LoadCase {
    const char* name;
    QByteArray bytes;
    bool failed;
    bool protectedDocument;
    int pages;
};

class LoadTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LoadTest, Outcome) {
    const LoadCase& c = GetParam();
    // The outcome is read from props after LoadBytes, not from a return value.
    DOC_PROPS props;
    TPdfDocument doc(props);
    doc.LoadBytes(c.bytes);
    EXPECT_EQ(props.parseFailed, c.failed);
    EXPECT_EQ(props.documentProtected, c.protectedDocument);
    if (!c.failed) {
        EXPECT_EQ(doc.pageCount(), c.pages);
        // A positive MediaBox[2] for every loaded page shows each page got a box with its
        // upper-right corner after the lower-left, whether its own or inherited.
        for (int i = 0; i < doc.pageCount(); ++i)
            EXPECT_GT(doc.pageGeometry(i).MediaBox[2], 0);
    }
}

QByteArray withSelfPrev() {
    PdfWriter w = onePageWriter();
    // The byte count before finishTable is used as the offset of the section about to be written,
    // so Prev points back at the same section; the case expects one page, so following Prev must
    // end instead of looping.
    w.finishTable("/Root 1 0 R /Prev " + QByteArray::number(w.bytes().size()));
    return w.bytes();
}

// Page 3 is listed as a member of stream 5, stream 5 as a member of 6, and 6 as a member of 5, and
// none of them is written as a plain object; resolving the page leads into a cycle that must fail
// the load.
QByteArray streamsNamingEachOther() {
    PdfWriter w;
    w.put(1, kCatalog);
    w.put(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    w.listCompressed(3, 5, 0);
    w.listCompressed(5, 6, 0);
    w.listCompressed(6, 5, 1);
    w.finishStream("/Root 1 0 R");
    return w.bytes();
}

// Stream 5 holds object 4 first and object 3 second, while the entry for 3 gives index 0; taking
// object 4 in place of 3 must be refused.
QByteArray memberAtWrongIndex() {
    PdfWriter w;
    w.put(1, kCatalog);
    w.put(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    w.putObjectStream(5, {{4, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>"}, {3, kPage}});
    w.listCompressed(3, 5, 0); // the stream holds object 4 there
    w.finishStream("/Root 1 0 R");
    return w.bytes();
}

// "startxref past the end" puts a 9 before the final line end, appending a digit to the startxref
// number, so an offset of 500 becomes 5009. Kids that repeat one page are accepted when Count
// agrees, whereas Count 2 over one kid is refused. The compressed cases patch "/Size 7", "/W [1 4
// 2]" or "/Index [", which the writer emits for the stream section.
const LoadCase kLoads[] = {
    {"one page", onePage(), false, false, 1},
    {"trailing garbage after EOF", onePage() + "garbage %% \x01\x02 startxref 5\n", false, false, 1},
    {"data before the header, offsets from the header", "# printer control data\n" + onePage(), false, false,
     1},
    {"header past the first 1024 bytes", QByteArray(1100, '#') + onePage(), true, false, 0},
    {"no EOF marker", replaced(onePage(), "%%EOF", "%%EOX"), true, false, 0},
    {"startxref past the end", replaced(onePage(), "\n%%EOF", "9\n%%EOF"), true, false, 0},
    {"not the xref keyword", replaced(onePage(), "\nxref\n", "\nxrex\n"), true, false, 0},
    {"count above the pages found", objects({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 2 >>", kPage}),
     true, false, 0},
    {"subtree count disagrees",
     objects({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
              "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 4 0 R] /Count 1 >>",
              "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 1 1] >>"}),
     true, false, 0},
    {"kids by reference to an array",
     objects({kCatalog, "<< /Type /Pages /Kids 4 0 R /Count 2 >>", kPage, "[3 0 R 3 0 R]"}), false, false, 2},
    {"comments inside the tree's objects",
     objects({"<< /Type /Catalog /Pages 2 0 R % the tree\n>>",
              "<< /Type /Pages % 2 pages\n /Kids [3 0 R % page 1\n 3 0 R] /Count 2 >>", kPage}),
     false, false, 2},
    {"kids reference to no array", objects({kCatalog, "<< /Type /Pages /Kids 3 0 R /Count 1 >>", kPage}),
     true, false, 0},
    {"page tree that loops",
     objects({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
              "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"}),
     true, false, 0},
    {"node that is its own kid", objects({kCatalog, "<< /Type /Pages /Kids [2 0 R] /Count 1 >>"}), true,
     false, 0},
    {"a million pages", objects({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1000000 >>", kPage}), true,
     false, 0},
    {"as many pages as allowed", manyKids(kMaxPageCount), false, false, kMaxPageCount},
    {"one page more than allowed", manyKids(kMaxPageCount + 1), true, false, 0},
    {"kid of an unknown type",
     objects({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Annot >>"}), true, false, 0},
    {"no root", objects({kCatalog, "<< /Type /Pages /Kids [] /Count 0 >>"}, "/Info 1 0 R"), true, false, 0},
    {"no pages at all", objects({kCatalog, "<< /Type /Pages /Kids [] /Count 0 >>"}), false, false, 0},
    {"no media box",
     objects({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", "<< /Type /Page /Parent 2 0 R >>"}),
     true, false, 0},
    {"encrypt in the trailer", objects({kCatalog}, "/Root 1 0 R /Encrypt 2 0 R"), true, true, 0},
    {"UserUnit 2", onePage("/UserUnit 2"), false, false, 1},
    {"UserUnit 1.5", onePage("/UserUnit 1.5"), false, false, 1},
    {"UserUnit 0", onePage("/UserUnit 0"), true, false, 0},
    {"UserUnit negative", onePage("/UserUnit -1"), true, false, 0},
    {"UserUnit not a number", onePage("/UserUnit /Big"), true, false, 0},
    {"Prev returning to its own section", withSelfPrev(), false, false, 1},
    {"object stream and cross-reference stream", compressed(), false, false, 1},
    {"encrypt in a cross-reference stream",
     replaced(compressed(), "/Root 1 0 R", "/Root 1 0 R /Encrypt 9 0 R"), true, true, 0},
    {"hostile Size", replaced(compressed(), "/Size 7", "/Size 2147483647"), true, false, 0},
    {"Size past the object limit", replaced(compressed(), "/Size 7", "/Size 8388609"), true, false, 0},
    {"Index past the object limit", replaced(compressed(), "/Index [", "/Index [0 100000000 "), true, false,
     0},
    {"field wider than four bytes", replaced(compressed(), "/W [1 4 2]", "/W [1 5 1]"), true, false, 0},
    {"negative field width", replaced(compressed(), "/W [1 4 2]", "/W [-1 5 3]"), true, false, 0},
    {"all field widths zero", replaced(compressed(), "/W [1 4 2]", "/W [0 0 0]"), true, false, 0},
    {"not an XRef stream", replaced(compressed(), "/Type /XRef", "/Type /XRaf"), true, false, 0},
    {"object streams naming each other", streamsNamingEachOther(), true, false, 0},
    {"member at another index than listed", memberAtWrongIndex(), true, false, 0},
};

// gtest parameter names may hold only letters, digits and underscores, so every other character
// becomes '_': "UserUnit 1.5" becomes "UserUnit_1_5". The case names must therefore stay distinct
// after this mapping.
INSTANTIATE_TEST_SUITE_P(Cases, LoadTest, ::testing::ValuesIn(kLoads), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
});

TEST(Load, EntryPointingAtAnotherObjectFails) {
    // The table lists object 3 where object 2 begins.
    PdfWriter w = onePageWriter();
    w.finishTable("/Root 1 0 R");
    // Table entries are a ten-digit zero-padded offset, a five-digit generation and "n". Swapping
    // object 3's entry for one carrying object 2's offset makes the table send 3 to the header of
    // object 2, and the load must fail.
    const QByteArray entry3 = QByteArray::number(w.offsetOf(3)).rightJustified(10, '0') + " 00000 n";
    const QByteArray entry2 = QByteArray::number(w.offsetOf(2)).rightJustified(10, '0') + " 00000 n";
    DOC_PROPS props;
    TPdfDocument doc(props);
    doc.LoadBytes(replaced(w.bytes(), entry3, entry2));
    EXPECT_TRUE(props.parseFailed);
}

// The second put of object 3 lands after the first table, and the second finishTable adds a newer
// section. offsetOf(3) then gives the newer copy, and FindObject must point into Buffer at exactly
// that offset.
TEST(Load, NewestSectionWins) {
    PdfWriter w = onePageWriter();
    w.finishTable("/Root 1 0 R");
    w.put(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 200] >>");
    w.finishTable("/Root 1 0 R");
    DOC_PROPS props;
    TPdfDocument doc(props);
    doc.LoadBytes(w.bytes());
    ASSERT_FALSE(props.parseFailed);
    ASSERT_EQ(doc.pageCount(), 1);
    EXPECT_EQ(doc.pageGeometry(0).MediaBox[3], 200);
    EXPECT_EQ(doc.FindObject(3, 0), doc.Buffer.constData() + w.offsetOf(3));
}

TEST(Load, ObjectStreamMembersLieBehindTheFile) {
    // The inner finishStream closes a first cross-reference stream section; the listCompressed
    // calls then go into the second section, which compressed() finishes itself.
    const QByteArray bytes = compressed([](PdfWriter& w) {
        // A second section lists the same object stream again: it is expanded once.
        w.finishStream("/Root 1 0 R");
        w.listCompressed(3, 5, 0);
        w.listCompressed(4, 5, 1);
    });
    DOC_PROPS props;
    TPdfDocument doc(props);
    doc.LoadBytes(bytes);
    ASSERT_FALSE(props.parseFailed);
    // FileLength stays the size of the file, while expanded members are placed in Buffer after it,
    // so the member pointer lies at or beyond Buffer + FileLength.
    EXPECT_EQ(doc.FileLength, bytes.size());
    const char* member = doc.FindObject(3, 0);
    ASSERT_NE(member, nullptr);
    EXPECT_GE(member, doc.Buffer.constData() + doc.FileLength);
    EXPECT_TRUE(QByteArray(member).startsWith(kPage));
    TPdfObject stream(&doc, 5, 0);
    // The bytes beyond FileLength must match one expansion of stream 5 and no more, although both
    // sections list it.
    EXPECT_EQ(doc.BufferLength - doc.FileLength, stream.GetDataLength() + 7);
    EXPECT_EQ(doc.FindObject(4, 1), nullptr); // a member's generation is 0
    EXPECT_EQ(doc.pageGeometry(0).MediaBox[2], 612);
}

// Records a copy of each page setup handed to readPage, and counts finishDocument calls so a test
// can see whether the loop reached its end. throwOnPage 0 never matches, because page numbers
// start at 1.
struct RecordingReader : TPdfPageReader {
    std::vector<PDF_PAGE_SETUP> pages;
    int finished = 0;
    int throwOnPage = 0;
    void readPage(TPdfDocument&, const PDF_PAGE_SETUP& page) override {
        if (page.PageNumber == throwOnPage)
            throw std::runtime_error("page reader failure");
        pages.push_back(page);
    }
    void finishDocument(TPdfDocument&) override { ++finished; }
};

TEST(PageLoop, GeometryAndContents) {
    PdfWriter w;
    w.put(1, kCatalog);
    // The pages node supplies a MediaBox by reference to object 9 and Rotate 90, which pages
    // lacking their own entries inherit.
    w.put(2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 /MediaBox 9 0 R /Rotate 90 >>");
    // Two parts, the first ending without white space; the second compressed.
    w.put(3, "<< /Type /Page /Parent 2 0 R /Contents [7 0 R 8 0 R] >>");
    // Contents as a reference to an array object; a box given upside down; Rotate by reference.
    w.put(4, "<< /Type /Page /Parent 2 0 R /Contents 10 0 R /MediaBox [612 792 0 0] /Rotate 11 0 R >>");
    w.put(5, "<< /Type /Page /Parent 2 0 R /UserUnit 1.5 /Rotate -90 >>"); // no contents
    w.put(6, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>");
    w.put(7, PdfWriter::stream({}, "q 1 0 0 1 0 0 cm"));
    w.put(8, PdfWriter::stream("/Filter /FlateDecode", Flate("Q\n")));
    w.put(9, "[0 0 595 842]");
    w.put(10, "[8 0 R 7 0 R]");
    w.put(11, "270");
    w.finishTable("/Root 1 0 R");
    DOC_PROPS props;
    TPdfDocument doc(props);
    RecordingReader reader;
    // The reader is set before LoadBytes because pages are handed to it during the load: one
    // readPage per page in tree order, then one finishDocument.
    doc.setPageReader(&reader);
    doc.LoadBytes(w.bytes());
    ASSERT_FALSE(props.parseFailed);
    ASSERT_EQ(reader.pages.size(), 4u);
    EXPECT_EQ(reader.finished, 1);

    const PDF_PAGE_SETUP& first = reader.pages[0];
    EXPECT_EQ(first.PageNumber, 1);
    EXPECT_EQ(first.Content, "q 1 0 0 1 0 0 cm\nQ\n");
    ASSERT_EQ(first.ContentParts.size(), 2u);
    EXPECT_EQ(first.ContentParts[0].Number, 7);
    // Part 7 is the 16 bytes "q 1 0 0 1 0 0 cm" with no trailing white space, so a line end is
    // added after it; part 8 then starts at 16 + 1 = 17 and decodes to the 2 bytes "Q\n".
    EXPECT_EQ(first.ContentParts[0].Length, 16);
    EXPECT_EQ(first.ContentParts[1].Number, 8);
    EXPECT_EQ(first.ContentParts[1].Offset, 17);
    EXPECT_EQ(first.ContentParts[1].Length, 2);
    const float inherited[4] = {0, 0, 595, 842};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(first.Geometry.MediaBox[k], inherited[k]);
    EXPECT_EQ(first.Geometry.Rotate, 90);
    EXPECT_EQ(first.Geometry.UserUnit, 1);

    const PDF_PAGE_SETUP& second = reader.pages[1];
    // Object 10 lists part 8 first: "Q\n" already ends in a line end, so stream 7 follows directly
    // and keeps its missing line end at the close.
    EXPECT_EQ(second.Content, "Q\nq 1 0 0 1 0 0 cm");
    // The box was written as [612 792 0 0]; the corners come back ordered, with lower-left first.
    const float normalised[4] = {0, 0, 612, 792};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(second.Geometry.MediaBox[k], normalised[k]);
    EXPECT_EQ(second.Geometry.Rotate, 270);

    // Page 3 has no Contents and gets an empty text and no parts; its Rotate -90 is kept as
    // written, not folded into 0 to 359.
    EXPECT_TRUE(reader.pages[2].Content.isEmpty());
    EXPECT_TRUE(reader.pages[2].ContentParts.empty());
    EXPECT_EQ(reader.pages[2].Geometry.Rotate, -90);
    EXPECT_FLOAT_EQ(reader.pages[2].Geometry.UserUnit, 1.5f);
    EXPECT_EQ(reader.pages[3].Content, "Q\n");

    // pageGeometry after the load must agree with what the reader was given during it.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(doc.pageGeometry(i).Rotate, reader.pages[size_t(i)].Geometry.Rotate);
}

// Every case must end with parseFailed set and finishDocument never called. For the last case, the
// reader throws on page 1, and the exception must not escape LoadBytes, since the loop continues
// with the next case.
TEST(PageLoop, FailuresOfAPageFailTheLoad) {
    const struct {
        const char* name;
        QByteArray bytes;
        int throwOnPage;
    } cases[] = {
        {"contents neither reference nor array", onePage("/Contents << /Length 0 >>"), 0},
        {"contents naming an unknown object", onePage("/Contents [3 0 R 40 0 R]"), 0},
        {"contents stream that does not decode",
         objects({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] /Contents 4 0 R >>",
                  PdfWriter::stream("/Filter /AHx", "not hex")}),
         0},
        {"media box by reference to no box",
         objects({kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                  "<< /Type /Page /Parent 2 0 R /MediaBox 1 0 R >>"}),
         0},
        {"page reader failing", onePage(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DOC_PROPS props;
        TPdfDocument doc(props);
        RecordingReader reader;
        reader.throwOnPage = c.throwOnPage;
        doc.setPageReader(&reader);
        doc.LoadBytes(c.bytes);
        EXPECT_TRUE(props.parseFailed);
        EXPECT_EQ(reader.finished, 0);
    }
}

TEST(PageLoop, InheritedEntriesFollowParents) {
    // The page (object 4) has parent 3, whose parent is 2; only object 2 carries Resources, and
    // the page's own Rotate 0 competes with 2's Rotate 180.
    const QByteArray bytes = objects(
        {kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Resources << /Font 9 0 R >> /Rotate 180 >>",
         "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 1 1] /Rotate 0 >>"});
    DOC_PROPS props;
    TPdfDocument doc(props);
    doc.LoadBytes(bytes);
    ASSERT_FALSE(props.parseFailed);
    QByteArray v;
    // The lookup climbs the Parent chain two levels to find Resources, and returns the entry's
    // text as written.
    EXPECT_TRUE(doc.LookupInherited(doc.page(0), "Resources", v));
    EXPECT_EQ(v, "<< /Font 9 0 R >>");
    EXPECT_TRUE(doc.LookupInherited(doc.page(0), "Rotate", v));
    EXPECT_EQ(v, "0"); // the page's own entry comes first
    // A key that no level of the chain holds yields false.
    EXPECT_FALSE(doc.LookupInherited(doc.page(0), "CropBox", v));
    // FindObjectByRef accepts leading white space before a reference and gives null for text that
    // is no reference.
    EXPECT_EQ(doc.FindObjectByRef(" 4 0 R"), doc.FindObject(4, 0));
    EXPECT_EQ(doc.FindObjectByRef("x"), nullptr);
}

TEST(LoadFile, PathsThatAreNoReadableDocument) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    DOC_PROPS props;
    TPdfDocument doc(props);
    // An empty path throws NorvelkError instead of only setting parseFailed.
    try {
        doc.Load(QString());
        FAIL() << "an empty path must throw";
    } catch (const NorvelkError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Задайте значения всем параметрам."));
    }

    const QString good = dir.filePath("good.pdf");
    QFile file(good);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(onePage());
    file.close();
    // The same document object is reused for every load that follows, so each Load must begin from
    // a cleared state; a good file also sets FileName to the given path.
    doc.Load(good);
    EXPECT_FALSE(props.parseFailed);
    EXPECT_EQ(doc.pageCount(), 1);
    EXPECT_EQ(doc.FileName, good);

    // A file just over the limit, made sparse so the test writes nothing: refused unread.
    const QString huge = dir.filePath("huge.pdf");
    QFile big(huge);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(kMaxPdfFileBytes + 1));
    big.close();

    const QString fifo = dir.filePath("pipe.pdf");
    // Opening a FIFO for reading blocks until a writer appears, so this loop only finishes if
    // loading refuses the pipe without reading from it.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    // The paths are: a file that does not exist, a directory, the pipe, and the file over the size
    // limit. Each one follows the successful load of good.pdf.
    for (const QString& path : {dir.filePath("missing.pdf"), dir.path(), fifo, huge}) {
        SCOPED_TRACE(path.toStdString());
        doc.Load(path);
        EXPECT_TRUE(props.parseFailed);
        EXPECT_EQ(doc.pageCount(), 0); // nothing of the previous load is left
    }
}

} // namespace
