#pragma once
// A 2D transform that keeps a plain rotation or a plain scale apart from the
// matrix until a mixed sequence forces the full matrix.
#include "graphics/Matrix3x3.h"

namespace Vorn {

class LazyTransform2D {
public:
    Matrix3x3 matrix;
    bool needsUpdate = true;
    bool complex = false;
    bool hasRotation = false;
    bool hasScale = false;
    float preTransX = 0;
    float preTransY = 0;
    float postTransX = 0;
    float postTransY = 0;
    float scaleX = 1;
    float scaleY = 1;
    float rotation = 0;

    LazyTransform2D() { Reset(); }

    void Reset();
    void RotateRadians(float angle);
    void RotateDegrees(float degrees);
    void Scale(float sx, float sy);
    void MakeComplex();
    void UpdateMatrix();
    const Matrix3x3& GetMatrix();
};

}  // namespace Vorn
