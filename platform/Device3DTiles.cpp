// The 3D device's record of its scenes by tile, so that pictures that stand
// as they were are not drawn again (Device3D.h says when a draw is put off
// and when it is made good).
#include "platform/Device3DTiles.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "platform/DrawDeviceState.h"
#include "platform/Surface.h"

namespace Vorn::Plat {

// Tiles are numbered row by row, mTilesAcross to a row, and the right and bottom edges are cut to
// the target, so edge tiles may be smaller. With a tile size of 32 and 10 tiles across, tile 23 is
// column 3, row 2: x 96 to 128, y 64 to 96.
DrawRect Device3D::TileArea(uint32_t tile) const
{
    const int32_t x = int32_t(tile % uint32_t(mTilesAcross)) * kTileSize;
    const int32_t y = int32_t(tile / uint32_t(mTilesAcross)) * kTileSize;
    return {x, y, std::min(x + kTileSize, mTarget->mWidth), std::min(y + kTileSize, mTarget->mHeight)};
}

// Visits each tile touched by the part of area inside the target, in rising index order, row by
// row; DrawOverTilesLocked relies on that order to find runs. An area wholly outside the target,
// or an empty record, visits nothing.
template <class Visit>
void Device3D::ForTilesUnder(const DrawRect& area, Visit visit)
{
    const DrawRect r = IntersectRects(area, DrawRect{0, 0, mTarget->mWidth, mTarget->mHeight});
    if (r.IsEmpty() || mTiles.empty())
        return;
    // Right and bottom are exclusive, hence the minus one: with tiles of 32, an area ending at 64
    // stops at row 1, not row 2.
    for (int32_t ty = r.top / kTileSize; ty <= (r.bottom - 1) / kTileSize; ++ty)
        for (int32_t tx = r.left / kTileSize; tx <= (r.right - 1) / kTileSize; ++tx)
            visit(uint32_t(ty) * uint32_t(mTilesAcross) + uint32_t(tx));
}

// Moving mOwnWrites past the device's own write keeps NoteOtherWritesLocked from taking it for
// another's write and breaking the tiles.
void Device3D::RecordLocked(const DrawRect& area)
{
    mTarget->RecordWriteLocked(area);
    mOwnWrites = mTarget->mWrites.Last();
}

// Begins a scene's record. It brings back the record of the target's current pixel storage and
// checks it against the target's size and against writes made since that scene ended. Each tile
// whose end is usable is then made to lag, so draws that repeat the scene before can be put off.
void Device3D::StartTilesLocked()
{
    Surface& t = *mTarget;
    if (!mTiles.empty() && mTilesStorage != t.mStorageId) {
        // Flipped: this storage's record waits for its next turn, and the
        // new one's comes back.
        TileSet kept{mTilesStorage, mTilesAcross, mTilesDown, std::move(mTiles), std::move(mLastDraws), mSceneEnd};
        mTiles.clear();
        mLastDraws.clear();
        // A storage with no kept set falls through to a fresh record below, because mTiles is now
        // empty.
        auto found = std::find_if(mKeptTileSets.begin(), mKeptTileSets.end(),
                                  [&](const TileSet& k) { return k.storage == t.mStorageId; });
        if (found != mKeptTileSets.end()) {
            mTilesStorage = found->storage;
            mTilesAcross = found->across;
            mTilesDown = found->down;
            mTiles = std::move(found->tiles);
            mLastDraws = std::move(found->lastDraws);
            mSceneEnd = found->sceneEnd;
            mKeptTileSets.erase(found);
        }
        // The list is oldest first. Past kMaxKeptTileSets the oldest record is dropped, and its
        // storage starts afresh when it is next drawn into.
        mKeptTileSets.push_back(std::move(kept));
        if (mKeptTileSets.size() > kMaxKeptTileSets)
            mKeptTileSets.erase(mKeptTileSets.begin());
    }
    // Ceiling division: a target 100 pixels wide with tiles of 32 is 4 tiles across, the last one
    // 4 pixels wide.
    const int32_t across = (t.mWidth + kTileSize - 1) / kTileSize, down = (t.mHeight + kTileSize - 1) / kTileSize;
    // A fresh record has no scene before it, so no tile lags and nothing is put off in this scene.
    if (mTiles.empty() || mTilesStorage != t.mStorageId || across != mTilesAcross || down != mTilesDown) {
        mTiles.assign(size_t(across) * size_t(down), Tile{});
        mTilesAcross = across;
        mTilesDown = down;
        mTilesStorage = t.mStorageId;
        mLastDraws.clear();
    } else if (t.mWrites.Last() > mSceneEnd) {
        // What others wrote since the scene before no longer holds its end.
        mRectScratch.clear();
        t.mWrites.AppendSince(mSceneEnd, mRectScratch);
        for (const DrawRect& r : mRectScratch)
            ForTilesUnder(r, [&](uint32_t i) { mTiles[i].lastUsable = false; });
    }
    bool any = false;
    for (Tile& tile : mTiles) {
        tile.now.clear();
        tile.nowUsable = true;
        // A tile lags only if the scene before left it a usable record; its now is then matched
        // draw by draw against last.
        tile.lagging = tile.lastUsable;
        any = any || tile.lagging;
    }
    mDraws.clear();
    mOwnWrites = t.mWrites.Last();
    // Being on the driver's list lets DrawDriverState::Enter settle this device before another
    // device's operation runs.
    if (any && !mDeferring) {
        mDriver->deferring.push_back(this);
        mDeferring = true;
    }
}

// Ends a scene: it takes in others' writes, makes good every deferred tile, then turns this
// scene's draws into the record the next scene of this storage is matched against.
void Device3D::EndTilesLocked()
{
    if (mTiles.empty())
        return;
    // Order matters: others' writes must clear now before it becomes last, and settling needs now
    // and mDraws to still describe this scene.
    NoteOtherWritesLocked();
    SettleLocked();
    for (Tile& tile : mTiles) {
        tile.last.swap(tile.now);
        // A tile that got no draws this scene has no record to repeat, so it cannot lag next time.
        tile.lastUsable = tile.nowUsable && !tile.last.empty();
        tile.now.clear();
    }
    // Tiles hold indices into mDraws; copying the keys in the same order keeps those indices valid
    // for mLastDraws.
    mLastDraws.clear();
    for (const SceneDraw& d : mDraws)
        mLastDraws.push_back(d.key);
    mDraws.clear();   // lets go of the textures
    // StartTilesLocked treats writes after this count as made by others.
    mSceneEnd = mDriver->writeCount;
}

void Device3D::DropTilesLocked()
{
    // Settling first makes every draw that was put off reach the pixels before the record is
    // forgotten.
    SettleLocked();
    mTiles.clear();
    mDraws.clear();
    mLastDraws.clear();
    mKeptTileSets.clear();
    mTilesStorage = 0;
}

// Draws each lagging tile up to where this scene has got to, then leaves the driver's deferring
// list. It does nothing when the device is not deferring.
void Device3D::SettleLocked()
{
    if (!mDeferring)
        return;
    mSettleList.clear();
    for (uint32_t i = 0; i < mTiles.size(); ++i) {
        Tile& tile = mTiles[i];
        if (!tile.lagging)
            continue;
        tile.lagging = false;
        // All of the scene before repeated, or nothing yet: the tile holds
        // what it should.
        if (!tile.now.empty() && tile.now.size() < tile.last.size())
            mSettleList.push_back(i);
    }
    ReplayTilesLocked(mSettleList);
    std::erase(mDriver->deferring, this);
    mDeferring = false;
}

// Entries in the target's write log past mOwnWrites did not come through RecordLocked, so the
// tiles under them can no longer trust this scene's record.
void Device3D::NoteOtherWritesLocked()
{
    if (mTiles.empty() || mTarget->mWrites.Last() == mOwnWrites)
        return;
    mRectScratch.clear();
    mTarget->mWrites.AppendSince(mOwnWrites, mRectScratch);
    for (const DrawRect& r : mRectScratch)
        ForTilesUnder(r, [&](uint32_t i) {
            mTiles[i].nowUsable = false;
            mTiles[i].now.clear();
        });
    mOwnWrites = mTarget->mWrites.Last();
}

// Readies the tiles under area for a draw that is not recorded. Lagging tiles are first drawn up
// to this point of the scene so the new draw lands on the right pixels; then every tile under area
// loses this scene's record.
void Device3D::BreakTilesLocked(const DrawRect& area)
{
    mSettleList.clear();
    ForTilesUnder(area, [&](uint32_t i) {
        Tile& tile = mTiles[i];
        if (tile.lagging) {
            tile.lagging = false;
            if (!tile.now.empty() && tile.now.size() < tile.last.size())
                mSettleList.push_back(i);
        }
    });
    ReplayTilesLocked(mSettleList);
    ForTilesUnder(area, [&](uint32_t i) {
        mTiles[i].nowUsable = false;
        mTiles[i].now.clear();
    });
}

void Device3D::ReplayTilesLocked(const std::vector<uint32_t>& tiles)
{
    if (tiles.empty())
        return;
    // In the scene's order, each draw over all the tiles that put it off.
    std::vector<std::pair<uint32_t, uint32_t>>& pending = mReplayScratch;   // draw, tile
    pending.clear();
    for (uint32_t i : tiles)
        for (uint32_t d : mTiles[i].now)
            pending.emplace_back(d, i);
    // Sorting by draw, then tile, sends draws out in scene order with each draw's tiles grouped
    // and rising, as DrawOverTilesLocked needs. Each tile's own draws keep their order because now
    // holds rising indices.
    std::sort(pending.begin(), pending.end());
    std::vector<uint32_t>& group = mGroupScratch;
    for (size_t k = 0; k < pending.size();) {
        const uint32_t d = pending[k].first;
        group.clear();
        for (; k < pending.size() && pending[k].first == d; ++k)
            group.push_back(pending[k].second);
        DrawOverTilesLocked(mDraws[d], group);
    }
}

// tiles must be rising. With 10 tiles across, tiles 3, 4, 5 and 13 make two runs, 3 to 5 and 13.
// Tiles 9 and 10 also make two runs, because tile 10 starts the next row.
void Device3D::DrawOverTilesLocked(const SceneDraw& draw, const std::vector<uint32_t>& tiles)
{
    const Device3DFills::TexelRect& rect = draw.key.rect;
    const DrawRect area{rect.x0, rect.y0, rect.x1, rect.y1};
    // Runs of neighbouring tiles in a row are drawn as one.
    for (size_t k = 0; k < tiles.size();) {
        size_t end = k + 1;
        while (end < tiles.size() && tiles[end] == tiles[end - 1] + 1 &&
               tiles[end] / uint32_t(mTilesAcross) == tiles[k] / uint32_t(mTilesAcross))
            ++end;
        const DrawRect first = TileArea(tiles[k]), last = TileArea(tiles[end - 1]);
        // Tiles in a run share a row, so the run's rectangle reaches from the first tile's left to
        // the last tile's right. It is cut to the draw's rectangle, and a run the draw does not
        // reach is skipped.
        const DrawRect part = IntersectRects(area, DrawRect{first.left, first.top, last.right, last.bottom});
        k = end;
        if (part.IsEmpty())
            continue;
        // Only the position is narrowed; every other field of the draw's rectangle is passed on
        // unchanged.
        Device3DFills::TexelRect piece = rect;
        piece.x0 = part.left;
        piece.y0 = part.top;
        piece.x1 = part.right;
        piece.y1 = part.bottom;
        draw.fill(draw.state, piece);
        RecordLocked(part);
    }
}

// Draws one rectangle into the target. It goes either straight through, or as a step of the
// scene's record, in which case tiles that are repeating the scene before put it off.
void Device3D::DrawRectLocked(const Device3DFills::DrawState& ds, const Device3DFills::TexelRect& rect)
{
    // Pictures faded out all the way are still drawn by their callers.
    if (Device3DFills::WritesNothing(ds, rect.diffuse >> 24))
        return;
    const Device3DFills::RectRoutine fill = Device3DFills::SelectRect(ds);
    const DrawRect area{rect.x0, rect.y0, rect.x1, rect.y1};
    // Tile states must take in others' writes before any decision is made about this draw.
    NoteOtherWritesLocked();
    // A palette can change without a write to the texture's pixels.
    if (!mTiles.empty() && mDraws.size() >= kMaxSceneDraws)
        DropTilesLocked();
    if (mTiles.empty() || !mInScene || ds.texture.kind == Device3DFills::TextureKind::Palette8) {
        BreakTilesLocked(area);
        fill(ds, rect);
        RecordLocked(area);
        return;
    }
    // Tiles record this draw in now by its place in mDraws.
    const uint32_t index = uint32_t(mDraws.size());
    SceneDraw& draw = mDraws.emplace_back();
    draw.key.targetStorage = mTarget->mStorageId;
    if (mTexture) {
        draw.key.textureStorage = mTexture->mStorageId;
        draw.key.textureChange = mTexture->ChangeCountLocked();
    }
    draw.key.rect = rect;
    draw.key.blend = ds.blend;
    draw.key.srcFactor = ds.srcFactor;
    draw.key.destFactor = ds.destFactor;
    draw.key.linear = ds.linear;
    draw.state = ds;
    draw.fill = fill;
    draw.texture = mTexture;
    // Worked out once per draw, and only when a tile asks: the draw replaces the target's pixels
    // either whatever its texture holds, or because its texture is opaque.
    auto ignoresTarget = [&] {
        if (draw.ignoresTarget < 0)
            draw.ignoresTarget = Device3DFills::IgnoresTarget(ds, rect.diffuse, false) ||
                                 (Device3DFills::IgnoresTarget(ds, rect.diffuse, true) && TextureOpaqueLocked(ds));
        return draw.ignoresTarget == 1;
    };

    // Which tiles put it off, which are made good first, which it is drawn
    // into. Most tiles under a rectangle expect the same draw of the scene
    // before.
    mTileList.clear();
    mSettleList.clear();
    bool whole = true;
    uint32_t expected = UINT32_MAX;
    bool repeats = false;
    ForTilesUnder(area, [&](uint32_t i) {
        Tile& tile = mTiles[i];
        if (!tile.lagging)
            return;
        const size_t k = tile.now.size();
        if (k < tile.last.size()) {
            // expected remembers which draw of the scene before was last compared, so a single key
            // comparison serves all the tiles that expect it.
            if (tile.last[k] != expected) {
                expected = tile.last[k];
                repeats = mLastDraws[expected] == draw.key;
            }
            if (repeats) {
                tile.now.push_back(index);
                whole = false;
                return;
            }
        }
        // The tile stops repeating here. With k of 0 nothing was put off, and with k equal to
        // last's size the pixels already hold what the repeated draws make. Between the two, the
        // repeated part is replayed first.
        tile.lagging = false;
        if (k > 0 && k < tile.last.size())
            mSettleList.push_back(i);
    });
    ReplayTilesLocked(mSettleList);
    ForTilesUnder(area, [&](uint32_t i) {
        Tile& tile = mTiles[i];
        if (tile.lagging)
            return;
        // The tile's first draw of the scene decides: the record stands only if that draw covers
        // the whole tile and ignores what is under it, so the pixels follow from the recorded
        // draws alone.
        if (tile.nowUsable && tile.now.empty()) {
            const DrawRect t = TileArea(i);
            tile.nowUsable = area.left <= t.left && area.top <= t.top && area.right >= t.right &&
                             area.bottom >= t.bottom && ignoresTarget();
        }
        if (tile.nowUsable)
            tile.now.push_back(index);
        // Lagging tiles are left out of mTileList, so a tile that put this draw off is not drawn
        // into now.
        mTileList.push_back(i);
    });
    // When no tile put the draw off, the rectangle goes out in one fill instead of run by run.
    if (whole) {
        fill(ds, rect);
        RecordLocked(area);
    } else {
        DrawOverTilesLocked(draw, mTileList);
    }
}

}  // namespace Vorn::Plat
