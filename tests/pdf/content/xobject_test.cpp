// XObjects: a form's box, matrix and own resources, the resource list's lookups, and the XObject
// entries that must fail a page.
#include "pdf/content/xobject.h"

#include "image_fixture.h"

#include <vector>

using namespace norvelk;
using namespace norvelk::pdf;
using namespace norvelk::pdf::testing;

namespace {

const std::vector<QByteArray> kObjects = {
    // 4: a form with a matrix and resources that name an image, a font, a space and itself.
    PdfWriter::stream("/Type /XObject /Subtype /Form /BBox [0 0 50 60.5] /Matrix [2 0 0 2 10 20] /Resources "
                      "<< /Font << /F1 7 0 R >> /XObject << /Im 5 0 R /Self 4 0 R >> /ColorSpace << /CS0 "
                      "[/Indexed /DeviceRGB 0 <FF0000>] >> >>",
                      "BT ET"),
    // 5: an image.
    ImageStream("/Width 3 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8", QByteArray(6, '\0')),
    // 6: a form with neither matrix nor resources.
    PdfWriter::stream("/Type /XObject /Subtype /Form /BBox [-1 -2 3 4]", "0 0 m"),
    // 7: a font.
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    // 8: a box of three numbers.
    PdfWriter::stream("/Type /XObject /Subtype /Form /BBox [0 0 50]", ""),
    // 9: a matrix of five numbers.
    PdfWriter::stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Matrix [1 0 0 1 0]", ""),
    // 10: an unknown subtype.
    PdfWriter::stream("/Type /XObject /Subtype /PS", ""),
    // 11: no subtype.
    PdfWriter::stream("/Type /XObject", ""),
    // 12: an XObject dictionary of its own.
    "<< /Q 6 0 R >>",
    // 13: a form whose box is a reference.
    PdfWriter::stream("/Type /XObject /Subtype /Form /BBox 14 0 R", ""),
    "[1 2 3 4]",
};

TEST(XObjectForm, BoxMatrixAndOwnResources) {
    ImageTestDocument d(kObjects);
    TPdfListXObject list(&d.doc);
    list.loadResources("<< /XObject << /Fm 4 0 R /Im 5 0 R /Plain 6 0 R >> >>");
    ASSERT_EQ(list.count(), 3);

    auto* form = static_cast<TPdfXObjectForm*>(list.find("Fm"));
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->isForm());
    EXPECT_EQ(form->name, "Fm");
    EXPECT_EQ(form->Number, 4);
    const float box[4] = {0, 0, 50, 60.5f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(form->bbox[i], box[i]);
    EXPECT_FLOAT_EQ(form->matrix.a(), 2);
    EXPECT_FLOAT_EQ(form->matrix.e(), 10);
    EXPECT_FLOAT_EQ(form->matrix.f(), 20);
    EXPECT_EQ(QByteArray(form->GetData(), form->GetDataLength()), "BT ET");

    // Its resources are read when it is first run, into its own lists.
    EXPECT_TRUE(form->hasResources);
    EXPECT_FALSE(form->resourcesLoaded);
    EXPECT_EQ(form->fonts.count(), 0);
    form->loadResources();
    EXPECT_EQ(form->fonts.count(), 1);
    EXPECT_GE(form->colorSpaces.indexOf("CS0"), 0);
    ASSERT_NE(form->xobjects, nullptr);
    ASSERT_NE(form->xobjects->find("Im"), nullptr);
    EXPECT_TRUE(form->xobjects->find("Im")->isImage());
    EXPECT_EQ(static_cast<TPdfXObjectImage*>(form->xobjects->find("Im"))->width, 3);
    // The form named in its own resources is a new load whose lists wait for their own run.
    auto* self = static_cast<TPdfXObjectForm*>(form->xobjects->find("Self"));
    ASSERT_NE(self, nullptr);
    EXPECT_NE(self, form);
    EXPECT_FALSE(self->resourcesLoaded);
    EXPECT_EQ(self->fonts.count(), 0);

    auto* plain = static_cast<TPdfXObjectForm*>(list.find("Plain"));
    ASSERT_NE(plain, nullptr);
    EXPECT_FLOAT_EQ(plain->bbox[0], -1);
    EXPECT_FLOAT_EQ(plain->matrix.a(), 1);
    EXPECT_FLOAT_EQ(plain->matrix.d(), 1);
    EXPECT_FLOAT_EQ(plain->matrix.e(), 0);
    EXPECT_FALSE(plain->hasResources);
    plain->loadResources();
    EXPECT_EQ(plain->fonts.count(), 0);
    ASSERT_NE(plain->xobjects, nullptr);
    EXPECT_EQ(plain->xobjects->count(), 0);
}

TEST(XObjectList, NamesAlreadyListedAreKept) {
    ImageTestDocument d(kObjects);
    TPdfListXObject list(&d.doc);
    list.loadResources("<< /XObject << /Fm 4 0 R >> >>");
    TPdfXObject* first = list.find("Fm");
    list.loadResources("<< /XObject << /Fm 6 0 R /Q 5 0 R >> >>");
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.find("Fm"), first);
    EXPECT_EQ(list.findOrLoad("Fm", 5, 0), first);
    EXPECT_EQ(list.find("Nope"), nullptr);
    EXPECT_EQ(list.at(2), nullptr);
    EXPECT_EQ(list.at(-1), nullptr);
}

TEST(XObjectList, EntriesThatFailThePage) {
    const struct {
        const char* label;
        const char* resources;
        bool fails;
        int count;
    } cases[] = {
        {"box of three numbers", "<< /XObject << /A 8 0 R >> >>", true, 0},
        {"matrix of five numbers", "<< /XObject << /A 9 0 R >> >>", true, 0},
        {"unknown subtype", "<< /XObject << /A 10 0 R >> >>", true, 0},
        {"no subtype", "<< /XObject << /A 11 0 R >> >>", true, 0},
        {"a name for a reference", "<< /XObject << /A /B >> >>", true, 0},
        {"a missing object", "<< /XObject << /A 99 0 R >> >>", true, 0},
        {"no XObject entry", "<< /Font << /F1 7 0 R >> >>", false, 0},
        {"XObject null", "<< /XObject null >>", false, 0},
        {"XObject entry by reference", "<< /XObject 12 0 R >>", false, 1},
        {"box by reference", "<< /XObject << /B 13 0 R >> >>", false, 1},
        {"resources by reference", "12 0 R", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ImageTestDocument d(kObjects);
        TPdfListXObject list(&d.doc);
        EXPECT_EQ(failsWithLocation([&] { list.loadResources(c.resources); }), c.fails);
        EXPECT_EQ(list.count(), c.count);
    }
}

} // namespace
