#include "platform/Device3D.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "platform/Device3DFills.h"
#include "platform/Device3DTiles.h"
#include "platform/DrawDevice.h"
#include "platform/DrawDeviceState.h"
#include "platform/Palette.h"
#include "platform/SimdLevel.h"
#include "platform/Surface.h"

namespace Vorn::Plat {

namespace {

bool IsRgbTarget(const PixelFormat& f)
{
    return !f.IsPalettized() && (f.bitsPerPixel == 16 || f.bitsPerPixel == 24 || f.bitsPerPixel == 32) &&
           f.redMask != 0 && f.greenMask != 0 && f.blueMask != 0;
}

}  // namespace

// What a render target must be: a 3D-capable RGB surface that is not lost.
// Driver lock held.
DDResult CheckRenderTarget(const Surface* target)
{
    if (target == nullptr)
        return DDERR_INVALIDPARAMS;
    if (!(target->mCaps & DDSCAPS_3DDEVICE))
        return DDERR_INVALIDCAPS;
    if (!IsRgbTarget(target->mFormat))
        return DDERR_INVALIDPIXELFORMAT;
    if (target->mLost)
        return DDERR_SURFACELOST;
    return DD_OK;
}

namespace {

Device3DFills::TextureKind KindOf(const PixelFormat& f)
{
    using K = Device3DFills::TextureKind;
    if (f == PixelFormat::Argb8888())
        return K::Argb8888;
    if (f == PixelFormat::Argb4444())
        return K::Argb4444;
    if (f == PixelFormat::Rgb565())
        return K::Rgb565;
    if (f.IsPalettized() && f.bitsPerPixel == 8)
        return K::Palette8;
    return K::None;
}

// A vertex while it is clipped: position and the values drawn with it.
struct ClipVertex {
    float x, y;
    float a, r, g, b;
    float u, v;
};

ClipVertex FromD3D(const D3DVertex& d)
{
    return ClipVertex{d.x,
                      d.y,
                      static_cast<float>(d.diffuse >> 24),
                      static_cast<float>((d.diffuse >> 16) & 0xFF),
                      static_cast<float>((d.diffuse >> 8) & 0xFF),
                      static_cast<float>(d.diffuse & 0xFF),
                      d.u,
                      d.v};
}

ClipVertex Lerp(const ClipVertex& p, const ClipVertex& q, float t)
{
    auto l = [t](float a, float b) { return a + (b - a) * t; };
    return ClipVertex{l(p.x, q.x), l(p.y, q.y), l(p.a, q.a), l(p.r, q.r), l(p.g, q.g), l(p.b, q.b), l(p.u, q.u),
                      l(p.v, q.v)};
}

// One Sutherland-Hodgman pass: keeps the side where side(v) >= 0, cutting
// each crossing edge where side is 0 (the cut vertex lies exactly on the
// limit).
template <class Side>
int ClipPass(const ClipVertex* in, int n, ClipVertex* out, Side side, bool onX, float limit)
{
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const ClipVertex& p = in[(i + n - 1) % n];
        const ClipVertex& c = in[i];
        const float sp = side(p), sc = side(c);
        if ((sp >= 0) != (sc >= 0)) {
            ClipVertex cut = Lerp(p, c, sp / (sp - sc));
            (onX ? cut.x : cut.y) = limit;
            out[m++] = cut;
        }
        if (sc >= 0)
            out[m++] = c;
    }
    return m;
}

int ClipToRect(ClipVertex* poly, int n, float left, float top, float right, float bottom)
{
    ClipVertex tmp[16];
    n = ClipPass(poly, n, tmp, [&](const ClipVertex& v) { return v.x - left; }, true, left);
    n = ClipPass(tmp, n, poly, [&](const ClipVertex& v) { return right - v.x; }, true, right);
    n = ClipPass(poly, n, tmp, [&](const ClipVertex& v) { return v.y - top; }, false, top);
    n = ClipPass(tmp, n, poly, [&](const ClipVertex& v) { return bottom - v.y; }, false, bottom);
    return n;
}

int32_t Fixed(float v)
{
    const double d = static_cast<double>(v) * 65536.0;
#if defined(__x86_64__)
    // What lrint does in the default rounding mode, without the library call.
    return static_cast<int32_t>(_mm_cvtsd_si64(_mm_set_sd(d)));
#else
    return static_cast<int32_t>(std::lrint(d));
#endif
}

// Texture coordinates are clamped when read; far outside values are cut
// here so that they stay within 16.16.
int32_t FixedTexel(float uv, int size)
{
    return Fixed(std::clamp(uv, -4.0f, 5.0f) * static_cast<float>(size));
}

// Texel coordinates of the corners of a rectangle may come from clipping
// (interpolated in floats): they count as one texel a pixel, or as the same
// coordinate along an edge, when they agree to 1/4096 of a texel.
constexpr std::int32_t kUnitSlack = 16;

// n / d rounded to the nearest, halves away from zero (d > 0).
int64_t RoundedQuotient(int64_t n, int64_t d)
{
    return n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d);
}

// The texel coordinate going from `from` at pixel coordinate a to `to` at b
// (16.16 both): its value at the centre of pixel `first` and its step a
// pixel. False when either does not fit 16.16.
bool TexelAlong(int32_t from, int32_t to, int32_t a, int32_t b, int first, int32_t& at, int32_t& step)
{
    const int64_t span = int64_t{to} - from, extent = int64_t{b} - a;
    const int64_t s = RoundedQuotient(span * 65536, extent);
    const int64_t t = from + RoundedQuotient(span * ((int64_t{first} << 16) - a), extent);
    step = static_cast<int32_t>(s);
    at = static_cast<int32_t>(t);
    return s == step && t == at;
}

// A strip of four vertices or a fan that is an axis-aligned rectangle with
// one diffuse colour and, when textured, texel coordinates that follow the
// axes (u with x alone, v with y alone): out gets the pixels it covers
// (before any clipping) and their texel coordinates, exactly one texel a
// pixel where the corners say so (an image at its own size), else from the
// corners' coordinates to 1/65536 of a texel. False for anything else,
// which is drawn as triangles.
bool AsTexelRect(uint32_t type, const D3DVertex* v, uint32_t count, const Device3DFills::TextureView& tex,
                 Device3DFills::TexelRect& out)
{
    if (type == D3DPT_TRIANGLESTRIP ? count != 4 : (type != D3DPT_TRIANGLEFAN || count < 4 || count > 16))
        return false;
    struct Corner {
        int32_t x, y, u, v;
    };
    Corner c[16];
    int n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const D3DVertex& p = v[i];
        // Positions whose 16.16 form fits (the triangles handle the rest).
        if (!(std::fabs(p.x) <= 32767.0f && std::fabs(p.y) <= 32767.0f) || !std::isfinite(p.u) ||
            !std::isfinite(p.v) || p.diffuse != v[0].diffuse)
            return false;
        const Corner k{Fixed(p.x), Fixed(p.y), FixedTexel(p.u, tex.width), FixedTexel(p.v, tex.height)};
        // A fan from a clipper may repeat a corner.
        if (type == D3DPT_TRIANGLEFAN && n > 0 && k.x == c[n - 1].x && k.y == c[n - 1].y)
            continue;
        c[n++] = k;
    }
    if (type == D3DPT_TRIANGLEFAN && n > 1 && c[n - 1].x == c[0].x && c[n - 1].y == c[0].y)
        --n;
    if (n != 4)
        return false;
    const int32_t xa = std::min({c[0].x, c[1].x, c[2].x, c[3].x}), xb = std::max({c[0].x, c[1].x, c[2].x, c[3].x});
    const int32_t ya = std::min({c[0].y, c[1].y, c[2].y, c[3].y}), yb = std::max({c[0].y, c[1].y, c[2].y, c[3].y});
    if (xa == xb || ya == yb)
        return false;
    int corners = 0;
    for (int i = 0; i < 4; ++i) {
        const Corner& k = c[i];
        if ((k.x != xa && k.x != xb) || (k.y != ya && k.y != yb))
            return false;
        corners |= 1 << ((k.x == xb ? 1 : 0) + (k.y == yb ? 2 : 0));
    }
    if (corners != 0xF)
        return false;
    auto opposite = [](const Corner& p, const Corner& q) { return p.x != q.x && p.y != q.y; };
    if (type == D3DPT_TRIANGLESTRIP) {
        // Two triangles on the diagonal 1-2 cover the rectangle.
        if (!opposite(c[0], c[3]) || !opposite(c[1], c[2]))
            return false;
    } else {
        // The fan's corners in order round the rectangle.
        for (int i = 0; i < 4; ++i)
            if (opposite(c[i], c[(i + 1) % 4]))
                return false;
    }
    // Pixel centres on or right of the left edge and left of the right one,
    // on or below the top and above the bottom.
    out.x0 = static_cast<int>((int64_t{xa} + 0xFFFF) >> 16);
    out.x1 = static_cast<int>((int64_t{xb} + 0xFFFF) >> 16);
    out.y0 = static_cast<int>((int64_t{ya} + 0xFFFF) >> 16);
    out.y1 = static_cast<int>((int64_t{yb} + 0xFFFF) >> 16);
    out.diffuse = v[0].diffuse;
    out.ax = out.ay = 0;
    out.u = out.v = 0;
    out.su = out.sv = 0x10000;
    if (tex.kind == Device3DFills::TextureKind::None)
        return true;
    // One offset between texel and pixel coordinates for every corner (the
    // one most corners share): one texel a pixel.
    int best = -1, bestVotes = 0;
    bool unit = true;
    for (int i = 0; i < 4 && unit; ++i) {
        int votes = 0;
        for (int j = 0; j < 4; ++j) {
            const int64_t du = int64_t{c[j].u} - c[j].x - (int64_t{c[i].u} - c[i].x);
            const int64_t dv = int64_t{c[j].v} - c[j].y - (int64_t{c[i].v} - c[i].y);
            if (std::abs(du) > kUnitSlack || std::abs(dv) > kUnitSlack)
                unit = false;
            votes += du == 0 && dv == 0 ? 1 : 0;
        }
        if (votes > bestVotes) {
            best = i;
            bestVotes = votes;
        }
    }
    if (unit) {
        out.u = c[best].u - c[best].x;
        out.v = c[best].v - c[best].y;
        return true;
    }
    // Scaled: u the same along each vertical edge, v along each horizontal
    // one; each coordinate from the edges' values at the first pixel's
    // centre, stepping by its slope.
    int32_t uLeft = 0, uRight = 0, vTop = 0, vBottom = 0;
    for (int i = 0; i < 4; ++i) {
        (c[i].x == xa ? uLeft : uRight) = c[i].u;
        (c[i].y == ya ? vTop : vBottom) = c[i].v;
    }
    for (int i = 0; i < 4; ++i)
        if (std::abs(int64_t{c[i].u} - (c[i].x == xa ? uLeft : uRight)) > kUnitSlack ||
            std::abs(int64_t{c[i].v} - (c[i].y == ya ? vTop : vBottom)) > kUnitSlack)
            return false;
    // Steps that do not fit 16.16 (a rectangle thinner than a pixel) are
    // left to the triangles.
    out.ax = out.x0;
    out.ay = out.y0;
    return TexelAlong(uLeft, uRight, xa, xb, out.x0, out.u, out.su) &&
           TexelAlong(vTop, vBottom, ya, yb, out.y0, out.v, out.sv);
}

}  // namespace

// ---------------------------------------------------------------- Direct3D

DDResult Direct3D::Query(const std::shared_ptr<DrawDevice>& device, std::shared_ptr<Direct3D>& out)
{
    out.reset();
    if (!device)
        return DDERR_INVALIDPARAMS;
    const std::shared_ptr<DrawDriverState>& d = device->mState->driver;
    std::lock_guard lock(d->mutex);
    if (DDResult r = d->Enter(DrawOp::QueryDirect3D); r != DD_OK)
        return r;
    if (!d->setup.device3D.available)
        return DDERR_UNSUPPORTED;
    out.reset(new Direct3D(d));
    return DD_OK;
}

DDResult Direct3D::CreateDevice(const std::shared_ptr<Surface>& target, std::shared_ptr<Device3D>& out)
{
    out.reset();
    std::lock_guard lock(mDriver->mutex);
    if (DDResult r = mDriver->Enter(DrawOp::CreateDevice3D); r != DD_OK)
        return r;
    if (DDResult r = CheckRenderTarget(target.get()); r != DD_OK)
        return r;
    out.reset(new Device3D(mDriver, target));
    return DD_OK;
}

// ---------------------------------------------------------------- Device3D

Device3D::Device3D(std::shared_ptr<DrawDriverState> driver, std::shared_ptr<Surface> target)
    : mDriver(std::move(driver)), mTarget(std::move(target))
{
    mViewport.width = static_cast<uint32_t>(mTarget->mWidth);
    mViewport.height = static_cast<uint32_t>(mTarget->mHeight);
}

Device3D::~Device3D()
{
    // Surfaces take the driver's lock as they go.
    std::lock_guard lock(mDriver->mutex);
    DropTilesLocked();
    mTexture.reset();
    mTarget.reset();
}

DDResult Device3D::GetCaps(D3DDeviceDesc& out) const
{
    std::lock_guard lock(mDriver->mutex);
    if (DDResult r = mDriver->Enter(DrawOp::GetCaps3D, this); r != DD_OK)
        return r;
    out = mDriver->setup.device3D.caps;
    return DD_OK;
}

DDResult Device3D::EnumTextureFormats(const std::function<bool(const PixelFormat&)>& callback) const
{
    std::vector<PixelFormat> formats;
    {
        std::lock_guard lock(mDriver->mutex);
        if (DDResult r = mDriver->Enter(DrawOp::EnumTextureFormats, this); r != DD_OK)
            return r;
        formats = mDriver->setup.device3D.textureFormats;
    }
    if (!callback)
        return DDERR_INVALIDPARAMS;
    // Called without the lock: the callback may use the drawing layer.
    for (const PixelFormat& f : formats)
        if (!callback(f))
            break;
    return DD_OK;
}

DDResult Device3D::SetViewport(const D3DViewport& viewport)
{
    std::lock_guard lock(mDriver->mutex);
    if (DDResult r = mDriver->Enter(DrawOp::SetViewport, this); r != DD_OK)
        return r;
    mViewport = viewport;
    return DD_OK;
}

DDResult Device3D::Clear(uint32_t count, const DrawRect* rects, uint32_t flags, uint32_t color, float, uint32_t)
{
    std::lock_guard lock(mDriver->mutex);
    if (DDResult r = mDriver->Enter(DrawOp::Clear3D, this); r != DD_OK)
        return r;
    if (flags != D3DCLEAR_TARGET)
        return flags & ~(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER) ? DDERR_INVALIDPARAMS : DDERR_UNSUPPORTED;
    if (count > 0 && rects == nullptr)
        return DDERR_INVALIDPARAMS;
    Surface& t = *mTarget;
    if (t.mLost)
        return DDERR_SURFACELOST;
    if (t.mLocked)
        return DDERR_SURFACEBUSY;
    const DrawRect view = IntersectRects(
        DrawRect{static_cast<int32_t>(std::min<uint32_t>(mViewport.x, 0x7FFFFFFF)),
                 static_cast<int32_t>(std::min<uint32_t>(mViewport.y, 0x7FFFFFFF)),
                 static_cast<int32_t>(std::min<uint64_t>(uint64_t{mViewport.x} + mViewport.width, 0x7FFFFFFF)),
                 static_cast<int32_t>(std::min<uint64_t>(uint64_t{mViewport.y} + mViewport.height, 0x7FFFFFFF))},
        DrawRect{0, 0, t.mWidth, t.mHeight});
    const Device3DFills::TargetView tv = Device3DFills::ViewOf(t.mPixels.data(), t.mPitch, t.mWidth, t.mHeight, t.mFormat);
    const uint32_t word = Device3DFills::EncodeClear(t.mFormat, color);
    NoteOtherWritesLocked();
    for (uint32_t i = 0; i < std::max<uint32_t>(count, 1); ++i) {
        const DrawRect r = count == 0 ? view : IntersectRects(rects[i], view);
        if (r.IsEmpty())
            continue;
        BreakTilesLocked(r);
        RecordLocked(r);
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                Device3DFills::StoreWord(tv, x, y, word);
    }
    return DD_OK;
}

DDResult Device3D::SetRenderTarget(const std::shared_ptr<Surface>& target, uint32_t)
{
    std::lock_guard lock(mDriver->mutex);
    if (DDResult r = mDriver->Enter(DrawOp::SetRenderTarget, this); r != DD_OK)
        return r;
    if (DDResult r = CheckRenderTarget(target.get()); r != DD_OK)
        return r;
    // The renderer sets its target again each frame: the same one keeps its record.
    if (target != mTarget)
        DropTilesLocked();
    mTarget = target;
    return DD_OK;
}

DDResult Device3D::BeginScene()
{
    std::lock_guard lock(mDriver->mutex);
    if (DDResult r = mDriver->Enter(DrawOp::BeginScene, this); r != DD_OK)
        return r;
    if (mInScene)
        return D3DERR_SCENE_IN_SCENE;
    mInScene = true;
    StartTilesLocked();
    return DD_OK;
}

DDResult Device3D::EndScene()
{
    std::lock_guard lock(mDriver->mutex);
    if (DDResult r = mDriver->Enter(DrawOp::EndScene, this); r != DD_OK)
        return r;
    if (!mInScene)
        return D3DERR_SCENE_NOT_IN_SCENE;
    EndTilesLocked();
    mInScene = false;
    return DD_OK;
}

DDResult Device3D::SetRenderState(uint32_t state, uint32_t value)
{
    std::lock_guard lock(mDriver->mutex);
    if (DDResult r = mDriver->Enter(DrawOp::SetRenderState, this); r != DD_OK)
        return r;
    const bool flag = value == 0 || value == 1;
    const bool factor = value >= D3DBLEND_ZERO && value <= D3DBLEND_INVSRCALPHA;
    switch (state) {
    case D3DRENDERSTATE_ALPHABLENDENABLE:
        if (!flag)
            return DDERR_INVALIDPARAMS;
        mBlend.enabled = value == 1;
        return DD_OK;
    case D3DRENDERSTATE_SRCBLEND:
    case D3DRENDERSTATE_DESTBLEND:
        if (!factor)
            return DDERR_UNSUPPORTED;
        (state == D3DRENDERSTATE_SRCBLEND ? mBlend.src : mBlend.dest) = value;
        return DD_OK;
    case D3DRENDERSTATE_LIGHTING:
    case D3DRENDERSTATE_DITHERENABLE:
    case D3DRENDERSTATE_SPECULARENABLE:
        // Transformed vertices are never lit, every colour is exact and the
        // specular colour is not drawn: either value draws the same.
        return flag ? DD_OK : DDERR_INVALIDPARAMS;
    case D3DRENDERSTATE_ZENABLE:
    case D3DRENDERSTATE_ZWRITEENABLE:
        return value == 0 ? DD_OK : DDERR_UNSUPPORTED;
    case D3DRENDERSTATE_CULLMODE:
        return value == D3DCULL_NONE ? DD_OK : DDERR_UNSUPPORTED;
    default:
        return DDERR_UNSUPPORTED;
    }
}

DDResult Device3D::SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value)
{
    std::lock_guard lock(mDriver->mutex);
    if (DDResult r = mDriver->Enter(DrawOp::SetTextureStageState, this); r != DD_OK)
        return r;
    if (stage != 0)
        return DDERR_UNSUPPORTED;
    switch (type) {
    case D3DTSS_COLOROP:
    case D3DTSS_ALPHAOP:
        return value == D3DTOP_MODULATE ? DD_OK : DDERR_UNSUPPORTED;
    case D3DTSS_ADDRESSU:
    case D3DTSS_ADDRESSV:
        return value == D3DTADDRESS_CLAMP ? DD_OK : DDERR_UNSUPPORTED;
    case D3DTSS_MAGFILTER:
    case D3DTSS_MINFILTER:
        if (value != D3DTFG_POINT && value != D3DTFG_LINEAR)
            return DDERR_UNSUPPORTED;
        if (type == D3DTSS_MAGFILTER)
            mLinear = value == D3DTFG_LINEAR;
        return DD_OK;
    case D3DTSS_MIPFILTER:
        // No texture has more than one level: either value reads level 0.
        return value == D3DTFP_NONE || value == D3DTFP_POINT ? DD_OK : DDERR_UNSUPPORTED;
    default:
        return DDERR_UNSUPPORTED;
    }
}

DDResult Device3D::SetTexture(uint32_t stage, const std::shared_ptr<Surface>& texture)
{
    std::lock_guard lock(mDriver->mutex);
    if (DDResult r = mDriver->Enter(DrawOp::SetTexture, this); r != DD_OK)
        return r;
    if (stage != 0)
        return DDERR_UNSUPPORTED;
    if (texture && (!(texture->mCaps & DDSCAPS_TEXTURE) || KindOf(texture->mFormat) == Device3DFills::TextureKind::None))
        return DDERR_INVALIDPARAMS;
    mTexture = texture;
    return DD_OK;
}

DDResult Device3D::DrawPrimitive(uint32_t type, uint32_t vertexFormat, const void* vertices, uint32_t count, uint32_t)
{
    std::lock_guard lock(mDriver->mutex);
    if (DDResult r = mDriver->Enter(DrawOp::DrawPrimitive, this); r != DD_OK)
        return r;
    if (vertexFormat != kD3DVertexFormat || (vertices == nullptr && count > 0))
        return DDERR_INVALIDPARAMS;
    if (type < D3DPT_LINESTRIP || type > D3DPT_TRIANGLEFAN)
        return DDERR_UNSUPPORTED;
    if (!mInScene)
        return D3DERR_SCENE_NOT_IN_SCENE;
    for (const Surface* s : {mTarget.get(), mTexture.get()}) {
        if (s == nullptr)
            continue;
        if (s->mLost)
            return DDERR_SURFACELOST;
        if (s->mLocked)
            return DDERR_SURFACEBUSY;
    }
    return DrawLocked(type, static_cast<const D3DVertex*>(vertices), count);
}

bool Device3D::TextureOpaqueLocked(const Device3DFills::DrawState& ds)
{
    if (!mTexture || ds.texture.kind != Device3DFills::TextureKind::Argb8888)
        return false;
    const uint64_t change = mTexture->ChangeCountLocked();
    auto known = mOpaqueTextures.find(mTexture->mStorageId);
    if (known != mOpaqueTextures.end() && known->second.change == change)
        return known->second.opaque;
    if (mOpaqueTextures.size() >= kMaxOpaqueTextures)
        mOpaqueTextures.clear();
    const bool opaque = Device3DFills::AllTexelsOpaque(ds.texture);
    mOpaqueTextures[mTexture->mStorageId] = {change, opaque};
    return opaque;
}

DDResult Device3D::DrawLocked(uint32_t type, const D3DVertex* v, uint32_t count)
{
    Surface& t = *mTarget;
    Device3DFills::DrawState ds;
    ds.target = Device3DFills::ViewOf(t.mPixels.data(), t.mPitch, t.mWidth, t.mHeight, t.mFormat);
    ds.blend = mBlend.enabled;
    ds.srcFactor = mBlend.src;
    ds.destFactor = mBlend.dest;
    ds.linear = mLinear;
    uint32_t palette[256];
    if (mTexture) {
        Surface& tex = *mTexture;
        ds.texture.kind = KindOf(tex.mFormat);
        ds.texture.bits = tex.mPixels.data();
        ds.texture.pitch = tex.mPitch;
        ds.texture.width = tex.mWidth;
        ds.texture.height = tex.mHeight;
        if (ds.texture.kind == Device3DFills::TextureKind::Palette8) {
            // Without a palette every index reads as transparent black.
            std::fill(palette, palette + 256, 0u);
            if (tex.mPalette)
                tex.mPalette->ToArgb(palette);
            ds.texture.palette = palette;
        }
    }
    // The drawable area: the viewport within the target.
    const double left = std::max(0.0, static_cast<double>(mViewport.x));
    const double top = std::max(0.0, static_cast<double>(mViewport.y));
    const double right = std::min<double>(t.mWidth, static_cast<double>(mViewport.x) + mViewport.width);
    const double bottom = std::min<double>(t.mHeight, static_cast<double>(mViewport.y) + mViewport.height);
    if (right <= left || bottom <= top)
        return DD_OK;
    // Axis-aligned rectangles (images drawn straight, at their own size or
    // scaled) are drawn whole: each pixel once, with the texel coordinates
    // of its centre.
    if (Device3DFills::TexelRect rect; AsTexelRect(type, v, count, ds.texture, rect)) {
        rect.x0 = std::max(rect.x0, static_cast<int>(left));
        rect.y0 = std::max(rect.y0, static_cast<int>(top));
        rect.x1 = std::min(rect.x1, static_cast<int>(right));
        rect.y1 = std::min(rect.y1, static_cast<int>(bottom));
        if (rect.x0 < rect.x1 && rect.y0 < rect.y1)
            DrawRectLocked(ds, rect);
        return DD_OK;
    }
    if (Device3DFills::WritesNothing(ds, 0) &&
        std::all_of(v, v + count, [](const D3DVertex& p) { return p.diffuse >> 24 == 0; }))
        return DD_OK;
    // What the primitive can cover: its vertices' bounds, a pixel wider each
    // way for the rounding of edges and line ends, in the drawable area.
    double xMin = right, yMin = bottom, xMax = left, yMax = top;
    for (uint32_t i = 0; i < count; ++i) {
        if (!std::isfinite(v[i].x) || !std::isfinite(v[i].y))
            continue;
        xMin = std::min<double>(xMin, v[i].x);
        yMin = std::min<double>(yMin, v[i].y);
        xMax = std::max<double>(xMax, v[i].x);
        yMax = std::max<double>(yMax, v[i].y);
    }
    if (xMin > xMax || yMin > yMax)
        return DD_OK;
    const DrawRect bounds{static_cast<int32_t>(std::floor(std::max(left, xMin - 1))),
                          static_cast<int32_t>(std::floor(std::max(top, yMin - 1))),
                          static_cast<int32_t>(std::ceil(std::min(right, xMax + 2))),
                          static_cast<int32_t>(std::ceil(std::min(bottom, yMax + 2)))};
    NoteOtherWritesLocked();
    BreakTilesLocked(bounds);
    RecordLocked(bounds);
    const Device3DFills::TriangleRoutine fill = Device3DFills::Select(ds);

    auto finite = [](const D3DVertex& p) { return std::isfinite(p.x) && std::isfinite(p.y); };
    auto triangle = [&](const D3DVertex& a, const D3DVertex& b, const D3DVertex& c) {
        if (!finite(a) || !finite(b) || !finite(c))
            return;
        ClipVertex poly[16] = {FromD3D(a), FromD3D(b), FromD3D(c)};
        // Clipping a triangle that lies inside gives it back as it is.
        auto inside = [&](const D3DVertex& p) { return p.x >= left && p.x <= right && p.y >= top && p.y <= bottom; };
        const int n = inside(a) && inside(b) && inside(c)
                          ? 3
                          : ClipToRect(poly, 3, static_cast<float>(left), static_cast<float>(top),
                                       static_cast<float>(right), static_cast<float>(bottom));
        RasterVertex fixed[16];
        for (int i = 0; i < n; ++i) {
            const ClipVertex& p = poly[i];
            RasterVertex& f = fixed[i];
            f.x = Fixed(p.x);
            f.y = Fixed(p.y);
            f.a = Fixed(p.a);
            f.r = Fixed(p.r);
            f.g = Fixed(p.g);
            f.b = Fixed(p.b);
            f.u = FixedTexel(p.u, ds.texture.width);
            f.v = FixedTexel(p.v, ds.texture.height);
        }
        for (int i = 1; i + 1 < n; ++i) {
            const RasterVertex tri[3] = {fixed[0], fixed[i], fixed[i + 1]};
            fill(ds, tri);
        }
    };

    switch (type) {
    case D3DPT_TRIANGLELIST:
        for (uint32_t i = 0; i + 2 < count; i += 3)
            triangle(v[i], v[i + 1], v[i + 2]);
        break;
    case D3DPT_TRIANGLESTRIP:
        for (uint32_t i = 0; i + 2 < count; ++i) {
            if (i % 2 == 0)
                triangle(v[i], v[i + 1], v[i + 2]);
            else
                triangle(v[i + 1], v[i], v[i + 2]);
        }
        break;
    case D3DPT_TRIANGLEFAN:
        for (uint32_t i = 1; i + 1 < count; ++i)
            triangle(v[0], v[i], v[i + 1]);
        break;
    case D3DPT_LINESTRIP:
        for (uint32_t i = 0; i + 1 < count; ++i) {
            if (!finite(v[i]) || !finite(v[i + 1]))
                continue;
            const ClipVertex p = FromD3D(v[i]), q = FromD3D(v[i + 1]);
            Device3DFills::LinePoint a{p.x, p.y, p.a, p.r, p.g, p.b, p.u, p.v};
            Device3DFills::LinePoint b{q.x, q.y, q.a, q.r, q.g, q.b, q.u, q.v};
            Device3DFills::DrawSegment(ds, a, b, static_cast<int>(left), static_cast<int>(top),
                                       static_cast<int>(std::ceil(right)), static_cast<int>(std::ceil(bottom)));
        }
        break;
    default:
        break;
    }
    return DD_OK;
}

}  // namespace Vorn::Plat
