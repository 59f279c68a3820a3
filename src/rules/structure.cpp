/*
 * Checks a document's structure. checkStructureWith builds run.working, a lower-cased and trimmed
 * copy of the paragraphs with their flags, then runs steps that add remarks and samples to the
 * run. The order carries data: the heading, source and appendix positions feed checkOrder and the
 * contents steps, readContents and findMainPart give the introduction its end, and setBodyVolume
 * feeds checkThesisVolume. concludeSources runs last because it removes paragraphs and shifts the
 * stored positions. Guarded steps swallow standard exceptions except out-of-memory.
 */
#include "rules/structure.h"

#include "records/errors.h"
#include "rules/structure_internal.h"

#include <QCoreApplication>
#include <new>

namespace norvelk {

using namespace rules;

namespace {

// Runs one guarded step: a fault ends that step only and the check goes on.
template <typename F> void guardedStep(F&& step) {
    // Only std::bad_alloc is passed on, so running out of memory still reaches the caller;
    // exceptions not derived from std::exception are not caught here either.
    try {
        step();
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
    }
}

void findHeadings(StructureRun& run) {
    DOC_TEST_DATA& d = run.data;
    const ParagraphList& w = run.working;
    // The working copy is already lower-cased, so the texts searched for are given in lower case.
    auto exact = [&](const char* text) {
        return findParagraph(w, 0, -1, true, kFindEqual, QString::fromUtf8(text));
    };

    d.posReferat = exact("реферат");
    d.posAnnotation = exact("аннотация");
    d.posAbstract = exact("abstract");
    d.posSynopsis = exact("synopsis");

    // Takes the earlier of the two headings. When one is missing, its -1 wins the minimum, so the
    // larger value, the one present, is taken instead: referat 5 and annotation -1 give min -1,
    // then 5.
    d.posAbstractStart = std::min(d.posReferat, d.posAnnotation);
    if (d.posAbstractStart < 0)
        d.posAbstractStart = std::max(d.posReferat, d.posAnnotation);
    if (d.posAbstractStart < 0)
        run.sample(badStructHeadings, QStringLiteral("РЕФЕРАТ (АННОТАЦИЯ)"), -1);

    // Level code "5" calls for "оглавление" in place of "содержание"; checkContentsSize makes the
    // same choice for its sample.
    const bool postgraduate = d.levelCode == QLatin1String("5");
    d.posContents = exact(postgraduate ? "оглавление" : "содержание");
    if (d.posContents < 0)
        run.sample(badStructHeadings,
                   postgraduate ? QStringLiteral("ОГЛАВЛЕНИЕ") : QStringLiteral("СОДЕРЖАНИЕ"), -1);

    d.posNormRefs = exact("нормативные ссылки");
    d.posDefinitions = exact("определения");
    d.posAbbreviations = exact("обозначения и сокращения");

    // The contents list the introduction too; only a heading after them counts.
    d.posIntroduction = findParagraph(w, d.posContents, -1, true, kFindEqual, QStringLiteral("введение"));
    if (d.posIntroduction < 0)
        run.sample(badStructHeadings, QStringLiteral("ВВЕДЕНИЕ"), -1);

    d.posConclusion = findParagraph(w, -1, 0, false, kFindEqual, QStringLiteral("заключение"));
    if (d.posConclusion < 0)
        run.sample(badStructHeadings, QStringLiteral("ЗАКЛЮЧЕНИЕ"), -1);
}

void checkOrder(StructureRun& run) {
    const DOC_TEST_DATA& d = run.data;
    // Positions in the required order; the larger of the two appendix positions stands for the
    // appendices.
    const int order[] = {
        d.posAbstractStart, d.posContents,      d.posNormRefs,
        d.posDefinitions,   d.posAbbreviations, d.posIntroduction,
        d.posConclusion,    d.posSources,       std::max(d.posAppendixA, d.posFirstAppendix)};
    // Missing elements (-1) are skipped, and the present ones must rise strictly. The first fall
    // or tie adds the single remark and ends the check: contents at 10 and introduction at 8 give
    // the remark.
    int previous = -1;
    for (int v : order) {
        if (v == -1)
            continue;
        if (previous != -1 && previous >= v) {
            run.remarks.append(greenRemark(QStringLiteral(
                "* Нарушен порядок следования структурных элементов (реферат (аннотация), содержание, "
                "определения, "
                "обозначения и сокращения, введение, заключение, список использованных источников, "
                "приложение).")));
            return;
        }
        previous = v;
    }
}

constexpr int kEmptyMeasure = 100;        // fewer letters than this: the element is empty
constexpr int kSmallMeasure = 350;        // fewer than this: it is small
constexpr int kLargeMeasure = 2400;       // an abstract above this is too large
constexpr int kSmallParagraphs = 3;       // fewer paragraphs than this: small
constexpr int kSmallContentsEntries = 10; // contents of at most this many entries are small
constexpr int kEmptyContentsEntries = 4;  // ... and of at most this many, empty

// Each abstract heading between the document start and the contents is measured up to the next
// structural element. РЕФЕРАТ and АННОТАЦИЯ are measured by letters, SYNOPSIS and ABSTRACT by all
// characters.
void checkAbstractSizes(StructureRun& run) {
    const DOC_TEST_DATA& d = run.data;
    struct Element {
        int pos;
        const char* heading;
        bool letters;
    };
    const Element elements[] = {
        {d.posReferat, "РЕФЕРАТ", true},
        {d.posSynopsis, "SYNOPSIS", false},
        {d.posAnnotation, "АННОТАЦИЯ", true},
        {d.posAbstract, "ABSTRACT", false},
    };
    for (const Element& e : elements) {
        // A heading at position 0 or after the contents is not measured, and none is when the
        // contents are missing (-1).
        if (!(0 < e.pos && e.pos < d.posContents))
            continue;
        const RangeMeasure r = measureRange(run.working, e.pos + 1, run.nextElementAfter(e.pos));
        const int m = e.letters ? r.letters : r.chars;
        const QString heading = QString::fromUtf8(e.heading);
        // Example: 2 paragraphs or 300 letters is small, 5 paragraphs of 3000 letters is large,
        // and no paragraphs or under 100 is empty.
        if (r.paragraphs > 0 && m >= kEmptyMeasure) {
            if (r.paragraphs < kSmallParagraphs || m < kSmallMeasure)
                run.sample(smallStructElements, heading, e.pos);
            else if (m > kLargeMeasure)
                run.sample(largeStructElements, heading, e.pos);
        } else {
            run.sample(emptyStructElements, heading, e.pos);
        }
    }
}

void checkContentsSize(StructureRun& run) {
    const int c = static_cast<int>(run.contents.size());
    // More than 10 entries passes; 5 to 10 is small, and 4 or fewer, including none at all, is
    // empty.
    if (c > kSmallContentsEntries)
        return;
    const QString heading = run.data.levelCode == QLatin1String("5") ? QStringLiteral("ОГЛАВЛЕНИЕ")
                                                                     : QStringLiteral("СОДЕРЖАНИЕ");
    run.sample(c > kEmptyContentsEntries ? smallStructElements : emptyStructElements, heading,
               run.data.posContents);
}

// Introduction and conclusion: the same measure between their heading and the next part.
void checkTextElementSize(StructureRun& run, int pos, int end, const QString& heading) {
    // Skipped when the end is not after the heading, as when the main part or the list of sources
    // was not found and the end is -1.
    if (!(0 < pos && pos < end))
        return;
    const RangeMeasure r = measureRange(run.working, pos + 1, end);
    if (r.paragraphs == 0 || r.letters < kEmptyMeasure)
        run.sample(emptyStructElements, heading, pos);
    else if (r.paragraphs < kSmallParagraphs || r.letters < kSmallMeasure)
        run.sample(smallStructElements, heading, pos);
}

void setBodyVolume(StructureRun& run) {
    DOC_TEST_DATA& d = run.data;
    // A missing abstract heading, or one at paragraph 0, leaves the body unmeasured, marked by -1
    // in both counts.
    if (d.posAbstractStart < 1) {
        d.bodyChars = -1;
        d.bodyLetters = -1;
        return;
    }
    // The body runs from the abstract heading to the larger appendix position, or to the
    // document's end without appendices.
    int end = std::max(d.posAppendixA, d.posFirstAppendix);
    if (end == -1)
        end = run.working.count();
    const RangeMeasure r = measureRange(run.working, d.posAbstractStart, end);
    d.bodyChars = r.chars;
    d.bodyLetters = r.letters;
}

// One page of the institution's layout holds about this many characters.
constexpr int kCharsPerPage = 900;

// Only level codes "0", "1" and "2" set a minimum (40, 48 or 56 pages); any other code leaves 0,
// which no page count falls below.
void checkThesisVolume(StructureRun& run) {
    DOC_TEST_DATA& d = run.data;
    int minimum = 0;
    if (d.levelCode == QLatin1String("0"))
        minimum = 40;
    else if (d.levelCode == QLatin1String("1"))
        minimum = 48;
    else if (d.levelCode == QLatin1String("2"))
        minimum = 56;

    const int formula = run.counter(formulaChars);
    // Formula characters are added before dividing. Example: 36000 body and 900 formula characters
    // give 41 pages, so with level "1" and no lower appendix page the sample reports 7 pages
    // missing.
    const int textPages = (d.bodyChars + formula) / kCharsPerPage;

    int pages = -1;
    // The contents page of appendix А counts only when it is below the minimum; the smaller of it
    // and the text estimate is reported.
    if (d.appendixPage > 0 && d.appendixPage < minimum)
        pages = d.appendixPage;
    // Without an abstract heading the body was not measured, so the text gives
    // no estimate of its own.
    if (d.bodyChars >= 0 && textPages < minimum)
        pages = pages < 0 ? textPages : std::min(pages, textPages);

    // Without props nothing is recorded, not even the estimate.
    if (!d.props)
        return;
    if (pages >= 0 && pages < minimum) {
        d.props->counters[smallThesisVolume] = 1;
        d.props->sample(smallThesisVolume) =
            QStringLiteral("Не хватает ") + QString::number(minimum - pages) +
            QStringLiteral(" стр. (сначала исправьте остальные замечания, если они есть)");
        // The volume is the whole work's.
        d.props->places[smallThesisVolume].assign(1, Place{});
    }
    // The estimate is stored whether or not a shortfall was found.
    d.props->counters[estimatedPages] = textPages;
}

} // namespace

// Maps a kind code to its abbreviation by exact string match; an unknown code gives an empty
// string.
QString workAbbrevFor(const QString& kindCode) {
    static const std::pair<const char*, const char*> table[] = {
        {"1", "КуП"}, {"2", "КуР"}, {"3", "НИР"},  {"4", "РЕФ"},
        {"5", "ДЗ"},  {"11", "Пр"}, {"12", "Пр2"}, {"14", "Пр8"},
    };
    for (const auto& [code, abbrev] : table)
        if (kindCode == QLatin1String(code))
            return QString::fromUtf8(abbrev);
    return {};
}

namespace rules {

void checkStructureWith(StructureRun& run) {
    DOC_TEST_DATA& d = run.data;
    // An abbreviation already set is kept.
    if (d.workAbbrev.isEmpty() && !d.kindCode.isEmpty())
        d.workAbbrev = workAbbrevFor(d.kindCode);

    // Reset first so that the copy holds only this document's paragraphs; the flags kept here are
    // read by matchBodyToContents.
    run.working = ParagraphList();
    for (const Paragraph& p : run.paragraphs.items())
        run.working.add(p.text.toLower().trimmed(), p.flags);

    findHeadings(run);
    // findHeadings is unguarded, so its faults reach the caller; a fault while reading sources
    // keeps whatever positions were already set, and the check goes on.
    guardedStep([&] { findSourcesAndAppendices(run); });
    checkOrder(run);
    checkTitlePage(run);
    // These steps share one guard, so a fault in any of them skips the rest of the group;
    // checkThesisVolume and concludeSources still run.
    guardedStep([&] {
        readContents(run);
        findMainPart(run);
        checkAbstractSizes(run);
        checkContentsSize(run);
        // posMainPart from findMainPart ends the introduction; when it is -1 the introduction is
        // not sized.
        checkTextElementSize(run, d.posIntroduction, d.posMainPart, QStringLiteral("ВВЕДЕНИЕ"));
        remarkUndeterminedMainPart(run);
        checkTextElementSize(run, d.posConclusion, d.posSources, QStringLiteral("ЗАКЛЮЧЕНИЕ"));
        matchContentsToBody(run);
        setBodyVolume(run);
        matchBodyToContents(run);
    });
    checkThesisVolume(run);
    // Removes the list of sources and the text before the abstract from run.paragraphs; every
    // check above reads the positions as they were before.
    guardedStep([&] { concludeSources(run); });
}

} // namespace rules

void CheckStructure(ParagraphList& paragraphs, DOC_TEST_DATA& data, QStringList& remarks,
                    const QStringList& titleWords) {
    StructureRun run(paragraphs, data, remarks, titleWords);
    // applicationFilePath needs a QCoreApplication instance; without one, executablePath is left
    // as the run set it.
    if (QCoreApplication::instance())
        run.executablePath = QCoreApplication::applicationFilePath();
    // A fault outside the steps that guard themselves ends the check and reaches
    // the caller, so that the user is told the structure was not fully checked;
    // the remarks and samples added so far stay.
    checkStructureWith(run);
}

} // namespace norvelk
