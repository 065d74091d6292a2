#pragma once
// The 3D device: textured, blended triangles and lines drawn in software
// into the drawing layer's own memory surfaces, so that 2D locks, blits
// and read-backs of the same surfaces keep working beside it, exactly and
// headless. Direct3D is what a DrawDevice hands out for it; Device3D draws
// into one render target.
//
// What it draws (vocabulary in Device3DTypes.h):
// - Triangle lists, strips and fans and line strips of D3DVertex, clipped to
//   the viewport and the render target. A pixel is covered when its centre
//   (whole coordinates) lies inside the triangle by the top-left rule of the
//   shared edge walk (platform/TriangleWalk.h); a line segment covers the
//   pixels from its start up to, not including, its end along its longer
//   axis. Primitives with a position that is not a finite number draw
//   nothing.
// - Colour: the diffuse colour interpolated across the primitive; with a
//   texture, the texel times the diffuse colour per channel (t x (d + 1) >> 8,
//   alpha included). Texels are read with clamped coordinates, by point or
//   bilinearly from texel centres; 4-bit channels widen as n x 17, 5- and
//   6-bit ones by repeating their top bits, palette entries carry their alpha.
// - Blending, with alpha blending on: s x Fs + d x Fd per channel, rounded
//   division by 255, saturated; factors zero, one, source alpha, one minus
//   source alpha. Off: the colour replaces the pixel. Targets keep the bits
//   outside their colour masks.
// Anything else these calls could be asked (z-buffers, culling, lighting,
// other states and values, other vertex layouts) fails with DDERR_UNSUPPORTED
// or DDERR_INVALIDPARAMS and changes nothing.
//
// Every call counts in and can be failed by its DrawDriver (DrawOp), like
// the 2D calls. Calls run under the driver's lock.
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/Device3DTypes.h"
#include "platform/DrawResult.h"

namespace Vorn::Plat {

namespace Device3DFills {
struct DrawState;
struct TexelRect;
}  // namespace Device3DFills

class Device3D;
class DrawDevice;
class Surface;
// DD_OK when the surface can be drawn into by the device.
DDResult CheckRenderTarget(const Surface* target);
class Surface;
struct DrawDriverState;

class Direct3D {
public:
    // The 3D interface of a drawing device (fails when its driver has none).
    static DDResult Query(const std::shared_ptr<DrawDevice>& device, std::shared_ptr<Direct3D>& out);
    // A device drawing into target, which must be a 16-, 24- or 32-bit RGB
    // surface made with DDSCAPS_3DDEVICE.
    DDResult CreateDevice(const std::shared_ptr<Surface>& target, std::shared_ptr<Device3D>& out);

private:
    explicit Direct3D(std::shared_ptr<DrawDriverState> driver) : mDriver(std::move(driver)) {}
    std::shared_ptr<DrawDriverState> mDriver;
};

class Device3D {
public:
    ~Device3D();
    Device3D(const Device3D&) = delete;
    Device3D& operator=(const Device3D&) = delete;

    DDResult GetCaps(D3DDeviceDesc& out) const;
    // Calls back with every texture format until the callback returns false.
    DDResult EnumTextureFormats(const std::function<bool(const PixelFormat&)>& callback) const;
    DDResult SetViewport(const D3DViewport& viewport);
    // Fills the viewport (and, when given, only the listed rectangles in
    // it) with an ARGB colour; flags must be D3DCLEAR_TARGET.
    DDResult Clear(uint32_t count, const DrawRect* rects, uint32_t flags, uint32_t color, float z, uint32_t stencil);
    DDResult SetRenderTarget(const std::shared_ptr<Surface>& target, uint32_t flags);
    DDResult BeginScene();
    DDResult EndScene();
    DDResult SetRenderState(uint32_t state, uint32_t value);
    DDResult SetTextureStageState(uint32_t stage, uint32_t type, uint32_t value);
    // Stage 0 only; null draws untextured. The texture must be a surface made
    // with DDSCAPS_TEXTURE in one of the texture formats.
    DDResult SetTexture(uint32_t stage, const std::shared_ptr<Surface>& texture);
    // Inside a scene only; vertexFormat must be kD3DVertexFormat.
    DDResult DrawPrimitive(uint32_t type, uint32_t vertexFormat, const void* vertices, uint32_t count, uint32_t flags);

    // Plain reads for tests and the renderer (no call counted).
    bool InScene() const { return mInScene; }
    Surface* RenderTarget() const { return mTarget.get(); }

    // Draws the rectangles put off so far (see below), so that the target
    // holds everything drawn into it. The driver calls it before any call
    // that is not this device's own. Driver lock held.
    void SettleLocked();

private:
    friend class Direct3D;
    Device3D(std::shared_ptr<DrawDriverState> driver, std::shared_ptr<Surface> target);

    struct Blend {
        bool enabled = false;
        uint32_t src = D3DBLEND_ONE;
        uint32_t dest = D3DBLEND_ZERO;
    };
    // Draws one primitive's triangles or segments under the driver's lock.
    DDResult DrawLocked(uint32_t type, const D3DVertex* v, uint32_t count);
    void DrawRectLocked(const Device3DFills::DrawState& ds, const Device3DFills::TexelRect& rect);

    // Pictures that stand as they were (Device3DTiles.cpp). A scene's
    // rectangles are kept by tile of the target: for each tile, which of
    // them were drawn into it, in order. A tile that nothing else wrote
    // since the scene before, whose draws in that scene began with one that
    // covers it whole and does not depend on what it covers, still holds
    // that scene's end: while this scene's draws into it repeat that
    // scene's, one by one, they are put off. Where they stop repeating, at
    // the scene's end, or before any other call, the tile is made good:
    // the draws put off are drawn into it then (none when all of the
    // scene before's were repeated, or none yet). A menu or a level whose
    // pictures keep still is not drawn again.
    struct RectDraw;
    struct SceneDraw;
    struct Tile;
    struct TileSet;
    static constexpr int32_t kTileSize = 32;
    static constexpr size_t kMaxKeptTileSets = 2;
    // A scene left open that long (nothing ends it) keeps no more record.
    static constexpr size_t kMaxSceneDraws = 16384;
    void StartTilesLocked();
    void EndTilesLocked();
    void DropTilesLocked();
    // Tiles written by others since this device's last write no longer
    // hold what its scene drew.
    void NoteOtherWritesLocked();
    // Makes good the tiles under area that put draws off, and keeps no
    // record of what the scene draws there from now on (primitives other
    // than rectangles, clears, palette textures).
    void BreakTilesLocked(const DrawRect& area);
    // Draws this scene's draws put off in the tiles listed.
    void ReplayTilesLocked(const std::vector<uint32_t>& tiles);
    // Draws draw over the listed tiles (ascending) that lie under it.
    void DrawOverTilesLocked(const SceneDraw& draw, const std::vector<uint32_t>& tiles);
    DrawRect TileArea(uint32_t tile) const;
    // Records a write of this device into its target.
    void RecordLocked(const DrawRect& area);
    template <class Visit>
    void ForTilesUnder(const DrawRect& area, Visit visit);

    // Whether every texel of the 8-8-8-8 texture set has an alpha of 255,
    // kept for each texture's pixels as of their latest change.
    bool TextureOpaqueLocked(const Device3DFills::DrawState& ds);

    static constexpr size_t kMaxOpaqueTextures = 1024;
    struct Opacity {
        uint64_t change = 0;
        bool opaque = false;
    };

    std::shared_ptr<DrawDriverState> mDriver;
    std::shared_ptr<Surface> mTarget;
    std::shared_ptr<Surface> mTexture;
    D3DViewport mViewport;
    Blend mBlend;
    bool mLinear = false;
    bool mInScene = false;
    std::unordered_map<uint32_t, Opacity> mOpaqueTextures;   // by texture storage

    std::vector<SceneDraw> mDraws;       // this scene's rectangles, in order
    std::vector<RectDraw> mLastDraws;    // the scene before's
    std::vector<Tile> mTiles;            // empty: no record kept
    int32_t mTilesAcross = 0;
    int32_t mTilesDown = 0;
    uint32_t mTilesStorage = 0;          // the target storage the tiles describe
    uint64_t mSceneEnd = 0;              // the write count once the scene before was made good
    uint64_t mOwnWrites = 0;             // the target's writes known of up to here
    bool mDeferring = false;             // listed with the driver: some tile puts draws off
    std::vector<TileSet> mKeptTileSets;  // of the target's other storages, oldest first
    // Scratch (lock held).
    std::vector<uint32_t> mTileList;
    std::vector<uint32_t> mSettleList;
    std::vector<DrawRect> mRectScratch;
    std::vector<std::pair<uint32_t, uint32_t>> mReplayScratch;
    std::vector<uint32_t> mGroupScratch;
};

}  // namespace Vorn::Plat
