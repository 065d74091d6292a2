/*
 * Gives every ImageServices hook a default body, so an application overrides only what it needs,
 * and keeps the process-wide pointer to the installed services. With none installed,
 * GetImageServices falls back to one function-local default object.
 */
#include "graphics/ImageServices.h"

#include <array>
#include <atomic>

#include "util/LockSection.h"
#include "graphics/NativeDisplay.h"

namespace Vorn {

namespace {

// The format assumed while no display exists: 32-bit, 8 bits a channel.
class DefaultDisplay : public NativeDisplay {
public:
    DefaultDisplay()
    {
        bitsPerPixel = 32;
        // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7.
        redMask = 0xFF0000;
        greenMask = 0xFF00;
        blueMask = 0xFF;
        redBits = greenBits = blueBits = 8;
        redShift = 16;
        greenShift = 8;
        blueShift = 0;
    }
};

ImageServices& DefaultServices()
{
    static ImageServices services;
    return services;
}

std::atomic<ImageServices*> gServices{nullptr};

}  // namespace

ImageServices::~ImageServices() = default;

void ImageServices::AddMemoryImage(MemoryImage*) {}

void ImageServices::RemoveMemoryImage(MemoryImage*) {}

void ImageServices::RemoveImageTexture(MemoryImage*) {}

bool ImageServices::Is3DOn()
{
    return false;
}

NativeDisplay* ImageServices::GetNativeDisplay()
{
    static DefaultDisplay display;
    return &display;
}

bool ImageServices::ReadTexturesIntoImage(MemoryImage*, std::uint32_t*)
{
    return false;
}

LockSection& ImageServices::GetDisplayLock()
{
    static LockSection lock;
    return lock;
}

const std::uint8_t* ImageServices::GetAdditiveTable()
{
    // Built once, on the first call. A sum d + s is at most 510, so 200 + 100 reads entry 300,
    // which holds 255.
    static const std::array<std::uint8_t, 512> table = [] {
        std::array<std::uint8_t, 512> t{};
        for (int i = 0; i < 512; ++i)
            t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i < 255 ? i : 255);
        return t;
    }();
    return table.data();
}

ImageServices* GetImageServices()
{
    // Acquire pairs with the release store in SetImageServices, so a caller sees the installed
    // object fully built.
    ImageServices* s = gServices.load(std::memory_order_acquire);
    return s != nullptr ? s : &DefaultServices();
}

void SetImageServices(ImageServices* services)
{
    gServices.store(services, std::memory_order_release);
}

}  // namespace Vorn
