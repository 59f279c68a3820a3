// Drawings, VML objects, diagrams and text boxes, loaded end to end from small packages: what is
// recorded for each object and which drawing counters it raises.
#include "support/docx_writer.h"
#include "word/body/drawings_internal.h"
#include "word/model/word_document.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace norvelk::word::testing {
namespace {

// Font metrics need a GUI application; the tests run on the offscreen platform.
void ensureGuiApp() {
    // Tests may share one process, so an application object made earlier, whatever its kind, is
    // reused rather than replaced.
    if (QCoreApplication::instance())
        return;
    // An explicitly chosen platform wins; offscreen is only the fallback when the variable is
    // unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps references to argc and argv, so both must outlive it; statics last
    // until the process exits, and so does the application.
    static int argc = 1;
    static char name[] = "test_word_body";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
}

// One millimetre is 36000 EMU, rounded to whole units: 50 mm gives 1800000 and 0.35 mm gives
// 12600.
QByteArray emu(double mm) {
    return QByteArray::number(qRound64(mm * 36000));
}

// Page A4 with margins top 20, right 15, bottom 20, left 30 mm.
const QByteArray kSection = sectPr(20, 15, 20, 30);

// The blip always points at rIdImg, which load registers for every package; an empty xfrm leaves
// the picture without a transform of its own.
QByteArray picture(const QByteArray& xfrm = {}) {
    return "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"1\" name=\"p\"/><pic:cNvPicPr/></pic:nvPicPr>"
           "<pic:blipFill><a:blip r:embed=\"rIdImg\"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill>"
           "<pic:spPr>" +
           xfrm + "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>";
}

// Takes millimetres for offset and size and writes them in EMU, as DrawingML expects.
QByteArray xfrm(double x, double y, double w, double h) {
    return "<a:xfrm><a:off x=\"" + emu(x) + "\" y=\"" + emu(y) + "\"/><a:ext cx=\"" + emu(w) + "\" cy=\"" +
           emu(h) + "\"/></a:xfrm>";
}

QByteArray graphic(const QByteArray& inner) {
    return "<a:graphic><a:graphicData uri=\"x\">" + inner + "</a:graphicData></a:graphic>";
}

// The plain run before the drawing is the text recorded with the object, as the picture's text and
// the floating text box sample.
QByteArray inRun(const QByteArray& drawing) {
    return "<w:p><w:r><w:t>Рисунок</w:t></w:r><w:r>" + drawing + "</w:r></w:p>";
}

// Only the left effect extent is set, so a test can see it added to the width: 100 wide with 1 on
// the left records 101.
QByteArray inlineDrawing(double w, double h, double effectLeft, const QByteArray& inner) {
    return inRun("<w:drawing><wp:inline><wp:extent cx=\"" + emu(w) + "\" cy=\"" + emu(h) +
                 "\"/><wp:effectExtent l=\"" + emu(effectLeft) +
                 "\" t=\"0\" r=\"0\" b=\"0\"/><wp:docPr id=\"1\" name=\"d\"/>" + graphic(inner) +
                 "</wp:inline></w:drawing>");
}

// Defaults to a 50 x 20 mm object in front of the text, 10 mm from the page's left and top edges,
// with no wrapping.
struct Anchor {
    QByteArray behindDoc = "0";
    QByteArray fromH = "page";
    double x = 10;
    QByteArray fromV = "page";
    double y = 10;
    double w = 50;
    double h = 20;
    QByteArray wrap = "<wp:wrapNone/>";
};

// The wrap markup goes between effectExtent and docPr; an empty wrap leaves the anchor with no
// wrapping element at all.
QByteArray anchorDrawing(const Anchor& a, const QByteArray& inner) {
    return inRun("<w:drawing><wp:anchor distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\" simplePos=\"0\" "
                 "relativeHeight=\"1\" behindDoc=\"" +
                 a.behindDoc +
                 "\" locked=\"0\" layoutInCell=\"1\" allowOverlap=\"1\">"
                 "<wp:simplePos x=\"0\" y=\"0\"/><wp:positionH relativeFrom=\"" +
                 a.fromH + "\"><wp:posOffset>" + emu(a.x) + "</wp:posOffset></wp:positionH>" +
                 "<wp:positionV relativeFrom=\"" + a.fromV + "\"><wp:posOffset>" + emu(a.y) +
                 "</wp:posOffset></wp:positionV><wp:extent cx=\"" + emu(a.w) + "\" cy=\"" + emu(a.h) +
                 "\"/><wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>" + a.wrap +
                 "<wp:docPr id=\"2\" name=\"a\"/>" + graphic(inner) + "</wp:anchor></w:drawing>");
}

// The shape's transform repeats the anchor's size; an empty autofit leaves bodyPr without any
// autofit element.
QByteArray textBoxShape(const Anchor& a, const QByteArray& paragraphs, const QByteArray& autofit) {
    return "<wps:wsp><wps:cNvSpPr txBox=\"1\"/><wps:spPr>" + xfrm(0, 0, a.w, a.h) +
           "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/></wps:spPr>"
           "<wps:txbx><w:txbxContent>" +
           paragraphs + "</w:txbxContent></wps:txbx><wps:bodyPr rot=\"0\" wrap=\"square\">" + autofit +
           "</wps:bodyPr></wps:wsp>";
}

// A 2 x 2 PNG: small pictures are enough for the recording.
QByteArray tinyPng() {
    return QByteArray::fromBase64(
        "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEklEQVR4nGP4z8DAwMDAwMDAAAAN"
        "/wEBdHOAkgAAAABJRU5ErkJggg==");
}

// The document sits behind a pointer, so a Loaded can be returned from load and moved.
struct Loaded {
    std::unique_ptr<TWordDocument> doc = std::make_unique<TWordDocument>();
    const DOC_PROPS& props() const { return doc->props; }
    // All bits of flags must be set, so flags of 0 match any paragraph whose text contains the
    // string.
    bool hasParagraph(const QString& text, int flags) const {
        for (const auto& p : doc->paragraphs.items())
            if (p.text.contains(text) && (p.flags & flags) == flags)
                return true;
        return false;
    }
};

// The writer comes by value, so a caller's relationships and members are kept and the picture
// relationship is added to them.
Loaded load(const QByteArray& body, DocxWriter w = {}) {
    ensureGuiApp();
    // Every body gets the section properties appended, so page size and margins are the same in
    // all tests.
    w.body(body + kSection)
        .relationship("rIdImg", "image", "media/image1.png")
        .member("word/media/image1.png", tinyPng());
    TempDocx file(w.build());
    Loaded out;
    // EXPECT rather than ASSERT, since the ASSERT macros only work in functions returning void.
    EXPECT_TRUE(file.ok());
    out.doc->loadWordDocument(file.path());
    EXPECT_FALSE(out.doc->props.parseFailed);
    // A top index of 0 means every frame a walker pushed on the attribute stack was popped again.
    EXPECT_EQ(out.doc->attrStack.topIndex(), 0) << "a drawing walker left a frame behind";
    return out;
}

// Tolerance in millimetres, the unit extents and positions are compared in.
constexpr float kTol = 0.02f;

// --- DrawingML pictures

TEST(Drawings, InlinePictureTakesItsExtentAndIsInline) {
    // Width and height are the expected extent in millimetres.
    struct Case {
        QByteArray xfrm;
        float width, height;
    } cases[] = {
        // Without a transform of its own the picture has the inline extent, widened by the
        // effect extent on the left.
        {{}, 101, 50},
        {xfrm(0, 0, 60, 30), 60, 30},
    };
    for (const Case& c : cases) {
        Loaded l = load(inlineDrawing(100, 50, 1, picture(c.xfrm)));
        ASSERT_EQ(l.doc->pictures.size(), 1u) << c.xfrm.constData();
        const SHAPE_DATA& pic = l.doc->pictures[0];
        // A wrap of 1 marks an inline picture, which raises neither floating picture counter.
        EXPECT_EQ(pic.wrap, 1);
        EXPECT_NEAR(pic.extent.x, c.width, kTol);
        EXPECT_NEAR(pic.extent.y, c.height, kTol);
        EXPECT_EQ(pic.position, (POINT_F{0, 0}));
        EXPECT_EQ(pic.target, "media/image1.png");
        EXPECT_EQ(pic.text, QStringLiteral("Рисунок"));
        EXPECT_EQ(l.props()[floatingPictures] + l.props()[floatingPictures2], 0);
    }
}

TEST(Drawings, AnchorWrapComesFromBehindDocUnlessAWrappingElementFollows) {
    const QByteArray square = "<wp:wrapSquare wrapText=\"bothSides\"/>";
    const QByteArray group = "<wpg:wgp><wpg:cNvGrpSpPr/><wpg:grpSpPr>" + xfrm(0, 0, 50, 20) +
                             "</wpg:grpSpPr>" + picture() + "</wpg:wgp>";
    // recordedWrap is the wrap kept with the picture; front and other are the expected
    // floatingPictures and floatingPictures2 counts.
    struct Case {
        QByteArray behindDoc, wrap, inner;
        int recordedWrap, front, other;
    } cases[] = {
        {"1", "", picture(), 6, 0, 1},
        {"1", square, picture(), 2, 0, 1},
        // In a group the wrap the anchor had before its wrapping element counts.
        {"1", square, group, 6, 0, 1},
        {"0", "<wp:wrapNone/>", picture(), 7, 1, 0},
        {"0", "<wp:wrapTopAndBottom/>", picture(), 5, 0, 1},
    };
    for (const Case& c : cases) {
        Anchor a;
        a.behindDoc = c.behindDoc;
        a.wrap = c.wrap;
        Loaded l = load(anchorDrawing(a, c.inner));
        ASSERT_EQ(l.doc->pictures.size(), 1u);
        EXPECT_EQ(l.doc->pictures[0].wrap, c.recordedWrap) << c.behindDoc.constData() << c.wrap.constData();
        EXPECT_EQ(l.props()[floatingPictures], c.front);
        EXPECT_EQ(l.props()[floatingPictures2], c.other);
        // Only pictures in front add their area: the default anchor is 50 x 20 mm, so 1000 mm².
        EXPECT_NEAR(l.props().floatingPicturesSize, c.front ? 50 * 20 : 0, 0.5);
    }
}

// With A4 and margins 20, 15, 20 and 30 mm: margin plus 10 gives 30 + 10 = 40, rightMargin plus 2
// gives 210 - 15 + 2 = 197, bottomMargin plus 3 gives 297 - 20 + 3 = 280, leftMargin starts at the
// page edge, and the first paragraph starts at the 20 mm top margin.
TEST(Drawings, AnchorPositionAddsTheOriginOfItsReference) {
    struct Case {
        QByteArray fromH;
        double x;
        QByteArray fromV;
        double y;
        float wantX, wantY;
    } cases[] = {
        {"margin", 10, "page", 5, 40, 5},
        {"page", 10, "paragraph", 0, 10, 20},
        {"rightMargin", 2, "bottomMargin", 3, 197, 280},
        {"leftMargin", -4, "margin", 1, -4, 21},
    };
    for (const Case& c : cases) {
        Anchor a;
        a.fromH = c.fromH;
        a.x = c.x;
        a.fromV = c.fromV;
        a.y = c.y;
        Loaded l = load(anchorDrawing(a, picture(xfrm(0, 0, 50, 20))));
        ASSERT_EQ(l.doc->pictures.size(), 1u);
        EXPECT_NEAR(l.doc->pictures[0].position.x, c.wantX, kTol) << c.fromH.constData();
        EXPECT_NEAR(l.doc->pictures[0].position.y, c.wantY, kTol) << c.fromV.constData();
    }
}

// The group's ext is twice its chExt, so the child picture's offset of 10 x 5 mm becomes 20 x 10
// mm and its 1000000 x 500000 EMU size doubles.
TEST(Drawings, GroupScalesTheCoordinatesOfItsChildren) {
    // The group is shown twice as large as its child coordinates say.
    const QByteArray group = "<wpg:wgp><wpg:cNvGrpSpPr/><wpg:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/>"
                             "<a:ext cx=\"2000000\" cy=\"2000000\"/><a:chOff x=\"0\" y=\"0\"/>"
                             "<a:chExt cx=\"1000000\" cy=\"1000000\"/></a:xfrm></wpg:grpSpPr>" +
                             picture("<a:xfrm><a:off x=\"360000\" y=\"180000\"/><a:ext cx=\"1000000\" "
                                     "cy=\"500000\"/></a:xfrm>") +
                             "<wps:wsp><wps:cNvSpPr/><wps:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext "
                             "cx=\"360000\" cy=\"360000\"/></a:xfrm><a:prstGeom prst=\"ellipse\"/></wps:spPr>"
                             "</wps:wsp></wpg:wgp>";
    Anchor a;
    // The anchor extent is set to the group's own ext, converted back to millimetres.
    a.w = a.h = 2000000 / 36000.0;
    Loaded l = load(anchorDrawing(a, group));
    ASSERT_EQ(l.doc->pictures.size(), 1u);
    const SHAPE_DATA& pic = l.doc->pictures[0];
    EXPECT_NEAR(pic.extent.x, 2000000 / 36000.0, kTol);
    EXPECT_NEAR(pic.extent.y, 1000000 / 36000.0, kTol);
    EXPECT_NEAR(pic.position.x, 20, kTol);
    EXPECT_NEAR(pic.position.y, 10, kTol);
    // The ellipse is a figure: counted as a floating shape, not kept among the pictures.
    EXPECT_EQ(l.props()[floatingShapes], 1);
    // The 10 mm circle is doubled to 20 x 20 mm, an area of 400 mm².
    EXPECT_NEAR(l.props().floatingShapesSize, 20 * 20, 0.5);
}

// The text area is 210 - 30 - 15 = 165 mm wide and 297 - 20 - 20 = 257 mm high; the cases place
// the limit between 176 and 180 mm of width.
TEST(Drawings, LargePictureAndRotatedPictureAgainstTheTextArea) {
    struct Case {
        double w, h;
        QByteArray rot;
        int outside;
    } cases[] = {
        {180, 50, "", 1},
        {176, 50, "", 0},
        // Turned by 90 degrees its height stands across the page.
        {50, 180, " rot=\"5400000\"", 1},
        {180, 50, " rot=\"5400000\"", 0},
    };
    // rot is in 60000ths of a degree, so 5400000 is a quarter turn: 50 x 180 then lies 180 mm
    // across and is outside, while 180 x 50 lies 50 mm across and 180 mm down, inside the 257 mm
    // height.
    for (const Case& c : cases) {
        const QByteArray t = "<a:xfrm" + c.rot + "><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + emu(c.w) +
                             "\" cy=\"" + emu(c.h) + "\"/></a:xfrm>";
        Loaded l = load(inlineDrawing(c.w, c.h, 0, picture(t)));
        EXPECT_EQ(l.props()[picturesOutsideText], c.outside) << c.w << "x" << c.h << c.rot.constData();
    }
}

TEST(Drawings, PictureFilesAboveTheSizeLimit) {
    // The limit is strict: a part of 30000001 bytes is counted and one of exactly 30000000 is not.
    for (const auto& [size, counted] : {std::pair{30000001, 1}, std::pair{30000000, 0}}) {
        DocxWriter w;
        w.relationship("rIdBig", "image", "media/big.png")
            .member("word/media/big.png", QByteArray(size, '\0'));
        QByteArray pic = picture();
        // Points the picture at the large part; rIdImg stays registered by load but is no longer
        // used.
        pic.replace("rIdImg", "rIdBig");
        Loaded l = load(inlineDrawing(50, 50, 0, pic), w);
        EXPECT_EQ(l.props()[oversizedPictureFiles], counted) << size;
        // An oversized file is still recorded as a picture with its target.
        ASSERT_EQ(l.doc->pictures.size(), 1u);
        EXPECT_EQ(l.doc->pictures[0].target, "media/big.png");
    }
}

// The numbers overflow any integer type, and the group's child extent of 1 makes the scale huge.
TEST(Drawings, AbsurdNumbersStayFinite) {
    const QByteArray group =
        "<wpg:wgp><wpg:grpSpPr><a:xfrm rot=\"99999999999999999999999999999999999999999999\">"
        "<a:ext cx=\"9999999999999999999999999999999999999999999\" cy=\"1\"/>"
        "<a:chExt cx=\"1\" cy=\"1\"/></a:xfrm></wpg:grpSpPr>" +
        picture("<a:xfrm><a:off x=\"-99999999999999999999999999999999999999999\" y=\"0\"/>"
                "<a:ext cx=\"99999999999999999999999999999999999999\" cy=\"5\"/></a:xfrm>") +
        "</wpg:wgp>";
    Loaded l = load(anchorDrawing(Anchor{}, group));
    ASSERT_EQ(l.doc->pictures.size(), 1u);
    const SHAPE_DATA& pic = l.doc->pictures[0];
    for (float v : {pic.extent.x, pic.extent.y, pic.position.x, pic.position.y, pic.rotation})
        EXPECT_TRUE(std::isfinite(v)) << v;
    // The overflowing width still counts as a picture outside the text area.
    EXPECT_EQ(l.props()[picturesOutsideText], 1);
}

// --- text boxes

TEST(Drawings, TextBoxMeasures) {
    // floating, floating2, outside and small are the expected counts of the four text box
    // counters.
    struct Case {
        const char* what;
        Anchor a;
        QByteArray autofit;
        int floating, floating2, outside, small;
    };
    const auto anchor = [](double x, double y, double w, double h, QByteArray wrap = "<wp:wrapNone/>") {
        Anchor a;
        a.x = x, a.y = y, a.w = w, a.h = h, a.wrap = std::move(wrap);
        return a;
    };
    // Wider than 165 mm counts as outside, 1.5 mm in either direction counts as small unless the
    // box grows with its text, and the box left of the page edge raises none of the counters.
    const Case cases[] = {
        {"in front, inside the area", anchor(10, 10, 50, 20), "<a:noAutofit/>", 1, 0, 0, 0},
        {"in front, left of the area", anchor(-5, 10, 50, 20), "<a:noAutofit/>", 0, 0, 0, 0},
        {"wrapped square", anchor(10, 10, 50, 20, "<wp:wrapSquare wrapText=\"bothSides\"/>"), "", 0, 1, 0, 0},
        {"wider than the text", anchor(10, 10, 180, 20), "", 1, 0, 1, 0},
        {"too narrow", anchor(10, 10, 1.5, 20), "", 1, 0, 0, 1},
        {"too low", anchor(10, 10, 50, 1.5), "<a:noAutofit/>", 1, 0, 0, 1},
        {"low but growing", anchor(10, 10, 50, 1.5), "<a:spAutoFit/>", 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Loaded l = load(anchorDrawing(c.a, textBoxShape(c.a, para("Надпись"), c.autofit)));
        EXPECT_EQ(l.props()[floatingTextBoxes], c.floating) << c.what;
        EXPECT_EQ(l.props()[floatingTextBoxes2], c.floating2) << c.what;
        EXPECT_EQ(l.props()[textBoxesOutsideText], c.outside) << c.what;
        EXPECT_EQ(l.props()[smallTextBoxes], c.small) << c.what;
        EXPECT_EQ(l.doc->textBoxes.size(), 1u) << c.what;
        // The sample of a floating text box holds the text of the run before it.
        if (c.floating) {
            EXPECT_TRUE(l.props().sample(floatingTextBoxes).contains(QStringLiteral("Рисунок"))) << c.what;
        }
    }
}

TEST(Drawings, TextBoxTextThatRunsPastTheBoxNeverReachesTheParagraphs) {
    // A thesis set in 14 pt Times: a line of it is about 5.7 mm high and 6.5 mm with its gap, and a
    // line needs 3 mm of room below the cursor, the first one from the top of the box.
    const QByteArray rPr =
        "<w:rFonts w:ascii=\"Times New Roman\" w:hAnsi=\"Times New Roman\"/><w:sz w:val=\"28\"/>";
    DocxWriter thesis;
    // sz counts half-points, so 28 is 14 pt; the defaults give every run of the package that size
    // and face.
    thesis.styles("<w:docDefaults><w:rPrDefault><w:rPr>" + rPr + "</w:rPr></w:rPrDefault></w:docDefaults>");
    const QByteArray text = para("Подпись", {}, rPr) + para("Дата", {}, rPr);
    struct Case {
        const char* what;
        double height; // mm, 50 mm wide
        bool first, second;
    };
    // 2.5 mm is below the 3 mm the first line needs; 8 mm fits the first line but not the second,
    // which starts at 6.5 and needs 9.5 mm; 13 mm fits both.
    const Case cases[] = {
        {"no room for a line", 2.5, false, false},
        {"room for the first line only", 8, true, false},
        {"room for the second line", 13, true, true},
    };
    for (const Case& c : cases) {
        Anchor a;
        a.w = 50;
        a.h = c.height;
        Loaded l = load(anchorDrawing(a, textBoxShape(a, text, "<a:noAutofit/>")), thesis);
        EXPECT_EQ(l.hasParagraph(QStringLiteral("Подпись"), kParaFramed), c.first) << c.what;
        EXPECT_EQ(l.hasParagraph(QStringLiteral("Дата"), 0), c.second) << c.what;
        ASSERT_EQ(l.doc->textBoxes.size(), 1u) << c.what;
        // shapeId "ht" marks a box whose text ran past it, here exactly when the second line is
        // dropped.
        EXPECT_EQ(l.doc->textBoxes[0].shapeId == "ht", !c.second) << c.what;
        // The box's record keeps its text, overflowing or not.
        EXPECT_TRUE(fromCp1251(toView(l.doc->textBoxes[0].relId)).startsWith(QStringLiteral("Подпись")))
            << c.what;
        // The text after the box is running text again.
        EXPECT_EQ(l.doc->textBoxStart, 0u) << c.what;
    }
    {
        // A box that grows with its text holds all of it.
        Anchor a;
        a.w = 50;
        a.h = 8;
        const QByteArray three = text + para("Третья", {}, rPr);
        // With spAutoFit the box is only 8 mm high yet all three paragraphs become framed text.
        Loaded l = load(anchorDrawing(a, textBoxShape(a, three, "<a:spAutoFit/>")), thesis);
        EXPECT_TRUE(l.hasParagraph(QStringLiteral("Дата"), kParaFramed));
        EXPECT_TRUE(l.hasParagraph(QStringLiteral("Третья"), kParaFramed));
        ASSERT_EQ(l.doc->textBoxes.size(), 1u);
        EXPECT_NE(l.doc->textBoxes[0].shapeId, "ht");
    }
    {
        // A narrow box wraps a long line onto lines that no longer fit.
        Anchor narrow;
        // 12 x 12 mm: the line wraps onto more lines than the box holds, so the paragraph is
        // dropped and the box marked "ht".
        narrow.w = 12;
        narrow.h = 12;
        Loaded l = load(anchorDrawing(
            narrow, textBoxShape(narrow, para("Длинное слово и ещё слова", {}, rPr), "<a:noAutofit/>")));
        EXPECT_FALSE(l.hasParagraph(QStringLiteral("Длинное"), 0));
        EXPECT_EQ(l.doc->textBoxes.at(0).shapeId, "ht");
    }
}

TEST(Drawings, TextMeasuresWithTheRunFontsMetrics) {
    ensureGuiApp();
    // A QCoreApplication made before ensureGuiApp leaves no font database, so the test is skipped
    // then.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        GTEST_SKIP() << "another application object without fonts was made first";
    // Advance widths of "m" in ems, as the office fonts (and their metric-compatible
    // substitutes) have them.
    struct Case {
        const char* face;
        double mEm;
    } cases[] = {{"Times New Roman", 0.778}, {"Arial", 0.833}, {"Calibri", 0.799}, {"Cambria", 0.8125}};
    TWordDocument doc;
    for (const Case& c : cases) {
        TEXT_ATTR frame;
        frame.font.setFontName(c.face);
        frame.font.size = 24; // 12 pt: an em of 4.2333 mm
        doc.selectRunFont(frame);
        // The width comes back in millimetres; the limit, as the case below shows, is in
        // hundredths of a millimetre.
        const auto m = doc.measureText(u"mmmm", frame, 1e9f);
        EXPECT_NEAR(m.width, 4 * c.mEm * 4.23333, 0.05) << c.face;
        EXPECT_EQ(m.fitting, 4);
        // A limit of 10 mm leaves room for three of them only (two for the widest face).
        const auto cut = doc.measureText(u"mmmm", frame, 1000);
        // An em of 423.333 hundredths: Times gives 1000 / 329.4, three letters; Arial gives 1000 /
        // 352.6, two.
        EXPECT_EQ(cut.fitting, static_cast<int>(1000 / (c.mEm * 423.333))) << c.face;
        // White space never stops the walk.
        EXPECT_EQ(doc.measureText(u"   ", frame, 1).fitting, 3);
    }
}

// --- VML

TEST(Drawings, VmlShapePositionedOnThePage) {
    // wrap is the expected recorded wrap; x and y are only checked for shapes that are not inline.
    struct Case {
        QByteArray style;
        int wrap;
        float x, y;
    } cases[] = {
        {"position:absolute;margin-left:10pt;margin-top:20pt;width:100pt;height:50pt;z-index:1", 7, 33.53f,
         27.06f},
        {"position:absolute;margin-left:10pt;margin-top:20pt;width:100pt;height:50pt;z-index:-3", 6, 33.53f,
         27.06f},
        {"position:absolute;left:1cm;top:0;width:100pt;height:50pt;mso-position-horizontal-relative:page;"
         "mso-position-vertical-relative:page;mso-wrap-style:square",
         2, 10, 0},
        {"position:absolute;width:100pt;height:50pt;mso-position-horizontal:center", 7,
         30 + (165 - 35.28f) / 2, 20},
        {"width:100pt;height:50pt", 1, 0, 0},
    };
    // 100 x 50 pt is 35.28 x 17.64 mm; margin-left 10 pt and margin-top 20 pt add 3.53 and 7.06 mm
    // to the text area's corner at 30, 20 mm; positive z-index gives wrap 7 and negative 6;
    // centring gives 30 + (165 - 35.28) / 2; without position:absolute the shape is inline.
    for (const Case& c : cases) {
        Loaded l = load(inRun("<w:pict><v:shape id=\"s1\" style=\"" + c.style +
                              "\"><v:imagedata r:id=\"rIdImg\" o:title=\"\"/></v:shape></w:pict>"));
        ASSERT_EQ(l.doc->pictures.size(), 1u) << c.style.constData();
        const SHAPE_DATA& pic = l.doc->pictures[0];
        EXPECT_NEAR(pic.extent.x, 35.28, kTol);
        EXPECT_NEAR(pic.extent.y, 17.64, kTol);
        EXPECT_EQ(pic.wrap, c.wrap) << c.style.constData();
        if (c.wrap != 1) {
            EXPECT_NEAR(pic.position.x, c.x, kTol) << c.style.constData();
            EXPECT_NEAR(pic.position.y, c.y, kTol) << c.style.constData();
        }
    }
}

// 72 pt and 6 pc are both one inch, 25.4 mm; a unitless number is multiplied by the second
// argument, so 1000 at 0.01 is 10, and auto gives 0.
TEST(Drawings, VmlLengthsAndCrops) {
    using norvelk::word::drawing::vmlCrop;
    using norvelk::word::drawing::vmlLength;
    EXPECT_NEAR(vmlLength("72pt", 1), 25.4, 1e-3);
    EXPECT_NEAR(vmlLength("1in", 1), 25.4, 1e-4);
    EXPECT_NEAR(vmlLength("-2.5cm", 1), -25, 1e-4);
    EXPECT_NEAR(vmlLength("12mm", 1), 12, 1e-4);
    EXPECT_NEAR(vmlLength("6pc", 1), 25.4, 1e-3);
    EXPECT_NEAR(vmlLength("1000", 0.01f), 10, 1e-4); // child coordinates
    EXPECT_EQ(vmlLength("auto", 1), 0);
    // A crop of 0.1, whether written as 6554 in 65536ths, as 10% or as .1, comes out as 10000.
    EXPECT_NEAR(vmlCrop("6554f"), 10000, 1);
    EXPECT_NEAR(vmlCrop("10%"), 10000, 1e-3);
    EXPECT_NEAR(vmlCrop(".1"), 10000, 1e-3);
    EXPECT_EQ(vmlCrop(""), 0);
}

// 200 x 100 pt over a coordsize of 2000 x 1000 makes each unit 0.1 pt: the 500 x 500 picture is 50
// pt square and the 1000 x 500 rect 100 x 50 pt.
TEST(Drawings, VmlGroupChildrenUseTheGroupsCoordinates) {
    const QByteArray body =
        inRun("<w:pict><v:group id=\"g\" "
              "style=\"position:absolute;margin-left:0;margin-top:0;width:200pt;height:100pt;"
              "z-index:1\" coordsize=\"2000,1000\"><v:rect id=\"r\" style=\"position:absolute;left:0;top:0;"
              "width:1000;height:500\"/><v:shape id=\"p\" style=\"position:absolute;left:100;top:0;width:500;"
              "height:500\"><v:imagedata r:id=\"rIdImg\"/></v:shape></v:group></w:pict>");
    Loaded l = load(body);
    ASSERT_EQ(l.doc->pictures.size(), 1u);
    EXPECT_NEAR(l.doc->pictures[0].extent.x, 50 * 0.35277778, kTol);
    EXPECT_NEAR(l.doc->pictures[0].extent.y, 50 * 0.35277778, kTol);
    // The picture takes wrap 7 from the group's positive z-index.
    EXPECT_EQ(l.doc->pictures[0].wrap, 7);
    EXPECT_EQ(l.props()[floatingShapes], 1);
    EXPECT_NEAR(l.props().floatingShapesSize, 100 * 50 * 0.35277778 * 0.35277778, 0.5);
}

// Only Word.Document ids raise the embedded document counter; each object's picture keeps its
// ProgID.
TEST(Drawings, EmbeddedObjectsNamedByTheirProgramId) {
    struct Case {
        QByteArray progId;
        int counted;
    } cases[] = {{"Word.Document.12", 1}, {"Word.Document.8", 1}, {"Excel.Sheet.12", 0}, {"Equation.3", 0}};
    for (const Case& c : cases) {
        const QByteArray body =
            inRun("<w:object w:dxaOrig=\"2000\" w:dyaOrig=\"1000\"><v:shape id=\"_x0000_i1025\" "
                  "style=\"width:100pt;height:50pt\"><v:imagedata r:id=\"rIdImg\"/></v:shape>"
                  "<o:OLEObject Type=\"Embed\" ProgID=\"" +
                  c.progId + "\" ShapeID=\"_x0000_i1025\" r:id=\"rIdOle\"/></w:object>");
        Loaded l = load(body);
        EXPECT_EQ(l.props()[embeddedWordDocuments], c.counted) << c.progId.constData();
        ASSERT_EQ(l.doc->pictures.size(), 1u);
        EXPECT_EQ(l.doc->pictures[0].reserved, c.progId);
    }
}

// The box is only 3 pt high, but growing with its text keeps it from counting as small and both
// paragraphs stay framed.
TEST(Drawings, VmlTextBoxThatGrowsWithItsText) {
    const QByteArray body =
        inRun("<w:pict><v:shape id=\"t\" style=\"position:absolute;margin-left:10pt;"
              "margin-top:10pt;width:100pt;height:3pt;z-index:1\"><v:textbox "
              "style=\"mso-fit-shape-to-text:t\"><w:txbxContent>" +
              para("Текст в рамке") + para("и дальше") + "</w:txbxContent></v:textbox></v:shape></w:pict>");
    Loaded l = load(body);
    EXPECT_TRUE(l.hasParagraph(QStringLiteral("и дальше"), kParaFramed));
    EXPECT_EQ(l.props()[floatingTextBoxes], 1);
    EXPECT_EQ(l.props()[smallTextBoxes], 0);
    ASSERT_EQ(l.doc->textBoxes.size(), 1u);
    EXPECT_EQ(l.doc->textBoxes[0].fitToText, 1);
}

// --- diagrams

QByteArray diagramDrawing() {
    // Only the data relationship rIdDm is registered by the tests; the other three ids are left
    // unresolved.
    return inlineDrawing(100, 50, 0,
                         "<dgm:relIds r:dm=\"rIdDm\" r:lo=\"rIdLo\" r:qs=\"rIdQs\" r:cs=\"rIdCs\"/>");
}

// The chain runs from the document's rIdDm to the data part, whose dataModelExt names rIdDw among
// the document relationships, to the drawing part, whose own rels resolve rIdD1 back to the shared
// image.
TEST(Drawings, DiagramReadFromItsDrawingPart) {
    DocxWriter w;
    w.relationship("rIdDm", "diagramData", "diagrams/data1.xml")
        .relationship("rIdDw", "diagramDrawing", "diagrams/drawing1.xml")
        .member("word/diagrams/data1.xml",
                "<?xml version=\"1.0\"?><dgm:dataModel><dgm:extLst><a:ext uri=\"x\"><dsp:dataModelExt "
                "relId=\"rIdDw\" minVer=\"x\"/></a:ext></dgm:extLst></dgm:dataModel>")
        .member("word/diagrams/drawing1.xml",
                "<?xml version=\"1.0\"?><dsp:drawing><dsp:spTree><dsp:nvGrpSpPr/><dsp:grpSpPr/><dsp:sp>"
                "<dsp:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1800000\" cy=\"720000\"/></a:xfrm>"
                "<a:prstGeom prst=\"rect\"/><a:blipFill><a:blip r:embed=\"rIdD1\"/></a:blipFill></dsp:spPr>"
                "<dsp:txBody><a:bodyPr/><a:p><a:r><a:t>Узел схемы</a:t></a:r></a:p></dsp:txBody></dsp:sp>"
                "</dsp:spTree></dsp:drawing>")
        .member("word/diagrams/_rels/drawing1.xml.rels",
                "<?xml version=\"1.0\"?><Relationships><Relationship Id=\"rIdD1\" Type=\"x/image\" "
                "Target=\"../media/image1.png\"/></Relationships>");
    Loaded l = load(diagramDrawing(), w);
    EXPECT_TRUE(l.hasParagraph(QStringLiteral("Узел схемы"), kParaFramed));
    ASSERT_EQ(l.doc->textBoxes.size(), 1u);
    // The shape's 1800000 EMU width is 50 mm.
    EXPECT_NEAR(l.doc->textBoxes[0].extent.x, 50, kTol);
    // The shape's picture fill is found through the drawing part's own relationships.
    ASSERT_EQ(l.doc->pictures.size(), 1u);
    EXPECT_EQ(l.doc->pictures[0].target, "media/image1.png");
    // After the drawing part the current relationships point back at the document's own.
    EXPECT_EQ(l.doc->currentRels, &l.doc->rels);
}

// Each case breaks the chain one link earlier; the paragraph after the diagram must stay running
// text.
TEST(Drawings, DiagramWithoutItsPartsAddsNothing) {
    struct Case {
        const char* what;
        bool dataRel, data, drawing;
    } cases[] = {
        {"no relationship", false, false, false},
        {"data part missing", true, false, false},
        {"drawing part missing", true, true, false},
    };
    for (const Case& c : cases) {
        DocxWriter w;
        if (c.dataRel)
            w.relationship("rIdDm", "diagramData", "diagrams/data1.xml");
        if (c.data)
            w.relationship("rIdDw", "diagramDrawing", "diagrams/drawing1.xml")
                .member("word/diagrams/data1.xml",
                        "<dgm:dataModel><dsp:dataModelExt relId=\"rIdDw\"/></dgm:dataModel>");
        Loaded l = load(diagramDrawing() + para("После схемы"), w);
        EXPECT_TRUE(l.doc->textBoxes.empty()) << c.what;
        EXPECT_TRUE(l.doc->pictures.empty()) << c.what;
        EXPECT_TRUE(l.hasParagraph(QStringLiteral("После схемы"), 0)) << c.what;
        EXPECT_FALSE(l.hasParagraph(QStringLiteral("После схемы"), kParaFramed)) << c.what;
        EXPECT_EQ(l.doc->currentRels, &l.doc->rels) << c.what;
    }
}

} // namespace
} // namespace norvelk::word::testing
