#include "check/place_headings.h"

#include <algorithm>

namespace norvelk {

namespace {

// A heading is a short line: longer text is a paragraph that happens to start with a number.
constexpr qsizetype kMaxHeadingLength = 150;
// Numbered headings have at most this many levels ("1.2.3.4").
constexpr int kMaxHeadingLevels = 4;

// The names of the structural elements, lower-cased, as the headings that stand alone.
constexpr const char16_t* kElements[] = {
    u"реферат",
    u"аннотация",
    u"abstract",
    u"synopsis",
    u"содержание",
    u"оглавление",
    u"введение",
    u"заключение",
    u"определения",
    u"термины и определения",
    u"нормативные ссылки",
    u"обозначения и сокращения",
    u"перечень сокращений и обозначений",
    u"список использованных источников",
    u"список литературы",
};

bool isDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// "1 Текст", "1.2 Текст", "1.2. Текст", "Глава 1 ...": a number of up to four levels, a space,
// then a capital letter.
bool isNumberedHeading(const QString& t) {
    qsizetype i = 0;
    if (t.startsWith(QStringLiteral("глава "), Qt::CaseInsensitive))
        return t.size() > 6 && isDigit(t[6]);
    int levels = 0;
    while (i < t.size() && isDigit(t[i])) {
        const qsizetype start = i;
        while (i < t.size() && isDigit(t[i]))
            ++i;
        if (i - start > 2)
            return false;
        ++levels;
        if (i < t.size() && t[i] == QLatin1Char('.'))
            ++i;
        else
            break;
    }
    if (levels == 0 || levels > kMaxHeadingLevels || i >= t.size() || t[i] != QLatin1Char(' '))
        return false;
    while (i < t.size() && t[i] == QLatin1Char(' '))
        ++i;
    if (i >= t.size() || !t[i].isUpper())
        return false;
    // A list item or a sentence ends in punctuation; a heading does not.
    const QChar last = t.back();
    return last != QLatin1Char('.') && last != QLatin1Char(';') && last != QLatin1Char(',') &&
           last != QLatin1Char(':');
}

} // namespace

bool HeadingIndex::isHeading(const QString& text, int flags, bool& inContents) {
    // Text boxes hold captions and labels. The table flag is not asked: the reader gives it also
    // to the paragraph that follows a table, often a heading.
    if (text.isEmpty() || text.size() > kMaxHeadingLength || (flags & kParaFramed))
        return false;
    const QString lower = text.toLower();
    for (const char16_t* e : kElements) {
        if (lower == QStringView(e)) {
            inContents = lower == QStringView(u"содержание") || lower == QStringView(u"оглавление");
            return true;
        }
    }
    if (lower.startsWith(QStringLiteral("приложение ")) && text.size() <= 40) {
        inContents = false;
        return true;
    }
    return !inContents && isNumberedHeading(text);
}

HeadingIndex::HeadingIndex(const ParagraphList& list) {
    bool inContents = false;
    int lastPage = 0;
    for (const Paragraph& p : list.items()) {
        const bool opensPage = p.origin.line > 0 && p.origin.page != lastPage;
        if (p.origin.line > 0)
            lastPage = p.origin.page;
        const QString text = p.text.trimmed();
        if (!p.origin.known() || !isHeading(text, p.flags, inContents))
            continue;
        Heading h{p.origin.line > 0 ? p.origin.line : p.origin.paragraph, p.origin.page, opensPage,
                  text.left(kPlaceQuoteLength)};
        (p.origin.line > 0 ? lines_ : paragraphs_).push_back(std::move(h));
    }
    const auto byKey = [](const Heading& a, const Heading& b) { return a.key < b.key; };
    std::stable_sort(paragraphs_.begin(), paragraphs_.end(), byKey);
    std::stable_sort(lines_.begin(), lines_.end(), byKey);
}

void HeadingIndex::resolve(Place& place) const {
    // The last heading whose key is at most `key`.
    const auto lastUpTo = [](const std::vector<Heading>& list, int key) -> const Heading* {
        const auto after = std::upper_bound(list.begin(), list.end(), key,
                                            [](int k, const Heading& h) { return k < h.key; });
        return after == list.begin() ? nullptr : &*(after - 1);
    };
    const Heading* h = nullptr;
    switch (place.scope) {
    case PlaceScope::paragraph:
    case PlaceScope::section:
        if (place.paragraph > 0 && place.part == QLatin1String("word/document.xml"))
            h = lastUpTo(paragraphs_, place.paragraph);
        break;
    case PlaceScope::line:
        h = lastUpTo(lines_, place.line);
        break;
    case PlaceScope::page: {
        // The heading in force where the page begins: one above the page, or its own first line.
        const auto first = std::find_if(lines_.begin(), lines_.end(),
                                        [&place](const Heading& x) { return x.page >= place.page; });
        if (first != lines_.end() && first->page == place.page && first->opensPage)
            h = &*first;
        else if (first != lines_.begin())
            h = &*(first - 1);
        break;
    }
    case PlaceScope::document:
        break;
    }
    if (h)
        place.heading = h->text;
}

} // namespace norvelk
