#include "pdf/pdf_reader.h"

#include "pdf/content/content_interpreter.h"
#include "pdf/layout/layout_measures.h"
#include "pdf/layout/page_data.h"
#include "pdf/syntax/pdf_document.h"
#include "records/errors.h"

#include <chrono>
#include <utility>

namespace norvelk::pdf {

namespace {

const QString kProtectedMessage = QStringLiteral("Снимите защиту с документа.");

} // namespace

// Each page in turn: the page data is set up for the page's geometry and listens while the
// interpreter runs the content, then takes the page's glyphs and painted paths, finds its tables
// and frames, and the page's measures are taken. Only one page is held at a time; what outlives a
// page is in DOC_PROPS and the paragraph list.
class TPdfReader::PageLoop : public TPdfPageReader {
  public:
    PageLoop(DOC_PROPS& props, ParagraphList& paragraphs, TPdfReader& owner)
        : props_(props), paragraphs_(paragraphs), owner_(owner), page_(props, paragraphs) {}

    void readPage(TPdfDocument& doc, const PDF_PAGE_SETUP& setup) override {
        const auto start = std::chrono::steady_clock::now();
        page_.ReadPage(interpreter_, doc, doc.LevelCode, setup);
        AnalysePage(page_, props_, paragraphs_);
        ++owner_.pagesRead_;
        if (owner_.timePages_)
            owner_.pageSeconds_.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }

    void finishDocument(TPdfDocument& doc) override {
        interpreter_.finishDocument(doc);
        // The last page's raster, grid and glyphs are of no use once the pages are read.
        page_.Reset();
    }

  private:
    DOC_PROPS& props_;
    ParagraphList& paragraphs_;
    TPdfReader& owner_;
    TPdfContentReader interpreter_;
    TPdfPageData page_;
};

TPdfReader::TPdfReader() = default;

TPdfReader::~TPdfReader() = default;

template <typename LoadFn> void TPdfReader::loadWith(LoadFn&& loadDocument) {
    props_.reset();
    paragraphs_.clear();
    // The list starts with one empty entry, as the line builder's paragraph indexes expect; the
    // analysis drops it with every other empty entry.
    paragraphs_.add(QString());
    pagesRead_ = 0;
    pageSeconds_.clear();
    {
        // The document (the whole file and its expanded object streams) and the page loop live
        // only as long as the load: the analysis and the rules need the paragraph list alone.
        TPdfDocument doc(props_);
        doc.LevelCode = level();
        PageLoop pages(props_, paragraphs_, *this);
        doc.setPageReader(&pages);
        loadDocument(doc);
    }
    if (props_.documentProtected) {
        props_.parseFailed = true;
        throw NorvelkError(kProtectedMessage);
    }
}

void TPdfReader::load(const QString& path) {
    loadWith([&](TPdfDocument& doc) { doc.Load(path); });
}

void TPdfReader::loadBytes(QByteArray bytes) {
    loadWith([&](TPdfDocument& doc) { doc.LoadBytes(std::move(bytes)); });
}

void TPdfReader::analyse() {
    if (props_.parseFailed)
        return;
    AnalyseDocument(paragraphs_);
}

} // namespace norvelk::pdf
