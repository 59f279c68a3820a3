// The reader of OpenCorpora's dictionary files, on small files written here in
// the same formats: a trie laid out as dawgdic's double-array with its guide,
// the paradigms and the suffixes.
#include "../../tools/dictbuild/opencorpora.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace dictbuild;

namespace {

// The keys as a trie in dawgdic's layout. Every node gets a block of 256
// units of its own: its offset leads to the block, a child with label c
// lies at block + c, and the value unit (label 0) at the block's start.
QByteArray dawgFile(const std::vector<std::string>& keys) {
    struct Node {
        std::map<unsigned char, std::unique_ptr<Node>> children;
        bool terminal = false;
        uint32_t index = 0;
    };
    Node root;
    for (const std::string& k : keys) {
        Node* n = &root;
        for (char c : k) {
            auto& next = n->children[static_cast<unsigned char>(c)];
            if (!next)
                next = std::make_unique<Node>();
            n = next.get();
        }
        n->terminal = true;
    }
    std::vector<uint32_t> units(256, 0);
    std::vector<unsigned char> guide(2 * 256, 0);
    auto place = [&](auto& self, Node& n) -> void {
        const uint32_t block = static_cast<uint32_t>(units.size());
        units.resize(units.size() + 256, 0);
        guide.resize(2 * units.size(), 0);
        const uint32_t offset = n.index ^ block;
        units[n.index] |= offset << 10 | (n.terminal ? 1u << 8 : 0u);
        if (n.terminal)
            units[block] = 1u << 31; // the value unit, value 0
        unsigned char previous = 0;
        for (auto& [label, child] : n.children) {
            child->index = block + label;
            units[child->index] = label;
            if (previous == 0)
                guide[2 * n.index] = label;
            else
                guide[2 * (block + previous) + 1] = label;
            previous = label;
            self(self, *child);
        }
    };
    place(place, root);
    QByteArray out;
    auto put = [&](uint32_t v) {
        for (int b = 0; b < 4; ++b)
            out.append(static_cast<char>(v >> (8 * b) & 0xFF));
    };
    put(static_cast<uint32_t>(units.size()));
    for (uint32_t u : units)
        put(u);
    put(static_cast<uint32_t>(units.size()));
    out.append(reinterpret_cast<const char*>(guide.data()), static_cast<qsizetype>(guide.size()));
    return out;
}

std::string cp1251(const QString& s) {
    const QByteArray b = QStringEncoder("windows-1251").encode(s);
    return {b.constData(), static_cast<size_t>(b.size())};
}

// A words.dawg key: the form, the separator and the two numbers.
std::string wordKey(const QString& form, int paradigm, int index) {
    std::string k = cp1251(form) + '\x01';
    for (int n : {paradigm, index}) {
        k += static_cast<char>((n >> 7) << 1 | 1);
        k += static_cast<char>((n & 127) << 1 | 1);
    }
    return k;
}

QByteArray paradigmFile(const std::vector<std::vector<uint16_t>>& paradigms) {
    QByteArray out;
    auto put = [&](size_t v) {
        out.append(static_cast<char>(v & 0xFF));
        out.append(static_cast<char>(v >> 8 & 0xFF));
    };
    put(paradigms.size());
    for (const auto& p : paradigms) {
        put(p.size());
        for (uint16_t id : p)
            put(id);
    }
    return out;
}

bool writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

TEST(Dawg, EveryKeyInByteOrderAndFollow) {
    const std::vector<std::string> keys = {"ab", "abc", "abd", "b", "ba", "c"};
    Dawg d;
    QString error;
    ASSERT_TRUE(d.load(dawgFile(keys), error)) << error.toStdString();
    std::vector<std::string> seen;
    ASSERT_TRUE(d.forEachKey([&](std::string_view k) { seen.emplace_back(k); }));
    EXPECT_EQ(seen, keys);
    // Completion below a node gives the rest of the keys under it.
    seen.clear();
    ASSERT_TRUE(d.forEachKey([&](std::string_view k) { seen.emplace_back(k); }, d.follow("ab")));
    EXPECT_EQ(seen, (std::vector<std::string>{"", "c", "d"}));
    EXPECT_LT(d.follow("ac"), 0);
    EXPECT_LT(d.follow("abcd"), 0);
}

TEST(Dawg, DamagedFilesAreRefused) {
    const QByteArray good = dawgFile({"ab", "b"});
    Dawg d;
    QString error;
    EXPECT_FALSE(d.load(good.left(good.size() - 1), error)) << "a guide one byte short";
    EXPECT_FALSE(d.load(good.left(3), error)) << "no unit count";
    QByteArray huge = good;
    huge[3] = '\x7F'; // a unit count far beyond the file
    EXPECT_FALSE(d.load(huge, error));
    // A guide that names a child the units do not have stops the walk.
    ASSERT_TRUE(d.load(good, error));
    QByteArray lying = good;
    const qsizetype guideAt = 8 + 4 * static_cast<qsizetype>(d.unitCount());
    lying[guideAt] = 'z'; // the root's first child
    ASSERT_TRUE(d.load(lying, error));
    EXPECT_FALSE(d.forEachKey([](std::string_view) {}));
}

TEST(OpenCorpora, LexemesComeWholeFromTheirParadigms) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Suffixes 0 "", 1 "а", 2 "у", 3 "ий", 4 "ейший"; paradigm 0: "", "а",
    // "у" without prefixes; paradigm 1: "ий", then "ейший" with and
    // without "наи" (prefix 2).
    const QStringList suffixes = {"", "а", "у", "ий", "ейший"};
    QByteArray json = "[";
    for (const QString& s : suffixes)
        json += (json.size() > 1 ? ", \"" : "\"") + s.toUtf8() + "\"";
    json += "]";
    const std::vector<std::vector<uint16_t>> paradigms = {{0, 1, 2, 7, 7, 7, 0, 0, 0},
                                                          {3, 4, 4, 9, 9, 9, 0, 0, 2}};
    // Any one form of a lexeme brings all of them; two forms of one lexeme
    // bring it once; the paradigm with a stem makes the lexeme, so "кот"
    // under paradigm 1 would be another one.
    const std::vector<std::string> keys = {
        wordKey("кот", 0, 0), wordKey("кота", 0, 1), wordKey("слону", 0, 2),
        wordKey("наиновейший", 1, 2), wordKey("ёжа", 0, 1),
    };
    std::vector<std::string> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_TRUE(writeFile(dir.filePath("words.dawg"), dawgFile(sorted)));
    ASSERT_TRUE(writeFile(dir.filePath("paradigms.array"), paradigmFile(paradigms)));
    ASSERT_TRUE(writeFile(dir.filePath("suffixes.json"), json));
    std::vector<QStringList> lexemes;
    QString error;
    ASSERT_TRUE(loadOpenCorpora(dir.path(), lexemes, error)) << error.toStdString();
    QStringList got;
    for (const QStringList& l : lexemes)
        got << l.join(u' ');
    got.sort();
    // In code unit order, "ё" after "я".
    EXPECT_EQ(got, (QStringList{"кот кота коту", "новий новейший наиновейший", "слон слона слону", "ёж ёжа ёжу"}));

    // A key whose form does not end in its paradigm's suffix, or names a
    // paradigm that is not there, is a damaged dictionary.
    for (const std::string& bad : {wordKey("кош", 0, 1), wordKey("кот", 5, 0), wordKey("кот", 0, 3)}) {
        std::vector<std::string> withBad = sorted;
        withBad.push_back(bad);
        std::sort(withBad.begin(), withBad.end());
        ASSERT_TRUE(writeFile(dir.filePath("words.dawg"), dawgFile(withBad)));
        EXPECT_FALSE(loadOpenCorpora(dir.path(), lexemes, error)) << bad;
    }
    ASSERT_TRUE(writeFile(dir.filePath("words.dawg"), dawgFile(sorted)));
    ASSERT_TRUE(writeFile(dir.filePath("paradigms.array"), paradigmFile({{0, 1, 7, 7, 0, 0}, {0, 9, 3}})));
    EXPECT_FALSE(loadOpenCorpora(dir.path(), lexemes, error)) << "a prefix id outside the three prefixes";
    ASSERT_TRUE(writeFile(dir.filePath("paradigms.array"), paradigmFile(paradigms).left(9)));
    EXPECT_FALSE(loadOpenCorpora(dir.path(), lexemes, error)) << "paradigms cut short";
}

} // namespace
