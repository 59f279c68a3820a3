// norvelk-check --annotate: a copy for each checked file under "<name>-замечания.<ext>", none for
// a file that gave a message, the input untouched, and a copy that cannot be written told as an
// error that names it, with exit status 2.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Outcome of one run. Status stays -1 when the program hangs past the wait or ends abnormally, so
// that case fails any status check instead of passing. Only standard output is kept.
struct Result {
    int status = -1;
    QString out;
};

// Starts the built program and waits up to 120000 ms. Status and output are read only after a
// normal exit.
Result runCheck(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(NORVELK_BINARY_DIR "/src/cli/norvelk-check"), args);
    Result r;
    if (p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit) {
        r.status = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
    }
    return r;
}

// Returns the whole file, or the marker bytes "<unreadable>" when it cannot be opened, so a
// missing copy never compares equal to real content.
QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

TEST(CliAnnotate, WritesACopyOfEachCheckedFileAndNoneForAMessage) {
    QTemporaryDir dir;
    const QString docx = dir.filePath(QStringLiteral("работа.docx")), pdf = dir.filePath(QStringLiteral("работа.pdf"));
    const QString text = dir.filePath(QStringLiteral("заметки.txt"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(NORVELK_SOURCE_DIR "/examples/thesis.docx"), docx));
    ASSERT_TRUE(QFile::copy(QStringLiteral(NORVELK_SOURCE_DIR "/examples/thesis.pdf"), pdf));
    // Opening for writing creates the empty text file. The handle closes at the end of the
    // statement.
    QFile(text).open(QIODevice::WriteOnly);
    // Snapshots taken before the run, to show afterwards that the inputs were not changed.
    const QByteArray docxBefore = bytesOf(docx), pdfBefore = bytesOf(pdf);
    const QString out = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));

    const Result r = runCheck({QStringLiteral("--kind"), QStringLiteral("bak"), QStringLiteral("--annotate"), out, docx,
                               pdf, text});
    EXPECT_EQ(r.status, 2) << r.out.toStdString(); // the text file's message
    EXPECT_FALSE(r.out.contains(QStringLiteral("error:"))) << r.out.toStdString();
    // Only these two copies exist; the text file, which gave a message, has none.
    EXPECT_EQ(QDir(out).entryList(QDir::Files),
              (QStringList{QStringLiteral("работа-замечания.docx"), QStringLiteral("работа-замечания.pdf")}));
    EXPECT_EQ(bytesOf(docx), docxBefore);
    EXPECT_EQ(bytesOf(pdf), pdfBefore);
    // The annotated PDF begins with every byte of the original, so its remarks follow the original
    // content.
    EXPECT_TRUE(bytesOf(QDir(out).filePath(QStringLiteral("работа-замечания.pdf"))).startsWith(pdfBefore));
    // The annotated docx still opens with the ZIP local-file signature.
    EXPECT_TRUE(bytesOf(QDir(out).filePath(QStringLiteral("работа-замечания.docx"))).startsWith("PK\x03\x04"));
}

TEST(CliAnnotate, ACopyThatCannotBeWrittenIsAnErrorNamingIt) {
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("нет такой папки"));
    // The "--annotate=" form, pointing at a folder that does not exist.
    const Result r = runCheck({QStringLiteral("--kind"), QStringLiteral("bak"), QStringLiteral("--annotate=") + missing,
                               QStringLiteral(NORVELK_SOURCE_DIR "/examples/thesis.pdf")});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.contains(QStringLiteral("error: Копия с замечаниями не записана: ") +
                               QDir(missing).filePath(QStringLiteral("thesis-замечания.pdf"))))
        << r.out.toStdString();
    // The program does not create the missing folder to write into.
    EXPECT_FALSE(QFile::exists(missing));
    // "--annotate" with no folder and no file after it is wrong usage, exit 3.
    EXPECT_EQ(runCheck({QStringLiteral("--kind"), QStringLiteral("bak"), QStringLiteral("--annotate")}).status, 3);
}

} // namespace
