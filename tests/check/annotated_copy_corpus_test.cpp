// The annotated copy of every file of the shared corpus that the check reads, against the tools a
// student's viewers stand for: for PDF, qpdf (no new error or warning, the annotations counted in
// its JSON), pdfinfo (pages and sizes), pdftotext (the same text) and pdftoppm (a highlight
// drawn); for DOCX, unzip -t, the members the copy keeps byte for byte, LibreOffice (one
// annotation per comment) and our own check of the copy. Skipped when the corpus or a tool is
// absent; each tool's part alone is skipped when only that tool is missing.
#include "check/annotated_copy.h"
#include "check/check_run.h"
#include "check/qt_print.h"
#include "word/package/zip.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>

using namespace norvelk;

namespace {

QString corpus(const char* kind) {
    return QStringLiteral(NORVELK_SHARED_DIR "/corpus/") + QString::fromLatin1(kind);
}

QString tool(const char* name) {
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

struct Ran {
    int status = -1;
    QByteArray out; // standard output
    QByteArray err; // standard error: poppler's notes on a damaged file name offsets of its own
};

Ran run(const QString& program, const QStringList& args, int seconds = 120) {
    QProcess p;
    p.start(program, args);
    Ran r;
    if (p.waitForFinished(seconds * 1000)) {
        r.status = p.exitCode();
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
    }
    return r;
}

bool save(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

CheckOutcome check(const QString& path) {
    CheckInput input;
    input.path = path;
    input.kind = WorkKind::Bak;
    loadTitleWords(input.titleWords);
    return runCheck(input, defaultStages());
}

// The annotations the copy is to hold. With a place of its own, each place is one; the remarks
// with none share one note in a PDF file and have a comment each in a DOCX file.
struct Expected {
    int placed = 0;
    int unplaced = 0;
    const Place* firstBox = nullptr;
};

Expected expected(const std::vector<RemarkPlaces>& remarks, int pages) {
    Expected e;
    for (const RemarkPlaces& r : remarks) {
        int inside = 0;
        for (const Place& p : r.places) {
            if (pages > 0 && (p.page < 1 || p.page > pages))
                continue;
            ++inside;
            if (!e.firstBox && p.scope == PlaceScope::line && p.hasBox && p.box.right > p.box.left)
                e.firstBox = &p;
        }
        e.placed += inside;
        e.unplaced += (pages > 0 ? inside == 0 : r.places.empty()) ? 1 : 0;
    }
    return e;
}

QStringList entriesOf(const char* kind, const char* suffix) {
    return QDir(corpus(kind)).entryList({QString::fromLatin1(suffix)}, QDir::Files, QDir::Name);
}

// qpdf's warnings and errors about a file, with its name and the offsets taken out, so that those
// of the copy can be told from the original's (its closing summary is neither).
std::set<QString> qpdfComplaints(const QByteArray& said, const QString& file) {
    static const QRegularExpression offsets(QStringLiteral("\\(offset \\d+\\)|offset \\d+|object \\d+ \\d+"));
    std::set<QString> lines;
    for (QString line : QString::fromUtf8(said).split(QLatin1Char('\n'))) {
        if ((!line.contains(QLatin1String("WARNING")) &&
             !line.contains(QLatin1String("error"), Qt::CaseInsensitive)) ||
            line.contains(QLatin1String("No syntax or stream encoding errors")) ||
            line.contains(QLatin1String("errors that qpdf cannot detect")))
            continue;
        lines.insert(line.replace(file, QStringLiteral("FILE")).remove(offsets));
    }
    return lines;
}

QByteArray pdfinfoPages(const QString& file) {
    const Ran r = run(tool("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                        QStringLiteral("100000"), file});
    QByteArray kept;
    for (const QByteArray& line : r.out.split('\n'))
        if (line.startsWith("Pages:") || (line.startsWith("Page ") && line.contains("size")))
            kept += line + '\n';
    return kept;
}

// Whether pdfinfo gives the page a turn other than none ("Page    2 rot:  180").
bool pageTurned(const QString& file, int page) {
    const QString n = QString::number(page);
    const Ran r = run(tool("pdfinfo"), {QStringLiteral("-f"), n, QStringLiteral("-l"), n, file});
    static const QRegularExpression rot(QStringLiteral("^Page +(\\d+) rot: +(\\d+)"));
    for (const QByteArray& line : r.out.split('\n')) {
        const QRegularExpressionMatch m = rot.match(QString::fromLatin1(line));
        if (m.hasMatch() && m.captured(1) == n)
            return m.captured(2) != QLatin1String("0");
    }
    return false;
}

TEST(AnnotatedCopyCorpus, PdfCopiesPassThePeersAndHoldOneAnnotationPerPlace) {
    const QStringList files = entriesOf("pdf", "*.pdf");
    if (files.isEmpty())
        GTEST_SKIP() << "the corpus is absent";
    if (tool("qpdf").isEmpty() || tool("pdfinfo").isEmpty() || tool("pdftotext").isEmpty() ||
        tool("pdftoppm").isEmpty())
        GTEST_SKIP() << "qpdf or poppler-utils is not installed";
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("a")) && QDir(dir.path()).mkpath(QStringLiteral("b")));
    int copies = 0, highlightsDrawn = 0;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QString path = corpus("pdf") + QLatin1Char('/') + name;
        const CheckOutcome out = check(path);
        if (out.kind == CheckOutcome::Kind::Message)
            continue;
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray original = in.readAll();
        QByteArray copy;
        EXPECT_TRUE(annotatedCopyBytes(out, original, copy));
        if (copy.isEmpty())
            continue;
        ++copies;
        ASSERT_TRUE(copy.startsWith(original));

        const QString before = dir.filePath(QStringLiteral("a/doc.pdf")),
                      after = dir.filePath(QStringLiteral("b/doc.pdf"));
        ASSERT_TRUE(save(before, original) && save(after, copy));
        const Ran qpdfBefore = run(tool("qpdf"), {QStringLiteral("--check"), before});
        const Ran qpdfAfter = run(tool("qpdf"), {QStringLiteral("--check"), after});
        const std::set<QString> was = qpdfComplaints(qpdfBefore.out + qpdfBefore.err, before);
        for (const QString& complaint : qpdfComplaints(qpdfAfter.out + qpdfAfter.err, after))
            EXPECT_TRUE(was.count(complaint)) << "new from qpdf: " << complaint.toStdString();
        if (qpdfBefore.status == 0) {
            EXPECT_EQ(qpdfAfter.status, 0) << (qpdfAfter.out + qpdfAfter.err).left(2000).toStdString();
        }

        const QByteArray pages = pdfinfoPages(before);
        EXPECT_EQ(pdfinfoPages(after), pages);
        const int pageCount = QString::fromLatin1(pages.mid(6, pages.indexOf('\n') - 6)).trimmed().toInt();
        const Ran textBefore = run(tool("pdftotext"), {before, QStringLiteral("-")});
        const Ran textAfter = run(tool("pdftotext"), {after, QStringLiteral("-")});
        EXPECT_EQ(textAfter.status, textBefore.status);
        EXPECT_TRUE(textAfter.out == textBefore.out) << "pdftotext reads another text";

        const std::vector<RemarkPlaces> remarks = remarksForCopy(out);
        const Expected e = expected(remarks, pageCount);
        const Ran json =
            run(tool("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=qpdf"), after});
        EXPECT_EQ(json.out.count("\"/T\": \"u:Norvelk\""), e.placed + (e.unplaced > 0 ? 1 : 0));

        // A highlight shows: some pixel inside its box differs from the original's rendering.
        if (const Place* p = e.firstBox) {
            QStringList args = {QStringLiteral("-r"),   QStringLiteral("36"),
                                QStringLiteral("-f"),   QString::number(p->page),
                                QStringLiteral("-l"),   QString::number(p->page),
                                QStringLiteral("-png"), QStringLiteral("-singlefile")};
            ASSERT_EQ(run(tool("pdftoppm"), args + QStringList{before, before}).status, 0);
            ASSERT_EQ(run(tool("pdftoppm"), args + QStringList{after, after}).status, 0);
            const QImage a(before + QStringLiteral(".png")), b(after + QStringLiteral(".png"));
            ASSERT_EQ(a.size(), b.size());
            // The box in page space, at half a pixel per point from the top left of an upright
            // page whose box starts at the origin, as nearly all theses' pages are; on a turned
            // page (the box stays in the page's own space, which the viewer turns with the page)
            // or where the box falls outside the picture, any pixel of the page counts.
            QRect box(QPoint(int(p->box.left / 2), int(a.height() - p->box.top / 2)),
                      QPoint(int(p->box.right / 2), int(a.height() - p->box.bottom / 2)));
            if (!a.rect().contains(box) || pageTurned(before, p->page))
                box = a.rect();
            bool differs = false;
            for (int y = box.top(); y <= box.bottom() && !differs; ++y)
                for (int x = box.left(); x <= box.right() && !differs; ++x)
                    differs = a.pixel(x, y) != b.pixel(x, y);
            EXPECT_TRUE(differs) << "no highlight drawn on page " << p->page;
            highlightsDrawn += differs;
        }
    }
    std::printf("%d PDF copies checked, %d with a highlight drawn\n", copies, highlightsDrawn);
    EXPECT_GT(copies, 0);
}

// Members the copy rewrites; every other member must be carried over as stored.
bool rewritten(const QString& name) {
    static const QStringList names = {
        QStringLiteral("word\\document.xml"), QStringLiteral("[Content_Types].xml"),
        QStringLiteral("word\\_rels\\document.xml.rels"), QStringLiteral("word\\comments.xml")};
    return names.contains(name, Qt::CaseInsensitive);
}

TEST(AnnotatedCopyCorpus, DocxCopiesKeepTheirMembersAndReadAsTheOriginal) {
    const QStringList files = entriesOf("docx", "*.docx");
    if (files.isEmpty())
        GTEST_SKIP() << "the corpus is absent";
    QTemporaryDir dir;
    const QString unzip = tool("unzip");
    std::map<QString, int> comments; // copy -> comments expected in LibreOffice's reading
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        const QString path = corpus("docx") + QLatin1Char('/') + name;
        const CheckOutcome out = check(path);
        if (out.kind == CheckOutcome::Kind::Message)
            continue;
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        const QByteArray original = in.readAll();
        QByteArray copy;
        EXPECT_TRUE(annotatedCopyBytes(out, original, copy));
        if (copy.isEmpty())
            continue;
        // Under the original's own name, since remarks may name the file.
        const QString copyPath = dir.filePath(name);
        ASSERT_TRUE(save(copyPath, copy));

        word::TMyDeZip a, b;
        ASSERT_TRUE(a.openBuffer(original) && b.openBuffer(copy));
        for (qsizetype i = 0; i < a.count(); ++i) {
            if (rewritten(a.name(i)))
                continue;
            word::TMyDeZip::TRawMember x, y;
            ASSERT_TRUE(a.rawMember(i, x) && b.rawMember(i, y));
            EXPECT_EQ(x.name, y.name);
            EXPECT_TRUE(x.data == y.data) << "changed: " << a.name(i).toStdString();
        }
        // unzip passes the copy where it passes the original (one corpus file overlaps its members
        // on purpose).
        if (!unzip.isEmpty() && run(unzip, {QStringLiteral("-t"), path}).status == 0) {
            const Ran t = run(unzip, {QStringLiteral("-t"), copyPath});
            EXPECT_EQ(t.status, 0) << (t.out + t.err).toStdString();
        }
        // Our own check reads the copy as it read the original: no rule reads comments.
        const CheckOutcome again = check(copyPath);
        ASSERT_EQ(again.kind, out.kind);
        EXPECT_EQ(again.memo.mid(1), out.memo.mid(1));

        const Expected e = expected(remarksForCopy(out), 0);
        comments[copyPath] = e.placed + e.unplaced;
    }
    EXPECT_FALSE(comments.empty());

    // LibreOffice opens every copy in one run and finds one annotation by us per comment we wrote
    // (an embedded chunk of one file brings a comment of its own). Starting it and converting the
    // corpus takes minutes, more than the rest of a test run, so it runs when asked for
    // (NORVELK_LIBREOFFICE_PROOF=1), before a release or after a change to the Word comments.
    // What was checked above stands on its own, so the test passes on it when LibreOffice's
    // reading is not asked for.
    const QString soffice = tool("soffice");
    if (soffice.isEmpty() || qEnvironmentVariable("NORVELK_LIBREOFFICE_PROOF") != QLatin1String("1")) {
        std::printf("%zu DOCX copies checked; LibreOffice's reading of them is checked with "
                    "NORVELK_LIBREOFFICE_PROOF=1 and LibreOffice installed\n",
                    comments.size());
        return;
    }
    QStringList args = {QStringLiteral("-env:UserInstallation=file://") +
                            dir.filePath(QStringLiteral("profile")),
                        QStringLiteral("--headless"),
                        QStringLiteral("--convert-to"),
                        QStringLiteral("odt"),
                        QStringLiteral("--outdir"),
                        dir.filePath(QStringLiteral("odt"))};
    for (const auto& [file, count] : comments)
        args << file;
    ASSERT_EQ(run(soffice, args, 1200).status, 0);
    for (const auto& [file, count] : comments) {
        SCOPED_TRACE(file.toStdString());
        const QString odt = dir.filePath(QStringLiteral("odt/") + QFileInfo(file).completeBaseName() +
                                         QStringLiteral(".odt"));
        word::TMyDeZip zip;
        QByteArray content;
        ASSERT_TRUE(zip.openBuffer([&] {
            QFile f(odt);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }()) && zip.extract(QStringLiteral("content.xml"), content));
        EXPECT_EQ(content.count("<dc:creator>Norvelk</dc:creator>"), count);
    }
}

} // namespace
