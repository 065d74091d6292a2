#pragma once
// What the 3D device keeps of its scenes by tile (Device3DTiles.cpp): only
// the device's own sources include this.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Device3D.h"
#include "platform/Device3DFills.h"

namespace Vorn::Plat {

// A rectangle drawn, as what makes its pixels: the target's and texture's
// pixel memory, the texture's pixels as of their latest change, the state,
// the rectangle with its texel coordinates and its colour.
struct Device3D::RectDraw {
    uint32_t targetStorage = 0;
    uint32_t textureStorage = 0;
    uint64_t textureChange = 0;
    Device3DFills::TexelRect rect;
    bool blend = false;
    uint32_t srcFactor = 0;
    uint32_t destFactor = 0;
    bool linear = false;

    bool operator==(const RectDraw&) const = default;
};

// A rectangle of this scene, as it is drawn again into tiles that put it off.
struct Device3D::SceneDraw {
    RectDraw key;
    Device3DFills::DrawState state;
    Device3DFills::RectRoutine fill = nullptr;
    std::shared_ptr<Surface> texture;   // kept alive while the scene may draw it again
    int ignoresTarget = -1;             // -1 until a tile asks
};

struct Device3D::Tile {
    std::vector<uint32_t> last;   // the scene before's draws into it (mLastDraws), in order
    std::vector<uint32_t> now;    // this scene's so far (mDraws), while nowUsable
    bool lastUsable = false;      // the tile holds what last draws, whatever was under it
    bool nowUsable = true;        // the same of now (its first draw decides)
    bool lagging = false;         // holds the scene before's end; now repeats last so far
};

// The tiles of one pixel storage of the target, kept while the device draws
// into another (buffers flipped in turn).
struct Device3D::TileSet {
    uint32_t storage = 0;
    int32_t across = 0;
    int32_t down = 0;
    std::vector<Tile> tiles;
    std::vector<RectDraw> lastDraws;
    uint64_t sceneEnd = 0;
};

}  // namespace Vorn::Plat
