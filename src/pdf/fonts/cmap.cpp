#include "pdf/fonts/cmap.h"

#include "pdf/syntax/lexer.h"
#include "pdf/syntax/pdf_object.h"
#include "records/errors.h"

#include <QString>

#include <algorithm>

namespace norvelk::pdf {

namespace {

// Reads the mapping blocks of a CMap's text. Everything outside "beginbfchar" and "beginbfrange"
// blocks is stepped over whole: strings (the "CIDSystemInfo" registry), names ("/CMapName"),
// dictionaries and the hexadecimal strings of "begincodespacerange", so that none of them is taken
// for a keyword.
//
// A block runs to its end keyword. The entry count written before it is not trusted: writers get it
// wrong (and the CMap format holds blocks to 100 entries, which many writers pass), and stopping at
// the count would read the rest of the block as stray text. A block that the stream cuts short ends
// the CMap with what it has entered.
class CMapParser {
  public:
    CMapParser(TPdfCMap& cmap, QByteArrayView text)
        : cmap_(cmap), p_(text.data()), end_(text.data() + text.size()) {}

    void run() {
        while (SkipSpacesAndComments(p_, end_)) {
            const char c = *p_;
            if (c == '(') {
                if (!SkipLiteralString(p_, end_))
                    return;
            } else if (c == '<' && end_ - p_ >= 2 && p_[1] == '<') {
                p_ += 2;
            } else if (c == '<') {
                if (!SkipHexString(p_, end_))
                    return;
            } else if (c == '/') {
                ++p_;
                skipWord();
            } else if (IsTokenEnd(c)) {
                ++p_;
            } else {
                const QByteArrayView word = readWord();
                if (word == "beginbfchar")
                    readBfChar();
                else if (word == "beginbfrange")
                    readBfRange();
                else if (word == "endcmap")
                    return;
            }
        }
    }

  private:
    void skipWord() {
        while (p_ < end_ && !IsTokenEnd(*p_))
            ++p_;
    }
    QByteArrayView readWord() {
        const char* start = p_;
        skipWord();
        return QByteArrayView(start, p_ - start);
    }
    bool atHexString() const { return p_ < end_ && *p_ == '<' && !(end_ - p_ >= 2 && p_[1] == '<'); }

    // At the start of an entry: false at the block's end keyword (or the end of the text); a word
    // that is not the end keyword, or any other value where a source code belongs, is a failure.
    bool entryFollows(QByteArrayView endKeyword) {
        if (!SkipSpacesAndComments(p_, end_))
            return false;
        if (atHexString())
            return true;
        if (IsTokenEnd(*p_) || readWord() != endKeyword)
            throw NORVELK_LOCATION_ERROR();
        return false;
    }

    // A hexadecimal string at the cursor into `units_`; false when the text ends inside it.
    bool readHex(int* byteCount = nullptr) {
        units_.clear();
        if (!SkipSpacesAndComments(p_, end_))
            return false;
        if (!atHexString())
            throw NORVELK_LOCATION_ERROR();
        return HexToUnits(p_, end_, units_, byteCount);
    }

    // A source code: its first unit, and its length in bytes, which must be 1 or 2.
    bool readSource(uint32_t& code, int& length) {
        length = 0;
        if (!readHex(&length))
            return false;
        code = units_.isEmpty() ? 0 : units_.at(0).unicode();
        return true;
    }

    static void checkLength(int length) {
        if (length != 1 && length != 2)
            throw NORVELK_LOCATION_ERROR();
    }

    // Codes of three and four bytes are valid (UTF-8 codes of Haru's Unicode fonts, the wide codes
    // of CJK encodings) but have no place in the tables, which hold one- and two-byte codes: their
    // entries are read and left out, so that the font keeps every code it can map. Longer codes
    // are not of the CMap format at all.
    static bool skippedLength(int length) {
        if (length > kMaxCMapCodeBytes)
            throw NORVELK_LOCATION_ERROR();
        return length > 2;
    }

    void readBfChar() {
        while (entryFollows("endbfchar")) {
            uint32_t code = 0;
            int length = 0;
            if (!readSource(code, length))
                return;
            const bool skipped = skippedLength(length);
            if (!skipped)
                checkLength(length);
            if (!readHex())
                return;
            if (!units_.isEmpty() && !skipped) // an empty destination maps nothing
                store(code, length, destination());
        }
    }

    // Steps over a skipped range's destination: a string or an array of them.
    void skipRangeDestination() {
        if (*p_ == '[') {
            if (!SkipArray(p_, end_))
                throw NORVELK_LOCATION_ERROR(); // the array does not close
            return;
        }
        readHex();
    }

    void readBfRange() {
        while (entryFollows("endbfrange")) {
            uint32_t low = 0, high = 0;
            int lowLength = 0, highLength = 0;
            if (!readSource(low, lowLength) || !readSource(high, highLength))
                return;
            const bool skipped = skippedLength(lowLength) | skippedLength(highLength);
            if (skipped) {
                if (!SkipSpacesAndComments(p_, end_))
                    return;
                skipRangeDestination();
                continue;
            }
            // Sources of different lengths leave the length to each code's value.
            const bool sameLength = lowLength == highLength;
            if (sameLength)
                checkLength(lowLength);
            if (lowLength == 0 || highLength == 0)
                throw NORVELK_LOCATION_ERROR();
            if (!SkipSpacesAndComments(p_, end_))
                return;
            const auto lengthOf = [&](uint32_t code) {
                return sameLength ? lowLength : (code > 255 ? 2 : 1);
            };
            if (*p_ == '[') {
                ++p_;
                readRangeArray(low, high, lengthOf);
                continue;
            }
            if (!readHex())
                return;
            if (units_.isEmpty())
                throw NORVELK_LOCATION_ERROR();
            std::u16string_view dest = destination();
            std::u16string value(dest);
            for (uint32_t code = low; code <= high; ++code) {
                store(code, lengthOf(code), value);
                ++value.back(); // the next code maps one further
            }
        }
    }

    // "[ <dst1> <dst2> ... ]": code low + i takes the i-th string; once they are used up, the
    // last one goes on being increased.
    template <typename LengthOf> void readRangeArray(uint32_t low, uint32_t high, const LengthOf& lengthOf) {
        std::u16string value;
        bool closed = false;
        const auto nextString = [&]() -> bool {
            if (closed)
                return false;
            if (!SkipSpacesAndComments(p_, end_))
                throw NORVELK_LOCATION_ERROR(); // the array does not close
            if (*p_ == ']') {
                ++p_;
                closed = true;
                return false;
            }
            if (!readHex())
                throw NORVELK_LOCATION_ERROR();
            if (units_.isEmpty())
                throw NORVELK_LOCATION_ERROR();
            return true;
        };
        for (uint32_t code = low; code <= high; ++code) {
            if (nextString())
                value = destination();
            else if (value.empty())
                throw NORVELK_LOCATION_ERROR(); // no destination at all
            store(code, lengthOf(code), value);
            ++value.back();
        }
        while (nextString()) {
        }
    }

    // The destination just read, cut to the longest the CMap format allows.
    std::u16string_view destination() const {
        const auto size = std::min<qsizetype>(units_.size(), kMaxCMapDestinationUnits);
        return std::u16string_view(reinterpret_cast<const char16_t*>(units_.constData()),
                                   static_cast<size_t>(size));
    }

    void store(uint32_t code, int length, std::u16string_view text) {
        if (++entries_ > kMaxCMapCodeEntries)
            throw NORVELK_LOCATION_ERROR();
        uint32_t value = text.front();
        if (text.size() > 1) {
            if (static_cast<int64_t>(cmap_.StringUnits.size() + text.size()) > kMaxCMapStringUnits)
                throw NORVELK_LOCATION_ERROR();
            value = kCMapStringBase + static_cast<uint32_t>(cmap_.Strings.size());
            cmap_.Strings.emplace_back(static_cast<int32_t>(cmap_.StringUnits.size()),
                                       static_cast<int32_t>(text.size()));
            cmap_.StringUnits.append(text);
        }
        if (length == 1) {
            // A one-byte code comes from at most two hexadecimal digits, or is at most 255 by the
            // rule for sources of different lengths.
            if (!cmap_.OneByte)
                cmap_.OneByte = std::make_unique<std::array<uint32_t, 256>>();
            (*cmap_.OneByte)[code & 0xFF] = value;
        } else {
            if (code >= cmap_.TwoByte.size())
                cmap_.TwoByte.resize(code + 1, 0);
            cmap_.TwoByte[code] = value;
        }
        cmap_.MaxCode = std::max(cmap_.MaxCode, static_cast<int32_t>(code));
    }

    TPdfCMap& cmap_;
    const char* p_;
    const char* end_;
    QString units_;
    int64_t entries_ = 0;
};

} // namespace

int64_t TPdfCMap::memoryBytes() const {
    return (OneByte ? int64_t(sizeof(*OneByte)) : 0) + int64_t(TwoByte.capacity() * sizeof(uint32_t)) +
           int64_t(Strings.capacity() * sizeof(Strings[0])) +
           int64_t(StringUnits.capacity() * sizeof(char16_t));
}

void ParseCMap(TPdfCMap& cmap, QByteArrayView text) {
    CMapParser(cmap, text).run();
    cmap.TwoByte.shrink_to_fit();
    cmap.Strings.shrink_to_fit();
    cmap.StringUnits.shrink_to_fit();
}

int LoadCMap(TPdfListCMap& list, TPdfObject& stream) {
    const int existing = FindCMap(list, stream.Number, stream.Generation);
    if (existing >= 0)
        return existing;
    // A stream of length 0 holds an empty CMap; anything that is no stream is refused.
    if (stream.Kind != OBJ_DICTIONARY || !stream.RawData)
        throw NORVELK_LOCATION_ERROR();
    const char* data = stream.GetData();
    const int32_t length = data ? stream.GetDataLength() : 0;
    auto cmap = std::make_unique<TPdfCMap>(list.Doc);
    cmap->Number = stream.Number;
    cmap->Generation = stream.Generation;
    ParseCMap(*cmap, QByteArrayView(data, length));
    const int64_t bytes = cmap->memoryBytes();
    if (list.Bytes + bytes > kMaxCMapListBytes)
        throw NORVELK_LOCATION_ERROR();
    list.Bytes += bytes;
    list.Items.push_back(std::move(cmap));
    return list.count() - 1;
}

int FindCMap(const TPdfListCMap& list, int32_t number, int32_t generation) {
    for (int i = 0; i < list.count(); ++i) {
        const TPdfCMap& c = list.at(i);
        if (c.Number == number && c.Generation == generation)
            return i;
    }
    return -1;
}

bool CMapLookup(const TPdfCMap& cmap, uint32_t code, int32_t length, PDF_CODE_TEXT& text) {
    if (cmap.MaxCode < 0 || code > static_cast<uint32_t>(cmap.MaxCode))
        return false;
    uint32_t value = 0;
    if (length == 1) {
        if (!cmap.OneByte || code > 255)
            return false;
        value = (*cmap.OneByte)[code];
    } else if (length == 2) {
        if (code >= cmap.TwoByte.size())
            return false;
        value = cmap.TwoByte[code];
    } else {
        return false;
    }
    if (value >= kCMapStringBase) {
        const uint32_t index = value - kCMapStringBase;
        if (index >= cmap.Strings.size())
            throw NORVELK_LOCATION_ERROR();
        const auto [offset, size] = cmap.Strings[index];
        text = PDF_CODE_TEXT::Of(std::u16string_view(cmap.StringUnits)
                                     .substr(static_cast<size_t>(offset), static_cast<size_t>(size)));
        return true;
    }
    if (value == 0)
        return false;
    text = PDF_CODE_TEXT::Of(static_cast<char16_t>(value));
    return true;
}

} // namespace norvelk::pdf
