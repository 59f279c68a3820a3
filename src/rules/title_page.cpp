/*
 * Checks a document's title page: everything before the abstract, the contents or the
 * introduction, whichever the data locates first. checkTitlePage trims and lowercases the expected
 * title lines and drops blank ones. It counts how many of them occur in the working paragraphs
 * before that end, and counts misses above the first faculty or department line as errors in the
 * university's name. It then runs checkWorkName on the same range and appends remarks; each maroon
 * remark is preceded by run.serious().
 */
#include "rules/structure_internal.h"

namespace norvelk::rules {

namespace {

// Splits on ';' and drops empty pieces, so "a;;b;" gives the two parts "a" and "b".
QStringList parts(const QString& x) {
    QStringList out;
    for (const QString& p : x.split(QLatin1Char(';')))
        if (!p.isEmpty())
            out.append(p);
    return out;
}

// An empty line or part is contained in nothing.
bool containsAny(const QString& p, const QString& x) {
    // True as soon as one part occurs anywhere in p, so an expected line with alternatives matches
    // on any of them.
    for (const QString& part : parts(x))
        if (p.contains(part))
            return true;
    return false;
}

// True only when every part occurs in p. The empty check keeps an unset phrase, such as b in
// checkWorkName, from matching, since a loop over no parts would return true.
bool containsAll(const QString& p, const QString& x) {
    const QStringList ps = parts(x);
    if (ps.isEmpty())
        return false;
    for (const QString& part : ps)
        if (!p.contains(part))
            return false;
    return true;
}

// The title part ends where the first structural element begins.
int titlePartEnd(const DOC_TEST_DATA& d) {
    // Tried in the order abstract, contents, introduction; -1 from all three means no end was
    // found.
    if (d.posAbstractStart != -1)
        return d.posAbstractStart;
    if (d.posContents != -1)
        return d.posContents;
    return d.posIntroduction;
}

// Lines a postgraduate title page may leave out.
bool postgraduateAllowance(const QString& x) {
    // Compared with the whole lowercased line, not as a substring.
    static const QStringList allowed = {QStringLiteral("министерство"), QStringLiteral("науки"),
                                        QStringLiteral("российской"),   QStringLiteral("федерации"),
                                        QStringLiteral("тему"),         QStringLiteral("нормоконтролер")};
    return allowed.contains(x);
}

} // namespace

// Builds one or two expected phrases, each a set of words that must all occur. A nonempty kindCode
// with an unlisted workAbbrev leaves both empty, so nothing matches and the mild remark follows.
void checkWorkName(StructureRun& run, int titleEnd) {
    const DOC_TEST_DATA& d = run.data;
    if (titleEnd == -1)
        return;
    QString a;
    QString b;
    if (d.kindCode.isEmpty()) {
        if (d.levelCode == QLatin1String("5")) {
            a = QStringLiteral("научно;квалификационная;работа");
        } else {
            a = QStringLiteral("выпускной;квалификационной;работе");
            b = QStringLiteral("выпускная;квалификационная;работа");
        }
    } else if (d.workAbbrev == QStringLiteral("КуП")) {
        a = QStringLiteral("курсовому;проекту");
    } else if (d.workAbbrev == QStringLiteral("КуР")) {
        a = QStringLiteral("курсовой;работе");
    } else if (d.workAbbrev == QStringLiteral("Пр8")) {
        a = QStringLiteral("отчет;учебной;практике");
        b = QStringLiteral("отчет;производственной;практике");
    } else if (d.workAbbrev == QStringLiteral("НИР")) {
        a = QStringLiteral("научно;исследовательской;работе");
    }

    const ParagraphList& w = run.working;
    bool found = false;
    // The name is often broken over two lines of the title page, so pairs are joined.
    for (int c = 0; c < titleEnd && !found; ++c) {
        // Paragraph c is joined to the next one, which may lie at titleEnd; at the last paragraph
        // an empty string stands in.
        const QString t = entryAt(w, c) + QLatin1Char(' ') + (c + 1 < w.count() ? w.text(c + 1) : QString());
        found = containsAll(t, a) || containsAll(t, b);
    }
    if (found)
        return;
    // A missing name is only a mild remark when kindCode is set, and serious otherwise.
    if (!d.kindCode.isEmpty()) {
        run.remarks.append(greenRemark(QStringLiteral("* Ошибка в наименовании работы.")));
    } else {
        run.serious();
        run.remarks.append(maroonRemark(QStringLiteral("*** Ошибка в наименовании работы.")));
    }
}

void checkTitlePage(StructureRun& run) {
    const DOC_TEST_DATA& d = run.data;
    const int e = titlePartEnd(d);
    if (e == -1) {
        run.serious();
        run.remarks.append(maroonRemark(
            QStringLiteral("*** Не определена структура документа. Титульный лист не проверен.")));
        return;
    }

    QStringList words;
    for (const QString& line : run.titleWords) {
        const QString x = line.trimmed().toLower();
        if (!x.isEmpty())
            words.append(x);
    }

    // f stays 0 when no line names a faculty or department, and then no miss counts as a name
    // error.
    int f = 0;
    for (int i = 0; i < words.size(); ++i)
        if (words[i].contains(QStringLiteral("факультет")) || words[i].contains(QStringLiteral("кафедра"))) {
            f = i;
            break;
        }

    const bool own = isOwnExecutable(run.executablePath);
    const bool postgraduate = d.levelCode == QLatin1String("5");
    int matched = 0;
    int nameErrors = 0;
    for (int i = 0; i < words.size(); ++i) {
        const QString& x = words[i];
        bool found = false;
        for (int p = 0; p < e && !found; ++p)
            found = containsAny(entryAt(run.working, p), x);
        // For level code 5, the listed lines count as matched even when absent from the page.
        if (found || (postgraduate && postgraduateAllowance(x)))
            ++matched;
        else if (i < f && !own)
            ++nameErrors;
    }

    // Any other exception from the name check is dropped so the title verdict still follows, while
    // bad_alloc propagates.
    try {
        checkWorkName(run, e);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
    }

    // With 10 lines, 4 matched is below 10/2 and gives the many-mismatches remark, 7 is below 8
    // and gives the wrong-entry remark, and 8 gives none. Two or fewer matched means no title
    // page.
    const int lines = static_cast<int>(words.size());
    if (matched > 2) {
        if (nameErrors > 0) {
            run.serious();
            run.remarks.append(maroonRemark(
                QStringLiteral("*** Допущены ошибки в названии университета на титульном листе.")));
        }
        if (matched < lines / 2) {
            run.serious();
            run.remarks.append(maroonRemark(QStringLiteral(
                "*** Отсутствует или неправильно введен титульный лист (много несоответствий).")));
        } else if (matched < lines - 2) {
            run.serious();
            run.remarks.append(maroonRemark(QStringLiteral("*** Неправильно введен титульный лист.")));
        }
    } else {
        run.serious();
        run.remarks.append(maroonRemark(QStringLiteral("*** Отсутствует титульный лист.")));
    }
}

} // namespace norvelk::rules
