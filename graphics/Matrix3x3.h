#pragma once
// 3x3 float matrix, row-major; a point is the column vector (x, y, 1).
// Translate, Rotate and Scale multiply on the left, so each new transform
// applies after those already in the matrix.
#include "graphics/Point.h"

namespace Vorn {

struct Vector3 {
    float x = 0;
    float y = 0;
    float z = 0;
    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
};

class Matrix3x3 {
public:
    float m[3][3];

    Matrix3x3() { LoadIdentity(); }

    void LoadIdentity();
    // result = other x this; each element summed left to right in float.
    void Multiply(const Matrix3x3& other, Matrix3x3& result) const;
    FloatPoint TransformPoint(const FloatPoint& p) const;
    Vector3 TransformVector(const Vector3& v) const;
    void Assign(const Matrix3x3& other);

    void Translate(float tx, float ty);
    void Rotate(float angle);  // radians; (x, y) -> (x cos + y sin, -x sin + y cos)
    void Scale(float sx, float sy);
};

}  // namespace Vorn
