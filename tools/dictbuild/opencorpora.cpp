/*
 * Turns an inflection dictionary shipped as three files into lists of word forms. loadOpenCorpora
 * reads words.dawg, paradigms.array and suffixes.json; Dawg::load checks the units and guide and
 * keeps them, and forEachKey walks every key through step and the guide. splitWordKey cuts each
 * key into a form and a (paradigm, place) pair. The paradigm's prefix and suffix for that place
 * are taken off the form to leave the stem, and each new (paradigm, stem) pair yields one lexeme:
 * every prefix, stem and suffix of the paradigm joined and converted from Windows-1251 through a
 * cached table. Each reader reports failure by returning false and setting error.
 */
#include "opencorpora.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>

#include <array>
#include <cstring>
#include <unordered_set>

namespace dictbuild {

namespace {

// dawgdic's unit: bit 31 marks a value unit, bits 0-7 hold a label, bit 8
// says the node has a value below it, bit 9 widens the offset (bits 10-31).
constexpr uint32_t kIsLeafBit = 1u << 31;
constexpr uint32_t kHasLeafBit = 1u << 8;
constexpr uint32_t kExtensionBit = 1u << 9;

uint32_t unitOffset(uint32_t unit) {
    // The offset is bits 10-31, shifted left by 8 when bit 9 is set, since (unit & 512) >> 6 is 8,
    // and by 0 otherwise. For offset bits 3 this gives 768 with the bit set and 3 without.
    return (unit >> 10) << ((unit & kExtensionBit) >> 6);
}
uint32_t unitLabel(uint32_t unit) {
    // Bit 31 is kept, so a value unit compares above any byte label and step never takes one as a
    // transition.
    return unit & (kIsLeafBit | 0xFF);
}

// The prefixes the paradigms refer to, as the dictionary was compiled
// (superlatives take "наи", some comparatives "по").
const char* const kParadigmPrefixes[] = {"", "\xEF\xEE", "\xED\xE0\xE8"}; // "", "по", "наи" in Windows-1251

uint32_t readU32(const QByteArray& b, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(b.constData() + at);
    // Little-endian, and the caller must leave four bytes at `at`: bytes 01 02 00 00 give 513.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

bool readFile(const QString& path, QByteArray& out, QString& error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read ") + path;
        return false;
    }
    out = f.readAll();
    return true;
}

// Windows-1251 to UTF-16, one table for every byte.
const std::array<char16_t, 256>& cp1251Table() {
    // Filled once, on the first call; a byte that does not decode to a single UTF-16 unit maps to
    // U+FFFD.
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> t{};
        QStringDecoder decoder("windows-1251");
        for (int b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            const QString s = decoder.decode(QByteArrayView(&c, 1));
            t[static_cast<size_t>(b)] = s.size() == 1 ? s[0].unicode() : u'\uFFFD';
        }
        return t;
    }();
    return table;
}

QString fromCp1251(std::string_view bytes) {
    const auto& table = cp1251Table();
    // Windows-1251 has one byte per character, so the output is exactly as long as the input.
    QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    for (size_t i = 0; i < bytes.size(); ++i)
        out[static_cast<qsizetype>(i)] = QChar(table[static_cast<unsigned char>(bytes[i])]);
    return out;
}

} // namespace

bool Dawg::load(const QByteArray& file, QString& error) {
    units_.clear();
    guide_.clear();
    if (file.size() < 4) {
        error = QStringLiteral("DAWG: no unit count");
        return false;
    }
    const uint64_t unitCount = readU32(file, 0);
    // Computed in 64 bits so that a unit count near 2^32 cannot wrap the offset.
    const uint64_t guideAt = 4 + unitCount * 4;
    // Room is needed for the guide's own count as well as the units.
    if (unitCount == 0 || guideAt + 4 > static_cast<uint64_t>(file.size())) {
        error = QStringLiteral("DAWG: the units run past the file's end");
        return false;
    }
    const uint64_t guideCount = readU32(file, static_cast<qsizetype>(guideAt));
    // The guide must hold two bytes per unit and end exactly at the file's end: with 10 units the
    // file is 4 + 40 + 4 + 20 = 68 bytes.
    if (guideCount != unitCount || guideAt + 4 + guideCount * 2 != static_cast<uint64_t>(file.size())) {
        error = QStringLiteral("DAWG: the guide does not fit the units or the file");
        return false;
    }
    units_.resize(unitCount);
    // memcpy keeps the host byte order, which matches the file only on little-endian hosts;
    // big-endian hosts read each unit again below.
    std::memcpy(units_.data(), file.constData() + 4, unitCount * 4);
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
    for (uint64_t i = 0; i < unitCount; ++i)
        units_[i] = readU32(file, static_cast<qsizetype>(4 + i * 4));
#endif
    guide_.assign(reinterpret_cast<const unsigned char*>(file.constData() + guideAt + 4),
                  reinterpret_cast<const unsigned char*>(file.constData() + file.size()));
    return true;
}

int64_t Dawg::step(uint32_t index, unsigned char label) const {
    // The child is the node index XOR its offset XOR the label, and it exists only if that unit
    // carries the same label. `index` must already be inside units_.
    const uint64_t next = static_cast<uint64_t>(index ^ unitOffset(units_[index]) ^ label);
    if (next >= units_.size() || unitLabel(units_[next]) != label)
        return -1;
    return static_cast<int64_t>(next);
}

int64_t Dawg::follow(std::string_view key, int64_t index) const {
    if (index < 0 || static_cast<uint64_t>(index) >= units_.size())
        return -1;
    for (char c : key) {
        index = step(static_cast<uint32_t>(index), static_cast<unsigned char>(c));
        if (index < 0)
            return -1;
    }
    return index;
}

bool Dawg::forEachKey(const std::function<void(std::string_view)>& f, int64_t start) const {
    // dawgdic's completion: down the first children to a node with a value,
    // then on to the next sibling, climbing while a node has none.
    if (start < 0 || static_cast<uint64_t>(start) >= units_.size())
        return false;
    // `stack` holds the node path from `start` and `key` holds one label per node below `start`,
    // so the two shrink together.
    std::vector<uint32_t> stack{static_cast<uint32_t>(start)};
    std::string key;
    auto child = [&](uint32_t i) { return guide_[2 * static_cast<size_t>(i)]; };
    auto sibling = [&](uint32_t i) { return guide_[2 * static_cast<size_t>(i) + 1]; };
    auto descend = [&](unsigned char label) {
        const int64_t next = step(stack.back(), label);
        // A guide label of 0 means no child or sibling. The bound on the stack depth stops an
        // endless descent through a damaged guide that loops.
        if (label == 0 || next < 0 || stack.size() > units_.size())
            return false;
        key.push_back(static_cast<char>(label));
        stack.push_back(static_cast<uint32_t>(next));
        return true;
    };
    auto toValue = [&] {
        // Following first children reaches the smallest key below the current node.
        while (!hasValue(stack.back()))
            if (!descend(child(stack.back())))
                return false;
        return true;
    };
    if (!toValue())
        return child(stack.back()) == 0 && !hasValue(stack.back()); // a node with no keys below
    for (;;) {
        f(key);
        // Keys that extend the one just reported come before its siblings in byte order.
        if (child(stack.back()) != 0) {
            if (!descend(child(stack.back())))
                return false;
        } else {
            for (;;) {
                // The sibling label belongs to the node being popped, so it must be read before
                // the pop.
                const unsigned char next = sibling(stack.back());
                stack.pop_back();
                // Popping `start` itself ends the walk, so keys outside its subtree are never
                // visited.
                if (stack.empty())
                    return true;
                key.pop_back();
                if (next != 0) {
                    if (!descend(next))
                        return false;
                    break;
                }
            }
        }
        if (!toValue())
            return false;
    }
}

bool splitWordKey(std::string_view key, DawgWord& out) {
    const size_t sep = key.find('\x01');
    // Exactly four bytes must follow the first separator byte.
    if (sep == std::string_view::npos || key.size() != sep + 5)
        return false;
    // Each number is two bytes of seven bits, each shifted up past a set
    // lowest bit so that no byte is 0, which ends a key in the DAWG; the
    // decoding is the package's own.
    auto number = [&](size_t at) {
        const auto hi = static_cast<unsigned char>(key[at]);
        const auto lo = static_cast<unsigned char>(key[at + 1]);
        // (hi ^ 1) << 6 restores (n >> 7) << 7, and lo >> 1 gives n & 127. For n = 300 the bytes
        // are 5 and 89, which decode to 256 + 44 = 300.
        return ((hi ^ 1) << 6) + (lo >> 1);
    };
    out.form = key.substr(0, sep);
    out.paradigm = number(sep + 1);
    out.formIndex = number(sep + 3);
    return true;
}

bool readParadigms(const QByteArray& file, std::vector<Paradigm>& out, QString& error) {
    out.clear();
    // Counts whole uint16 words, so an odd trailing byte is ignored.
    const auto n = static_cast<size_t>(file.size() / 2);
    auto at = [&](size_t i) {
        const auto* p = reinterpret_cast<const unsigned char*>(file.constData()) + 2 * i;
        return static_cast<uint16_t>(p[0] | p[1] << 8);
    };
    if (n == 0) {
        error = QStringLiteral("paradigms: empty");
        return false;
    }
    const size_t count = at(0);
    size_t pos = 1;
    for (size_t k = 0; k < count; ++k) {
        // The check confirms the length word is inside the file, is a multiple of three (the
        // suffix, tag and prefix runs), and that its ids fit. A length of 6 gives two forms. Data
        // after `count` paradigms is ignored.
        if (pos >= n || at(pos) % 3 != 0 || pos + 1 + at(pos) > n) {
            error = QStringLiteral("paradigms: paradigm %1 runs past the file's end").arg(k);
            return false;
        }
        Paradigm p;
        const size_t len = at(pos++);
        for (size_t i = 0; i < len; ++i)
            p.ids.push_back(at(pos + i));
        pos += len;
        out.push_back(std::move(p));
    }
    return true;
}

bool readSuffixes(const QByteArray& file, QStringList& out, QString& error) {
    out.clear();
    QJsonParseError parse{};
    const QJsonDocument doc = QJsonDocument::fromJson(file, &parse);
    // A parse failure gives a null document, which also fails this test, so one check covers both
    // a broken file and a non-array.
    if (!doc.isArray()) {
        error = QStringLiteral("suffixes: not a JSON array (%1)").arg(parse.errorString());
        return false;
    }
    for (const QJsonValue& v : doc.array()) {
        if (!v.isString()) {
            error = QStringLiteral("suffixes: an item is not a string");
            return false;
        }
        out.append(v.toString());
    }
    return true;
}

bool loadOpenCorpora(const QString& dir, std::vector<QStringList>& lexemes, QString& error) {
    lexemes.clear();
    QByteArray dawgFile, paradigmFile, suffixFile;
    // The calls short-circuit, so error holds the message of the first file that fails.
    if (!readFile(dir + QStringLiteral("/words.dawg"), dawgFile, error) ||
        !readFile(dir + QStringLiteral("/paradigms.array"), paradigmFile, error) ||
        !readFile(dir + QStringLiteral("/suffixes.json"), suffixFile, error))
        return false;
    Dawg dawg;
    std::vector<Paradigm> paradigms;
    QStringList suffixText;
    if (!dawg.load(dawgFile, error) || !readParadigms(paradigmFile, paradigms, error) ||
        !readSuffixes(suffixFile, suffixText, error))
        return false;
    // The Dawg keeps its own copies of the units and the guide, so the raw bytes are no longer
    // needed.
    dawgFile.clear();
    // The suffixes in the keys' own encoding, so that stems are cut as bytes.
    std::vector<std::string> suffixes;
    QStringEncoder encoder("windows-1251");
    for (const QString& s : suffixText) {
        const QByteArray b = encoder.encode(s);
        suffixes.emplace_back(b.constData(), static_cast<size_t>(b.size()));
    }
    for (const Paradigm& p : paradigms)
        for (size_t f = 0; f < p.formCount(); ++f)
            if (p.suffix(f) >= suffixes.size() || p.prefix(f) >= std::size(kParadigmPrefixes)) {
                error = QStringLiteral("paradigms: an id outside the suffixes or prefixes");
                return false;
            }

    // Each form names its lexeme as (paradigm, stem): the form without the
    // prefix and the suffix its place in the paradigm gives. A lexeme is
    // written out once, all its forms from its paradigm.
    std::unordered_set<std::string> seen;
    size_t keys = 0;
    // The callback cannot stop forEachKey, so after the first bad key `sound` stays false and
    // every later key is only counted.
    bool sound = true;
    const bool walked = dawg.forEachKey([&](std::string_view key) {
        ++keys;
        DawgWord w;
        if (!sound || !splitWordKey(key, w) || static_cast<size_t>(w.paradigm) >= paradigms.size() ||
            static_cast<size_t>(w.formIndex) >= paradigms[static_cast<size_t>(w.paradigm)].formCount()) {
            sound = false;
            return;
        }
        const Paradigm& p = paradigms[static_cast<size_t>(w.paradigm)];
        const std::string_view prefix = kParadigmPrefixes[p.prefix(static_cast<size_t>(w.formIndex))];
        const std::string& suffix = suffixes[p.suffix(static_cast<size_t>(w.formIndex))];
        // The form must start with the prefix, end with the suffix and be long enough that the two
        // do not overlap.
        if (w.form.size() < prefix.size() + suffix.size() || w.form.substr(0, prefix.size()) != prefix ||
            w.form.substr(w.form.size() - suffix.size()) != suffix) {
            sound = false;
            return;
        }
        const std::string_view stem = w.form.substr(prefix.size(), w.form.size() - prefix.size() - suffix.size());
        // Digits then ':' keep the key unambiguous: paradigm 12 with stem "x" becomes "12:x".
        std::string lexemeKey = std::to_string(w.paradigm);
        lexemeKey += ':';
        lexemeKey += stem;
        // The other forms of the same lexeme give the same key and are skipped, so each lexeme is
        // written once.
        if (!seen.insert(std::move(lexemeKey)).second)
            return;
        QStringList forms;
        for (size_t f = 0; f < p.formCount(); ++f) {
            std::string form = kParadigmPrefixes[p.prefix(f)];
            form += stem;
            form += suffixes[p.suffix(f)];
            forms.append(fromCp1251(form));
        }
        lexemes.push_back(std::move(forms));
    });
    // A dictionary that yields no keys is treated as a failure too.
    if (!walked || !sound || keys == 0) {
        error = QStringLiteral("words.dawg: a key that does not fit its paradigm, or a damaged guide (after %1 keys)")
                    .arg(keys);
        return false;
    }
    return true;
}

} // namespace dictbuild
