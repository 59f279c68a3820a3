#include "rules/structure_internal.h"

#include <new>

namespace norvelk::rules {

namespace {

bool startsWithDigit(const QString& t) {
    return !t.isEmpty() && t.front().unicode() >= u'0' && t.front().unicode() <= u'9';
}

// A title page fits in this many paragraphs and characters; beyond them the
// text before the abstract is more than a title page.
constexpr int kTitleParagraphs = 45;
constexpr int kTitleChars = 1500;

bool isSourceNumber(int v) {
    return v >= 1 && v <= kMaxSourceNumber;
}

void cite(StructureRun& run, int number) {
    run.data.citationCount += 1;
    if (!run.cited.test(static_cast<size_t>(number)))
        run.citingEntry[static_cast<size_t>(number)] = run.citationEntry;
    run.cited.set(static_cast<size_t>(number));
}

// One item of a bracketed citation: a number or a range of numbers.
void readCitationItem(StructureRun& run, const QString& item) {
    qsizetype d = item.indexOf(QLatin1Char('-'));
    if (d < 0)
        d = item.indexOf(QChar(0x2014)); // —
    if (d < 0)
        d = item.indexOf(QChar(0x2013)); // –
    if (d >= 0) {
        if (!startsWithDigit(item) || d + 1 >= item.size() || !startsWithDigit(item.mid(d + 1, 1)))
            return;
        const int x1 = leadingInteger(item);
        const int x2 = leadingInteger(item.mid(d + 1, 10));
        if (!isSourceNumber(x1) || !isSourceNumber(x2))
            return;
        for (int v = x1; v <= x2; ++v)
            cite(run, v);
        return;
    }
    if (startsWithDigit(item)) {
        const int v = leadingInteger(item);
        if (isSourceNumber(v))
            cite(run, v);
    }
}

// Citations are numbers in square brackets: "[3]", "[5-7]", "[2; 4, 9]", "[12, с. 45]".
// Each step drops the text up to the bracket it has dealt with; a cursor stands
// for the dropped text. Both the next "[" and the next "]" are remembered until
// the cursor passes them: searching again at every step made a paragraph of a
// million "]" before one "[" cost half a million million comparisons.
void readCitations(StructureRun& run, const QString& t) {
    qsizetype pos = 0;
    qsizetype open = t.indexOf(QLatin1Char('['));
    qsizetype close = t.indexOf(QLatin1Char(']'));
    for (;;) {
        if (open >= 0 && open < pos)
            open = t.indexOf(QLatin1Char('['), pos);
        const qsizetype a = open;
        if (a < 0)
            break;
        if (close >= 0 && close < pos)
            close = t.indexOf(QLatin1Char(']'), pos);
        const qsizetype b = close;
        if (b >= 0 && a < b) {
            QString c = t.mid(a, b - a + 1);
            c.remove(QLatin1Char(' '));
            c.remove(0, 1);
            if (!c.isEmpty())
                c.chop(1);
            if (!c.isEmpty()) {
                c.replace(QLatin1Char(';'), QLatin1Char('\n'));
                c.replace(QLatin1Char(','), QLatin1Char('\n'));
                for (const QString& item : c.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
                    readCitationItem(run, item);
            }
            pos = b + 1;
        } else if (b >= 0) {
            pos = b + 1; // a "]" before the first "["
        } else {
            pos = a + 1;
        }
    }
}

} // namespace

void findSourcesAndAppendices(StructureRun& run) {
    DOC_TEST_DATA& d = run.data;
    const ParagraphList& w = run.working;

    d.posSources =
        findParagraph(w, -1, 0, false, kFindEqual, QStringLiteral("список использованных источников"));
    if (d.posSources < 0)
        run.sample(badStructHeadings, QStringLiteral("СПИСОК ИСПОЛЬЗОВАННЫХ ИСТОЧНИКОВ"), -1);

    // Appendix А: the last appendix heading backwards whose letter is а.
    bool foundA = false;
    int k = w.count() - 1;
    do {
        const int i =
            findParagraph(w, k, std::max(d.posSources, 0), false, kFindPrefix, QStringLiteral("приложение"));
        if (i < 0)
            break;
        d.posAppendixA = i;
        d.posFirstAppendix = i;
        const QString r = w.text(i).mid(10, 20).trimmed();
        if (r.startsWith(QChar(0x0430)) || r.startsWith(QLatin1Char('a')))
            foundA = true;
        else
            k = i - 1;
    } while (k > 0 && !foundA);

    if (!foundA) {
        if (d.kindCode.isEmpty() && d.levelCode != QLatin1String("5"))
            run.sample(badStructHeadings, QStringLiteral("ПРИЛОЖЕНИЕ А"), -1);
        d.posAppendixA = -1;
    }
    if (d.posFirstAppendix <= d.posSources) {
        d.posFirstAppendix = -1;
    } else if (d.posAppendixA == -1) {
        run.serious();
        run.remarks.append(
            maroonRemark(QStringLiteral("*** Оформите правильно заголовок приложения (\"ПРИЛОЖЕНИЕ А\").")));
    }

    const int appendix = std::max(d.posAppendixA, d.posFirstAppendix);
    run.sourcesEnd = appendix == -1 ? w.count() : appendix;
    const int end = run.sourcesEnd;

    d.sourceEntriesNotBibliographic = 0;
    d.citationCount = 0;
    int n = d.posSources > 0 ? end - d.posSources - 1 : 0;
    if (d.posSources == -1 || n <= 0)
        return;

    int expected = 1;
    for (int i = d.posSources + 1; i < end; ++i) {
        const QString& t = entryAt(w, i);
        if (t.isEmpty()) {
            --n;
            continue;
        }
        const int v = leadingInteger(t);
        if (v == 0)
            run.sample(doubtfulSources, t, i);
        if (v == expected) {
            if (v <= kMaxSourceNumber)
                run.sourceEntry[static_cast<size_t>(v)] = i;
            if (!isBibliographic(t))
                d.sourceEntriesNotBibliographic += 1;
            ++expected;
        } else if (v < 1) {
            --n;
        }
        // any other number is out of sequence and ignored
    }
    if (expected != n + 1)
        n = expected - 1;
    if (d.props)
        d.props->counters[sourceCount] = n;

    // Citations in the text before the list. A fault here keeps what was read.
    try {
        for (int i = 0; i < d.posSources; ++i) {
            run.citationEntry = i;
            readCitations(run, entryAt(w, i));
        }
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
    }

    for (int v = 1; v <= kMaxSourceNumber; ++v) {
        const bool marked = run.cited.test(static_cast<size_t>(v));
        if (v > n && marked)
            run.sample(citationsOfMissingSources, QString::number(v),
                       run.citingEntry[static_cast<size_t>(v)]);
        else if (v <= n && !marked)
            run.sample(uncitedSources, QString::number(v), run.sourceEntry[static_cast<size_t>(v)]);
    }
}

void concludeSources(StructureRun& run) {
    DOC_TEST_DATA& d = run.data;
    ParagraphList& list = run.paragraphs;

    int f = 0;
    if (d.posAbstractStart != -1) {
        for (int i = 0; i < d.posAbstractStart; ++i)
            f += static_cast<int>(entryAt(list, i).size());
        if (d.posAbstractStart > kTitleParagraphs || f > kTitleChars)
            run.remarks.append(
                greenRemark(QStringLiteral("* До реферата (аннотации) введено слишком много текста.")));
    }

    const int count = run.counter(sourceCount);
    const int m = static_cast<int>(count * 0.2);
    // Fewer than five entries make m zero; such a list must still be judged,
    // so a list without doubtful entries always is.
    if (d.posSources >= 0 && run.counter(doubtfulSources) < std::max(m, 1)) {
        const bool longEnough = d.kindCode.isEmpty() ? count > 10 : count > 4;
        if (longEnough) {
            constexpr int kMaxSources = 400;
            constexpr double kCitedShare = 0.6;
            if (run.counter(uncitedSources) < m && d.sourceEntriesNotBibliographic < m &&
                count<kMaxSources&& static_cast<double>(d.citationCount) / count> kCitedShare) {
                const int from = d.posSources;
                const int n = std::min(run.sourcesEnd, list.count()) - from;
                if (from >= 0 && n > 0) {
                    list.removeRange(from, n);
                    if (d.posAppendixA > 0)
                        d.posAppendixA -= n;
                    if (d.posFirstAppendix > 0)
                        d.posFirstAppendix -= n;
                }
            }
        } else {
            run.sample(smallStructElements, QStringLiteral("СПИСОК ИСПОЛЬЗОВАННЫХ ИСТОЧНИКОВ"), d.posSources);
        }
    }

    if (f > kTitleChars || d.posAbstractStart <= 0)
        return;
    const int n = std::min(d.posAbstractStart, list.count());
    list.removeRange(0, n);
    int32_t* fields[] = {&d.posReferat,       &d.posSynopsis,     &d.posAnnotation,   &d.posAbstract,
                         &d.posAbstractStart, &d.posContents,     &d.posNormRefs,     &d.posDefinitions,
                         &d.posAbbreviations, &d.posIntroduction, &d.posMainPart,     &d.posConclusion,
                         &d.posSources,       &d.posAppendixA,    &d.posFirstAppendix};
    for (int32_t* p : fields)
        if (*p > 0)
            *p -= n;
}

} // namespace norvelk::rules
