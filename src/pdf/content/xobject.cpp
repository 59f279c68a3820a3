#include "pdf/content/xobject.h"

#include "pdf/fonts/value_reader.h"
#include "pdf/syntax/lexer.h"
#include "pdf/syntax/pdf_document.h"
#include "records/errors.h"

#include <cmath>
#include <cstring>

namespace norvelk::pdf {

namespace {

bool isDictionaryText(QByteArrayView text) {
    return TrimPdfSpace(text).startsWith("<<");
}

// An entry under the abbreviation inline images use or, failing that, under its full name. An
// inline image may give a key both ways ("/F [/AHx] /Filter [/A85]" in a test file of the PDF/A
// suite), and the abbreviation is the one that counts; image XObjects write the full names only.
bool lookupEither(QByteArrayView dict, QByteArrayView key, QByteArrayView abbreviation, QByteArray& value) {
    return (!abbreviation.isEmpty() && DictLookup(dict, abbreviation, value)) || DictLookup(dict, key, value);
}

// A whole number read from a value: writers put plain integers, and a real with no fraction
// ("100.0", "8.0") is taken too. 0 for anything else (a fraction, a string, a negative number).
int32_t readWholeNumber(TPdfDocument* doc, QByteArray v) {
    v = ResolveValue(doc, v);
    const char* p = v.constData();
    const char* end = p + v.size();
    double d = 0;
    SkipSpacesAndComments(p, end);
    if (!ReadReal(p, end, d) || !(d >= 1) || d > double(INT32_MAX) || d != std::floor(d))
        return 0;
    return int32_t(d);
}

// A number of samples: required, and 0 when the value gives no positive whole number (the image is
// then not drawn).
int32_t readDimension(TPdfDocument* doc, QByteArrayView dict, QByteArrayView key,
                      QByteArrayView abbreviation) {
    QByteArray v;
    if (!lookupEither(dict, key, abbreviation, v))
        throw NORVELK_LOCATION_ERROR_TEXT(QStringLiteral(" - image without ") + QString::fromLatin1(key));
    return readWholeNumber(doc, v);
}

// The names inline images abbreviate inside a colour-space value, expanded: "/G" is "/DeviceGray"
// and "[/I /RGB 1 <...>]" is "[/Indexed /DeviceRGB 1 <...>]". Only whole names are replaced, so
// that a resource name such as "/Gx" or a string's bytes stay as written.
QByteArray expandColorSpaceAbbreviations(QByteArrayView value) {
    static const struct {
        const char* abbreviation;
        const char* name;
    } kNames[] = {{"G", "DeviceGray"}, {"RGB", "DeviceRGB"}, {"CMYK", "DeviceCMYK"}, {"I", "Indexed"}};
    // The object layer hands a name value out without its "/".
    if (!value.isEmpty() && !IsTokenEnd(value[0])) {
        for (const auto& e : kNames)
            if (value == e.abbreviation)
                return e.name;
        return value.toByteArray();
    }
    QByteArray out;
    const char* p = value.data();
    const char* end = p + value.size();
    while (p < end) {
        if (*p == '(') {
            const char* start = p;
            if (!SkipLiteralString(p, end))
                p = end;
            out.append(start, p - start);
            continue;
        }
        if (*p == '<' && !(p + 1 < end && p[1] == '<')) {
            const char* start = p;
            if (!SkipHexString(p, end))
                p = end;
            out.append(start, p - start);
            continue;
        }
        if (*p != '/') {
            out.append(*p++);
            continue;
        }
        const char* name = ++p;
        while (p < end && !IsTokenEnd(*p))
            ++p;
        const QByteArrayView n(name, p - name);
        out.append('/');
        bool replaced = false;
        for (const auto& e : kNames)
            if (n == e.abbreviation) {
                out.append(e.name);
                replaced = true;
                break;
            }
        if (!replaced)
            out.append(n);
    }
    return out;
}

// A colour-space value that is a plain name, without its "/"; empty for an array or reference.
QByteArrayView plainName(QByteArrayView value) {
    QByteArrayView t = TrimPdfSpace(value);
    if (t.startsWith('/'))
        t = t.sliced(1);
    if (t.isEmpty())
        return {};
    for (char c : t)
        if (IsTokenEnd(c))
            return {};
    return t;
}

bool filterIs(const QByteArray& filter, QByteArrayView full, QByteArrayView abbreviation) {
    return filter == full || (!abbreviation.isEmpty() && filter == abbreviation);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Forms

TPdfXObjectForm::TPdfXObjectForm(TPdfDocument* doc)
    : TPdfXObject(doc, Kind::Form), fonts(doc), cmaps(doc), colorSpaces(doc) {}

TPdfXObjectForm::~TPdfXObjectForm() = default;

bool TPdfXObjectForm::LoadRef(int32_t number, int32_t generation, bool noStream) {
    if (!TPdfObject::LoadRef(number, generation, noStream))
        return false;
    parse(Text());
    return true;
}

void TPdfXObjectForm::parse(QByteArrayView dict) {
    QByteArray v;
    double n[6] = {};
    if (!DictLookup(dict, "BBox", v) || !ReadNumbers(ResolveValue(Doc, v), n, 4))
        throw NORVELK_LOCATION_ERROR_TEXT(QStringLiteral(" - form BBox"));
    for (int i = 0; i < 4; ++i)
        bbox[i] = float(n[i]);
    matrix = PDF_MATRIX();
    if (DictLookup(dict, "Matrix", v)) {
        if (!ReadNumbers(ResolveValue(Doc, v), n, 6))
            throw NORVELK_LOCATION_ERROR_TEXT(QStringLiteral(" - form Matrix"));
        matrix =
            PDF_MATRIX::Make(float(n[0]), float(n[1]), float(n[2]), float(n[3]), float(n[4]), float(n[5]));
    }
    hasResources = DictLookup(dict, "Resources", v) && TrimPdfSpace(v) != "null";
    resourcesLoaded = false;
}

void TPdfXObjectForm::loadResources() {
    if (resourcesLoaded)
        return;
    // Set first: a failure below fails the page, and nothing is loaded twice meanwhile.
    resourcesLoaded = true;
    xobjects = std::make_unique<TPdfListXObject>(Doc);
    QByteArray v;
    if (!hasResources || !Lookup("Resources", v))
        return;
    const QByteArray text = ResolveValue(Doc, v);
    if (!isDictionaryText(text))
        throw NORVELK_LOCATION_ERROR_TEXT(QStringLiteral(" - form Resources"));
    LoadFonts(fonts, cmaps, text);
    colorSpaces.loadResources(text);
    xobjects->loadResources(text);
}

// ---------------------------------------------------------------------------------------------
// Images

TPdfXObjectImage::TPdfXObjectImage(TPdfDocument* doc) : TPdfXObject(doc, Kind::Image) {}

TPdfXObjectImage::~TPdfXObjectImage() = default;

bool TPdfXObjectImage::LoadRef(int32_t number, int32_t generation, bool noStream) {
    if (!TPdfObject::LoadRef(number, generation, noStream))
        return false;
    parse(Text(), nullptr, isSoftMask);
    return true;
}

void TPdfXObjectImage::loadInline(QByteArrayView dict, QByteArrayView data, TPdfListCs* colorSpaces) {
    // The filters and their parameters are given to the object layer as a stream object of their
    // own, so that inline data is decoded by the same chain as any stream.
    QByteArray filters, params;
    inlineText_ = "<<";
    if (lookupEither(dict, "Filter", "F", filters))
        inlineText_ += " /Filter " + filters;
    if (lookupEither(dict, "DecodeParms", "DP", params))
        inlineText_ += " /DecodeParms " + params;
    inlineText_ += " /Length " + QByteArray::number(data.size()) + " >>\nstream\n";
    inlineText_.append(data.data(), data.size());
    inlineText_ += "\nendstream\n";
    const char* p = inlineText_.constData();
    if (!Parse(p, inlineText_.constData() + inlineText_.size(), false))
        throw NORVELK_LOCATION_ERROR_TEXT(QStringLiteral(" - inline image"));
    inlineImage = true;
    parse(dict, colorSpaces, false);
}

void TPdfXObjectImage::parse(QByteArrayView dict, TPdfListCs* colorSpaces, bool softMask) {
    isSoftMask = softMask;
    jpx = false;
    for (int i = 0; i < FilterCount; ++i)
        if (Filters[i] == "JPXDecode")
            jpx = true;

    width = readDimension(Doc, dict, "Width", "W");
    height = readDimension(Doc, dict, "Height", "H");

    QByteArray v;
    imageMask = lookupEither(dict, "ImageMask", "IM", v) && TrimPdfSpace(v) == "true";
    decodeInverted = false;
    decodeCount = 0;
    if (lookupEither(dict, "Decode", "D", v)) {
        v = ResolveValue(Doc, v);
        double d[2 * 4] = {};
        if (imageMask) {
            if (ReadNumbers(v, d, 2))
                decodeInverted = d[1] < d[0];
        } else {
            // As many pairs as the array holds, up to four components; checked against the
            // space's component count when the samples are read.
            int pairs = 4;
            while (pairs > 0 && !ReadNumbers(v, d, 2 * pairs))
                --pairs;
            decodeCount = pairs;
            for (int i = 0; i < 2 * pairs; ++i)
                decodeRange[i] = float(d[i]);
        }
    }

    colorSpaceName.clear();
    colorSpace = nullptr;
    ownedColorSpace.reset();
    if (lookupEither(dict, "ColorSpace", "CS", v)) {
        colorSpaceName =
            inlineImage ? expandColorSpaceAbbreviations(TrimPdfSpace(v)) : TrimPdfSpace(v).toByteArray();
    } else if (imageMask) {
        colorSpaceName = "DeviceGray";
    } else if (!jpx) {
        throw NORVELK_LOCATION_ERROR_TEXT(QStringLiteral(" - image without ColorSpace"));
    }
    if (!imageMask && !jpx && !colorSpaceName.isEmpty()) {
        const QByteArrayView name = plainName(colorSpaceName);
        if (colorSpaces && !name.isEmpty()) {
            const int index = colorSpaces->indexOf(name);
            if (index >= 0)
                colorSpace = colorSpaces->at(index);
        }
        if (!colorSpace) {
            ownedColorSpace = createColorSpace(Doc, QByteArray(), colorSpaceName);
            if (!ownedColorSpace)
                throw NORVELK_LOCATION_ERROR_TEXT(QStringLiteral(" - image ColorSpace"));
            colorSpace = ownedColorSpace.get();
        }
    }

    bitsPerComponent = 0;
    if (imageMask) {
        bitsPerComponent = 1;
    } else if (lookupEither(dict, "BitsPerComponent", "BPC", v)) {
        bitsPerComponent = readWholeNumber(Doc, v);
    } else if (FilterCount > 0) {
        const QByteArray& first = Filters[0];
        if (filterIs(first, "CCITTFaxDecode", "CCF") || filterIs(first, "JBIG2Decode", {}))
            bitsPerComponent = 1;
        else if (filterIs(first, "RunLengthDecode", "RL") || filterIs(first, "DCTDecode", "DCT"))
            bitsPerComponent = 8;
    }
    // An image whose samples cannot be read (no size, or a depth other than 1, 2, 4, 8 or 16; a
    // JPX image's depth comes from its decoder) is not drawn: the page and the rest of the work
    // read on without it.
    drawable = width > 0 && height > 0 &&
               (jpx || bitsPerComponent == 1 || bitsPerComponent == 2 || bitsPerComponent == 4 ||
                bitsPerComponent == 8 || bitsPerComponent == 16);

    sMask.reset();
    matteCount = 0;
    if (!softMask && DictLookup(dict, "SMask", v)) {
        int32_t number = 0, generation = 0;
        if (!ParseReference(TrimPdfSpace(v), number, generation))
            throw NORVELK_LOCATION_ERROR_TEXT(QStringLiteral(" - image SMask"));
        auto mask = std::make_unique<TPdfXObjectImage>(Doc);
        mask->isSoftMask = true;
        if (!mask->LoadRef(number, generation, false))
            throw NORVELK_LOCATION_ERROR_TEXT(QStringLiteral(" - image SMask"));
        QByteArray matteText;
        if (mask->Lookup("Matte", matteText)) {
            matteText = ResolveValue(Doc, matteText);
            double m[kMaxMatteValues] = {};
            int count = kMaxMatteValues;
            while (count > 0 && !ReadNumbers(matteText, m, count))
                --count;
            matteCount = count;
            for (int i = 0; i < count; ++i)
                matte[i] = float(m[i]);
        }
        drawable = drawable && mask->drawable;
        sMask = std::move(mask);
    }
}

QByteArrayView TPdfXObjectImage::decode() {
    const char* data = GetData();
    const int32_t length = GetDataLength();
    if (jpx && !jpxTaken_) {
        for (int i = 0; i < FilterCount; ++i) {
            if (Filters[i] != "JPXDecode")
                continue;
            const PDF_DECODE_PARAMS& params = DecodeParams[i];
            const char* name = params.scratch;
            const size_t nameLength = ::strnlen(name, sizeof params.scratch);
            bitsPerComponent = params.BitsPerComponent;
            if (nameLength > 0) {
                colorSpaceName = QByteArray(name, qsizetype(nameLength));
                ownedColorSpace = createColorSpace(Doc, QByteArray(), colorSpaceName);
                colorSpace = ownedColorSpace.get();
            } else if (!colorSpace && !colorSpaceName.isEmpty()) {
                // The decoder could not name the space; the dictionary's, when it has one, is the
                // writer's word for it.
                ownedColorSpace = createColorSpace(Doc, QByteArray(), colorSpaceName);
                colorSpace = ownedColorSpace.get();
            }
        }
        if (!imageMask && !colorSpace)
            throw NORVELK_LOCATION_ERROR_TEXT(QStringLiteral(" - JPX image without a colour space"));
        if (bitsPerComponent != 1 && bitsPerComponent != 2 && bitsPerComponent != 4 &&
            bitsPerComponent != 8 && bitsPerComponent != 16)
            throw NORVELK_LOCATION_ERROR_TEXT(QStringLiteral(" - JPX image depth"));
        jpxTaken_ = true;
    }
    if (!data || length <= 0)
        return {};
    return QByteArrayView(data, length);
}

// ---------------------------------------------------------------------------------------------
// Lists

TPdfListXObject::TPdfListXObject(TPdfDocument* doc) : doc(doc) {}

TPdfListXObject::~TPdfListXObject() = default;

TPdfXObject* TPdfListXObject::at(int index) const {
    if (index < 0 || index >= count())
        return nullptr;
    return items_[size_t(index)].get();
}

TPdfXObject* TPdfListXObject::find(QByteArrayView name) const {
    for (const auto& item : items_)
        if (item->name == name)
            return item.get();
    return nullptr;
}

void TPdfListXObject::loadResources(QByteArrayView resources) {
    // "null" or a stray value under "XObject" holds no XObjects.
    ForEachResource(doc, resources, "XObject", [&](QByteArrayView name, const PDF_ELEMENT& value) {
        if (value.Kind != PDF_ELEMENT_KIND::Reference)
            throw NORVELK_LOCATION_ERROR_TEXT(QStringLiteral(" - XObject is no reference"));
        findOrLoad(name, value.RefNumber, value.RefGeneration);
    });
}

TPdfXObject* TPdfListXObject::findOrLoad(QByteArrayView name, int32_t number, int32_t generation) {
    if (TPdfXObject* listed = find(name))
        return listed;
    if (count() >= kMaxXObjectsPerList)
        throw NORVELK_LOCATION_ERROR_TEXT(QStringLiteral(" - too many XObjects"));
    TPdfObject probe(doc);
    QByteArray subtype;
    if (!probe.LoadRef(number, generation, true) || !probe.Lookup("Subtype", subtype))
        throw NORVELK_LOCATION_ERROR_TEXT(QStringLiteral(" - XObject Subtype"));
    subtype = TrimPdfSpace(subtype).toByteArray();
    if (subtype.startsWith('/'))
        subtype.remove(0, 1);
    std::shared_ptr<TPdfXObject> item;
    if (subtype == "Image")
        item = std::make_shared<TPdfXObjectImage>(doc);
    else if (subtype == "Form")
        item = std::make_shared<TPdfXObjectForm>(doc);
    else
        throw NORVELK_LOCATION_ERROR_TEXT(QStringLiteral(" - XObject Subtype ") +
                                          QString::fromLatin1(subtype));
    if (!item->LoadRef(number, generation, false))
        throw NORVELK_LOCATION_ERROR_TEXT(QStringLiteral(" - XObject"));
    item->name = name.toByteArray();
    items_.push_back(std::move(item));
    return items_.back().get();
}

} // namespace norvelk::pdf
