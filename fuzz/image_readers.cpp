// Every image reader on the same bytes. The readers decode from memory
// through the same code the file readers use.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "resources/ImageLib.h"

using namespace Vorn::ImageLib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (ImageFileKind kind : {ImageFileKind::Tga, ImageFileKind::Jpeg, ImageFileKind::Png,
                               ImageFileKind::Gif, ImageFileKind::Jpeg2000}) {
        std::unique_ptr<Image> image = ReadImageFromMemory(kind, data, size);
        if (!image)
            continue;
        // A returned image is whole: both sides within the limits, every
        // pixel readable.
        if (!ImageSizeAllowed(image->GetWidth(), image->GetHeight()) || !image->GetBits())
            std::abort();
        const uint32_t* p = image->GetBits();
        const size_t n = static_cast<size_t>(image->GetWidth()) * static_cast<size_t>(image->GetHeight());
        volatile uint32_t sum = 0;
        sum = sum + p[0] + p[n - 1];
    }
    return 0;
}
