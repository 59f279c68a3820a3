// The whole PDF check on every file of the shared corpus, and the reader's text lines against
// poppler's pdftotext, run at test time. Skipped when the corpus is absent.
#include "pdf/content/content_interpreter.h"
#include "pdf/pdf_reader.h"
#include "pdf/syntax/pdf_document.h"

#include "check/check_run.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <map>

namespace norvelk::pdf {
namespace {

QString u(const char* s) {
    return QString::fromUtf8(s);
}

QString corpusDir() {
    return QStringLiteral(NORVELK_SHARED_DIR "/corpus/pdf");
}

struct ManifestRow {
    QString language; // "ru", "en", "other", "none"
    bool encrypted = false;
    bool hasFonts = false;
};

std::map<QString, ManifestRow> manifest() {
    std::map<QString, ManifestRow> rows;
    QFile file(corpusDir() + u("/MANIFEST.tsv"));
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (lines.isEmpty())
        return rows;
    const QStringList header = lines.first().split(u'\t');
    const qsizetype name = header.indexOf(u("file")), language = header.indexOf(u("language")),
                    encrypted = header.indexOf(u("encrypted")), fonts = header.indexOf(u("fonts"));
    if (name < 0 || language < 0 || encrypted < 0 || fonts < 0)
        return rows;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(u'\t');
        if (f.size() <= std::max({name, language, encrypted, fonts}))
            continue;
        rows[f[name]] = {f[language], f[encrypted] == u("yes"), f[fonts] != u("none")};
    }
    return rows;
}

// Whether the layers below the reader's face load the file with every page interpreted: the
// face adds the page data and the page measures, and must refuse nothing those layers accept.
bool interpreterLoads(const QByteArray& bytes) {
    DOC_PROPS props;
    TPdfDocument doc(props);
    TPdfContentReader interpreter;
    doc.setPageReader(&interpreter);
    doc.LoadBytes(bytes);
    return !props.parseFailed;
}

// Files whose pages the interpreter reads but the check refuses, and why: the page data decodes
// the images the interpreter only places, and an image that cannot be decoded fails its page.
const std::map<QString, const char*> kImageRefusals = {
    {"pdfa-unknown-filter.pdf", "an image behind a filter the format does not define"},
    {"pdfium-jpx-lzw.pdf", "an image whose LZW data runs past its code table"},
};

// Encrypted files of the corpus that are refused as damaged before their encryption is seen.
const std::map<QString, const char*> kEncryptedButDamaged = {
    {"ru-truncated-encrypted-word.pdf", "cut short: no startxref near the end of the file"},
};

TEST(PdfCorpusCheck, EveryFileIsCheckedOrRefusedCleanly) {
    const QDir dir(corpusDir());
    const QStringList files = dir.entryList({u("*.pdf")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        GTEST_SKIP() << "no corpus";
    const auto rows = manifest();
    QStringList titleWords;
    ASSERT_TRUE(loadTitleWords(titleWords));
    int checked = 0;
    for (const QString& name : files) {
        SCOPED_TRACE(name.toStdString());
        CheckInput input;
        input.path = dir.filePath(name);
        input.kind = WorkKind::Bak;
        input.titleWords = titleWords;
        const CheckOutcome out = runCheck(input, defaultStages());
        const auto row = rows.find(name);
        const bool encrypted =
            row != rows.end() && row->second.encrypted && !kEncryptedButDamaged.count(name);
        if (out.kind == CheckOutcome::Kind::Message) {
            EXPECT_EQ(out.icon, MessageIcon::Error);
            EXPECT_EQ(out.message, encrypted ? u("Снимите защиту с документа.")
                                             : u("Ошибка при разборе содержимого документа."));
            if (!encrypted) {
                QFile file(input.path);
                ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                EXPECT_EQ(interpreterLoads(file.readAll()), kImageRefusals.count(name) == 1)
                    << "the interpreter reads every page";
            }
            continue;
        }
        EXPECT_FALSE(encrypted) << "an encrypted file was checked";
        EXPECT_EQ(kImageRefusals.count(name), 0u) << "now checked: " << kImageRefusals.at(name);
        ASSERT_FALSE(out.memo.isEmpty());
        // A file without text (a scan, a page of pictures) leaves the spell check nothing to read,
        // which ends the run with the spell check's remark; anything else runs to the end.
        if (out.paragraphs.isEmpty())
            EXPECT_TRUE(out.aborted && out.memo.last().contains(u("Ошибка при проверке орфографии")))
                << out.memo.join(u("\n")).toStdString();
        else
            EXPECT_FALSE(out.aborted) << out.memo.join(u("\n")).toStdString();
        EXPECT_EQ(out.memo.first(), u("Файл: ") + input.path);
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// One line as both sides are compared: without white space, since the two place the blanks
// between words by their own measures of a gap (the reader from 0.6 of the font's space) and
// the question here is which characters make a line.
QString compact(const QString& line) {
    static const QRegularExpression space(u("[\\s\\x{00A0}\\x{2000}-\\x{200B}\\x{202F}]+"));
    return QString(line).remove(space);
}

// pdftotext's lines, in its reading order or, with `layout`, as the page prints them.
QStringList pdftotextLines(const QString& path, bool layout) {
    QStringList args = {u("-q"), u("-enc"), u("UTF-8"), path, u("-")};
    if (layout)
        args.prepend(u("-layout"));
    QProcess p;
    p.start(u("pdftotext"), args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    QStringList out;
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    for (const QString& line : text.split(QRegularExpression(u("[\\n\\f]")))) {
        const QString c = compact(line);
        if (!c.isEmpty())
            out << c;
    }
    return out;
}

// Files of Russian or English text whose lines agree with pdftotext's for less than the goal,
// and why.
const std::map<QString, const char*> kKnownDisagreements = {
    // Superscripts and subscripts: the reader sets a stacked index apart from its line (and blanks
    // it), where pdftotext keeps it in the line. Formulas of a thesis are the usual place.
    {"ru-pdftex-bmstu-vkr.pdf", "formulas with indices (TF-IDF chapter)"},
    {"ru-smallpdf-coursework.pdf", "formulas with indices (gradient descent chapter)"},
    {"ru-word-mac-coursework.pdf", "formulas with indices (asset-pricing models)"},
    {"ru-xelatex-gost732-essay.pdf", "the raised A and lowered E of the LaTeX logo, subscripts in the text"},
    {"pdfjs-word-mac.pdf", "one formula with indices in four lines, and its spaces shown by a glyph "
                           "the font maps to a square"},
    // Tables: the reader reads a ruled table cell by cell, pdftotext row by row.
    {"ru-miktex-diploma-template.pdf", "a ruled table of six one-word cells"},
    {"pdfjs-haru-russian.pdf", "a drawing's title block, a ruled table of short cells"},
    {"sf-google-docs.pdf", "a ruled table of countries with flags drawn as private-use characters"},
    // Columns: the reader reads a row across the page, pdftotext's reading order a column down.
    {"pdfjs-tracemonkey.pdf", "a two-column paper with an author block in three columns"},
    // Text that is no running text: labels scattered over a drawing or a chart, text drawn over
    // text, text running backwards (turned upside down), symbol fonts.
    {"pdfjs-a0-page.pdf", "the labels of a chart on an A0 sheet"},
    {"pypdf-lead-lzw-indexed.pdf", "the labels of a figure"},
    {"pypdf-autocad-a3.pdf", "a drawing's notes turned upside down, read right to left as they run"},
    {"pypdf-ms-print-to-pdf.pdf", "text boxes turned upside down and vertical"},
    {"pdfa-text-clip-modes.pdf", "words printed over one another in several render modes"},
    {"pdfjs-freeculture-352p.pdf", "headings drawn twice one over the other, ornaments of a dingbat font"},
    {"pdfjs-standard-fonts.pdf", "the Symbol and Dingbats pages, one character a line in a table"},
};

// The share of the reader's lines that pdftotext also gives. pdftotext has two line builders:
// its reading order, which keeps a column's lines together and sets sub- and superscripts on
// lines of their own, and its physical layout, which keeps every printed line whole. The
// paragraph list reads rows like the second and sets stacked characters apart like the first, so
// a line agrees when either gives it (each of pdftotext's lines matched once).
constexpr double kLineAgreementGoal = 0.95;

TEST(PdfCorpusCheck, LinesAgreeWithPdftotext) {
    const QDir dir(corpusDir());
    const auto rows = manifest();
    if (rows.empty())
        GTEST_SKIP() << "no corpus";
    if (QStandardPaths::findExecutable(u("pdftotext")).isEmpty())
        GTEST_SKIP() << "pdftotext is not installed";
    int compared = 0;
    for (const auto& [name, row] : rows) {
        if ((row.language != u("ru") && row.language != u("en")) || row.encrypted || !row.hasFonts)
            continue;
        SCOPED_TRACE(name.toStdString());
        TPdfReader reader;
        reader.load(dir.filePath(name));
        if (reader.parseFailed())
            continue;
        QHash<QString, int> available[2];
        for (const bool layout : {false, true})
            for (const QString& line : pdftotextLines(dir.filePath(name), layout))
                ++available[layout][line];
        if (available[0].isEmpty() && available[1].isEmpty())
            continue;
        static const QRegularExpression blanked(u("^x+$"));
        int ours = 0, matched = 0;
        QStringList unmatched;
        for (const Paragraph& p : reader.paragraphs().items()) {
            const QString line = compact(p.text);
            // Lines the page measures blanked out (stacked lines, drawing stamps) leave the list
            // in the analysis.
            if (line.isEmpty() || blanked.match(line).hasMatch())
                continue;
            ++ours;
            bool found = false;
            for (auto& lines : available) {
                auto it = lines.find(line);
                if (it != lines.end() && it.value() > 0) {
                    --it.value();
                    found = true;
                    break;
                }
            }
            matched += found;
            if (!found && unmatched.size() < 5)
                unmatched << p.text;
        }
        if (ours == 0)
            continue;
        ++compared;
        const double agreement = double(matched) / ours;
        const auto known = kKnownDisagreements.find(name);
        if (known == kKnownDisagreements.end())
            EXPECT_GE(agreement, kLineAgreementGoal)
                << matched << " of " << ours << " lines agree; first that do not:\n"
                << unmatched.join(u("\n")).toStdString();
        else
            EXPECT_LT(agreement, kLineAgreementGoal) << "now agrees: " << known->second;
    }
    EXPECT_GT(compared, 0);
}

} // namespace
} // namespace norvelk::pdf
