/*
 * Exercises the word attribute model: resetting to unset markers, full copies, length limits on
 * text fields, and the two merge directions, applyFrom and fillFrom. It also covers normalization
 * to built-in defaults, conditional-slot lookup, toggle parsing and numbering counters. The rgb
 * and autoColor helpers build the colours the assertions compare against. twoLevels builds a
 * two-level numbering list, both levels starting at 1, for the numbering tests. The merge tests
 * rely on a 0, a negative length or an automatic colour counting as set, never as unset.
 */
#include "word/model/word_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace norvelk::word;

namespace {

// Gives a colour with an explicit RGB value, so expected results can be compared with operator==.
ATTR_COLOR rgb(uint8_t r, uint8_t g, uint8_t b) {
    ATTR_COLOR c;
    c.setRgb(r, g, b);
    return c;
}

// An automatic colour is a set value, distinct from a default-constructed unset colour; the merge
// and normalize tests depend on this.
ATTR_COLOR autoColor() {
    ATTR_COLOR c;
    c.setAuto();
    return c;
}

TEST(WordModel, ResetValuesAreUnset) {
    TEXT_ATTR a;
    a.font.bold = 1;
    a.para.firstLine = 5;
    a.shape.relId = "rId1";
    // After the reset, most integer fields read -1, but align reads 0 and childScale reads 1,1, so
    // the unset value differs by field.
    a.resetAttr();
    EXPECT_FALSE(isSetReal(a.para.firstLine));
    EXPECT_EQ(a.font.bold, -1);
    EXPECT_EQ(a.para.align, 0);
    EXPECT_EQ(a.para.numId, -1);
    EXPECT_EQ(a.font.size, -1);
    EXPECT_FALSE(a.font.color.isSet());
    EXPECT_TRUE(a.shape.relId.isEmpty());
    EXPECT_EQ(a.shape.childScale, (POINT_F{1, 1}));
    // The unset real has the documented bit pattern, so files and memory dumps agree.
    uint32_t bits;
    // memcpy reads the float's exact bytes as an integer without a pointer cast, so the bit
    // pattern is compared exactly.
    std::memcpy(&bits, &UNSET_REAL, 4);
    EXPECT_EQ(bits, 0xE0AD78ECu);
    // A negative length (a hanging indent) is a real value.
    EXPECT_TRUE(isSetReal(-12.5f));
    // A large negative value counts as unset while -12.5 counts as set, so isSetReal is more than
    // a sign test.
    EXPECT_FALSE(isSetReal(-1e10f));
}

TEST(WordModel, FullCopyKeepsEveryPart) {
    STYLE_ATTR table;
    TEXT_ATTR a;
    a.kind = AK_ROW;
    a.setCnfStyle("100000000000");
    a.tableStyle = &table;
    a.shape.relId = "rId7";
    a.shape.extent = {10, 20};
    a.mark.font.setFontName("Arial");
    // The copy keeps tableStyle pointing at the same table object, and it keeps the fixed-length
    // name and cnfStyle text.
    TEXT_ATTR b = a;
    EXPECT_EQ(b, a);
    EXPECT_EQ(b.cnfStyleView(), "100000000000");
    EXPECT_EQ(b.tableStyle, &table);
    EXPECT_EQ(b.mark.font.fontNameView(), "Arial");
}

TEST(WordModel, FontNameAndCnfStyleAreBounded) {
    FONT_ATTR f;
    // A 150-character name keeps 99 characters and a 40-character cnfStyle keeps 13, so the
    // 12-digit cnfStyle values used elsewhere fit whole.
    f.setFontName(std::string(150, 'x'));
    EXPECT_EQ(f.fontNameView().size(), 99u);
    TEXT_ATTR a;
    a.setCnfStyle(std::string(40, '1'));
    EXPECT_EQ(a.cnfStyleView().size(), 13u);
}

// One table row per field kind: a value in the source, the target's prior state, and what each
// merge leaves in the target.
TEST(WordModel, ApplyTakesEverySetFieldFillOnlyUnset) {
    TEXT_ATTR inherited; // what a style gives
    inherited.para.align = 2;
    inherited.para.firstLine = 12.5f;
    inherited.font.bold = 1;
    inherited.font.size = 28;
    inherited.font.setFontName("Times New Roman");
    inherited.font.color = rgb(255, 0, 0);
    inherited.shading.pattern = 3;
    inherited.highlight = rgb(255, 255, 0);
    inherited.mark.font.italic = 1;

    TEXT_ATTR direct; // direct formatting: bold off, hanging indent, automatic colour
    direct.font.bold = 0;
    direct.para.firstLine = -6.35f;
    direct.font.color = autoColor();
    direct.mark.font.italic = 0;

    TEXT_ATTR applied = inherited;
    // applyFrom overwrites the target with each field set in the source, so direct's bold 0
    // replaces inherited's bold 1.
    applyFrom(applied, direct);
    EXPECT_EQ(applied.font.bold, 0) << "a set 0 carries over an inherited 1";
    EXPECT_FLOAT_EQ(applied.para.firstLine, -6.35f);
    EXPECT_EQ(applied.font.color, autoColor());
    EXPECT_EQ(applied.mark.font.italic, 0) << "the mark block merges too";
    EXPECT_EQ(applied.font.size, 28) << "unset in the source leaves the target alone";
    EXPECT_EQ(applied.para.align, 2);
    EXPECT_EQ(applied.font.fontNameView(), "Times New Roman");
    EXPECT_EQ(applied.highlight, rgb(255, 255, 0));

    TEXT_ATTR filled = direct;
    // fillFrom writes only where the target is unset: size is unset in direct and becomes 28,
    // while bold is already 0 and stays 0.
    fillFrom(filled, inherited);
    EXPECT_EQ(filled.font.bold, 0);
    EXPECT_FLOAT_EQ(filled.para.firstLine, -6.35f);
    EXPECT_EQ(filled.font.color, autoColor()) << "an automatic colour is set and is not filled over";
    EXPECT_EQ(filled.mark.font.italic, 0);
    EXPECT_EQ(filled.font.size, 28);
    EXPECT_EQ(filled.para.align, 2);
    EXPECT_EQ(filled.shading.pattern, 3);
    EXPECT_EQ(filled.font.fontNameView(), "Times New Roman");
}

TEST(WordModel, MergeLeavesKindAndShapeAndTakesTableFields) {
    STYLE_ATTR table;
    TEXT_ATTR t;
    t.kind = AK_CELL;
    t.shape.relId = "keep";
    TEXT_ATTR s;
    s.kind = AK_RUN;
    s.shape.relId = "other";
    s.setCnfStyle("010000000000");
    s.tableStyle = &table;
    // Both merges leave kind and shape alone, but cnfStyle and tableStyle follow the same
    // set-or-unset rule as the other fields.
    applyFrom(t, s);
    EXPECT_EQ(t.kind, AK_CELL);
    EXPECT_EQ(t.shape.relId, "keep");
    EXPECT_EQ(t.cnfStyleView(), "010000000000");
    EXPECT_EQ(t.tableStyle, &table);

    TEXT_ATTR f;
    f.setCnfStyle("001000000000");
    // f's cnfStyle is set and is kept, while its tableStyle was unset and takes s's table.
    fillFrom(f, s);
    EXPECT_EQ(f.cnfStyleView(), "001000000000");
    EXPECT_EQ(f.tableStyle, &table);
}

TEST(WordModel, NormalizeGivesBuiltInDefaults) {
    TEXT_ATTR a;
    a.font.color = autoColor();
    a.font.size = -1;
    a.para.firstLine = -3;
    // Unset fields get built-in values, while the set negative firstLine and the automatic colour
    // survive; backColor comes from the argument.
    normalizeAttr(a, rgb(200, 210, 220));
    EXPECT_EQ(a.para.align, 1);
    EXPECT_FLOAT_EQ(a.para.firstLine, -3);
    EXPECT_FLOAT_EQ(a.para.indentLeft, 0);
    EXPECT_NEAR(a.para.lineSpacing, 4.233333f, 1e-5);
    EXPECT_EQ(a.font.bold, 0);
    EXPECT_EQ(a.font.vertAlign, 0);
    EXPECT_EQ(a.font.scale, 100);
    EXPECT_EQ(a.font.color, autoColor());
    EXPECT_EQ(a.font.size, -1) << "size stays unset in the ordinary variant";
    EXPECT_EQ(a.font.textFill, 0);
    EXPECT_EQ(a.mark.para.align, 1);
    EXPECT_EQ(a.mark.font.scale, 100);
    EXPECT_EQ(a.backColor, rgb(200, 210, 220));
    EXPECT_EQ(a.highlight, autoColor());
    EXPECT_EQ(a.shading.pattern, 0);

    TEXT_ATTR d;
    d.font.size = 24;
    normalizeDefaultsAttr(d);
    EXPECT_EQ(d.font.size, 24);
    EXPECT_EQ(d.font.color, rgb(0, 0, 0));
    EXPECT_EQ(d.font.textFill, 3);
    EXPECT_EQ(d.shading.pattern, 1);
    EXPECT_EQ(d.shading.runLevel, 0);
    EXPECT_EQ(d.shading.fill, autoColor());
    EXPECT_EQ(d.backColor, rgb(255, 255, 255));
    EXPECT_EQ(d.highlight, autoColor());
    TEXT_ATTR e;
    normalizeDefaultsAttr(e);
    EXPECT_EQ(e.font.size, 22);
}

TEST(WordModel, ConditionalSlots) {
    EXPECT_EQ(conditionalIndex("firstRow"), 0);
    EXPECT_EQ(conditionalIndex("band2Horz"), 7);
    EXPECT_EQ(conditionalIndex("swCell"), 11);
    // Lookup is case-sensitive, and a name with no slot gives -1.
    EXPECT_EQ(conditionalIndex("wholeTable"), -1);
    EXPECT_EQ(conditionalIndex("FirstRow"), -1);
}

TEST(WordModel, ToggleValues) {
    // An empty value turns the toggle on whatever the first argument is. Other values match
    // case-sensitively, so "TRUE" gives false.
    EXPECT_TRUE(toggleValue(false, ""));
    EXPECT_TRUE(toggleValue(true, ""));
    EXPECT_TRUE(toggleValue(true, "on"));
    EXPECT_TRUE(toggleValue(true, "1"));
    EXPECT_FALSE(toggleValue(true, "0"));
    EXPECT_FALSE(toggleValue(true, "false"));
    EXPECT_FALSE(toggleValue(true, "TRUE"));
}

NUMBERING_ATTR twoLevels() {
    NUMBERING_ATTR n;
    // levels is indexed by position, while findLevel searches by each entry's level number, so
    // level 2 gives nullptr.
    n.levels.resize(2);
    n.levels[0].level = 0;
    n.levels[0].start = n.levels[0].current = 1;
    n.levels[1].level = 1;
    n.levels[1].start = n.levels[1].current = 1;
    return n;
}

TEST(WordModel, LevelAdvanceCountsFromStartAndRestartsDeeper) {
    NUMBERING_ATTR n = twoLevels();
    EXPECT_EQ(n.findLevel(1), &n.levels[1]);
    EXPECT_EQ(n.findLevel(2), nullptr);
    std::string seen;
    // 0, 0, 1, 1, 0, 1: the deeper counter restarts under each new level-0 item.
    for (int level : {0, 0, 1, 1, 0, 1}) {
        // Trace: the first advance(0) keeps 1.1, the second gives 2.1, then level 1 goes 2.1 and
        // 2.2, and the next advance(0) gives 3.1, resetting level 1.
        n.advance(level);
        seen += std::to_string(n.findLevel(0)->current) + "." + std::to_string(n.findLevel(1)->current) + " ";
    }
    EXPECT_EQ(seen, "1.1 2.1 2.1 2.2 3.1 3.1 ");
    n.levels[1].startOverride = 5;
    // Restarting from level 0 sets each level to its startOverride when one is set, otherwise to
    // start, and clears useCount.
    n.restartFrom(0);
    EXPECT_EQ(n.levels[0].current, 1);
    EXPECT_EQ(n.levels[1].current, 5);
    EXPECT_EQ(n.levels[1].useCount, 0);
}

TEST(WordModel, RestartOfCopyRestartsLinkedDeeperLevels) {
    NUMBERING_ATTR original = twoLevels();
    original.levels[1].current = 7;
    original.levels[1].useCount = 3;
    original.levels[0].current = 4;
    NUMBERING_ATTR copy = twoLevels();
    copy.levels[0].linkedNum = &original;
    copy.levels[0].linkedLevel = &original.levels[0];
    // copy's level 0 is linked to original's level 0, so restarting the copy also restarts
    // original's deeper level 1.
    copy.restartFrom(0);
    EXPECT_EQ(original.levels[1].current, 1);
    EXPECT_EQ(original.levels[1].useCount, 0);
    EXPECT_EQ(original.levels[0].current, 4) << "only levels deeper than the linked one";
}

TEST(WordModel, LinkCycleDoesNotRecurseForever) {
    NUMBERING_ATTR a = twoLevels(), b = twoLevels();
    a.levels[0].linkedNum = &b;
    a.levels[0].linkedLevel = &b.levels[0];
    b.levels[0].linkedNum = &a;
    b.levels[0].linkedLevel = &a.levels[0];
    a.levels[1].linkedNum = &b;
    a.levels[1].linkedLevel = &b.levels[0];
    // a and b link to each other, so restartFrom has to stop following links and still reset b's
    // level 1.
    a.restartFrom(0);
    EXPECT_EQ(b.levels[1].current, 1);
}

} // namespace
