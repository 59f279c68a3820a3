/*
 * Tests the tag scanner and text reader in xml_parser.h by checking what each call leaves visible:
 * the current tag, its name, its start and end flags, the position after it, and the depth of open
 * elements. The fixed cases pin down edge rules for quotes, blanks, entities, malformed UTF-8 and
 * code page 1251. Two randomized tests compare the parser, at shifted buffer alignments, with
 * plain byte-at-a-time readings of the tag rule and the UTF-8 rule. Each parser reads a buffer
 * that the test keeps alive for the whole walk.
 */
#include "word/package/xml_parser.h"

#include <QStringDecoder>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using norvelk::word::TXMLParcer;

namespace {

// Walks the whole buffer and renders each tag as "name" with a suffix: "+" start, "-" end,
// "+-" empty element, "()" for a cleared tag.
std::string walk(const QByteArray& xml, int* openCount = nullptr) {
    // The parser keeps views into the buffer, so it must live as long as the walk.
    TXMLParcer p(xml);
    std::string out;
    while (p.next()) {
        if (!out.empty())
            out += ' ';
        // An empty tag() with next() still true is how "<>" appears. It is printed as "()" with no
        // name or flags, so the case table can tell it apart from a tag with an empty name.
        if (p.tag().empty()) {
            out += "()";
            continue;
        }
        out += std::string(p.name());
        if (p.isStart())
            out += '+';
        if (p.isEnd())
            out += '-';
    }
    // This is read after next() has returned false. It is the count of elements still open at the
    // end of the text, not at the last tag.
    if (openCount)
        *openCount = p.openCount();
    return out;
}

// tags is the expected output of walk for xml. openCount is the open-element count when the walk
// ends.
struct WalkCase {
    const char* label;
    const char* xml;
    const char* tags;
    int openCount;
};

class Walk : public testing::TestWithParam<WalkCase> {};

TEST_P(Walk, TagsFlagsAndStack) {
    const WalkCase& c = GetParam();
    int open = -1;
    EXPECT_EQ(walk(c.xml, &open), c.tags);
    EXPECT_EQ(open, c.openCount);
}

// These cases show that an end tag pops only when it names the innermost open element: in
// "<a><b></c></a>" neither end tag matches b, so 2 stay open. Comments and CDATA are scanned as
// ordinary tags. A double quote left open makes the rest of the text yield no tag. For "< ></><?>"
// the names are all empty, with flags "+", "-" and "+-".
INSTANTIATE_TEST_SUITE_P(
    Cases, Walk,
    testing::Values(WalkCase{"balanced", R"(<?xml version="1.0"?><w:p a="1"><w:r><w:b/></w:r></w:p>)",
                             "xml+- w:p+ w:r+ w:b+- w:r- w:p-", 0},
                    WalkCase{"quoted_gt_does_not_end_tag", R"(<a t="x>y"><b/></a>)", "a+ b+- a-", 0},
                    WalkCase{"single_quotes_not_special", "<a t='x>y'>z</a>", "a+ a-", 0},
                    WalkCase{"blank_before_slash", "<a ><b\n/></a\t>", "a+ b+- a-", 0},
                    WalkCase{"newline_after_name", "<w:p\nw:rsid=\"1\">\n</w:p>", "w:p+ w:p-", 0},
                    WalkCase{"comment_leaves_part_malformed", "<a><!-- note --></a>", "a+ !--+ a-", 2},
                    WalkCase{"cdata_gt_ends_tag", "<a><![CDATA[x>y]]></a>", "a+ ![CDATA[x+ a-", 2},
                    WalkCase{"mismatched_end_keeps_stack", "<a><b></c></a>", "a+ b+ c- a-", 2},
                    WalkCase{"unclosed_element", "<a><b></b>", "a+ b+ b-", 1},
                    WalkCase{"unterminated_last_tag_ends_walk", "<a></a><b x=\"1>", "a+ a-", 0},
                    WalkCase{"unterminated_quote_ends_walk", "<a x=\"1></a>", "", 0},
                    WalkCase{"empty_angle_pair_cleared", "<a><></a>", "a+ () a-", 0},
                    WalkCase{"text_without_tags", "hello", "", 0},
                    WalkCase{"degenerate_names", "< ></><?>", "+ - +-", 0}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(XmlParser, TagIsTheWholeTagAndResetClears) {
    const QByteArray xml = R"(<w:t xml:space="preserve"> a </w:t>)";
    TXMLParcer p(xml);
    ASSERT_TRUE(p.next());
    EXPECT_EQ(p.tag(), R"(<w:t xml:space="preserve">)");
    // The position is the index just past the closing '>'. The tag "<w:t" plus a blank is 5 bytes,
    // the attribute text is 20 and '>' is 1, so the position is 26.
    EXPECT_EQ(p.position(), 26u);
    // A blank, a letter, a blank: white space is kept as it stands.
    EXPECT_EQ(p.readText(), QString(" a "));
    // readText stops on the '<' of "</w:t>" and leaves the position there, so the next call to
    // next() finds the end tag.
    EXPECT_EQ(p.text()[p.position()], '<');
    EXPECT_EQ(p.openCount(), 1);
    p.reset(xml);
    // reset gives the same state as a freshly built parser: no tag, position 0, empty stack.
    EXPECT_EQ(p.openCount(), 0);
    EXPECT_TRUE(p.tag().empty());
    EXPECT_EQ(p.position(), 0u);
}

TEST(XmlParser, NextAtEndChangesNothing) {
    const QByteArray xml = "<a>tail";
    TXMLParcer p(xml);
    ASSERT_TRUE(p.next());
    const auto pos = p.position();
    // A failed next() keeps the position and the last tag. This is why readText can still read the
    // trailing "tail" up to the end of the buffer.
    EXPECT_FALSE(p.next());
    EXPECT_EQ(p.position(), pos);
    EXPECT_EQ(p.name(), "a");
    EXPECT_EQ(p.readText(), QString("tail"));
}

TEST(XmlParser, SkipElementSkipsNestedSameNameSubtree) {
    const QByteArray xml = "<r><t><t><x/></t><t/></t><after/></r>";
    TXMLParcer p(xml);
    // The first next() reaches "<r>" and the second reaches the outer "<t>".
    ASSERT_TRUE(p.next() && p.next());
    ASSERT_EQ(p.name(), "t");
    p.skipElement();
    // skipElement counts same-name starts: the inner "<t>" raises the depth, and "<t/>" does not.
    // So the walk stops on the outer "</t>", not on the first "</t>" it meets.
    EXPECT_EQ(p.name(), "t");
    EXPECT_TRUE(p.isEnd());
    ASSERT_TRUE(p.next());
    EXPECT_EQ(p.name(), "after");
    ASSERT_TRUE(p.next());
    EXPECT_EQ(p.name(), "r");
    EXPECT_EQ(p.openCount(), 0);
}

TEST(XmlParser, SkipElementOnEmptyOrEndTagDoesNothing) {
    const QByteArray xml = "<r><w:b/><n/></r>";
    TXMLParcer p(xml);
    ASSERT_TRUE(p.next() && p.next());
    ASSERT_TRUE(p.isStart() && p.isEnd());
    EXPECT_EQ(p.openCount(), 1); // the empty element left the stack as it was
    p.skipElement();
    ASSERT_TRUE(p.next());
    EXPECT_EQ(p.name(), "n");
    ASSERT_TRUE(p.next());
    ASSERT_EQ(p.name(), "r");
    p.skipElement(); // an end tag has no subtree
    EXPECT_FALSE(p.next());
    EXPECT_EQ(p.openCount(), 0);
}

TEST(XmlParser, SkipElementPassesClearedTagAndExtraByte) {
    // After "<>" one more byte is passed over, so the "<" of "<x>" is lost and "x>" is text.
    const QByteArray xml = "<a><><x></a><z/>";
    TXMLParcer p(xml);
    ASSERT_TRUE(p.next());
    p.skipElement();
    // skipElement stops on "</a>" here. The lost '<' means "<x>" never opens an element that would
    // need its own end tag.
    EXPECT_EQ(p.name(), "a");
    ASSERT_TRUE(p.next());
    EXPECT_EQ(p.name(), "z");
    EXPECT_EQ(p.openCount(), 0);
}

TEST(XmlParser, SkipElementStopsAtEndOfBufferAfterClearedTag) {
    const QByteArray xml = "<a><>";
    TXMLParcer p(xml);
    ASSERT_TRUE(p.next());
    p.skipElement();
    EXPECT_FALSE(p.next());
    // The walk runs out of text inside a, so a is still counted as open.
    EXPECT_EQ(p.openCount(), 1);
}

TEST(XmlParser, DeepNestingBeyondLimitIsMalformed) {
    QByteArray xml;
    // Nesting 10 levels past the limit makes the walk end with a nonzero count, even though every
    // element is closed. The overflow leaves the part marked as malformed.
    const int depth = static_cast<int>(TXMLParcer::kMaxOpenElements) + 10;
    for (int i = 0; i < depth; ++i)
        xml += "<a>";
    for (int i = 0; i < depth; ++i)
        xml += "</a>";
    int open = 0;
    walk(xml, &open);
    EXPECT_GT(open, 0);
}

struct AttrCase {
    const char* label;
    const char* tag;
    const char* attribute;
    bool found;
    // This is the expected output value. It is empty whenever found is false.
    QByteArray value;
};

class Attribute : public testing::TestWithParam<AttrCase> {};

TEST_P(Attribute, Lookup) {
    const AttrCase& c = GetParam();
    const QByteArray xml(c.tag);
    TXMLParcer p(xml);
    ASSERT_TRUE(p.next());
    // Starting from "stale" shows that a failed lookup empties the output instead of leaving old
    // bytes in it.
    QByteArray v = "stale";
    EXPECT_EQ(p.getAttribute(c.attribute, v), c.found);
    EXPECT_EQ(v, c.value);
}

// Names match only as whole attribute names, never as part of a longer name or as the element
// name. Values are converted to code page 1251. A numeric reference keeps only its low byte:
// &#1040; is 0x410, which leaves 0x10. Unknown entities and single-quoted values fall back as
// shown.
INSTANTIATE_TEST_SUITE_P(
    Cases, Attribute,
    testing::Values(AttrCase{"plain", R"(<w:sz w:val="24"/>)", "w:val", true, "24"},
                    AttrCase{"blanks_around_equals", "<a w:val \t= \n\"x y\"/>", "w:val", true, "x y"},
                    AttrCase{"not_prefix_of_longer_name", R"(<a w:value="1" w:val="2"/>)", "w:val", true,
                             "2"},
                    AttrCase{"not_suffix_of_longer_name", R"(<a ww:val="1"/>)", "w:val", false, ""},
                    AttrCase{"suffix_then_real", R"(<a ww:val="1" w:val="2"/>)", "w:val", true, "2"},
                    AttrCase{"element_name_not_searched", R"(<val x="1"/>)", "val", false, ""},
                    AttrCase{"single_quotes_not_read", "<a w:val='1'/>", "w:val", false, ""},
                    AttrCase{"missing_equals", R"(<a w:val "1"/>)", "w:val", false, ""},
                    AttrCase{"empty_value", R"(<a w:val=""/>)", "w:val", true, ""},
                    AttrCase{"gt_in_value", R"(<a w:val="a>b"/>)", "w:val", true, "a>b"},
                    AttrCase{"utf8_to_cp1251", "<a v=\"\xD0\x90\xD1\x8F\xD1\x91\xE2\x84\x96\"/>", "v", true,
                             "\xC0\xFF\xB8\xB9"},
                    AttrCase{"unmappable_becomes_question_mark", "<a v=\"\xE4\xB8\xAD\"/>", "v", true, "?"},
                    AttrCase{"entities_8bit", R"(<a v="&lt;&amp;&gt;&quot;&ndash;&euro;&rsaquo;"/>)", "v",
                             true, "<&>\"\x96\x88\x9B"},
                    AttrCase{"numeric_keeps_low_byte", R"(<a v="&#1040;&#x41;&#X42;"/>)", "v", true,
                             "\x10"
                             "AB"},
                    AttrCase{"unknown_entity_blank", R"(<a v="x&apos;y&nbsp;z"/>)", "v", true, "x y z"}),
    [](const auto& info) { return std::string(info.param.label); });

struct TextCase {
    const char* label;
    const char* xml;
    QString text;
};

class Text : public testing::TestWithParam<TextCase> {};

TEST_P(Text, ReadText) {
    const TextCase& c = GetParam();
    const QByteArray xml(c.xml);
    TXMLParcer p(xml);
    ASSERT_TRUE(p.next());
    EXPECT_EQ(p.readText(), c.text);
}

// A reference runs from '&' to the next ';' and is replaced once, so "&amp;lt;" stays "&lt;". In
// "AT&T; x", "&T;" becomes a blank, giving "AT" plus two blanks plus "x". In the overlong case, C0
// AF decodes to 0x2F, which is below the two-byte minimum, so C0 and AF each give U+FFFD.
INSTANTIATE_TEST_SUITE_P(
    Cases, Text,
    testing::Values(
        TextCase{"amp_then_lt_is_not_double_decoded", "<t>&amp;lt;</t>", QString("&lt;")},
        TextCase{"decimal_reference", "<t>&#1040;</t>", QString(QChar(0x0410))},
        TextCase{"hex_reference_digits_stop", "<t>&#x41g;</t>", QString("A")},
        TextCase{"short_numeric_is_unknown", "<t>&#;</t>", QString(" ")},
        TextCase{"named_typographic", "<t>&mdash;&ldquo;&bdquo;&permil;&Dagger;</t>",
                 QString::fromUtf16(u"\u2014\u201C\u201E\u2030\u2021")},
        TextCase{"no_semicolon_stops_replacement", "<t>x &lt; y &amp z</t>", QString("x < y &amp z")},
        TextCase{"reference_runs_to_next_semicolon", "<t>AT&T; x</t>", QString("AT  x")},
        TextCase{"utf8_cyrillic_and_astral", "<t>\xD0\xAF \xF0\x9F\x98\x80</t>",
                 QString::fromUtf16(u"\u042F \U0001F600")},
        TextCase{"text_to_end_of_buffer", "<t>tail", QString("tail")},
        TextCase{"three_byte_dash_and_number_sign", "<t>\xE2\x80\x93\xE2\x84\x96</t>",
                 QString::fromUtf16(u"\u2013\u2116")},
        // Each byte of a malformed sequence becomes one replacement character.
        TextCase{"lone_continuation_and_overlong",
                 "<t>a\x80\xC0\xAF"
                 "b</t>",
                 QString::fromUtf16(u"a\uFFFD\uFFFD\uFFFDb")},
        TextCase{"truncated_before_tag", "<t>\xD0</t>", QString::fromUtf16(u"\uFFFD")},
        TextCase{"encoded_surrogate", "<t>\xED\xA0\x80</t>", QString::fromUtf16(u"\uFFFD\uFFFD\uFFFD")}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(XmlParser, ReadTextReusesTheCallersBufferWithoutLeftovers) {
    const QByteArray xml("<t>\xD0\x94\xD0\xBB\xD0\xB8\xD0\xBD\xD0\xBD\xD1\x8B\xD0\xB9</t><t>ab</t><t></t>");
    TXMLParcer p(xml);
    QString text;
    ASSERT_TRUE(p.next());
    // The Cyrillic text is longer than the later values, so a reused QString would show leftover
    // characters if readText appended or only partly overwrote it.
    p.readText(text);
    EXPECT_EQ(text, QStringLiteral("Длинный"));
    // The first next() moves past "</t>" and the second lands on the following "<t>".
    ASSERT_TRUE(p.next() && p.next());
    p.readText(text);
    EXPECT_EQ(text, QStringLiteral("ab"));
    ASSERT_TRUE(p.next() && p.next());
    p.readText(text);
    // An element with no content clears the caller's string.
    EXPECT_TRUE(text.isEmpty());
}

TEST(XmlParser, Cp1251TableMatchesQtCodec) {
    QStringDecoder dec("windows-1251");
    ASSERT_TRUE(dec.isValid());
    // Only the upper half is compared. The check runs both ways: byte to Unicode through the
    // table, and back through toCp1251.
    for (int b = 0x80; b <= 0xFF; ++b) {
        if (b == 0x98)
            continue; // unassigned; codecs disagree on it
        const char byte = static_cast<char>(b);
        const QString q = dec(QByteArray(&byte, 1));
        ASSERT_EQ(q.size(), 1);
        EXPECT_EQ(norvelk::word::cp1251ToUnicode(static_cast<unsigned char>(b)), q[0].unicode()) << b;
        EXPECT_EQ(norvelk::word::toCp1251(q), QByteArray(&byte, 1)) << b;
    }
}

} // namespace

namespace {

// The expected outcome of one next() call. found is true for "<>" even though its tag and name
// stay empty.
struct RefTag {
    bool found = false;
    std::string tag, name;
    bool start = false, end = false;
    std::size_t position = 0;
    friend bool operator==(const RefTag&, const RefTag&) = default;
};

// The tag rule read as plainly as possible: from the next "<" to the first ">" outside double
// quotes; the name runs from after "<", "</" or "<?" to the first byte up to 32, else to "/>",
// "?>" or ">"; blanks around it trimmed.
RefTag referenceNext(const std::string& text, std::size_t position) {
    RefTag r;
    const std::size_t lt = text.find('<', position);
    if (lt == std::string::npos)
        return r;
    // The scan starts after '<'. A '"' toggles quoting, and a '>' counts only while the scan is
    // outside quotes.
    std::size_t q = lt + 1;
    bool quoted = false;
    for (;; ++q) {
        // A NUL byte ends the text as the end of the string does, because the parser is given a
        // char pointer (see reset in the random test) and sees nothing past the terminator.
        if (q >= text.size() || text[q] == '\0')
            return r;
        if (text[q] == '"')
            quoted = !quoted;
        else if (text[q] == '>' && !quoted)
            break;
    }
    r.found = true;
    r.position = q + 1;
    const std::string tag = text.substr(lt, q + 1 - lt);
    // "<>" is found but gives an empty tag with both flags false.
    if (tag.size() <= 2)
        return r;
    const std::size_t len = tag.size();
    r.tag = tag;
    r.start = tag[1] != '/';
    // A tag ending in "/>" or "?>" is both start and end. "<?xml ...?>" therefore shows as
    // "xml+-".
    r.end = tag[1] == '/' || tag[len - 2] == '?' || tag[len - 2] == '/';
    // The name starts after "</" or "<?", otherwise after "<". For "<a b>", start is 1 and the
    // scan stops at the blank, so end is 2.
    std::size_t start = (tag[1] == '/' || tag[1] == '?') ? 2 : 1, end = start;
    while (end<len&& static_cast<unsigned char>(tag[end])> 32)
        ++end;
    // When no byte up to 32 follows the name, it runs up to "/>", "?>" or ">". For "</>", end
    // becomes 1 and is then raised to start (2), which gives an empty name.
    if (end >= len)
        end = (tag[len - 2] == '/' || tag[len - 2] == '?') ? len - 2 : len - 1;
    end = std::max(end, start);
    while (start < end && static_cast<unsigned char>(tag[start]) <= 32)
        ++start;
    while (end > start && static_cast<unsigned char>(tag[end - 1]) <= 32)
        --end;
    r.name = tag.substr(start, end - start);
    return r;
}

} // namespace

// Random markup at every alignment of the buffer, held against the plain reading of the rule:
// the tag scanner may look at many bytes at a time, and must find the same ends, names and
// flags wherever tags, quotes, blanks and the end of the text fall.
TEST(XmlParser, TagsMatchThePlainRuleOnRandomMarkup) {
    // '<' and '>' appear twice so that tags are common. The two high bytes make a two-byte UTF-8
    // character, so bytes above 127 are covered.
    const char alphabet[] = {'<',  '<', '>', '>', '"', '/', '?',    ' ',
                             '\t', 'a', 'b', 'w', ':', '=', '\xD1', '\x8F'};
    std::mt19937 rng(11);
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        for (int n = static_cast<int>(rng() % 120); n > 0; --n)
            text += alphabet[rng() % std::size(alphabet)];
        // Up to 15 filler bytes go before the text, and the parser is handed a pointer past them.
        // Its first byte then falls at every alignment the scanner might read in wide steps.
        const std::size_t shift = rng() % 16;
        QByteArray buffer(static_cast<qsizetype>(shift), 'x');
        buffer += QByteArray::fromStdString(text);
        TXMLParcer p;
        p.reset(buffer.constData() + shift);
        std::size_t position = 0;
        // The guard caps the tags taken from one string. The real stop is the break when both
        // readings find no more tags.
        for (int guard = 0; guard < 200; ++guard) {
            const RefTag want = referenceNext(text, position);
            const bool got = p.next();
            ASSERT_EQ(got, want.found) << text;
            if (!got)
                break;
            ASSERT_EQ(p.position(), want.position) << text;
            ASSERT_EQ(std::string(p.tag()), want.tag) << text;
            ASSERT_EQ(std::string(p.name()), want.name) << text;
            ASSERT_EQ(p.isStart(), want.start) << text;
            ASSERT_EQ(p.isEnd(), want.end) << text;
            // The reference continues from where both readings agree the last tag ended.
            position = want.position;
        }
    }
}

namespace {

// UTF-8 read by the rule the parser documents, one sequence at a time: a malformed, overlong,
// truncated or surrogate sequence gives U+FFFD and uses up one byte.
std::u16string referenceUtf16(const std::string& bytes) {
    std::u16string out;
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned c = s[i];
        // The lead byte sets how many continuation bytes follow. Any other lead, such as a lone
        // continuation byte or 0xFF, gives -1.
        const int extra = c < 0x80             ? 0
                          : (c & 0xE0) == 0xC0 ? 1
                          : (c & 0xF0) == 0xE0 ? 2
                          : (c & 0xF8) == 0xF0 ? 3
                                               : -1;
        char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        // All continuation bytes must lie inside the text, so a sequence cut off at the end is
        // malformed. When extra is -1, good is false from the start, so minimum[extra] is never
        // read.
        bool good = extra >= 0 && i + static_cast<std::size_t>(extra) < n;
        for (int k = 1; good && k <= extra; ++k) {
            good = (s[i + k] & 0xC0) == 0x80;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        const char32_t minimum[] = {0, 0x80, 0x800, 0x10000};
        // minimum rejects overlong forms. For example, E0 80 80 decodes to 0, below 0x800. Values
        // above 0x10FFFF and the surrogate range are also rejected.
        good = good && cp >= minimum[extra] && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        if (!good) {
            out += u'\uFFFD';
            ++i;
            continue;
        }
        // Astral code points become a surrogate pair. U+1F600 minus 0x10000 is 0xF600, which gives
        // 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

} // namespace

// Mostly Russian text with now and then something else (three- and four-byte characters, broken
// sequences, an entity): the decoder takes long stretches many bytes at a time and must give
// what reading one sequence at a time gives, wherever the odd pieces fall.
TEST(XmlParser, TextDecodingMatchesTheSequenceRuleOnRandomText) {
    const std::vector<std::string> common = {"а", "я", "ё", "Ж", " ", " ", "a", ".", "\xC2\xAB", "\xC2\xA0"};
    const std::vector<std::string> odd = {"\xE2\x80\x93", "\xF0\x9F\x98\x80", "\x80", "\xD0",  "\xC0\xAF",
                                          "\xE2\x80",     "\xED\xA0\x80",     "\xFF", "&amp;", "\xD1"};
    std::mt19937 rng(5);
    for (int round = 0; round < 8000; ++round) {
        std::string text;
        // The first 2000 rounds are systematic: for each odd piece, round % 40 runs the plain
        // prefix through every length from 0 to 39. The rest of the rounds mix pieces at random.
        if (round < 2000) {
            // one broken piece after every count of plain bytes, then plain text again
            for (int k = round % 40; k > 0; --k)
                text += k % 3 == 0 ? " " : "ж";
            text += odd[static_cast<std::size_t>(round / 40) % odd.size()];
            text += "ещё текст по-русски";
        } else {
            for (int n = static_cast<int>(rng() % 90); n > 0; --n)
                text += rng() % 12 == 0 ? odd[rng() % odd.size()] : common[rng() % common.size()];
        }
        // The leading blanks shift where the text starts in the buffer, so the long plain
        // stretches meet the wide decoding at every offset.
        const QByteArray xml = QByteArray(static_cast<qsizetype>(rng() % 16), ' ') + "<t>" +
                               QByteArray::fromStdString(text) + "</t>";
        TXMLParcer p(xml);
        ASSERT_TRUE(p.next());
        QString got;
        p.readText(got);
        QString want = QString::fromStdU16String(referenceUtf16(text));
        // Entities are replaced after decoding, so the expected string goes through the same
        // replaceEntities pass on top of the sequence-by-sequence UTF-16.
        norvelk::word::replaceEntities(want);
        ASSERT_EQ(got.toStdU16String(), want.toStdU16String()) << text;
        // Even after broken sequences, the reader must stop exactly on the '<' of "</t>".
        ASSERT_EQ(p.text()[p.position()], '<');
    }
}
