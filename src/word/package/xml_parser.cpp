#include "word/package/xml_parser.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <nmmintrin.h>
#include <tmmintrin.h>
#endif

namespace norvelk::word {

namespace {

// "Blank" is every code up to 32, as the run-time library's trim has it.
inline bool isBlank(unsigned char c) {
    return c <= 32;
}

// Code page 1251, upper half. 0x98 is unassigned; Windows maps it through to U+0098.
constexpr std::array<char16_t, 128> kCp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A,
    0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6,
    0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456,
    0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410,
    0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D,
    0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427, 0x0428, 0x0429, 0x042A,
    0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444,
    0x0445, 0x0446, 0x0447, 0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F};

char unicodeToCp1251(char32_t u) {
    if (u < 0x80)
        return static_cast<char>(u);
    if (u >= 0x0410 && u <= 0x044F) // the Russian alphabet, by far the most common case
        return static_cast<char>(u - 0x0410 + 0xC0);
    for (std::size_t i = 0; i < kCp1251High.size(); ++i)
        if (kCp1251High[i] == u)
            return static_cast<char>(0x80 + i);
    return '?';
}

// Decodes one UTF-8 sequence at s[i] (i < n) and advances i. Malformed, overlong and
// surrogate sequences give U+FFFD and consume one byte, so decoding always progresses.
char32_t decodeUtf8(const unsigned char* s, std::size_t n, std::size_t& i) {
    const unsigned char c = s[i];
    if (c < 0x80) {
        ++i;
        return c;
    }
    int extra;
    char32_t cp;
    char32_t minimum;
    if ((c & 0xE0) == 0xC0) {
        extra = 1, cp = c & 0x1F, minimum = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2, cp = c & 0x0F, minimum = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3, cp = c & 0x07, minimum = 0x10000;
    } else {
        ++i;
        return 0xFFFD;
    }
    if (n - i <= static_cast<std::size_t>(extra)) { // truncated at the end
        ++i;
        return 0xFFFD;
    }
    for (int k = 1; k <= extra; ++k) {
        const unsigned char d = s[i + k];
        if ((d & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        cp = (cp << 6) | (d & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++i;
        return 0xFFFD;
    }
    i += extra + 1;
    return cp;
}

inline char32_t codeOf(char c) {
    return static_cast<unsigned char>(c);
}
inline char32_t codeOf(QChar c) {
    return c.unicode();
}

struct NamedEntity {
    std::string_view name; // between "&" and ";"
    unsigned char cp1251;
    char16_t unicode;
};

constexpr NamedEntity kEntities[] = {
    {"quot", 0x22, 0x0022},  {"amp", 0x26, 0x0026},   {"lt", 0x3C, 0x003C},    {"gt", 0x3E, 0x003E},
    {"ndash", 150, 0x2013},  {"mdash", 151, 0x2014},  {"lsquo", 145, 0x2018},  {"rsquo", 146, 0x2019},
    {"sbquo", 130, 0x201A},  {"ldquo", 147, 0x201C},  {"rdquo", 148, 0x201D},  {"bdquo", 132, 0x201E},
    {"dagger", 134, 0x2020}, {"Dagger", 135, 0x2021}, {"permil", 137, 0x2030}, {"lsaquo", 139, 0x2039},
    {"rsaquo", 155, 0x203A}, {"euro", 136, 0x20AC},
};

// Value of a numeric reference body (the text after "&#", without ";"): "x"/"X" introduces hex
// digits, else decimal; reading stops at the first non-digit. Only the low 16 bits are ever
// used, so wrapping on overflow is harmless.
template <typename Char> std::uint32_t numericValue(const Char* s, std::size_t n) {
    std::uint32_t v = 0;
    std::size_t i = 0;
    if (n > 0 && (s[0] == 'x' || s[0] == 'X')) {
        for (i = 1; i < n; ++i) {
            const char32_t c = codeOf(s[i]);
            std::uint32_t d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                break;
            v = v * 16 + d;
        }
    } else {
        for (; i < n; ++i) {
            const char32_t c = codeOf(s[i]);
            if (c < '0' || c > '9')
                break;
            v = v * 10 + (c - '0');
        }
    }
    return v;
}

template <typename Char> bool sameName(const Char* s, std::size_t n, std::string_view name) {
    if (n != name.size())
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (codeOf(s[i]) != static_cast<unsigned char>(name[i]))
            return false;
    return true;
}

// Shared by both variants: Str is QByteArray or QString, Wide selects the table column.
// The result is never longer than the input, so the string is rewritten in place.
template <bool Wide, typename Str> void replaceEntitiesImpl(Str& s) {
    using Char = std::remove_cv_t<std::remove_reference_t<decltype(*s.data())>>;
    if (!s.contains('&'))
        return;
    Char* d = s.data();
    const std::size_t n = static_cast<std::size_t>(s.size());
    std::size_t out = 0;
    std::size_t i = 0;
    while (i < n) {
        if (d[i] != Char('&')) {
            d[out++] = d[i++];
            continue;
        }
        std::size_t semi = i + 1;
        while (semi < n && d[semi] != Char(';'))
            ++semi;
        if (semi >= n) { // no ";" after this "&": the rest stays as it is
            while (i < n)
                d[out++] = d[i++];
            break;
        }
        const Char* body = d + i + 1;
        const std::size_t bodyLen = semi - i - 1;
        Char replacement = Char(' ');
        if (bodyLen >= 1 && body[0] == Char('#') && semi - i + 1 > 3) {
            const std::uint32_t v = numericValue(body + 1, bodyLen - 1);
            if constexpr (Wide)
                replacement = Char(char16_t(v & 0xFFFF));
            else
                replacement = Char(static_cast<char>(v & 0xFF));
        } else {
            for (const auto& e : kEntities) {
                if (sameName(body, bodyLen, e.name)) {
                    if constexpr (Wide)
                        replacement = Char(e.unicode);
                    else
                        replacement = Char(static_cast<char>(e.cp1251));
                    break;
                }
            }
        }
        d[out++] = replacement;
        i = semi + 1;
    }
    s.truncate(static_cast<qsizetype>(out));
}

} // namespace

char16_t cp1251ToUnicode(unsigned char c) {
    return c < 0x80 ? char16_t(c) : kCp1251High[c - 0x80];
}

namespace {

// Converts into `out`, reusing its buffer: attribute values are read by the hundred thousand in a
// long work, and a fresh allocation for each was a visible share of its check.
void utf8ToCp1251Into(std::string_view utf8, QByteArray& out) {
    out.resize(static_cast<qsizetype>(utf8.size()));
    char* o = out.data();
    const auto* s = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::size_t i = 0, k = 0;
    while (i < n) {
        if (s[i] < 0x80)
            o[k++] = static_cast<char>(s[i++]);
        else
            o[k++] = unicodeToCp1251(decodeUtf8(s, n, i));
    }
    out.truncate(static_cast<qsizetype>(k));
}

} // namespace

QByteArray utf8ToCp1251(std::string_view utf8) {
    QByteArray out;
    utf8ToCp1251Into(utf8, out);
    return out;
}

QByteArray toCp1251(QStringView s) {
    QByteArray out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            out.append('?');
            ++i;
        } else {
            out.append(unicodeToCp1251(c));
        }
    }
    return out;
}

QString fromCp1251(QByteArrayView cp1251) {
    QString out(cp1251.size(), Qt::Uninitialized);
    QChar* o = out.data();
    for (qsizetype i = 0; i < cp1251.size(); ++i)
        o[i] = QChar(cp1251ToUnicode(static_cast<unsigned char>(cp1251[i])));
    return out;
}

void replaceEntities(QByteArray& cp1251) {
    replaceEntitiesImpl<false>(cp1251);
}
void replaceEntities(QString& utf16) {
    replaceEntitiesImpl<true>(utf16);
}

void TXMLParcer::reset(const QByteArray& buffer) {
    start(buffer.constData(), static_cast<std::size_t>(buffer.size()));
}

void TXMLParcer::reset(const char* text) {
    start(text ? text : "", text ? std::strlen(text) : 0);
}

void TXMLParcer::start(const char* text, std::size_t length) {
    text_ = text;
    length_ = length;
    position_ = 0;
    tag_ = {};
    name_ = {};
    isStart_ = isEnd_ = false;
    overflowed_ = false;
    openElements_.clear();
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define NORVELK_XML_BLOCK_SCAN 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NORVELK_XML_BLOCK_SCAN 0
#endif
#endif
#if !defined(NORVELK_XML_BLOCK_SCAN)
#if defined(__SSE2__)
#define NORVELK_XML_BLOCK_SCAN 1
#else
#define NORVELK_XML_BLOCK_SCAN 0
#endif
#endif

// The ">" that closes the tag whose "<" precedes `from`: the first one outside double quotes
// (single quotes are not special, which is how Word writes its parts), or nullptr when the text
// ends first. `blank` gets the tag's first byte up to 32 (its name ends there), or nullptr.
const char* closingBracket(const char* from, const char*& blank) {
    blank = nullptr;
#if NORVELK_XML_BLOCK_SCAN
    // Sixteen bytes at a time, from aligned addresses: an aligned load never crosses a page, so
    // the bytes it reads past the terminating NUL are harmless (and ignored). Which brackets
    // stand inside quotes follows from the running parity of the quotes before them, worked out
    // for the whole block at once, so that attribute-laden tags cost no more than bare ones.
    const auto address = reinterpret_cast<std::uintptr_t>(from);
    const char* block = reinterpret_cast<const char*>(address & ~std::uintptr_t(15));
    unsigned valid = 0xFFFFu << (address & 15u);
    unsigned insideBefore = 0; // all ones while a quote opened in an earlier block is still open
    const __m128i gt = _mm_set1_epi8('>'), quote = _mm_set1_epi8('"'), space = _mm_set1_epi8(32);
    for (;; block += 16, valid = 0xFFFFu) {
        const __m128i x = _mm_load_si128(reinterpret_cast<const __m128i*>(block));
        const auto mask = [&x](__m128i c) {
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, c)));
        };
        const unsigned nul = mask(_mm_setzero_si128()) & valid;
        if (!blank) {
            const unsigned low =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(x, space), space))) &
                ~nul & valid;
            if (low != 0) // one after the end of the tag is of no interest (see below)
                blank = block + __builtin_ctz(low);
        }
        const unsigned quotes = mask(quote) & valid;
        unsigned inside = quotes; // bit k: an odd number of quotes at or before k
        inside ^= inside << 1;
        inside ^= inside << 2;
        inside ^= inside << 4;
        inside ^= inside << 8;
        inside = (inside ^ insideBefore) & 0xFFFFu;
        const unsigned closing = mask(gt) & valid & ~inside;
        const unsigned end = nul | closing;
        if (end != 0) {
            const char* at = block + __builtin_ctz(end);
            if (*at == '\0')
                return nullptr;
            if (blank && blank > at)
                blank = nullptr;
            return at;
        }
        insideBefore = (inside >> 15) ? 0xFFFFu : 0u;
    }
#else
    bool quoted = false;
    for (const char* q = from;; ++q) {
        const char c = *q;
        if (c == '\0')
            return nullptr;
        if (!blank && isBlank(static_cast<unsigned char>(c)))
            blank = q;
        if (c == '"')
            quoted = !quoted;
        else if (c == '>' && !quoted)
            return q;
    }
#endif
}

} // namespace

bool TXMLParcer::next() {
    const char* p = text_ + position_;
    // Tags mostly follow one another directly.
    const char* lt = *p == '<' ? p : std::strchr(p, '<');
    if (!lt)
        return false;
    const char* blank = nullptr;
    const char* q = closingBracket(lt + 1, blank);
    if (!q)
        return false;
    position_ = static_cast<std::size_t>(q + 1 - text_);
    const std::string_view tag(lt, static_cast<std::size_t>(q + 1 - lt));
    if (tag.size() <= 2) {
        // "<>": no element. Clearing the flags as well keeps walkers from treating it as a
        // start tag left over from the previous call.
        tag_ = {};
        name_ = {};
        isStart_ = isEnd_ = false;
        return true;
    }
    tag_ = tag;
    const std::size_t len = tag.size();
    isStart_ = tag[1] != '/';
    isEnd_ = tag[1] == '/' || tag[len - 2] == '?' || tag[len - 2] == '/';

    std::size_t start = (tag[1] == '/' || tag[1] == '?') ? 2 : 1;
    // The name runs to the tag's first blank; a blank at [1] ("< a>") gives an empty name.
    std::size_t end = blank ? std::max(static_cast<std::size_t>(blank - lt), start) : len;
    if (end >= len) { // no blank: stop before "/>" or "?>", else before ">"
        end = len - 1;
        if (tag[len - 2] == '/' || tag[len - 2] == '?')
            end = len - 2;
    }
    if (end < start)
        end = start;
    while (start < end && isBlank(static_cast<unsigned char>(tag[start])))
        ++start;
    while (end > start && isBlank(static_cast<unsigned char>(tag[end - 1])))
        --end;
    name_ = tag.substr(start, end - start);

    if (isStart_ && isEnd_)
        return true;
    if (isStart_) {
        if (openElements_.size() < kMaxOpenElements)
            openElements_.push_back(name_);
        else
            overflowed_ = true;
    } else if (!openElements_.empty() && openElements_.back() == name_) {
        openElements_.pop_back();
    }
    return true;
}

void TXMLParcer::skipElement() {
    // Only a pure start tag has a subtree; on anything else skipping would swallow the rest of
    // the part.
    if (!isStart_ || isEnd_)
        return;
    const std::string_view n = name_;
    int depth = 0;
    while (next()) {
        if (tag_.empty()) {
            if (text_[position_] != '\0')
                ++position_;
            continue;
        }
        if (name_ != n || isStart_ == isEnd_)
            continue;
        if (isStart_) {
            ++depth;
        } else if (depth > 0) {
            --depth;
        } else {
            return;
        }
    }
}

void TXMLParcer::skipWalkedElement(std::size_t end, std::size_t endTagLength) {
    if (!isStart_ || isEnd_ || overflowed_ || openElements_.empty() || endTagLength > end || end > length_) {
        skipElement();
        return;
    }
    // The end tag's name is the start tag's (the copy closed cleanly), so the view of the start
    // tag's name serves for it.
    openElements_.pop_back();
    tag_ = std::string_view(text_ + end - endTagLength, endTagLength);
    isStart_ = false;
    isEnd_ = true;
    position_ = end;
}

bool TXMLParcer::getAttribute(std::string_view attributeName, QByteArray& value) const {
    const std::string_view tag = tag_;
    // Cleared only on failure, so that a value read into the same array again keeps its buffer.
    const auto fail = [&value] {
        value.clear();
        return false;
    };
    if (attributeName.empty() || tag.size() < 3)
        return fail();
    // The name counts where a blank precedes it and "=" or a blank follows. Tags are short, so
    // a plain loop over their bytes beats library searches, which would stop at every letter
    // the name begins with ("w" is everywhere in WordprocessingML).
    const char* const s = tag.data();
    const std::size_t n = tag.size();
    const std::size_t len = attributeName.size();
    const char first = attributeName[0];
    std::size_t at = 2;
    for (;; ++at) {
        if (at + len > n)
            return fail();
        if (s[at] != first || static_cast<unsigned char>(s[at - 1]) >= 33)
            continue;
        std::size_t k = 1;
        while (k < len && s[at + k] == attributeName[k])
            ++k;
        if (k < len)
            continue;
        const auto next = at + len < n ? static_cast<unsigned char>(s[at + len]) : 0;
        if (next == '=' || next < 33)
            break;
    }
    std::size_t i = at + attributeName.size();
    while (i < tag.size() && isBlank(static_cast<unsigned char>(tag[i])))
        ++i;
    if (i >= tag.size() || tag[i] != '=')
        return fail();
    ++i;
    while (i < tag.size() && isBlank(static_cast<unsigned char>(tag[i])))
        ++i;
    if (i >= tag.size() || tag[i] != '"')
        return fail();
    ++i;
    const std::size_t close = tag.find('"', i);
    if (close == std::string_view::npos)
        return fail();
    utf8ToCp1251Into(tag.substr(i, close - i), value);
    replaceEntities(value);
    return true;
}

namespace {

// Decodes the character at s[i] (i < n) into o and advances both.
inline void decodeOne(const unsigned char* s, std::size_t n, std::size_t& i, char16_t*& o, bool& entity) {
    const unsigned char c = s[i];
    if (c < 0x80) {
        entity |= c == '&';
        *o++ = c;
        ++i;
    } else if (c >= 0xC2 && c < 0xE0 && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) {
        *o++ = static_cast<char16_t>(((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
        i += 2;
    } else {
        const char32_t cp = decodeUtf8(s, n, i);
        if (cp >= 0x10000) {
            *o++ = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            *o++ = static_cast<char16_t>(cp);
        }
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define NORVELK_UTF8_BLOCKS 1

// For each set of kept positions among eight UTF-16 units (bit k: unit k starts a character),
// the byte shuffle that moves the kept units to the front.
struct CompactTable {
    alignas(16) std::uint8_t shuffle[256][16];
};

constexpr CompactTable makeCompactTable() {
    CompactTable t{};
    for (int m = 0; m < 256; ++m) {
        int o = 0;
        for (int k = 0; k < 8; ++k) {
            if (m & (1 << k)) {
                t.shuffle[m][2 * o] = static_cast<std::uint8_t>(2 * k);
                t.shuffle[m][2 * o + 1] = static_cast<std::uint8_t>(2 * k + 1);
                ++o;
            }
        }
        for (; o < 8; ++o)
            t.shuffle[m][2 * o] = t.shuffle[m][2 * o + 1] = 0x80;
    }
    return t;
}

constexpr CompactTable kCompact = makeCompactTable();

// Eight positions of the block decoder: `bytes` and `nextBytes` are the bytes there and one
// further on (as 16-bit units), `leads` marks two-byte leads, `keep` the positions that start a
// character. Their units go to o, which moves past them.
__attribute__((target("ssse3,popcnt"))) inline void decodeHalf(__m128i bytes, __m128i nextBytes,
                                                               __m128i leads, unsigned keep, char16_t*& o) {
    const __m128i pairs = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(bytes, _mm_set1_epi16(0x1F)), 6),
                                       _mm_and_si128(nextBytes, _mm_set1_epi16(0x3F)));
    const __m128i units = _mm_or_si128(_mm_and_si128(leads, pairs), _mm_andnot_si128(leads, bytes));
    const __m128i shuffle = _mm_load_si128(reinterpret_cast<const __m128i*>(kCompact.shuffle[keep]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(units, shuffle));
    o += _mm_popcnt_u32(keep);
}

// Decodes Russian text sixteen bytes at a time while it holds only one- and two-byte sequences
// (ASCII and the Cyrillic, Latin-1 and Greek letters): the units of all positions are worked out
// side by side, and those of continuation bytes are then squeezed out. Stops before the first
// block with anything else (or too near the end) and returns the bytes decoded; `carry` tells
// that the byte there continues a character already decoded.
__attribute__((target("ssse3,popcnt"))) std::size_t
decodeShortSequences(const unsigned char* s, std::size_t n, char16_t*& o, bool& entity, bool& carry) {
    const __m128i zero = _mm_setzero_si128();
    std::size_t i = 0;
    unsigned carryBit = 0;
    for (; i + 17 <= n; i += 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 1));
        const auto high = static_cast<unsigned>(_mm_movemask_epi8(x));
        // 0x80..0xBF are the only bytes below -64 as signed values
        const __m128i below = _mm_set1_epi8(static_cast<char>(0xC0));
        const auto cont = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(x, below)));
        const auto nextCont = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(next, below)));
        const __m128i leadBytes = _mm_cmpeq_epi8(
            _mm_subs_epu8(_mm_sub_epi8(x, _mm_set1_epi8(static_cast<char>(0xC2))), _mm_set1_epi8(0x1D)),
            zero);
        const auto lead = static_cast<unsigned>(_mm_movemask_epi8(leadBytes));
        // Positions 0..15 decode here; position 16 shows whether a lead at 15 has its continuation.
        const unsigned cont17 = cont | ((nextCont >> 15) << 16);
        if ((high & ~cont & ~lead) != 0 || cont17 != ((lead << 1) | carryBit))
            break;
        entity |= _mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_set1_epi8('&'))) != 0;
        decodeHalf(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(next, zero),
                   _mm_unpacklo_epi8(leadBytes, leadBytes), ~cont & 0xFFu, o);
        decodeHalf(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(next, zero),
                   _mm_unpackhi_epi8(leadBytes, leadBytes), (~cont >> 8) & 0xFFu, o);
        carryBit = (lead >> 15) & 1u;
    }
    carry = carryBit != 0;
    return i;
}

bool canDecodeBlocks() {
    static const bool has = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
    return has;
}
#else
#define NORVELK_UTF8_BLOCKS 0
#endif

} // namespace

void TXMLParcer::readText(QString& out) {
    const char* p = text_ + position_;
    const char* lt = std::strchr(p, '<');
    const std::size_t n = lt ? static_cast<std::size_t>(lt - p) : std::strlen(p);
    position_ += n;
    if (n == 0) {
        out.resize(0); // keeps the caller's buffer
        return;
    }
    // Decoded here rather than by the library: the text of every run passes through, and a
    // decoder that knows most of it is Russian (two-byte sequences) and reuses the caller's
    // buffer costs a fraction of a general conversion into a fresh string. No sequence gives
    // more UTF-16 units than it has bytes, so the buffer of n units is always enough (the
    // block decoder writes eight units at a time, but only below the last seventeen bytes).
    out.resize(static_cast<qsizetype>(n));
    char16_t* o = reinterpret_cast<char16_t*>(out.data());
    char16_t* const begin = o;
    const auto* s = reinterpret_cast<const unsigned char*>(p);
    bool entity = false;
    std::size_t i = 0;
#if NORVELK_UTF8_BLOCKS
    // Blocks where the text allows, one character at a time over what stops them.
    const bool blocks = n >= 17 && canDecodeBlocks();
    while (i < n) {
        if (blocks && n - i >= 17) {
            bool carry = false;
            i += decodeShortSequences(s + i, n - i, o, entity, carry);
            if (carry)
                ++i;
        }
        const std::size_t stop = blocks ? std::min(n, i + 16) : n;
        while (i < stop)
            decodeOne(s, n, i, o, entity);
    }
#else
    while (i < n)
        decodeOne(s, n, i, o, entity);
#endif
    out.truncate(o - begin);
    if (entity)
        replaceEntities(out);
}

} // namespace norvelk::word
