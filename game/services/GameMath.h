#pragma once
// Small helpers shared by the boards, screens and cell rules: float clamping
// and stepping, the pop-in scale curve of appearing dialogs, 2D
// normalisation, and direct work on the ARGB pixels of software images
// (each pixel change ends with PixelsChanged so derived forms are rebuilt).
#include <cstdint>

#include "graphics/Point.h"

namespace Vorn {

class MemoryImage;

// high when value > high, else low when value < low, else value (so with
// low > high a value above high still gives high).
float Clamp(float value, float low, float high);
// The target when closer than step, else current moved by step toward it.
float StepToward(float current, float target, float step);
// Grows from 0 to 1.1 over the first 80% of duration, then settles back to
// exactly 1.0 at t = duration (and below 1 after it). A duration of 0 or less
// has nothing to animate: 1.0.
float PopScale(float t, float duration);
// The unit vector; a zero vector comes back unchanged.
FloatPoint Normalize2D(FloatPoint v);

void FillImage(MemoryImage* image, std::uint8_t alpha, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
// Every pixel gets alpha. With keepFaint, pixels of alpha 10 or less keep
// theirs, and an alpha below 10 changes nothing at all.
void SetImageAlpha(MemoryImage* image, std::uint8_t alpha, bool keepFaint);
// False outside the image; otherwise pixel is set and the answer is whether
// its alpha is not 0.
bool GetImagePixel(MemoryImage* image, int x, int y, std::uint32_t& pixel);
void SetImagePixel(MemoryImage* image, int x, int y, std::uint32_t pixel, bool notify);
// Box blur over the (2 radius + 1) square: each target pixel but the last
// column and row becomes the per-channel average (integer division) of the
// source pixels around it that lie in the source and are not fully
// transparent; a pixel with no such neighbour keeps its value. Runs in time
// independent of the radius. The target may be the source itself: the
// source is then read as it was before the blur.
void BlurImage(MemoryImage* target, MemoryImage* source, int radius);
// Adds the red, green and blue of every added pixel onto the destination at
// (x, y), capped at 255, where both alphas are at least 125.
void AddImageSaturated(MemoryImage* destination, MemoryImage* added, int x, int y);

}  // namespace Vorn
