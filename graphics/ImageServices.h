#pragma once
// What software images need from the application: registration in its set of
// live images, the display's lock, whether 3D drawing is on, the display's
// pixel format, the saturating-add table and the 3D back end's texture hooks.
//
// The application installs itself with SetImageServices when it is made and
// removes itself when it goes. Until then a built-in default serves: nothing
// is registered, 3D is off, the display format is 32-bit 8-8-8 and the lock
// and the add table are process-wide.
#include <cstdint>

namespace Vorn {

class LockSection;
class MemoryImage;
class NativeDisplay;

class ImageServices {
public:
    virtual ~ImageServices();

    // Called by every MemoryImage constructor and destructor; the application
    // changes its image set under the display lock.
    virtual void AddMemoryImage(MemoryImage* image);
    virtual void RemoveMemoryImage(MemoryImage* image);
    // Lets the display drop the 3D texture data kept for the image.
    virtual void RemoveImageTexture(MemoryImage* image);
    virtual bool Is3DOn();
    // The display's pixel format; never null.
    virtual NativeDisplay* GetNativeDisplay();
    // Copies the image's uploaded textures back into pixels (width x height
    // words); false when there are none current.
    virtual bool ReadTexturesIntoImage(MemoryImage* image, std::uint32_t* pixels);
    // Guards the display's surfaces and the application's image sets.
    virtual LockSection& GetDisplayLock();
    // 512 entries, entry i = min(i, 255): table[d + s] is a saturated add.
    virtual const std::uint8_t* GetAdditiveTable();
};

// The installed services, or the default; never null.
ImageServices* GetImageServices();
// Installs services; null restores the default.
void SetImageServices(ImageServices* services);

}  // namespace Vorn
