/*
 * Tests the ZIP reader by building packages with the test writer, then bending single bytes or
 * fields in them and checking the results. The tests cover opening packages, listing member names
 * and looking them up, extracting members and reading their sizes. Names are listed with
 * backslashes and matched without regard to letter case, including Cyrillic, whether they are
 * stored as UTF-8 or in code page 866. Any defect in the end record or the directory fails the
 * whole open, while a defect in one member fails only that member. A later open, from a buffer or
 * a file, replaces what the previous one loaded.
 */
#include "word/package/zip.h"

#include "zip_helpers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace norvelk::word;
using namespace ziptest;

namespace {

// Encodes Cyrillic for code page 866: 'А'..'п' map from 0x80 up and 'р'..'я' from 0xE0 up. ASCII
// is kept, and any other character is dropped.
QByteArray cp866(const QString& s) {
    QByteArray b;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (u < 0x80)
            b.append(static_cast<char>(u));
        else if (u >= u'А' && u <= u'п')
            b.append(static_cast<char>(0x80 + (u - u'А')));
        else if (u >= u'р' && u <= u'я')
            b.append(static_cast<char>(0xE0 + (u - u'р')));
        else if (u == u'Ё')
            b.append(static_cast<char>(0xF0));
        else if (u == u'ё')
            b.append(static_cast<char>(0xF1));
    }
    return b;
}

QByteArray extracted(TMyDeZip& zip, const QString& name, bool* ok = nullptr) {
    // If extract appended, a success would return "stale" plus the data and the comparison would
    // fail, so this starting value checks that extract overwrites.
    QByteArray out("stale");
    const bool r = zip.extract(name, out);
    if (ok)
        *ok = r;
    // The "<failed>" result separates a failed extract from a member that is legitimately empty.
    return r ? out : QByteArray("<failed>");
}

} // namespace

TEST(MyDeZip, NamesAndLookup) {
    const QByteArray doc = sampleDocumentXml(5'000);
    Package p = makeZip({
        {"word/document.xml", doc},
        {"[Content_Types].xml", "<Types/>", false},
        {QString("Рисунки/Схема ёлки.PNG").toUtf8(), "png-bytes", false, true},
        {cp866("Глава 1/Введение.txt"), "dos name", true, false},
        {"WORD/DOCUMENT.XML", "second entry with the same name"},
        {"word/media/image1.png", QByteArray()},
    });
    TMyDeZip zip;
    ASSERT_TRUE(zip.openBuffer(p.bytes));
    // The duplicate entry is counted too. Lookup returns the first of the two.
    ASSERT_EQ(zip.count(), 6);
    // The stored "/" is listed as "\", and the cp866 name is decoded to Unicode.
    EXPECT_EQ(zip.name(0), "word\\document.xml");
    EXPECT_EQ(zip.name(3), QString("Глава 1\\Введение.txt"));

    struct Case {
        QString request;
        QByteArray expected;
    };
    const Case cases[] = {
        {"word\\document.xml", doc},              // "/" stored, "\" asked; first of the duplicates
        {"Word\\Document.XML", doc},              // letter case ignored
        {"[content_types].xml", "<Types/>"},      // stored member
        {"рисунки\\схема Ёлки.png", "png-bytes"}, // UTF-8 name, Cyrillic case folding
        {"ГЛАВА 1\\введение.TXT", "dos name"},    // code page 866 name
        {"word\\media\\image1.png", ""},
        {"word/document.xml", "<failed>"}, // the package spelling with "/" is not a stored name
        {"word\\missing.xml", "<failed>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(extracted(zip, c.request), c.expected) << c.request.toStdString();

    // The size query ignores case just as extract does, and returns -1 for an unknown name.
    EXPECT_EQ(zip.memberSize("WORD\\document.xml"), doc.size());
    EXPECT_EQ(zip.memberSize("word\\nothing"), -1);
}

TEST(MyDeZip, NameLengthLimit) {
    for (int length : {600, 601}) {
        const QByteArray name = QByteArray(length - 4, 'n') + ".xml";
        TMyDeZip zip;
        const bool opened = zip.openBuffer(makeZip({{"a.xml", "x"}, {name, "y"}}).bytes);
        // One name over the limit fails the whole open and leaves no members, not just that one
        // entry.
        EXPECT_EQ(opened, length <= TMyDeZip::kMaxNameLength) << length;
        EXPECT_EQ(zip.count(), opened ? 2 : 0);
    }
}

// Members whose bytes or records disagree must fail, one defect at a time.
TEST(MyDeZip, MemberChecks) {
    const QByteArray text = sampleDocumentXml(40'000, 3);
    const QByteArray z = deflateRaw(text);
    struct Case {
        const char* what;
        Member member;
        bool ok;
    };
    // Each bad case changes one thing: the CRC, the recorded size by ±1, a size near 4 GiB, the
    // data, or the leading bytes. Every one of these must fail extraction, and every good variant
    // must extract the exact text.
    const Case cases[] = {
        {"good deflated member", {"m", text}, true},
        {"good stored member", {"m", text, false}, true},
        {"deflated, wrong CRC", {"m", text, true, false, false, 1}, false},
        {"stored, wrong CRC", {"m", text, false, false, false, 1}, false},
        {"recorded size one more than the output", {"m", text, true, false, false, 0, 1}, false},
        {"recorded size one less than the output", {"m", text, true, false, false, 0, -1}, false},
        // The output array is bounded by what the compressed bytes can expand to, not by this.
        {"recorded size near 4 GiB", {"m", text, true, false, false, 0, 0xFFFFFF00 - text.size()}, false},
        {"data descriptor", {"m", text, true, false, true}, true},
        {"data descriptor, wrong CRC", {"m", text, true, false, true, 1}, false},
        {"truncated deflate data", {"m", text, true, false, false, 0, 0, z.left(z.size() - 3)}, false},
        {"encryption header tag", {"m", QByteArray("\x17\x00rest", 6), false}, false},
        {"not deflate data", {"m", text, true, false, false, 0, 0, text.left(500)}, false},
    };
    for (const Case& c : cases) {
        TMyDeZip zip;
        ASSERT_TRUE(zip.openBuffer(makeZip({c.member}).bytes)) << c.what;
        bool ok = false;
        const QByteArray out = extracted(zip, "M", &ok);
        EXPECT_EQ(ok, c.ok) << c.what;
        if (c.ok) {
            EXPECT_TRUE(out == text) << c.what;
        }
    }

    // The room asked for past the data is there, so that appending it copies nothing.
    for (const bool deflated : {true, false}) {
        TMyDeZip zip;
        ASSERT_TRUE(zip.openBuffer(makeZip({{"m", text, deflated}}).bytes));
        QByteArray out;
        // The third argument asks for spare capacity past the data, and it is checked for both
        // deflated and stored members.
        ASSERT_TRUE(zip.extract("m", out, 1000));
        EXPECT_GE(out.capacity() - out.size(), 1000) << deflated;
    }
}

TEST(MyDeZip, MemberSizeReadsTheLocalHeader) {
    Package p = makeZip({{"a", "12345"}, {"b", "123456789", true, false, true}, {"c", "x"}});
    // A size beyond the int32 range must still look larger than any limit.
    set32(p.bytes, p.localOffsets[2] + 22, 0xFFFFFFF0u);
    TMyDeZip zip;
    ASSERT_TRUE(zip.openBuffer(p.bytes));
    EXPECT_EQ(zip.memberSize("a"), 5);
    EXPECT_EQ(zip.memberSize("b"), 9); // data descriptor: zeros locally, the size from the directory
    EXPECT_EQ(zip.memberSize("c"), INT32_MAX);

    // Breaking the local signature of a affects only a: its size reads as -1 and its extract
    // fails, while b still reports 9.
    p.bytes[p.localOffsets[0]] = 'X'; // local signature broken
    ASSERT_TRUE(zip.openBuffer(p.bytes));
    EXPECT_EQ(zip.memberSize("a"), -1);
    QByteArray out;
    EXPECT_FALSE(zip.extract("a", out));
    EXPECT_EQ(zip.memberSize("b"), 9);
}

// Defects in the end record and directory: the open fails, or a bad member offset fails only
// that member.
TEST(MyDeZip, StructureChecks) {
    const Package good = makeZip({{"a.xml", "alpha"}, {"b.xml", "beta"}});
    auto bent = [&](auto change) {
        QByteArray b = good.bytes;
        change(b);
        return b;
    };
    struct Case {
        const char* what;
        QByteArray bytes;
        bool opens;
    };
    // In the bent cases, end-record offset 16 is the directory offset and offset 8 is the entry
    // count on this disk, raised from 2 to 3. Directory offset 28 is a name length, here made to
    // run past the end.
    const Case cases[] = {
        {"good", good.bytes, true},
        {"with a comment holding a false end signature",
         makeZip({{"a.xml", "alpha"}}, QByteArray("PK\x05\x06", 4) + QByteArray(30, ' ')).bytes, false},
        {"empty file", QByteArray(), false},
        {"22 bytes: only an end record at position 0", good.bytes.mid(good.endOffset), false},
        {"end record only, one byte in front", "x" + good.bytes.mid(good.endOffset), false},
        {"no end record", good.bytes.left(good.endOffset), false},
        {"directory offset past the end",
         bent([&](QByteArray& b) { set32(b, good.endOffset + 16, 0x7FFFFFF0u); }), false},
        {"directory header signature broken", bent([&](QByteArray& b) { b[good.centralOffsets[1]] = 'Q'; }),
         false},
        {"more entries than the directory holds", bent([&](QByteArray& b) { b[good.endOffset + 8] = 3; }),
         false},
        {"name running past the end", bent([&](QByteArray& b) { b[good.centralOffsets[1] + 28] = 100; }),
         false},
    };
    for (const Case& c : cases) {
        TMyDeZip zip;
        EXPECT_EQ(zip.openBuffer(c.bytes), c.opens) << c.what;
    }

    // A member whose local header offset leaves the file fails alone.
    TMyDeZip zip;
    QByteArray b = good.bytes;
    // Directory offset 42 is the member's local header offset. Pointing it 10 bytes before the end
    // of the file breaks only a.xml.
    set32(b, good.centralOffsets[0] + 42, static_cast<std::uint32_t>(b.size() - 10));
    ASSERT_TRUE(zip.openBuffer(b));
    EXPECT_EQ(extracted(zip, "a.xml"), "<failed>");
    EXPECT_EQ(extracted(zip, "b.xml"), "beta");

    // Compressed size beyond the file.
    b = good.bytes;
    // Local offset 18 is the compressed size. Setting it to about 16 MiB makes the data run past
    // the end of the buffer.
    set32(b, good.localOffsets[1] + 18, 0x00FFFFFFu);
    ASSERT_TRUE(zip.openBuffer(b));
    EXPECT_EQ(extracted(zip, "b.xml"), "<failed>");
}

// Every prefix and many single-byte changes of a package must leave the reader in a defined
// state: no crash, and whatever extracts still matches its CRC (so equals the original here).
TEST(MyDeZip, DamagedPackagesNeverYieldWrongBytes) {
    const QByteArray doc = sampleDocumentXml(3'000, 9);
    const Package p = makeZip({{"word/document.xml", doc}, {"s.txt", "stored text", false}});
    // Every cut of the package is tried. Opens may fail, but any extract that succeeds must return
    // the full document.
    for (qsizetype cut = 0; cut < p.bytes.size(); ++cut) {
        TMyDeZip zip;
        if (!zip.openBuffer(p.bytes.left(cut)))
            continue;
        QByteArray out;
        if (zip.extract("word\\document.xml", out)) {
            EXPECT_TRUE(out == doc) << cut;
        }
    }
    std::mt19937 rng(11);
    // 3000 single-byte changes are tried, and each listed name is extracted through the listing
    // itself. Only the document is compared, because a changed byte may land in a name.
    for (int i = 0; i < 3000; ++i) {
        QByteArray b = p.bytes;
        b[static_cast<qsizetype>(rng() % b.size())] = static_cast<char>(rng());
        TMyDeZip zip;
        if (!zip.openBuffer(b))
            continue;
        for (qsizetype k = 0; k < zip.count(); ++k) {
            QByteArray out;
            if (zip.extract(zip.name(k), out) && zip.name(k) == "word\\document.xml") {
                EXPECT_TRUE(out == doc);
            }
        }
    }
}

TEST(MyDeZip, OpenReadsFilesAndReplacesThePreviousPackage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString first = dir.filePath("first.docx");
    const QString second = dir.filePath("second.docx");
    for (const auto& [path, content] :
         {std::pair{first, QByteArray("one")}, std::pair{second, QByteArray("two")}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(makeZip({{"only.txt", content}}).bytes);
    }
    TMyDeZip zip;
    // Opening a missing file fails before any package is loaded.
    EXPECT_FALSE(zip.open(dir.filePath("missing.docx")));
    ASSERT_TRUE(zip.open(first));
    EXPECT_EQ(extracted(zip, "only.txt"), "one");
    // The second open replaces the first, so the same name now gives the new content and the count
    // stays at 1.
    ASSERT_TRUE(zip.open(second));
    EXPECT_EQ(extracted(zip, "only.txt"), "two");
    EXPECT_EQ(zip.count(), 1);
    EXPECT_FALSE(zip.open(dir.path())); // a folder is not a package
    // The failed open of a folder also drops the package loaded before it, so nothing remains to
    // extract.
    EXPECT_EQ(zip.count(), 0);
    EXPECT_EQ(extracted(zip, "only.txt"), "<failed>");
}
