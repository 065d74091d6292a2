// JPEG 2000 (".j2k" codestreams and ".jp2" files) through the platform codec.
// The images are opaque.
#include <climits>

#include "platform/Jpeg2000.h"
#include "resources/ImageReaders.h"

namespace Vorn::ImageLib {

namespace {

// handle is the ImageInput passed to OpenCustom; the codec expects 0 on success and -1 on failure.
int StreamSeek(void* handle, uint64_t position) {
    return static_cast<ImageInput*>(handle)->Seek(position) ? 0 : -1;
}

int StreamRead(void* buffer, int count, void* handle) {
    // A negative count would become a huge size_t, so a non-positive request reads nothing.
    if (count <= 0)
        return 0;
    return static_cast<int>(
        static_cast<ImageInput*>(handle)->Read(buffer, static_cast<size_t>(count)));
}

// Closing does nothing, because the ImageInput belongs to the caller of DecodeJpeg2000.
void StreamClose(void*) {}

}  // namespace

std::unique_ptr<Image> DecodeJpeg2000(ImageInput& in) {
    const int64_t length = in.Size();
    // The codec is told the stream length up front, so an empty or unknown size stops here.
    if (length <= 0)
        return nullptr;
    const Plat::Jpeg2000Callbacks callbacks{StreamSeek, StreamRead, StreamClose};
    Plat::Jpeg2000Limits limits;
    limits.maxWidth = kMaxImageSide;
    limits.maxHeight = kMaxImageSide;
    limits.maxPixels = static_cast<uint64_t>(kMaxImagePixels);
    std::unique_ptr<Plat::Jpeg2000> codec =
        Plat::Jpeg2000::OpenCustom(callbacks, &in, static_cast<uint64_t>(length), limits);
    if (!codec)
        return nullptr;   // the codec's error text is not shown
    int width = 0, height = 0, components = 0;
    // The dimensions of resolution level 0 replace the header's, and those are what Create and
    // Decode use.
    if (codec->GetInfo(width, height, components) != 0 ||
        codec->GetResolutionDimensions(0, width, height) != 0 ||
        !ImageSizeAllowed(width, height))
        return nullptr;
    auto image = std::make_unique<Image>();
    if (!image->Create(width, height))
        return nullptr;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    // Decode writes straight into the image, with rows of width * 4 bytes.
    if (codec->Decode(reinterpret_cast<uint8_t*>(image->GetBits()), bytes, "bpp=4,rl=0",
                      width * 4) != 0)
        return nullptr;
    codec.reset();
    uint32_t* p = image->GetBits();
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Alpha is forced to 0xFF in every pixel, whatever the codec left in the top byte.
    for (size_t i = 0; i < count; ++i)
        p[i] |= 0xFF000000u;
    return image;
}

}  // namespace Vorn::ImageLib
