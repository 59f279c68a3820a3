// The places on every document of the shared corpus: every counter with a sample has a place (or
// says it speaks of the whole work), every quote of a Word paragraph is in that paragraph of its
// part's raw XML, every quote of a PDF page is in poppler's text of that page, and every page a
// PDF sample names is a place. Skipped when the corpus is absent.
#include "check/check_run.h"
#include "word/package/zip.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace norvelk;

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

QString corpusDir() {
    return QStringLiteral(NORVELK_SHARED_DIR "/corpus");
}

// Text compared "white space aside": compatibility forms folded (ligatures), ё read as е as the
// paragraph list writes it, no white space at all, and no hyphens: poppler joins a word broken
// at a line's end, the quote of that line keeps its hyphen.
QString comparable(const QString& text) {
    QString s = text.normalized(QString::NormalizationForm_KC);
    s.replace(QChar(0x0451), QChar(0x0435)).replace(QChar(0x0401), QChar(0x0415));
    s.remove(QRegularExpression(u("[\\s\\x{00AD}\\x{2010}\\x{2011}-]+")));
    return s;
}

// The words of a quote (runs of three or more letters or digits).
QStringList quoteWords(const QString& text) {
    QStringList words;
    for (auto m = QRegularExpression(u("[\\p{L}\\p{N}]{3,}")).globalMatch(text); m.hasNext();)
        words << comparable(m.next().captured());
    return words;
}

// The text of the paragraph whose "<w:p" (or "<a:p") starts at `offset` of the part: its w:t and
// a:t elements up to the matching end tag, nested paragraphs (text boxes) included.
QString paragraphTextAt(const QByteArray& xml, qsizetype offset) {
    const bool dml = xml.mid(offset, 4) == "<a:p";
    const QByteArray open = dml ? "<a:p" : "<w:p", close = dml ? "</a:p>" : "</w:p>";
    const QByteArray textOpen = dml ? "<a:t" : "<w:t", textClose = dml ? "</a:t>" : "</w:t>";
    QByteArray text;
    int depth = 0;
    for (qsizetype i = offset; i < xml.size();) {
        const qsizetype lt = xml.indexOf('<', i);
        if (lt < 0)
            break;
        const qsizetype gt = xml.indexOf('>', lt);
        if (gt < 0)
            break;
        const QByteArray tag = xml.mid(lt, gt - lt + 1);
        const char after = tag.size() > 4 ? tag[4] : '\0';
        if (tag.startsWith(open) && (after == '>' || after == ' ' || after == '/')) {
            if (!tag.endsWith("/>"))
                ++depth;
            else if (depth == 0)
                break;
        } else if (tag == close) {
            if (--depth <= 0)
                break;
        } else if (tag.startsWith(textOpen) && (after == '>' || after == ' ') && !tag.endsWith("/>")) {
            const qsizetype end = xml.indexOf(textClose, gt);
            if (end < 0)
                break;
            text += xml.mid(gt + 1, end - gt - 1);
            i = end;
            continue;
        }
        i = gt + 1;
    }
    QString s = QString::fromUtf8(text);
    s.replace(u("&lt;"), u("<"))
        .replace(u("&gt;"), u(">"))
        .replace(u("&quot;"), u("\""))
        .replace(u("&apos;"), u("'"));
    return s.replace(u("&amp;"), u("&"));
}

// The text of each page by poppler, in page order.
QStringList pdfPageTexts(const QString& path) {
    const QString pdftotext = QStandardPaths::findExecutable(u("pdftotext"));
    if (pdftotext.isEmpty())
        return {};
    QProcess p;
    p.start(pdftotext, {u("-enc"), u("UTF-8"), path, u("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    // Pages end in a form feed, as `-f N -l N` would give them one at a time.
    return QString::fromUtf8(p.readAllStandardOutput()).split(QChar(0x0C));
}

CheckOutcome check(const QString& path) {
    static const QStringList titleWords = [] {
        QStringList words;
        loadTitleWords(words);
        return words;
    }();
    CheckInput input;
    input.path = path;
    input.kind = WorkKind::Bak;
    input.titleWords = titleWords;
    return runCheck(input, defaultStages());
}

// Every counter with a sample has a place or the document scope.
void expectSampledCountersPlaced(const QString& name, const CheckOutcome& out) {
    for (int i = 0; i < kCounterCount; ++i) {
        if (!out.props.sample(i).isEmpty()) {
            EXPECT_FALSE(out.props.places[size_t(i)].empty()) << name.toStdString() << " " << counterName(i);
        }
    }
}

// Every place the outcome records: the counters' and the numbered remarks'.
std::vector<const Place*> allPlaces(const CheckOutcome& out) {
    std::vector<const Place*> places;
    for (const PlaceList& list : out.props.places)
        for (const Place& p : list)
            places.push_back(&p);
    for (const RemarkPlaces& r : out.remarkPlaces)
        for (const Place& p : r.places)
            places.push_back(&p);
    return places;
}

TEST(PlacesOnCorpus, WordQuotesAreInTheirParagraphs) {
    const QDir dir(corpusDir() + u("/docx"));
    const QStringList files = dir.entryList({u("*.docx")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        GTEST_SKIP() << "no corpus at " << dir.path().toStdString();
    int quotes = 0, fromLabels = 0;
    for (const QString& name : files) {
        const CheckOutcome out = check(dir.filePath(name));
        if (out.kind == CheckOutcome::Kind::Message)
            continue;
        expectSampledCountersPlaced(name, out);
        word::TMyDeZip zip;
        ASSERT_TRUE(zip.open(dir.filePath(name))) << name.toStdString();
        std::map<QString, QByteArray> parts;
        for (const Place* p : allPlaces(out)) {
            if (p->offset < 0)
                continue;
            auto it = parts.find(p->part);
            if (it == parts.end()) {
                QByteArray bytes;
                zip.extract(QString(p->part).replace(u'/', u'\\'), bytes);
                it = parts.emplace(p->part, bytes).first;
            }
            const QByteArray& xml = it->second;
            ASSERT_LT(p->offset, xml.size()) << name.toStdString() << " " << p->part.toStdString();
            const QByteArray at = xml.mid(p->offset, 5);
            EXPECT_TRUE(at == "<w:p>" || at == "<w:p " || at == "<w:p/" || at.startsWith("<a:p"))
                << name.toStdString() << " " << p->part.toStdString() << " @" << p->offset;
            if (p->quote.isEmpty())
                continue;
            ++quotes;
            const QString quote = comparable(p->quote);
            if (comparable(paragraphTextAt(xml, qsizetype(p->offset))).contains(quote))
                continue;
            // A numbered paragraph's label is the reader's text, not the part's: the quote is then
            // in the paragraph list's text read from that paragraph.
            QString read;
            for (const Paragraph& e : out.paragraphs.items())
                if (e.origin.paragraph == p->paragraph && e.origin.part == p->part)
                    read += e.text;
            const bool labelled = comparable(read).contains(quote);
            EXPECT_TRUE(labelled) << name.toStdString() << " paragraph " << p->paragraph << ": "
                                  << p->quote.toStdString() << " | "
                                  << paragraphTextAt(xml, qsizetype(p->offset)).toStdString();
            fromLabels += labelled;
        }
    }
    std::printf(
        "%d Word quotes, %d of them only in the text read from the paragraph (numbering labels, fields)\n",
        quotes, fromLabels);
}

TEST(PlacesOnCorpus, PdfQuotesAreOnTheirPagesAndSampledPagesArePlaces) {
    const QDir dir(corpusDir() + u("/pdf"));
    const QStringList files = dir.entryList({u("*.pdf")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        GTEST_SKIP() << "no corpus at " << dir.path().toStdString();
    if (QStandardPaths::findExecutable(u("pdftotext")).isEmpty())
        GTEST_SKIP() << "no pdftotext";
    const QRegularExpression pageInSample(u("Стр\\. (\\d+)"));
    int quotes = 0, reordered = 0;
    for (const QString& name : files) {
        const CheckOutcome out = check(dir.filePath(name));
        if (out.kind == CheckOutcome::Kind::Message)
            continue;
        expectSampledCountersPlaced(name, out);
        for (int i = 0; i < kCounterCount; ++i) {
            std::set<int> placed;
            for (const Place& p : out.props.places[size_t(i)])
                placed.insert(p.page);
            for (auto m = pageInSample.globalMatch(out.props.sample(i)); m.hasNext();) {
                const int page = m.next().captured(1).toInt();
                EXPECT_TRUE(placed.count(page))
                    << name.toStdString() << " " << counterName(i) << " page " << page;
            }
        }
        QStringList pages;
        for (const Place* p : allPlaces(out)) {
            if (p->quote.isEmpty() || p->page < 1)
                continue;
            if (pages.isEmpty())
                pages = pdfPageTexts(dir.filePath(name));
            ASSERT_LE(p->page, pages.size()) << name.toStdString();
            ++quotes;
            const QString page = comparable(pages[p->page - 1]);
            if (page.contains(comparable(p->quote)))
                continue;
            // Poppler reads some lines in another order (a footnote mark, the letters of a formula,
            // a contents line's page number set apart): each word of the quote is then on the page.
            const QStringList words = quoteWords(p->quote);
            const bool wordwise = std::all_of(words.begin(), words.end(),
                                              [&page](const QString& w) { return page.contains(w); });
            EXPECT_TRUE(wordwise) << name.toStdString() << " page " << p->page << ": "
                                  << p->quote.toStdString();
            reordered += wordwise;
        }
    }
    std::printf("%d PDF quotes, %d of them in another order on the page\n", quotes, reordered);
}

} // namespace
