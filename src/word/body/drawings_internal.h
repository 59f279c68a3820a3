// Helpers shared by the drawing, VML, diagram and text-box walkers (drawings.cpp, vml.cpp,
// diagrams.cpp, text_boxes.cpp). Not part of the reader's interface.
#pragma once

#include "word/body/walk_children.h"
#include "word/model/word_document.h"

#include <string_view>

namespace norvelk::word::drawing {

// An attribute of the current tag, or an empty value.
inline QByteArray attribute(const TXMLParcer& p, std::string_view name) {
    QByteArray v;
    p.getAttribute(name, v);
    return v;
}

// "true" or "1" (DrawingML booleans as Word writes them).
inline bool isTrue(const QByteArray& v) {
    return v == "true" || v == "1";
}

// Lengths, crops and scales read from a document are kept within this magnitude (in their own
// units: mm, thousandths of a per cent, or a plain factor). Real drawings stay far below it (the
// format's largest coordinate is about 760 m), and finite values keep the measures' sums and
// conversions defined whatever a hostile document writes.
inline constexpr double kMaxDrawingValue = 1e7;

inline float bounded(double v) {
    if (!(v > -kMaxDrawingValue)) // also NaN
        return v != v ? 0.0f : static_cast<float>(-kMaxDrawingValue);
    return static_cast<float>(v < kMaxDrawingValue ? v : kMaxDrawingValue);
}

// An EMU attribute in millimetres; 0 when absent or no number.
inline float emuAttribute(const TXMLParcer& p, std::string_view name) {
    return bounded(realValue(toView(attribute(p, name))) * EMU_TO_MM);
}

// One occurrence of a drawing measure, sampled with the text that precedes it.
inline void countWithTail(TWordDocument& doc, DocCounter counter) {
    ++doc.props[counter];
    if (doc.props.appendSamplePiece(counter, doc.tailText(kSamplePieceLength)))
        doc.placeAtTail(counter);
}

// Pushes an object frame (w:drawing, w:pict, w:object, a diagram): the object's text starts from
// the document defaults on the page background rather than from the run that holds it, while its
// placement (wrap, extent, scale) is inherited from the frame below.
void pushObjectFrame(TWordDocument& doc, int32_t kind);

// The ten VML shape elements (v:shape, v:rect, v:oval ...).
bool isVmlShapeName(std::string_view n);

// A VML length ("10pt", "1.5in", "-3mm", "120") in millimetres; a number without a unit is in the
// child coordinates of the group around it and is multiplied by `childScale`. No number gives 0.
float vmlLength(std::string_view value, float childScale);
// A VML crop ("0.1", "10%", "6554f") in thousandths of a per cent.
float vmlCrop(std::string_view value);

} // namespace norvelk::word::drawing
