/*
 * Turns a CheckOutcome into the two forms the command line prints: indented text lines and one
 * JSON object. Both outcomeJson and outcomeTextLines go through placeJson and placeText for every
 * place, so a place reads the same in either output. The unnamed-namespace helpers map enums to
 * fixed lower-case names and flatten the run record. Every function here reads only its arguments
 * and builds a fresh value.
 */
#include "check/outcome_report.h"

#include <QJsonArray>

#include <cmath>

namespace norvelk {

namespace {

// Message and any value outside the three enumerators leave the switch and end as "message", so
// every path returns a name.
QString outcomeName(CheckOutcome::Kind kind) {
    switch (kind) {
    case CheckOutcome::Kind::Clean:
        return QStringLiteral("clean");
    case CheckOutcome::Kind::Remarks:
        return QStringLiteral("remarks");
    case CheckOutcome::Kind::Message:
        break;
    }
    return QStringLiteral("message");
}

// Only Error maps to "error"; Information and anything else give "information".
QString iconName(MessageIcon icon) {
    return icon == MessageIcon::Error ? QStringLiteral("error") : QStringLiteral("information");
}

// Copies each field of the run record under its own member name, with no renaming or filtering.
QJsonObject testDataJson(const DOC_TEST_DATA& d) {
    QJsonObject o;
    o[QStringLiteral("posReferat")] = d.posReferat;
    o[QStringLiteral("posSynopsis")] = d.posSynopsis;
    o[QStringLiteral("posAnnotation")] = d.posAnnotation;
    o[QStringLiteral("posAbstract")] = d.posAbstract;
    o[QStringLiteral("posAbstractStart")] = d.posAbstractStart;
    o[QStringLiteral("posContents")] = d.posContents;
    o[QStringLiteral("posNormRefs")] = d.posNormRefs;
    o[QStringLiteral("posDefinitions")] = d.posDefinitions;
    o[QStringLiteral("posAbbreviations")] = d.posAbbreviations;
    o[QStringLiteral("posIntroduction")] = d.posIntroduction;
    o[QStringLiteral("posMainPart")] = d.posMainPart;
    o[QStringLiteral("posConclusion")] = d.posConclusion;
    o[QStringLiteral("posSources")] = d.posSources;
    o[QStringLiteral("posAppendixA")] = d.posAppendixA;
    o[QStringLiteral("posFirstAppendix")] = d.posFirstAppendix;
    o[QStringLiteral("fileName")] = d.fileName;
    o[QStringLiteral("fileExt")] = d.fileExt;
    o[QStringLiteral("kindCode")] = d.kindCode;
    o[QStringLiteral("workAbbrev")] = d.workAbbrev;
    o[QStringLiteral("levelCode")] = d.levelCode;
    o[QStringLiteral("sourceEntriesNotBibliographic")] = d.sourceEntriesNotBibliographic;
    o[QStringLiteral("citationCount")] = d.citationCount;
    o[QStringLiteral("wordsChecked")] = d.wordsChecked;
    o[QStringLiteral("unknownWords")] = d.unknownWords;
    o[QStringLiteral("longWordsLength")] = d.longWordsLength;
    o[QStringLiteral("highestContentsPage")] = d.highestContentsPage;
    o[QStringLiteral("appendixPage")] = d.appendixPage;
    o[QStringLiteral("bodyChars")] = d.bodyChars;
    o[QStringLiteral("bodyLetters")] = d.bodyLetters;
    o[QStringLiteral("longWordFactor")] = d.longWordFactor;
    o[QStringLiteral("unknownScore")] = d.unknownScore;
    o[QStringLiteral("denseWindowSum")] = d.denseWindowSum;
    o[QStringLiteral("denseWindowMean")] = d.denseWindowMean;
    o[QStringLiteral("densePercent")] = d.densePercent;
    return o;
}

// As in outcomeName, document scope and any value outside the enumerators fall through to
// "document".
QString scopeName(PlaceScope scope) {
    switch (scope) {
    case PlaceScope::paragraph:
        return QStringLiteral("paragraph");
    case PlaceScope::line:
        return QStringLiteral("line");
    case PlaceScope::section:
        return QStringLiteral("section");
    case PlaceScope::page:
        return QStringLiteral("page");
    case PlaceScope::document:
        break;
    }
    return QStringLiteral("document");
}

// Box coordinates to a hundredth of a point: finer is noise of the glyph metrics.
double roundedPoint(double v) {
    // Example: 123.456 gives 12345.6, which rounds to 12346 and divides back to 123.46.
    return std::round(v * 100.0) / 100.0;
}

// Keeps the list's order, one placeJson object per place.
QJsonArray placesJson(const PlaceList& places) {
    QJsonArray a;
    for (const Place& p : places)
        a.append(placeJson(p));
    return a;
}

// Heading and quote texts are wrapped in these marks by placeText.
QString guillemets(const QString& text) {
    return QStringLiteral("«") + text + QStringLiteral("»");
}

// Matches part names such as "word/header2.xml", so placeText can name the header instead of a
// paragraph number.
bool isHeaderPart(const QString& part) {
    return part.startsWith(QLatin1String("word/header"));
}

bool isFooterPart(const QString& part) {
    return part.startsWith(QLatin1String("word/footer"));
}

} // namespace

// A document-scope place carries only its scope. For other scopes each field is written only when
// set: paragraph, section and page above zero, offset zero or more, part, heading and quote
// non-empty, box only when hasBox. A missing key therefore means unset, never zero.
QJsonObject placeJson(const Place& p) {
    QJsonObject o;
    o[QStringLiteral("scope")] = scopeName(p.scope);
    if (p.scope == PlaceScope::document)
        return o;
    if (p.paragraph > 0)
        o[QStringLiteral("paragraph")] = p.paragraph;
    if (!p.part.isEmpty())
        o[QStringLiteral("part")] = p.part;
    if (p.offset >= 0)
        o[QStringLiteral("offset")] = static_cast<qint64>(p.offset);
    if (p.section > 0)
        o[QStringLiteral("section")] = p.section;
    if (p.page > 0)
        o[QStringLiteral("page")] = p.page;
    if (p.hasBox)
        o[QStringLiteral("box")] = QJsonArray{roundedPoint(p.box.left), roundedPoint(p.box.bottom),
                                              roundedPoint(p.box.right), roundedPoint(p.box.top)};
    if (!p.heading.isEmpty())
        o[QStringLiteral("heading")] = p.heading;
    if (!p.quote.isEmpty())
        o[QStringLiteral("quote")] = p.quote;
    return o;
}

// Builds "where" from the scope, then appends the heading and the quote. Example: a line place on
// page 4 with heading "2.1 Структура" and quote "текст" gives "стр. 4, «2.1 Структура»: «текст»".
// Line and page scopes both print only the page number.
QString placeText(const Place& p) {
    QString where;
    switch (p.scope) {
    case PlaceScope::document:
        return QStringLiteral("весь документ");
    case PlaceScope::paragraph:
        // A paragraph in a header or footer part is named by that part, e.g. "верхний колонтитул
        // (word/header2.xml)".
        if (isHeaderPart(p.part))
            where = QStringLiteral("верхний колонтитул (") + p.part + QLatin1Char(')');
        else if (isFooterPart(p.part))
            where = QStringLiteral("нижний колонтитул (") + p.part + QLatin1Char(')');
        else
            where = QStringLiteral("абзац ") + QString::number(p.paragraph);
        break;
    case PlaceScope::section:
        where = QStringLiteral("раздел документа ") + QString::number(p.section);
        // A section place names its first paragraph only when that paragraph is known, i.e. above
        // zero.
        if (p.paragraph > 0)
            where += QStringLiteral(", с абзаца ") + QString::number(p.paragraph);
        break;
    case PlaceScope::line:
    case PlaceScope::page:
        where = QStringLiteral("стр. ") + QString::number(p.page);
        break;
    }
    // Paragraph scope introduces the heading with ", раздел "; the other scopes with a bare comma.
    if (!p.heading.isEmpty())
        where += (p.scope == PlaceScope::paragraph ? QStringLiteral(", раздел ") : QStringLiteral(", ")) +
                 guillemets(p.heading);
    if (!p.quote.isEmpty())
        where += QStringLiteral(": ") + guillemets(p.quote);
    return where;
}

// The top-level keys are file, kind, outcome, aborted, memo, remarks, counters, the record's size
// and state flags, testData, unknownWords, and "message" and "paragraphs" only when they apply.
QJsonObject outcomeJson(const QString& file, const QString& kind, const CheckOutcome& out,
                        bool withParagraphs) {
    QJsonObject o;
    o[QStringLiteral("file")] = file;
    o[QStringLiteral("kind")] = kind;
    o[QStringLiteral("outcome")] = outcomeName(out.kind);
    o[QStringLiteral("aborted")] = out.aborted;
    o[QStringLiteral("memo")] = QJsonArray::fromStringList(out.memo);
    // The memo's numbered remarks with what each was made from and where it applies.
    QJsonArray remarks;
    for (const RemarkPlaces& r : out.remarkPlaces) {
        QJsonObject e;
        e[QStringLiteral("number")] = r.number;
        e[QStringLiteral("text")] = r.text;
        e[QStringLiteral("stars")] = r.stars;
        QJsonArray names;
        // Each counter index a remark was made from is given by its counterName, not its number.
        for (int c : r.counters)
            names.append(QString::fromLatin1(counterName(c)));
        e[QStringLiteral("counters")] = names;
        // Each place also as the text output words it, so that a page shows it without wording it anew.
        QJsonArray places;
        for (const Place& p : r.places) {
            QJsonObject place = placeJson(p);
            place[QStringLiteral("text")] = placeText(p);
            places.append(place);
        }
        e[QStringLiteral("places")] = places;
        // A document-wide remark is marked with "scope" alongside whatever places it also lists.
        if (r.documentWide)
            e[QStringLiteral("scope")] = QStringLiteral("document");
        remarks.append(e);
    }
    o[QStringLiteral("remarks")] = remarks;
    // A message box puts its own icon and text here. Otherwise a stage's error goes here under the
    // error icon. With a box, any stageError is absent from this object.
    if (out.kind == CheckOutcome::Kind::Message || !out.stageError.isEmpty()) {
        QJsonObject m;
        const bool box = out.kind == CheckOutcome::Kind::Message;
        m[QStringLiteral("icon")] = iconName(box ? out.icon : MessageIcon::Error);
        m[QStringLiteral("text")] = box ? out.message : out.stageError;
        o[QStringLiteral("message")] = m;
    }
    QJsonObject counters;
    // Indices with an empty counterName are skipped. Each other counter gives its value, sample
    // and places, keyed by name.
    for (int i = 0; i < kCounterCount; ++i) {
        const QString name = QString::fromLatin1(counterName(i));
        if (name.isEmpty())
            continue;
        QJsonObject c;
        c[QStringLiteral("value")] = out.props.counters[static_cast<size_t>(i)];
        c[QStringLiteral("sample")] = out.props.sample(i);
        c[QStringLiteral("places")] = placesJson(out.props.places[static_cast<size_t>(i)]);
        counters[name] = c;
    }
    o[QStringLiteral("counters")] = counters;
    // Converted to double explicitly, the numeric form a QJsonValue takes here.
    o[QStringLiteral("floatingShapesSize")] = double(out.props.floatingShapesSize);
    o[QStringLiteral("floatingPicturesSize")] = double(out.props.floatingPicturesSize);
    o[QStringLiteral("parseFailed")] = out.props.parseFailed;
    o[QStringLiteral("documentProtected")] = out.props.documentProtected;
    // Nested, because "unknownWords" names both the count and the list.
    o[QStringLiteral("testData")] = testDataJson(out.testData);
    QJsonArray unknown;
    for (const WordCount& w : out.unknownWords) {
        QJsonObject e;
        e[QStringLiteral("word")] = w.word;
        e[QStringLiteral("count")] = w.count;
        unknown.append(e);
    }
    o[QStringLiteral("unknownWords")] = unknown;
    // The paragraph list is large, so it is written only on request, each entry as its flags
    // number and text.
    if (withParagraphs) {
        QJsonArray paragraphs;
        for (const Paragraph& p : out.paragraphs.items()) {
            QJsonObject e;
            e[QStringLiteral("flags")] = p.flags;
            e[QStringLiteral("text")] = p.text;
            paragraphs.append(e);
        }
        o[QStringLiteral("paragraphs")] = paragraphs;
    }
    return o;
}

// Order of lines: the paragraph dump, then the stage's error, then either the message line or the
// memo.
QStringList outcomeTextLines(const CheckOutcome& out, bool withParagraphs, bool withPlaces) {
    QStringList lines;
    if (withParagraphs)
        for (const Paragraph& p : out.paragraphs.items())
            lines << QString::number(p.flags) + QLatin1Char('\t') + p.text;
    if (!out.stageError.isEmpty())
        lines << QStringLiteral("error: ") + out.stageError;
    // A message box replaces the memo entirely; no memo line is printed with it.
    if (out.kind == CheckOutcome::Kind::Message)
        lines << (out.icon == MessageIcon::Error ? QStringLiteral("error: ") : QStringLiteral("info: ")) +
                     out.message;
    else if (!withPlaces)
        lines << out.memo;
    else
        for (qsizetype i = 0; i < out.memo.size(); ++i) {
            lines << out.memo[i];
            // The memo's first line names the file; the numbered remarks follow it.
            const qsizetype r = i - 1;
            if (r < 0 || r >= qsizetype(out.remarkPlaces.size()))
                continue;
            const RemarkPlaces& remark = out.remarkPlaces[size_t(r)];
            // A document-wide remark first gets the text of a default-constructed Place, then one
            // indented line for each of its listed places.
            if (remark.documentWide)
                lines << QStringLiteral("    ") + placeText(Place{});
            for (const Place& p : remark.places)
                lines << QStringLiteral("    ") + placeText(p);
        }
    return lines;
}

} // namespace norvelk
