// Colour spaces of PDF content: the current colour of one space and its conversion to RGB and grey.
//
// The reader needs colour for two things only: the RGB colour of text and graphics, which the
// content interpreter keeps for the colour checks, and a grey level of image samples, which the
// page data samples under text to find its background. The model is deliberately small: CIE-based
// spaces scale their XYZ values by the white point, ICC profiles and tint transforms are never
// evaluated (the reader has no function evaluator), ICCBased stands for the device space its
// component count names, and a Separation or DeviceN is approximated from its tints.
//
// Spaces are built from raw object text by createColorSpace and kept, per set of resources, in a
// TPdfListCs that the operators "CS"/"cs" search by resource name.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace norvelk::pdf {

class TPdfDocument;
class TPdfObject;

// The colour record of the graphics state: red, green, blue and alpha bytes.
struct PDF_COLOR {
    uint8_t R = 0;
    uint8_t G = 0;
    uint8_t B = 0;
    uint8_t A = 255;
    bool operator==(const PDF_COLOR&) const = default;
};

// Components a colour holds: a DeviceN space may name up to 32 colorants (the format's own limit
// on colorants); operands a writer gives in excess of the space's count are dropped.
constexpr int kMaxColorComponents = 32;
// Colorants of a DeviceN space: the limit the format sets for them, so that every tint of a valid
// space has its component.
constexpr int kMaxDeviceNColorants = kMaxColorComponents;
using COLOR_COMPONENTS = std::array<float, kMaxColorComponents>;

// How many spaces may stand inside one another. The deepest chain the format allows is four: a
// Pattern over an Indexed over a Separation or DeviceN whose alternate is an ICCBased space. Twice that
// leaves room for writers that bend the rules, and a space that names itself through a reference
// ("10 0 obj [/Indexed 10 0 R ...]") fails after a few steps instead of recursing without end.
constexpr int kMaxColorSpaceNesting = 8;

// Kind codes.
enum : int32_t {
    CS_DEVICE_GRAY = 1,
    CS_DEVICE_RGB = 2,
    CS_DEVICE_CMYK = 3,
    CS_CAL_GRAY = 4,
    CS_CAL_RGB = 5,
    CS_LAB = 6,
    CS_ICC_BASED = 7,
    CS_INDEXED = 8,
    CS_PATTERN = 9,
    CS_SEPARATION = 10,
    CS_DEVICE_N = 11,
};

// The content interpreter's operand stack: each operand's text as written (a name without its
// "/"), the newest last.
using PdfOperandStack = std::vector<QByteArray>;

// A channel value in 0..1 as a byte: the integer part of x × 255 + 0.5. Values outside 0..1 are
// taken as the nearest end, as the format clamps out-of-range components, so that a stray 1.2 or
// -0.1 in a content stream never wraps round to a colour of the other end.
uint8_t ChannelByte(double x);
// Luma of R, G, B bytes in integer arithmetic: (R × 299 + G × 587 + B × 114) / 1000.
uint8_t LumaOf(int r, int g, int b);

class TPdfColorSpace {
  public:
    virtual ~TPdfColorSpace();
    TPdfColorSpace(const TPdfColorSpace&) = delete;
    TPdfColorSpace& operator=(const TPdfColorSpace&) = delete;

    // Pops `count` numbers from the operand stack into `components`, the last popped becoming
    // component 0, so that the components keep the operands' written order; components past
    // kMaxColorComponents are popped but not stored. Throws a LocationError when the stack holds
    // fewer operands or one of them is no number.
    void readComponents(PdfOperandStack& operands, int count);
    // The colour of the current components, alpha 255.
    PDF_COLOR currentColor() const { return colorOf(components); }
    // The colour and the grey level (0 black .. 255 white) of the given components.
    virtual PDF_COLOR colorOf(const COLOR_COMPONENTS& c) const = 0;
    virtual uint8_t grayOf(const COLOR_COMPONENTS& c) const = 0;
    // Operands that "sc"/"scn" take and samples per pixel of an image in this space.
    virtual int componentCount() const = 0;
    // Turns components that image samples or an Indexed table give, each in 0..1, into the
    // space's own ranges. Only Lab has ranges other than 0..1; the others keep the values.
    virtual void scaleFromUnit(COLOR_COMPONENTS&) const {}
    // "SC", "SCN", "sc", "scn": reads the operands the space takes and gives the new colour.
    virtual PDF_COLOR setFromOperands(PdfOperandStack& operands);

    TPdfDocument* doc = nullptr; // not owned
    int32_t number = 0;          // the space's object; 0 when it was written in place
    int32_t generation = 0;
    QByteArray name; // the resource name it was found under, without "/"
    const int32_t kind;
    COLOR_COMPONENTS components{};

  protected:
    TPdfColorSpace(int32_t kind, TPdfDocument* doc) : doc(doc), kind(kind) {}
};

class TPdfDeviceGray final : public TPdfColorSpace {
  public:
    explicit TPdfDeviceGray(TPdfDocument* doc = nullptr) : TPdfColorSpace(CS_DEVICE_GRAY, doc) {}
    PDF_COLOR colorOf(const COLOR_COMPONENTS& c) const override;
    uint8_t grayOf(const COLOR_COMPONENTS& c) const override;
    int componentCount() const override { return 1; }
};

class TPdfDeviceRGB final : public TPdfColorSpace {
  public:
    explicit TPdfDeviceRGB(TPdfDocument* doc = nullptr) : TPdfColorSpace(CS_DEVICE_RGB, doc) {}
    PDF_COLOR colorOf(const COLOR_COMPONENTS& c) const override;
    uint8_t grayOf(const COLOR_COMPONENTS& c) const override;
    int componentCount() const override { return 3; }
};

class TPdfDeviceCMYK final : public TPdfColorSpace {
  public:
    explicit TPdfDeviceCMYK(TPdfDocument* doc = nullptr) : TPdfColorSpace(CS_DEVICE_CMYK, doc) {}
    PDF_COLOR colorOf(const COLOR_COMPONENTS& c) const override;
    uint8_t grayOf(const COLOR_COMPONENTS& c) const override;
    int componentCount() const override { return 4; }
};

class TPdfCalGray final : public TPdfColorSpace {
  public:
    explicit TPdfCalGray(TPdfDocument* doc = nullptr) : TPdfColorSpace(CS_CAL_GRAY, doc) {}
    PDF_COLOR colorOf(const COLOR_COMPONENTS& c) const override;
    uint8_t grayOf(const COLOR_COMPONENTS& c) const override;
    int componentCount() const override { return 1; }

    float whitePoint[3] = {1, 1, 1};
    float blackPoint[3] = {0, 0, 0};
    float gamma = 1;
};

class TPdfCalRGB final : public TPdfColorSpace {
  public:
    explicit TPdfCalRGB(TPdfDocument* doc = nullptr) : TPdfColorSpace(CS_CAL_RGB, doc) {}
    PDF_COLOR colorOf(const COLOR_COMPONENTS& c) const override;
    uint8_t grayOf(const COLOR_COMPONENTS& c) const override;
    int componentCount() const override { return 3; }

    float whitePoint[3] = {1, 1, 1};
    float blackPoint[3] = {0, 0, 0};
    float gamma[3] = {1, 1, 1};
    // By columns, as the format writes it: XA YA ZA XB YB ZB XC YC ZC.
    float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

class TPdfLab final : public TPdfColorSpace {
  public:
    explicit TPdfLab(TPdfDocument* doc = nullptr) : TPdfColorSpace(CS_LAB, doc) {}
    PDF_COLOR colorOf(const COLOR_COMPONENTS& c) const override;
    uint8_t grayOf(const COLOR_COMPONENTS& c) const override;
    int componentCount() const override { return 3; }
    // L* to 0..100, a* and b* to `range`.
    void scaleFromUnit(COLOR_COMPONENTS& c) const override;

    float whitePoint[3] = {1, 1, 1};
    float blackPoint[3] = {0, 0, 0};
    float range[4] = {-100, 100, -100, 100}; // amin amax bmin bmax
};

class TPdfICCBased final : public TPdfColorSpace {
  public:
    // `n` is 1, 3 or 4; the alternate is the device space of that many components.
    TPdfICCBased(TPdfDocument* doc, int n);
    PDF_COLOR colorOf(const COLOR_COMPONENTS& c) const override { return alternate->colorOf(c); }
    uint8_t grayOf(const COLOR_COMPONENTS& c) const override { return alternate->grayOf(c); }
    int componentCount() const override { return N; }

    int N;
    std::unique_ptr<TPdfColorSpace> alternate;
};

class TPdfIndexed final : public TPdfColorSpace {
  public:
    explicit TPdfIndexed(TPdfDocument* doc = nullptr) : TPdfColorSpace(CS_INDEXED, doc) {}
    // The base's colour and grey of the table entry that component 0 selects. Throws a
    // LocationError when there is no base or the entry begins at or past the table's end.
    PDF_COLOR colorOf(const COLOR_COMPONENTS& c) const override;
    uint8_t grayOf(const COLOR_COMPONENTS& c) const override;
    int componentCount() const override { return 1; }
    // The base's components of the entry that component 0 selects.
    COLOR_COMPONENTS lookupEntry(const COLOR_COMPONENTS& c) const;

    std::unique_ptr<TPdfColorSpace> base;
    int32_t hival = 0; // as written; images clamp their samples to it
    QByteArray lookup;
    int baseComponents = 0;
};

class TPdfPattern final : public TPdfColorSpace {
  public:
    explicit TPdfPattern(TPdfDocument* doc = nullptr) : TPdfColorSpace(CS_PATTERN, doc) {}
    // The underlying space's; black (and grey 0) for a coloured pattern, which has none.
    PDF_COLOR colorOf(const COLOR_COMPONENTS& c) const override;
    uint8_t grayOf(const COLOR_COMPONENTS& c) const override;
    int componentCount() const override { return underlying ? underlying->componentCount() : 0; }
    // The pattern name on top, then the underlying space's components below it.
    PDF_COLOR setFromOperands(PdfOperandStack& operands) override;
    // Pops the name operand into `patternName`.
    void readPatternName(PdfOperandStack& operands);

    QByteArray patternName;
    std::unique_ptr<TPdfColorSpace> underlying;
};

class TPdfSeparation final : public TPdfColorSpace {
  public:
    explicit TPdfSeparation(TPdfDocument* doc = nullptr) : TPdfColorSpace(CS_SEPARATION, doc) {}
    // Grey of the tint (component 0): the alternate's grey of the tint put into its first
    // components, read as ink. The colour is that grey in R, G and B.
    PDF_COLOR colorOf(const COLOR_COMPONENTS& c) const override;
    uint8_t grayOf(const COLOR_COMPONENTS& c) const override;
    int componentCount() const override { return 1; }

    QByteArray colorant; // without "/"
    std::unique_ptr<TPdfColorSpace> alternate;
};

// The tint transform is not evaluated, so each colorant is taken for what its name says: the
// process colorants Cyan, Magenta, Yellow and Black are inks of DeviceCMYK whatever the alternate
// is, "None" paints nothing, and every other (spot) colorant is ink that darkens as a Separation
// over the same alternate does. The colour is the process colour, no lighter in any channel than
// the darkest spot ink.
class TPdfDeviceN final : public TPdfColorSpace {
  public:
    explicit TPdfDeviceN(TPdfDocument* doc = nullptr) : TPdfColorSpace(CS_DEVICE_N, doc) {}
    PDF_COLOR colorOf(const COLOR_COMPONENTS& c) const override;
    uint8_t grayOf(const COLOR_COMPONENTS& c) const override;
    int componentCount() const override { return static_cast<int>(colorants.size()); }

    std::vector<QByteArray> colorants; // without "/", 1 to kMaxDeviceNColorants of them
    std::unique_ptr<TPdfColorSpace> alternate;
};

// A new space from the raw text of a colour-space value ("/DeviceRGB", "DeviceRGB",
// "[/Indexed /DeviceRGB 1 <000000FFFFFF>]", "12 0 R"), or nullptr when the text holds no value.
// Throws a LocationError for a description it cannot read; an unknown family fails with the text
// "CS " and the family's name.
std::unique_ptr<TPdfColorSpace> createColorSpace(TPdfDocument* doc, const QByteArray& name, const char* text,
                                                 const char* end);
inline std::unique_ptr<TPdfColorSpace> createColorSpace(TPdfDocument* doc, const QByteArray& name,
                                                        QByteArrayView text) {
    return createColorSpace(doc, name, text.data(), text.data() + text.size());
}

// The colour spaces of one set of resources, created with DeviceGray, DeviceRGB and DeviceCMYK at
// indexes 0, 1 and 2.
class TPdfListCs {
  public:
    explicit TPdfListCs(TPdfDocument* doc);
    ~TPdfListCs();
    TPdfListCs(const TPdfListCs&) = delete;
    TPdfListCs& operator=(const TPdfListCs&) = delete;

    // Adds every space of the "ColorSpace" entry of a resources dictionary (its text, or a
    // reference to it). Throws a LocationError for an entry that is no colour space (a name, an
    // array or a reference; null names none) and for a "ColorSpace" that is no dictionary.
    void loadResources(QByteArrayView resources);
    // Adds the space made from `value` under `name`, unless a space of that name is listed.
    void add(const QByteArray& name, QByteArrayView value);
    // The first space listed under `name`; a device space or Pattern by its family name is
    // appended when missing. -1 for any other name.
    int indexOf(QByteArrayView name);
    // Destroys all spaces, the device spaces included.
    void clear();

    int count() const { return static_cast<int>(spaces_.size()); }
    // nullptr when `index` is outside the list.
    TPdfColorSpace* at(int index) const;

  private:
    void append(std::unique_ptr<TPdfColorSpace> space);

    TPdfDocument* doc_; // not owned
    std::vector<std::unique_ptr<TPdfColorSpace>> spaces_;
    // The first index of each name: a resource dictionary of many thousand entries (and pages
    // that each load it again) must not cost a search of the list for every entry.
    QHash<QByteArray, int> byName_;
};

} // namespace norvelk::pdf
