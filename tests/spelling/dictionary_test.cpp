// Loading the dictionary resources and the lookup over stems, prefix groups,
// ending groups and the program prefixes.
#include "mini_dict.h"

#include "records/resources.h"
#include "spelling/dictionary.h"
#include "spelling/spell_check.h"

#include <gtest/gtest.h>

using namespace norvelk;

namespace {

const QStringList kPrefixGroups = {
    QStringLiteral(" - за по |"),
    QStringLiteral(" за по пере |"),
    QStringLiteral(" по |"),
};
const QStringList kEndingGroups = {
    QStringLiteral(" - а ом |"),     // дом, дома, домом
    QStringLiteral(" ать ал ала |"), // бегать, бегал, бегала
    QStringLiteral(" ый ая ое |"),   // full adjective forms
    QStringLiteral(" ее ей |"),      // comparatives
    QStringLiteral(" ий ая |"),      // superlatives
};

std::unique_ptr<TRuDict> testDict() {
    return miniDict(kPrefixGroups, kEndingGroups,
                    {
                        {QStringLiteral("а"), -1, -1, 0, 0},
                        {QStringLiteral("дом"), 0, 0, 1, 0},
                        {QStringLiteral("бег"), 1, 1, 3, 1},
                        {QStringLiteral("забег"), -1, 1, 3, 1},
                        {QStringLiteral("сад"), -1, 0, 1, 0},
                        {QStringLiteral("зелен"), 0, 2, 2, 1},
                        {QStringLiteral("зелен"), 0, 3, 2, 2},
                        {QStringLiteral("красивейш"), 0, 4, 2, 4},
                    });
}

TEST(RuDict, BuildsListsAndIndexFromTheResources) {
    const auto dict = testDict();
    EXPECT_TRUE(dict->loadErrors().isEmpty());
    EXPECT_EQ(dict->words.count, 8);
    // "по" is in three groups but listed once; the list runs longest first.
    const QStringList& p = dict->prefixLists[static_cast<size_t>(u'п' - u'а')];
    EXPECT_EQ(p, QStringList({QStringLiteral("пере"), QStringLiteral("по")}));
    EXPECT_EQ(dict->prefixLists[static_cast<size_t>(u'з' - u'а')], QStringList{QStringLiteral("за")});
    // Endings file under their last letter.
    EXPECT_EQ(dict->endingLists[static_cast<size_t>(u'а' - u'а')],
              QStringList({QStringLiteral("ала"), QStringLiteral("а")}));
    // The one-letter stem "а" files under ("а", "а"); "бег" under ("б", "е").
    EXPECT_EQ(dict->stemIndex[0][0], std::make_pair(0, 1));
    EXPECT_EQ(dict->stemIndex[u'б' - u'а'][u'е' - u'а'], std::make_pair(1, 1));
    EXPECT_EQ(dict->stemIndex[u'з' - u'а'][u'е' - u'а'], std::make_pair(4, 2));
    EXPECT_EQ(dict->stemIndex[u'я' - u'а'][u'я' - u'а'], std::make_pair(0, 0));
    EXPECT_EQ(findStem(*dict, u"зелен"), 4);
    EXPECT_EQ(findStem(*dict, u"а"), 0);
    EXPECT_EQ(findStem(*dict, u"зел"), -1);
    EXPECT_EQ(findStem(*dict, u"q"), -1);
}

TEST(RuDict, RecordCountComesFromTheStreamSize) {
    QByteArray words =
        recordBlock({{QStringLiteral("дом"), -1, -1, 1, 0}, {QStringLiteral("сад"), -1, -1, 1, 0}});
    words += QByteArray(50, 'x'); // a partial record is ignored
    const auto dict = miniDict({{QStringLiteral("RU_FORMS"), QByteArray()},
                                {QStringLiteral("RU_PREFS"), QByteArray()},
                                {QStringLiteral("RU_ENDS"), QByteArray()},
                                {QStringLiteral("RU_WORDS"), words}});
    EXPECT_EQ(dict->words.count, 2);
    EXPECT_EQ(dict->words.block.size(), 2 * kRuRecordSize);
    EXPECT_TRUE(lookupWord(*dict, u"сад"));
}

TEST(RuDict, AFailedResourceLeavesItsMessageAndAnIncompleteDictionary) {
    struct Case {
        const char* missing;
        const char* message;
        int words;
    };
    const Case cases[] = {
        {"RU_FORMS", "Ошибка при загрузке RU_FORMS!!!", 0},
        {"RU_PREFS", "Ошибка при загрузке RU_PREFS!!!", 0},
        {"RU_ENDS", "Ошибка при загрузке RU_ENDS!!!", 0},
        {"RU_WORDS", "Ошибка при загрузке RU_WORDS!!!", 0},
    };
    for (const Case& c : cases) {
        std::map<QString, QByteArray> res{
            {QStringLiteral("RU_FORMS"), QByteArray()},
            {QStringLiteral("RU_PREFS"), cp1251Lines(kPrefixGroups)},
            {QStringLiteral("RU_ENDS"), cp1251Lines(kEndingGroups)},
            {QStringLiteral("RU_WORDS"), recordBlock({{QStringLiteral("дом"), -1, 0, 1, 0}})}};
        res.erase(QString::fromLatin1(c.missing));
        const auto dict = miniDict(res);
        EXPECT_EQ(dict->loadErrors(), QStringList{QString::fromUtf8(c.message)}) << c.missing;
        EXPECT_EQ(dict->words.count, c.words) << c.missing;
        EXPECT_FALSE(lookupWord(*dict, u"дом")) << c.missing;
    }
}

TEST(RuDict, DamagedRecordsAreNeverFollowed) {
    // Group numbers past the group lines, a stem of 40 letters without its
    // terminator, a stem beginning with a Latin letter, and records out of order.
    QByteArray words = recordBlock({{QStringLiteral("дом"), 7, 9, 1, 0},
                                    {QStringLiteral("сад"), -1, -1, 1, 0},
                                    {QStringLiteral("qад"), -1, -1, 1, 0}});
    QByteArray unterminated = recordBlock({{QString(40, u'ж'), -1, -1, 1, 0}});
    QByteArray early = recordBlock({{QStringLiteral("аист"), -1, -1, 1, 0}});
    const auto dict = miniDict({{QStringLiteral("RU_FORMS"), QByteArray()},
                                {QStringLiteral("RU_PREFS"), cp1251Lines({QStringLiteral(" - за |")})},
                                {QStringLiteral("RU_ENDS"), cp1251Lines({QStringLiteral(" - а |")})},
                                {QStringLiteral("RU_WORDS"), words + unterminated + early}});
    ASSERT_EQ(dict->words.count, 5);
    EXPECT_EQ(dict->words.stem(3).size(), static_cast<size_t>(kRuStemUnits));
    struct Case {
        const char16_t* word;
        bool found;
    };
    const Case cases[] = {
        {u"дом", false},
        {u"дома", false},
        {u"задом", false}, // groups 7 and 9 do not exist
        {u"сад", true},
        {u"qад", false},
        {u"аист", true},
        // The unterminated stem is read as its 40 letters, never beyond its record.
        {u"жжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжж", true},
        {u"жжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжжа", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lookupWord(*dict, c.word), c.found) << QString::fromUtf16(c.word).toStdString();
}

TEST(RuDict, ProcessDictionaryLoadsFromTheProgramResources) {
    EXPECT_TRUE(ruDictLoadErrors().isEmpty()) << ruDictLoadErrors().join(u' ').toStdString();
    EXPECT_GT(ruDict().words.count, 10000);
    // A resource that is there but is no zlib stream does not load.
    QByteArray out;
    EXPECT_FALSE(inflateZlib(QByteArray("not a zlib stream"), out));
    EXPECT_TRUE(out.isEmpty());
}

TEST(GroupAllows, EmptyItemNeedsTheDashAndItemsMustBeWhole) {
    const QStringList lines = {QStringLiteral(" - о ов |"), QStringLiteral(" о ов |"),
                               QStringLiteral(" ов - |")};
    struct Case {
        int group;
        const char16_t* item;
        bool allowed;
    };
    const Case cases[] = {
        {0, u"", true},  {0, u"о", true},   {0, u"ов", true}, {0, u"в", false},
        {1, u"", false}, {1, u"ов", true},  {2, u"", false}, // "-" only counts as the second character
        {-1, u"", true}, {-1, u"о", false}, {3, u"", false},  {3, u"о", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(groupAllows(lines, c.group, c.item), c.allowed)
            << c.group << " '" << QString::fromUtf16(c.item).toStdString() << "'";
}

TEST(Lookup, StemsPrefixGroupsAndProgramPrefixes) {
    const auto dict = testDict();
    struct Case {
        const char16_t* word;
        bool found;
    };
    const Case cases[] = {
        {u"дом", true},
        {u"дома", true},
        {u"задом", true},
        {u"подомом", true},
        {u"передом", false}, // "пере" is not in the stem's prefix group
        {u"домов", false},
        {u"пребегал", false},
        {u"бегать", false}, // its prefix group has no "-": a prefix is required
        {u"перебегала", true},
        {u"бег", false}, // the bare stem has no empty ending
        {u"а", true},
        {u"", false},
        {u"сады", false},
        // Program prefixes at the front strip off, and the rest is looked up as it is.
        {u"несад", true},
        {u"полсада", true},
        {u"полусад", true},
        {u"непосад", true},
        {u"нанепосад", false},
        {u"нененесад", false}, // after three passes the lookup stops
        {u"ненесад", true},
        // Behind a dictionary prefix a program prefix needs the right class:
        // "за" + "по" + verb stem "бег" is a verb (mask 0x34 has class 3/1) ...
        {u"запобегал", true},
        // ... and "за" + "не" + "бегал" is not (mask 0x27 has no verb bit);
        // the plain stem "забег" is a verb too, so neither path accepts it.
        {u"занебегал", false},
        // "за" + "по" + noun "дом" is no verb: mask 0x34 refuses it.
        {u"заподом", false},
        {u"занедом", true}, // mask 0x27 includes class 1
        // "наи" behind "за" takes superlatives (0x08) but no plain adjectives.
        {u"занаикрасивейший", true},
        {u"занаизеленый", false},
        {u"зазеленый", true},
        {u"позеленее", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lookupWord(*dict, c.word), c.found) << QString::fromUtf16(c.word).toStdString();
}

TEST(Lookup, ProgramPrefixesAndTheirMasks) {
    struct Case {
        const char16_t* word;
        int length;
        int mask;
    };
    const Case cases[] = {
        {u"полуостров", 4, 0x27},
        {u"полдень", 3, 0x27},
        {u"наибольший", 3, 0x08},
        {u"поход", 2, 0x34},
        {u"небо", 2, 0x27},
        {u"дом", 0, 0},
        {u"п", 0, 0},
    };
    for (const Case& c : cases) {
        const auto [n, m] = progPrefixLength(c.word);
        EXPECT_EQ(n, c.length) << QString::fromUtf16(c.word).toStdString();
        if (n > 0) {
            EXPECT_EQ(m, c.mask) << QString::fromUtf16(c.word).toStdString();
        }
    }
    EXPECT_EQ(classMaskBit(1, 0), 0x01);
    EXPECT_EQ(classMaskBit(2, 1), 0x02);
    EXPECT_EQ(classMaskBit(2, 2), 0x04);
    EXPECT_EQ(classMaskBit(2, 4), 0x08);
    EXPECT_EQ(classMaskBit(3, 1), 0x10);
    EXPECT_EQ(classMaskBit(3, 3), 0x20);
    EXPECT_EQ(classMaskBit(2, 3), 0);
    EXPECT_EQ(classMaskBit(0, 0), 0);
    EXPECT_EQ(classMaskBit(4, 0), 0);
}

TEST(Lookup, RealDictionaryWordClasses) {
    // The program prefixes of the real dictionary rest on its word classes.
    struct Case {
        const char16_t* word;
        bool found;
    };
    const Case cases[] = {
        {u"работа", true},     {u"полуоткрытый", true},   {u"наикрасивейший", true},
        {u"поработать", true}, {u"недоработанный", true}, {u"неграмотность", true},
        {u"работаа", false},   {u"ывапролд", false},      {u"бежалл", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lookupWord(QString::fromUtf16(c.word)), c.found)
            << QString::fromUtf16(c.word).toStdString();
}

TEST(Lookup, ModernWordsKnownAndTheirMisspellingsNot) {
    // Words of today's theses that hunspell-ru lacks and OpenCorpora's forms
    // bring in, each beside a one-letter misspelling of it.
    struct Case {
        const char16_t* word;
        const char16_t* misspelt;
    };
    const Case cases[] = {
        {u"сервисов", u"сервесов"},         {u"паттерна", u"паттерма"},
        {u"репозитория", u"репозитроия"},   {u"репозиторий", u"репозиторйи"},
        {u"кэширования", u"кэшированя"},    {u"кэширование", u"кэшировние"},
        {u"масштабируемость", u"масштабирумость"}, {u"дообучения", u"дообучечния"},
        {u"квантизации", u"квантизацми"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(lookupWord(QString::fromUtf16(c.word))) << QString::fromUtf16(c.word).toStdString();
        EXPECT_FALSE(lookupWord(QString::fromUtf16(c.misspelt))) << QString::fromUtf16(c.misspelt).toStdString();
    }
}

} // namespace
