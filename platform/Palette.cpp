/*
 * Keeps its own copy of 256 entries, guarded by the driver's shared mutex, which also guards the
 * surface list that SetEntries walks. Both accessors check that start plus count stays within 256.
 * Writes first pass the driver's Enter gate, and then present again each live, not-lost surface
 * that uses this palette.
 */
#include "platform/Palette.h"

#include "platform/DrawDeviceState.h"

#include <algorithm>

namespace Vorn::Plat {

Palette::Palette(std::shared_ptr<DrawDriverState> driver, uint32_t caps, const PaletteEntry* entries)
    : mDriver(std::move(driver)), mCaps(caps)
{
    // The caller must supply all 256 entries; nothing here checks how many there are.
    std::copy(entries, entries + 256, mEntries.begin());
}

DDResult Palette::GetEntries(uint32_t start, uint32_t count, PaletteEntry* entries) const
{
    std::lock_guard lock(mDriver->mutex);
    // Written as count > 256 - start so that no sum can overflow: start 250 with count 10 fails,
    // because 10 > 6.
    if (!entries || start > 256 || count > 256 - start)
        return DDERR_INVALIDPARAMS;
    std::copy(mEntries.begin() + start, mEntries.begin() + start + count, entries);
    return DD_OK;
}

DDResult Palette::SetEntries(uint32_t start, uint32_t count, const PaletteEntry* entries)
{
    std::lock_guard lock(mDriver->mutex);
    if (DDResult r = mDriver->Enter(DrawOp::PaletteSetEntries); r != DD_OK)
        return r;
    if (!entries || start > 256 || count > 256 - start)
        return DDERR_INVALIDPARAMS;
    std::copy(entries, entries + count, mEntries.begin() + start);
    // The visible surface shows palette changes at once.
    for (auto& weak : mDriver->surfaces)
        if (auto s = weak.lock(); s && s->mPalette.get() == this && !s->mLost)
            s->PresentLocked({0, 0, s->mWidth, s->mHeight});
    return DD_OK;
}

void Palette::ToArgb(uint32_t* out256) const
{
    const bool alpha = (mCaps & DDPCAPS_ALPHA) != 0;
    for (size_t i = 0; i < 256; ++i) {
        const PaletteEntry& e = mEntries[i];
        uint32_t a = alpha ? e.flags : 0xFF;
        out256[i] = (a << 24) | (uint32_t(e.red) << 16) | (uint32_t(e.green) << 8) | e.blue;
    }
}

}  // namespace Vorn::Plat
