/*
 * Maps points through matrices and composes matrices in the row-vector layout the header sets out,
 * and gives the sum, scaling, length and angle of vectors; each result is worked out in double and
 * rounded to float once.
 */
#include "pdf/syntax/geometry.h"

#include <cmath>

namespace norvelk::pdf {

PDF_POINT TransformPoint(const PDF_POINT& p, const PDF_MATRIX& m) {
    const double x = p.x, y = p.y;
    return {static_cast<float>(m.a() * x + m.c() * y + m.e()),
            static_cast<float>(m.b() * x + m.d() * y + m.f())};
}

void TransformPoint(PDF_POINT& p, const PDF_MATRIX& m) {
    p = TransformPoint(static_cast<const PDF_POINT&>(p), m);
}

PDF_MATRIX MultiplyMatrix(const PDF_MATRIX& a, const PDF_MATRIX& b) {
    const double aa = a.a(), ab = a.b(), ac = a.c(), ad = a.d(), ae = a.e(), af = a.f();
    const double ba = b.a(), bb = b.b(), bc = b.c(), bd = b.d(), be = b.e(), bf = b.f();
    // A row vector meets a first, then b, so a's translation passes through b's linear part before
    // b's own is added: a shift by (5, 0) followed by a doubling gives e = 5·2 + 0 + 0 = 10.
    return PDF_MATRIX::Make(static_cast<float>(aa * ba + ab * bc), static_cast<float>(aa * bb + ab * bd),
                            static_cast<float>(ac * ba + ad * bc), static_cast<float>(ac * bb + ad * bd),
                            static_cast<float>(ae * ba + af * bc + be),
                            static_cast<float>(ae * bb + af * bd + bf));
}

PDF_MATRIX TranslationMatrix(float e, float f) {
    return PDF_MATRIX::Make(1, 0, 0, 1, e, f);
}

PDF_POINT VectorSum(const PDF_POINT& u, const PDF_POINT& v) {
    return {u.x + v.x, u.y + v.y};
}

PDF_POINT ScaleVector(const PDF_POINT& u, float factor) {
    return {static_cast<float>(double(u.x) * factor), static_cast<float>(double(u.y) * factor)};
}

float VectorLength(const PDF_POINT& u) {
    return static_cast<float>(std::hypot(double(u.x), double(u.y)));
}

float VectorAngle(const PDF_POINT& u, const PDF_POINT& v) {
    const double lengths = std::hypot(double(u.x), double(u.y)) * std::hypot(double(v.x), double(v.y));
    if (lengths > -kAngleLengthEpsilon && lengths < kAngleLengthEpsilon)
        return kNoAngle;
    const double cosine = (double(u.x) * v.x + double(u.y) * v.y) / lengths;
    // Rounding can push the cosine just past −1 or 1, where acos would give NaN, so the ends are
    // pinned to π and 0.
    if (cosine < -1)
        return 3.1415927f;
    if (cosine > 1)
        return 0;
    return static_cast<float>(std::acos(cosine));
}

} // namespace norvelk::pdf
