// The example thesis shipped with the program, as DOCX and as PDF, checked as the command line
// checks it. Its content is small on purpose: every remark below is one the text deserves (a
// 9-page thesis with short elements, one thin subsection and one source never cited), and
// nothing else; both forms of the same work must earn the same remarks.
#include "check/check_run.h"
#include "check/qt_print.h"

#include <gtest/gtest.h>

using namespace norvelk;

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

TEST(ExampleThesis, DocxAndPdfYieldExactlyTheRemarksTheContentDeserves) {
    for (const char* name : {"thesis.docx", "thesis.pdf"}) {
        SCOPED_TRACE(name);
        const QString path = QStringLiteral(NORVELK_SOURCE_DIR "/examples/") + QString::fromUtf8(name);
        CheckInput input;
        input.path = path;
        input.kind = WorkKind::Bak;
        ASSERT_TRUE(loadTitleWords(input.titleWords));

        const CheckOutcome out = runCheck(input, defaultStages());

        ASSERT_EQ(out.kind, CheckOutcome::Kind::Remarks) << out.message.toStdString();
        EXPECT_FALSE(out.aborted);
        EXPECT_TRUE(out.stageError.isEmpty());
        const QStringList expected = {
            u("Файл: ") + path,
            // 8 contents entries; a conclusion of 1 paragraph; 3 sources. The introduction has the
            // three paragraphs that keep it from being small, so that the PDF, whose paragraphs are
            // lines, does not judge it otherwise.
            u("1. * Обнаружены небольшие структурные элементы (проверяется кол-во символов и кол-во абзацев "
              "(кол-во источников)): \"СОДЕРЖАНИЕ\", \"ЗАКЛЮЧЕНИЕ\", "
              "\"СПИСОК ИСПОЛЬЗОВАННЫХ ИСТОЧНИКОВ\"."),
            // One paragraph of about 180 letters under "2.1"; "2.2" is the last entry of the main
            // part and is not judged.
            u("2. * Обнаружены небольшие разделы, подразделы, пункты, подпункты (возможно, сделано "
              "слишком сильное дробление текста): \"2.1 структура данных\"."),
            // The text cites [1] and [2] only.
            u("3. * Укажите ссылки на использованные источники: \"3\"."),
            // About 3 pages of text against the bachelor minimum of 40. The contents have no dot
            // leaders: a PDF keeps them as characters of the text, which would add a page.
            u("4. * Маленький объем ВКР: Не хватает 37 стр. (сначала исправьте остальные замечания, "
              "если они есть)."),
        };
        EXPECT_EQ(out.memo, expected);
        EXPECT_EQ(out.exitStatus(), 1);
    }
}

} // namespace
