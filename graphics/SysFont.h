#pragma once
// A font drawn from an installed typeface (Plat::FontFace). Text drawn into a
// software image is rendered once into an image of its own (the colour, with
// the antialiasing as alpha) that is then blended like any image; those
// images are kept, keyed by text, colour, shadow and bold, so redrawing the
// same label does not render or allocate again.
//
// The font can draw a one-pixel black shadow and a simulated bold (the text
// twice, one pixel apart); both are set by the font's owner.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "graphics/Color.h"
#include "graphics/Font.h"
#include "graphics/Rect.h"

namespace Vorn {

namespace Plat {
class FontFace;
}

class Graphics;
class Image;
class ImageServices;
class MemoryImage;

class SysFont : public Font {
public:
    // Points are converted at this many pixels per inch: always for the
    // first constructor, and as the screen's for the second.
    static constexpr int kDefaultPixelsPerInch = 96;
    // Rendered strings kept per font, and their total pixels; the oldest go first.
    static constexpr std::size_t kMaxCachedStrings = 64;
    static constexpr std::size_t kMaxCachedPixels = std::size_t{1} << 20;
    // A string whose picture would be larger than this is not drawn.
    static constexpr std::size_t kMaxStringPixels = std::size_t{1} << 24;

    // For the process-wide application: ANSI characters, 96 pixels per inch.
    // A face that is not installed falls back to the closest one that is; a
    // point size that is not positive (or absurdly large) leaves the font
    // without a face: it measures 0 and draws nothing.
    SysFont(const std::string& faceName, int pointSize, bool bold = false, bool italic = false,
            bool underline = false);
    // For an application (whose services register the font's images; null:
    // the process-wide ones): not bold, italic or underlined, the given
    // character set, the screen's pixels per inch.
    SysFont(ImageServices* app, const std::string& faceName, int pointSize, int charset);
    // The face in a font file, as the first constructor otherwise; for
    // tools and tests that need pixel-stable text whatever is installed.
    static std::unique_ptr<SysFont> FromFile(const std::string& fontPath, int pointSize, bool bold = false,
                                             bool italic = false, bool underline = false);

    SysFont(const SysFont&) = delete;
    SysFont& operator=(const SysFont&) = delete;
    ~SysFont() override;

    // Point size to pixel height: pointSize x pixelsPerInch / 72, rounded
    // half away from zero.
    static int PointsToPixels(int pointSize, int pixelsPerInch);

    // Widest line: CR LF, LF and CR each end a line. No kerning.
    int StringWidth(const std::u16string& text) override;
    // Only the colour's red, green and blue are used.
    void DrawString(Graphics* g, int x, int y, const std::u16string& text, const Color& color,
                    const Rect& clip) override;
    // DrawStringFloat stays the base's: it draws nothing.
    // Same face, application, ascent and height; no shadow, no simulated bold.
    Font* Duplicate() override;

    // False when no face could be made (size refused, nothing installed).
    bool IsValid() const { return mFace != nullptr; }
    Plat::FontFace* GetFace() const { return mFace.get(); }
    ImageServices* GetApp() const { return mApp; }
    std::size_t CachedStringCount() const;

    // The picture DrawString blends for the text (its top row at ascent
    // above the baseline), from the cache or rendered now; null when there
    // is nothing to draw. Valid until the next draw or render with this font.
    const MemoryImage* RenderString(const std::u16string& text, const Color& color);

    // --- The display surface path
    // What a surface drawer gets: the text, its rendering flags and where it
    // goes. The origin is the top-left of the text cell with the context's
    // translation applied; text drawn onto a surface lies one pixel lower
    // than in the software path.
    struct SurfaceText {
        SysFont* font = nullptr;
        Plat::FontFace* face = nullptr;
        const std::u16string* text = nullptr;
        int originX = 0;
        int originY = 0;
        Color color;  // alpha not used
        bool shadow = false;
        bool simulatedBold = false;
        Rect clip;
    };
    // Installed by the display: draws onto the destination's surface and
    // returns true, or returns false to leave the destination to the
    // software path. Null (the default) removes it.
    using SurfaceTextDrawer = bool (*)(Graphics& g, const SurfaceText& text);
    static void SetSurfaceTextDrawer(SurfaceTextDrawer drawer);

    bool mShadow = false;         // a black copy one pixel right and down, under the text
    bool mSimulatedBold = false;  // the text twice, one pixel apart

private:
    SysFont(std::shared_ptr<Plat::FontFace> face, ImageServices* app);
    struct CachedString;
    // Caller holds mCacheLock.
    MemoryImage* RenderLocked(const std::u16string& text, const Color& color);

    std::shared_ptr<Plat::FontFace> mFace;  // shared with duplicates
    ImageServices* mApp = nullptr;
    mutable std::mutex mCacheLock;
    std::list<CachedString> mCache;  // most recently used first
    std::size_t mCachedPixels = 0;
    // Rendering scratch, kept between renders (guarded by mCacheLock).
    std::vector<std::uint32_t> mOnWhite;
    std::vector<std::uint32_t> mOnBlack;
    std::vector<std::uint8_t> mCoverage;
};

}  // namespace Vorn
