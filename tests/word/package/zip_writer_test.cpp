// The ZIP writer of the annotated copy: members it keeps are carried over as stored, the others
// deflated anew, and the result is a package that our reader and unzip both read.
#include "word/package/zip.h"
#include "word/package/zip_writer.h"
#include "zip_helpers.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace norvelk::word;
using namespace ziptest;

namespace {

QByteArray rawData(const TMyDeZip& zip, qsizetype index) {
    TMyDeZip::TRawMember m;
    return zip.rawMember(index, m) ? m.data.toByteArray() : QByteArray("<no raw member>");
}

// A package with a stored member, deflated ones and one written with a data descriptor.
QByteArray mixedPackage() {
    std::vector<Member> members = {
        {"[Content_Types].xml", "<Types/>", false},
        {"word/document.xml", sampleDocumentXml(20000), true},
        {"word/media/image1.png", QByteArray(3000, '\x7F'), false},
        {"word/styles.xml", sampleDocumentXml(5000, 7), true},
    };
    members[3].dataDescriptor = true;
    return makeZip(members).bytes;
}

TEST(ZipWriter, KeepsUntouchedMembersAsStoredAndDeflatesTheChangedOnes) {
    TMyDeZip source;
    ASSERT_TRUE(source.openBuffer(mixedPackage()));
    const QByteArray newDocument = sampleDocumentXml(30000, 3);
    TZipWriter writer;
    for (qsizetype i = 0; i < source.count(); ++i)
        ASSERT_TRUE(i == 1 ? writer.addMember("word/document.xml", newDocument)
                           : writer.copyMember(source, i));
    ASSERT_TRUE(writer.addMember("word/comments.xml", "<w:comments/>"));
    ASSERT_TRUE(writer.finish());

    TMyDeZip copy;
    ASSERT_TRUE(copy.openBuffer(writer.bytes()));
    ASSERT_EQ(copy.count(), 5);
    for (const qsizetype i : {0, 2, 3}) {
        SCOPED_TRACE(source.name(i).toStdString());
        EXPECT_EQ(copy.name(i), source.name(i));
        EXPECT_EQ(rawData(copy, i), rawData(source, i)); // not inflated and deflated again
        QByteArray a, b;
        ASSERT_TRUE(source.extract(source.name(i), a));
        ASSERT_TRUE(copy.extract(copy.name(i), b));
        EXPECT_EQ(a, b);
    }
    QByteArray text;
    ASSERT_TRUE(copy.extract(QStringLiteral("word\\document.xml"), text));
    EXPECT_EQ(text, newDocument);
    ASSERT_TRUE(copy.extract(QStringLiteral("word\\comments.xml"), text));
    EXPECT_EQ(text, "<w:comments/>");

    // unzip, an independent reader, tests every member's CRC.
    const QString unzip = QStandardPaths::findExecutable(QStringLiteral("unzip"));
    if (unzip.isEmpty())
        GTEST_SKIP() << "unzip is not installed";
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("copy.zip")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(writer.bytes());
    file.close();
    QProcess p;
    p.start(unzip, {QStringLiteral("-t"), file.fileName()});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();
}

// A member the copy cannot carry as it is makes the writer fail, and it stays failed.
TEST(ZipWriter, RefusesMembersItCannotCarry) {
    struct Case {
        const char* name;
        std::size_t field; // in the central header
        std::uint32_t value;
        bool wide;
    };
    const Case cases[] = {
        {"encrypted", 8, 1, false},
        {"zip64 compressed size", 20, 0xFFFFFFFFu, true},
        {"zip64 size", 24, 0xFFFFFFFFu, true},
        {"zip64 offset", 42, 0xFFFFFFFFu, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Package p = makeZip({{"a.xml", "<a/>", true}, {"b.xml", "<b/>", false}});
        const qsizetype at = p.centralOffsets[0] + static_cast<qsizetype>(c.field);
        if (c.wide)
            set32(p.bytes, at, c.value);
        else
            p.bytes[at] = static_cast<char>(p.bytes[at] | static_cast<char>(c.value));
        TMyDeZip source;
        ASSERT_TRUE(source.openBuffer(p.bytes));
        TZipWriter writer;
        EXPECT_FALSE(writer.copyMember(source, 0));
        EXPECT_TRUE(writer.failed());
        EXPECT_FALSE(writer.copyMember(source, 1));
        EXPECT_FALSE(writer.finish());
    }
}

} // namespace
