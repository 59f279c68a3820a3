// Points and matrices of page space, shared by the content side of the PDF reader.
//
// A matrix is stored row by row as the PDF writes it for row vectors: a b 0 / c d 0 / e f 1, so a
// point (x, y) maps to (a·x + c·y + e, b·x + d·y + f). The third column is carried but never read.
// Values are 32-bit floats; products are formed in double and rounded once.
#pragma once

#include <QByteArray>

namespace norvelk::pdf {

struct PDF_POINT {
    float x = 0;
    float y = 0;
};

struct PDF_MATRIX {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; // the identity

    float a() const { return m[0][0]; }
    float b() const { return m[0][1]; }
    float c() const { return m[1][0]; }
    float d() const { return m[1][1]; }
    float e() const { return m[2][0]; }
    float f() const { return m[2][1]; }
    static PDF_MATRIX Make(float a, float b, float c, float d, float e, float f) {
        PDF_MATRIX r;
        r.m[0][0] = a;
        r.m[0][1] = b;
        r.m[1][0] = c;
        r.m[1][1] = d;
        r.m[2][0] = e;
        r.m[2][1] = f;
        return r;
    }
};

// The result a vector angle gives when either vector has no length.
constexpr float kNoAngle = 3e30f;
// Below this product of two lengths the vectors are taken as having no direction.
constexpr double kAngleLengthEpsilon = 1e-10;

PDF_POINT TransformPoint(const PDF_POINT& p, const PDF_MATRIX& m);
void TransformPoint(PDF_POINT& p, const PDF_MATRIX& m); // in place
// The PDF product a × b: first a, then b.
PDF_MATRIX MultiplyMatrix(const PDF_MATRIX& a, const PDF_MATRIX& b);
PDF_MATRIX TranslationMatrix(float e, float f);
PDF_POINT VectorSum(const PDF_POINT& u, const PDF_POINT& v);
PDF_POINT ScaleVector(const PDF_POINT& u, float factor);
float VectorLength(const PDF_POINT& u);
// The angle between u and v in radians (0..π), or kNoAngle when either has no length.
float VectorAngle(const PDF_POINT& u, const PDF_POINT& v);

} // namespace norvelk::pdf
