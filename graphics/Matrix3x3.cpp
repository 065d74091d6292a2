/*
 * Each transform starts as an identity matrix, is filled in and is multiplied on the left of the
 * current matrix. So Translate(5, 0) followed by Scale(2, 2) leaves 10 in the translation column:
 * the scale applies to the already translated point.
 */
#include "graphics/Matrix3x3.h"

#include <cmath>

namespace Vorn {

void Matrix3x3::LoadIdentity()
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r][c] = r == c ? 1.0f : 0.0f;
}

void Matrix3x3::Multiply(const Matrix3x3& other, Matrix3x3& result) const
{
    // Summing into a temporary lets result be this matrix itself, which is what Translate, Rotate
    // and Scale pass.
    Matrix3x3 out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Rounded to float after every step, as the stored transforms expect.
            float sum = other.m[r][0] * m[0][c];
            float p1 = other.m[r][1] * m[1][c];
            sum = sum + p1;
            float p2 = other.m[r][2] * m[2][c];
            sum = sum + p2;
            out.m[r][c] = sum;
        }
    }
    result = out;
}

FloatPoint Matrix3x3::TransformPoint(const FloatPoint& p) const
{
    // The bottom row is not read, so the point is handled as affine.
    return FloatPoint(m[0][0] * p.x + m[0][1] * p.y + m[0][2], m[1][0] * p.x + m[1][1] * p.y + m[1][2]);
}

Vector3 Matrix3x3::TransformVector(const Vector3& v) const
{
    return Vector3(m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                   m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z);
}

void Matrix3x3::Assign(const Matrix3x3& other)
{
    *this = other;
}

void Matrix3x3::Translate(float tx, float ty)
{
    // The constructor has already loaded the identity, so only the translation column needs
    // setting.
    Matrix3x3 t;
    t.m[0][2] = tx;
    t.m[1][2] = ty;
    Multiply(t, *this);
}

void Matrix3x3::Rotate(float angle)
{
    Matrix3x3 r;
    float c = std::cos(angle);
    float s = std::sin(angle);
    r.m[0][0] = c;
    r.m[0][1] = s;
    r.m[1][0] = -s;
    r.m[1][1] = c;
    Multiply(r, *this);
}

void Matrix3x3::Scale(float sx, float sy)
{
    Matrix3x3 s;
    s.m[0][0] = sx;
    s.m[1][1] = sy;
    Multiply(s, *this);
}

}  // namespace Vorn
