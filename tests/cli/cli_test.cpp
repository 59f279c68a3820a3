// norvelk-check end to end, and the outcome in its printed forms.
#include "check/check_run.h"
#include "check/outcome_report.h"
#include "check/qt_print.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

#include <unistd.h>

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

Result run(const QStringList& args, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
           const QString& workDir = QString()) {
    QProcess p;
    p.setProcessEnvironment(env);
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    p.start(kProgram, args);
    Result r;
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.status = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The environment of a run with `vars` set and every other variable that chooses a language gone.
QProcessEnvironment localeEnv(std::initializer_list<std::pair<const char*, const char*>> vars) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
        env.remove(u(name));
    for (const auto& [name, value] : vars)
        env.insert(u(name), u(value));
    return env;
}

// Files the tests name: made in a folder of their own, which is the program's working folder.
bool makeFile(const QString& path, const QByteArray& content) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(content) == content.size();
}

class Cli : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(QFileInfo(kProgram).isExecutable()) << kProgram.toStdString(); }
};

TEST_F(Cli, MessagesAsInfoAndErrorLines) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"notes.txt", "any.docx", "Отчёт.PDF", "a.doc", "-b.pdf"})
        ASSERT_TRUE(makeFile(dir.filePath(u(name)), "not a document"));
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
        {{u("--kind=nir"), u("Отчёт.PDF")}, u("error: Ошибка при разборе содержимого документа.\n")},
        {{u("--kind"), u("pr"), u("a.doc"), u("--"), u("-b.pdf")},
         u("Файл: a.doc\n"
           "info: Укажите (перетащите) файл формата docx или pdf\n"
           "Файл: -b.pdf\n"
           "error: Ошибка при разборе содержимого документа.\n")},
    };
    for (const auto& c : cases) {
        const Result r = run(c.args, QProcessEnvironment::systemEnvironment(), dir.path());
        EXPECT_EQ(r.status, 2) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.out, c.out);
    }
}

// A path that cannot be checked at all is told as such, named as it was typed, whatever its
// extension: a mistyped name used to be told to re-save the document in MS Word.
struct PathCase {
    const char* name;
    const char* typed; // as given on the command line, in the test's folder
    const char* message;
    bool unreadableFile = false;
};

class CliPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(CliPath, IsOneErrorLineNamingIt) {
    ASSERT_TRUE(QFileInfo(kProgram).isExecutable()) << kProgram.toStdString();
    const PathCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(u("папка.docx")));
    ASSERT_TRUE(QDir(dir.path()).mkdir(u("Работы")));
    ASSERT_TRUE(makeFile(dir.filePath(u("чужой.docx")), "PK\x03\x04"));
    ASSERT_TRUE(makeFile(dir.filePath(u("notes.txt")), "text"));
    if (c.unreadableFile) {
        ASSERT_TRUE(QFile::setPermissions(dir.filePath(u(c.typed)), QFileDevice::Permissions()));
        if (::geteuid() == 0)
            GTEST_SKIP() << "running as root: a file without permissions is still read";
    }
    const Result r =
        run({u("--kind"), u("bak"), u(c.typed)}, QProcessEnvironment::systemEnvironment(), dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, u("error: ") + u(c.message) + u(c.typed) + u("\n"));
    EXPECT_EQ(r.err, QString());
}

INSTANTIATE_TEST_SUITE_P(
    Cli, CliPath,
    ::testing::Values(PathCase{"Missing", "нет-такого.docx", "Файл не найден: "},
                      PathCase{"MissingWithAnyExtension", "Работы/notes.txt", "Файл не найден: "},
                      PathCase{"UnderAFile", "notes.txt/thesis.pdf", "Файл не найден: "},
                      PathCase{"Folder", "папка.docx", "Это папка, а не файл: "},
                      PathCase{"FolderWithoutExtension", "Работы/", "Это папка, а не файл: "},
                      PathCase{"UnreadableFile", "чужой.docx", "Нет доступа к файлу: ", true}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

// The output of a run on one file, as a block of a run on several: opened by its "Файл: " line,
// which the memo carries already when the file was checked.
QString headedBlock(const QString& file, const QString& singleOut) {
    const QString fileLine = u("Файл: ") + file + u("\n");
    QString block = singleOut;
    const qsizetype at = block.indexOf(fileLine);
    if (at == 0 || (at > 0 && block[at - 1] == QLatin1Char('\n')))
        block.remove(at, fileLine.size());
    return fileLine + block;
}

// With several files every line can be told to its file: each block opens with "Файл: ", also a
// block that is only a message, and the exit status is the highest. One file prints as it always has.
TEST_F(Cli, SeveralFilesEachBlockOpensWithItsFileLine) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(makeFile(dir.filePath(u("notes.txt")), "text"));
    const QString good = QStringLiteral(NORVELK_SOURCE_DIR "/examples/thesis.docx");
    const QString missing = u("нет.pdf");
    const QString text = u("notes.txt");
    const QString files[] = {good, missing, text};
    QString expected;
    int highest = 0;
    for (const QString& f : files) {
        const Result single =
            run({u("--kind"), u("bak"), f}, QProcessEnvironment::systemEnvironment(), dir.path());
        highest = std::max(highest, single.status);
        expected += headedBlock(f, single.out);
        if (f == good)
            EXPECT_TRUE(single.out.startsWith(u("Файл: ") + good + u("\n"))) << single.out.toStdString();
        else if (f == missing)
            EXPECT_EQ(single.out, u("error: Файл не найден: нет.pdf\n"));
        else
            EXPECT_EQ(single.out, u("info: Укажите (перетащите) файл формата docx или pdf\n"));
    }
    const Result all = run({u("--kind"), u("bak"), good, missing, text},
                           QProcessEnvironment::systemEnvironment(), dir.path());
    EXPECT_EQ(highest, 2);
    EXPECT_EQ(all.status, highest);
    EXPECT_EQ(all.out, expected);
    const QStringList lines = all.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QStringList fileLines = lines.filter(QRegularExpression(u("^Файл: ")));
    EXPECT_EQ(fileLines, (QStringList{u("Файл: ") + good, u("Файл: ") + missing, u("Файл: ") + text}));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.front(), u("Файл: ") + good);
}

// The paragraph list of each file follows that file's "Файл: " line; alone, a file's list still
// comes before its memo as it always has.
TEST_F(Cli, ParagraphsOfSeveralFilesFollowTheirFileLine) {
    const QString files[] = {QStringLiteral(NORVELK_SOURCE_DIR "/examples/thesis.docx"),
                             QStringLiteral(NORVELK_SOURCE_DIR "/examples/thesis.pdf")};
    const QRegularExpression paragraphLine(u("^[0-9]+\t"));
    QString expected;
    for (const QString& f : files) {
        const Result single = run({u("--paragraphs"), u("--kind"), u("bak"), f});
        ASSERT_TRUE(paragraphLine.match(single.out).hasMatch()) << single.out.left(200).toStdString();
        EXPECT_TRUE(single.out.contains(u("\nФайл: ") + f + u("\n")));
        expected += headedBlock(f, single.out);
    }
    const Result both = run({u("--kind"), u("bak"), u("--paragraphs"), files[0], files[1]});
    EXPECT_EQ(both.out, expected);
    const QStringList lines = both.out.split(QLatin1Char('\n'));
    for (const QString& f : files) {
        const qsizetype at = lines.indexOf(u("Файл: ") + f);
        ASSERT_GE(at, 0) << f.toStdString();
        ASSERT_LT(at + 1, lines.size());
        EXPECT_TRUE(paragraphLine.match(lines[at + 1]).hasMatch()) << lines[at + 1].toStdString();
        EXPECT_EQ(lines.count(u("Файл: ") + f), 1);
    }
}

// --help and the usage errors speak the locale's language; the locale need not be installed, its
// name is enough. LANGUAGE picks among languages only beside a locale other than C, as the C
// library's own messages do. The list of kinds is the same in both: the check service reads it.
TEST_F(Cli, HelpAndUsageErrorsSpeakTheLocalesLanguage) {
    const QString kindsBlock =
        u("KIND:\n  bak    ВКР бакалавра\n  mag    ВКР магистра\n  spec   ВКР специалиста\n"
          "  asp    НКР аспиранта\n  nir    НИР\n  kyp    КуП\n  kyr    КуР\n  pr     Пр\n\n");
    // What each language says: the head of --help, its exit-status paragraph, the two usage errors,
    // and a word of the other language that must not appear.
    struct Language {
        QString helpHead, exitStatus, noFile, badOption, otherLanguage;
    };
    const Language russian{
        u("Использование: norvelk-check --kind KIND [--json] [--paragraphs] [--places] [--annotate ПАПКА] ФАЙЛ...\n"),
        u("\nКод возврата: 0 — замечаний нет, 1 — есть замечания"),
        u("norvelk-check: не указан ни один файл\nИспользование: "),
        u("norvelk-check: неизвестный параметр --verbose\nИспользование: "), u("usage")};
    const Language english{u("usage: norvelk-check --kind KIND [--json] [--paragraphs] [--places] [--annotate DIR] FILE...\n"),
                           u("\nExit status: 0 no remark, 1 remarks"),
                           u("norvelk-check: no file given\nusage: "),
                           u("norvelk-check: unknown option --verbose\nusage: "), u("Использование")};
    const struct {
        const char* name;
        QProcessEnvironment env;
        const Language& language;
    } cases[] = {
        {"LANG=ru_RU.UTF-8", localeEnv({{"LANG", "ru_RU.UTF-8"}}), russian},
        {"LC_ALL=ru_RU.UTF-8 over LANG=C", localeEnv({{"LC_ALL", "ru_RU.UTF-8"}, {"LANG", "C"}}), russian},
        {"LANGUAGE=ru beside en_US", localeEnv({{"LANGUAGE", "ru"}, {"LANG", "en_US.UTF-8"}}), russian},
        {"LANG=C", localeEnv({{"LANG", "C"}}), english},
        {"LC_ALL=C over LANG=ru_RU", localeEnv({{"LC_ALL", "C"}, {"LANG", "ru_RU.UTF-8"}}), english},
        {"LANGUAGE=ru beside C.UTF-8", localeEnv({{"LANGUAGE", "ru"}, {"LANG", "C.UTF-8"}}), english},
        {"no locale at all", localeEnv({}), english},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result help = run({u("--help")}, c.env);
        EXPECT_EQ(help.status, 0);
        EXPECT_TRUE(help.err.isEmpty()) << help.err.toStdString();
        EXPECT_TRUE(help.out.startsWith(c.language.helpHead)) << help.out.toStdString();
        EXPECT_TRUE(help.out.contains(c.language.exitStatus));
        EXPECT_TRUE(help.out.contains(kindsBlock));
        EXPECT_FALSE(help.out.contains(c.language.otherLanguage));
        const Result noFile = run({u("--kind"), u("bak")}, c.env);
        EXPECT_EQ(noFile.status, 3);
        EXPECT_TRUE(noFile.err.startsWith(c.language.noFile)) << noFile.err.toStdString();
        const Result badOption = run({u("--kind"), u("bak"), u("--verbose"), u("a.docx")}, c.env);
        EXPECT_EQ(badOption.status, 3);
        EXPECT_TRUE(badOption.err.startsWith(c.language.badOption)) << badOption.err.toStdString();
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
        const Result r = run(args, localeEnv({{"LANG", "C.UTF-8"}}));
        EXPECT_EQ(r.status, 3) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.contains(u("usage: norvelk-check --kind KIND")));
    }
}

// The check service's option, typed by a person (standard input a pipe or a terminal, not the
// service's socket), ends at once as wrong usage instead of waiting for requests that never come.
TEST_F(Cli, ServeChecksWithoutTheServicesSocketIsWrongUsage) {
    const Result r = run({u("--serve-checks")});
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_TRUE(r.err.contains(u("--serve-checks"))) << r.err.toStdString();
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
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(u("dir")));
    ASSERT_TRUE(makeFile(dir.filePath(u("notes.txt")), "text"));
    ASSERT_TRUE(makeFile(dir.filePath(u("dir/work.pdf")), "%PDF-1.4 and nothing else"));
    const Result r =
        run({u("--json"), u("--kind"), u("asp"), u("notes.txt"), u("dir/work.pdf"), u("нет.docx")},
            QProcessEnvironment::systemEnvironment(), dir.path());
    EXPECT_EQ(r.status, 2);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << r.out.toStdString();
    ASSERT_TRUE(doc.isArray());
    const QJsonArray all = doc.array();
    ASSERT_EQ(all.size(), 3);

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

    const QJsonObject missing = all[2].toObject();
    EXPECT_EQ(missing[u("file")].toString(), u("нет.docx"));
    EXPECT_EQ(missing[u("outcome")].toString(), u("message"));
    EXPECT_EQ(missing[u("message")].toObject()[u("icon")].toString(), u("error"));
    EXPECT_EQ(missing[u("message")].toObject()[u("text")].toString(), u("Файл не найден: нет.docx"));
    EXPECT_EQ(missing[u("memo")].toArray().size(), 0);
    EXPECT_FALSE(missing[u("parseFailed")].toBool());
    EXPECT_EQ(missing[u("testData")].toObject()[u("fileName")].toString(), u("нет"));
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
    // The folder cannot remove a name it cannot decode; left there, it stays in /tmp for good.
    ::unlink((QFile::encodeName(dir.path()) + "/\xD0\xE0\xE1\xEE\xF2\xE0.docx").constData());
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
