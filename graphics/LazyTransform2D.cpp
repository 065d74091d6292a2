/*
 * Holds a lone rotation or a lone scale, plus translations, in plain fields and builds the matrix
 * from them only in UpdateMatrix. Once MakeComplex runs, the matrix itself is edited and the plain
 * fields are not read again until Reset clears complex.
 */
#include "graphics/LazyTransform2D.h"

namespace Vorn {

void LazyTransform2D::Reset()
{
    hasRotation = false;
    hasScale = false;
    complex = false;
    needsUpdate = true;
    preTransX = preTransY = 0;
    postTransX = postTransY = 0;
    scaleX = scaleY = 1;
    rotation = 0;
}

void LazyTransform2D::RotateRadians(float angle)
{
    // A scale already held forces the matrix, since the plain fields hold only one of the two.
    if (complex) {
        matrix.Rotate(angle);
    } else if (!hasScale) {
        rotation += angle;
        hasRotation = true;
        needsUpdate = true;
    } else {
        MakeComplex();
        matrix.Rotate(angle);
    }
}

void LazyTransform2D::RotateDegrees(float degrees)
{
    RotateRadians(degrees * 3.1415927f / 180.0f);
}

void LazyTransform2D::Scale(float sx, float sy)
{
    // A single horizontal flip of an unflipped transform stays plain.
    bool plainX = sx >= 0 || (sx < 0 && scaleX * sx == -1.0f);
    // Stays plain only while no rotation is held and the pre-translation is zero. For example,
    // Scale(-1, 1) on scaleX 1 stays plain, but a second Scale(-1, 1) gives scaleX * sx = 1 and
    // goes to the matrix.
    if (!complex && !hasRotation && preTransX == 0 && preTransY == 0 && plainX && sy >= 0) {
        scaleX *= sx;
        scaleY *= sy;
        hasScale = true;
        needsUpdate = true;
    } else {
        MakeComplex();
        matrix.Scale(sx, sy);
    }
}

void LazyTransform2D::MakeComplex()
{
    if (!complex) {
        complex = true;
        UpdateMatrix();
    }
}

void LazyTransform2D::UpdateMatrix()
{
    if (!needsUpdate)
        return;
    needsUpdate = false;
    matrix.LoadIdentity();
    matrix.m[0][2] = preTransX;
    matrix.m[1][2] = preTransY;
    matrix.m[2][2] = 1;
    // Scale and rotation are never both held plain, so only one is written here.
    if (hasScale) {
        matrix.m[0][0] = scaleX;
        matrix.m[1][1] = scaleY;
    } else if (hasRotation) {
        matrix.Rotate(rotation);
    }
    // The post-translation is multiplied on last, so it applies after the scale or rotation.
    if (postTransX != 0 || postTransY != 0)
        matrix.Translate(postTransX, postTransY);
}

const Matrix3x3& LazyTransform2D::GetMatrix()
{
    UpdateMatrix();
    return matrix;
}

}  // namespace Vorn
