// The annotated copy of a PDF file: an incremental update behind the original bytes, with a
// highlight per line place, a note per page-wide place, one note for the remarks without a place,
// and each page's annotation list extended whether it lies in the page or in an object of its own.
#include "pdf/pdf_reader.h"
#include "pdf/syntax/lexer.h"
#include "pdf/syntax/pdf_document.h"
#include "pdf/syntax/pdf_writer.h"

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace norvelk::pdf {
namespace {

using testing::PdfWriter;

QByteArray n(int v) {
    return QByteArray::number(v);
}

// Three A4 pages: the first with an annotation list of its own holding a link, the second with an
// empty list given by reference, the third turned by 90 degrees and cropped. The first page has
// a black bar under the place of a highlight.
QByteArray threePages(bool xrefStream) {
    PdfWriter w;
    const int catalog = w.reserve(), pages = w.reserve(), link = w.reserve(), list = w.reserve();
    const QByteArray parent = "/Type /Page /Parent " + n(pages) + " 0 R /MediaBox [0 0 595 842] ";
    w.put(link, "<< /Type /Annot /Subtype /Link /Rect [10 10 20 20] /Border [0 0 0] >>");
    w.put(list, "[ ]");
    const int bar = w.addStream({}, "0 g 90 650 220 5 re f");
    const int blank = w.addStream({}, "");
    const int p1 = w.add("<< " + parent + "/Contents " + n(bar) + " 0 R /Annots [" + n(link) + " 0 R] >>");
    const int p2 = w.add("<< " + parent + "/Contents " + n(blank) + " 0 R /Annots " + n(list) + " 0 R >>");
    const int p3 =
        w.add("<< " + parent + "/Contents " + n(blank) + " 0 R /Rotate 90 /CropBox [20 30 575 812] >>");
    w.put(pages, "<< /Type /Pages /Kids [" + n(p1) + " 0 R " + n(p2) + " 0 R " + n(p3) + " 0 R] /Count 3 >>");
    w.put(catalog, "<< /Type /Catalog /Pages " + n(pages) + " 0 R >>");
    if (xrefStream)
        w.finishStream("/Root " + n(catalog) + " 0 R");
    else
        w.finishTable("/Root " + n(catalog) + " 0 R /ID [<0102> <0102>]");
    return w.bytes();
}

Place line(int page, double left, double bottom, double right, double top) {
    Place p;
    p.scope = PlaceScope::line;
    p.page = page;
    p.box = {left, bottom, right, top};
    p.hasBox = true;
    return p;
}

Place pageWide(int page) {
    Place p;
    p.scope = PlaceScope::page;
    p.page = page;
    return p;
}

RemarkPlaces remark(int number, const QString& text, PlaceList places) {
    RemarkPlaces r;
    r.number = number;
    r.text = text;
    r.places = std::move(places);
    r.documentWide = r.places.empty();
    return r;
}

// A loaded copy, and what its pages' annotation lists hold.
struct Loaded {
    DOC_PROPS props;
    TPdfDocument doc{props};

    explicit Loaded(const QByteArray& bytes) { doc.LoadBytes(bytes); }

    QByteArray annotationList(int page) {
        QByteArray v;
        if (!doc.page(page).Lookup("Annots", v))
            return {};
        int32_t number = 0, generation = 0;
        if (!ParseReference(v, number, generation))
            return v;
        TPdfObject list(&doc, number, generation);
        return list.GetText();
    }
    std::vector<TPdfObject> annotations(int page) {
        std::vector<TPdfObject> found;
        const QByteArray list = annotationList(page);
        const char* p = list.constData();
        const char* end = p + list.size();
        int32_t number = 0, generation = 0;
        while (p < end && !IsDigit(*p))
            ++p;
        while (ReadInteger(p, end, number) && ReadInteger(p, end, generation)) {
            found.emplace_back(&doc, number, generation);
            SkipSpaces(p, end);
            if (p < end && *p == 'R')
                ++p;
        }
        return found;
    }
};

QByteArray entry(const TPdfObject& o, const char* key) {
    QByteArray v;
    o.Lookup(key, v);
    return v;
}

// A literal string's text, read as UTF-16BE after its byte order mark.
QString textOf(QByteArray literal) {
    if (literal.size() < 2)
        return {};
    QByteArray bytes = literal.mid(1, literal.size() - 2);
    UnescapeString(bytes);
    if (!bytes.startsWith("\xFE\xFF"))
        return QStringLiteral("<no byte order mark>");
    QString s;
    for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
        s += QChar(char16_t(uint8_t(bytes[i]) << 8 | uint8_t(bytes[i + 1])));
    return s;
}

QString tool(const char* name) {
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

int run(const QString& program, const QStringList& args, QByteArray* out = nullptr) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000))
        return -1;
    if (out)
        *out = p.readAllStandardOutput() + p.readAllStandardError();
    return p.exitCode();
}

QString saved(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    QFile f(dir.filePath(QString::fromLatin1(name)));
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return f.fileName();
}

const std::vector<RemarkPlaces> kRemarks = {
    remark(1, QStringLiteral("***Цветной (текст) \\ на строке."),
           {line(1, 100, 650, 300, 662), line(2, 100, 500, 200, 512)}),
    remark(2, QStringLiteral("Поля страницы."), {pageWide(3)}),
    remark(3, QStringLiteral("Мал объём."), {}),
    remark(4, QStringLiteral("Вне документа."), {line(99, 0, 0, 10, 10)}),
};

class PdfAnnotate : public ::testing::TestWithParam<bool> {};

TEST_P(PdfAnnotate, AppendsAnnotationsAndKeepsTheOriginalAsItsPrefix) {
    const bool xrefStream = GetParam();
    const QByteArray original = threePages(xrefStream);
    QByteArray copy;
    ASSERT_TRUE(annotatePdfCopy(original, kRemarks, copy));
    ASSERT_TRUE(copy.startsWith(original));
    const QByteArray update = copy.mid(original.size());
    EXPECT_EQ(update.contains("/Type/XRef"), xrefStream);
    EXPECT_EQ(update.contains("\nxref\n"), !xrefStream);
    if (!xrefStream) {
        EXPECT_TRUE(update.contains("/ID[<0102> <0102>]"));
    }

    Loaded loaded(copy);
    ASSERT_FALSE(loaded.props.parseFailed);
    ASSERT_EQ(loaded.doc.pageCount(), 3);

    // Page 1: its link stays, a highlight and the note of the remarks without a place follow.
    const std::vector<TPdfObject> first = loaded.annotations(0);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(entry(first[0], "Subtype"), "Link");
    EXPECT_EQ(entry(first[1], "Subtype"), "Highlight");
    EXPECT_EQ(entry(first[1], "QuadPoints"), "[100 662 300 662 100 650 300 650]");
    EXPECT_EQ(entry(first[1], "T"), "(Norvelk)");
    EXPECT_EQ(textOf(entry(first[1], "Contents")), QStringLiteral("1. ***Цветной (текст) \\ на строке."));
    EXPECT_EQ(entry(first[2], "Subtype"), "Text");
    EXPECT_EQ(textOf(entry(first[2], "Contents")), QStringLiteral("3. Мал объём.\n4. Вне документа."));
    EXPECT_EQ(entry(first[2], "Rect"), "[10 812 30 832]"); // the top left of an upright page

    // Page 2: its list, an object of its own, is written anew and the page is left as it was.
    EXPECT_EQ(loaded.doc.page(1).Text(), QByteArrayView(Loaded(original).doc.page(1).Text()).toByteArray());
    const std::vector<TPdfObject> second = loaded.annotations(1);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(entry(second[0], "Subtype"), "Highlight");

    // Page 3, turned clockwise: its shown top left is the crop box's lower left corner.
    const std::vector<TPdfObject> third = loaded.annotations(2);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(entry(third[0], "Rect"), "[30 40 50 60]");
    EXPECT_EQ(textOf(entry(third[0], "Contents")), QStringLiteral("2. Поля страницы."));

    // Every new annotation has an appearance that a viewer can draw without making its own.
    for (const auto& list : {first, second, third})
        for (const TPdfObject& a : list) {
            if (entry(a, "Subtype") == "Link")
                continue;
            QByteArray ap = entry(a, "AP");
            QByteArray normal;
            ASSERT_TRUE(DictLookup(ap, "N", normal)) << ap.toStdString();
            int32_t number = 0, generation = 0;
            ASSERT_TRUE(ParseReference(normal, number, generation));
            TPdfObject form(&loaded.doc, number, generation);
            EXPECT_TRUE(form.IsStream());
            EXPECT_EQ(entry(form, "Subtype"), "Form");
        }

    // The oracles: qpdf finds nothing wrong, poppler draws the highlight over the black bar.
    QTemporaryDir dir;
    const QString before = saved(dir, "original.pdf", original), after = saved(dir, "copy.pdf", copy);
    if (tool("qpdf").isEmpty() || tool("pdftoppm").isEmpty())
        GTEST_SKIP() << "qpdf or pdftoppm is not installed";
    QByteArray said;
    EXPECT_EQ(run(tool("qpdf"), {QStringLiteral("--check"), after}, &said), 0) << said.toStdString();
    for (const QString& file : {before, after})
        ASSERT_EQ(run(tool("pdftoppm"),
                      {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"), QStringLiteral("1"),
                       QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"), file, file}),
                  0);
    const QImage a(before + QStringLiteral("-1.png")), b(after + QStringLiteral("-1.png"));
    ASSERT_FALSE(a.isNull() || b.isNull());
    // Inside the highlight, off the bar (white before) and on it (black before: multiplied, so
    // it stays dark); outside it nothing changes.
    EXPECT_NE(a.pixel(200, 842 - 659), b.pixel(200, 842 - 659));
    EXPECT_EQ(QColor(a.pixel(200, 842 - 659)), QColor(Qt::white));
    EXPECT_LT(qGray(b.pixel(200, 842 - 652)), 64);
    EXPECT_EQ(a.pixel(400, 400), b.pixel(400, 400));
}

INSTANTIATE_TEST_SUITE_P(CrossReference, PdfAnnotate, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Stream" : "Table"; });

TEST(PdfAnnotateLimits, TenThousandPlacesOnOnePageStayBounded) {
    const QByteArray original = threePages(true);
    PlaceList places;
    for (int i = 0; i < 10000; ++i)
        places.push_back(line(1, 50 + i % 400, 50 + (i / 400) * 30, 100 + i % 400, 60 + (i / 400) * 30));
    const QString longText = QStringLiteral("Незнакомые слова: ") + QString(1200, QChar(u'ы'));
    QByteArray copy;
    ASSERT_TRUE(annotatePdfCopy(original, {remark(1, longText, places)}, copy));
    // 64 KB per hundred places, with the one rewritten page and the remark's whole text once.
    const qsizetype bound = original.size() + 64 * 1024 * 100 + 2 * 1024 + 2 * longText.size();
    EXPECT_LE(copy.size(), bound);
    Loaded loaded(copy);
    ASSERT_FALSE(loaded.props.parseFailed);
    EXPECT_EQ(loaded.annotations(0).size(), 10001u);
    if (tool("qpdf").isEmpty())
        GTEST_SKIP() << "qpdf is not installed";
    QTemporaryDir dir;
    QByteArray said;
    EXPECT_EQ(run(tool("qpdf"), {QStringLiteral("--check"), saved(dir, "copy.pdf", copy)}, &said), 0)
        << said.left(2000).toStdString();
}

TEST(PdfAnnotateLimits, RefusesWhatItCannotRead) {
    PdfWriter w;
    const int catalog = w.reserve(), pages = w.reserve();
    const int page = w.add("<< /Type /Page /Parent " + n(pages) + " 0 R /MediaBox [0 0 595 842] >>");
    w.put(pages, "<< /Type /Pages /Kids [" + n(page) + " 0 R] /Count 1 >>");
    w.put(catalog, "<< /Type /Catalog /Pages " + n(pages) + " 0 R >>");
    w.finishTable("/Root " + n(catalog) + " 0 R /Encrypt << /Filter /Standard /V 1 /R 2 >>");
    const std::vector<RemarkPlaces> one = {remark(1, QStringLiteral("x"), {})};
    QByteArray copy = "stale";
    EXPECT_FALSE(annotatePdfCopy(w.bytes(), one, copy));
    EXPECT_TRUE(copy.isEmpty());
    EXPECT_FALSE(annotatePdfCopy(threePages(false).left(300), one, copy));
    // Nothing to write in: the copy is the original.
    ASSERT_TRUE(annotatePdfCopy(threePages(false), {}, copy));
    EXPECT_EQ(copy, threePages(false));
}

} // namespace
} // namespace norvelk::pdf
