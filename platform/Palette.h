#pragma once
// A 256-entry palette for 8-bit surfaces (palettised textures, 8-bit modes).
#include "platform/DrawResult.h"
#include "platform/DrawTypes.h"

#include <array>
#include <memory>

namespace Vorn::Plat {

struct DrawDriverState;

class Palette {
public:
    uint32_t Caps() const { return mCaps; }
    DDResult GetEntries(uint32_t start, uint32_t count, PaletteEntry* entries) const;
    // Changing the palette of the visible surface shows at once.
    DDResult SetEntries(uint32_t start, uint32_t count, const PaletteEntry* entries);
    // The entries as 0xAARRGGBB; alpha from the entry's flags with
    // DDPCAPS_ALPHA, else 0xFF. Driver lock held or no concurrent change.
    void ToArgb(uint32_t* out256) const;

private:
    friend class DrawDevice;
    Palette(std::shared_ptr<DrawDriverState> driver, uint32_t caps, const PaletteEntry* entries);

    std::shared_ptr<DrawDriverState> mDriver;
    uint32_t mCaps = 0;
    std::array<PaletteEntry, 256> mEntries{};
};

}  // namespace Vorn::Plat
