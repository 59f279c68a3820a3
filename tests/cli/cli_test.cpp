// norvelk-check end to end, and the outcome in its printed forms.
#include "check/check_run.h"
#include "check/outcome_report.h"
#include "check/qt_print.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace norvelk;

namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

const QString kProgram = QStringLiteral(NORVELK_BINARY_DIR "/src/cli/norvelk-check");

struct Result {
    int status = -1;
    QString out;
    QString err;
};

Result run(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(kProgram, args);
    Result r;
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.status = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

class Cli : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(QFileInfo(kProgram).isExecutable()) << kProgram.toStdString(); }
};

TEST_F(Cli, MessagesAsInfoAndErrorLines) {
    struct Case {
        QStringList args;
        QString out;
    } cases[] = {
        {{u("--kind"), u("bak"), u("notes.txt")},
         u("info: Укажите (перетащите) файл формата docx или pdf\n")},
        {{u("--kind"), u("bak"), u("any.docx")},
         u("error: Ошибка при работе с документом. Попробуйте открыть документ в MS Word и сохранить его в "
           "другом "
           "формате, затем вернуться к исходному формату.\n")},
        {{u("--kind=nir"), u("/no/such/dir/Отчёт.PDF")},
         u("error: Ошибка при разборе содержимого документа.\n")},
        {{u("--kind"), u("pr"), u("a.doc"), u("--"), u("-b.pdf")},
         u("info: Укажите (перетащите) файл формата docx или pdf\n"
           "error: Ошибка при разборе содержимого документа.\n")},
    };
    for (const auto& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 2) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.out, c.out);
    }
}

TEST_F(Cli, WrongUsageExitsWith3AndPrintsNothingOnStdout) {
    const QStringList cases[] = {
        {},
        {u("any.docx")},
        {u("--kind"), u("phd"), u("any.docx")},
        {u("--kind"), u("bak")},
        {u("--kind")},
        {u("--kind"), u("bak"), u("--verbose"), u("any.docx")},
    };
    for (const auto& args : cases) {
        const Result r = run(args);
        EXPECT_EQ(r.status, 3) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.contains(u("usage: norvelk-check --kind KIND")));
    }
}

// Without a runtime folder (a server, a container) Qt says so on every start; a normal run keeps
// stderr clean, and NORVELK_DEBUG lets Qt's notices through for a developer.
TEST_F(Cli, QtNoticesOnlyWithDebug) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u("XDG_RUNTIME_DIR"));
    env.remove(u("NORVELK_DEBUG"));
    const QStringList args = {u("--kind"), u("bak"), u("notes.txt")};
    const Result quiet = run(args, env);
    EXPECT_EQ(quiet.status, 2);
    EXPECT_EQ(quiet.err, QString());
    env.insert(u("NORVELK_DEBUG"), u("1"));
    const Result noisy = run(args, env);
    EXPECT_EQ(noisy.status, 2);
    EXPECT_EQ(noisy.out, quiet.out);
    EXPECT_TRUE(noisy.err.contains(u("XDG_RUNTIME_DIR"))) << noisy.err.toStdString();
}

TEST_F(Cli, VersionShowsBuildNumber) {
    const Result r = run({u("--version")});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.startsWith(u("norvelk-check 1."))) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(u(" (build "))) << r.out.toStdString();
}

TEST_F(Cli, JsonHasOneObjectPerFileWithEveryField) {
    const Result r = run({u("--json"), u("--kind"), u("asp"), u("notes.txt"), u("dir/work.pdf")});
    EXPECT_EQ(r.status, 2);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
    ASSERT_TRUE(doc.isArray());
    const QJsonArray all = doc.array();
    ASSERT_EQ(all.size(), 2);

    const QJsonObject txt = all[0].toObject();
    EXPECT_EQ(txt[u("file")].toString(), u("notes.txt"));
    EXPECT_EQ(txt[u("kind")].toString(), u("asp"));
    EXPECT_EQ(txt[u("outcome")].toString(), u("message"));
    EXPECT_EQ(txt[u("message")].toObject()[u("icon")].toString(), u("information"));
    EXPECT_EQ(txt[u("testData")].toObject()[u("fileName")].toString(), u("notes"));
    EXPECT_EQ(txt[u("testData")].toObject()[u("fileExt")].toString(), u(".txt"));
    EXPECT_EQ(txt[u("testData")].toObject()[u("levelCode")].toString(), u("5"));

    const QJsonObject pdf = all[1].toObject();
    EXPECT_EQ(pdf[u("message")].toObject()[u("icon")].toString(), u("error"));
    EXPECT_EQ(pdf[u("message")].toObject()[u("text")].toString(),
              u("Ошибка при разборе содержимого документа."));
    EXPECT_TRUE(pdf[u("parseFailed")].toBool());
    EXPECT_FALSE(pdf[u("documentProtected")].toBool());
    EXPECT_EQ(pdf[u("testData")].toObject()[u("longWordFactor")].toDouble(), 1.0);
    EXPECT_EQ(pdf[u("testData")].toObject()[u("posReferat")].toInt(), -1);
    EXPECT_TRUE(pdf[u("unknownWords")].isArray());
    EXPECT_FALSE(pdf.contains(u("paragraphs")));
    int named = 0;
    for (int i = 0; i < kCounterCount; ++i)
        named += counterName(i)[0] != '\0';
    EXPECT_EQ(pdf[u("counters")].toObject().size(), named);
    EXPECT_TRUE(pdf[u("counters")].toObject()[u("charsOffPage")].toObject().contains(u("sample")));
}

// A file name is opened by the bytes the command line gave, whatever their encoding: a thesis
// named in code page 1251 on a UTF-8 system was told to be re-saved in MS Word, since its decoded
// name opened nothing. Its remarks are those of the same file under a UTF-8 name; the "Файл: "
// line shows the name as far as the locale decodes it.
TEST_F(Cli, FileNamedInAnotherEncodingIsCheckedByItsBytes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_FALSE(dir.path().contains(QLatin1Char('%')) || dir.path().contains(QLatin1Char('\\')) ||
                 dir.path().contains(QLatin1Char('\'')));
    const QString example = QStringLiteral(NORVELK_SOURCE_DIR "/examples/thesis.docx");
    const QString utf8Name = dir.filePath(u("Работа.docx"));
    ASSERT_TRUE(QFile::copy(example, utf8Name));
    // "Работа.docx" in code page 1251, made by the shell from octal escapes so that no decoding
    // stands between the test and the program.
    const QString octal = u("\\320\\340\\341\\356\\362\\340.docx");
    const QString nativeName = u("\"$(printf '%s/") + octal + u("' \"$2\")\"");
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"),
                {u("-c"), u("cp \"$1\" ") + nativeName + u(" && exec \"$0\" --kind bak ") + nativeName,
                 kProgram, utf8Name, dir.path()});
    ASSERT_TRUE(shell.waitForFinished(60000));
    const QString out = QString::fromUtf8(shell.readAllStandardOutput());
    const Result same = run({u("--kind"), u("bak"), utf8Name});
    ASSERT_FALSE(same.out.isEmpty());
    EXPECT_EQ(shell.exitCode(), same.status) << out.toStdString();
    QStringList lines = out.split(QLatin1Char('\n'));
    QStringList expected = same.out.split(QLatin1Char('\n'));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.front().startsWith(u("Файл: ") + dir.path() + u("/"))) << out.toStdString();
    EXPECT_TRUE(lines.front().endsWith(u(".docx")));
    lines.removeFirst();
    expected.removeFirst();
    EXPECT_EQ(lines, expected);
}

CheckOutcome remarksOutcome() {
    CheckOutcome out;
    out.kind = CheckOutcome::Kind::Remarks;
    out.memo = {u("Файл: a.docx"), u("1. первое"), u("2. второе")};
    out.paragraphs.add(u("Введение"), 0);
    out.paragraphs.add(u("1 Обзор"), kParaNumbered | kParaInTable);
    out.props[smallFontChars] = 12;
    out.props.sample(smallFontChars) = u("\"мелко\"");
    out.props.floatingPicturesSize = 1.5f;
    out.unknownWords = {{u("ыкзщ"), 4}, {u("абырвалг"), 1}};
    out.testData.wordsChecked = 1000;
    out.testData.unknownWords = 5;
    return out;
}

TEST(OutcomeReport, TextLinesAreTheMemoAfterTheParagraphs) {
    const CheckOutcome out = remarksOutcome();
    EXPECT_EQ(outcomeTextLines(out, false), out.memo);
    EXPECT_EQ(outcomeTextLines(out, true), QStringList({u("0\tВведение"), u("5\t1 Обзор")}) + out.memo);

    CheckOutcome box;
    box.kind = CheckOutcome::Kind::Message;
    box.icon = MessageIcon::Error;
    box.message = u("две\r\nстроки");
    EXPECT_EQ(outcomeTextLines(box, true), QStringList{u("error: две\r\nстроки")});

    CheckOutcome spell = remarksOutcome();
    spell.stageError = u("сбой словаря");
    EXPECT_EQ(outcomeTextLines(spell, false), QStringList{u("error: сбой словаря")} + spell.memo);
    const QJsonObject json = outcomeJson(u("a.docx"), u("bak"), spell, false);
    EXPECT_EQ(json[u("outcome")].toString(), u("remarks"));
    EXPECT_EQ(json[u("message")].toObject()[u("text")].toString(), u("сбой словаря"));
}

TEST(OutcomeReport, JsonCarriesCountersRecordAndWords) {
    const QJsonObject o = outcomeJson(u("a.docx"), u("bak"), remarksOutcome(), true);
    EXPECT_EQ(o[u("outcome")].toString(), u("remarks"));
    EXPECT_FALSE(o.contains(u("message")));
    EXPECT_EQ(o[u("memo")].toArray().size(), 3);
    const QJsonObject small = o[u("counters")].toObject()[u("smallFontChars")].toObject();
    EXPECT_EQ(small[u("value")].toInt(), 12);
    EXPECT_EQ(small[u("sample")].toString(), u("\"мелко\""));
    EXPECT_EQ(o[u("floatingPicturesSize")].toDouble(), 1.5);
    EXPECT_EQ(o[u("testData")].toObject()[u("unknownWords")].toInt(), 5);
    const QJsonArray words = o[u("unknownWords")].toArray();
    ASSERT_EQ(words.size(), 2);
    EXPECT_EQ(words[0].toObject()[u("word")].toString(), u("ыкзщ"));
    EXPECT_EQ(words[0].toObject()[u("count")].toInt(), 4);
    const QJsonArray paragraphs = o[u("paragraphs")].toArray();
    ASSERT_EQ(paragraphs.size(), 2);
    EXPECT_EQ(paragraphs[1].toObject()[u("flags")].toInt(), 5);
    EXPECT_EQ(paragraphs[1].toObject()[u("text")].toString(), u("1 Обзор"));
}

} // namespace
