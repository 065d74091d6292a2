/*
 * Draws images, lines, rectangles and polygons through a 3D device onto the draw surface of a
 * DDInterface. Init takes the device and surface, and InitD3D creates the 3D device, records
 * texture limits and supported texture types in globals, and sets the viewport. Each draw first
 * calls PreDraw, which opens a scene once and sets fixed render state; Flush ends the scene.
 * Cleanup frees the texture data of the images in mTexturedImages and releases the devices.
 */
#include "display/D3DInterface.h"

#include <algorithm>
#include <cmath>

#include "util/LockSection.h"
#include "display/D3DPolygonClip.h"
#include "display/DDInterface.h"
#include "display/DirectXErrorText.h"
#include "display/Display3DHost.h"
#include "graphics/MemoryImage.h"
#include "platform/Device3D.h"
#include "platform/DrawDevice.h"

namespace Vorn {

using namespace Plat;

// Messages of failed calls, appended by CheckDXError. They are cleared by Init and by each Flush
// that ends a scene.
std::string D3DErrorText;
// Set when PreDraw cannot set the render target, and cleared when it can.
bool D3DDeviceLost = false;
// The filter last set on texture stage 0. InitD3D and each scene opening reset it to false,
// matching the point filter PreDraw sets.
bool LinearFilterState = false;

namespace {

uint32_t Pack(const Color& c)
{
    // Packs the colour as ARGB: alpha 255, red 0x10, green 0x20 and blue 0x30 give 0xFF102030.
    return static_cast<uint32_t>(c.alpha) << 24 | static_cast<uint32_t>(c.red) << 16 |
           static_cast<uint32_t>(c.green) << 8 | static_cast<uint32_t>(c.blue);
}

D3DVertex Vertex(float x, float y, uint32_t diffuse, float u = 0, float v = 0)
{
    return D3DVertex{x, y, 0, 1, diffuse, 0, u, v};
}

}  // namespace

D3DInterface::D3DInterface()
{
    // Limits start at their defaults until InitD3D reads the device's caps.
    gTextureLimits = TextureLimits{};
}

D3DInterface::~D3DInterface()
{
    Cleanup();
}

Display3DHost& D3DInterface::Host() const
{
    // Without a display, the default host is used.
    return mDisplay != nullptr ? mDisplay->Host3D() : Display3DHost::Default();
}

bool D3DInterface::CheckDXError(const char* label, int32_t result)
{
    // Negative results are failures. It returns true on failure, so callers write "if
    // (CheckDXError(...)) return".
    if (result >= 0)
        return false;
    const std::string message = std::string(label) + ": " + DirectXErrorText(result);
    D3DErrorText += message;
    // A fault met every frame would otherwise rewrite the settings file
    // every frame: each distinct message is written once.
    if (message != mLastWrittenError) {
        mLastWrittenError = message;
        Host().WriteSettingString3D("Test3D\\RuntimeError", message);
    }
    return true;
}

// ---------------------------------------------------------------- set-up

bool D3DInterface::Init(DDInterface* display)
{
    D3DErrorText.clear();
    mDisplay = display;
    mDD = display->GetDeviceShared();
    mDrawSurface = display->GetDrawSurfaceShared();
    // A missing draw surface is reported through the same path as a failed call.
    if (CheckDXError("Query DrawSurface", mDrawSurface ? DD_OK : DDERR_INVALIDPARAMS))
        return false;
    return InitD3D();
}

bool D3DInterface::InitD3D()
{
    if (CheckDXError("QueryInterface IID_IDirect3D7", Direct3D::Query(mDD, mD3D)))
        return false;
    if (CheckDXError("CreateDevice IID_IDirect3DHALDevice", mD3D->CreateDevice(mDrawSurface, mDevice)))
        return false;
    D3DDeviceDesc caps;
    if (CheckDXError("", mDevice->GetCaps(caps)))
        return false;

    TextureLimits& l = gTextureLimits;
    // A device that reports no maximum width gets the default limits.
    if (caps.maxTextureWidth == 0) {
        l = TextureLimits{};
    } else {
        // Clamping to 2^30 keeps each value positive as an int. Widths and heights are capped at
        // 1024, minimums are at least 1, and an aspect ratio of 0 becomes 65536.
        auto toInt = [](uint32_t v) { return static_cast<int>(std::min<uint32_t>(v, 1u << 30)); };
        l.minWidth = std::max(toInt(caps.minTextureWidth), 1);
        l.minHeight = std::max(toInt(caps.minTextureHeight), 1);
        l.maxWidth = std::min(toInt(caps.maxTextureWidth), 1024);
        l.maxHeight = std::min(toInt(caps.maxTextureHeight), 1024);
        l.maxAspectRatio = caps.maxTextureAspectRatio == 0 ? 65536 : toInt(caps.maxTextureAspectRatio);
    }
    LinearFilterState = false;

    // Built from every format the device lists. The palette type is then dropped unless the caps
    // include alpha palettes.
    gSupportedTextureTypes = 0;
    mDevice->EnumTextureFormats([](const PixelFormat& f) {
        gSupportedTextureTypes |= TextureTypeOf(f);
        return true;
    });
    if (!(caps.textureCaps & D3DPTEXTURECAPS_ALPHAPALETTE))
        gSupportedTextureTypes &= ~TexturePalette8;

    // The viewport is the render target's whole size: a window's client
    // area can differ from the draw buffer (aspect layouts), and drawing
    // outside the target, or not up to its edge, would be wrong either way.
    mViewport = D3DViewport{0, 0, static_cast<uint32_t>(std::max(mDrawSurface->Width(), 0)),
                            static_cast<uint32_t>(std::max(mDrawSurface->Height(), 0)), 0.0f, 1.0f};
    mDevice->SetViewport(mViewport);
    // Clears the target to opaque black.
    mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    return true;
}

bool D3DInterface::PreDraw()
{
    // When minimised or without a device, every draw returns before drawing.
    if (Host().IsMinimised3D() || !mDevice)
        return false;
    // Draws between two Flush calls share one scene, so the state below is set once per scene.
    if (mSceneOpen)
        return true;
    if (mDevice->SetRenderTarget(mDrawSurface, 0) != DD_OK) {
        D3DDeviceLost = true;
        return false;
    }
    D3DDeviceLost = false;
    mDevice->BeginScene();
    // Each scene uses the same fixed state. It has source-alpha blending, no lighting, point
    // filtering, clamped texture addressing, and no depth test or writes.
    mDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
    mDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    mDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
    mDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, 0);
    mDevice->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
    mDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    mDevice->SetTextureStageState(0, D3DTSS_MIPFILTER, D3DTFP_NONE);
    mDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    mDevice->SetTextureStageState(0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP);
    mDevice->SetTextureStageState(0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP);
    mDevice->SetRenderState(D3DRENDERSTATE_DITHERENABLE, 0);
    mDevice->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 0);
    mDevice->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
    mDevice->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
    mDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    mSceneOpen = true;
    LinearFilterState = false;
    return true;
}

void D3DInterface::Flush()
{
    // Ending the scene also clears the error text of the frame.
    if (!mSceneOpen)
        return;
    if (mDevice)
        mDevice->EndScene();
    mSceneOpen = false;
    D3DErrorText.clear();
}

void D3DInterface::Cleanup()
{
    Flush();
    std::set<MemoryImage*> images;
    if (mDisplay != nullptr) {
        // The set is emptied while the display's lock is held. The texture data is then deleted
        // outside the lock.
        ScopedSectionLock lock(mDisplay->GetLock());
        images.swap(mTexturedImages);
    } else {
        images.swap(mTexturedImages);
    }
    for (MemoryImage* image : images) {
        // The pointer is reset so the image holds no deleted texture data.
        delete image->GetTextureData();
        image->SetTextureData(nullptr);
    }
    mDevice.reset();
    mD3D.reset();
    mDrawSurface.reset();
    mDD.reset();
}

void D3DInterface::SetDrawMode(DrawMode mode)
{
    mDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
    // Normal blends over the target; any other mode adds the source, weighted by its alpha, to the
    // target.
    mDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, mode == DrawMode::Normal ? D3DBLEND_INVSRCALPHA : D3DBLEND_ONE);
}

void D3DInterface::SetLinearFilter(bool linear)
{
    // The three stage calls are skipped when the filter is already in that state.
    if (linear == LinearFilterState)
        return;
    const char* label = linear ? "SetTextureStageState LINEAR" : "SetTextureStageState Point";
    const uint32_t value = linear ? 2 : 1;
    CheckDXError(label, mDevice->SetTextureStageState(0, D3DTSS_MINFILTER, value));
    CheckDXError(label, mDevice->SetTextureStageState(0, D3DTSS_MAGFILTER, value));
    CheckDXError(label, mDevice->SetTextureStageState(0, D3DTSS_MIPFILTER, value));
    LinearFilterState = linear;
}

// ---------------------------------------------------------------- image draws

void D3DInterface::Blit(MemoryImage* image, float x, float y, const Rect& src, const Color& color, DrawMode mode,
                        bool linear)
{
    // The texture is prepared only inside an open scene; if that fails, nothing is drawn.
    if (!PreDraw() || !PrepareImageTexture(image))
        return;
    SetDrawMode(mode);
    SetLinearFilter(linear);
    BlitPieces(image->GetTextureData(), x, y, src, color);
}

void D3DInterface::BlitTransformed(MemoryImage* image, const Rect* clip, const Color& color, DrawMode mode,
                                   const Rect& src, const Matrix3x3& matrix, bool linear, float x, float y, bool centred)
{
    if (!PreDraw() || !PrepareImageTexture(image))
        return;
    SetDrawMode(mode);
    SetLinearFilter(linear);
    BlitPiecesTransformed(color, image->GetTextureData(), matrix, src, clip, x, y, centred);
}

void D3DInterface::BlitMirrored(MemoryImage* image, float x, float y, const Rect& src, const Color& color,
                                DrawMode mode)
{
    // Each step multiplies on the left: the one written last acts last.
    Matrix3x3 m;
    m.LoadIdentity();
    // With src.width 32 and x 100, texel 0 goes to -32, then 32, then 132, and texel 32 goes to 0,
    // then 0, then 100. The image is flipped across 100 to 132, drawn with point filtering.
    m.Translate(static_cast<float>(-src.width), 0);
    m.Scale(-1, 1);
    m.Translate(x, y);
    BlitTransformed(image, nullptr, color, mode, src, m, false, 0, 0, false);
}

void D3DInterface::BlitFloat(MemoryImage* image, float x, float y, const Rect& src, const Rect& clip,
                             const Color& color, DrawMode mode)
{
    Matrix3x3 m;
    m.LoadIdentity();
    // Translation only, with linear filtering.
    m.Translate(x, y);
    BlitTransformed(image, &clip, color, mode, src, m, true, 0, 0, false);
}

void D3DInterface::BlitStretched(MemoryImage* image, const Rect& dest, const Rect& src, const Rect& clip,
                                 const Color& color, DrawMode mode, bool fast, bool mirror)
{
    // A destination 64 wide from a source 32 wide gives sx 2.
    const float sx = static_cast<float>(dest.width) / static_cast<float>(src.width);
    const float sy = static_cast<float>(dest.height) / static_cast<float>(src.height);
    Matrix3x3 m;
    m.LoadIdentity();
    if (mirror) {
        // With width 32 and sx 2, texel 0 goes to -32, then 64, and texel 32 goes to 0, then 0,
        // before dest.x is added.
        m.Translate(static_cast<float>(-src.width), 0);
        m.Scale(-sx, sy);
    } else {
        m.Scale(sx, sy);
    }
    m.Translate(static_cast<float>(dest.x), static_cast<float>(dest.y));
    // A fast stretch uses point filtering.
    BlitTransformed(image, &clip, color, mode, src, m, !fast, 0, 0, false);
}

void D3DInterface::BlitRotated(MemoryImage* image, float x, float y, const Rect& clip, const Color& color,
                               DrawMode mode, float centreX, float centreY, const Rect& src, double angle)
{
    Matrix3x3 m;
    m.LoadIdentity();
    // Rotates about (centreX, centreY) of the image. The translation then puts that point at (x +
    // centreX, y + centreY), so the unrotated image would sit at (x, y).
    m.Translate(-centreX, -centreY);
    m.Rotate(static_cast<float>(angle));
    m.Translate(x + centreX, y + centreY);
    BlitTransformed(image, &clip, color, mode, src, m, true, 0, 0, false);
}

void D3DInterface::BlitTriangles(const TriVertex (*triangles)[3], int count, const Color& color, DrawMode mode,
                                 MemoryImage* texture, float x, float y, bool linear)
{
    if (!PreDraw() || !PrepareImageTexture(texture))
        return;
    SetDrawMode(mode);
    SetLinearFilter(linear);
    DrawTexturedTriangles(texture->GetTextureData(), triangles, count, color, x, y);
}

// ---------------------------------------------------------------- untextured

bool D3DInterface::BeginUntextured(DrawMode mode)
{
    if (!PreDraw())
        return false;
    SetDrawMode(mode);
    // Untextured draws unbind stage 0's texture. A failure there stops the draw.
    return !CheckDXError("SetTexture NULL", mDevice->SetTexture(0, nullptr));
}

void D3DInterface::DrawLine(double x1, double y1, double x2, double y2, const Color& color, DrawMode mode)
{
    if (!BeginUntextured(mode))
        return;
    const uint32_t c = Pack(color);
    // The strip's second segment runs half a unit on the diagonal from the end point.
    const D3DVertex v[3] = {Vertex(static_cast<float>(x1), static_cast<float>(y1), c),
                            Vertex(static_cast<float>(x2), static_cast<float>(y2), c),
                            Vertex(static_cast<float>(x2 + 0.5), static_cast<float>(y2 + 0.5), c)};
    CheckDXError("DrawPrimitive (Line)", mDevice->DrawPrimitive(D3DPT_LINESTRIP, kD3DVertexFormat, v, 3, D3DDP_WAIT));
}

void D3DInterface::FillRect(const Rect& r, const Color& color, DrawMode mode)
{
    if (!BeginUntextured(mode))
        return;
    const uint32_t c = Pack(color);
    // Corners are shifted half a unit. The rectangle {10, 20, 4, 3} spans (9.5, 19.5) to (13.5,
    // 22.5) as two triangles: top-left, bottom-left, top-right and bottom-right.
    const float x = static_cast<float>(r.x) - 0.5f, y = static_cast<float>(r.y) - 0.5f;
    const float w = static_cast<float>(r.width), h = static_cast<float>(r.height);
    const D3DVertex v[4] = {Vertex(x, y, c), Vertex(x, y + h, c), Vertex(x + w, y, c), Vertex(x + w, y + h, c)};
    CheckDXError("DrawPrimitive (Rect)", mDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, kD3DVertexFormat, v, 4, D3DDP_WAIT));
}

void D3DInterface::FillPolygon(const Point* points, int count, const Rect* clip, const Color& color, DrawMode mode,
                               int offsetX, int offsetY)
{
    // Fewer than three points make no polygon.
    if (count < 3 || points == nullptr || !BeginUntextured(mode))
        return;
    const uint32_t c = Pack(color);
    ClipVertexList polygon;
    for (int i = 0; i < count; ++i)
        polygon.Append(Vertex(static_cast<float>(points[i].x + offsetX), static_cast<float>(points[i].y + offsetY), c));
    if (clip != nullptr) {
        // With a clip, the polygon is clipped and drawn by ClipAndDrawPolygon through this
        // interface, and is not drawn here.
        ClipAndDrawPolygon(*clip, polygon, *this);
        return;
    }
    // A fan from the first point, which covers the polygon when it is convex.
    CheckDXError("DrawPrimitive (FillPoly)",
                 mDevice->DrawPrimitive(D3DPT_TRIANGLEFAN, kD3DVertexFormat, polygon.Data(),
                                        static_cast<uint32_t>(polygon.Count()), D3DDP_WAIT));
}

}  // namespace Vorn
