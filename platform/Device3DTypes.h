#pragma once
// Vocabulary of the 3D device (platform/Device3D.h): the vertex, primitive
// kinds, render and texture-stage states with the values it accepts, the
// device description, the viewport, what the driver reports about the
// adapter, and how a DrawDriver's 3D device is set up. Only what the
// display's renderer and its capability test use is defined.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/DrawTypes.h"

namespace Vorn::Plat {

// The one vertex layout the device draws: screen position (z and rhw are
// carried, not used), diffuse and specular ARGB, one texture coordinate pair.
struct D3DVertex {
    float x = 0;
    float y = 0;
    float z = 0;
    float rhw = 1;
    uint32_t diffuse = 0;
    uint32_t specular = 0;
    float u = 0;
    float v = 0;
};
static_assert(sizeof(D3DVertex) == 32);

// Flexible vertex format bits; D3DVertex is all four together.
inline constexpr uint32_t D3DFVF_XYZRHW = 0x004;
inline constexpr uint32_t D3DFVF_DIFFUSE = 0x040;
inline constexpr uint32_t D3DFVF_SPECULAR = 0x080;
inline constexpr uint32_t D3DFVF_TEX1 = 0x100;
inline constexpr uint32_t kD3DVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

inline constexpr uint32_t D3DDP_WAIT = 0x1;
inline constexpr uint32_t D3DCLEAR_TARGET = 0x1;
inline constexpr uint32_t D3DCLEAR_ZBUFFER = 0x2;

enum D3DPrimitiveType : uint32_t {
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

// Render states and their values.
enum D3DRenderStateType : uint32_t {
    D3DRENDERSTATE_ZENABLE = 1,
    D3DRENDERSTATE_ZWRITEENABLE,
    D3DRENDERSTATE_SRCBLEND,
    D3DRENDERSTATE_DESTBLEND,
    D3DRENDERSTATE_CULLMODE,
    D3DRENDERSTATE_DITHERENABLE,
    D3DRENDERSTATE_ALPHABLENDENABLE,
    D3DRENDERSTATE_SPECULARENABLE,
    D3DRENDERSTATE_LIGHTING,
};
enum D3DBlend : uint32_t {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE,
    D3DBLEND_SRCALPHA,
    D3DBLEND_INVSRCALPHA,
};
inline constexpr uint32_t D3DCULL_NONE = 1;
inline constexpr uint32_t D3DZB_FALSE = 0;

// Texture stage states (stage 0 only) and their values. The filter values
// are the ones the renderer writes as numbers: 1 point, 2 linear.
enum D3DTextureStageStateType : uint32_t {
    D3DTSS_COLOROP = 1,
    D3DTSS_ALPHAOP,
    D3DTSS_ADDRESSU,
    D3DTSS_ADDRESSV,
    D3DTSS_MAGFILTER,
    D3DTSS_MINFILTER,
    D3DTSS_MIPFILTER,
};
inline constexpr uint32_t D3DTOP_MODULATE = 4;
inline constexpr uint32_t D3DTADDRESS_CLAMP = 3;
inline constexpr uint32_t D3DTFG_POINT = 1, D3DTFG_LINEAR = 2;
inline constexpr uint32_t D3DTFN_POINT = 1, D3DTFN_LINEAR = 2;
inline constexpr uint32_t D3DTFP_NONE = 1, D3DTFP_POINT = 2;

// Triangle texture capability: palettised textures with alpha per entry.
inline constexpr uint32_t D3DPTEXTURECAPS_ALPHAPALETTE = 0x80;

struct D3DDeviceDesc {
    uint32_t minTextureWidth = 0;
    uint32_t minTextureHeight = 0;
    uint32_t maxTextureWidth = 0;
    uint32_t maxTextureHeight = 0;
    uint32_t maxTextureAspectRatio = 0;
    uint32_t textureCaps = 0;   // D3DPTEXTURECAPS_*
};

struct D3DViewport {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    float minZ = 0;
    float maxZ = 1;
};

// What the driver says about the adapter (the capability test's card
// identity): the driver file (its date is read from the file), a
// description matched against card lists, and an identifier of 16 bytes.
struct DeviceIdentifier {
    std::string driver;
    std::string description;
    uint8_t guid[16] = {};
};

// The 3D side of a DrawDriver. The defaults describe the software device
// as it is; tests narrow it to stand for other adapters.
struct Device3DSetup {
    bool available = true;   // false: asking for the 3D interface fails
    D3DDeviceDesc caps{1, 1, 2048, 2048, 0, D3DPTEXTURECAPS_ALPHAPALETTE};
    // Offered in this order by EnumTextureFormats.
    std::vector<PixelFormat> textureFormats{
        PixelFormat::Argb8888(),
        PixelFormat::Argb4444(),
        PixelFormat::Rgb565(),
        PixelFormat::Palette8(),
    };
    // The software device is no video card: it names no driver file and no
    // card maker, so the capability test finds it works but does not
    // recommend it. The last byte changes with what the device reports, so
    // that a verdict cached for an older identity is not taken for this one.
    DeviceIdentifier identity{"", "Vorn software 3D device", {0x56, 0x6F, 0x72, 0x6E, 0x33, 0x44, 2}};
};

}  // namespace Vorn::Plat
