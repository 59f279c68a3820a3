// Every member of every package in the shared DOCX corpus, as this reader extracts it, against
// Info-ZIP's unzip. Packages that unzip refuses must not give this reader anything unchecked.
#include "word/package/zip.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>
#include <map>

using norvelk::word::TMyDeZip;

namespace {

struct UnzipRun {
    int exitCode = -1;
    QByteArray out;
};

// Arguments go to the program as they are, never through a shell.
UnzipRun runUnzip(const QStringList& args) {
    QProcess p;
    p.setProgram(QStringLiteral("unzip"));
    p.setArguments(args);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.start();
    UnzipRun r;
    if (!p.waitForStarted(10'000))
        return r;
    p.closeWriteChannel();
    p.waitForFinished(120'000);
    r.out = p.readAllStandardOutput();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// unzip takes member names as wildcard patterns; "[Content_Types].xml" must be matched literally.
QString literalPattern(const QString& name) {
    QString p;
    for (QChar c : name) {
        if (c == u'[' || c == u']' || c == u'*' || c == u'?' || c == u'\\')
            p += u'\\';
        p += c;
    }
    return p;
}

} // namespace

// Names that occur once in the directory, in the package's spelling; unzip -p would print every
// copy of a repeated one.
QStringList uniqueNames(const TMyDeZip& zip) {
    std::map<QString, int> seen;
    for (qsizetype i = 0; i < zip.count(); ++i)
        ++seen[zip.name(i)];
    QStringList names;
    for (const auto& [name, count] : seen)
        if (count == 1)
            names << QString(name).replace(u'\\', u'/');
    return names;
}

TEST(UnzipComparison, CorpusMembersMatchUnzip) {
    const QDir dir(QStringLiteral(NORVELK_SHARED_DIR "/corpus/docx"));
    const QStringList files = dir.entryList({"*.docx"}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        GTEST_SKIP() << "corpus absent";
    if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
        GTEST_SKIP() << "unzip not installed";

    int compared = 0;
    int packagesRefused = 0;
    for (const QString& file : files) {
        const QString path = dir.filePath(file);
        SCOPED_TRACE(file.toStdString());
        const UnzipRun test = runUnzip({"-tqq", path});
        TMyDeZip zip;
        const bool opened = zip.open(path);

        if (test.exitCode != 0) {
            // Refused by unzip: this reader must either refuse too or hand out only members that
            // pass its own checks and agree with whatever unzip still prints for them.
            ++packagesRefused;
            std::cout << "unzip refuses " << file.toStdString() << " (exit " << test.exitCode << "); open "
                      << (opened ? "succeeds" : "fails") << "\n";
            if (!opened)
                continue;
            // unzip may name an entry differently (it honours the Unicode path extra field), so
            // a name it lists twice is left out as well.
            const QList<QByteArray> listed = runUnzip({"-Z1", path}).out.split('\n');
            for (const QString& name : uniqueNames(zip)) {
                if (listed.count(name.toUtf8()) > 1)
                    continue;
                QByteArray ours;
                QString lookup = name;
                if (!zip.extract(lookup.replace(u'/', u'\\'), ours)) {
                    std::cout << "  " << name.toStdString() << " fails here\n";
                    continue;
                }
                const UnzipRun theirs = runUnzip({"-p", path, literalPattern(name)});
                std::cout << "  " << name.toStdString() << ": " << ours.size() << " bytes here, "
                          << theirs.out.size() << " from unzip -p (exit " << theirs.exitCode << ")\n";
                if (!theirs.out.isEmpty()) {
                    EXPECT_TRUE(theirs.out == ours) << name.toStdString();
                }
            }
            continue;
        }

        // Accepted by unzip: every member must come out here, equal to unzip's own extraction.
        ASSERT_TRUE(opened);
        QTemporaryDir out;
        ASSERT_TRUE(out.isValid());
        ASSERT_EQ(runUnzip({"-qq", "-o", path, "-d", out.path()}).exitCode, 0);
        for (const QString& name : uniqueNames(zip)) {
            QByteArray ours;
            QString lookup = name;
            EXPECT_TRUE(zip.extract(lookup.replace(u'/', u'\\'), ours)) << name.toStdString();
            QByteArray theirs;
            if (name.endsWith(u'/')) {
                // a folder entry: nothing to compare but its emptiness
            } else if (QFile f(out.filePath(name)); f.open(QIODevice::ReadOnly)) {
                theirs = f.readAll();
            } else {
                // a name unzip spelled differently on disk
                const UnzipRun p = runUnzip({"-p", path, literalPattern(name)});
                EXPECT_EQ(p.exitCode, 0) << name.toStdString();
                theirs = p.out;
            }
            EXPECT_TRUE(ours == theirs)
                << name.toStdString() << ": " << ours.size() << " vs " << theirs.size() << " bytes";
            ++compared;
        }
    }
    std::cout << compared << " members compared, " << packagesRefused << " packages refused by unzip\n";
    EXPECT_GT(compared, 0);
}
