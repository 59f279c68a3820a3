// The hostile pages of tests/support/hostile_pdfs.h through the reader: a picture whose header
// declares more than a page can hold fails its page as an unreadable picture does, paths and
// clips past the page's work budget are taken as their boxes while the check goes on, and a
// string longer than a page's text is refused before it is copied.
#include "pdf/content/content_interpreter.h"
#include "pdf/pdf_reader.h"
#include "pdf/syntax/pdf_document.h"
#include "support/hostile_pdfs.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace norvelk::pdf {
namespace {

using namespace norvelk::testsupport;

struct Outcome {
    bool failed = false;
    int pages = 0;
};

Outcome read(const QByteArray& pdf) {
    TPdfReader reader;
    reader.loadBytes(pdf);
    return {reader.parseFailed(), reader.pagesRead()};
}

// The page's content run by the interpreter alone, so that its painted paths and clips can be
// looked at.
struct PageRun {
    explicit PageRun(const QByteArray& content) {
        doc->LoadBytes(hostilePage(content));
        reader.beginPage(*doc);
        reader.loadPageResources("<< /Font << /F1 5 0 R >> >>");
        reader.RunContent(content);
    }
    DOC_PROPS props;
    std::unique_ptr<TPdfDocument> doc = std::make_unique<TPdfDocument>(props);
    TPdfContentReader reader;
};

TEST(PdfHostileInputs, PicturesDeclaringTooManyTileComponentsFailTheirPage) {
    for (int components : {256, 32, 8}) {
        const Outcome o = read(hostileJpxDocument(components));
        EXPECT_TRUE(o.failed) << components;
    }
}

TEST(PdfHostileInputs, PathsAndClipsPastTheBudgetLetTheCheckGoOn) {
    struct Case {
        const char* name;
        QByteArray pdf;
    } cases[] = {
        {"filled path", hostilePathDocument(100000, "f")},
        {"stroked path", hostilePathDocument(100000, "S")},
        {"clip path", hostilePathDocument(100000, "W n")},
        {"nested clip rectangles", hostileClipRectsDocument(40000)},
    };
    for (const Case& c : cases) {
        const Outcome o = read(c.pdf);
        EXPECT_FALSE(o.failed) << c.name;
        EXPECT_EQ(o.pages, 1) << c.name;
    }
}

// A path within the budget is kept point for point; one that takes the page past it is kept as its
// box, filled, whatever it was painted with.
TEST(PdfHostileInputs, PathPastTheBudgetBecomesItsFilledBox) {
    PageRun small(hostilePathContent(1000, "S"));
    ASSERT_EQ(small.reader.paintedPaths().size(), 1u);
    EXPECT_EQ(small.reader.paintedPaths().front().pointCount(), 1001);
    EXPECT_EQ(small.reader.paintedPaths().front().Flags & kPathFilled, 0u);

    for (const char* paint : {"S", "f"}) {
        PageRun large(hostilePathContent(100000, paint));
        ASSERT_EQ(large.reader.paintedPaths().size(), 1u) << paint;
        const TPdfPath& box = large.reader.paintedPaths().front();
        EXPECT_EQ(box.pointCount(), 5) << paint;
        EXPECT_NE(box.Flags & kPathFilled, 0u) << paint;
        EXPECT_FLOAT_EQ(box.Box[0], 0) << paint;
        EXPECT_FLOAT_EQ(box.Box[1], 100) << paint;
        EXPECT_FLOAT_EQ(box.Box[2], 589) << paint;
        EXPECT_FLOAT_EQ(box.Box[3], 700) << paint;
    }
}

// Clips in force are intersected again at every change: past the budget a clip changes nothing,
// however many follow, and the device is told of no change.
TEST(PdfHostileInputs, ClipsPastTheBudgetChangeNothing) {
    PageRun few(hostileClipRectsContent(10));
    EXPECT_EQ(few.reader.state().ClipPaths.size(), 10);

    PageRun many(hostileClipRectsContent(40000));
    EXPECT_GT(many.reader.pathWork(), kMaxPathWorkPerPage);
    // Spent long before the last: with 2,000 rectangles in force an intersection takes part of
    // more points than the clipper is given.
    EXPECT_LT(many.reader.state().ClipPaths.size(), 2001);
    EXPECT_GT(many.reader.state().ClipPaths.size(), 100);
    // Rectangles from (0..6, 0..4) to 400 x 500 beyond: what they share.
    const TPdfPath& clip = many.reader.state().ClipPath;
    EXPECT_FLOAT_EQ(clip.Box[0], 6);
    EXPECT_FLOAT_EQ(clip.Box[1], 4);
    EXPECT_FLOAT_EQ(clip.Box[2], 400);
    EXPECT_FLOAT_EQ(clip.Box[3], 500);

    // A clip of more points than the device is given spends the budget by itself, however short
    // its segments; and a clip of fewer stays the clip in force when a second one would make an
    // intersection of too many points.
    PageRun dense(hostilePathContent(5000, "W n"));
    EXPECT_GT(dense.reader.pathWork(), kMaxPathWorkPerPage);
    EXPECT_TRUE(dense.reader.state().ClipPaths.isEmpty());
    PageRun cut(hostilePathContent(4090, "W n") + "0 0 300 300 re W n\n");
    EXPECT_GT(cut.reader.pathWork(), kMaxPathWorkPerPage);
    ASSERT_EQ(cut.reader.state().ClipPaths.size(), 1);
    EXPECT_GT(cut.reader.state().ClipPath.pointCount(), 4090);
    EXPECT_FLOAT_EQ(cut.reader.state().ClipPath.Box[3], 700);
}

// The budget is for hostile pages only: no page of a real work comes near it, so that no check of
// one changes. The busiest page is named in the test's output.
TEST(PdfHostileInputs, NoCorpusPageComesNearThePathBudget) {
    const QDir dir(QStringLiteral(NORVELK_SHARED_DIR "/corpus/pdf"));
    const QStringList files = dir.entryList({"*.pdf"}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        GTEST_SKIP() << "no corpus";
    class Meter : public TPdfContentReader {
      public:
        void readPage(TPdfDocument& doc, const PDF_PAGE_SETUP& page) override {
            TPdfContentReader::readPage(doc, page);
            if (pathWork() > most) {
                most = pathWork();
                mostPage = page.PageNumber;
            }
        }
        int64_t most = 0;
        int mostPage = 0;
    };
    int64_t most = 0;
    QString busiest;
    for (const QString& name : files) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        DOC_PROPS props;
        TPdfDocument doc(props);
        Meter meter;
        doc.setPageReader(&meter);
        doc.LoadBytes(file.readAll());
        // A tenth of the budget is the margin a real page keeps.
        EXPECT_LT(meter.most, kMaxPathWorkPerPage / 10) << name.toStdString() << " page " << meter.mostPage;
        if (meter.most > most) {
            most = meter.most;
            busiest = name + QStringLiteral(" page ") + QString::number(meter.mostPage);
        }
    }
    std::printf("busiest corpus page: %s, path work %lld of %lld\n", qPrintable(busiest),
                static_cast<long long>(most), static_cast<long long>(kMaxPathWorkPerPage));
}

TEST(PdfHostileInputs, StringLongerThanAPageOfTextIsRefused) {
    EXPECT_TRUE(read(hostileStringDocument(kMaxContentOperandBytes + 1)).failed);
    EXPECT_FALSE(read(hostileStringDocument(100000)).failed);
}

} // namespace
} // namespace norvelk::pdf
