/*
 * Parses and normalises the text forms that the structure rules compare, measure and classify. One
 * integer reader, which skips white space, takes a sign and saturates, serves leadingInteger
 * directly and, through scanNumberParts, the numbering levels of headings. measureRange goes
 * through entryAt, so a wrong index throws NorvelkError, and it measures each entry in its
 * collapsed form. isBibliographic squeezes out all white space and lower-cases the text, then asks
 * for one character from a fixed set and one marker from the list. The remark wrappers and
 * StructureRun::nextElementAfter are small helpers of the check's run.
 */
#include "records/errors.h"
#include "rules/structure_internal.h"

#include <QFileInfo>
#include <climits>

namespace norvelk::rules {

namespace {

bool isAsciiDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// The white space that the standard formatted-input conversions skip.
bool isCSpace(QChar c) {
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\n' || u == u'\v' || u == u'\f' || u == u'\r';
}

// Reads one integer as the standard conversions do (white space, optional sign,
// digits), saturating on overflow. False when no digit follows.
bool readInteger(const QString& t, qsizetype& pos, int& value) {
    // Works on a copy of the position, so `pos` moves only when a number was read; on failure it
    // stays where it was.
    qsizetype p = pos;
    while (p < t.size() && isCSpace(t.at(p)))
        ++p;
    bool negative = false;
    if (p < t.size() && (t.at(p) == QLatin1Char('+') || t.at(p) == QLatin1Char('-'))) {
        negative = t.at(p) == QLatin1Char('-');
        ++p;
    }
    // A sign or white space with no digit after it fails: for " -x" the result is false and
    // nothing is stored.
    if (p >= t.size() || !isAsciiDigit(t.at(p)))
        return false;
    long long v = 0;
    while (p < t.size() && isAsciiDigit(t.at(p))) {
        // Past INT_MAX the digits are still consumed but no longer added, so the long long never
        // overflows; "99999999999" clamps to INT_MAX, and "-99999999999" to INT_MIN.
        if (v <= INT_MAX)
            v = v * 10 + (t.at(p).unicode() - u'0');
        ++p;
    }
    if (negative)
        v = -v;
    value = static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
    pos = p;
    return true;
}

// Integers read with the pattern "%d.%d.%d.%d.%d": how many of them matched.
constexpr int kMaxNumberParts = 5;
int scanNumberParts(const QString& t, int (&values)[kMaxNumberParts]) {
    qsizetype pos = 0;
    int n = 0;
    // Trace "1.2.3 Глава": 1, dot, 2, dot, 3, then a blank where a dot is needed, so n = 3. For
    // "1." the dot is consumed but no integer follows, so n = 1. Because readInteger skips white
    // space and takes a sign, "1. 2" and "1.-2" both give 2.
    for (; n < kMaxNumberParts; ++n) {
        if (n > 0) {
            if (pos < t.size() && t.at(pos) == QLatin1Char('.'))
                ++pos;
            else
                break;
        }
        if (!readInteger(t, pos, values[n]))
            break;
    }
    return n;
}

// Marker strings of a bibliographic description. The ones holding a space can
// never match once spaces are removed; they are kept for the record.
const QStringList& bibliographicMarkers() {
    static const QStringList markers = {
        QStringLiteral(".,"),     QStringLiteral(".:"),    QStringLiteral(".-"),
        QStringLiteral(".–"),     QStringLiteral(".—"),    QStringLiteral(". -"),
        QStringLiteral(". –"),    QStringLiteral(". —"),   QStringLiteral("-е,"),
        QStringLiteral("–е,"),    QStringLiteral("—е,"),   QStringLiteral("//"),
        QStringLiteral("ieee"),   QStringLiteral("p."),    QStringLiteral("s."),
        QStringLiteral("vol."),   QStringLiteral("no."),   QStringLiteral("url"),
        QStringLiteral("авт."),   QStringLiteral("вып."),  QStringLiteral("г."),
        QStringLiteral("гн"),     QStringLiteral("гост"),  QStringLiteral("дис."),
        QStringLiteral("др."),    QStringLiteral("изд."),  QStringLiteral("испр."),
        QStringLiteral("изд-во"), QStringLiteral("ил."),   QStringLiteral("канд."),
        QStringLiteral("науч."),  QStringLiteral("нпб"),   QStringLiteral("пат."),
        QStringLiteral("пер."),   QStringLiteral("пнд"),   QStringLiteral("приказ"),
        QStringLiteral("ред."),   QStringLiteral("рф"),    QStringLiteral("руководство"),
        QStringLiteral("санпин"), QStringLiteral("с."),    QStringLiteral("сб."),
        QStringLiteral("сн"),     QStringLiteral("снип"),  QStringLiteral("со"),
        QStringLiteral("сп"),     QStringLiteral("сост."), QStringLiteral("тр."),
        QStringLiteral("фз"),     QStringLiteral("ч."),
    };
    return markers;
}

} // namespace

const QString& entryAt(const ParagraphList& list, int i) {
    if (i < 0 || i >= list.count())
        throw NORVELK_LOCATION_ERROR();
    return list.text(i);
}

int findParagraph(const ParagraphList& list, int start, int end, bool forward, int mode,
                  const QString& text) {
    const int count = list.count();
    auto matches = [&](const QString& entry) {
        switch (mode) {
        case kFindEqual:
            return entry == text;
        case kFindPrefix:
            // The entry's first text.size() characters are trimmed before the comparison, so an
            // entry with leading blanks brings fewer real characters into it.
            return entry.left(text.size()).trimmed() == text;
        case kFindContains:
            return entry.contains(text);
        default:
            return false;
        }
    };
    if (forward) {
        // A negative end, or one past the list, searches to the last entry.
        const int last = (end < 0 || end > count) ? count : end;
        for (int i = std::max(start, 0); i < last; ++i)
            if (matches(list.text(i)))
                return i;
    } else {
        // A negative start, or one past the list, begins at the last entry; on an empty list
        // `first` is -1 and nothing is searched.
        const int first = (start < 0 || start >= count) ? count - 1 : start;
        for (int i = first; i >= std::max(end, 0); --i)
            if (matches(list.text(i)))
                return i;
    }
    return -1;
}

bool isRussianLetter(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x0401 || (u >= 0x0410 && u <= 0x044F) || u == 0x0451;
}

QString collapsed(const QString& text) {
    const QString t = text.trimmed();
    QString out;
    out.reserve(t.size());
    for (qsizetype i = 0; i < t.size(); ++i) {
        out.append(t.at(i));
        // Trace "a   b" (three blanks): the first blank is kept, the second skipped, the third
        // appended, giving "a  b".
        if (t.at(i) == QLatin1Char(' ') && i + 1 < t.size() && t.at(i + 1) == QLatin1Char(' '))
            ++i; // the second space of the pair goes; a third one starts a new pair
    }
    return out;
}

RangeMeasure measureRange(const ParagraphList& list, int start, int end) {
    RangeMeasure m;
    // When end is not above start the loop never runs and all three counts stay 0.
    for (int i = start; i < end; ++i) {
        const QString t = collapsed(entryAt(list, i));
        if (t.isEmpty())
            continue;
        ++m.paragraphs;
        m.chars += static_cast<int>(t.size());
        for (QChar c : t)
            if (isRussianLetter(c))
                ++m.letters;
    }
    return m;
}

QString normaliseHeading(const QString& text, bool stripDigits) {
    QString t = text.trimmed();
    if (stripDigits)
        while (!t.isEmpty() && isAsciiDigit(t.back()))
            t.chop(1);
    while (!t.isEmpty() && t.back().isSpace())
        t.chop(1);
    while (!t.isEmpty() && (t.back().isSpace() || t.back() == QLatin1Char('.') || t.back() == QChar(0x2026)))
        t.chop(1);
    // One pass: a space swallows every space and punctuation mark that follows
    // it, so that "a , b" and "a  b" both come out as "a b".
    static const QString followers = QStringLiteral(" ,.!?;:");
    QString out;
    out.reserve(t.size());
    for (QChar c : std::as_const(t))
        if (out.isEmpty() || out.back() != QLatin1Char(' ') || !followers.contains(c))
            out.append(c);
    t = std::move(out);
    // A blank can still end the text when the last mark was dropped: "a ," collapses to "a ",
    // which this chop turns into "a".
    if (!t.isEmpty() && t.back() == QLatin1Char(' '))
        t.chop(1);
    return t;
}

int numberingLevel(const QString& text) {
    int values[kMaxNumberParts];
    const int n = scanNumberParts(text, values);
    // Texts with one integer or none both give level 0, so "3 Глава" and "Глава" cannot be told
    // apart here.
    return n >= 2 ? n - 1 : 0;
}

int boundedNumberingLevel(const QString& text) {
    constexpr int kLowest = 1;
    constexpr int kHighest = 1000; // above it the number is a year, a quantity, not a heading
    int values[kMaxNumberParts];
    const int n = scanNumberParts(text, values);
    // Fewer than two parts, or any part outside 1..1000, gives -1: "2024.1" and "0.1" are both
    // rejected, while "1.2" gives 1.
    if (n < 2)
        return -1;
    for (int k = 0; k < n; ++k)
        if (values[k] < kLowest || values[k] > kHighest)
            return -1;
    return n - 1;
}

int leadingInteger(const QString& text) {
    qsizetype pos = 0;
    int v = 0;
    // Both "0" and a text with no leading digit give 0.
    return readInteger(text, pos, v) ? v : 0;
}

bool isBibliographic(const QString& text) {
    QString t;
    t.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace())
            t.append(c);
    t = t.toLower();
    if (t.isEmpty())
        return false;
    // The text needs at least one of these characters before any marker is tried; a text without
    // one is never bibliographic.
    static const QString charset = QStringLiteral("№N[]():/0123456789");
    bool any = false;
    for (QChar c : t)
        if (charset.contains(c)) {
            any = true;
            break;
        }
    if (!any)
        return false;
    // Markers match as substrings anywhere in the squeezed, lower-cased text.
    for (const QString& m : bibliographicMarkers())
        if (t.contains(m))
            return true;
    return false;
}

bool isOwnExecutable(const QString& executablePath) {
    // The program's two front ends stand for the one executable of the
    // original platform, so that both give the same remarks.
    const QString name = QFileInfo(executablePath).fileName().toLower();
    // Only the lower-cased file name counts, so the directory and the letter case do not matter.
    return name == QLatin1String("norvelk") || name == QLatin1String("norvelk-check") ||
           name == QLatin1String("norvelk.exe") || name == QLatin1String("norvelk-check.exe");
}

QString greenRemark(const QString& text) {
    // The closing tag switches the colour back to black for the text that follows.
    return QStringLiteral("<font color=\"green\"/>") + text + QStringLiteral("<font color=\"black\"/>");
}

QString maroonRemark(const QString& text) {
    return QStringLiteral("<font color=\"maroon\"/>") + text + QStringLiteral("<font color=\"black\"/>");
}

int StructureRun::nextElementAfter(int p) const {
    const int tracked[] = {data.posReferat,       data.posSynopsis,     data.posAbstract,
                           data.posAnnotation,    data.posContents,     data.posDefinitions,
                           data.posAbbreviations, data.posIntroduction, data.posConclusion,
                           data.posAppendixA,     data.posFirstAppendix};
    int best = -1;
    // Positions of 0 or less are passed over, so an element at entry 0 never counts; the smallest
    // position above p wins. Trace: p = 10 and positions 5, 12 and 30 give 12.
    for (int v : tracked)
        if (v > p && v > 0 && (best < 0 || v < best))
            best = v;
    return best;
}

} // namespace norvelk::rules
