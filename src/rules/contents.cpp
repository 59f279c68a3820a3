/*
 * Reads the contents section paragraph by paragraph into entries, then ties those entries to the
 * body. readContents builds run.contents and records two things: the first heading after the
 * introduction, and the index of the entry before the conclusion. findMainPart finds that first
 * heading in the body as posMainPart. matchContentsToBody looks for each main-part entry's heading
 * from there and sizes the sections between them, and matchBodyToContents checks numbered body
 * headings against the entries. Each step reads state the earlier ones set, so they must run in
 * this order.
 */
#include "rules/structure_internal.h"

namespace norvelk::rules {

namespace {

bool startsWithDigit(const QString& t) {
    return !t.isEmpty() && t.front().unicode() >= u'0' && t.front().unicode() <= u'9';
}

// Accepts both the Cyrillic small letter а (U+0430) and a Latin "a", since the two look alike in a
// heading.
bool isAppendixALetter(const QString& t) {
    return t == QString(QChar(0x0430)) || t == QLatin1String("a");
}

// The letter after "приложение" in a contents entry.
bool namesAppendixA(const QString& entry) {
    // Offset 10 is the length of "приложение", so up to three characters after the word are taken;
    // for "приложение а 45" they are " а ", which trims to "а".
    return isAppendixALetter(normaliseHeading(entry.mid(10, 3).trimmed(), true));
}

// Indexed by k from 0 to kReqCount and compared with the kReq constants in completeEntry, so the
// order of these texts and of the upper-case ones below must follow those constants.
const QString& requiredHeading(int k) {
    static const QString texts[kReqCount] = {QStringLiteral("введение"), QStringLiteral("заключение"),
                                             QStringLiteral("список использованных источников"),
                                             QStringLiteral("приложение")};
    return texts[k];
}

const char* requiredHeadingUpper(int k) {
    static const char* texts[kReqCount] = {"ВВЕДЕНИЕ", "ЗАКЛЮЧЕНИЕ", "СПИСОК ИСПОЛЬЗОВАННЫХ ИСТОЧНИКОВ",
                                           "ПРИЛОЖЕНИЕ"};
    return texts[k];
}

// Page number at the end of a contents line, 0 when there is none.
int trailingPageNumber(const QString& t) {
    // Walks back from the end over the digits; for "введение 3" first stops at 9 and the page is
    // 3, while a line ending in a letter gives 0.
    qsizetype first = t.size();
    while (first > 0 && startsWithDigit(t.mid(first - 1, 1)))
        --first;
    if (first == t.size())
        return 0;
    return leadingInteger(t.mid(first, 10));
}

// Records one finished entry, which may span several contents lines. The required-heading checks
// read the raw entry, while the stored text is the normalised form that the body matching compares
// against.
void completeEntry(StructureRun& run, const QString& entry, int page, int line, bool& firstHeadingPending) {
    DOC_TEST_DATA& d = run.data;
    const int level = numberingLevel(entry);
    const QString stripped = normaliseHeading(entry, true);

    // Only the first entry naming appendix А sets the page; checkThesisVolume compares that page
    // with the minimum volume.
    if (d.appendixPage == 0 && entry.startsWith(requiredHeading(kReqAppendix)) && namesAppendixA(entry))
        d.appendixPage = page;

    // Armed by the introduction entry, so the entry right after it becomes the first heading of
    // the main part; its index is the position it is about to take in run.contents.
    if (firstHeadingPending) {
        run.firstHeading = stripped;
        run.firstHeadingIndex = static_cast<int>(run.contents.size());
        firstHeadingPending = false;
    }

    // Only the first required heading the entry starts with is handled; the break stops the rest.
    for (int k = 0; k < kReqCount; ++k) {
        if (!entry.startsWith(requiredHeading(k)))
            continue;
        // The conclusion marks the entry before it as the last chapter; with no entries yet this
        // gives -1, and matchContentsToBody then does nothing.
        if (k == kReqIntroduction)
            firstHeadingPending = true;
        else if (k == kReqConclusion)
            run.lastChapterIndex = static_cast<int>(run.contents.size()) - 1;
        // An appendix entry counts only when it names appendix А, and once true it stays true.
        // Other headings count only when the normalised entry has exactly the heading's length,
        // not when further text follows it.
        if (k == kReqAppendix)
            run.required[k] = run.required[k] || namesAppendixA(entry);
        else if (stripped.size() == requiredHeading(k).size())
            run.required[k] = true;
        break;
    }

    // The entry keeps the line where it started, so samples about it point there.
    run.contents.push_back({stripped, level, 0, 0, line});
}

// Joins the following entries to `t`, one space each, while it is shorter than
// `target`; returns how many were joined.
template <typename Form>
int joinFollowing(const ParagraphList& w, int from, QString& t, const QString& target, Form form) {
    int joined = 0;
    // Each joined paragraph passes through `form`, so the joined text has the target's shape. The
    // loop stops at the list's end or once t is at least as long as the target; a join can
    // overshoot and then fail the caller's comparison.
    for (int k = from + 1; t.size() < target.size() && k < w.count(); ++k, ++joined)
        t += QLatin1Char(' ') + form(w.text(k));
    return joined;
}

} // namespace

void readContents(StructureRun& run) {
    DOC_TEST_DATA& d = run.data;
    const ParagraphList& w = run.working;
    const int e = run.nextElementAfter(d.posContents);
    // Nothing is read when the contents heading is missing, at position 0, or has no element after
    // it; the remarks and required-heading samples below still run.
    if (0 < d.posContents && d.posContents < e) {
        QString pending;
        int pendingLine = -1;
        bool firstHeadingPending = false;
        for (int l = d.posContents + 1; l < e; ++l) {
            const QString t = entryAt(w, l).trimmed();
            if (t.isEmpty())
                continue;
            const int page = trailingPageNumber(t);
            // A page lower than the highest seen so far counts as descending; an equal page, as
            // for two entries on one page, counts as ascending.
            if (page != 0) {
                if (page < d.highestContentsPage)
                    ++run.descendingPages;
                else
                    ++run.ascendingPages;
                d.highestContentsPage = std::max(d.highestContentsPage, page);
            }
            // A line without a page number continues the entry on the next line.
            if (!pending.isEmpty())
                pending += QLatin1Char(' ');
            else
                pendingLine = l;
            // Example: "1 Обзор методов" without a page followed by "анализа 12" becomes one
            // entry, "1 Обзор методов анализа 12", with page 12, placed at the first line.
            pending += collapsed(t);
            if (page != 0) {
                completeEntry(run, pending, page, pendingLine, firstHeadingPending);
                pending.clear();
            }
        }
    }

    // A single descending page is enough for this remark.
    if (run.descendingPages > 0)
        run.remarks.append(greenRemark(QStringLiteral(
            "* Проверьте нумерацию страниц в содержании и заголовок, идущий после содержания.")));
    if (run.ascendingPages == 0)
        run.remarks.append(
            greenRemark(QStringLiteral("* В содержании отсутствуют номера страниц (возможно после "
                                       "содержания идет непонятный для программы заголовок).")));

    // Without appendices in the body none is required in the contents.
    if (d.posAppendixA < 1 && d.posFirstAppendix < 1)
        run.required[kReqAppendix] = true;
    // Each required heading still missing gives one sample in upper case, placed at the contents
    // heading, or -1 when there is none.
    for (int k = 0; k < kReqCount; ++k)
        if (!run.required[k])
            run.sample(structHeadingsMissingInContents, QString::fromUtf8(requiredHeadingUpper(k)),
                       d.posContents > 0 ? d.posContents : -1);
}

// posMainPart ends as the first paragraph between the introduction and the conclusion that equals
// the contents' first heading, alone or joined with the paragraphs after it. It stays -1 when the
// contents gave no such heading or the introduction does not come before the conclusion.
void findMainPart(StructureRun& run) {
    DOC_TEST_DATA& d = run.data;
    const ParagraphList& w = run.working;
    d.posMainPart = -1;
    const QString& heading = run.firstHeading;
    if (run.firstHeadingIndex < 0 || !(0 < d.posIntroduction && d.posIntroduction < d.posConclusion))
        return;
    auto form = [](const QString& s) { return normaliseHeading(s, false); };
    for (int h = d.posIntroduction + 1; h < d.posConclusion; ++h) {
        QString t = form(entryAt(w, h));
        if (t == heading) {
            d.posMainPart = h;
            return;
        }
        // A paragraph as long as the heading or longer cannot start a split heading. Example: for
        // the heading "1 обзор методов анализа", the paragraph "1 обзор методов" is a numbered
        // prefix, so the next paragraph "анализа" is joined and the two match.
        if (t.isEmpty() || t.size() >= heading.size())
            continue;
        // Only a numbered paragraph or a "глава" line may be the start of a heading split over lines.
        if (!startsWithDigit(t) && t.left(5) != QStringLiteral("глава"))
            continue;
        if (!heading.startsWith(t))
            continue;
        joinFollowing(w, h, t, heading, form);
        if (t == heading) {
            d.posMainPart = h;
            return;
        }
    }
}

void remarkUndeterminedMainPart(StructureRun& run) {
    if (run.data.posMainPart < 1)
        run.remarks.append(greenRemark(
            QStringLiteral("* Не определено начало основной части (возможно нужно обновить содержание). "
                           "После введения должен "
                           "идти первый раздел (глава) основной части (в том числе и в содержании).")));
}

// Runs only when the contents gave a first heading and a last chapter and the main part was found.
// Entries from the first heading through the last chapter, clamped to the list, are looked up in
// order.
void matchContentsToBody(StructureRun& run) {
    DOC_TEST_DATA& d = run.data;
    const ParagraphList& w = run.working;
    const int first = run.firstHeadingIndex;
    const int last = run.lastChapterIndex;
    if (!(first > 0 && last > 0 && d.posMainPart > 0))
        return;
    const int lastEntry = std::min(last, static_cast<int>(run.contents.size()) - 1);

    // Each contents entry of the main part against the body headings.
    int s = d.posMainPart;
    for (int n = first; n <= lastEntry; ++n) {
        ContentsEntry& entry = run.contents[static_cast<size_t>(n)];
        const QString& text = entry.text;
        int foundAt = -1;
        int joined = 0;
        // The search starts at the heading of the previous entry found and reaches the conclusion
        // inclusive, so the headings must appear in the body in contents order.
        for (int k = s; k <= d.posConclusion && foundAt < 0; ++k) {
            QString b = collapsed(entryAt(w, k));
            if (b == text) {
                foundAt = k;
                break;
            }
            if (b.isEmpty() || b.size() >= text.size())
                continue;
            // A partial line qualifies when it starts with a digit or the entry itself starts with
            // "глава".
            if (!startsWithDigit(b) && text.left(5) != QStringLiteral("глава"))
                continue;
            if (!text.startsWith(b))
                continue;
            const int j = joinFollowing(w, k, b, text, collapsed);
            if (b == text) {
                foundAt = k;
                joined = j;
            }
        }
        // A missing heading moves the start on by one paragraph only, so the next entry is still
        // looked for near where this one should have been.
        if (foundAt < 0) {
            run.sample(contentsEntriesWithoutHeading, text, entry.entry);
            ++s;
        } else {
            entry.headingIndex = foundAt;
            entry.joined = joined;
            // The next entry's search begins at this heading itself, not after it.
            s = foundAt;
        }
    }

    // The size of each section from its heading to the next one.
    for (int r = first; r < lastEntry; ++r) {
        const ContentsEntry& cur = run.contents[static_cast<size_t>(r)];
        const ContentsEntry& next = run.contents[static_cast<size_t>(r) + 1];
        const int a = cur.headingIndex;
        const int b = next.headingIndex;
        // The section's text starts after the heading and any paragraphs joined to it, and ends
        // before the next entry's heading.
        const RangeMeasure m = measureRange(w, a + cur.joined + 1, b);
        const int letters = m.letters;
        const int chars = m.chars;
        // A chapter directly followed by its first subsection may have no text of its own.
        const bool judge = cur.level < next.level ? letters > 0 : b >= a + 1;
        if (!judge)
            continue;
        constexpr int kEmptySection = 100;
        constexpr int kSmallSection = 300;
        // Fewer than 100 letters is empty. 100 to 299 letters is small only with fewer than 300
        // other characters, so a short text carrying many non-letters is not called small.
        if (letters < kEmptySection)
            run.sample(emptySections, cur.text, a);
        else if (letters < kSmallSection && chars - letters < kSmallSection)
            run.sample(smallSections, cur.text, a);
    }
}

// Looks for numbered body paragraphs between the introduction and the conclusion that no contents
// entry matches.
void matchBodyToContents(StructureRun& run) {
    DOC_TEST_DATA& d = run.data;
    const ParagraphList& w = run.working;
    if (d.posIntroduction <= 0)
        return;
    constexpr int kHeadingLetters = 7; // fewer letters: a number in running text, not a heading
    for (int q = d.posIntroduction + 1; q < d.posConclusion; ++q) {
        const QString trimmed = entryAt(w, q).trimmed();
        if (trimmed.isEmpty() || !startsWithDigit(trimmed) || (w.flags(q) & (kParaFramed | kParaInTable)))
            continue;
        int letters = 0;
        // Counts ASCII Latin letters and the Cyrillic letters U+0410 to U+044F; ё lies outside
        // that range and is not counted.
        for (QChar c : trimmed) {
            const char16_t u = c.unicode();
            if ((u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= 0x0410 && u <= 0x044F))
                ++letters;
        }
        if (letters < kHeadingLetters)
            continue;
        // The leading number of digits and dots must be followed by a space or end the paragraph:
        // "2.1 методы" passes, while "2.1.методы" and "2021г." do not.
        qsizetype p = 0;
        while (p < trimmed.size() &&
               (startsWithDigit(trimmed.mid(p, 1)) || trimmed.at(p) == QLatin1Char('.')))
            ++p;
        if (p < trimmed.size() && trimmed.at(p) != QLatin1Char(' '))
            continue;
        const int level = boundedNumberingLevel(trimmed);
        if (level <= 0)
            continue;

        QString t = collapsed(trimmed);
        bool present = false;
        for (const ContentsEntry& entry : run.contents) {
            const QString c = entry.text.trimmed();
            if (t == c) {
                present = true;
                break;
            }
            if (t.size() < c.size() && startsWithDigit(t) && c.startsWith(t)) {
                // The joined text stays part of t for the remaining entries.
                joinFollowing(w, q, t, c, collapsed);
                if (t == c) {
                    present = true;
                    break;
                }
            }
        }
        // The sample holds the paragraph's text, with any paragraphs joined to it, at the
        // paragraph's position.
        if (!present)
            run.sample(headingsWithoutContentsEntry, t, q);
    }
}

} // namespace norvelk::rules
