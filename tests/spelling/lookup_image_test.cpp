// The look-up image that the build makes from the dictionary resources: taken
// only for exactly those resources, equal to what loading derives, and never
// followed out of its bounds when it is damaged.
#include "mini_dict.h"

#include "records/resources.h"
#include "spelling/dictionary.h"
#include "spelling/spell_check.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>

using namespace norvelk;

namespace {

// Compresses `data` at level 9 into a single zlib stream. The buffer is sized by `compressBound`,
// the worst case, so `compress2` cannot run out of room; it then writes the real length back into
// `size`.
QByteArray pack(const QByteArray& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void.
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                        reinterpret_cast<const Bytef*>(data.constData()), static_cast<uLong>(data.size()), 9),
              Z_OK);
    out.truncate(static_cast<qsizetype>(size));
    return out;
}

// A zlib stream of `data` with a full flush after its first `cut` bytes; `cutPacked` is where
// the flush ends in the stream.
QByteArray packCut(const QByteArray& data, qsizetype cut, qsizetype& cutPacked) {
    z_stream zs{};
    EXPECT_EQ(deflateInit(&zs, 9), Z_OK);
    // `deflateBound` only covers a single `deflate` call with Z_FINISH, so the 64 spare bytes
    // leave room for what the extra full flush adds.
    QByteArray out(static_cast<qsizetype>(deflateBound(&zs, static_cast<uLong>(data.size())) + 64), '\0');
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    // Only the first `cut` bytes are offered. Z_FULL_FLUSH byte-aligns the output and resets the
    // compression state, so inflating can start afresh at `cutPacked`.
    zs.avail_in = static_cast<uInt>(cut);
    EXPECT_EQ(deflate(&zs, Z_FULL_FLUSH), Z_OK);
    // `total_out` here counts the 2-byte zlib header as well, so `cutPacked` is an offset into the
    // whole stream.
    cutPacked = static_cast<qsizetype>(zs.total_out);
    // `deflate` has already moved `next_in` past the cut, so only the remaining length needs
    // setting.
    zs.avail_in = static_cast<uInt>(data.size() - cut);
    // Z_FINISH, given enough output room, writes the rest and the Adler-32 trailer and returns
    // Z_STREAM_END.
    EXPECT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    out.truncate(static_cast<qsizetype>(zs.total_out));
    deflateEnd(&zs);
    return out;
}

// The unpacked contents of the four resources. With `withExtraRecord`, only RU_WORDS changes,
// which gives an image stamped for different stem records but the same groups.
std::map<QString, QByteArray> miniResources(bool withExtraRecord = false) {
    std::vector<MiniRecord> records = {
        {QStringLiteral("а"), -1, -1, 0, 0},       {QStringLiteral("дом"), 0, 0, 1, 0},
        {QStringLiteral("бег"), 1, 1, 3, 1},       {QStringLiteral("сад"), -1, 0, 1, 0},
        {QStringLiteral("зелен"), 0, 2, 2, 1},     {QStringLiteral("зелен"), 0, 3, 2, 2},
        {QStringLiteral("красивейш"), 0, 4, 2, 4},
    };
    if (withExtraRecord)
        records.push_back({QStringLiteral("лес"), -1, 0, 1, 0});
    return {
        {QStringLiteral("RU_FORMS"), cp1251Lines({QStringLiteral("дом"), QStringLiteral("бегать")})},
        {QStringLiteral("RU_PREFS"),
         cp1251Lines({QStringLiteral(" - за по |"), QStringLiteral(" за пере |")})},
        {QStringLiteral("RU_ENDS"), cp1251Lines({QStringLiteral(" - а ом |"), QStringLiteral(" ать ал ала |"),
                                                 QStringLiteral(" ый ая ое |"), QStringLiteral(" ее ей |"),
                                                 QStringLiteral(" ий ая |")})},
        {QStringLiteral("RU_WORDS"), recordBlock(records)}};
}

// The stem records are packed cut after their third record, as the build cuts them.
constexpr qsizetype kWordsCut = 3 * kRuRecordSize;

// Every resource except the stem records is packed as one stream. The stem records are cut with a
// full flush at `kWordsCut`. The stamp's cut fields are set after `ruResourceStamp`, so they take
// the place of whatever it filled in. They hold the same pair, stream offset then content offset,
// that `ZlibCut` takes.
QByteArray packAsTheBuild(const QString& name, const QByteArray& content, TRuResourceStamp* stamp = nullptr) {
    if (name != QLatin1String(kRuResourceNames[kRuWordsResource])) {
        const QByteArray stream = pack(content);
        if (stamp)
            *stamp = ruResourceStamp(stream, content.size());
        return stream;
    }
    qsizetype cutPacked = 0;
    const QByteArray stream = packCut(content, kWordsCut, cutPacked);
    if (stamp) {
        *stamp = ruResourceStamp(stream, content.size());
        stamp->cutPacked = static_cast<uint64_t>(cutPacked);
        stamp->cutInflated = static_cast<uint64_t>(kWordsCut);
    }
    return stream;
}

// The image of a dictionary derived from `raw`, stamped with the packed streams of `raw`.
QByteArray imageOf(const std::map<QString, QByteArray>& raw) {
    // The structures are derived from the unpacked contents, while the stamps come from packing
    // the same contents again. Packing the same bytes with the same settings gives the same
    // stream, so these stamps match the streams that `packedOf` hands out.
    const auto dict = miniDict(raw);
    TRuStamps stamps;
    for (int i = 0; i < kRuResourceCount; ++i) {
        const QString name = QLatin1String(kRuResourceNames[i]);
        // Only the stamp is wanted here, so the packed stream is discarded. `raw.at` throws if a
        // resource name is missing from `raw`.
        packAsTheBuild(name, raw.at(name), &stamps[static_cast<size_t>(i)]);
    }
    return dict->lookupImage(stamps);
}

// Builds a loader over the packed streams, with `image` stored under RU_INDEX.
PackedResources packedOf(const std::map<QString, QByteArray>& raw, const QByteArray& image) {
    std::map<QString, QByteArray> packed;
    for (const auto& [name, content] : raw)
        packed[name] = packAsTheBuild(name, content);
    packed[QStringLiteral("RU_INDEX")] = image;
    // The map is captured by copy because the returned loader outlives the local `packed`.
    return [packed](const QString& name) {
        const auto it = packed.find(name);
        // An unknown name gives an empty array, which is also how the "missing" case offers no
        // image.
        return it == packed.end() ? QByteArray() : it->second;
    };
}

// Words that take every path of the lookup: bare stems, endings, prefixes,
// program prefixes with their class masks, and misses.
const char16_t* const kWords[] = {
    u"а",         u"дом",         u"дома",           u"домом",
    u"задом",     u"подома",      u"бегать",         u"забегала",
    u"перебегал", u"бегала",      u"зеленый",        u"зеленее",
    u"незеленый", u"полузеленое", u"наикрасивейший", u"покрасивейшая",
    u"сад",       u"засад",       u"садом",          u"лес",
    u"домов",     u"дм",
};

// Putting the word in the failure message shows which lookup differs.
void expectSameLookups(const TRuDict& a, const TRuDict& b) {
    for (const char16_t* w : kWords)
        EXPECT_EQ(lookupWord(a, w), lookupWord(b, w)) << QString::fromUtf16(w).toStdString();
}

TEST(LookupImage, TakenForExactlyTheResourcesItWasMadeFrom) {
    const auto raw = miniResources();
    const auto derived = miniDict(raw);
    const QByteArray image = imageOf(raw);
    // Built from the packed streams and the image, as the program loads them, while `derived` read
    // the unpacked resources and had no RU_INDEX to take.
    const TRuDict dict(packedOf(raw, image));
    // ASSERT, because the checks below only mean something if the tables came from the image.
    ASSERT_TRUE(dict.fromLookupImage());
    EXPECT_FALSE(derived->fromLookupImage());
    EXPECT_TRUE(dict.loadErrors().isEmpty());
    // Writing the image again from the taken structures, with the stamps read back out of it, must
    // give the same bytes.
    EXPECT_EQ(dict.lookupImage(*TRuDict::imageStamps(image)), image);
    EXPECT_EQ(dict.prefixLists, derived->prefixLists);
    EXPECT_EQ(dict.endingLists, derived->endingLists);
    EXPECT_EQ(dict.stemIndex, derived->stemIndex);
    EXPECT_EQ(dict.words.block, derived->words.block);
    EXPECT_EQ(dict.prefixGroups.lines(), derived->prefixGroups.lines());
    EXPECT_EQ(dict.baseForms.lines(), QStringList({QStringLiteral("дом"), QStringLiteral("бегать")}));
    expectSameLookups(dict, *derived);
    // One hit and one miss, so the equal lookups cannot pass merely because both dictionaries find
    // nothing.
    EXPECT_TRUE(lookupWord(dict, u"перебегал"));
    EXPECT_FALSE(lookupWord(dict, u"домов"));
}

TEST(LookupImage, AnImageThatDoesNotFitIsRefusedAndTheStructuresAreDerived) {
    const auto raw = miniResources();
    const QByteArray image = imageOf(raw);
    struct Case {
        const char* name;
        std::function<QByteArray()> image;
    };
    // Each image must be refused: an empty one; one whose RU_WORDS stamp belongs to other records;
    // one cut in half; one with only 64 bytes; and one whose first byte is changed.
    const Case cases[] = {
        {"missing", [] { return QByteArray(); }},
        {"made from other records", [] { return imageOf(miniResources(true)); }},
        {"truncated", [&] { return image.left(image.size() / 2); }},
        {"header only", [&] { return image.left(64); }},
        {"another magic",
         [&] {
             QByteArray b = image;
             b[0] = 'X';
             return b;
         }},
    };
    const auto derived = miniDict(raw);
    for (const Case& c : cases) {
        // The packed streams themselves are sound in every case, so the refusal must fall back to
        // deriving, with no load error and the same lookups as `derived`.
        const TRuDict dict(packedOf(raw, c.image()));
        EXPECT_FALSE(dict.fromLookupImage()) << c.name;
        EXPECT_TRUE(dict.loadErrors().isEmpty()) << c.name;
        for (const char16_t* w : kWords)
            EXPECT_EQ(lookupWord(dict, w), lookupWord(*derived, w))
                << c.name << ": " << QString::fromUtf16(w).toStdString();
    }
    // A damaged stream is told as when the structures are derived.
    auto damaged = packedOf(raw, image);
    // The stream for RU_ENDS is replaced with bytes that are not zlib, while the other streams and
    // the image are unchanged.
    const TRuDict dict([&damaged](const QString& name) {
        return name == QLatin1String("RU_ENDS") ? QByteArray("not a zlib stream") : damaged(name);
    });
    EXPECT_FALSE(dict.fromLookupImage());
    EXPECT_EQ(dict.loadErrors(), QStringList{QStringLiteral("Ошибка при загрузке RU_ENDS!!!")});
}

TEST(LookupImage, DamagedTablesAreNeverFollowedOutOfBounds) {
    // The image fits its resources by its stamps, but its tables point far
    // beyond themselves and beyond the records.
    const auto raw = miniResources();
    const QByteArray image = imageOf(raw);
    const TRuDict whole(packedOf(raw, image));
    ASSERT_TRUE(whole.fromLookupImage());
    // The tables of `whole` lie inside `image`: their places there are damaged in a copy.
    QByteArray damaged(image.constData(), image.size());
    auto overwrite = [&](const TRuTable<int32_t>& table) {
        // The table's place in the image is found from its address, which works only while `whole`
        // reads `image` in place. The two ASSERTs stop the test if a table lies outside it.
        const qsizetype offset = reinterpret_cast<const char*>(table.bytes()) - image.constData();
        const qsizetype bytes = static_cast<qsizetype>(table.size() * sizeof(int32_t));
        ASSERT_GE(offset, 0);
        ASSERT_LE(offset + bytes, damaged.size());
        std::memset(damaged.data() + offset, 0x7F,
                    static_cast<size_t>(bytes)); // every node and id 0x7F7F7F7F
    };
    // Only the two affix tries are overwritten. The stamps and stem records stay intact, so the
    // damaged image is still taken (203) and the bounds checks are what the test exercises.
    overwrite(whole.prefixTrie().cells());
    overwrite(whole.endingTrie().cells());
    const TRuDict dict(packedOf(raw, damaged));
    ASSERT_TRUE(dict.fromLookupImage());
    // A trie whose cells point far away gives -1 instead of reading beyond the image.
    EXPECT_EQ(dict.prefixId(u"за"), -1);
    EXPECT_EQ(dict.endingId(u"ом"), -1);
    // Ids and groups far beyond the mini dictionary's five ending lines, and the id -1, are
    // answered false instead of being used as indexes.
    EXPECT_FALSE(dict.endingGroupAllows(0, 0x7F7F7F7F));
    EXPECT_FALSE(dict.prefixGroupAllows(0, 0x7F7F7F7F));
    EXPECT_FALSE(dict.endingGroupAllows(1000, -1));
    // Bare stems need no affix table; everything else is no longer found.
    EXPECT_TRUE(lookupWord(dict, u"дом"));
    EXPECT_FALSE(lookupWord(dict, u"домом"));
    EXPECT_FALSE(lookupWord(dict, u"задом"));
}

TEST(LookupImage, ProgramDictionaryTakesTheBuildsImageAndEqualsTheDerivedOne) {
    // The program's own packed RU_INDEX must carry stamps that can be read.
    const std::optional<TRuStamps> stamps = TRuDict::imageStamps(packedResource(QStringLiteral("RU_INDEX")));
    ASSERT_TRUE(stamps.has_value());
    EXPECT_TRUE(ruDict().fromLookupImage());
    const TRuDict program;
    const TRuDict derived{ResourceLoader(&loadResource)};
    ASSERT_TRUE(program.fromLookupImage());
    // Built through `loadResource`, this dictionary derives its structures, so it gives the
    // derivation to compare the program's image against.
    ASSERT_FALSE(derived.fromLookupImage());
    EXPECT_TRUE(derived.loadErrors().isEmpty());
    // Every look-up structure, lists and stem index included, is in the image.
    EXPECT_EQ(program.lookupImage(*stamps), derived.lookupImage(*stamps));
    EXPECT_EQ(program.words.count, derived.words.count);
    EXPECT_EQ(program.words.block, derived.words.block);
    EXPECT_EQ(program.baseForms.text, derived.baseForms.text);
    EXPECT_EQ(program.prefixGroups.text, derived.prefixGroups.text);
    EXPECT_EQ(program.endingGroups.text, derived.endingGroups.text);
}

TEST(InflateZlib, ExpectedSizeOnlySizesTheFirstBuffer) {
    // Five thousand numbers make the stream long enough that a 10-byte first buffer has to grow
    // many times.
    QByteArray content;
    for (int i = 0; i < 5000; ++i)
        content += QByteArray::number(i * 7919) + ' ';
    const QByteArray stream = pack(content);
    struct Case {
        const char* name;
        qsizetype expected;
    };
    const Case cases[] = {
        {"unknown", 0},
        {"exact", content.size()},
        {"too small", 10},
        {"too large", content.size() * 3},
    };
    for (const Case& c : cases) {
        QByteArray out;
        EXPECT_TRUE(inflateZlib(stream, out, c.expected)) << c.name;
        EXPECT_EQ(out, content) << c.name;
        // A stream cut short is never taken for a whole one, whatever the size.
        EXPECT_FALSE(inflateZlib(stream.left(stream.size() - 5), out, c.expected)) << c.name;
        EXPECT_TRUE(out.isEmpty()) << c.name;
    }
}

TEST(InflateZlibPieces, EachPieceMustFillExactlyItsPlace) {
    QByteArray content;
    for (int i = 0; i < 20000; ++i)
        content += QByteArray::number(i * 7919 % 10007) + ' ';
    // The cut falls in the middle of the content, so each piece holds a large share of the data.
    const qsizetype cut = content.size() / 2;
    qsizetype cutPacked = 0;
    const QByteArray stream = packCut(content, cut, cutPacked);
    // More than 2 means the first piece holds compressed data beyond the 2-byte zlib header.
    ASSERT_GT(cutPacked, 2);
    QByteArray badCheck = stream;
    // Flipping the low bit of the last byte damages the Adler-32 check value but leaves the data
    // intact.
    badCheck[badCheck.size() - 1] = static_cast<char>(badCheck[badCheck.size() - 1] ^ 1);
    QByteArray badHeader = stream;
    // Flipping a bit of the second header byte breaks zlib's rule that the two header bytes, read
    // as a 16-bit number, are a multiple of 31.
    badHeader[1] = static_cast<char>(badHeader[1] ^ 1);
    struct Case {
        const char* name;
        QByteArray stream;
        std::vector<ZlibCut> cuts;
        qsizetype size;
        bool ok;
    };
    // Only the true cut, or reading with no cuts at all, succeeds. A cut off by one byte on either
    // side, placed inside the header, past either end, or given out of order, must fail, as must a
    // wrong total size or a damaged stream.
    const Case cases[] = {
        {"cut where it was made", stream, {{cutPacked, cut}}, content.size(), true},
        {"read as one piece", stream, {}, content.size(), true},
        {"content said shorter", stream, {{cutPacked, cut}}, content.size() - 1, false},
        {"content said longer", stream, {{cutPacked, cut}}, content.size() + 1, false},
        {"cut said a byte early in the content", stream, {{cutPacked, cut - 1}}, content.size(), false},
        {"cut said a byte late in the stream", stream, {{cutPacked + 1, cut}}, content.size(), false},
        {"cut said before the stream's data", stream, {{1, cut}}, content.size(), false},
        {"cut said past the stream", stream, {{stream.size() + 10, cut}}, content.size(), false},
        {"cut said past the content", stream, {{cutPacked, content.size() + 10}}, content.size(), false},
        {"cuts out of order", stream, {{cutPacked, cut}, {cutPacked - 1, cut + 1}}, content.size(), false},
        {"check value damaged", badCheck, {{cutPacked, cut}}, content.size(), false},
        {"header damaged", badHeader, {{cutPacked, cut}}, content.size(), false},
        {"stream cut short", stream.left(stream.size() - 6), {{cutPacked, cut}}, content.size(), false},
        {"nothing", QByteArray(), {}, 0, false},
    };
    for (const Case& c : cases) {
        // `out` starts out non-empty, so the checks show that success replaces it and failure
        // clears it, rather than appending.
        QByteArray out("left over");
        EXPECT_EQ(inflateZlibPieces(c.stream, c.cuts, c.size, out), c.ok) << c.name;
        if (c.ok)
            EXPECT_EQ(out, content) << c.name;
        else
            EXPECT_TRUE(out.isEmpty()) << c.name;
    }
}

} // namespace
