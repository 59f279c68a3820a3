// The Word reader's entry: the file, the package parts in their order, the two passes over the
// body, and the clean-up of the paragraph list after a good load.
#include "word/model/word_document.h"

#include "records/errors.h"
#include "records/limits.h"
#include "rules/text_helpers.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace norvelk::word {

namespace {

// A superscript or subscript stretch with no word longer than this is a reference mark or a
// formula index, not text.
constexpr int kMaxMarkLetters = 6;

int longestLetterRun(QStringView s) {
    int best = 0, run = 0;
    for (QChar c : s) {
        run = c.isLetter() ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// The whole text read as a decimal integer (leading blanks allowed), 0 when it is none.
long long integerValue(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' '))
        ++i;
    bool ok = false;
    const long long v = QStringView(text).mid(i).toLongLong(&ok);
    return ok ? v : 0;
}

} // namespace

void TWordDocument::loadWordDocument(const QString& path) {
    props.reset();
    if (path.isEmpty())
        throw NorvelkError(QStringLiteral("Задайте значения всем параметрам."));
    fileName = path;
    QFile file(path);
    // Only a regular file of a work's size is read: a pipe blocks its open for ever, a device never
    // ends (the check run refuses both with its own message before any reader is made).
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > limits::maxDocumentFileBytes || !file.open(QIODevice::ReadOnly) ||
        file.size() > limits::maxDocumentFileBytes) {
        props.parseFailed = true;
        return;
    }
    QByteArray bytes;
    try {
        bytes = file.readAll();
    } catch (const std::bad_alloc&) {
        props.parseFailed = true;
        return;
    }
    if (bytes.size() != file.size()) {
        props.parseFailed = true;
        return;
    }
    file.close();
    loadWordBuffer(std::move(bytes));
}

void TWordDocument::loadWordBuffer(QByteArray bytes) {
    props.reset();
    mathDepth = 0;
    scriptSpans.clear();
    mainTextStarted = false;
    exactRow = false;
    rowText.clear();
    resetPartBudget();
    try {
        if (!zip.openBuffer(std::move(bytes))) {
            props.parseFailed = true;
        } else {
            paragraphs.clear();
            paragraphs.add(QString());
            // A refused part may have been one whose absence a step forgives (a diagram): the
            // document was still larger than any work, and is not measured by halves.
            if (!loadPackage() || partsRefused())
                props.parseFailed = true;
        }
    } catch (...) {
        // Whatever the walk met (a range error, exhausted memory on a hostile part), the
        // document is reported as one that cannot be read.
        props.parseFailed = true;
    }
    // The parser's views pointed into a part that is gone.
    parser.reset("");
}

bool TWordDocument::loadPackage() {
    pictures.clear();
    picturePlaces.clear();
    textBoxes.clear();
    numbering.clear();
    rels.clear();
    sections.clear();
    headerFooters.clear();
    currentRels = &rels;
    resetWalkerState();
    paraOrigin = ParagraphOrigin{};
    paragraphOrdinal = 0;
    partName.clear();
    bodyParagraphs.clear();
    pendingPlaces.clear();
    diagramDepth = 0;
    textBoxStart = 0;
    tableStart = 0;
    textBoxChars = 0;
    textBoxOverflowChars = 0;
    fieldSeparators = 0;
    inHyperlink = false;
    pageColor.setRgb(255, 255, 255);
    gutterAtTop = false;
    evenAndOddHeaders = false;
    pageHasDrawing = false;
    // The theme table is process-wide: a document without a theme part must not
    // inherit the colours of the document checked before it.
    resetThemeColors();

    // The document's relationships name its header and footer parts: without them there is no
    // document to speak of.
    QByteArray relsXml;
    if (readPart(QStringLiteral("word\\_rels\\document.xml.rels"), relsXml) != PartStatus::Read ||
        !readRelationships(relsXml))
        return false;
    relsXml.clear();

    if (!loadTheme() || !loadStyles() || !loadSettings() || !analyseHeaderFooters() || !loadNumbering())
        return false;
    linkNumberingCopies();
    if (styles.empty())
        return false;

    QByteArray text;
    if (readPart(QStringLiteral("word\\document.xml"), text) != PartStatus::Read)
        return false;

    attrStack.clear();
    attrStack.frame(0) = styles.front().attr;

    parser.reset(text);
    readSections();
    countHeaderFooters();

    parser.reset(text);
    while (parser.next()) {
        if (!parser.isStart())
            continue;
        const std::string_view n = parser.name();
        if (n == "w:document")
            walkDocument();
        else if (n == "a:p")
            walkParagraph();
        else
            walkBodyChild();
    }
    if (parser.openCount() != 0)
        return false;

    resolvePlaces();
    fieldSeparators = std::max(fieldSeparators, 0);
    // Field codes split over several runs can give more separators than fields.
    props[unfinishedComplexFields] = std::max(props[complexFields] - fieldSeparators, 0);
    return true;
}

void TWordDocument::cleanUpParagraphs() {
    for (std::size_t k = scriptSpans.size(); k-- > 0;) {
        WORD_DEL_DATA& span = scriptSpans[k];
        if (span.line < 0 || span.line >= paragraphs.count())
            continue;
        QString& text = paragraphs.text(span.line);
        if (text.isEmpty() || integerValue(text) != 0)
            continue;
        QString reduced = text;
        stripFormulas(reduced);
        if (reduced.size() <= kMaxMarkLetters) {
            text.clear();
            continue;
        }
        int from = span.from, to = span.to;
        if (from <= 0 || to <= 0 || from > text.size() || to > text.size())
            continue;
        while (from > 0 && text[from - 1] != QLatin1Char(' '))
            --from;
        while (to > from && text[to - 1] == QLatin1Char(' '))
            --to;
        if (to <= from || longestLetterRun(QStringView(text).mid(from, to - from)) > kMaxMarkLetters)
            continue;
        text.remove(from, to - from);
        // Earlier spans of the paragraph point into text that is gone or has moved.
        for (std::size_t j = 0; j < k; ++j) {
            WORD_DEL_DATA& e = scriptSpans[j];
            if (e.line != span.line)
                continue;
            if (e.from >= from && e.to <= to)
                e.line = -1;
            else if (e.from < from && e.to > from)
                e.to = from;
        }
    }
    scriptSpans.clear();
    dropFormulaParagraphs(paragraphs);
    normaliseParagraphs(paragraphs);
}

} // namespace norvelk::word
