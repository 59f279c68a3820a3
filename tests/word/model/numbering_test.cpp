/*
 * Exercises list numbering: small builders write numbering XML for levels, abstract definitions
 * and instances with overrides, the Numbered fixture loads it into a TWordDocument, and labels()
 * asks for each paragraph's label in turn. numberingLabel advances counters on every call, so each
 * expected string traces a whole paragraph sequence rather than one lookup. The fixture reads
 * styles, then numbering, then links instance copies, and tests that inspect nums[] read the state
 * those three calls leave. Cases cover counter advance and restart, linked copies, label formats,
 * overrides, numStyleLink redirection, malformed input and size limits.
 */
#include "word/model/numbering.h"
#include "word/model/word_document.h"

#include "support/docx_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace norvelk::word;
using norvelk::word::testing::wordXml;

namespace {

// Builds one w:lvl with the given ilvl, start, numFmt and lvlText, plus left justification and a
// 720 indent; level(1, "decimal", "%1.%2.") describes a second level that prints both counters.
QByteArray level(int ilvl, const char* fmt, const char* text, int start = 1) {
    return QByteArray("<w:lvl w:ilvl=\"") + QByteArray::number(ilvl) + "\"><w:start w:val=\"" +
           QByteArray::number(start) + "\"/><w:numFmt w:val=\"" + fmt + "\"/><w:lvlText w:val=\"" + text +
           "\"/><w:lvlJc w:val=\"left\"/><w:pPr><w:ind w:left=\"720\"/></w:pPr></w:lvl>";
}

QByteArray abstractNum(int id, const QByteArray& levels) {
    return "<w:abstractNum w:abstractNumId=\"" + QByteArray::number(id) +
           "\"><w:multiLevelType w:val=\"x\"/>" + levels + "</w:abstractNum>";
}

// overrides is appended after the w:abstractNumId element; an override placed before that element
// is ignored, as MalformedDefinitionsFailTheLoad shows.
QByteArray num(int numId, int abstractId, const QByteArray& overrides = {}) {
    return "<w:num w:numId=\"" + QByteArray::number(numId) + "\"><w:abstractNumId w:val=\"" +
           QByteArray::number(abstractId) + "\"/>" + overrides + "</w:num>";
}

// Owns a document loaded from a numbering body and optional style XML; ok keeps readNumbering's
// result so a test can assert the load apart from the labels.
struct Numbered {
    TWordDocument doc;
    bool ok = false;
    Numbered(const QByteArray& body, const QByteArray& styleBody = {}) {
        // Styles are read first, with an empty docDefaults, so the numStyleLink and basedOn chains
        // in later tests have styles to follow; linkNumberingCopies runs even when the numbering
        // load failed.
        const QByteArray styles = wordXml("w:styles", "<w:docDefaults/>" + styleBody);
        doc.readStyles(&styles);
        ok = doc.readNumbering(wordXml("w:numbering", body));
        doc.linkNumberingCopies();
    }
    // Labels of a sequence of (numId, level) paragraphs, joined by "|".
    std::string labels(const std::vector<std::pair<int, int>>& paragraphs) {
        std::string out;
        for (const auto& [id, lvl] : paragraphs) {
            // The first pair is found by comparing addresses with the front element, so a
            // separator goes only between labels; empty labels still leave their separators, as in
            // "||".
            if (&id != &paragraphs.front().first)
                out += '|';
            // Each call advances the counter for that instance and level, so call order is
            // paragraph order.
            out += doc.numberingLabel(id, lvl).toStdString();
        }
        return out;
    }
};

TEST(Numbering, DecimalLevelsReadOuterCountersWithoutAdvancing) {
    Numbered n(abstractNum(0, level(0, "decimal", "%1.") + level(1, "decimal", "%1.%2.")) + num(1, 0));
    ASSERT_TRUE(n.ok);
    // Trace: level 0 gives 1 and 2; level 1 then counts 2.1 and 2.2 while reading level 0's 2
    // unchanged; the next level 0 paragraph gives 3 and the level 1 after it restarts at 3.1. Each
    // label ends with one appended space.
    EXPECT_EQ(n.labels({{1, 0}, {1, 0}, {1, 1}, {1, 1}, {1, 0}, {1, 1}}), "1. |2. |2.1. |2.2. |3. |3.1. ");
}

TEST(Numbering, LinkedCopiesShareOneCounter) {
    Numbered n(abstractNum(0, level(0, "decimal", "%1.")) + num(1, 0) + num(2, 0));
    ASSERT_TRUE(n.ok);
    ASSERT_EQ(n.doc.numbering.nums.size(), 2u);
    // The second instance copies the definition's levels, records the source level index and
    // points back to the first instance's level.
    EXPECT_EQ(n.doc.numbering.nums[1].levels[0].sourceIndex, 0);
    EXPECT_EQ(n.doc.numbering.nums[1].levels[0].linkedLevel, &n.doc.numbering.nums[0].levels[0]);
    // Trace: numId 1 gives 1 and 2, numId 2 then starts from 1 and reaches 2, and numId 1 resumes
    // at 3.
    EXPECT_EQ(n.labels({{1, 0}, {1, 0}, {2, 0}, {2, 0}, {1, 0}}), "1. |2. |1. |2. |3. ");
}

TEST(Numbering, CopyStartOverrideAboveZeroRestartsSharedCounter) {
    Numbered n(abstractNum(0, level(0, "decimal", "%1)")) + num(1, 0) +
               num(2, 0, "<w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"5\"/></w:lvlOverride>"));
    ASSERT_TRUE(n.ok);
    // With startOverride 5 the first numId 2 paragraph prints 5, and the numId 1 paragraph after
    // 6) continues that same counter at 7 instead of 2.
    EXPECT_EQ(n.labels({{1, 0}, {2, 0}, {2, 0}, {1, 0}}), "1) |5) |6) |7) ");
}

// One parameterised case: three level-0 paragraphs of one instance using fmt and text from start;
// label names the generated test.
struct FormatCase {
    const char* label;
    const char* fmt;
    const char* text;
    int start;
    std::string expected; // three paragraphs at level 0
};

class Formats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(Formats, ThreeParagraphs) {
    const FormatCase& c = GetParam();
    Numbered n(abstractNum(0, level(0, c.fmt, c.text, c.start)) + num(1, 0));
    ASSERT_TRUE(n.ok);
    EXPECT_EQ(n.labels({{1, 0}, {1, 0}, {1, 0}}), c.expected);
}

// Letters count up from 'A' without wrapping, so start 26 gives Z and then the next ASCII
// characters; russianLower from 9 counts й as a letter; none gives empty labels with no trailing
// space; text around %1, including its own trailing space, is kept; a %3 naming an undefined level
// and a % not followed by a digit are copied as written.
INSTANTIATE_TEST_SUITE_P(
    Cases, Formats,
    ::testing::Values(
        FormatCase{"upper_letter", "upperLetter", "%1)", 1, "A) |B) |C) "},
        FormatCase{"upper_letter_past_z", "upperLetter", "%1", 26, "Z |[ |\\ "},
        FormatCase{"lower_letter", "lowerLetter", "%1.", 1, "a. |b. |c. "},
        FormatCase{"russian_upper", "russianUpper", "%1)", 1, "А) |Б) |В) "},
        FormatCase{"russian_lower_tenth_is_short_i", "russianLower", "%1", 9, "и |й |к "},
        FormatCase{"roman_is_fixed_text", "lowerRoman", "%1.", 1, "iii. |iii. |iii. "},
        FormatCase{"bullet_symbol_font", "bullet", "\xEF\x82\xB7", 1, "• |• |• "},
        FormatCase{"bullet_as_written", "bullet", "-", 1, "- |- |- "},
        FormatCase{"none_gives_no_label", "none", "%1.", 1, "||"},
        FormatCase{"text_after_number_kept", "decimal", "Глава %1 ", 1, "Глава 1  |Глава 2  |Глава 3  "},
        FormatCase{"missing_level_stops_formatting", "decimal", "%1.%3.", 1, "1.%3. |2.%3. |3.%3. "},
        FormatCase{"percent_without_digit", "decimal", "%a%1", 1, "%a1 |%a2 |%a3 "}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(Numbering, UnknownReferencesGiveNoLabel) {
    Numbered n(abstractNum(0, level(0, "decimal", "%1.")) + num(1, 0));
    // numId 7 and level 4 of numId 1 are undefined; they give empty labels without advancing numId
    // 1, whose first real paragraph still prints 1.
    EXPECT_EQ(n.labels({{7, 0}, {1, 4}, {1, 0}}), "||1. ");
}

TEST(Numbering, LevelOverrideReplacesLevelOfInstanceOnly) {
    Numbered n(abstractNum(0, level(0, "decimal", "%1.")) + num(1, 0) +
               num(2, 0,
                   "<w:lvlOverride w:ilvl=\"0\"><w:lvl w:ilvl=\"0\"><w:start w:val=\"3\"/>"
                   "<w:numFmt w:val=\"upperLetter\"/></w:lvl></w:lvlOverride>"
                   "<w:lvlOverride w:ilvl=\"8\"><w:startOverride w:val=\"2\"/></w:lvlOverride>"));
    ASSERT_TRUE(n.ok);
    // The full w:lvl override changes numFmt and start only in the second instance, while numId 1
    // keeps the definition's decimal level; the ilvl 8 override names no level yet does not fail
    // the load.
    EXPECT_EQ(n.doc.numbering.nums[1].levels[0].numFmt, "upperLetter");
    EXPECT_EQ(n.doc.numbering.nums[0].levels[0].numFmt, "decimal");
    EXPECT_EQ(n.doc.numbering.nums[1].levels[0].start, 3);
}

TEST(Numbering, NumStyleLinkRedirects) {
    // ListA names numId 1 at level 1, ListB inherits it only through basedOn, and Cyc1 and Cyc2
    // form a basedOn cycle that names no numbering.
    const QByteArray styles = R"(<w:style w:type="numbering" w:styleId="ListA"><w:pPr><w:numPr>
<w:ilvl w:val="1"/><w:numId w:val="1"/></w:numPr></w:pPr></w:style>
<w:style w:type="numbering" w:styleId="ListB"><w:basedOn w:val="ListA"/></w:style>
<w:style w:type="numbering" w:styleId="Cyc1"><w:basedOn w:val="Cyc2"/></w:style>
<w:style w:type="numbering" w:styleId="Cyc2"><w:basedOn w:val="Cyc1"/></w:style>)";
    // abstractNum 1 holds only a style link; abstractNum 2 links into the cycle but also carries
    // its own level, which becomes the fallback.
    const QByteArray body =
        abstractNum(0, level(0, "decimal", "%1.") + level(1, "lowerLetter", "%2)")) +
        "<w:abstractNum w:abstractNumId=\"1\"><w:numStyleLink w:val=\"ListB\"/></w:abstractNum>"
        "<w:abstractNum w:abstractNumId=\"2\"><w:numStyleLink w:val=\"Cyc1\"/>" +
        level(0, "decimal", "c%1") + "</w:abstractNum>" + num(1, 0) + num(5, 1) + num(6, 2);
    Numbered n(body, styles);
    ASSERT_TRUE(n.ok);
    // ListB names no numbering itself; through basedOn it takes ListA's numId 1 at level 1.
    EXPECT_EQ(n.labels({{5, 0}, {5, 0}}), "a) |b) ");
    // A basedOn cycle without any numId ends and the entry itself is used.
    EXPECT_EQ(n.labels({{6, 0}}), "c1 ");
}

TEST(Numbering, StyleRedirectionsBoundedAtTen) {
    // numId k links to style Sk, which names numId k+1: a chain longer than ten redirections.
    QByteArray styles, body;
    // Style Sk names numId k+1 and abstractNum k links to Sk while keeping a level printed as nk,
    // so the label shows where the chain stopped.
    for (int k = 1; k <= 15; ++k) {
        styles += "<w:style w:type=\"numbering\" w:styleId=\"S" + QByteArray::number(k) +
                  "\"><w:pPr><w:numPr><w:numId w:val=\"" + QByteArray::number(k + 1) +
                  "\"/></w:numPr></w:pPr></w:style>";
        body += "<w:abstractNum w:abstractNumId=\"" + QByteArray::number(k) + "\"><w:numStyleLink w:val=\"S" +
                QByteArray::number(k) + "\"/>" +
                level(0, "decimal", ("n" + std::to_string(k) + ":%1").c_str()) + "</w:abstractNum>";
    }
    // Instance k uses definition k, so following numId k+1 reaches the definition linked to the
    // next style.
    for (int k = 1; k <= 15; ++k)
        body += num(k, k);
    Numbered n(body, styles);
    ASSERT_TRUE(n.ok);
    EXPECT_EQ(n.labels({{1, 0}}), "n11:1 ") << "ten redirections followed, the eleventh not";
}

TEST(Numbering, MalformedDefinitionsFailTheLoad) {
    // Each fails the load: an abstractNum without an abstractNumId, an instance naming undefined
    // abstractNum 3, and a comment node among the definitions.
    EXPECT_FALSE(Numbered("<w:abstractNum><w:lvl w:ilvl=\"0\"/></w:abstractNum>").ok);
    EXPECT_FALSE(Numbered(abstractNum(0, level(0, "decimal", "%1.")) + num(1, 3)).ok);
    EXPECT_FALSE(Numbered(abstractNum(0, level(0, "decimal", "%1.")) + "<!-- c -->").ok);
    // An instance without an id is ignored, and so is an override before its abstractNumId.
    Numbered ignored(abstractNum(0, level(0, "decimal", "%1.")) +
                     "<w:num><w:abstractNumId w:val=\"9\"/></w:num>"
                     "<w:num w:numId=\"1\"><w:lvlOverride w:ilvl=\"0\"><w:startOverride w:val=\"4\"/>"
                     "</w:lvlOverride><w:abstractNumId w:val=\"0\"/></w:num>");
    ASSERT_TRUE(ignored.ok);
    // The instance without an id, though it names abstractNum 9, does not fail the load, and the
    // early startOverride of 4 is dropped, so numbering starts at 1.
    EXPECT_EQ(ignored.labels({{1, 0}}), "1. ");
}

TEST(Numbering, LevelWithoutIlvlKeepsResetValues) {
    Numbered n(abstractNum(0, "<w:lvl><w:start w:val=\"4\"/><w:numFmt w:val=\"bullet\"/></w:lvl>") +
               num(1, 0));
    ASSERT_TRUE(n.ok);
    ASSERT_EQ(n.doc.numbering.nums[0].levels.size(), 1u);
    // The start of 4 and the bullet format inside a level lacking w:ilvl are not kept; the
    // instance still holds one level at start 1 with an empty format.
    EXPECT_EQ(n.doc.numbering.nums[0].levels[0].start, 1);
    EXPECT_TRUE(n.doc.numbering.nums[0].levels[0].numFmt.isEmpty());
}

} // namespace

namespace {

TEST(Numbering, DefinitionAndCopyCountsBounded) {
    QByteArray levels;
    // A definition may hold exactly kMaxLevelsPerDefinition levels; one more, here with ilvl 99,
    // fails the load.
    for (std::size_t k = 0; k < kMaxLevelsPerDefinition; ++k)
        levels += level(static_cast<int>(k), "decimal", "%1.");
    EXPECT_TRUE(Numbered(abstractNum(0, levels) + num(1, 0)).ok);
    EXPECT_FALSE(Numbered(abstractNum(0, levels + level(99, "decimal", "%1."))).ok);
    // Every further instance copies all levels: enough copies exceed the total.
    QByteArray body = abstractNum(0, levels);
    // Adds kMaxNumberingLevels / kMaxLevelsPerDefinition + 1 instances, numIds from 0, each
    // copying a full definition, so the copied levels together pass kMaxNumberingLevels.
    for (std::size_t k = 0; k <= kMaxNumberingLevels / kMaxLevelsPerDefinition; ++k)
        body += num(static_cast<int>(k), 0);
    EXPECT_FALSE(Numbered(body).ok);
}

} // namespace
