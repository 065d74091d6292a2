/*
 * Draws text from a platform font face, either through a display-installed surface drawer or by
 * rendering each string into a cached image that is then blended. DrawString offers the string to
 * the surface drawer first; if there is none or it declines, RenderLocked makes the image. It
 * composes the text over white and over black, recovers colour and alpha per pixel from the two,
 * and keeps the image in a most-recently-used list keyed by text, RGB, shadow and bold. mCacheLock
 * guards that list, its pixel total and the scratch buffers, so RenderLocked runs only under it.
 */
#include "graphics/SysFont.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "graphics/Graphics.h"
#include "graphics/Image.h"
#include "graphics/IntRange.h"
#include "graphics/MemoryImage.h"
#include "platform/FontFace.h"

namespace Vorn {

namespace {

// One drawer for every font, read and written atomically, so it can be installed or removed while
// other threads draw.
std::atomic<SysFont::SurfaceTextDrawer> gSurfaceTextDrawer{nullptr};

// A non-positive point size gives null without asking the platform; a non-null file opens that
// font file with the same request.
std::shared_ptr<Plat::FontFace> OpenFace(const std::string& faceName, int pointSize, int pixelsPerInch, bool bold,
                                         bool italic, bool underline, int charset, const std::string* file)
{
    if (pointSize <= 0)
        return nullptr;
    Plat::FontRequest request;
    request.faceName = faceName;
    // For example, 12 points at 96 pixels per inch gives (1152 + 36) / 72 = 16 pixels.
    request.pixelHeight = SysFont::PointsToPixels(pointSize, pixelsPerInch);
    request.weight = bold ? Plat::FontWeightBold : Plat::FontWeightNormal;
    request.italic = italic;
    request.underline = underline;
    request.charset = charset;
    if (file != nullptr)
        return Plat::FontFace::OpenFile(*file, request);
    return Plat::FontFace::Open(request);
}

// Text drawn in a colour over a background with a pixel's coverage, as the
// text renderer composes it.
inline int Mix(int background, int foreground, int coverage)
{
    // The +127 rounds to nearest: background 255, foreground 0 and coverage 128 give (32385 + 127)
    // / 255 = 127.
    return (background * (255 - coverage) + foreground * coverage + 127) / 255;
}

// n / d for n below 2^16 and d in 1..255 as a multiply and shift:
// ceil(2^32 / d) is close enough to 2^32 / d that the quotient is exact.
// Entry 0 is 0, so a share of 0 gives 0.
constexpr auto kReciprocals = [] {
    std::array<std::uint64_t, 256> table{};
    for (std::uint64_t d = 1; d < 256; ++d)
        table[d] = ((std::uint64_t{1} << 32) + d - 1) / d;
    return table;
}();

}  // namespace

struct SysFont::CachedString {
    std::u16string text;
    std::uint32_t rgb = 0;
    bool shadow = false;
    bool simulatedBold = false;
    std::unique_ptr<MemoryImage> image;
};

SysFont::SysFont(const std::string& faceName, int pointSize, bool bold, bool italic, bool underline)
    : SysFont(OpenFace(faceName, pointSize, kDefaultPixelsPerInch, bold, italic, underline, Plat::FontCharsetAnsi,
                       nullptr),
              nullptr)
{
}

SysFont::SysFont(ImageServices* app, const std::string& faceName, int pointSize, int charset)
    : SysFont(OpenFace(faceName, pointSize, kDefaultPixelsPerInch, false, false, false, charset, nullptr), app)
{
}

// Every public constructor and FromFile end here; with a null face, ascent and height keep their
// initial values.
SysFont::SysFont(std::shared_ptr<Plat::FontFace> face, ImageServices* app) : mFace(std::move(face)), mApp(app)
{
    // Ascent and height come from the face; the padding and spacing offset stay 0.
    if (mFace) {
        ascent = mFace->GetAscent();
        height = mFace->GetHeight();
    }
}

std::unique_ptr<SysFont> SysFont::FromFile(const std::string& fontPath, int pointSize, bool bold, bool italic,
                                           bool underline)
{
    return std::unique_ptr<SysFont>(new SysFont(
        OpenFace(std::string(), pointSize, kDefaultPixelsPerInch, bold, italic, underline, Plat::FontCharsetAnsi,
                 &fontPath),
        nullptr));
}

SysFont::~SysFont() = default;

int SysFont::PointsToPixels(int pointSize, int pixelsPerInch)
{
    const long long n = static_cast<long long>(pointSize) * pixelsPerInch;
    // The product is taken in 64 bits, so it cannot overflow. Halves round away from zero: -108 /
    // 72 = -1.5 becomes -((108 + 36) / 72) = -2.
    const long long q = n >= 0 ? (n + 36) / 72 : -((-n + 36) / 72);
    return ClampToInt(q);
}

int SysFont::StringWidth(const std::u16string& text)
{
    if (!mFace)
        return 0;
    int widest = 0;
    std::size_t start = 0;
    // The condition is <= so an empty text, or one ending in a break, still measures its last,
    // empty line. For "ab\r\ncd", "ab" is measured, the CR LF moves start to 4, then "cd" is
    // measured.
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
            ++end;
        widest = std::max(widest, mFace->TextWidth(std::u16string_view(text).substr(start, end - start)));
        if (end >= text.size())
            break;
        // CR LF is one break.
        end += (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n') ? 2 : 1;
        start = end;
    }
    return widest;
}

void SysFont::SetSurfaceTextDrawer(SurfaceTextDrawer drawer)
{
    gSurfaceTextDrawer.store(drawer);
}

void SysFont::DrawString(Graphics* g, int x, int y, const std::u16string& text, const Color& color,
                         const Rect& clip)
{
    if (g == nullptr || !mFace || text.empty() || g->destination == &Image::Empty())
        return;

    if (SurfaceTextDrawer drawer = gSurfaceTextDrawer.load()) {
        SurfaceText request;
        request.font = this;
        request.face = mFace.get();
        request.text = &text;
        request.originX = g->TranslatedX(x);
        // The surface origin is y - ascent + 1, one row below the software path's y - ascent.
        request.originY = g->TranslatedY(ClampToInt(static_cast<long long>(y) - ascent + 1));
        request.color = color;
        request.shadow = mShadow;
        request.simulatedBold = mSimulatedBold;
        request.clip = clip;
        // False falls through to the software path below.
        if (drawer(*g, request))
            return;
    }

    // Held across the draw: the cached picture must not be evicted by
    // another thread while it is blended.
    std::lock_guard<std::mutex> lock(mCacheLock);
    if (MemoryImage* image = RenderLocked(text, color))
        g->DrawImage(image, x, ClampToInt(static_cast<long long>(y) - ascent));
}

const MemoryImage* SysFont::RenderString(const std::u16string& text, const Color& color)
{
    std::lock_guard<std::mutex> lock(mCacheLock);
    return RenderLocked(text, color);
}

std::size_t SysFont::CachedStringCount() const
{
    std::lock_guard<std::mutex> lock(mCacheLock);
    return mCache.size();
}

MemoryImage* SysFont::RenderLocked(const std::u16string& text, const Color& color)
{
    if (!mFace || text.empty())
        return nullptr;
    // Only the red, green and blue bytes take part.
    const std::uint32_t rgb = (static_cast<std::uint32_t>(color.red & 0xFF) << 16) |
                              (static_cast<std::uint32_t>(color.green & 0xFF) << 8) |
                              static_cast<std::uint32_t>(color.blue & 0xFF);
    const bool shadow = mShadow;
    const bool bold = mSimulatedBold;

    // A linear search over at most kMaxCachedStrings entries. A hit is spliced to the front
    // without copying, making it the most recent.
    for (auto it = mCache.begin(); it != mCache.end(); ++it) {
        if (it->rgb == rgb && it->shadow == shadow && it->simulatedBold == bold && it->text == text) {
            mCache.splice(mCache.begin(), mCache, it);
            return mCache.front().image.get();
        }
    }

    const int w = StringWidth(text);
    const int h = height;
    if (w <= 0 || h <= 0)
        return nullptr;
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // Too large a picture is neither drawn nor cached.
    if (count > kMaxStringPixels)
        return nullptr;

    // The text composed over white and over black, as 0xRRGGBB words; the
    // two renderings differ exactly where the text covers.
    mOnWhite.assign(count, 0xFFFFFFu);
    mOnBlack.assign(count, 0u);
    mCoverage.resize(count);
    // Each pass clears the coverage, renders the text at the given offset and mixes its colour
    // into both composites wherever coverage is nonzero. Later passes mix over earlier ones, so
    // the black shadow passes must run before the text.
    auto pass = [&](int dx, int dy, std::uint32_t passRgb) {
        std::fill(mCoverage.begin(), mCoverage.end(), std::uint8_t{0});
        mFace->RenderText(text, dx, ascent + dy, mCoverage.data(), w, h);
        const int fr = static_cast<int>(passRgb >> 16), fg = static_cast<int>((passRgb >> 8) & 0xFF),
                  fb = static_cast<int>(passRgb & 0xFF);
        auto mixWord = [&](std::uint32_t bg, int a) {
            return static_cast<std::uint32_t>(Mix(static_cast<int>(bg >> 16), fr, a)) << 16 |
                   static_cast<std::uint32_t>(Mix(static_cast<int>((bg >> 8) & 0xFF), fg, a)) << 8 |
                   static_cast<std::uint32_t>(Mix(static_cast<int>(bg & 0xFF), fb, a));
        };
        for (std::size_t i = 0; i < count; ++i) {
            const int a = mCoverage[i];
            if (a == 0)
                continue;
            mOnWhite[i] = mixWord(mOnWhite[i], a);
            mOnBlack[i] = mixWord(mOnBlack[i], a);
        }
    };
    // The shadow sits one pixel right and down; with bold it also gets the second copy one pixel
    // further right, matching the bold text pass.
    if (shadow) {
        pass(1, 1, 0);
        if (bold)
            pass(2, 1, 0);
    }
    pass(0, 0, rgb);
    if (bold)
        pass(1, 0, rgb);

    // Reuse the oldest picture's image when the cache is full, so a font
    // that keeps drawing new strings does not keep registering new images.
    std::unique_ptr<MemoryImage> image;
    // Entries are evicted from the back until both limits allow the new one. Only the last evicted
    // image is kept for reuse. An empty cache stops the loop, so a single string over
    // kMaxCachedPixels is still cached.
    while (!mCache.empty() && (mCache.size() >= kMaxCachedStrings || mCachedPixels + count > kMaxCachedPixels)) {
        CachedString& oldest = mCache.back();
        mCachedPixels -= static_cast<std::size_t>(oldest.image->mWidth) * static_cast<std::size_t>(oldest.image->mHeight);
        image = std::move(oldest.image);
        mCache.pop_back();
    }
    if (!image)
        image = std::make_unique<MemoryImage>(mApp);

    // Sizes the image to the new string, whether it is new or reused.
    image->CreateEmpty(w, h);
    std::uint32_t* px = image->GetPixels();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t W = mOnWhite[i];
        const std::uint32_t B = mOnBlack[i];
        // Equal words mean full coverage, so the pixel is opaque; white over black untouched means
        // no coverage, so it is fully transparent.
        if (W == B) {
            px[i] = 0xFF000000u | W;
        } else if (W == 0xFFFFFFu && B == 0) {
            px[i] = 0;
        } else {
            // share = B - W + 255 is the coverage times 255 per channel;
            // B x 255 / share gives back the colour.
            int alpha = 255;
            std::uint32_t word = 0;
            for (int shift = 16; shift >= 0; shift -= 8) {
                const int b = static_cast<int>((B >> shift) & 0xFF);
                const int share = b - static_cast<int>((W >> shift) & 0xFF) + 255;
                const int value = static_cast<int>((static_cast<std::uint64_t>(b) * 255 *
                                                    kReciprocals[static_cast<std::size_t>(share)]) >> 32);
                // Worked example: red 200 at coverage 128 gives B = 100 and W = 227. The share is
                // 100 - 227 + 255 = 128, and the value is 100 x 255 / 128 = 199. Alpha is the
                // smallest share over the three channels.
                alpha = std::min(alpha, share);
                word = (word << 8) | static_cast<std::uint32_t>(value);
            }
            px[i] = (static_cast<std::uint32_t>(alpha) << 24) | word;
        }
    }
    image->PixelsChanged();
    image->UpdateAlphaFlags();

    CachedString entry;
    entry.text = text;
    entry.rgb = rgb;
    entry.shadow = shadow;
    entry.simulatedBold = bold;
    entry.image = std::move(image);
    // The newest entry goes to the front, and its pixels are added to the running total that
    // eviction checks.
    mCache.push_front(std::move(entry));
    mCachedPixels += count;
    return mCache.front().image.get();
}

Font* SysFont::Duplicate()
{
    // Shares the face through the shared pointer; shadow and simulated bold keep their false
    // defaults. The caller owns the returned object.
    auto* copy = new SysFont(mFace, mApp);
    copy->ascent = ascent;
    copy->height = height;
    return copy;
}

}  // namespace Vorn
