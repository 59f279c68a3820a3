// norvelk-pdfpage FILE.pdf PAGE OUT.png [LEVEL]
// norvelk-pdfpage FILE.pdf all
//
// Runs the content interpreter and the page data on one page of a document, as the reader's page
// loop does, and writes the page raster as PNG with the text lines outlined in blue, the cells of
// ruled tables in red and the framed areas in green. The lines are printed as well, one a line:
// the paragraph flags, the line's group and its text. For checking the cell search by eye.
//
// With "all" every page is read and one summary line per page printed, with the time the whole
// document took, to see where a slow document spends it.
#include "pdf/content/content_interpreter.h"
#include "pdf/layout/page_data.h"
#include "pdf/syntax/pdf_document.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <exception>

using namespace norvelk;
using namespace norvelk::pdf;

namespace {

class OnePage : public TPdfPageReader {
  public:
    OnePage(int pageNo, DOC_PROPS& props, ParagraphList& paragraphs) : pageNo_(pageNo), page(props, paragraphs) {}

    void readPage(TPdfDocument& doc, const PDF_PAGE_SETUP& setup) override {
        if (pageNo_ > 0 && setup.PageNumber != pageNo_)
            return;
        QElapsedTimer timer;
        timer.start();
        page.ReadPage(interpreter, doc, doc.LevelCode, setup);
        if (!page.BuildLines(-1))
            page.BuildLines(0);
        found = true;
        if (pageNo_ == 0) {
            // Framed lines, and whether a frame covers most of the page (a page clip or a sheet
            // border round framed boxes makes the text inside it framed).
            int framed = 0;
            for (const PDF_TEXT_LINE& line : page.Lines)
                framed += (line.TableKind & kParaFramed) ? 1 : 0;
            bool pageFrame = false;
            for (const auto& group : page.Frames)
                for (const PDF_RECT& r : group)
                    pageFrame |= (r.Right - r.Left) * (r.Top - r.Bottom) > 0.8f * page.Width * page.Height;
            std::printf("page %d: %zu glyphs, %zu paths, %zu tables, %zu frames%s, %zu lines (%d framed), %.1f ms\n",
                        setup.PageNumber, page.Glyphs.size(), page.PaintedPaths.size(), page.Tables.size(),
                        page.Frames.size(), pageFrame ? " (one covers the page)" : "", page.Lines.size(), framed,
                        timer.nsecsElapsed() / 1e6);
        }
    }

    const int pageNo_;
    TPdfPageData page;
    TPdfContentReader interpreter;
    bool found = false;
};

QRectF PixelRect(const TPdfPageData& page, float left, float bottom, float right, float top) {
    const float x0 = left - page.MediaBox[0], x1 = right - page.MediaBox[0];
    const float y0 = page.Height - (top - page.MediaBox[1]), y1 = page.Height - (bottom - page.MediaBox[1]);
    return QRectF(QPointF(x0, y0), QPointF(x1, y1)).normalized();
}

} // namespace

int main(int argc, char** argv) {
    const bool all = argc == 3 && QByteArray(argv[2]) == "all";
    if (argc < 4 && !all) {
        std::fprintf(stderr, "usage: norvelk-pdfpage FILE.pdf PAGE OUT.png [LEVEL]\n       norvelk-pdfpage FILE.pdf all\n");
        return 3;
    }
    bool ok = all;
    const int pageNo = all ? 0 : QString::fromLocal8Bit(argv[2]).toInt(&ok);
    if (!ok || (!all && pageNo < 1)) {
        std::fprintf(stderr, "PAGE must be a page number from 1\n");
        return 3;
    }
    DOC_PROPS props;
    ParagraphList paragraphs;
    OnePage reader(pageNo, props, paragraphs);
    TPdfDocument doc(props);
    doc.LevelCode = argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt() : 0;
    doc.setPageReader(&reader);
    QElapsedTimer timer;
    timer.start();
    doc.Load(QString::fromLocal8Bit(argv[1]));
    if (all) {
        std::printf("%d pages in %.1f ms%s\n", doc.pageCount(), timer.nsecsElapsed() / 1e6,
                    props.parseFailed ? ", the load failed" : "");
        return props.parseFailed ? 2 : 0;
    }
    if (props.parseFailed || props.documentProtected || !reader.found) {
        std::fprintf(stderr, "page %d was not read%s%s\n", pageNo, props.parseFailed ? " (the load failed)" : "",
                     props.documentProtected ? " (the document is protected)" : "");
        if (!reader.found)
            return 2;
    }
    const TPdfPageData& page = reader.page;
    if (page.Raster.isNull()) {
        std::fprintf(stderr, "the page has no raster (media box %g × %g)\n", page.Width, page.Height);
        return 2;
    }
    QImage out = page.Raster.convertToFormat(QImage::Format_RGB32);
    {
        QPainter p(&out);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(0, 160, 0), 1));
        for (const auto& group : page.Frames)
            for (const PDF_RECT& r : group)
                p.drawRect(PixelRect(page, r.Left, r.Bottom, r.Right, r.Top));
        p.setPen(QPen(QColor(220, 0, 0), 1));
        for (const auto& group : page.Tables)
            for (const PDF_RECT& r : group)
                p.drawRect(PixelRect(page, r.Left + 1, r.Bottom + 1, r.Right - 1, r.Top - 1));
        p.setPen(QPen(QColor(0, 0, 230), 1));
        for (const PDF_TEXT_LINE& line : page.Lines) {
            float box[4] = {3e30f, 3e30f, -3e30f, -3e30f};
            for (int32_t gi : line.GlyphIndexes) {
                const PDF_GLYPH& g = page.Glyphs[size_t(gi)];
                const float cx = g.Origin.x + 2 * (g.Center.x - g.Origin.x);
                const float cy = g.Origin.y + 2 * (g.Center.y - g.Origin.y);
                box[0] = std::min({box[0], g.Origin.x, cx});
                box[1] = std::min({box[1], g.Origin.y, cy});
                box[2] = std::max({box[2], g.Origin.x, cx});
                box[3] = std::max({box[3], g.Origin.y, cy});
            }
            if (box[0] <= box[2])
                p.drawRect(PixelRect(page, box[0], box[1], box[2], box[3]));
        }
    }
    if (!out.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 2;
    }
    std::printf("page %d: %.2f x %.2f, %zu glyphs, %zu painted paths, %zu tables, %zu frames, %zu lines\n", pageNo,
                page.Width, page.Height, page.Glyphs.size(), page.PaintedPaths.size(), page.Tables.size(),
                page.Frames.size(), page.Lines.size());
    for (const PDF_TEXT_LINE& line : page.Lines) {
        const QString text = line.ParaIndex >= 0 && line.ParaIndex < paragraphs.count() ? paragraphs.text(line.ParaIndex)
                                                                                          : QString();
        std::printf("%d\t%d\t%s\n", line.TableKind, line.LineGroup, text.toUtf8().constData());
    }
    return 0;
}
