#include "spelling/dictionary.h"

#include "check/records/errors.h"
#include "check/records/resources.h"

#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace norvelk {

namespace {

QStringList textLines(const QByteArray& bytes)
{
    QStringDecoder decoder("windows-1251");
    QString text = decoder.decode(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // the line end after the last line starts no new line
    return lines;
}

QString loadErrorText(const char* name)
{
    return QStringLiteral("Ошибка при загрузке ") + QLatin1String(name) + QStringLiteral("!!!");
}

} // namespace

std::u16string_view TRuWords::stem(int i) const
{
    const char* p = block.constData() + static_cast<qsizetype>(i) * kRuRecordSize + kRuStemOffset;
    const auto* units = reinterpret_cast<const char16_t*>(p);
    size_t n = 0;
    while (n < static_cast<size_t>(kRuStemUnits) && units[n] != 0)
        ++n;
    return {units, n};
}

int32_t TRuWords::field32(int i, int offset) const
{
    const auto* p =
        reinterpret_cast<const unsigned char*>(block.constData()) + static_cast<qsizetype>(i) * kRuRecordSize + offset;
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

int16_t TRuWords::field16(int i, int offset) const
{
    const auto* p =
        reinterpret_cast<const unsigned char*>(block.constData()) + static_cast<qsizetype>(i) * kRuRecordSize + offset;
    return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
}

TRuDict::TRuDict(const ResourceLoader& loader)
{
    const ResourceLoader load = loader ? loader : ResourceLoader(&loadResource);
    try {
        QByteArray bytes;
        if (!load(QStringLiteral("RU_FORMS"), bytes))
            throw NorvelkError(loadErrorText("RU_FORMS"));
        baseForms.lines = textLines(bytes);
        if (!load(QStringLiteral("RU_PREFS"), bytes))
            throw NorvelkError(loadErrorText("RU_PREFS"));
        prefixGroups.lines = textLines(bytes);
        if (!load(QStringLiteral("RU_ENDS"), bytes))
            throw NorvelkError(loadErrorText("RU_ENDS"));
        endingGroups.lines = textLines(bytes);
        if (!load(QStringLiteral("RU_WORDS"), bytes))
            throw NorvelkError(loadErrorText("RU_WORDS"));
        words.count = static_cast<int>(bytes.size() / kRuRecordSize);
        words.block = bytes.left(static_cast<qsizetype>(words.count) * kRuRecordSize);
#if Q_BYTE_ORDER == Q_BIG_ENDIAN
        // Stems are read in place as UTF-16 units of this machine.
        for (int i = 0; i < words.count; ++i) {
            char* p = words.block.data() + static_cast<qsizetype>(i) * kRuRecordSize + kRuStemOffset;
            for (int u = 0; u < kRuStemUnits; ++u)
                std::swap(p[2 * u], p[2 * u + 1]);
        }
#endif
        buildStemIndex();
    } catch (const NorvelkError& e) {
        loadErrors_.append(e.message());
    }
    buildAffixLists(prefixGroups.lines, false, prefixLists);
    buildAffixLists(endingGroups.lines, true, endingLists);
    buildLookupSets();
}

void TRuDict::buildStemIndex()
{
    for (auto& row : stemIndex)
        row.fill({0, 0});
    int prevA = -1, prevB = -1;
    for (int i = 0; i < words.count; ++i) {
        const std::u16string_view s = words.stem(i);
        const int a = s.empty() ? -1 : ruLetterIndex(QChar(s[0]));
        const int b = s.size() < 2 ? 0 : ruLetterIndex(QChar(s[1]));
        if (a < 0 || b < 0) {
            prevA = prevB = -1; // a damaged stem belongs to no pair
            continue;
        }
        if (a != prevA || b != prevB) {
            int n = 1;
            while (i + n < words.count) {
                const std::u16string_view t = words.stem(i + n);
                const int ta = t.empty() ? -1 : ruLetterIndex(QChar(t[0]));
                const int tb = t.size() < 2 ? 0 : ruLetterIndex(QChar(t[1]));
                if (ta != a || tb != b)
                    break;
                ++n;
            }
            stemIndex[static_cast<size_t>(a)][static_cast<size_t>(b)] = {i, n};
            prevA = a;
            prevB = b;
        }
    }
}

void TRuDict::buildAffixLists(const QStringList& groups, bool byLastLetter,
                              std::array<QStringList, kRuLetterCount>& lists)
{
    std::array<QSet<QString>, kRuLetterCount> seen;
    for (auto& l : lists)
        l.clear();
    for (const QString& line : groups) {
        for (const QString& item : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (item == QLatin1String("-") || item == QLatin1String("|"))
                continue;
            const int letter = ruLetterIndex(byLastLetter ? item.back() : item.front());
            if (letter < 0)
                continue; // no list for it: the lookups never reach it
            if (!seen[static_cast<size_t>(letter)].contains(item)) {
                seen[static_cast<size_t>(letter)].insert(item);
                lists[static_cast<size_t>(letter)].append(item);
            }
        }
    }
    // Longest first; among equal lengths the order is irrelevant to lookups.
    for (auto& l : lists)
        std::stable_sort(l.begin(), l.end(),
                         [](const QString& x, const QString& y) { return x.size() > y.size(); });
}

void TRuDict::buildLookupSets()
{
    prefixSet_.clear();
    endingSet_.clear();
    for (int k = 0; k < kRuLetterCount; ++k) {
        const auto& pl = prefixLists[static_cast<size_t>(k)];
        const auto& el = endingLists[static_cast<size_t>(k)];
        maxPrefixLength_[static_cast<size_t>(k)] = pl.isEmpty() ? 0 : static_cast<int>(pl.front().size());
        maxEndingLength_[static_cast<size_t>(k)] = el.isEmpty() ? 0 : static_cast<int>(el.front().size());
        for (const QString& p : pl)
            prefixSet_.insert(std::u16string_view(reinterpret_cast<const char16_t*>(p.utf16()),
                                                  static_cast<size_t>(p.size())));
        for (const QString& e : el)
            endingSet_.insert(std::u16string_view(reinterpret_cast<const char16_t*>(e.utf16()),
                                                  static_cast<size_t>(e.size())));
    }
}

bool TRuDict::hasPrefix(std::u16string_view s) const { return prefixSet_.count(s) != 0; }

bool TRuDict::hasEnding(std::u16string_view s) const { return endingSet_.count(s) != 0; }

const TRuDict& ruDict()
{
    static const TRuDict dict;
    return dict;
}

QStringList ruDictLoadErrors() { return ruDict().loadErrors(); }

} // namespace norvelk
