/*
 * Default application services for a grid without a window: no resource images or voices, and an
 * in-memory image cache that keeps the first image stored under a path. Memory images can be
 * copied and mirrored left to right in place. Particle definitions are loaded once per path and
 * kept, even when loading reports a problem.
 */
#include "game/rules/GridServices.h"

#include <algorithm>

#include "graphics/MemoryImage.h"

namespace Vorn {

GridServices::GridServices() = default;
GridServices::~GridServices() = default;

Image* GridServices::GetImage(const std::string& resourceId)
{
    (void)resourceId;
    return nullptr;
}

Image* GridServices::GetCachedImage(const std::string& path)
{
    const auto it = mCache.find(path);
    return it != mCache.end() ? it->second.get() : nullptr;
}

MemoryImage* GridServices::KeepFirstImage(ImageCache& cache, const std::string& path,
                                          std::unique_ptr<MemoryImage> image)
{
    // An existing entry wins; the image passed in is then destroyed with its unique_ptr.
    const auto it = cache.find(path);
    if (it != cache.end())
        return it->second.get();
    if (image == nullptr)
        return nullptr;
    return cache.emplace(path, std::move(image)).first->second.get();
}

MemoryImage* GridServices::AddCachedImage(const std::string& path, std::unique_ptr<MemoryImage> image)
{
    return KeepFirstImage(mCache, path, std::move(image));
}

MemoryImage* GridServices::CopyImage(Image* image)
{
    auto* memory = dynamic_cast<MemoryImage*>(image);
    // Only memory images can be copied; any other image kind gives null.
    return memory != nullptr ? new MemoryImage(*memory) : nullptr;
}

void GridServices::MirrorImage(MemoryImage* image)
{
    std::uint32_t* pixels = image->GetPixels();
    // Mirroring reverses each row of pixels in place.
    for (int y = 0; y < image->mHeight; ++y) {
        std::uint32_t* row = pixels + static_cast<std::size_t>(y) * image->mWidth;
        std::reverse(row, row + image->mWidth);
    }
    image->PixelsChanged();
}

const ParticleDef* GridServices::GetParticleDef(const std::string& path)
{
    auto it = mParticleDefs.find(path);
    if (it == mParticleDefs.end()) {
        std::string problem;
        // The loaded definition is stored even when a problem is reported, so the report comes
        // once per path and later calls do not reload.
        it = mParticleDefs.emplace(path, ParticleDef::Load(path, &problem)).first;
        if (!problem.empty())
            DataFileProblem("The particle file " + path + " " + problem + "; its effect is left out.");
    }
    // Pointers into a std::map stay valid when other paths are added later.
    return &it->second;
}

std::unique_ptr<GridVoice> GridServices::NewVoice(const std::string& soundResourceId)
{
    (void)soundResourceId;
    return nullptr;
}

}  // namespace Vorn
