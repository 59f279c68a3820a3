// The PDF reader end to end on small documents the tests write: the lines of a page become the
// paragraph list, the work level reaches the page measures, a second load starts clean, and the
// check run tells the user what a Letter page, an encrypted or a damaged file deserves.
#include "pdf/pdf_reader.h"
#include "text_documents.h"

#include "check/check_run.h"
#include "check/qt_print.h"
#include "records/errors.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace norvelk::pdf {
namespace {

using testing::BodyPage;
using testing::TextDocument;
using testing::TextPage;

QString u(const char* s) {
    return QString::fromUtf8(s);
}

QStringList texts(const ParagraphList& list) {
    QStringList out;
    for (const Paragraph& p : list.items())
        out << p.text;
    return out;
}

const std::vector<QString> kBodyLines = {
    u("ВВЕДЕНИЕ"),
    u("Актуальность темы исследования обусловлена ростом"),
    u("объёма данных, которые обрабатывают предприятия."),
};
// The list after the analysis: the shared paragraph operations read "ё" as "е".
const QStringList kAnalysedLines = {
    u("ВВЕДЕНИЕ"),
    u("Актуальность темы исследования обусловлена ростом"),
    u("объема данных, которые обрабатывают предприятия."),
};

TEST(PdfReader, LinesOfAnA4PageBecomeTheParagraphList) {
    TPdfReader reader;
    reader.loadBytes(TextDocument({BodyPage(kBodyLines)}));
    ASSERT_FALSE(reader.parseFailed());
    EXPECT_EQ(reader.pagesRead(), 1);
    EXPECT_EQ(reader.props()[nonA4Pages], 0);
    // The load's list: an empty first entry, then one entry per line as the page shows it.
    QStringList loaded = {QString()};
    loaded.append(QStringList(kBodyLines.begin(), kBodyLines.end()));
    EXPECT_EQ(texts(reader.paragraphs()), loaded);
    reader.analyse();
    EXPECT_EQ(texts(reader.paragraphs()), kAnalysedLines);
    for (const Paragraph& p : reader.paragraphs().items())
        EXPECT_EQ(p.flags, 0) << p.text.toStdString();
}

TEST(PdfReader, ASecondLoadStartsClean) {
    TPdfReader reader;
    TextPage letter = BodyPage({u("Первый документ на странице формата Letter")});
    letter.width = 612;
    letter.height = 792;
    reader.loadBytes(TextDocument({letter, letter}));
    ASSERT_FALSE(reader.parseFailed());
    EXPECT_EQ(reader.props()[nonA4Pages], 2);

    reader.loadBytes(TextDocument({BodyPage(kBodyLines)}));
    ASSERT_FALSE(reader.parseFailed());
    EXPECT_EQ(reader.pagesRead(), 1);
    EXPECT_EQ(reader.props()[nonA4Pages], 0);
    EXPECT_TRUE(reader.props().sample(nonA4Pages).isEmpty());
    reader.analyse();
    EXPECT_EQ(texts(reader.paragraphs()), kAnalysedLines);
}

// The level picks the zone that must hold the page number: the footer for a bachelor's work, the
// header for a postgraduate one. A centred number in the footer of page 2 passes the first and
// fails the second twice (no number in the header, text in the footer).
TEST(PdfReader, TheWorkLevelReachesThePageMeasures) {
    std::vector<QString> body;
    for (int i = 0; i < 30; ++i)
        body.push_back(u("Строка основного текста работы с достаточной длиной"));
    TextPage second = BodyPage(body);
    second.runs.push_back({324, 30, u("2")});
    const QByteArray bytes = TextDocument({BodyPage(kBodyLines), second});

    struct Case {
        int level;
        int badHeaders, badFooters;
    };
    for (const Case c : {Case{0, 0, 0}, Case{5, 1, 1}}) {
        SCOPED_TRACE(c.level);
        TPdfReader reader;
        reader.setLevel(c.level);
        reader.loadBytes(bytes);
        ASSERT_FALSE(reader.parseFailed());
        EXPECT_EQ(reader.props()[badHeaders], c.badHeaders);
        EXPECT_EQ(reader.props()[badFooters], c.badFooters);
    }
}

TEST(PdfReader, AnEncryptedFileIsRefusedAsProtected) {
    const QByteArray bytes =
        TextDocument({BodyPage(kBodyLines)}, "/Encrypt << /Filter /Standard /V 1 /R 2 /P -4 >>");
    TPdfReader reader;
    EXPECT_THROW(reader.loadBytes(bytes), NorvelkError);
    EXPECT_TRUE(reader.documentProtected());
    EXPECT_TRUE(reader.parseFailed());
}

TEST(PdfReader, AnEmptyPathThrows) {
    TPdfReader reader;
    EXPECT_THROW(reader.load(QString()), NorvelkError);
}

// The run as the window and norvelk-check see it, on files written to disk.
TEST(PdfCheckRun, OutcomesForWhatAFileHolds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TextPage letter = BodyPage(kBodyLines);
    letter.width = 612;
    letter.height = 792;
    const QByteArray good = TextDocument({BodyPage(kBodyLines)});

    struct Case {
        const char* name;
        QByteArray bytes;
        CheckOutcome::Kind kind;
        QString text; // in a memo line, or the message
    };
    const Case cases[] = {
        {"letter", TextDocument({letter}), CheckOutcome::Kind::Remarks,
         u("не соответствуют формату А4: Стр. 1")},
        {"encrypted", TextDocument({BodyPage(kBodyLines)}, "/Encrypt 9 0 R"), CheckOutcome::Kind::Message,
         u("Снимите защиту с документа.")},
        // Cut before "startxref": nothing is repaired.
        {"truncated", good.left(good.size() / 2), CheckOutcome::Kind::Message,
         u("Ошибка при разборе содержимого документа.")},
        {"empty", QByteArray(), CheckOutcome::Kind::Message, u("Ошибка при разборе содержимого документа.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name) + u(".pdf"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();

        CheckInput input;
        input.path = path;
        input.kind = WorkKind::Bak;
        const CheckOutcome out = runCheck(input, defaultStages());
        EXPECT_EQ(out.kind, c.kind);
        EXPECT_FALSE(out.isWord);
        if (c.kind == CheckOutcome::Kind::Message) {
            EXPECT_EQ(out.icon, MessageIcon::Error);
            EXPECT_EQ(out.message, c.text);
        } else {
            ASSERT_FALSE(out.memo.isEmpty());
            EXPECT_EQ(out.memo.first(), u("Файл: ") + path);
            EXPECT_TRUE(out.memo.join(u("\n")).contains(c.text)) << out.memo.join(u("\n")).toStdString();
            EXPECT_EQ(texts(out.paragraphs), kAnalysedLines);
        }
    }
}

} // namespace
} // namespace norvelk::pdf
