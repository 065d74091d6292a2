/*
 * Makes a blurred copy of a memory image and stores it as a PNG in the app data folder's cached
 * directory, under a hashed name. On a cache hit the file is loaded through the application's
 * image cache. On a miss the image is copied, blurred and registered with the application, then
 * written to disk.
 */
#include "game/boards/BlurredCopy.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "util/StringUtils.h"
#include "display/DDImage.h"
#include "game/app/GameApp.h"
#include "game/services/GameMath.h"
#include "graphics/MemoryImage.h"
#include "resources/ImageLib.h"

namespace Vorn {

namespace fs = std::filesystem;

std::string BlurCacheName(const std::string& imagePath, int radius, int width, int height, long long modified)
{
    // A change to the path, radius, either dimension or the modification time gives a different
    // key, so an edited picture is not served its old blur.
    const std::string key = FormatString("%s|%d|%dx%d|%lld", imagePath.c_str(), radius, width, height, modified);
    // A 64-bit xor-then-multiply hash over each byte of the key; only its 16 hex digits reach the
    // file name, so no character of the path does.
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : key) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return FormatString("%016llxblured.png", static_cast<unsigned long long>(hash));
}

MemoryImage* MakeBlurredCopy(GameApp& app, const std::string& imagePath, Image* image, float blur)
{
    auto* source = dynamic_cast<MemoryImage*>(image);
    if (source == nullptr)
        return nullptr;
    // The radius is the blur truncated: 2.9 gives 2, and anything below 1 gives 0.
    const int radius = static_cast<int>(blur);
    // A box of one pixel leaves every pixel as it is.
    if (radius <= 0)
        return source;
    const std::string folder = AppDataFolder() + "cached";
    const std::string cachePath =
        folder + "/" +
        BlurCacheName(imagePath, radius, source->GetWidth(), source->GetHeight(), FileModifiedTime(imagePath));
    std::error_code error;
    // A cache file that exists but fails to load falls through to blurring afresh.
    if (fs::exists(cachePath, error) && app.TryCacheImage(cachePath))
        return app.GetCachedImage(cachePath);

    DDImage* copy = app.CopyImage(source);
    if (copy == nullptr)
        return nullptr;
    // The copy is marked and kept before any file work, so the application owns it even when the
    // save below fails.
    app.MarkAsCachedImage(copy);
    BlurImage(copy, source, radius);
    app.KeepImage(copy);

    // Written beside its final name and renamed, so that a run that stops
    // half-way never leaves a broken copy to be read back.
    ImageLib::Image file;
    const std::uint32_t* pixels = copy->GetPixels();
    // With no readable pixels or no file buffer, the blurred copy is still returned, just not
    // cached.
    if (pixels == nullptr || !file.Create(copy->GetWidth(), copy->GetHeight()))
        return copy;
    std::memcpy(file.GetBits(), pixels,
                sizeof(std::uint32_t) * static_cast<size_t>(copy->GetWidth()) * static_cast<size_t>(copy->GetHeight()));
    fs::create_directories(folder, error);
    const std::string partPath = cachePath + ".part";
    if (ImageLib::SavePng(partPath, file)) {
        fs::rename(partPath, cachePath, error);
        if (error)
            fs::remove(partPath, error);
    }
    return copy;
}

}  // namespace Vorn
