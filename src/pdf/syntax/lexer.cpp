/*
 * Scans PDF syntax in place, without building objects: skippers move a cursor over spaces,
 * comments, strings, arrays and dictionaries, readers take numbers, references, boxes and hex or
 * escaped strings, and a dictionary lookup finds a key's value text by scanning alone. Each
 * function works on a cursor and an end, or on a view. A skipper that finds no closing byte leaves
 * the cursor at the end, while the number readers leave it unmoved when they fail.
 */
#include "pdf/syntax/lexer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace norvelk::pdf {

namespace {

// Sorted for the binary search; the 39 characters that end a word on the text side.
constexpr std::array<char16_t, 39> kPunctuation = [] {
    std::array<char16_t, 39> a = {0x0020, 0x002B, 0x00B1, 0x00F7, 0x00B0, 0x2116, 0x0060, 0x007E,
                                  0x0025, 0x0028, 0x0029, 0x003C, 0x003E, 0x00AB, 0x00BB, 0x007B,
                                  0x007D, 0x005B, 0x005D, 0x002F, 0x0021, 0x0040, 0x0023, 0x0024,
                                  0x005E, 0x0026, 0x002A, 0x002D, 0x2014, 0x005F, 0x003D, 0x003B,
                                  0x003A, 0x0022, 0x0027, 0x003F, 0x002E, 0x002C, 0x2013};
    // The table is written in no order; sorting it here, at compile time, is what lets
    // IsPunctuation use a binary search, so a character can be added anywhere in the list.
    std::sort(a.begin(), a.end());
    return a;
}();

// Powers of ten that a double holds exactly.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// Fraction digits beyond this add nothing a 64-bit float can keep.
constexpr int kMaxFractionDigits = 22;

} // namespace

int HexValue(char c) {
    const uint8_t u = static_cast<uint8_t>(c);
    if (!(kPdfByteClass[u] & kClassHex))
        return -1;
    if (u <= '9')
        return u - '0';
    // Setting bit 0x20 lowers 'A'..'F' to 'a'..'f', so 'C' and 'c' both give 12; the class table
    // has already turned away every byte that is not a hex digit.
    return (u | 0x20) - 'a' + 10;
}

bool IsCyrillic(char16_t unit) {
    return (unit >= 0x410 && unit <= 0x44F) || unit == 0x401 || unit == 0x451;
}

bool IsPunctuation(char16_t unit) {
    return std::binary_search(kPunctuation.begin(), kPunctuation.end(), unit);
}

bool SkipSpaces(const char*& cursor, const char* end) {
    while (cursor < end && IsPdfSpace(*cursor))
        ++cursor;
    // True when a non-space byte is left, so callers can test and dereference in one step.
    return cursor < end;
}

namespace {

// From a "%" to the line end (which is left for the caller).
const char* commentEnd(const char* p, const char* end) {
    while (p < end && *p != '\r' && *p != '\n')
        ++p;
    return p;
}

} // namespace

bool SkipSpacesAndComments(const char*& cursor, const char* end) {
    // commentEnd leaves the line end in place and the next turn takes it as space, so runs of
    // comments and blank lines all go.
    while (cursor < end) {
        if (IsPdfSpace(*cursor))
            ++cursor;
        else if (*cursor == '%')
            cursor = commentEnd(cursor, end);
        else
            break;
    }
    return cursor < end;
}

QByteArray StripComments(QByteArrayView text) {
    QByteArray out;
    out.reserve(text.size());
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        // A literal string is copied whole, so a '%' inside it stays as text; an unterminated one
        // runs to the end and is copied as it stands.
        if (*p == '(') {
            const char* start = p;
            SkipLiteralString(p, end);
            out.append(start, p - start);
        } else if (*p == '%') {
            // The comment goes but its line end stays, which keeps the tokens on either side
            // apart.
            p = commentEnd(p, end);
        } else {
            out.append(*p++);
        }
    }
    return out;
}

bool SkipSpacesBack(const char*& cursor, const char* begin) {
    // The byte at `cursor` is read before any step back, so it must lie inside the buffer; the
    // result tells whether the walk stopped on a non-space byte.
    while (cursor > begin && IsPdfSpace(*cursor))
        --cursor;
    return !IsPdfSpace(*cursor);
}

bool ReadToken(const char*& cursor, const char* end, QByteArray& token) {
    token.clear();
    const char* p = cursor;
    while (p < end && IsPdfSpace(*p))
        ++p;
    const char* start = p;
    while (p < end && !IsTokenEnd(*p))
        ++p;
    // A token that runs up to `end` with no byte after it is refused, and the cursor stays where
    // it was.
    if (p >= end)
        return false;
    token = QByteArray(start, p - start);
    while (p < end && IsPdfSpace(*p))
        ++p;
    cursor = p;
    return true;
}

bool SkipLiteralString(const char*& cursor, const char* end) {
    // The cursor is taken to be on the opening '('; balanced inner parentheses stay inside, so
    // "(a(b)c)" ends after its last ')'.
    const char* p = cursor + 1;
    int depth = 1;
    while (p < end) {
        const char c = *p++;
        if (c == '\\') {
            // The escaped byte never counts, whether it is a parenthesis or another backslash.
            if (p < end)
                ++p;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth == 0) {
            cursor = p;
            return true;
        }
    }
    cursor = end;
    return false;
}

bool SkipHexString(const char*& cursor, const char* end) {
    // Only the first '>' is looked for; the bytes before it are not checked as hex digits.
    const void* close = cursor < end ? std::memchr(cursor, '>', static_cast<size_t>(end - cursor)) : nullptr;
    if (!close) {
        cursor = end;
        return false;
    }
    cursor = static_cast<const char*>(close) + 1;
    return true;
}

namespace {

// Arrays and dictionaries with what nests in them, without recursion: a stack of the open
// brackets ('[' or '<' for "<<"). A closing bracket that does not match the innermost open one
// is passed over, as a stray byte.
bool skipContainer(const char*& cursor, const char* end) {
    // Nesting deeper than kMaxContainerDepth stops the scan and fails, which bounds the stack
    // without recursion.
    char open[kMaxContainerDepth];
    int depth = 0;
    const char* p = cursor;
    while (p < end) {
        const char c = *p;
        if (c == '(') {
            if (!SkipLiteralString(p, end))
                break;
            continue;
        }
        if (c == '%') {
            p = commentEnd(p, end); // a bracket in a comment does not count
            continue;
        }
        // For "[1 <</A [2]>>]" the stack grows to '[', '<', '[', each closer pops only its own
        // kind, and the last ']' brings the depth to zero and returns with the cursor after it.
        if (c == '[' || (c == '<' && p + 1 < end && p[1] == '<')) {
            if (depth == kMaxContainerDepth)
                break;
            open[depth++] = c;
            p += c == '[' ? 1 : 2;
            continue;
        }
        if (c == '<') {
            if (!SkipHexString(p, end))
                break;
            continue;
        }
        if (c == ']' && depth > 0 && open[depth - 1] == '[') {
            ++p;
            if (--depth == 0) {
                cursor = p;
                return true;
            }
            continue;
        }
        if (c == '>' && p + 1 < end && p[1] == '>' && depth > 0 && open[depth - 1] == '<') {
            p += 2;
            if (--depth == 0) {
                cursor = p;
                return true;
            }
            continue;
        }
        // Anything else, a stray ']' or single '>' included, is one byte to step over.
        ++p;
    }
    cursor = end;
    return false;
}

} // namespace

bool SkipArray(const char*& cursor, const char* end) {
    if (cursor >= end || *cursor != '[')
        return false;
    return skipContainer(cursor, end);
}

bool SkipDictionary(const char*& cursor, const char* end) {
    if (end - cursor < 2 || cursor[0] != '<' || cursor[1] != '<')
        return false;
    return skipContainer(cursor, end);
}

bool FindEndStream(const char*& cursor, const char* end) {
    static constexpr QByteArrayView kKeyword("endstream");
    const char* from = cursor;
    while (from < end) {
        const qsizetype at = QByteArrayView(from, end - from).indexOf(kKeyword);
        if (at < 0)
            return false;
        const char* after = from + at + kKeyword.size();
        // The keyword counts only when a token end follows it, so "endstreamX" is passed over; one
        // that ends the buffer exactly is not taken either.
        if (after < end && IsTokenEnd(*after)) {
            // The cursor is left on the keyword itself, so the stream's data ends just before it.
            cursor = from + at;
            return true;
        }
        from += at + 1;
    }
    return false;
}

QByteArrayView TrimPdfSpace(QByteArrayView text) {
    qsizetype b = 0, e = text.size();
    while (b < e && IsPdfSpace(text[b]))
        ++b;
    while (e > b && IsPdfSpace(text[e - 1]))
        --e;
    return text.sliced(b, e - b);
}

bool ParseBox(QByteArrayView text, double box[4]) {
    // ReadReal skips the spaces before each number, so "[ 0 0 612 792 ]" reads like "[0 0 612
    // 792]"; fewer than four numbers, or a fifth, fails at the ']' test.
    text = TrimPdfSpace(text);
    const char* p = text.data();
    const char* end = p + text.size();
    if (p >= end || *p != '[')
        return false;
    ++p;
    for (int i = 0; i < 4; ++i)
        if (!ReadReal(p, end, box[i]))
            return false;
    SkipSpaces(p, end);
    return p < end && *p == ']';
}

namespace {

// A value's text from its start to where the scan stopped, trimmed, without comments.
QByteArray valueText(const char* begin, const char* end) {
    const QByteArrayView raw = TrimPdfSpace(QByteArrayView(begin, end - begin));
    if (!raw.contains('%'))
        return raw.toByteArray();
    return TrimPdfSpace(StripComments(raw)).toByteArray();
}

} // namespace

bool DictLookup(const char* dict, qsizetype length, QByteArrayView key, QByteArray& value) {
    value.clear();
    // The text is taken to open with "<<" and close with ">>": both pairs are cut off unchecked,
    // and shorter text leaves no room for a key.
    if (!dict || length < 4)
        return false;
    const char* p = dict + 2;
    const char* const end = dict + length - 2;
    int parens = 0;
    int brackets = 0;
    bool running = false; // a key has been read and its value is running
    const char* wantedValue = nullptr;
    while (p < end) {
        const char c = *p;
        if (parens > 0) {
            // Inside a string only its own parentheses and escapes matter. An escaped byte is
            // stepped over whole, so "(C:\\)" closes at its ")" (a Windows path in a document
            // information entry would otherwise hide every key after it).
            if (c == '\\')
                ++p;
            else if (c == '(')
                ++parens;
            else if (c == ')')
                --parens;
            ++p;
            continue;
        }
        if (c == '(') {
            parens = 1;
        } else if (c == '%') {
            p = commentEnd(p, end);
            continue;
        } else if (c == '<' || c == '[') {
            ++brackets;
        } else if (c == '>' || c == ']') {
            --brackets;
        } else if (c == '/' && brackets == 0) {
            // The wanted value runs to the next top-level key: for "<</Type/Page/Count 3>>" and
            // key Type it is "Page", cut at the '/' of Count. The first matching key wins over any
            // later duplicate.
            if (running && wantedValue) {
                value = valueText(wantedValue, p);
                return true;
            }
            // A key: its name, then the value; a name value loses its "/" so that it is never
            // read as the next key.
            const char* name = ++p;
            while (p < end && !IsTokenEnd(*p))
                ++p;
            const QByteArrayView keyRead(name, p - name);
            SkipSpacesAndComments(p, end);
            if (p < end && *p == '/')
                ++p;
            running = true;
            if (keyRead == key)
                wantedValue = p;
            continue;
        }
        ++p;
    }
    if (running && wantedValue) {
        value = valueText(std::min(wantedValue, end), end);
        return true;
    }
    return false;
}

void UnescapeToBuffer(const char* begin, const char* end, QByteArray& out) {
    out.clear();
    out.reserve(end - begin);
    const char* p = begin;
    while (p < end) {
        const char c = *p++;
        if (c != '\\') {
            out.append(c);
            continue;
        }
        if (p == end) {
            out.append(c); // a backslash that is the last byte stays
            break;
        }
        const char n = *p++;
        switch (n) {
        case 'b':
            out.append('\b');
            continue;
        case 'f':
            out.append('\f');
            continue;
        case 'n':
            out.append('\n');
            continue;
        case 'r':
            out.append('\r');
            continue;
        case 't':
            out.append('\t');
            continue;
        default:
            break;
        }
        if (IsOctalDigit(n)) {
            // Up to three octal digits make one byte, "\101" giving 65; bits above the eighth are
            // dropped, so "\777" gives 255.
            unsigned v = static_cast<unsigned>(n - '0');
            for (int i = 1; i < 3 && p < end && IsOctalDigit(*p); ++i)
                v = v * 8 + static_cast<unsigned>(*p++ - '0');
            out.append(static_cast<char>(v & 0xFF));
            continue;
        }
        // "\x" followed by one or two hex digits is read as a byte too; with no hex digit after it
        // the 'x' stays as a plain character.
        if ((n == 'x' || n == 'X') && p < end && HexValue(*p) >= 0) {
            int v = HexValue(*p++);
            if (p < end && HexValue(*p) >= 0)
                v = v * 16 + HexValue(*p++);
            out.append(static_cast<char>(v));
            continue;
        }
        // "\(", "\)", "\\" and any other character: the backslash goes, the character stays.
        out.append(n);
    }
}

void UnescapeString(QByteArray& text) {
    QByteArray out;
    UnescapeToBuffer(text.constData(), text.constData() + text.size(), out);
    text = std::move(out);
}

bool HexToUnits(const char*& cursor, const char* end, QString& out, int* byteCount) {
    if (cursor >= end || *cursor != '<')
        return false;
    // Four hex digits make one UTF-16 unit and bytes that are not hex digits, such as spaces, are
    // passed over; `byteCount` is added to, never reset.
    const char* p = cursor + 1;
    unsigned v = 0;
    int digits = 0;
    while (p < end) {
        const char c = *p++;
        if (c == '>') {
            // A short last group is taken as it stands, not padded: "<004142>" gives 0x0041 then
            // 0x0042 and adds 2 + (2 + 1) / 2 = 3 to the byte count.
            if (digits > 0) {
                out.append(QChar(static_cast<char16_t>(v)));
                if (byteCount)
                    *byteCount += (digits + 1) / 2;
            }
            cursor = p;
            return true;
        }
        const int h = HexValue(c);
        if (h < 0)
            continue;
        v = v * 16 + static_cast<unsigned>(h);
        if (++digits == 4) {
            out.append(QChar(static_cast<char16_t>(v)));
            if (byteCount)
                *byteCount += 2;
            v = 0;
            digits = 0;
        }
    }
    cursor = end;
    return false;
}

QByteArray HexToBytes(const char* begin, const char* end) {
    QByteArray out;
    out.reserve((end - begin) / 2);
    int high = -1;
    for (const char* p = begin; p < end; ++p) {
        const int h = HexValue(*p);
        if (h < 0)
            continue;
        // Digits pair up in order; a last digit without a partner adds no byte.
        if (high < 0) {
            high = h;
        } else {
            out.append(static_cast<char>(high * 16 + h));
            high = -1;
        }
    }
    return out;
}

int HexToBytes(const char*& cursor, const char* end, uint8_t* out, int capacity) {
    const char* p = cursor;
    // The opening '<' is optional; the scan stops just after the first '>' or at the end.
    if (p < end && *p == '<')
        ++p;
    int written = 0;
    int high = -1;
    while (p < end) {
        const char c = *p++;
        if (c == '>')
            break;
        const int h = HexValue(c);
        if (h < 0)
            continue;
        if (high < 0) {
            high = h;
        } else {
            // Bytes beyond `capacity` are still read, so the cursor ends past the whole string,
            // but only the first `capacity` are stored and counted.
            if (written < capacity)
                out[written++] = static_cast<uint8_t>(high * 16 + h);
            high = -1;
        }
    }
    cursor = p;
    return written;
}

namespace {

// White space, then an optional sign; true for "-".
bool readSign(const char*& p, const char* end) {
    SkipSpaces(p, end);
    if (p < end && (*p == '+' || *p == '-'))
        return *p++ == '-';
    return false;
}

} // namespace

bool ReadInteger(const char*& cursor, const char* end, int32_t& value) {
    const char* p = cursor;
    const bool negative = readSign(p, end);
    if (p >= end || !IsDigit(*p))
        return false;
    int64_t v = 0;
    constexpr int64_t kCap = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    while (p < end && IsDigit(*p)) {
        // The value is pinned at 2^31 once it gets there, so no run of digits overflows:
        // "99999999999" clamps to 2147483647 and its negative to −2147483648.
        v = std::min(kCap, v * 10 + (*p++ - '0'));
    }
    if (negative)
        v = -v;
    value = static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
    cursor = p;
    return true;
}

bool ReadReal(const char*& cursor, const char* end, double& value) {
    const char* p = cursor;
    const bool negative = readSign(p, end);
    double v = 0;
    bool any = false;
    // "5." and ".5" both read, while "." or a bare sign does not; an 'e' is not read and stops the
    // scan.
    while (p < end && IsDigit(*p)) {
        v = v * 10 + (*p++ - '0');
        any = true;
    }
    if (p < end && *p == '.') {
        ++p;
        int fraction = 0;
        double f = 0;
        while (p < end && IsDigit(*p)) {
            // Digits past the 22nd are consumed but ignored, which keeps the index into kPow10
            // inside the table: "-.25" gives f = 25, fraction = 2 and −0.25.
            if (fraction < kMaxFractionDigits) {
                f = f * 10 + (*p - '0');
                ++fraction;
            }
            ++p;
            any = true;
        }
        v += f / kPow10[fraction];
    }
    if (!any || !std::isfinite(v))
        return false;
    value = negative ? -v : v;
    cursor = p;
    return true;
}

bool ParseStrictInteger(QByteArrayView text, int32_t& value) {
    text = TrimPdfSpace(text);
    if (text.isEmpty())
        return false;
    qsizetype i = 0;
    const bool negative = text[0] == '-';
    if (text[0] == '+' || text[0] == '-')
        ++i;
    if (i == text.size())
        return false;
    int64_t v = 0;
    // Every byte after the sign must be a digit, so "12a" fails where ReadInteger would stop at
    // the 'a'.
    for (; i < text.size(); ++i) {
        if (!IsDigit(text[i]))
            return false;
        v = v * 10 + (text[i] - '0');
        // The bound 2^31 lets "-2147483648" through; its positive is refused just below.
        if (v > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return false;
    }
    v = negative ? -v : v;
    if (v > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool ParseReference(QByteArrayView text, int32_t& number, int32_t& generation) {
    text = TrimPdfSpace(text);
    const char* p = text.data();
    const char* end = p + text.size();
    int32_t n = 0, g = 0;
    // A leading digit is required, so a sign, which ReadInteger would accept, is refused.
    if (p >= end || !IsDigit(*p) || !ReadInteger(p, end, n))
        return false;
    if (p >= end || !IsPdfSpace(*p))
        return false;
    SkipSpaces(p, end);
    if (p >= end || !IsDigit(*p) || !ReadInteger(p, end, g))
        return false;
    SkipSpaces(p, end);
    if (p + 1 != end || *p != 'R')
        return false;
    if (n == std::numeric_limits<int32_t>::max() || g == std::numeric_limits<int32_t>::max())
        return false; // saturated: more digits than any object number has
    number = n;
    generation = g;
    return true;
}

} // namespace norvelk::pdf
