/*
 * Writes a small dictionary in the byte formats of its resources and builds a `TRuDict` from it
 * through a loader that reads from a map in memory. The group and form resources are CP1251 text
 * lines, each ending in CRLF. The stem resource is a block of fixed-size little-endian records.
 * Tests either give all four resources by name or pass only the group lines and records, and the
 * second `miniDict` then supplies the names and an empty RU_FORMS.
 */
#pragma once
// A small dictionary written out in the resource formats, for tests that need
// to know exactly which stems, groups and classes exist.
#include "spelling/dictionary.h"

#include <QStringEncoder>
#include <QStringList>

#include <algorithm>
#include <map>
#include <memory>

struct MiniRecord {
    QString stem;
    int prefixGroup = -1;
    int endingGroup = -1;
    int wordClass = 0;
    int subclass = 0;
};

inline QByteArray cp1251Lines(const QStringList& lines) {
    QStringEncoder enc("windows-1251");
    QByteArray out;
    for (const QString& l : lines)
        out += enc.encode(l) + "\r\n";
    return out;
}

inline QByteArray recordBlock(std::vector<MiniRecord> records) {
    // Records are sorted by stem in UTF-16 code-unit order, so the block comes out in the same
    // order however a test lists them.
    std::sort(records.begin(), records.end(), [](const MiniRecord& a, const MiniRecord& b) {
        return a.stem.toStdU16String() < b.stem.toStdU16String();
    });
    QByteArray block;
    for (const MiniRecord& r : records) {
        QByteArray rec(norvelk::kRuRecordSize, '\0');
        auto put32 = [&](int off, int32_t v) {
            for (int b = 0; b < 4; ++b)
                rec[off + b] = static_cast<char>((static_cast<uint32_t>(v) >> (8 * b)) & 0xFF);
        };
        put32(0, -1);
        put32(4, r.prefixGroup);
        put32(8, r.endingGroup);
        rec[12] = static_cast<char>(r.wordClass);
        rec[14] = static_cast<char>(r.subclass);
        // The stem is written as UTF-16LE, two bytes per code unit, starting at byte 16; the rest
        // of the record stays zero.
        for (qsizetype i = 0; i < r.stem.size(); ++i) {
            rec[16 + 2 * i] = static_cast<char>(r.stem[i].unicode() & 0xFF);
            rec[17 + 2 * i] = static_cast<char>(r.stem[i].unicode() >> 8);
        }
        block += rec;
    }
    return block;
}

// Resources by name; a name missing from the map fails to load.
inline std::unique_ptr<norvelk::TRuDict> miniDict(std::map<QString, QByteArray> resources) {
    // The map is captured by copy, so the loader keeps its data after the argument is gone. A name
    // that is not in the map clears `out` and reports failure.
    return std::make_unique<norvelk::TRuDict>([resources](const QString& name, QByteArray& out) {
        auto it = resources.find(name);
        if (it == resources.end()) {
            out.clear();
            return false;
        }
        out = it->second;
        return true;
    });
}

inline std::unique_ptr<norvelk::TRuDict> miniDict(const QStringList& prefixGroups,
                                                  const QStringList& endingGroups,
                                                  const std::vector<MiniRecord>& records) {
    return miniDict({{QStringLiteral("RU_FORMS"), QByteArray()},
                     {QStringLiteral("RU_PREFS"), cp1251Lines(prefixGroups)},
                     {QStringLiteral("RU_ENDS"), cp1251Lines(endingGroups)},
                     {QStringLiteral("RU_WORDS"), recordBlock(records)}});
}
