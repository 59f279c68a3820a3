// The example thesis shipped with the program, checked as the command line checks it. Its
// content is small on purpose: every remark below is one the text deserves (a 9-page thesis
// with short elements, one thin subsection and one source never cited), and nothing else.
#include "check/check_run.h"
#include "check/qt_print.h"

#include <gtest/gtest.h>

using namespace norvelk;

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

TEST(ExampleThesis, DocxYieldsExactlyTheRemarksItsContentDeserves) {
    const QString path = QStringLiteral(NORVELK_SOURCE_DIR "/examples/thesis.docx");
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
        // 8 contents entries; an introduction of 2 paragraphs; a conclusion of 1; 3 sources.
        u("1. * Обнаружены небольшие структурные элементы (проверяется кол-во символов и кол-во абзацев "
          "(кол-во источников)): \"СОДЕРЖАНИЕ\", \"ВВЕДЕНИЕ\", \"ЗАКЛЮЧЕНИЕ\", "
          "\"СПИСОК ИСПОЛЬЗОВАННЫХ ИСТОЧНИКОВ\"."),
        // One paragraph of about 180 letters under "2.1"; "2.2" is the last entry of the main
        // part and is not judged.
        u("2. * Обнаружены небольшие разделы, подразделы, пункты, подпункты (возможно, сделано "
          "слишком сильное дробление текста): \"2.1 структура данных\"."),
        // The text cites [1] and [2] only.
        u("3. * Укажите ссылки на использованные источники: \"3\"."),
        // About 3 pages of text against the bachelor minimum of 40.
        u("4. * Маленький объем ВКР: Не хватает 37 стр. (сначала исправьте остальные замечания, "
          "если они есть)."),
    };
    EXPECT_EQ(out.memo, expected);
    EXPECT_EQ(out.exitStatus(), 1);
}

} // namespace
