#include "pdf/fonts/font.h"

#include "pdf/fonts/font_tables.h"
#include "pdf/fonts/value_reader.h"
#include "pdf/syntax/lexer.h"
#include "pdf/syntax/pdf_document.h"
#include "pdf/syntax/pdf_object.h"
#include "records/errors.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace norvelk::pdf {

namespace {

// The largest width a table may hold: the two values above it mean "no width".
constexpr int32_t kMaxWidthValue = kNoWidthAlt - 1;

int32_t FontTypeOf(QByteArrayView subtype) {
    static constexpr std::string_view kNames[] = {"Type0",    "Type1",        "MMType1",     "Type3",
                                                  "TrueType", "CIDFontType0", "CIDFontType2"};
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kNames)); ++i)
        if (subtype == QByteArrayView(kNames[i].data(), static_cast<qsizetype>(kNames[i].size())))
            return i;
    return -1;
}

int32_t EncodingOf(QByteArrayView name) {
    static constexpr std::string_view kNames[] = {"StandardEncoding", "MacRomanEncoding", "WinAnsiEncoding",
                                                  "PDFDocEncoding", "MacExpertEncoding"};
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(kNames)); ++i)
        if (name == QByteArrayView(kNames[i].data(), static_cast<qsizetype>(kNames[i].size())))
            return i;
    return kStandardEncoding;
}

// A value's leading decimal integer, 0 when it has none (as LookupInt reads entries).
int32_t LeadingInteger(QByteArrayView text) {
    const char* p = text.data();
    int32_t value = 0;
    SkipSpaces(p, p + text.size());
    return ReadInteger(p, text.data() + text.size(), value) ? value : 0;
}

int16_t ToInt16(int32_t v) {
    return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

bool IsDictionaryText(QByteArrayView text) {
    return TrimPdfSpace(text).startsWith("<<");
}

class FontLoader {
  public:
    FontLoader(TPdfFont& font, TPdfListCMap& cmaps) : font_(font), cmaps_(cmaps), doc_(font.Doc) {}

    void load(int32_t number, int32_t generation) {
        TPdfObject dict(doc_);
        if (!dict.LoadRef(number, generation, true) || dict.Kind != OBJ_DICTIONARY)
            throw NORVELK_LOCATION_ERROR();
        load(dict.Text());
    }

    // The font dictionary's text.
    void load(QByteArrayView text) {
        QByteArray v;

        // 1. The type.
        if (!DictLookup(text, "Subtype", v))
            throw NORVELK_LOCATION_ERROR();
        font_.FontType = FontTypeOf(v);
        if (font_.FontType < 0)
            throw NORVELK_LOCATION_ERROR();

        // 2. Box and name.
        if (DictLookup(text, "FontBBox", v))
            readBox(v);
        if (DictLookup(text, "BaseFont", v))
            font_.BaseFont = v;

        // 3. The descriptor, when it loads.
        if (DictLookup(text, "FontDescriptor", v)) {
            QByteArray descriptor;
            if (isReference(v) && TryResolveValue(doc_, v, descriptor) && IsDictionaryText(descriptor)) {
                if (DictLookup(descriptor, "MissingWidth", v))
                    font_.MissingWidth = ToInt16(LeadingInteger(v));
                if (DictLookup(descriptor, "FontName", v))
                    font_.BaseFont = v;
                if (DictLookup(descriptor, "FontBBox", v))
                    readBox(v);
            }
        }

        // 4. The ToUnicode CMap, parsed once per list.
        if (DictLookup(text, "ToUnicode", v)) {
            int32_t n = 0, g = 0;
            if (ParseReference(v, n, g)) {
                font_.ToUnicodeIndex = FindCMap(cmaps_, n, g);
                if (font_.ToUnicodeIndex < 0) {
                    TPdfObject stream(doc_);
                    if (!stream.LoadRef(n, g, false))
                        throw NORVELK_LOCATION_ERROR();
                    // An entry that names something other than a stream (a name such as
                    // /Identity-H written as an object of its own) gives the font no map; its text
                    // is read through its encoding as a font without one.
                    if (stream.Kind == OBJ_DICTIONARY && stream.RawData)
                        font_.ToUnicodeIndex = LoadCMap(cmaps_, stream);
                }
            }
        }

        // 5. The matrix.
        if (DictLookup(text, "FontMatrix", v)) {
            double m[6];
            if (!ReadNumbers(ResolveValue(doc_, v), m, 6))
                throw NORVELK_LOCATION_ERROR();
            font_.FontMatrix = PDF_MATRIX::Make(float(m[0]), float(m[1]), float(m[2]), float(m[3]),
                                                float(m[4]), float(m[5]));
        }

        // 6. The encoding.
        if (DictLookup(text, "Encoding", v))
            readEncoding(v);

        // 7. FirstChar.
        if (DictLookup(text, "FirstChar", v))
            font_.FirstChar = LeadingInteger(v);

        // 8. Widths, or the descendant font's.
        const bool hasWidths = DictLookup(text, "Widths", v);
        bool hasDescendant = false;
        if (hasWidths) {
            if (font_.FirstChar >= 0)
                readSimpleWidths(ResolveValue(doc_, v));
            else
                readCidWidths(ResolveValue(doc_, v));
        } else if (DictLookup(text, "DescendantFonts", v)) {
            hasDescendant = true;
            readDescendant(v);
        }

        // 9. The standard fonts' own metrics.
        if (!hasWidths && !hasDescendant) {
            if (font_.BaseFont.isEmpty())
                throw NORVELK_LOCATION_ERROR();
            takeStandardWidths();
        }

        // 10. The owned table cut to the codes it holds.
        if (!font_.OwnedWidths.empty()) {
            font_.OwnedWidths.resize(size_t(font_.MaxCode) + 1);
            font_.OwnedWidths.shrink_to_fit();
        }
    }

  private:
    static bool isReference(const QByteArray& v) {
        int32_t n = 0, g = 0;
        return ParseReference(v, n, g);
    }

    // Four numbers in brackets, here or in the object the value names.
    void readBox(const QByteArray& value) {
        double box[4];
        if (!ReadNumbers(ResolveValue(doc_, value), box, 4))
            throw NORVELK_LOCATION_ERROR();
        for (int i = 0; i < 4; ++i)
            font_.FontBBox[i] = static_cast<float>(box[i]);
    }

    void readEncoding(const QByteArray& value) {
        QByteArray text;
        // An encoding dictionary that does not load leaves the standard encoding; the text is
        // still readable, only with guessed characters.
        if (!TryResolveValue(doc_, value, text))
            return;
        if (!IsDictionaryText(text)) {
            font_.Encoding = EncodingOf(TrimPdfSpace(text));
            return;
        }
        QByteArray v;
        if (DictLookup(text, "BaseEncoding", v))
            font_.Encoding = EncodingOf(v);
        if (DictLookup(text, "Differences", v))
            readDifferences(v);
    }

    // "[ code /name /name ... code /name ... ]": each name gives its code's text and moves to the
    // next code. The names are kept for the widths of a standard font.
    void readDifferences(const QByteArray& value) {
        differencesText_ = value;
        if (!TryResolveValue(doc_, value, differencesText_))
            return;
        const char* p = nullptr;
        const char* end = nullptr;
        if (!OpenArray(differencesText_, p, end))
            return;
        int64_t code = 0;
        for (;;) {
            const PDF_ELEMENT e = NextElement(p, end);
            if (e.Kind == PDF_ELEMENT_KIND::Close || e.Kind == PDF_ELEMENT_KIND::End)
                return;
            if (e.Kind == PDF_ELEMENT_KIND::Number) {
                code = RoundToRange(e.Number, -1, std::numeric_limits<int32_t>::max());
            } else if (e.Kind == PDF_ELEMENT_KIND::Name) {
                if (code >= 0 && code < 256) {
                    if (!font_.Differences)
                        font_.Differences = std::make_unique<std::array<std::u16string_view, 256>>();
                    (*font_.Differences)[size_t(code)] = GlyphToUnicode(e.Text);
                    glyphNames_[size_t(code)] = e.Text;
                }
                ++code;
            }
        }
    }

    void countWidthStep() {
        if (++widthSteps_ > kMaxWidthEntries)
            throw NORVELK_LOCATION_ERROR();
    }

    void setWidth(int64_t code, double width) {
        countWidthStep();
        if (code >= 0 && code < kWidthSlots)
            font_.setWidth(int32_t(code), RoundToRange(width, 0, kMaxWidthValue));
    }

    // A simple font's "Widths": the widths of FirstChar, FirstChar + 1 and so on.
    void readSimpleWidths(const QByteArray& array) { readWidthRun(array, font_.FirstChar); }

    // Widths of `first`, `first` + 1 ... from an array's numbers; an element that is no number
    // leaves its code without a width.
    void readWidthRun(QByteArrayView array, int64_t first) {
        const char* p = nullptr;
        const char* end = nullptr;
        if (!OpenArray(array, p, end))
            return;
        for (int64_t code = first; code < kWidthSlots; ++code) {
            const PDF_ELEMENT e = NextElement(p, end);
            if (e.Kind == PDF_ELEMENT_KIND::Close || e.Kind == PDF_ELEMENT_KIND::End)
                return;
            if (e.Kind == PDF_ELEMENT_KIND::Number)
                setWidth(code, e.Number);
            else
                countWidthStep();
        }
    }

    // A CID font's "W": "first [w1 w2 ...]" (the inner array inline or an object of its own) and
    // "first last w". A group that is neither ends the reading; the widths read so far stand.
    void readCidWidths(const QByteArray& array) {
        const char* p = nullptr;
        const char* end = nullptr;
        if (!OpenArray(array, p, end))
            return;
        for (;;) {
            const PDF_ELEMENT first = NextElement(p, end);
            if (first.Kind != PDF_ELEMENT_KIND::Number)
                return;
            const int64_t from = RoundToRange(first.Number, std::numeric_limits<int32_t>::min(),
                                              std::numeric_limits<int32_t>::max());
            const PDF_ELEMENT second = NextElement(p, end);
            if (second.Kind == PDF_ELEMENT_KIND::Array) {
                readWidthRun(second.Text, from);
            } else if (second.Kind == PDF_ELEMENT_KIND::Reference) {
                QByteArrayView inner;
                if (!innerArray(second, inner))
                    return;
                readWidthRun(inner, from);
            } else if (second.Kind == PDF_ELEMENT_KIND::Number) {
                const PDF_ELEMENT width = NextElement(p, end);
                if (width.Kind != PDF_ELEMENT_KIND::Number)
                    return;
                const int64_t to = std::min<int64_t>(
                    RoundToRange(second.Number, std::numeric_limits<int32_t>::min(), kWidthSlots - 1),
                    kWidthSlots - 1);
                for (int64_t code = std::max<int64_t>(from, 0); code <= to; ++code)
                    setWidth(code, width.Number);
            } else {
                return;
            }
        }
    }

    // The text of an inner "W" array given by reference. Fonts name the same array object again
    // and again, and every load of it scans it whole, so each object is loaded once per font.
    bool innerArray(const PDF_ELEMENT& ref, QByteArrayView& text) {
        const uint64_t key = (uint64_t(uint32_t(ref.RefNumber)) << 32) | uint32_t(ref.RefGeneration);
        const auto it = innerArrays_.find(key);
        if (it != innerArrays_.end()) {
            text = it->second;
            return true;
        }
        if (!doc_ || !doc_->FindObject(ref.RefNumber, ref.RefGeneration))
            return false;
        TPdfObject object(doc_);
        if (!object.LoadRef(ref.RefNumber, ref.RefGeneration, true))
            return false;
        text = object.Text(); // a view into the document buffer, which outlives the load
        innerArrays_.emplace(key, text);
        return true;
    }

    // "DescendantFonts": an inline array holding the descendant's dictionary or a reference to it,
    // or a reference to the descendant or to such an array. Writers nearly always put "[ 4 0 R ]".
    void readDescendant(const QByteArray& value) {
        QByteArray text = ResolveValue(doc_, value);
        const char* p = nullptr;
        const char* end = nullptr;
        if (OpenArray(text, p, end)) {
            const PDF_ELEMENT e = NextElement(p, end);
            if (e.Kind == PDF_ELEMENT_KIND::Dictionary)
                text = e.Text.toByteArray();
            else if (e.Kind == PDF_ELEMENT_KIND::Reference)
                text = ResolveValue(doc_, e.Text.toByteArray());
            else
                throw NORVELK_LOCATION_ERROR();
        }
        if (!IsDictionaryText(text))
            throw NORVELK_LOCATION_ERROR();

        QByteArray v;
        if (DictLookup(text, "FontDescriptor", v)) {
            QByteArray descriptor;
            if (TryResolveValue(doc_, v, descriptor) && IsDictionaryText(descriptor) &&
                DictLookup(descriptor, "FontBBox", v))
                readBox(v);
        }
        if (DictLookup(text, "DW", v))
            font_.DefaultWidth = ToInt16(LeadingInteger(v));
        if (DictLookup(text, "W", v))
            readCidWidths(ResolveValue(doc_, v));
    }

    // A font without widths of its own that names one of the fourteen standard fonts takes that
    // font's metrics. They are indexed by the font's own encoding; a font that names another one
    // (most files that use Helvetica or Times without embedding them say WinAnsiEncoding) or has
    // "Differences" shows other glyphs at the same codes, so it gets a table by glyph name:
    // WinAnsi's é at 0xE9 is 556 wide in Helvetica, where the standard encoding's Ø is 778.
    void takeStandardWidths() {
        const int32_t index = StandardFontIndex(font_.BaseFont);
        if (index < 0)
            return;
        font_.FirstChar = 0;
        std::fill(std::begin(font_.FontBBox), std::end(font_.FontBBox), 0.0f);
        // Symbol and ZapfDingbats use their own encodings whatever the font says.
        const bool symbolic = index == 8 || index == 13;
        if (symbolic || (font_.Encoding == kStandardEncoding && !font_.Differences)) {
            font_.BuiltInWidths = StandardFontWidths(index);
            return;
        }
        font_.OwnedWidths.assign(256, 0);
        for (uint32_t code = 0; code < 256; ++code) {
            QByteArrayView glyph = glyphNames_[code];
            if (glyph.isEmpty()) {
                const std::string_view name = EncodingGlyph(code, font_.Encoding);
                glyph = QByteArrayView(name.data(), static_cast<qsizetype>(name.size()));
            }
            const uint16_t w = glyph.isEmpty() ? kNoWidth : StandardGlyphWidth(index, glyph);
            // As in the built-in tables: code 0 without a glyph has no width, other codes that
            // show no glyph of the font have width 0.
            font_.OwnedWidths[code] = w != kNoWidth ? w : (code == 0 ? kNoWidth : 0);
        }
        font_.MaxCode = 255;
    }

    TPdfFont& font_;
    TPdfListCMap& cmaps_;
    TPdfDocument* doc_;
    QByteArray differencesText_;                 // what glyphNames_ point into
    std::array<QByteArrayView, 256> glyphNames_; // the names "Differences" gives
    int64_t widthSteps_ = 0;
    std::unordered_map<uint64_t, QByteArrayView> innerArrays_;
};

} // namespace

int32_t TPdfFont::widthSlots() const {
    if (!OwnedWidths.empty())
        return int32_t(MaxCode) + 1;
    return BuiltInWidths ? 256 : 0;
}

void TPdfFont::setWidth(int32_t code, int32_t width) {
    if (code < 0 || code >= kWidthSlots)
        return;
    if (OwnedWidths.empty())
        OwnedWidths.assign(kWidthSlots, kNoWidth);
    const uint16_t w = static_cast<uint16_t>(std::clamp<int32_t>(width, 0, kMaxWidthValue));
    OwnedWidths[size_t(code)] = w;
    MaxCode = std::max<uint16_t>(MaxCode, static_cast<uint16_t>(code));
    if (w >= 3 && w < MinWidth)
        MinWidth = w;
}

void LoadFonts(TPdfListFont& fonts, TPdfListCMap& cmaps, QByteArrayView resources) {
    // Anything but a dictionary ("null", a stray name) under "Font" holds no fonts.
    ForEachResource(fonts.Doc, resources, "Font", [&](QByteArrayView name, const PDF_ELEMENT& value) {
        if (value.Kind == PDF_ELEMENT_KIND::Reference)
            LoadFont(fonts, cmaps, name, value.RefNumber, value.RefGeneration);
        else if (value.Kind == PDF_ELEMENT_KIND::Dictionary)
            LoadFont(fonts, cmaps, name, value.Text);
        else if (value.Kind != PDF_ELEMENT_KIND::Other || value.Text != "null") // null: no font
            throw NORVELK_LOCATION_ERROR();
    });
}

namespace {

// Appends a font under its resource name, unless the list has one of that name, and fills it
// with `fill`; the font is listed only when it loads.
template <typename Fill>
void AddFont(TPdfListFont& fonts, QByteArrayView resourceName, int32_t number, int32_t generation,
             const Fill& fill) {
    if (FindFont(fonts, resourceName) >= 0)
        return;
    if (fonts.count() >= kMaxFontsPerList)
        throw NORVELK_LOCATION_ERROR();
    auto font = std::make_unique<TPdfFont>(fonts.Doc);
    font->ResourceName = resourceName.toByteArray();
    font->Number = number;
    font->Generation = generation;
    fill(*font);
    fonts.Items.push_back(std::move(font));
}

} // namespace

void LoadFont(TPdfListFont& fonts, TPdfListCMap& cmaps, QByteArrayView resourceName, int32_t number,
              int32_t generation) {
    AddFont(fonts, resourceName, number, generation,
            [&](TPdfFont& font) { FontLoader(font, cmaps).load(number, generation); });
}

void LoadFont(TPdfListFont& fonts, TPdfListCMap& cmaps, QByteArrayView resourceName,
              QByteArrayView dictionary) {
    AddFont(fonts, resourceName, 0, 0, [&](TPdfFont& font) { FontLoader(font, cmaps).load(dictionary); });
}

int FindFont(const TPdfListFont& fonts, QByteArrayView resourceName) {
    for (int i = 0; i < fonts.count(); ++i)
        if (fonts.Items[size_t(i)]->ResourceName == resourceName)
            return i;
    return -1;
}

TPdfFont& FontAt(TPdfListFont& fonts, int index) {
    if (index < 0 || index >= fonts.count())
        throw NORVELK_LOCATION_ERROR();
    return *fonts.Items[size_t(index)];
}

const TPdfFont& FontAt(const TPdfListFont& fonts, int index) {
    if (index < 0 || index >= fonts.count())
        throw NORVELK_LOCATION_ERROR();
    return *fonts.Items[size_t(index)];
}

int32_t FontWidth(const TPdfFont& font, uint32_t code) {
    if (code < static_cast<uint32_t>(font.widthSlots())) {
        const uint16_t w = font.widths()[code];
        if (w != kNoWidth && w != kNoWidthAlt)
            return w;
    }
    return font.MissingWidth != 0 ? font.MissingWidth : font.DefaultWidth;
}

} // namespace norvelk::pdf
