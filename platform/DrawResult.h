#pragma once
// Result codes of the drawing layer. They carry the numbers DirectDraw gives
// the same conditions, because the display turns failures into error texts
// by number; a negative value is a failure.
#include <cstdint>

namespace Vorn::Plat {

namespace DrawCodes {
// The facility of the drawing layer's own failures (0x876 with the error bit).
constexpr int32_t Make(uint32_t code) { return static_cast<int32_t>(0x88760000u | code); }
}  // namespace DrawCodes

enum DDResult : int32_t {
    DD_OK = 0,
    // Generic system codes that DirectDraw reuses.
    DDERR_GENERIC = static_cast<int32_t>(0x80004005u),
    DDERR_UNSUPPORTED = static_cast<int32_t>(0x80004001u),
    DDERR_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu),
    DDERR_INVALIDPARAMS = static_cast<int32_t>(0x80070057u),
    DDERR_NOTINITIALIZED = static_cast<int32_t>(0x800401F0u),
    // The layer's own.
    DDERR_INVALIDCAPS = DrawCodes::Make(100),
    DDERR_INVALIDMODE = DrawCodes::Make(120),
    DDERR_INVALIDPIXELFORMAT = DrawCodes::Make(145),
    DDERR_INVALIDRECT = DrawCodes::Make(150),
    DDERR_NOCLIPLIST = DrawCodes::Make(205),
    DDERR_NOCOOPERATIVELEVELSET = DrawCodes::Make(212),
    DDERR_NOCOLORKEY = DrawCodes::Make(215),
    DDERR_NOEXCLUSIVEMODE = DrawCodes::Make(225),
    DDERR_NOTFOUND = DrawCodes::Make(255),
    DDERR_OUTOFVIDEOMEMORY = DrawCodes::Make(380),
    DDERR_SURFACEBUSY = DrawCodes::Make(430),
    DDERR_SURFACELOST = DrawCodes::Make(450),
    DDERR_VERTICALBLANKINPROGRESS = DrawCodes::Make(537),
    DDERR_WASSTILLDRAWING = DrawCodes::Make(540),
    DDERR_PRIMARYSURFACEALREADYEXISTS = DrawCodes::Make(564),
    DDERR_CLIPPERISUSINGHWND = DrawCodes::Make(567),
    DDERR_NOPALETTEATTACHED = DrawCodes::Make(572),
    DDERR_BLTFASTCANTCLIP = DrawCodes::Make(574),
    DDERR_EXCLUSIVEMODEALREADYSET = DrawCodes::Make(581),
    DDERR_NOTFLIPPABLE = DrawCodes::Make(582),
    DDERR_NOTLOCKED = DrawCodes::Make(584),
    DDERR_WRONGMODE = DrawCodes::Make(587),
    DDERR_IMPLICITLYCREATED = DrawCodes::Make(588),
    DDERR_NOTPALETTIZED = DrawCodes::Make(589),
    // The 3D device's own.
    D3DERR_SCENE_IN_SCENE = DrawCodes::Make(1100),
    D3DERR_SCENE_NOT_IN_SCENE = DrawCodes::Make(1101),
};

// The symbolic name of a code defined above ("DD_OK", "DDERR_SURFACELOST"),
// or null for any other value.
const char* DDResultName(int32_t result);

constexpr bool DDSucceeded(int32_t result) { return result >= 0; }
constexpr bool DDFailed(int32_t result) { return result < 0; }

}  // namespace Vorn::Plat
