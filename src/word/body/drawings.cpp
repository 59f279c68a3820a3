// DrawingML objects of the body: w:drawing with its inline or anchored placement, pictures,
// shapes, groups, canvases and graphic frames. Each object fills the shape record of its attribute
// frame; popping a frame with a picture or figure in it records the object (text_sink.cpp).
#include "word/body/drawings_internal.h"

#include "word/model/colors.h"

#include <cmath>

namespace norvelk::word {

using namespace drawing;

namespace {

// DrawingML angles are 60000ths of a degree.
constexpr float kAngleUnitsPerDegree = 60000.0f;

// The origin of an anchor offset, from the section the anchor stands in.
float horizontalOrigin(const QByteArray& from, const PAGE_DATA& s) {
    // Paragraph, margin, column and character anchors all measure from margins[2]. For example,
    // with margins[2] = 25 mm and an offset of 10 mm, the object lands at x = 35 mm.
    if (from == "paragraph" || from == "margin" || from == "column" || from == "character")
        return s.margins[2];
    // Right and outside margin anchors measure from the page width less margins[0]. A 210 mm page
    // with margins[0] = 20 gives an origin of 190 mm.
    if (from == "rightMargin" || from == "outsideMargin")
        return s.pageSize.x - s.margins[0];
    // Any other relativeFrom value puts the origin at the page edge. This includes an unknown or
    // missing value.
    return 0; // page, leftMargin, insideMargin, none
}

// This is the vertical counterpart of horizontalOrigin. Here "line" joins the text-relative
// anchors, and bottom and outside margins count from the page height less margins[3].
float verticalOrigin(const QByteArray& from, const PAGE_DATA& s) {
    if (from == "paragraph" || from == "line" || from == "margin" || from == "column" || from == "character")
        return s.margins[1];
    if (from == "bottomMargin" || from == "outsideMargin")
        return s.pageSize.y - s.margins[3];
    return 0; // page, topMargin, insideMargin, none
}

// Outer groups and nested group shapes both count. This is how readXfrm knows a child's a:off is a
// place in the group's child coordinates rather than on the page.
bool isGroupFrame(int32_t kind) {
    return kind == AK_GROUP || kind == AK_GROUP_SHAPE;
}

// What an inline and an anchored object share: the extent, the hidden flag of the object's
// properties, and the graphic itself. False for any other child.
bool walkObjectChild(TWordDocument& doc, std::string_view n) {
    // The parser stands on the child element. Each branch reads that element's attributes, and
    // then the element is consumed below or by walkGraphic.
    TXMLParcer& p = doc.parser;
    SHAPE_DATA& s = doc.currentAttr().shape;
    if (n == "wp:extent") {
        // The extent is replaced outright. A later a:xfrm inside the graphic can overwrite it
        // again.
        s.extent = POINT_F{emuAttribute(p, "cx"), emuAttribute(p, "cy")};
    } else if (n == "wp:docPr") {
        // The hidden flag is only ever set here, never cleared. A visible docPr leaves whatever
        // flag the frame already has.
        if (isTrue(attribute(p, "hidden")))
            s.hidden = 1;
    } else if (n == "a:graphic") {
        // walkGraphic consumes the element itself, so this branch returns before the skipElement
        // below.
        doc.walkGraphic();
        return true;
    } else {
        // Unknown children are left to the caller. The caller may handle them, as walkInline and
        // walkAnchor do, or pass them to walkChildren's own policy.
        return false;
    }
    // Skipping is needed because only attributes were read. Without it, the walk would see the
    // element's children as siblings.
    p.skipElement();
    return true;
}

} // namespace

namespace drawing {

void pushObjectFrame(TWordDocument& doc, int32_t kind) {
    // The shape is copied by value before pushing, because the new frame is then overwritten
    // wholesale from frame 0.
    const SHAPE_DATA below = doc.currentAttr().shape;
    doc.pushAttr(kind);
    TEXT_ATTR& frame = doc.currentAttr();
    // The new frame starts from the bottom frame's attributes rather than those of the run around
    // the object. Only the shape record of the frame below is carried over.
    frame = doc.attrStack.frame(0);
    frame.kind = kind;
    frame.shape = below;
    // The identity belongs to the object below; this frame records only what it finds itself.
    frame.shape.relId.clear();
    frame.shape.shapeId.clear();
    frame.shape.reserved.clear();
}

// o:diagram is walked like a VML shape, alongside the v: shape elements.
bool isVmlShapeName(std::string_view n) {
    return n == "v:shape" || n == "v:arc" || n == "v:curve" || n == "v:image" || n == "v:line" ||
           n == "v:oval" || n == "v:polyline" || n == "o:diagram" || n == "v:rect" || n == "v:roundrect";
}

} // namespace drawing

// An empty w:drawing has no placement or graphic, so no frame is pushed for it.
void TWordDocument::walkDrawing() {
    if (parser.isEmptyElement()) {
        return;
    }
    // The inline or anchor placement and the graphic are all read into this one frame. popAttr
    // then records the object if a picture or figure was found.
    pushObjectFrame(*this, AK_DRAWING);
    walkChildren(parser, Others::Descend, [this](std::string_view n) {
        if (n == "wp:anchor")
            walkAnchor();
        else if (n == "wp:inline")
            walkInline();
        else
            return false;
        return true;
    });
    popAttr();
}

void TWordDocument::walkInline() {
    // This is a reference into the current frame, and the lambda below fetches it again through
    // currentAttr().
    SHAPE_DATA& shape = currentAttr().shape;
    shape.wrap = 1;
    // wrapRecorded keeps the first wrap value set on the frame. A later walkInline or walkAnchor
    // on the same frame leaves it unchanged.
    if (shape.wrapRecorded == 0)
        shape.wrapRecorded = 1;
    // An inline object flows with the text, so any position inherited from the frame below is
    // discarded.
    shape.position = POINT_F{};
    walkChildren(parser, Others::Descend, [this](std::string_view n) {
        if (n != "wp:effectExtent")
            return walkObjectChild(*this, n);
        // The shadow or glow to the left widens what the inline object takes on the line.
        currentAttr().shape.extent.x += emuAttribute(parser, "l");
        parser.skipElement();
        return true;
    });
}

void TWordDocument::walkAnchor() {
    TXMLParcer& p = parser;
    {
        SHAPE_DATA& shape = currentAttr().shape;
        // behindDoc 0/false sets wrap 7, and 1/true sets wrap 6. Any other value, including a
        // missing one, leaves wrap as inherited.
        const QByteArray behind = attribute(p, "behindDoc");
        if (behind == "0" || behind == "false")
            shape.wrap = 7;
        else if (behind == "1" || behind == "true")
            shape.wrap = 6;
        const QByteArray overlap = attribute(p, "allowOverlap");
        shape.allowOverlap = isTrue(overlap) ? 1 : 0;
        // An empty anchor keeps the attributes just read but returns before wrapRecorded is filled
        // in.
        if (p.isEmptyElement())
            return;
        if (shape.wrapRecorded == 0)
            shape.wrapRecorded = shape.wrap;
    }
    // simplePos decides which placement counts. When it is true, wp:simplePos gives the position
    // and positionH/positionV are skipped whole. When it is false, the reverse holds.
    const bool simple = isTrue(attribute(p, "simplePos"));
    walkChildren(p, Others::Descend, [this, &p, simple](std::string_view n) {
        SHAPE_DATA& s = currentAttr().shape;
        if (n == "wp:simplePos") {
            if (simple)
                s.position = POINT_F{emuAttribute(p, "x"), emuAttribute(p, "y")};
        } else if (n == "wp:positionH" || n == "wp:positionV") {
            if (simple) {
                p.skipElement();
                return true;
            }
            const bool horizontal = n == "wp:positionH";
            const QByteArray from = attribute(p, "relativeFrom");
            // The origin depends on the section in force at the anchor's position in the document,
            // so objects in different sections can use different margins.
            const PAGE_DATA section = sectionAt(p.position());
            // The offset stays 0 when no wp:posOffset is present, such as with wp:align. The
            // object then sits exactly at the origin.
            float offset = 0;
            walkChildren(p, Others::Skip, [&p, &offset](std::string_view c) {
                if (c != "wp:posOffset")
                    return false;
                if (!p.isEmptyElement()) {
                    const QString text = p.readText();
                    // The offset text is in EMU. For example, "914400" becomes 25.4 mm, which is
                    // then passed through bounded.
                    offset = bounded(realValue(toView(text.trimmed().toLatin1())) * EMU_TO_MM);
                }
                p.skipElement();
                return true;
            });
            // A horizontal "margin" anchor with margins[2] = 25 and offset 914400 gives x = 25 +
            // 25.4 = 50.4 mm.
            if (horizontal)
                s.position.x = horizontalOrigin(from, section) + offset;
            else
                s.position.y = verticalOrigin(from, section) + offset;
            return true;
        } else if (n == "wp:effectExtent") {
            // On an anchor, the effect extent is reset to zeros rather than read from its
            // attributes.
            s.effectExtent = {0, 0, 0, 0};
        } else if (n == "wp:wrapSquare") {
            s.wrap = 2;
        } else if (n == "wp:wrapTight") {
            s.wrap = 3;
        } else if (n == "wp:wrapThrough") {
            s.wrap = 4;
        } else if (n == "wp:wrapTopAndBottom") {
            s.wrap = 5;
        } else {
            // wp:extent, wp:docPr, a:graphic and anything unknown go to the handling shared with
            // inline objects.
            return walkObjectChild(*this, n);
        }
        p.skipElement();
        return true;
    });
}

void TWordDocument::walkGraphic() {
    walkChildren(parser, Others::Skip, [this](std::string_view n) {
        if (n != "a:graphicData")
            return false;
        walkGraphicData();
        return true;
    });
}

void TWordDocument::walkGraphicData() {
    TXMLParcer& p = parser;
    // The fill starts as the page colour. Each object kind then sets its own default or reads one
    // from its properties.
    currentAttr().backColor = pageColor;
    // Descend lets content wrapped in unknown elements still be reached. This includes the nested
    // graphics, anchors and VML listed here.
    walkChildren(p, Others::Descend, [this, &p](std::string_view n) {
        if (n == "pic:pic") {
            walkPicture();
        } else if (n == "wps:wsp") {
            walkShape();
        } else if (n == "wpg:wgp") {
            walkGroup();
        } else if (n == "wpc:wpc") {
            walkCanvas();
        } else if (n == "lc:lockedCanvas") {
            walkLockedCanvas();
        } else if (n == "dgm:relIds") {
            // walkDiagram restores the parser it swapped out, which leaves it at dgm:relIds. The
            // element must then be skipped here.
            walkDiagram();
            p.skipElement();
        } else if (n == "a:graphic") {
            walkGraphic();
        } else if (n == "wp:inline") {
            walkInline();
        } else if (n == "wp:anchor") {
            walkAnchor();
        } else if (n == "p:oleObj") {
            // An OLE object in graphic data records its r:id as the picture relationship and
            // imgW/imgH as its size.
            SHAPE_DATA& s = currentAttr().shape;
            s.relId = attribute(p, "r:id");
            s.extent = POINT_F{emuAttribute(p, "imgW"), emuAttribute(p, "imgH")};
            p.skipElement();
        } else if (n == "m:oMathPara") {
            walkMathPara();
        } else if (n == "m:oMath") {
            walkMath();
        } else if (n == "w:txbxContent") {
            walkTextBoxContent();
        } else if (isVmlShapeName(n)) {
            walkVmlShape();
        } else if (n == "v:group") {
            walkVmlGroup();
        } else if (n == "v:imagedata") {
            readVmlImageData();
        } else if (n == "v:textbox") {
            walkTextBox();
        } else {
            return false;
        }
        return true;
    });
}

void TWordDocument::walkPicture() {
    if (parser.isEmptyElement())
        return;
    // The picture gets its own frame, so the blip's relId and the picture's xfrm are recorded on
    // pop without disturbing the drawing frame below.
    pushAttr(AK_SHAPE);
    walkChildren(parser, Others::Skip, [this](std::string_view n) {
        if (n == "pic:blipFill" || n == "a:blipFill")
            readBlipFill();
        else if (n == "pic:spPr" || n == "a:spPr")
            readShapeProps();
        else
            return false;
        return true;
    });
    popAttr();
}

void TWordDocument::readBlipFill() {
    TXMLParcer& p = parser;
    walkChildren(p, Others::Skip, [this, &p](std::string_view n) {
        SHAPE_DATA& s = currentAttr().shape;
        // Only an embedded r:embed relationship is read. A blip without it leaves relId unchanged.
        if (n == "a:blip") {
            QByteArray id;
            if (p.getAttribute("r:embed", id))
                s.relId = id;
        } else if (n == "a:srcRect") {
            // crop holds right, top, left, bottom in thousandths of a per cent.
            s.crop = {
                bounded(realValue(toView(attribute(p, "r")))), bounded(realValue(toView(attribute(p, "t")))),
                bounded(realValue(toView(attribute(p, "l")))), bounded(realValue(toView(attribute(p, "b"))))};
        } else {
            return false;
        }
        // Only attributes were read, so the rest of a:blip or a:srcRect is skipped.
        p.skipElement();
        return true;
    });
}

namespace {

// Shape and group properties differ only in the preset geometry, which makes a figure.
void readProps(TWordDocument& doc, bool withGeometry) {
    TXMLParcer& p = doc.parser;
    // Each child re-fetches the current frame, because readBlipFill and readXfrm work on the same
    // top frame through the document.
    walkChildren(p, Others::Skip, [&doc, &p, withGeometry](std::string_view n) {
        TEXT_ATTR& frame = doc.currentAttr();
        if (n == "a:xfrm") {
            doc.readXfrm();
        } else if (withGeometry && n == "a:prstGeom") {
            QByteArray prst;
            // A preset geometry marks the object as a figure only when no picture relId was read
            // before it. A shape filled with a picture therefore stays a picture.
            if (p.getAttribute("prst", prst) && frame.shape.relId.isEmpty())
                frame.shape.relId = "GeomShape";
            p.skipElement();
        } else if (n == "a:noFill" || n == "a:grpFill") {
            frame.backColor = doc.pageColor;
            p.skipElement();
        } else if (n == "a:solidFill") {
            readDmlColor(p, frame.backColor);
        } else if (n == "a:gradFill") {
            readGradientFill(p, frame.backColor);
        } else if (n == "a:blipFill") {
            // A picture fill records the blip as the shape's picture. The fill colour falls back
            // to the page colour.
            doc.readBlipFill();
            doc.currentAttr().backColor = doc.pageColor;
        } else if (n == "a:pattFill") {
            readPatternFill(p, frame.kind == AK_RUN, frame.shading);
        } else {
            return false;
        }
        return true;
    });
}

} // namespace

void TWordDocument::readShapeProps() {
    readProps(*this, true);
}

void TWordDocument::readGroupShapeProps() {
    readProps(*this, false);
}

void TWordDocument::readXfrm() {
    TXMLParcer& p = parser;
    QByteArray rot;
    // The angle is reduced with fmod, which keeps its sign. For example, rot 27000000 is 450°,
    // stored as 90, and rot -5400000 gives -90.
    if (p.getAttribute("rot", rot))
        // Whole turns change nothing; keeping the angle below one turn keeps it a small number.
        currentAttr().shape.rotation =
            static_cast<float>(std::fmod(realValue(toView(rot)) / kAngleUnitsPerDegree, 360.0));
    // An offset is a place in the child coordinates of the group around the object. A drawing's
    // own shape or group has its place from the anchor: Word writes (0, 0) there and ignores it.
    const int top = attrStack.topIndex();
    // This holds only when the frame just below the current one is a group or group shape.
    const bool inGroupSpace = top > 0 && isGroupFrame(attrStack.frame(top - 1).kind);
    double extX = 0, extY = 0;
    bool haveExt = false;
    // The children must come in schema order. a:chExt needs a:ext before it, so a chExt read first
    // leaves the scale unchanged.
    walkChildren(p, Others::Skip, [&](std::string_view n) {
        SHAPE_DATA& s = currentAttr().shape;
        if (n == "a:off") {
            if (inGroupSpace)
                s.position =
                    POINT_F{bounded(realValue(toView(attribute(p, "x"))) * s.childScale.x * EMU_TO_MM),
                            bounded(realValue(toView(attribute(p, "y"))) * s.childScale.y * EMU_TO_MM)};
        } else if (n == "a:ext") {
            extX = realValue(toView(attribute(p, "cx")));
            extY = realValue(toView(attribute(p, "cy")));
            haveExt = true;
            // Both offset and extent are multiplied by the frame's current childScale. A group's
            // own size is therefore in its parent's scale, before its own chExt changes the scale.
            s.extent = POINT_F{bounded(extX * s.childScale.x * EMU_TO_MM),
                               bounded(extY * s.childScale.y * EMU_TO_MM)};
        } else if (n == "a:chExt") {
            const double chX = realValue(toView(attribute(p, "cx")));
            const double chY = realValue(toView(attribute(p, "cy")));
            // A group 100 mm wide (cx 3600000) with chExt cx 7200000 halves childScale.x. Its
            // children's offsets and sizes are then halved. A zero chExt is skipped so that no
            // division by zero occurs.
            if (haveExt && chX != 0 && chY != 0) {
                s.childScale.x = bounded(s.childScale.x * (extX / chX));
                s.childScale.y = bounded(s.childScale.y * (extY / chY));
            }
        } else {
            return false;
        }
        p.skipElement();
        return true;
    });
}

void TWordDocument::walkShape() {
    if (parser.isEmptyElement())
        return;
    pushAttr(AK_SHAPE);
    // A wps:wsp is filled white until its properties or style say otherwise.
    currentAttr().backColor.setRgb(255, 255, 255);
    walkChildren(parser, Others::Skip, [this](std::string_view n) {
        if (n == "wps:spPr")
            readShapeProps();
        else if (n == "wps:style")
            readShapeStyle();
        else if (n == "wps:txbx")
            walkTextBox();
        else
            return false;
        return true;
    });
    popAttr();
}

void TWordDocument::walkDmlShape() {
    if (parser.isEmptyElement())
        return;
    // This is the a: prefixed shape of a locked canvas, handled like wps:wsp and also defaulting
    // to a white fill.
    pushAttr(AK_SHAPE);
    currentAttr().backColor.setRgb(255, 255, 255);
    walkChildren(parser, Others::Skip, [this](std::string_view n) {
        if (n == "a:spPr") {
            readShapeProps();
        } else if (n == "a:style") {
            readShapeStyle();
        } else if (n == "a:txSp") {
            walkShapeText();
        } else {
            return false;
        }
        return true;
    });
    popAttr();
}

void TWordDocument::walkShapeText() {
    // a:txSp holds the text of a shape or group as an a:txBody, laid out like a text box's.
    walkChildren(parser, Others::Skip, [this](std::string_view c) {
        if (c != "a:txBody")
            return false;
        walkTextBoxContent();
        return true;
    });
}

void TWordDocument::readShapeStyle() {
    TXMLParcer& p = parser;
    // A style resets the fill to the page colour. Only a fillRef read below can set it again.
    currentAttr().backColor = pageColor;
    walkChildren(p, Others::Skip, [this, &p](std::string_view n) {
        TEXT_ATTR& frame = currentAttr();
        if (n == "a:fontRef") {
            const QByteArray idx = attribute(p, "idx");
            // The minor and major font references take the theme font names. Any other idx keeps
            // the font name, though the fontRef colour is still read.
            if (idx == "minor")
                frame.font.setFontName(toView(minorFont));
            else if (idx == "major")
                frame.font.setFontName(toView(majorFont));
            readDmlColor(p, frame.font.color);
            return true;
        }
        if (n == "a:fillRef") {
            const QByteArray idx = attribute(p, "idx");
            // fillRef indexes 0 and 1000 keep the page colour. Any other index reads the colour
            // inside the fillRef. lnRef, effectRef and the excluded fillRefs go back to
            // walkChildren as unhandled.
            if (idx != "0" && idx != "1000") {
                readDmlColor(p, frame.backColor);
                return true;
            }
        }
        return false;
    });
}

// --- groups, canvases and graphic frames

void TWordDocument::walkGroup() {
    TXMLParcer& p = parser;
    if (p.isEmptyElement())
        return;
    // Both wpg:wgp and nested wpg:grpSp arrive here. Only the outer one marks the frame inGroup,
    // while nested ones push AK_GROUP_SHAPE.
    const bool outer = p.name() == "wpg:wgp";
    pushAttr(outer ? AK_GROUP : AK_GROUP_SHAPE);
    if (outer)
        currentAttr().shape.inGroup = 1;
    walkChildren(p, Others::Skip, [this](std::string_view n) {
        if (n == "wpg:grpSpPr")
            readGroupShapeProps();
        else if (n == "wps:wsp")
            walkShape();
        else if (n == "wpg:grpSp")
            walkGroup();
        else if (n == "wpg:graphicFrame")
            walkGraphicFrame();
        else if (n == "pic:pic")
            walkPicture();
        else
            return false;
        return true;
    });
    popAttr();
}

void TWordDocument::walkCanvas() {
    TXMLParcer& p = parser;
    if (p.isEmptyElement())
        return;
    // A canvas acts as a group, so offsets in its children's a:xfrm are read in its child
    // coordinates.
    pushAttr(AK_GROUP);
    currentAttr().shape.inGroup = 1;
    walkChildren(p, Others::Skip, [this, &p](std::string_view n) {
        // The canvas background fills the group frame itself. It uses the same fill choices as
        // shape properties, but with no preset geometry.
        if (n == "wpc:bg") {
            walkChildren(p, Others::Skip, [this, &p](std::string_view c) {
                TEXT_ATTR& frame = currentAttr();
                if (c == "a:noFill") {
                    frame.backColor = pageColor;
                    p.skipElement();
                } else if (c == "a:solidFill") {
                    readDmlColor(p, frame.backColor);
                } else if (c == "a:gradFill") {
                    readGradientFill(p, frame.backColor);
                } else if (c == "a:blipFill") {
                    readBlipFill();
                    currentAttr().backColor = pageColor;
                } else if (c == "a:pattFill") {
                    // Pattern fills of a canvas background are always read as non-run shading.
                    readPatternFill(p, false, frame.shading);
                } else {
                    return false;
                }
                return true;
            });
        } else if (n == "wpc:graphicFrame") {
            walkGraphicFrame();
        } else if (n == "wps:wsp") {
            walkShape();
        } else if (n == "dpct:pic" || n == "pic:pic") {
            walkPicture();
        } else if (n == "wpg:wgp") {
            walkGroup();
        } else {
            return false;
        }
        return true;
    });
    popAttr();
}

void TWordDocument::walkLockedCanvas() {
    TXMLParcer& p = parser;
    if (p.isEmptyElement())
        return;
    // Nested a:grpSp frames come back through this method. Only the outer lockedCanvas sets
    // inGroup, but every level pushes AK_GROUP.
    const bool outer = p.name() == "lc:lockedCanvas";
    pushAttr(AK_GROUP);
    if (outer)
        currentAttr().shape.inGroup = 1;
    walkChildren(p, Others::Skip, [this, &p](std::string_view n) {
        if (n == "a:grpSpPr") {
            readGroupShapeProps();
        } else if (n == "a:sp") {
            walkDmlShape();
        } else if (n == "a:pic") {
            walkPicture();
        } else if (n == "a:graphicFrame") {
            walkGraphicFrame();
        } else if (n == "a:grpSp") {
            walkLockedCanvas();
        } else if (n == "a:txSp") {
            walkShapeText();
        } else {
            return false;
        }
        return true;
    });
    popAttr();
}

void TWordDocument::walkGraphicFrame() {
    TXMLParcer& p = parser;
    if (p.isEmptyElement())
        return;
    // The frame's own xfrm is read in the child coordinates of any enclosing group. Its graphic is
    // then walked within this frame.
    pushAttr(AK_FRAME);
    walkChildren(p, Others::Skip, [this](std::string_view n) {
        if (n == "a:xfrm" || n == "wpg:xfrm" || n == "wpc:xfrm")
            readXfrm();
        else if (n == "a:graphic")
            walkGraphic();
        else
            return false;
        return true;
    });
    popAttr();
}

} // namespace norvelk::word
