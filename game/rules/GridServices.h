#pragma once
// What the cell grid needs of the application: images by resource id, the
// image cache, image copies, the looping selection voice, the cursor, the UI
// scale, the pointer, the combo thresholds and particle definitions. Sound effects by name go
// through the SoundPlayer. The game application implements these; the
// defaults serve a grid without a window: no resource images, an image
// cache in memory, no voice, a UI scale of 1, definitions read from their
// files.
#include <map>
#include <memory>
#include <string>

#include "game/services/ParticleDef.h"
#include "graphics/Point.h"

namespace Vorn {

class Image;
class MemoryImage;

// A voice of one sound kept for repeated use (the looping selection sound).
class GridVoice {
public:
    virtual ~GridVoice() = default;
    virtual void Play(bool looping) = 0;
    virtual void Stop() = 0;
    virtual bool IsPlaying() = 0;
};

struct ComboThresholds {
    float cool1 = 2.0f;
    float cool2 = 3.5f;
    float cool3 = 5.0f;
};

class GridServices {
public:
    GridServices();
    virtual ~GridServices();
    GridServices(const GridServices&) = delete;
    GridServices& operator=(const GridServices&) = delete;

    // An image of the current resource group by id; null when there is none.
    virtual Image* GetImage(const std::string& resourceId);
    // The image cache: the image of that path, loaded on first use; null when
    // it is neither cached nor loadable.
    virtual Image* GetCachedImage(const std::string& path);
    // Stores an image under a path unless the path is taken (the image given
    // is then dropped). Answers the image the cache holds under the path, the
    // only pointer to keep.
    virtual MemoryImage* AddCachedImage(const std::string& path, std::unique_ptr<MemoryImage> image);
    // A new copy of an image (the caller owns it), and mirroring left to right.
    virtual MemoryImage* CopyImage(Image* image);
    virtual void MirrorImage(MemoryImage* image);

    // A voice of the sound resource, null when it cannot be made.
    virtual std::unique_ptr<GridVoice> NewVoice(const std::string& soundResourceId);
    // Cursor kind 0 with this image (null: the plain pointer).
    virtual void SetCursorImage(Image* image) { (void)image; }
    // Window pixels per design pixel.
    virtual float GetUiScale() { return 1.0f; }
    // The pointer in window pixels.
    virtual Point GetPointerPosition() { return Point(-1, -1); }
    virtual ComboThresholds GetComboThresholds() { return ComboThresholds(); }
    // The particle definition of a ".psi" file, read once; null when there is none.
    virtual const ParticleDef* GetParticleDef(const std::string& path);
    // A data file the grid reads (a cell kind's file) is missing or damaged;
    // the text names it. The grid goes on with the file's defaults.
    virtual void DataFileDamaged(const std::string& text) { (void)text; }
    // A data file the game goes on without (an effect's file) is missing or
    // damaged; the text names it. Said in the log.
    virtual void DataFileProblem(const std::string& text) { (void)text; }

protected:
    using ImageCache = std::map<std::string, std::unique_ptr<MemoryImage>>;
    // AddCachedImage on a cache of this shape, for the services that keep
    // their own.
    static MemoryImage* KeepFirstImage(ImageCache& cache, const std::string& path, std::unique_ptr<MemoryImage> image);

private:
    ImageCache mCache;
    std::map<std::string, ParticleDef> mParticleDefs;
};

}  // namespace Vorn
