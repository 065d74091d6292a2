#pragma once
// Shared state behind DrawDriver, DrawDevice and their surfaces. Only the
// drawing layer's own sources include this.
#include "platform/DrawDevice.h"

#include <array>
#include <mutex>
#include <vector>

namespace Vorn::Plat {

class Device3D;

struct DrawDriverState {
    explicit DrawDriverState(DrawDriverSetup s);

    // Recursive: releasing the last reference to a surface inside a locked
    // section runs its destructor, which takes the lock again.
    mutable std::recursive_mutex mutex;
    DrawDriverSetup setup;
    DisplayMode mode;
    const DrawDeviceState* exclusiveOwner = nullptr;
    uint64_t videoUsed = 0;
    std::vector<std::weak_ptr<Surface>> surfaces;

    struct Fault {
        DDResult code = DD_OK;
        int count = 0;
        int skip = 0;
    };
    std::array<Fault, size_t(DrawOp::Count)> faults{};
    std::array<uint64_t, size_t(DrawOp::Count)> calls{};

    // Numbers every write into any surface of the driver, in order.
    uint64_t writeCount = 0;
    // The surface whose picture the presenter got last.
    const Surface* presentedBy = nullptr;
    // Scratch of the partial copies and presents (lock held).
    AreaGrid grid;
    std::vector<DrawRect> areas;

    // 3D devices that have put draws off (Device3D::SettleLocked).
    std::vector<Device3D*> deferring;

    // Counts a call of op and answers the injected failure, if one is due;
    // first has every 3D device but the caller draw what it put off, so
    // that the call finds every surface as drawn. Lock held.
    DDResult Enter(DrawOp op, const Device3D* caller = nullptr);
    PixelFormat FormatForDepth(int bitsPerPixel) const;
    // Makes mode current; a change loses every video-memory surface.
    void ChangeMode(const DisplayMode& newMode);
    // Loses the video-memory surfaces of one device (null: of all).
    void LoseSurfaces(const DrawDeviceState* device);
    // Lists a new surface, dropping the ones already gone so that the list
    // follows the live surfaces however many come and go.
    void AddSurface(const std::shared_ptr<Surface>& surface);
};

struct DrawDeviceState {
    std::shared_ptr<DrawDriverState> driver;
    uint32_t level = 0;           // DDSCL_* flags in force, 0 before the first call
    DrawWindowId window = 0;
    bool changedMode = false;     // this device moved away from the desktop mode
    std::weak_ptr<Surface> primary;

    bool Exclusive() const { return (level & DDSCL_EXCLUSIVE) != 0; }
};

// Same size and depth (the refresh rate does not change a surface).
inline bool SameMode(const DisplayMode& a, const DisplayMode& b)
{
    return a.width == b.width && a.height == b.height && a.bitsPerPixel == b.bitsPerPixel;
}

// Swaps the pixel memory of two surfaces of a flip chain, with the record
// of its writes and copies. Lock held.
void SwapStorage(Surface& a, Surface& b);

// Row length in bytes of a surface: padded to 16 bytes so that callers
// which ignore the pitch show up at once.
int32_t SurfacePitch(int32_t width, int bitsPerPixel);

}  // namespace Vorn::Plat
