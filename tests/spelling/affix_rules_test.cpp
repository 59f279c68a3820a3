// The dictionary builder's reading of hunspell suffix rules and its word
// classes, on a small affix file written here.
#include "../../tools/dictbuild/affix.h"

#include <QTemporaryDir>

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Six flags, each a header "SFX flag Y n" followed by n rules of strip, add and condition. A rule
// applies when the entry's end matches the condition; it then removes the strip text from the end
// and appends the add text, and "0" strips nothing. So чудный/Z matches [лнртв]ый, drops ый and
// gains о, giving чудно.
const char* const kAff = "SET UTF-8\n"
                         "SFX Z Y 2\n"
                         "SFX Z   ый   о   [лнртв]ый\n"
                         "SFX Z   ий   и   [цс]кий\n"
                         "SFX F Y 2\n"
                         "SFX F   ь    и   [^ч].сть\n"
                         "SFX F   0    ю   ь\n"
                         "SFX Q Y 1\n"
                         "SFX Q   ый   ое  ый\n"
                         "SFX E Y 2\n"
                         "SFX E   ый   ее  ый\n"
                         "SFX E   ь    я   ь\n"
                         "SFX L Y 1\n"
                         "SFX L   ть   л   ть\n"
                         "SFX A Y 1\n"
                         "SFX A   ий   ая  ий\n";

// One expanded form, flattened so that whole vectors compare with EXPECT_EQ. Equality is field by
// field and in order, so each case must list its forms in the order expand yields them, with the
// entry itself first.
struct Expanded {
    QString word;
    int cls;
    int sub;
    bool operator==(const Expanded& o) const { return word == o.word && cls == o.cls && sub == o.sub; }
};

// Splits at the first slash: the text before it is the word and all after it the flags. An entry
// with no slash, such as ЧПУ, gets empty flags and expands to itself alone.
std::vector<Expanded> expand(const dictbuild::AffixRules& rules, const QString& entry) {
    dictbuild::Entry e;
    e.word = entry.section(u'/', 0, 0);
    e.flags = entry.section(u'/', 1);
    std::vector<dictbuild::Form> forms;
    rules.expand(e, forms);
    std::vector<Expanded> out;
    for (const auto& f : forms)
        out.push_back({f.word, f.cls, f.sub});
    return out;
}

TEST(AffixRules, ConditionsStripsAndWordClasses) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("t.aff"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kAff);
    // Closing flushes the written bytes before load reads the file back by its path.
    f.close();
    dictbuild::AffixRules rules;
    QString error;
    ASSERT_TRUE(rules.load(path, error)) << error.toStdString();

    struct Case {
        const char16_t* entry;
        std::vector<Expanded> forms;
    };
    const Case cases[] = {
        // Conditions read the end of the entry: [лнртв]ый, [цс]кий.
        {u"чудный/Z", {{u"чудный"_qs, 2, 1}, {u"чудно"_qs, 2, 1}}},
        {u"русский/Z", {{u"русский"_qs, 2, 1}, {u"русски"_qs, 2, 1}}},
        {u"синий/Z", {{u"синий"_qs, 2, 1}}},
        // "." is any letter; [^ч] excludes one.
        {u"масть/F", {{u"масть"_qs, 1, 0}, {u"масти"_qs, 1, 0}, {u"мастью"_qs, 1, 0}}},
        {u"часть/F", {{u"часть"_qs, 1, 0}, {u"частью"_qs, 1, 0}}},
        // Stripping must leave a letter (Q is a verb paradigm).
        {u"ый/Q", {{u"ый"_qs, 3, 1}}},
        // E is a comparative on an adjective and a noun case otherwise.
        {u"смелый/E", {{u"смелый"_qs, 2, 1}, {u"смелее"_qs, 2, 2}}},
        {u"конь/E", {{u"конь"_qs, 1, 0}, {u"коня"_qs, 1, 0}}},
        {u"читать/L", {{u"читать"_qs, 3, 1}, {u"читал"_qs, 3, 1}}},
        {u"читающий/A", {{u"читающий"_qs, 3, 3}, {u"читающая"_qs, 3, 3}}},
        {u"величайший/A", {{u"величайший"_qs, 2, 4}, {u"величайшая"_qs, 2, 4}}},
        {u"Новый/Z", {{u"Новый"_qs, 4, 0}, {u"Ново"_qs, 4, 0}}},
        {u"ЧПУ", {{u"ЧПУ"_qs, 0, 0}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expand(rules, QString::fromUtf16(c.entry)), c.forms)
            << QString::fromUtf16(c.entry).toStdString();
}

// normalise lower-cases, turns ё into е and gives an empty result for a word with any other
// character, such as the hyphen and Latin letters here.
TEST(AffixRules, NormalisedFormsKeepOnlyRussianLetters) {
    EXPECT_EQ(dictbuild::normalise(QStringLiteral("Ёлка")), u"елка");
    EXPECT_EQ(dictbuild::normalise(QStringLiteral("ЧПУ")), u"чпу");
    EXPECT_TRUE(dictbuild::normalise(QStringLiteral("web-сайт")).empty());
}

} // namespace
