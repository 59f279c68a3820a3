// Colour spaces: each family's colour and grey at its corners, the Indexed table's bounds, the
// descriptions that must fail, operands taken from the interpreter's stack, the list's lookups,
// spaces and resources read through references in a document, and the corpus's page resources.
#include "pdf/content/color_space.h"
#include "pdf/syntax/hosted_document.h"
#include "pdf/syntax/pdf_document.h"
#include "pdf/syntax/pdf_writer.h"
#include "records/errors.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace norvelk;
using namespace norvelk::pdf;
using namespace norvelk::pdf::testing;

namespace {

COLOR_COMPONENTS comps(std::initializer_list<float> values) {
    COLOR_COMPONENTS c{};
    std::copy(values.begin(), values.end(), c.begin());
    return c;
}

std::unique_ptr<TPdfColorSpace> make(const char* text, TPdfDocument* doc = nullptr) {
    return createColorSpace(doc, "CS0", QByteArrayView(text));
}

std::string rgb(const PDF_COLOR& c) {
    return std::to_string(c.R) + "," + std::to_string(c.G) + "," + std::to_string(c.B) + "/" +
           std::to_string(c.A);
}

// The message of the LocationError that `f` throws; a test fails when nothing is thrown.
template <typename F> QString failureOf(F f) {
    try {
        f();
    } catch (const LocationError& e) {
        return e.message();
    }
    ADD_FAILURE() << "no LocationError";
    return {};
}

constexpr const char* kLabD65 = "[/Lab << /WhitePoint [0.9505 1 1.089] >>]";

TEST(ColorSpace, ColourAndGreyOfEachFamily) {
    const struct {
        const char* space;
        COLOR_COMPONENTS c;
        const char* color; // "R,G,B/A"
        int gray;
    } cases[] = {
        {"/DeviceGray", comps({0}), "0,0,0/255", 0},
        {"/DeviceGray", comps({0.5f}), "128,128,128/255", 128}, // 127.5 + 0.5 rounds up
        {"DeviceGray", comps({1}), "255,255,255/255", 255},
        // Out of range: the nearest end, never wrapped round to the other end of the byte.
        {"/DeviceGray", comps({1.2f}), "255,255,255/255", 255},
        {"/DeviceGray", comps({-0.1f}), "0,0,0/255", 0},
        // Luma in integer division: 76.245, 149.685 and 29.07 go down.
        {"/DeviceRGB", comps({1, 0, 0}), "255,0,0/255", 76},
        {"/DeviceRGB", comps({0, 1, 0}), "0,255,0/255", 149},
        {"/DeviceRGB", comps({0, 0, 1}), "0,0,255/255", 29},
        {"/DeviceRGB", comps({1, 1, 1}), "255,255,255/255", 255},
        {"/DeviceCMYK", comps({0, 0, 0, 1}), "0,0,0/255", 0},
        {"/DeviceCMYK", comps({1, 0, 0, 0.5f}), "0,128,128/255", 89},
        {"/DeviceCMYK", comps({0, 0, 0, 0}), "255,255,255/255", 255},
        {"[/ICCBased << /N 1 >>]", comps({0.5f}), "128,128,128/255", 128},
        {"[/ICCBased << /N 4 >>]", comps({1, 0, 0, 0.5f}), "0,128,128/255", 89},
        // CalGray: gamma, the clamp at the white point and the floor at the black point.
        {"[/CalGray << /WhitePoint [0.9505 1 1.089] >>]", comps({0.5f}), "128,128,128/255", 128},
        {"[/CalGray << /WhitePoint [0.9505 1 1.089] /Gamma 2 >>]", comps({0.5f}), "64,64,64/255", 64},
        {"[/CalGray << /WhitePoint [1 1 1] /Gamma 2 >>]", comps({2}), "255,255,255/255", 255},
        {"[/CalGray << /WhitePoint [1 1 1] /BlackPoint [0.5 0.5 0.5] >>]", comps({0}), "128,128,128/255",
         128},
        {"[/CalGray << /WhitePoint [1 1 1] /Gamma 2.2 >>]", comps({-0.5f}), "0,0,0/255", 0},
        // CalRGB: per-channel gamma; the matrix is written by columns (XA YA ZA XB ...), so this
        // one sends A to Y alone (read by rows it would send nothing anywhere).
        {"[/CalRGB << /WhitePoint [1 1 1] /Gamma [1 2 1] >>]", comps({1, 0.5f, 0}), "255,64,0/255", 113},
        {"[/CalRGB << /WhitePoint [1 1 1] /Matrix [0 1 0 0 0 0 0 0 1] >>]", comps({1, 0, 0}), "0,255,0/255",
         149},
        {"[/CalRGB << /WhitePoint [1 1 1] /Matrix [2 0 0 0 2 0 0 0 2] >>]", comps({1, 0, 0}), "255,0,0/255",
         76},
        {"[/CalRGB << /WhitePoint [1 1 1] /BlackPoint [0.2 0.2 0.2] >>]", comps({0, 0, 0}), "51,51,51/255",
         51},
        // Lab: L* 100 is the white point, 0 black, 50 a Y of 0.1842.
        {kLabD65, comps({100, 0, 0}), "255,255,255/255", 255},
        {kLabD65, comps({0, 0, 0}), "0,0,0/255", 0},
        {kLabD65, comps({50, 0, 0}), "47,47,47/255", 47},
        {"[/Pattern /DeviceRGB]", comps({0, 0, 1}), "0,0,255/255", 29},
        {"/Pattern", comps({1, 1, 1}), "0,0,0/255", 0},
        // Separation: the tint is ink. Over gray and RGB alternates its grey is turned round; over
        // CMYK it is not, so a full tint is dark whatever the alternate.
        {"[/Separation /Spot /DeviceGray {}]", comps({1}), "0,0,0/255", 0},
        {"[/Separation /Spot /DeviceGray {}]", comps({0}), "255,255,255/255", 255},
        {"[/Separation /Spot /DeviceGray {}]", comps({0.25f}), "191,191,191/255", 191},
        {"[/Separation /Spot /DeviceRGB {}]", comps({1}), "0,0,0/255", 0},
        {"[/Separation /Black /DeviceCMYK {}]", comps({1}), "0,0,0/255", 0},
        {"[/Separation /Black /DeviceCMYK {}]", comps({0}), "255,255,255/255", 255},
        // DeviceN: process colorants are CMYK inks whatever the alternate; a spot colorant darkens
        // as a Separation over the alternate does; "None" paints nothing.
        {"[/DeviceN [/Cyan /Magenta /Yellow /Black] /DeviceCMYK {}]", comps({1, 0, 0, 0.5f}), "0,128,128/255",
         89},
        {"[/DeviceN [/Spot] /DeviceGray {}]", comps({0.25f}), "191,191,191/255", 191},
        {"[/DeviceN [/Cyan /Spot] /DeviceRGB {}]", comps({1, 0.25f}), "0,191,191/255", 133},
        {"[/DeviceN [/Spot /Cyan] /DeviceRGB {}]", comps({1, 0}), "0,0,0/255", 0},
        {"[/DeviceN [/None /Black] /DeviceGray {}]", comps({1, 0}), "255,255,255/255", 255},
        {"[/DeviceN [/Red /Green /Blue] /DeviceRGB {}]", comps({0, 0, 0}), "255,255,255/255", 255},
        {"[/Indexed /DeviceRGB 1 <FF0000 00FF00>]", comps({0}), "255,0,0/255", 76},
        {"[/Indexed /DeviceRGB 1 <FF0000 00FF00>]", comps({0.6f}), "0,255,0/255", 149},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.space);
        auto space = make(k.space);
        ASSERT_TRUE(space);
        EXPECT_EQ(rgb(space->colorOf(k.c)), k.color);
        EXPECT_EQ(space->grayOf(k.c), k.gray);
        space->components = k.c;
        EXPECT_EQ(rgb(space->currentColor()), k.color);
    }
}

TEST(ColorSpace, KindsComponentCountsAndParameters) {
    const struct {
        const char* space;
        int32_t kind;
        int count;
    } cases[] = {
        {"/DeviceGray", CS_DEVICE_GRAY, 1},
        {"/DeviceRGB", CS_DEVICE_RGB, 3},
        {"/DeviceCMYK", CS_DEVICE_CMYK, 4},
        {"[/CalGray <<>>]", CS_CAL_GRAY, 1},
        {"[/CalRGB <<>>]", CS_CAL_RGB, 3},
        {"[/Lab <<>>]", CS_LAB, 3},
        {"[/ICCBased << /N 3 >>]", CS_ICC_BASED, 3},
        {"[/ICCBased << /N 4 >>]", CS_ICC_BASED, 4},
        {"[/Indexed /DeviceCMYK 0 <00000000>]", CS_INDEXED, 1},
        {"/Pattern", CS_PATTERN, 0},
        {"[/Pattern [/ICCBased << /N 4 >>]]", CS_PATTERN, 4},
        {"[/Separation /Spot [/CalRGB <<>>] 5 0 R]", CS_SEPARATION, 1},
        {"[/DeviceN [/A /B /C] /DeviceRGB 5 0 R]", CS_DEVICE_N, 3},
        {"[/DeviceN [/Cyan/Spot] [/ICCBased << /N 4 >>] {} << /Subtype /NChannel >>]", CS_DEVICE_N, 2},
        {"[/Indexed [/DeviceN [/Spot] /DeviceGray {}] 1 <00FF>]", CS_INDEXED, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.space);
        auto space = make(k.space);
        ASSERT_TRUE(space);
        EXPECT_EQ(space->kind, k.kind);
        EXPECT_EQ(space->componentCount(), k.count);
        EXPECT_EQ(space->name, "CS0");
    }

    auto calRgb = make("[/CalRGB << /WhitePoint [0.9505 1 1.089] /BlackPoint [0.1 0.2 0.3] /Gamma [1.8 2 2.2]"
                       " /Matrix [1 2 3 4 5 6 7 8 9] >>]");
    auto& cal = static_cast<TPdfCalRGB&>(*calRgb);
    EXPECT_FLOAT_EQ(cal.whitePoint[2], 1.089f);
    EXPECT_FLOAT_EQ(cal.blackPoint[1], 0.2f);
    EXPECT_FLOAT_EQ(cal.gamma[2], 2.2f);
    EXPECT_FLOAT_EQ(cal.matrix[8], 9);
    auto lab = make("[/Lab << /Range [-128 127 -64 63] >>]");
    EXPECT_FLOAT_EQ(static_cast<TPdfLab&>(*lab).range[3], 63);
    auto separation = make("[/Separation /PANTONE#20286 /DeviceCMYK 7 0 R]");
    EXPECT_EQ(static_cast<TPdfSeparation&>(*separation).colorant, "PANTONE#20286");
    EXPECT_EQ(static_cast<TPdfSeparation&>(*separation).alternate->kind, CS_DEVICE_CMYK);
    auto deviceN = make("[/DeviceN [/PANTONE#20286 /Black] /DeviceCMYK 7 0 R]");
    EXPECT_EQ(static_cast<TPdfDeviceN&>(*deviceN).colorants,
              (std::vector<QByteArray>{"PANTONE#20286", "Black"}));
    EXPECT_EQ(static_cast<TPdfDeviceN&>(*deviceN).alternate->kind, CS_DEVICE_CMYK);
    auto indexed = make("[/Indexed [/ICCBased << /N 3 >>] 300 <FFFFFF>]");
    EXPECT_EQ(static_cast<TPdfIndexed&>(*indexed).hival, 300); // beyond 255: kept, the table decides
    EXPECT_EQ(static_cast<TPdfIndexed&>(*indexed).baseComponents, 3);

    EXPECT_EQ(make(""), nullptr);
    EXPECT_EQ(make("  [ ] "), nullptr);
}

TEST(ColorSpace, IndexedTableIsReadOnlyWithinItsLength) {
    // Index past hival but inside the table still reads; an entry cut short by the table's end
    // reads zeros for its missing bytes; an entry that starts at or past the end fails.
    auto gray = make("[/Indexed /DeviceGray 0 <00 80 FF>]");
    EXPECT_EQ(gray->grayOf(comps({2})), 255);
    auto rgbTable = make("[/Indexed /DeviceRGB 0 <FF0000 80>]");
    EXPECT_EQ(rgb(rgbTable->colorOf(comps({1}))), "128,0,0/255");
    // A negative index is clamped to the first entry.
    EXPECT_EQ(rgb(rgbTable->colorOf(comps({-5}))), "255,0,0/255");
    for (float index : {2.0f, 3.0f, 1e30f}) {
        SCOPED_TRACE(index);
        failureOf([&] { rgbTable->colorOf(comps({index})); });
        failureOf([&] { rgbTable->grayOf(comps({index})); });
    }
    // Literal strings have their escapes resolved.
    auto literal = make(R"([/Indexed /DeviceRGB 1 (\377\000\000\(\)\\)])");
    EXPECT_EQ(rgb(literal->colorOf(comps({0}))), "255,0,0/255");
    EXPECT_EQ(rgb(literal->colorOf(comps({1}))), "40,41,92/255");
    // No table at all, or no base: every lookup fails.
    auto empty = make("[/Indexed /DeviceRGB 1 ]");
    failureOf([&] { empty->colorOf(comps({0})); });
    TPdfIndexed baseless;
    baseless.lookup = "\x01\x02\x03";
    failureOf([&] { baseless.grayOf(comps({0})); });

    // Over Lab the bytes span L* 0..100 and the a*/b* ranges: a table of light entries stays
    // light (read as 0..1 it would give L* below 1, black).
    auto overLab = make("[/Indexed [/Lab << /WhitePoint [0.9505 1 1.089] /Range [-128 127 -128 127] >>] 0"
                        " <FF 80 80>]");
    EXPECT_EQ(rgb(overLab->colorOf(comps({0}))), "255,255,255/255");
}

TEST(ColorSpace, MalformedDescriptionsFail) {
    QByteArray tooManyColorants = "[/DeviceN [";
    for (int i = 0; i <= kMaxDeviceNColorants; ++i)
        tooManyColorants += " /C" + QByteArray::number(i);
    tooManyColorants += "] /DeviceCMYK {}]";
    const struct {
        const char* space;
        const char* family; // an unknown family fails with the text "CS " and its name
    } cases[] = {
        {"/Foo", "CS Foo"},
        {"/DeviceRGBA", "CS DeviceRGBA"},
        {"[/Separation /Spot /DeviceRGBA]", "CS DeviceRGBA"},
        {"[/CalRGB /DeviceRGB]", nullptr},
        {"[/CalRGB]", nullptr},
        {"[/CalRGB << /Gamma [1 2] >>]", nullptr},
        {"[/CalGray << /WhitePoint [1 x 1] >>]", nullptr},
        {"[/CalGray << /Gamma /Two >>]", nullptr},
        {"[/Lab << /Range [1 2 3] >>]", nullptr},
        {"[/ICCBased << /Alternate /DeviceRGB >>]", nullptr},
        {"[/ICCBased << /N 2 >>]", nullptr},
        {"[/ICCBased]", nullptr},
        {"[/Indexed /DeviceRGB x <00>]", nullptr},
        {"[/Indexed /DeviceRGB 1 (abc", nullptr},
        {"[/Separation /Spot]", nullptr},
        {"[/DeviceN]", nullptr},
        {"[/DeviceN /Spot /DeviceGray {}]", nullptr},
        {"[/DeviceN [] /DeviceGray {}]", nullptr},
        {"[/DeviceN [/Spot (Two)] /DeviceGray {}]", nullptr},
        {"[/DeviceN [/Spot /Two", nullptr},
        {"[/DeviceN [/Spot]]", nullptr},
        {tooManyColorants.constData(), nullptr},
        {"[/Pattern [/Indexed /DeviceRGB 1 <00>", nullptr},
        // References need a document to be read in.
        {"5 0 R", nullptr},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.space);
        const QString message = failureOf([&] { make(k.space); });
        if (k.family)
            EXPECT_TRUE(message.endsWith(QLatin1String(k.family))) << message.toStdString();
        else
            EXPECT_FALSE(message.contains(QStringLiteral(" CS "))) << message.toStdString();
    }
}

TEST(ColorSpace, OperandsKeepTheirWrittenOrder) {
    TPdfDeviceRGB space;
    PdfOperandStack stack{"0.1", "1", ".5", "0"};
    EXPECT_EQ(rgb(space.setFromOperands(stack)), "255,128,0/255");
    EXPECT_EQ(stack, PdfOperandStack{"0.1"}); // only the space's three are taken

    // Missing and non-numeric operands fail.
    failureOf([&] { space.setFromOperands(stack); });
    PdfOperandStack words{"1", "true", "0"};
    failureOf([&] { space.setFromOperands(words); });

    // Beyond the record's room the operands are taken but not stored.
    PdfOperandStack many;
    for (int i = 0; i < kMaxColorComponents + 5; ++i)
        many.push_back(QByteArray::number(i));
    space.readComponents(many, kMaxColorComponents + 5);
    EXPECT_TRUE(many.empty());
    EXPECT_EQ(space.components[0], 0);
    EXPECT_EQ(space.components[kMaxColorComponents - 1], kMaxColorComponents - 1);

    // An uncoloured pattern: the name on top, the underlying space's components below it.
    auto pattern = make("[/Pattern /DeviceRGB]");
    PdfOperandStack scn{"0", "0", "1", "P1"};
    EXPECT_EQ(rgb(pattern->setFromOperands(scn)), "0,0,255/255");
    EXPECT_EQ(static_cast<TPdfPattern&>(*pattern).patternName, "P1");
    EXPECT_TRUE(scn.empty());
    // A coloured pattern takes its name alone.
    TPdfPattern coloured;
    PdfOperandStack named{"1", "P2"};
    EXPECT_EQ(rgb(coloured.setFromOperands(named)), "0,0,0/255");
    EXPECT_EQ(coloured.patternName, "P2");
    EXPECT_EQ(named, PdfOperandStack{"1"});

    // ICCBased takes its alternate's count and colour.
    auto icc = make("[/ICCBased << /N 4 >>]");
    PdfOperandStack cmyk{"1", "0", "0", "0.5"};
    EXPECT_EQ(rgb(icc->setFromOperands(cmyk)), "0,128,128/255");
}

TEST(ColorSpaceList, DeviceSpacesAndNames) {
    TPdfListCs list(nullptr);
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.indexOf("DeviceGray"), 0);
    EXPECT_EQ(list.indexOf("DeviceRGB"), 1);
    EXPECT_EQ(list.indexOf("DeviceCMYK"), 2);
    EXPECT_EQ(list.at(2)->kind, CS_DEVICE_CMYK);
    EXPECT_EQ(list.indexOf("Pattern"), 3);
    EXPECT_EQ(list.at(3)->kind, CS_PATTERN);
    EXPECT_EQ(list.indexOf("Pattern"), 3);
    EXPECT_EQ(list.indexOf("CS0"), -1);
    EXPECT_EQ(list.count(), 4);

    list.add("CS0", "[/Indexed /DeviceRGB 0 <FFFFFF>]");
    list.add("CS0", "/DeviceCMYK"); // a name already listed is kept
    ASSERT_EQ(list.indexOf("CS0"), 4);
    EXPECT_EQ(list.at(4)->kind, CS_INDEXED);
    list.add("CS1", "");
    EXPECT_EQ(list.indexOf("CS1"), -1);

    list.clear();
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.indexOf("CS0"), -1);
    EXPECT_EQ(list.indexOf("DeviceRGB"), 0);
    EXPECT_EQ(list.at(0)->kind, CS_DEVICE_RGB);
    EXPECT_EQ(list.at(1), nullptr);
    EXPECT_EQ(list.at(-1), nullptr);
}

TEST(ColorSpace, SpacesReadThroughReferences) {
    auto h = host([](PdfWriter& w) {
        w.put(4, PdfWriter::stream("/N 3 /Alternate /DeviceRGB", "profile bytes"));
        w.put(5, "[/ICCBased 4 0 R]");
        w.put(6, PdfWriter::stream("/Filter /FlateDecode", Flate(QByteArray::fromHex("00000080ff40"))));
        w.put(7, "[/Indexed 5 0 R 1 6 0 R]");
        w.put(8, "[/Indexed 8 0 R 1 <00>]");                         // its own base
        w.put(9, "<< /WhitePoint [0.9505 1 1.089] /Gamma 9 0 R >>"); // a parameter that names its dictionary
        w.put(10, "[/CalGray 11 0 R]");
        w.put(11, "<< /WhitePoint 12 0 R /Gamma 2 >>");
        w.put(12, "[1 1 1]");
        w.put(13, QByteArray("(\xff\x00\x00)", 5));
        w.put(14, "[/Indexed /DeviceRGB 0 13 0 R]");
        w.put(15, "[/CalGray 9 0 R]");
    });
    TPdfDocument* doc = &h->doc;

    // ICCBased with N 3 behaves as DeviceRGB.
    auto icc = make("5 0 R", doc);
    ASSERT_TRUE(icc);
    EXPECT_EQ(icc->number, 5);
    TPdfDeviceRGB device;
    for (const COLOR_COMPONENTS& c : {comps({1, 0, 0}), comps({0.2f, 0.5f, 0.9f}), comps({1, 1, 1})}) {
        EXPECT_EQ(icc->colorOf(c), device.colorOf(c));
        EXPECT_EQ(icc->grayOf(c), device.grayOf(c));
    }

    // A base and a decoded table, both by reference.
    auto indexed = make("7 0 R", doc);
    EXPECT_EQ(rgb(indexed->colorOf(comps({1}))), "128,255,64/255");
    EXPECT_EQ(make("[/Indexed /DeviceRGB 0 13 0 R]", doc)->grayOf(comps({0})), 76);

    auto cal = make("10 0 R", doc);
    EXPECT_EQ(cal->grayOf(comps({0.5f})), 64);
    EXPECT_FLOAT_EQ(static_cast<TPdfCalGray&>(*cal).whitePoint[0], 1);

    // A space that is its own base stops at the nesting limit; a parameter that is not a number
    // fails however it is reached.
    failureOf([&] { make("8 0 R", doc); });
    failureOf([&] { make("15 0 R", doc); });
    failureOf([&] { make("[/Indexed /DeviceRGB 0 99 0 R]", doc); });
}

TEST(ColorSpaceList, LoadResources) {
    auto h = host([](PdfWriter& w) {
        w.put(4, PdfWriter::stream("/N 1", "profile"));
        w.put(5, "[/Separation /Spot /DeviceCMYK 6 0 R]");
        w.put(6,
              PdfWriter::stream("/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1]", "{dup dup dup}"));
        w.put(7,
              "<< /CSa [/ICCBased 4 0 R] /CSb 5 0 R /CSc null /CSd /Pattern % comment\n /CSe /DeviceRGB >>");
        w.put(8, "<< /ColorSpace 7 0 R >>");
        w.put(9,
              "<< /Font << /F1 10 0 R >> /ColorSpace << /P0 [/Pattern /DeviceGray] /CSa /DeviceCMYK >> >>");
        w.put(10, "<< /ColorSpace << /CSx 12 >> >>");
        w.put(11, "<< /ColorSpace << /CSy [/DeviceN [/Black] /DeviceGray 6 0 R] >> >>");
        w.put(12, "<< /ColorSpace [/DeviceRGB] >>");
    });
    TPdfDocument* doc = &h->doc;
    TPdfListCs list(doc);
    list.loadResources("8 0 R");
    const struct {
        const char* name;
        int32_t kind;
    } listed[] = {{"CSa", CS_ICC_BASED}, {"CSb", CS_SEPARATION}, {"CSd", CS_PATTERN}, {"CSe", CS_DEVICE_RGB}};
    for (const auto& k : listed) {
        SCOPED_TRACE(k.name);
        const int i = list.indexOf(k.name);
        ASSERT_GE(i, 3);
        EXPECT_EQ(list.at(i)->kind, k.kind);
        EXPECT_EQ(list.at(i)->name, k.name);
    }
    EXPECT_EQ(list.at(list.indexOf("CSb"))->number, 5);
    EXPECT_EQ(list.indexOf("CSc"), -1);
    EXPECT_EQ(list.count(), 7);

    // A second dictionary adds its new names and keeps the spaces already listed under the others.
    list.loadResources("9 0 R");
    EXPECT_EQ(list.at(list.indexOf("CSa"))->kind, CS_ICC_BASED);
    EXPECT_EQ(list.at(list.indexOf("P0"))->componentCount(), 1);
    EXPECT_EQ(list.count(), 8);

    // DeviceN is read with its tint transform by reference; resources without colour spaces add
    // nothing; a value that is no colour space and a "ColorSpace" that is no dictionary fail.
    list.loadResources("11 0 R");
    EXPECT_EQ(list.at(list.indexOf("CSy"))->kind, CS_DEVICE_N);
    list.loadResources("1 0 R");
    EXPECT_EQ(list.count(), 9);
    failureOf([&] { list.loadResources("10 0 R"); });
    failureOf([&] { list.loadResources("12 0 R"); });
}

// Every page's colour-space resources in the corpus read completely, DeviceN spaces of several
// writers among them, and each space gives a colour and a grey.
TEST(ColorSpaceCorpus, PageResourcesLoad) {
    const QDir dir(QStringLiteral(NORVELK_SHARED_DIR "/corpus/pdf"));
    QFile manifest(dir.filePath(QStringLiteral("MANIFEST.tsv")));
    if (!manifest.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no corpus at " << dir.path().toStdString();
    int filesWithSpaces = 0;
    while (!manifest.atEnd()) {
        const QList<QByteArray> fields = manifest.readLine().split('\t');
        if (fields.size() < 14 || !fields[0].endsWith(".pdf"))
            continue;
        const QString file = QString::fromUtf8(fields[0]);
        SCOPED_TRACE(file.toStdString());
        DOC_PROPS props;
        TPdfDocument doc(props);
        doc.Load(dir.filePath(file));
        if (props.parseFailed)
            continue; // damaged or encrypted files are the loader's concern
        QString failure;
        bool anySpace = false;
        for (int i = 0; i < doc.pageCount() && failure.isEmpty(); ++i) {
            QByteArray resources;
            if (!doc.LookupInherited(doc.page(i), "Resources", resources))
                continue;
            try {
                TPdfListCs list(&doc);
                list.loadResources(resources);
                anySpace |= list.count() > 3;
                // Every space gives a colour and a grey for its initial components (a failure
                // is caught below).
                for (int s = 3; s < list.count(); ++s) {
                    TPdfColorSpace* space = list.at(s);
                    space->currentColor();
                    space->grayOf(space->components);
                }
            } catch (const NorvelkError& e) {
                failure = e.message();
            }
        }
        filesWithSpaces += anySpace;
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    }
    EXPECT_GT(filesWithSpaces, 0);
}

} // namespace
