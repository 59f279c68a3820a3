// The structure rules through the whole run: a DOCX written from the well-formed thesis of the
// rules' fixture, then broken one way at a time, must bring each rule's remark with its sample
// into the memo, the same as the rules give on a bare paragraph list.
#include "check/check_run.h"
#include "check/qt_print.h"
#include "support/docx_writer.h"

#include <QFile>
#include <functional>
#include <gtest/gtest.h>

using namespace norvelk;
namespace wt = norvelk::word::testing;

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

QStringList thesisLines() {
    QFile f(QStringLiteral(NORVELK_SOURCE_DIR "/tests/fixtures/rules/thesis.txt"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QByteArray escaped(const QString& s) {
    return s.toHtmlEscaped().toUtf8();
}

// One paragraph; a tab (the contents' leader before the page number) becomes a Word tab.
QByteArray paragraph(const QString& line) {
    QByteArray p = "<w:p>";
    const QStringList parts = line.split(QLatin1Char('\t'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0)
            p += "<w:r><w:tab/></w:r>";
        if (!parts[i].isEmpty())
            p += "<w:r><w:t xml:space=\"preserve\">" + escaped(parts[i]) + "</w:t></w:r>";
    }
    return p + "</w:p>";
}

// The fixture's lines as a Word body; lines marked "{4}" are cells of one table, one per row.
QByteArray wordBody(const QStringList& lines) {
    const QString cellMark = QStringLiteral("{4}");
    QByteArray body;
    bool inTable = false;
    for (const QString& line : lines) {
        const bool cell = line.startsWith(cellMark);
        if (cell && !inTable)
            body += "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>";
        if (!cell && inTable)
            body += "</w:tbl>";
        inTable = cell;
        if (cell)
            body += "<w:tr><w:tc>" + paragraph(line.mid(cellMark.size())) + "</w:tc></w:tr>";
        else
            body += paragraph(line);
    }
    if (inTable)
        body += "</w:tbl>";
    return body + wt::sectPr(20, 10, 20, 30);
}

struct DocxRun {
    bool ok = false;
    QStringList memo;
};

DocxRun checkDocx(const QStringList& lines, const QStringList& titleWords) {
    const wt::TempDocx file(wt::DocxWriter().body(wordBody(lines)).build(), QStringLiteral("thesis.docx"));
    DocxRun r;
    if (!file.ok())
        return r;
    CheckInput input;
    input.path = file.path();
    input.kind = WorkKind::Bak;
    input.titleWords = titleWords;
    const CheckOutcome out = runCheck(input, defaultStages());
    r.ok = out.kind != CheckOutcome::Kind::Message && !out.aborted;
    r.memo = out.memo;
    return r;
}

// The memo line of the remark that begins with `text` (after its number), or a null string.
QString remarkLine(const QStringList& memo, const QString& text) {
    for (const QString& line : memo) {
        const qsizetype dot = line.indexOf(QStringLiteral(". "));
        if (dot > 0 && line.mid(dot + 2).startsWith(text))
            return line;
    }
    return {};
}

// Edits of the good thesis, each on one line found by its exact text.
void replaceLine(QStringList& l, const char* from, const char* to) {
    const qsizetype i = l.indexOf(u(from));
    ASSERT_GE(i, 0) << from;
    l[i] = u(to);
}
void removeLine(QStringList& l, const char* text) {
    const qsizetype i = l.indexOf(u(text));
    ASSERT_GE(i, 0) << text;
    l.removeAt(i);
}
void insertBefore(QStringList& l, const char* before, const char* text) {
    const qsizetype i = l.indexOf(u(before));
    ASSERT_GE(i, 0) << before;
    l.insert(i, u(text));
}
// Moves the block that starts at the line `from` and ends before the line `until` to just
// before the line `before`.
void moveBlock(QStringList& l, const char* from, const char* until, const char* before) {
    const qsizetype a = l.indexOf(u(from)), b = l.indexOf(u(until));
    ASSERT_TRUE(a >= 0 && b > a) << from;
    const QStringList block = l.mid(a, b - a);
    l.remove(a, b - a);
    const qsizetype at = l.indexOf(u(before));
    ASSERT_GE(at, 0) << before;
    for (qsizetype k = 0; k < block.size(); ++k)
        l.insert(at + k, block[k]);
}

// The remarks the structure rules give, by the start of their text as the memo shows it.
const char* const kStructureRemarks[] = {
    "Отсутствуют или неправильно оформлены заголовки структурных элементов: ",
    "** Обнаружены пустые структурные элементы: ",
    "* Обнаружены небольшие структурные элементы",
    "* Обнаружены слишком большие структурные элементы: ",
    "* В содержании отсутствуют структурные заголовки: ",
    "** Обнаружены пустые разделы, подразделы, пункты, подпункты: ",
    "* Обнаружены небольшие разделы, подразделы, пункты, подпункты",
    "* Приведите в соответствие заголовки в содержании и основной части",
    "* Приведите в соответствие заголовки в основной части и содержании: ",
    "* Укажите ссылки на использованные источники: ",
    "* Удалите ссылки на отсутствующие источники: ",
    "* Разберитесь с источником",
    "* Нарушен порядок следования структурных элементов",
    "*** Ошибка в наименовании работы.",
    "*** Отсутствует титульный лист.",
    "*** Не определена структура документа.",
    "* Не определено начало основной части",
    "* Проверьте нумерацию страниц в содержании",
    "* В содержании отсутствуют номера страниц",
};

class DocxStructure : public ::testing::Test {
  protected:
    void SetUp() override {
        good = thesisLines();
        ASSERT_GT(good.size(), 80) << "fixture thesis.txt not found";
        ASSERT_TRUE(loadTitleWords(titleWords));
    }
    QStringList good;
    QStringList titleWords;
};

TEST_F(DocxStructure, GoodThesisHasNoStructureRemarkButItsVolume) {
    const DocxRun r = checkDocx(good, titleWords);
    ASSERT_TRUE(r.ok) << ::testing::PrintToString(r.memo);
    for (const char* remark : kStructureRemarks)
        EXPECT_TRUE(remarkLine(r.memo, u(remark)).isNull()) << remark << "\n"
                                                            << ::testing::PrintToString(r.memo);
    // About 11 pages of text in a document that claims 45.
    EXPECT_FALSE(remarkLine(r.memo, u("* Маленький объем ВКР: Не хватает ")).isNull())
        << ::testing::PrintToString(r.memo);
}

TEST_F(DocxStructure, EachBrokenRuleBringsItsRemarkWithItsSample) {
    const struct {
        const char* defect;
        std::function<void(QStringList&)> edit;
        const char* remark; // the start of the remark as the memo shows it
        const char* sample; // what its line must also hold
    } cases[] = {
        {"introduction heading missing", [](QStringList& l) { removeLine(l, "ВВЕДЕНИЕ"); },
         "Отсутствуют или неправильно оформлены заголовки структурных элементов: ", "\"ВВЕДЕНИЕ\""},
        {"introduction heading ends in a full stop",
         [](QStringList& l) { replaceLine(l, "ВВЕДЕНИЕ", "ВВЕДЕНИЕ."); },
         "Отсутствуют или неправильно оформлены заголовки структурных элементов: ", "\"ВВЕДЕНИЕ\""},
        {"contents before the abstract",
         [](QStringList& l) { moveBlock(l, "СОДЕРЖАНИЕ", "ВВЕДЕНИЕ", "РЕФЕРАТ"); },
         "* Нарушен порядок следования структурных элементов (реферат (аннотация), содержание, определения, "
         "обозначения и сокращения, введение, заключение, список использованных источников, приложение).",
         ""},
        {"contents entry without its heading",
         [](QStringList& l) { replaceLine(l, "2.2 Модель данных", "2.2 Модель данных."); },
         "* Приведите в соответствие заголовки в содержании и основной части (возможно, в конце заголовка "
         "стоит точка): ",
         "\"2.2 модель данных\"."},
        {"numbered heading without contents entry",
         [](QStringList& l) { removeLine(l, "1.2 Постановка задачи\t11"); },
         "* Приведите в соответствие заголовки в основной части и содержании: ",
         "\"1.2 постановка задачи\"."},
        {"conclusion missing from the contents", [](QStringList& l) { removeLine(l, "Заключение\t38"); },
         "* В содержании отсутствуют структурные заголовки: ", "\"ЗАКЛЮЧЕНИЕ\""},
        {"uncited source",
         [](QStringList& l) {
             insertBefore(l, "ПРИЛОЖЕНИЕ А",
                          "13. Новиков А. А. Основы программирования : учебник / А. А. Новиков. – Москва : "
                          "Наука, 2019. – 210 с.");
         },
         "* Укажите ссылки на использованные источники: ", "\"13\""},
        {"citation of a missing source",
         [](QStringList& l) {
             const qsizetype i = l.indexOf(u("ЗАКЛЮЧЕНИЕ")) + 1;
             l[i] += u(" Подробнее см. [15].");
         },
         "* Удалите ссылки на отсутствующие источники: ", "\"15\""},
        {"thesis named a course work on its title page",
         [](QStringList& l) { replaceLine(l, "ВЫПУСКНАЯ КВАЛИФИКАЦИОННАЯ РАБОТА", "КУРСОВАЯ РАБОТА"); },
         "*** Ошибка в наименовании работы.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.defect);
        QStringList lines = good;
        c.edit(lines);
        if (::testing::Test::HasFatalFailure())
            return;
        const DocxRun r = checkDocx(lines, titleWords);
        ASSERT_TRUE(r.ok);
        const QString line = remarkLine(r.memo, u(c.remark));
        EXPECT_FALSE(line.isNull()) << ::testing::PrintToString(r.memo);
        EXPECT_TRUE(line.contains(u(c.sample))) << line.toStdString();
    }
}

} // namespace
