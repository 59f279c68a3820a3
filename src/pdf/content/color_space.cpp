#include "pdf/content/color_space.h"

#include "pdf/fonts/value_reader.h"
#include "pdf/syntax/lexer.h"
#include "pdf/syntax/pdf_document.h"
#include "pdf/syntax/pdf_object.h"
#include "records/errors.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace norvelk::pdf {

namespace {

// Numbers of object text are read as doubles; a component or parameter is a float, and a value
// beyond its range would not convert.
float toFloat(double v) {
    return static_cast<float>(std::clamp(v, -double(FLT_MAX), double(FLT_MAX)));
}

// The text of one value at the cursor, which moves past it: a name with its "/", a bare word, a
// number, a reference "n g R", a string, an array or a dictionary. Empty at the end of the text
// and at a closing delimiter (the end of the value that holds it). A string or container that does
// not close is a malformed description.
QByteArrayView nextValue(const char*& p, const char* end) {
    SkipSpacesAndComments(p, end);
    if (p >= end)
        return {};
    const char* start = p;
    const char c = *p;
    bool closed = true;
    if (c == '/') {
        ++p;
        while (p < end && !IsTokenEnd(*p))
            ++p;
    } else if (c == '[') {
        closed = SkipArray(p, end);
    } else if (c == '<') {
        closed = p + 1 < end && p[1] == '<' ? SkipDictionary(p, end) : SkipHexString(p, end);
    } else if (c == '(') {
        closed = SkipLiteralString(p, end);
    } else if (IsTokenEnd(c)) {
        return {};
    } else {
        while (p < end && !IsTokenEnd(*p))
            ++p;
        // A number followed by a second one and "R" is one value, the reference.
        const char* q = p;
        if (IsDigit(c) && SkipSpaces(q, end) && IsDigit(*q)) {
            while (q < end && IsDigit(*q))
                ++q;
            int32_t number = 0, generation = 0;
            if (SkipSpaces(q, end) && *q == 'R' && (q + 1 == end || IsTokenEnd(q[1])) &&
                ParseReference(QByteArrayView(start, q + 1 - start), number, generation))
                p = q + 1;
        }
    }
    if (!closed)
        throw NORVELK_LOCATION_ERROR();
    return QByteArrayView(start, p - start);
}

// The text of the object that a reference names.
QByteArray referencedText(TPdfDocument* doc, int32_t number, int32_t generation) {
    TPdfObject target(doc);
    if (!target.LoadRef(number, generation, true))
        throw NORVELK_LOCATION_ERROR();
    return target.GetText();
}

// A value's text, or that of the object it names when it is a reference.
QByteArray resolvedValue(TPdfDocument* doc, QByteArrayView value) {
    int32_t number = 0, generation = 0;
    if (ParseReference(value, number, generation))
        return referencedText(doc, number, generation);
    return TrimPdfSpace(value).toByteArray();
}

// "[ n1 n2 ..." with `count` numbers after the bracket; numbers after those are not looked at.
bool readNumberArray(QByteArrayView text, float* out, int count) {
    const char* p = text.data();
    const char* end = p + text.size();
    if (!SkipSpacesAndComments(p, end) || *p != '[')
        return false;
    ++p;
    for (int i = 0; i < count; ++i) {
        double v = 0;
        SkipSpacesAndComments(p, end);
        if (!ReadReal(p, end, v))
            return false;
        out[i] = toFloat(v);
    }
    return true;
}

bool readNumber(QByteArrayView text, float& out) {
    const char* p = text.data();
    const char* end = p + text.size();
    double v = 0;
    SkipSpacesAndComments(p, end);
    if (!ReadReal(p, end, v))
        return false;
    out = toFloat(v);
    return true;
}

// A parameter of a CIE-based space's dictionary. An absent entry keeps its default; a present
// one must read completely.
void readCieParameter(TPdfDocument* doc, QByteArrayView dict, QByteArrayView key, float* out, int count) {
    QByteArray value;
    if (!DictLookup(dict, key, value))
        return;
    value = resolvedValue(doc, value);
    const bool ok =
        count == 1 && !value.startsWith('[') ? readNumber(value, out[0]) : readNumberArray(value, out, count);
    if (!ok)
        throw NORVELK_LOCATION_ERROR();
}

// The dictionary after "CalGray", "CalRGB" or "Lab". Writers put it in place; one kept as an
// object of its own is as valid and is read the same.
QByteArray cieDictionary(TPdfDocument* doc, const char*& p, const char* end) {
    QByteArray dict = resolvedValue(doc, nextValue(p, end));
    if (!dict.startsWith("<<"))
        throw NORVELK_LOCATION_ERROR();
    return dict;
}

template <typename Space> void readWhiteAndBlack(TPdfDocument* doc, QByteArrayView dict, Space& space) {
    readCieParameter(doc, dict, "WhitePoint", space.whitePoint, 3);
    readCieParameter(doc, dict, "BlackPoint", space.blackPoint, 3);
}

// x to the power g; nothing below 0, where a fractional power has no value.
double gammaPower(double x, double g) {
    return x > 0 ? std::pow(x, g) : 0.0;
}

// X, Y and Z kept between the black and the white point, each then as a share of the white point.
PDF_COLOR colorOfXyz(const double xyz[3], const float white[3], const float black[3]) {
    uint8_t rgb[3];
    for (int i = 0; i < 3; ++i) {
        const double v = std::max(std::min(xyz[i], double(white[i])), double(black[i]));
        rgb[i] = ChannelByte(v / white[i]);
    }
    return PDF_COLOR{rgb[0], rgb[1], rgb[2], 255};
}

uint8_t lumaOf(const PDF_COLOR& c) {
    return LumaOf(c.R, c.G, c.B);
}

// The inverse of the L*a*b* companding function.
double labInverse(double x) {
    constexpr double kEdge = 6.0 / 29.0;
    return x >= kEdge ? x * x * x : (x - 4.0 / 29.0) * (108.0 / 841.0);
}

std::unique_ptr<TPdfColorSpace> iccBased(TPdfDocument* doc, const char*& p, const char* end) {
    const QByteArrayView stream = nextValue(p, end);
    if (stream.isEmpty())
        throw NORVELK_LOCATION_ERROR();
    // The stream's dictionary alone: the profile is never read.
    QByteArray dict = resolvedValue(doc, stream);
    QByteArray value;
    if (!DictLookup(dict, "N", value))
        throw NORVELK_LOCATION_ERROR();
    value = resolvedValue(doc, value);
    const char* q = value.constData();
    int32_t n = 0;
    if (!ReadInteger(q, q + value.size(), n) || (n != 1 && n != 3 && n != 4))
        throw NORVELK_LOCATION_ERROR();
    return std::make_unique<TPdfICCBased>(doc, n);
}

// An Indexed space's table: a stream (its decoded bytes), a literal string or a hexadecimal string.
QByteArray indexedTable(TPdfDocument* doc, QByteArrayView value) {
    QByteArray table;
    int32_t number = 0, generation = 0;
    if (ParseReference(value, number, generation)) {
        TPdfObject target(doc);
        if (!target.LoadRef(number, generation, false))
            throw NORVELK_LOCATION_ERROR();
        if (target.IsStream()) {
            const char* data = target.GetData();
            if (target.Stream) // decoded: the bytes are taken over, not copied
                return std::move(*target.Stream);
            return data ? QByteArray(data, target.GetDataLength()) : QByteArray();
        }
        // The table may as well be a string kept as an object of its own.
        if (target.Kind != OBJ_STRING)
            throw NORVELK_LOCATION_ERROR();
        return indexedTable(doc, target.Text());
    }
    if (value.startsWith('(')) {
        UnescapeToBuffer(value.data() + 1, value.data() + value.size() - 1, table);
    } else if (value.startsWith('<')) {
        const char* q = value.data();
        table.resize(value.size() / 2);
        const int written =
            HexToBytes(q, value.data() + value.size(), reinterpret_cast<uint8_t*>(table.data()),
                       static_cast<int>(table.size()));
        table.truncate(written);
    }
    // Anything else leaves the table empty, which fails when a colour is looked up in it.
    return table;
}

// A DeviceN space's array of colorant names, each without its "/": at least one and at most
// kMaxDeviceNColorants, names only.
std::vector<QByteArray> colorantNames(QByteArrayView array) {
    const char* p = array.data();
    const char* end = p + array.size();
    if (!SkipSpacesAndComments(p, end) || *p != '[')
        throw NORVELK_LOCATION_ERROR();
    ++p;
    std::vector<QByteArray> names;
    for (;;) {
        if (!SkipSpacesAndComments(p, end))
            throw NORVELK_LOCATION_ERROR(); // the array does not close
        if (*p == ']')
            break;
        const QByteArrayView value = nextValue(p, end);
        if (!value.startsWith('/') || names.size() >= size_t(kMaxDeviceNColorants))
            throw NORVELK_LOCATION_ERROR();
        names.push_back(value.sliced(1).toByteArray());
    }
    if (names.empty())
        throw NORVELK_LOCATION_ERROR();
    return names;
}

// The grey a tint of spot ink gives over an alternate space: the tint put into the alternate's
// first components and read as ink. Put into a gray or RGB alternate it reads as light, so its
// grey is turned round; CMYK components are ink already and give the grey as they are (turned
// round, a full tint of a "Black" separation over DeviceCMYK would come out white).
uint8_t inkGrey(const TPdfColorSpace& alternate, float tint) {
    COLOR_COMPONENTS c{};
    c[0] = tint;
    const int n = alternate.componentCount();
    if (n > 1)
        c[1] = c[2] = c[3] = tint;
    const uint8_t g = alternate.grayOf(c);
    return n == 4 ? g : static_cast<uint8_t>(255 - g);
}

// The DeviceCMYK component a process colorant stands for; -1 for "None", -2 for a spot colorant.
int processComponent(const QByteArray& colorant) {
    if (colorant == "Cyan")
        return 0;
    if (colorant == "Magenta")
        return 1;
    if (colorant == "Yellow")
        return 2;
    if (colorant == "Black")
        return 3;
    return colorant == "None" ? -1 : -2;
}

std::unique_ptr<TPdfColorSpace> build(TPdfDocument* doc, const QByteArray& name, const char* p,
                                      const char* end, int depth);

std::unique_ptr<TPdfColorSpace> buildNested(TPdfDocument* doc, QByteArrayView text, int depth) {
    return build(doc, {}, text.data(), text.data() + text.size(), depth + 1);
}

std::unique_ptr<TPdfColorSpace> build(TPdfDocument* doc, const QByteArray& name, const char* p,
                                      const char* end, int depth) {
    if (depth > kMaxColorSpaceNesting)
        throw NORVELK_LOCATION_ERROR();

    int32_t number = 0, generation = 0;
    QByteArray referenced; // keeps the text of a referenced object while it is read
    {
        const char* q = p;
        if (ParseReference(nextValue(q, end), number, generation)) {
            referenced = referencedText(doc, number, generation);
            p = referenced.constData();
            end = p + referenced.size();
        }
    }
    while (p < end && IsTokenEnd(*p))
        ++p;
    const char* word = p;
    while (p < end && !IsTokenEnd(*p))
        ++p;
    const QByteArrayView family(word, p - word);
    if (family.isEmpty())
        return nullptr;

    std::unique_ptr<TPdfColorSpace> space;
    if (family == "DeviceGray") {
        space = std::make_unique<TPdfDeviceGray>(doc);
    } else if (family == "DeviceRGB") {
        space = std::make_unique<TPdfDeviceRGB>(doc);
    } else if (family == "DeviceCMYK") {
        space = std::make_unique<TPdfDeviceCMYK>(doc);
    } else if (family == "CalGray") {
        auto cal = std::make_unique<TPdfCalGray>(doc);
        const QByteArray dict = cieDictionary(doc, p, end);
        readWhiteAndBlack(doc, dict, *cal);
        readCieParameter(doc, dict, "Gamma", &cal->gamma, 1);
        space = std::move(cal);
    } else if (family == "CalRGB") {
        auto cal = std::make_unique<TPdfCalRGB>(doc);
        const QByteArray dict = cieDictionary(doc, p, end);
        readWhiteAndBlack(doc, dict, *cal);
        readCieParameter(doc, dict, "Gamma", cal->gamma, 3);
        readCieParameter(doc, dict, "Matrix", cal->matrix, 9);
        space = std::move(cal);
    } else if (family == "Lab") {
        auto lab = std::make_unique<TPdfLab>(doc);
        const QByteArray dict = cieDictionary(doc, p, end);
        readWhiteAndBlack(doc, dict, *lab);
        readCieParameter(doc, dict, "Range", lab->range, 4);
        space = std::move(lab);
    } else if (family == "ICCBased") {
        space = iccBased(doc, p, end);
    } else if (family == "Indexed") {
        auto indexed = std::make_unique<TPdfIndexed>(doc);
        const QByteArrayView base = nextValue(p, end);
        indexed->base = buildNested(doc, base, depth);
        indexed->baseComponents = indexed->base ? indexed->base->componentCount() : 0;
        SkipSpacesAndComments(p, end);
        if (!ReadInteger(p, end, indexed->hival))
            throw NORVELK_LOCATION_ERROR();
        indexed->lookup = indexedTable(doc, nextValue(p, end));
        space = std::move(indexed);
    } else if (family == "Pattern") {
        auto pattern = std::make_unique<TPdfPattern>(doc);
        const QByteArrayView underlying = nextValue(p, end);
        if (!underlying.isEmpty())
            pattern->underlying = buildNested(doc, underlying, depth);
        space = std::move(pattern);
    } else if (family == "Separation") {
        auto separation = std::make_unique<TPdfSeparation>(doc);
        QByteArrayView colorant = nextValue(p, end);
        if (colorant.startsWith('/'))
            colorant = colorant.sliced(1);
        separation->colorant = colorant.toByteArray();
        separation->alternate = buildNested(doc, nextValue(p, end), depth);
        // Every colour of the space is drawn from the alternate.
        if (!separation->alternate)
            throw NORVELK_LOCATION_ERROR();
        space = std::move(separation);
    } else if (family == "DeviceN") {
        auto deviceN = std::make_unique<TPdfDeviceN>(doc);
        deviceN->colorants = colorantNames(resolvedValue(doc, nextValue(p, end)));
        deviceN->alternate = buildNested(doc, nextValue(p, end), depth);
        // The tint transform and the attributes dictionary that may follow are not read.
        if (!deviceN->alternate)
            throw NORVELK_LOCATION_ERROR();
        space = std::move(deviceN);
    } else {
        throw NORVELK_LOCATION_ERROR_TEXT(QStringLiteral(" - CS ") + QString::fromLatin1(family));
    }
    space->name = name;
    space->number = number;
    space->generation = generation;
    return space;
}

} // namespace

uint8_t ChannelByte(double x) {
    if (!(x > 0)) // NaN too: a power or a quotient without a value paints nothing
        return 0;
    if (x >= 1)
        return 255;
    return static_cast<uint8_t>(x * 255 + 0.5);
}

uint8_t LumaOf(int r, int g, int b) {
    return static_cast<uint8_t>((r * 299 + g * 587 + b * 114) / 1000);
}

// ---- the base -------------------------------------------------------------------------------

TPdfColorSpace::~TPdfColorSpace() = default;

void TPdfColorSpace::readComponents(PdfOperandStack& operands, int count) {
    count = std::max(count, 0);
    if (operands.size() < static_cast<size_t>(count))
        throw NORVELK_LOCATION_ERROR();
    for (int i = count - 1; i >= 0; --i) {
        const QByteArray& operand = operands.back();
        const char* q = operand.constData();
        double v = 0;
        if (!ReadReal(q, q + operand.size(), v))
            throw NORVELK_LOCATION_ERROR();
        if (i < kMaxColorComponents)
            components[static_cast<size_t>(i)] = toFloat(v);
        operands.pop_back();
    }
}

PDF_COLOR TPdfColorSpace::setFromOperands(PdfOperandStack& operands) {
    readComponents(operands, componentCount());
    return currentColor();
}

// ---- device spaces ----------------------------------------------------------------------------

PDF_COLOR TPdfDeviceGray::colorOf(const COLOR_COMPONENTS& c) const {
    const uint8_t g = ChannelByte(c[0]);
    return PDF_COLOR{g, g, g, 255};
}

uint8_t TPdfDeviceGray::grayOf(const COLOR_COMPONENTS& c) const {
    return ChannelByte(c[0]);
}

PDF_COLOR TPdfDeviceRGB::colorOf(const COLOR_COMPONENTS& c) const {
    return PDF_COLOR{ChannelByte(c[0]), ChannelByte(c[1]), ChannelByte(c[2]), 255};
}

uint8_t TPdfDeviceRGB::grayOf(const COLOR_COMPONENTS& c) const {
    return lumaOf(colorOf(c));
}

PDF_COLOR TPdfDeviceCMYK::colorOf(const COLOR_COMPONENTS& c) const {
    const double k = c[3];
    auto channel = [k](double ink) { return ChannelByte(1.0 - std::min(1.0, ink + k)); };
    return PDF_COLOR{channel(c[0]), channel(c[1]), channel(c[2]), 255};
}

uint8_t TPdfDeviceCMYK::grayOf(const COLOR_COMPONENTS& c) const {
    return lumaOf(colorOf(c));
}

// ---- CIE-based spaces -------------------------------------------------------------------------

PDF_COLOR TPdfCalGray::colorOf(const COLOR_COMPONENTS& c) const {
    const double t = gammaPower(c[0], gamma);
    const double xyz[3] = {whitePoint[0] * t, whitePoint[1] * t, whitePoint[2] * t};
    return colorOfXyz(xyz, whitePoint, blackPoint);
}

uint8_t TPdfCalGray::grayOf(const COLOR_COMPONENTS& c) const {
    return colorOf(c).R;
}

PDF_COLOR TPdfCalRGB::colorOf(const COLOR_COMPONENTS& c) const {
    const double abc[3] = {gammaPower(c[0], gamma[0]), gammaPower(c[1], gamma[1]),
                           gammaPower(c[2], gamma[2])};
    double xyz[3];
    for (int i = 0; i < 3; ++i)
        xyz[i] = matrix[i] * abc[0] + matrix[3 + i] * abc[1] + matrix[6 + i] * abc[2];
    return colorOfXyz(xyz, whitePoint, blackPoint);
}

uint8_t TPdfCalRGB::grayOf(const COLOR_COMPONENTS& c) const {
    return lumaOf(colorOf(c));
}

PDF_COLOR TPdfLab::colorOf(const COLOR_COMPONENTS& c) const {
    const double fy = (double(c[0]) + 16.0) / 116.0;
    const double xyz[3] = {labInverse(fy + c[1] / 500.0) * whitePoint[0], labInverse(fy) * whitePoint[1],
                           labInverse(fy - c[2] / 200.0) * whitePoint[2]};
    return colorOfXyz(xyz, whitePoint, blackPoint);
}

uint8_t TPdfLab::grayOf(const COLOR_COMPONENTS& c) const {
    return lumaOf(colorOf(c));
}

void TPdfLab::scaleFromUnit(COLOR_COMPONENTS& c) const {
    c[0] = c[0] * 100.0f;
    c[1] = range[0] + c[1] * (range[1] - range[0]);
    c[2] = range[2] + c[2] * (range[3] - range[2]);
}

// ---- special spaces ---------------------------------------------------------------------------

TPdfICCBased::TPdfICCBased(TPdfDocument* doc, int n) : TPdfColorSpace(CS_ICC_BASED, doc), N(n) {
    if (n == 1)
        alternate = std::make_unique<TPdfDeviceGray>(doc);
    else if (n == 4)
        alternate = std::make_unique<TPdfDeviceCMYK>(doc);
    else
        alternate = std::make_unique<TPdfDeviceRGB>(doc);
}

COLOR_COMPONENTS TPdfIndexed::lookupEntry(const COLOR_COMPONENTS& c) const {
    if (!base)
        throw NORVELK_LOCATION_ERROR();
    // The index is taken in double and checked before it becomes an offset, so that a component of
    // 1e30 fails like any index past the table instead of overflowing. A negative index is taken as
    // 0, as the format clamps indexes into the table.
    double index = std::trunc(double(c[0]) + 0.5);
    if (!(index > 0))
        index = 0;
    const double offset = index * baseComponents;
    if (offset >= double(lookup.size()))
        throw NORVELK_LOCATION_ERROR();
    // An entry cut short by the table's end reads as zeros where its bytes are missing.
    const auto first = static_cast<qsizetype>(offset);
    COLOR_COMPONENTS entry{};
    const int n = std::min(baseComponents, kMaxColorComponents);
    for (int j = 0; j < n && first + j < lookup.size(); ++j)
        entry[static_cast<size_t>(j)] = static_cast<uint8_t>(lookup[first + j]) / 255.0f;
    base->scaleFromUnit(entry);
    return entry;
}

PDF_COLOR TPdfIndexed::colorOf(const COLOR_COMPONENTS& c) const {
    const COLOR_COMPONENTS entry = lookupEntry(c); // fails without a base
    return base->colorOf(entry);
}

uint8_t TPdfIndexed::grayOf(const COLOR_COMPONENTS& c) const {
    const COLOR_COMPONENTS entry = lookupEntry(c); // fails without a base
    return base->grayOf(entry);
}

PDF_COLOR TPdfPattern::colorOf(const COLOR_COMPONENTS& c) const {
    return underlying ? underlying->colorOf(c) : PDF_COLOR{};
}

uint8_t TPdfPattern::grayOf(const COLOR_COMPONENTS& c) const {
    return underlying ? underlying->grayOf(c) : 0;
}

void TPdfPattern::readPatternName(PdfOperandStack& operands) {
    if (operands.empty())
        throw NORVELK_LOCATION_ERROR();
    QByteArrayView operand = operands.back();
    if (operand.startsWith('/'))
        operand = operand.sliced(1);
    patternName = operand.toByteArray();
    operands.pop_back();
}

PDF_COLOR TPdfPattern::setFromOperands(PdfOperandStack& operands) {
    readPatternName(operands);
    readComponents(operands, componentCount());
    return currentColor();
}

uint8_t TPdfSeparation::grayOf(const COLOR_COMPONENTS& c) const {
    return inkGrey(*alternate, c[0]);
}

PDF_COLOR TPdfSeparation::colorOf(const COLOR_COMPONENTS& c) const {
    const uint8_t g = grayOf(c);
    return PDF_COLOR{g, g, g, 255};
}

PDF_COLOR TPdfDeviceN::colorOf(const COLOR_COMPONENTS& c) const {
    COLOR_COMPONENTS cmyk{};
    uint8_t spot = 255;
    const size_t n = std::min(colorants.size(), size_t(kMaxColorComponents));
    for (size_t i = 0; i < n; ++i) {
        const int k = processComponent(colorants[i]);
        if (k >= 0)
            cmyk[size_t(k)] = std::max(cmyk[size_t(k)], c[i]);
        else if (k == -2)
            spot = std::min(spot, inkGrey(*alternate, c[i]));
    }
    const PDF_COLOR process = TPdfDeviceCMYK().colorOf(cmyk);
    return PDF_COLOR{std::min(process.R, spot), std::min(process.G, spot), std::min(process.B, spot), 255};
}

uint8_t TPdfDeviceN::grayOf(const COLOR_COMPONENTS& c) const {
    return lumaOf(colorOf(c));
}

// ---- factory and list -------------------------------------------------------------------------

std::unique_ptr<TPdfColorSpace> createColorSpace(TPdfDocument* doc, const QByteArray& name, const char* text,
                                                 const char* end) {
    return build(doc, name, text, end, 0);
}

TPdfListCs::TPdfListCs(TPdfDocument* doc) : doc_(doc) {
    indexOf("DeviceGray");
    indexOf("DeviceRGB");
    indexOf("DeviceCMYK");
}

TPdfListCs::~TPdfListCs() = default;

void TPdfListCs::loadResources(QByteArrayView resources) {
    const bool dictionary =
        ForEachResource(doc_, resources, "ColorSpace", [&](QByteArrayView key, const PDF_ELEMENT& value) {
            // A name value is a family without parameters; the factory refuses one it does not know.
            if (value.Kind == PDF_ELEMENT_KIND::Array || value.Kind == PDF_ELEMENT_KIND::Name ||
                value.Kind == PDF_ELEMENT_KIND::Reference)
                add(key.toByteArray(), value.Text);
            else if (value.Kind != PDF_ELEMENT_KIND::Other || value.Text != "null")
                throw NORVELK_LOCATION_ERROR();
        });
    // Unlike fonts and XObjects, the spaces of a page decide what its colours are: a "ColorSpace"
    // that cannot be read fails the page rather than leaving its colours unknown.
    if (!dictionary)
        throw NORVELK_LOCATION_ERROR();
}

void TPdfListCs::append(std::unique_ptr<TPdfColorSpace> space) {
    if (!byName_.contains(space->name)) // the first space of a name is the one found
        byName_.insert(space->name, count());
    spaces_.push_back(std::move(space));
}

void TPdfListCs::add(const QByteArray& name, QByteArrayView value) {
    if (byName_.contains(name))
        return;
    if (auto space = createColorSpace(doc_, name, value))
        append(std::move(space));
}

int TPdfListCs::indexOf(QByteArrayView name) {
    const auto found = byName_.constFind(name.toByteArray());
    if (found != byName_.constEnd())
        return found.value();
    std::unique_ptr<TPdfColorSpace> space;
    if (name == "DeviceGray")
        space = std::make_unique<TPdfDeviceGray>(doc_);
    else if (name == "DeviceRGB")
        space = std::make_unique<TPdfDeviceRGB>(doc_);
    else if (name == "DeviceCMYK")
        space = std::make_unique<TPdfDeviceCMYK>(doc_);
    else if (name == "Pattern")
        space = std::make_unique<TPdfPattern>(doc_);
    else
        return -1;
    space->name = name.toByteArray();
    append(std::move(space));
    return count() - 1;
}

void TPdfListCs::clear() {
    spaces_.clear();
    byName_.clear();
}

TPdfColorSpace* TPdfListCs::at(int index) const {
    return index >= 0 && index < count() ? spaces_[static_cast<size_t>(index)].get() : nullptr;
}

} // namespace norvelk::pdf
