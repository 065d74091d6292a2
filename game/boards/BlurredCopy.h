#pragma once
// The blurred copy of a background picture, made once and kept in the user's
// data folder ("cached/") so that later starts of a level only load it.
#include <string>

namespace Vorn {

class GameApp;
class Image;
class MemoryImage;

// The cache file's name: a digest of the picture's path, the radius, the
// picture's size and its modification time, so that a changed picture is
// blurred again and nothing the data names can lead the file out of the
// cache folder.
std::string BlurCacheName(const std::string& imagePath, int radius, int width, int height, long long modified);

// The copy of image blurred by the whole part of blur, owned by the
// application and marked as its cached images are; read back from the cache
// when an earlier run made it. A failed write only costs the blur again next
// time. A radius of 0 blurs nothing: the answer is image itself, with no
// copy and no cache file. Null when image is not a memory image or cannot be
// copied.
MemoryImage* MakeBlurredCopy(GameApp& app, const std::string& imagePath, Image* image, float blur);

}  // namespace Vorn
