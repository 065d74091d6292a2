// Sprites drawn into the screen of every display layout through every way the
// game draws them, held against the same draws into a software image: the
// picture's transparent parts must stay unwritten, and what is drawn must
// match the software image within the layout's precision.
#include "tests/display/DisplayTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "graphics/Graphics.h"
#include "graphics/ImageServices.h"
#include "graphics/LazyTransform2D.h"
#include "graphics/MemoryImage.h"

namespace DisplayTest {
namespace {

constexpr int kWidth = 128;
constexpr int kHeight = 96;
constexpr uint32_t kBackground = 0xFF3070A0u;

// ------------------------------------------------------------ the pictures

// A sheet of `frames` square frames, each a round sprite: an opaque body, an
// opaque black outline, and around it either nothing (alpha 0 only, as a
// colour-keyed sprite) or a soft rim of partial alpha (as the game's cells
// and fish are drawn). The transparent pixels are transparent black, which
// the opaque black outline collides with as a colour key.
std::vector<uint32_t> SpriteSheet(int frame, int frames, bool softRim, uint32_t body)
{
    std::vector<uint32_t> px(size_t(frame) * frames * frame, 0u);
    const double c = (frame - 1) / 2.0;
    for (int f = 0; f < frames; ++f)
        for (int y = 0; y < frame; ++y)
            for (int x = 0; x < frame; ++x) {
                // The body is not round but an egg with a notch, so that a
                // mirrored or turned frame differs from the plain one.
                const double dx = (x - c) * (x < c ? 1.0 : 1.3), dy = y - c - f;
                const double r = std::sqrt(dx * dx + dy * dy);
                const double edge = frame * 0.36;
                uint32_t& p = px[size_t(y) * frame * frames + size_t(f) * frame + x];
                if (r < edge - 1.5)
                    p = (x + y) % 7 == 0 ? 0xFF000000u : body + uint32_t(f * 0x001800);
                else if (r < edge)
                    p = 0xFF000000u;
                else if (softRim && r < edge + 2)
                    p = (r < edge + 1 ? 0xA0000000u : 0x40000000u) | (body & 0xFFFFFFu);
                else
                    p = 0u;
            }
    return px;
}

// A particle: a soft white-blue blob whose alpha falls to 0 at the corners.
std::vector<uint32_t> Particle(int size)
{
    std::vector<uint32_t> px(size_t(size) * size, 0u);
    const double c = (size - 1) / 2.0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double r = std::hypot(x - c, y - c) / c;
            const int a = r >= 1 ? 0 : static_cast<int>(255 * (1 - r));
            px[size_t(y) * size + x] = uint32_t(a) << 24 | 0xC0E0FFu;
        }
    return px;
}

std::vector<uint32_t> Mirrored(std::vector<uint32_t> px, int w)
{
    for (size_t row = 0; row < px.size(); row += size_t(w))
        std::reverse(px.begin() + std::ptrdiff_t(row), px.begin() + std::ptrdiff_t(row + size_t(w)));
    return px;
}

struct SourceKind {
    const char* name;
    int frame;
    int frames;
    // The picture as it should show.
    std::function<std::vector<uint32_t>()> picture;
    // How the game comes by the image: loaded as it is (keeping its pixels,
    // or releasing them once it has a form to draw from), or a copy drawn
    // into a new display image (mirrored afterwards, or made ready for the
    // screen before the picture is drawn into it, as an image cached empty
    // may be when a board prepares its images).
    enum class Made { Loaded, LoadedReleased, Copied, CopiedMirrored, CopiedIntoPrepared } made;
};

const SourceKind kSources[] = {
    {"colour-keyed cell", 24, 4, [] { return SpriteSheet(24, 4, false, 0xFFE0B020u); }, SourceKind::Made::Loaded},
    {"soft-edged cell", 24, 4, [] { return SpriteSheet(24, 4, true, 0xFF30C040u); }, SourceKind::Made::Loaded},
    {"mirrored colour-keyed cell", 24, 4, [] { return Mirrored(SpriteSheet(24, 4, false, 0xFFE06020u), 96); },
     SourceKind::Made::CopiedMirrored},
    {"mirrored soft-edged cell", 24, 4, [] { return Mirrored(SpriteSheet(24, 4, true, 0xFF2040E0u), 96); },
     SourceKind::Made::CopiedMirrored},
    {"swimming fish", 32, 2, [] { return SpriteSheet(32, 2, true, 0xFFF0D000u); }, SourceKind::Made::Copied},
    {"particle", 16, 1, [] { return Particle(16); }, SourceKind::Made::Loaded},
    {"colour-keyed cell without its pixels", 24, 4, [] { return SpriteSheet(24, 4, false, 0xFF20A0E0u); },
     SourceKind::Made::LoadedReleased},
    {"copy made after preparing", 24, 4, [] { return SpriteSheet(24, 4, false, 0xFFC060E0u); },
     SourceKind::Made::CopiedIntoPrepared},
};

// ------------------------------------------------------------ the draws

struct DrawCase {
    const char* name;
    // Draws frame `src` of the image around (48, 40).
    std::function<void(Graphics&, Image*, const Rect&)> draw;
    // A nearest-sample stretch: the surface routine and the software image
    // may round a sample position to neighbouring source pixels.
    bool nearest = false;
};

const DrawCase kDraws[] = {
    {"plain", [](Graphics& g, Image* i, const Rect& s) { g.DrawImagePart(i, 40, 30, s); }},
    {"float", [](Graphics& g, Image* i, const Rect& s) { g.DrawImageFloat(i, 40.4f, 30.7f, s); }},
    {"stretched",
     [](Graphics& g, Image* i, const Rect& s) {
         g.DrawImageStretchedPart(i, Rect(36, 26, s.width * 3 / 2, s.height * 3 / 2), s);
     }},
    {"stretched fast",
     [](Graphics& g, Image* i, const Rect& s) {
         g.SetFastStretch(true);
         g.DrawImageStretchedPart(i, Rect(36, 26, s.width * 3 / 2, s.height * 3 / 2), s);
     },
     true},
    {"stretched mirrored",
     [](Graphics& g, Image* i, const Rect& s) {
         LazyTransform2D t;
         t.Scale(-1.25f, 1.25f);
         g.DrawImagePartTransformed(i, t, s, 48, 40);
     }},
    {"rotated",
     [](Graphics& g, Image* i, const Rect& s) {
         LazyTransform2D t;
         t.RotateRadians(0.6f);
         g.DrawImagePartTransformedFloat(i, t, s, 48.3f, 40.6f);
     }},
    {"matrix",
     [](Graphics& g, Image* i, const Rect& s) {
         LazyTransform2D t;
         t.Scale(1.4f, 1.4f);
         t.RotateRadians(-0.45f);
         g.DrawImagePartTransformedFloat(i, t, s, 48.3f, 40.6f);
     }},
    {"additive",
     [](Graphics& g, Image* i, const Rect& s) {
         g.SetDrawMode(DrawMode::Additive);
         g.DrawImagePart(i, 40, 30, s);
     }},
    {"additive rotated",
     [](Graphics& g, Image* i, const Rect& s) {
         g.SetDrawMode(DrawMode::Additive);
         LazyTransform2D t;
         t.RotateRadians(1.1f);
         g.DrawImagePartTransformedFloat(i, t, s, 48.3f, 40.6f);
     }},
    {"tinted",
     [](Graphics& g, Image* i, const Rect& s) {
         g.SetTintImages(true);
         g.SetColor(Color(255, 200, 160, 150));
         g.DrawImagePart(i, 40, 30, s);
     }},
    {"tinted rotated",
     [](Graphics& g, Image* i, const Rect& s) {
         g.SetTintImages(true);
         g.SetColor(Color(128, 128, 128, 255));
         LazyTransform2D t;
         t.RotateRadians(-0.8f);
         g.DrawImagePartTransformedFloat(i, t, s, 48.3f, 40.6f);
     }},
    {"tinted matrix",
     [](Graphics& g, Image* i, const Rect& s) {
         g.SetTintImages(true);
         g.SetColor(Color(255, 255, 255, 170));
         LazyTransform2D t;
         t.Scale(0.8f, 0.8f);
         t.RotateRadians(2.0f);
         g.DrawImagePartTransformedFloat(i, t, s, 48.3f, 40.6f);
     }},
};

// ------------------------------------------------------------ the layouts

struct Layout {
    const char* name;
    int bits;
    PixelFormat format;
    // Largest channel difference from the software image that counts as the
    // same pixel: the layout's rounding (a 5-bit channel loses 3 bits), and
    // the surface routines' own blending, which weighs partial alpha in
    // 16-bit layouts by its top five bits only.
    int tolerance;
};

const Layout kLayouts[] = {
    {"8-8-8 in 32 bits", 32, PixelFormat::Xrgb8888(), 6},
    {"8-8-8 in 32 bits with alpha", 32, PixelFormat::Argb8888(), 6},
    {"5-6-5", 16, PixelFormat::Rgb565(), 24},
    {"5-5-5", 16, PixelFormat::Rgb555(), 24},
};

// ------------------------------------------------------------ checking

struct Picture {
    std::vector<uint32_t> argb;  // what the pixels show, as 0xFFRRGGBB
    std::vector<uint32_t> raw;   // the stored words (display surfaces only)
};

// The screen's surface read as stored and as colours.
Picture ReadScreen(DDImage& screen, const Layout& layout)
{
    Picture p;
    SurfaceDesc d;
    EXPECT_EQ(screen.SurfaceIfPresent()->Lock(nullptr, d, DDLOCK_WAIT | DDLOCK_READONLY), DD_OK);
    const PixelFormat& f = layout.format;
    auto channel = [](uint32_t v, uint32_t mask) {
        const int shift = __builtin_ctz(mask);
        const uint32_t max = mask >> shift;
        return ((v & mask) >> shift) * 255u / max;  // full range, so white reads 255
    };
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint32_t v = 0;
            std::memcpy(&v, static_cast<uint8_t*>(d.surface) + size_t(y) * d.pitch + size_t(x) * (layout.bits / 8),
                        size_t(layout.bits / 8));
            p.raw.push_back(v);
            p.argb.push_back(0xFF000000u | channel(v, f.redMask) << 16 | channel(v, f.greenMask) << 8 |
                             channel(v, f.blueMask));
        }
    screen.SurfaceIfPresent()->Unlock(nullptr);
    return p;
}

// Where a draw of the picture may write: every pixel some non-transparent
// source pixel reaches, by the software drawing of an all-white silhouette,
// widened by one pixel for the routines' different sampling at the edges.
std::vector<bool> Reach(const std::vector<uint32_t>& picture, int w, int h,
                        const std::function<void(Graphics&, Image*, const Rect&)>& draw, const Rect& frame)
{
    std::vector<uint32_t> white(picture.size());
    for (size_t i = 0; i < picture.size(); ++i)
        white[i] = (picture[i] >> 24) != 0 ? 0xFFFFFFFFu : 0u;
    MemoryImage silhouette;
    silhouette.SetPixels(white.data(), w, h, true);
    std::vector<uint32_t> black(size_t(kWidth) * kHeight, 0xFF000000u);
    MemoryImage target;
    target.SetPixels(black.data(), kWidth, kHeight, true);
    Graphics g(&target);
    draw(g, &silhouette, frame);
    const uint32_t* out = target.GetPixels();
    std::vector<bool> reach(size_t(kWidth) * kHeight, false);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            if (out[size_t(y) * kWidth + x] == 0xFF000000u)
                continue;
            for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, kHeight - 1); ++ny)
                for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, kWidth - 1); ++nx)
                    reach[size_t(ny) * kWidth + nx] = true;
        }
    return reach;
}

int ChannelDistance(uint32_t a, uint32_t b)
{
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8)
        d = std::max(d, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return d;
}

// The draw into a software image of the background, as opaque colours.
std::vector<uint32_t> IntoSoftware(Image* source, const DrawCase& draw, const Rect& frame)
{
    std::vector<uint32_t> px(size_t(kWidth) * kHeight, kBackground);
    MemoryImage target;
    target.SetPixels(px.data(), kWidth, kHeight, true);
    {
        Graphics g(&target);
        draw.draw(g, source, frame);
    }
    px.assign(target.GetPixels(), target.GetPixels() + px.size());
    for (uint32_t& p : px)
        p |= 0xFF000000u;
    return px;
}

// The distance of pixel i from the expected picture; a nearest-sample
// stretch may take it from a neighbouring pixel of the expected picture.
int DistanceAt(const std::vector<uint32_t>& got, const std::vector<uint32_t>& expected, int i, bool nearest)
{
    int best = ChannelDistance(got[size_t(i)], expected[size_t(i)]);
    if (!nearest)
        return best;
    const int x = i % kWidth, y = i / kWidth;
    for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, kHeight - 1); ++ny)
        for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, kWidth - 1); ++nx)
            best = std::min(best, ChannelDistance(got[size_t(i)], expected[size_t(ny) * kWidth + nx]));
    return best;
}

// As in the game, images take the display's layout for their native pixels
// (made when their 32-bit pixels are released, and read back from).
struct DisplayServices : ImageServices {
    DDInterface* display = nullptr;
    NativeDisplay* GetNativeDisplay() override
    {
        return display != nullptr ? display : ImageServices::GetNativeDisplay();
    }
};

struct SpriteTableFixture : DisplayFixture {
    DisplayServices services;

    void Open(const Layout& layout)
    {
        DrawDriverSetup setup = layout.bits == 16 ? Desktop(1024, 768, 16, layout.format)
                                                  : Desktop(1024, 768, 32, PixelFormat::Rgb565(), layout.format);
        const DisplaySettings settings = Small(kWidth, kHeight, layout.bits);
        services.display = nullptr;
        display.reset();
        window.width = settings.width;
        window.height = settings.height;
        MakeDriver(std::move(setup));
        display = std::make_unique<DDInterface>(&services, &window, settings);
        services.display = display.get();
        SetImageServices(&services);
        ASSERT_EQ(display->Init(window.id, true), DDInterface::RESULT_OK);
    }
    void TearDown() override
    {
        display.reset();
        services.display = nullptr;
        SetImageServices(nullptr);
        DisplayFixture::TearDown();
    }

    // The image as the game has it on this display.
    std::unique_ptr<DDImage> Make(const SourceKind& kind, const std::vector<uint32_t>& shown)
    {
        const int w = kind.frame * kind.frames, h = kind.frame;
        auto image = std::make_unique<DDImage>(display.get());
        if (kind.made == SourceKind::Made::Loaded || kind.made == SourceKind::Made::LoadedReleased) {
            image->SetPixels(shown.data(), w, h, true);
            if (kind.made == SourceKind::Made::LoadedReleased)
                image->ReleasePixels();
            return image;
        }
        // A copy is a new display image the picture is drawn into; a mirrored
        // one then has its rows turned round in its pixels.
        const std::vector<uint32_t> original =
            kind.made == SourceKind::Made::CopiedMirrored ? Mirrored(shown, w) : shown;
        DDImage loaded(display.get());
        loaded.SetPixels(original.data(), w, h, true);
        image->CreateEmpty(w, h);
        if (kind.made == SourceKind::Made::CopiedIntoPrepared)
            image->PrepareToDrawInto(display->GetScreenImage());
        Graphics g(image.get());
        g.DrawImage(&loaded, 0, 0);
        if (kind.made == SourceKind::Made::CopiedMirrored) {
            uint32_t* px = image->GetPixels();
            EXPECT_NE(px, nullptr);
            if (px == nullptr)
                return image;
            for (int y = 0; y < h; ++y)
                std::reverse(px + size_t(y) * w, px + size_t(y + 1) * w);
            image->PixelsChanged();
        }
        return image;
    }
};

TEST_F(SpriteTableFixture, SpritesLeaveTheirTransparentPartsUnwrittenAndMatchTheSoftwareImage)
{
    // Every case is run; the ones that fail are listed together.
    std::vector<std::string> failed;
    // Counts the pixels written outside the picture's reach (`written`
    // tells which were), and those further from the expected picture than
    // the tolerance.
    auto judge = [&](const std::string& name, const std::vector<uint32_t>& got, const std::vector<bool>& written,
                     const std::vector<uint32_t>& expected, const std::vector<bool>& reach, int tolerance,
                     bool nearest) {
        int outside = 0, differing = 0, worst = 0;
        for (int i = 0; i < kWidth * kHeight; ++i) {
            if (!reach[size_t(i)] && written[size_t(i)])
                ++outside;
            const int d = DistanceAt(got, expected, i, nearest);
            worst = std::max(worst, d);
            if (d > tolerance)
                ++differing;
        }
        if (outside != 0)
            failed.push_back(name + ": " + std::to_string(outside) + " pixels written where the picture is transparent");
        if (differing != 0)
            failed.push_back(name + ": " + std::to_string(differing) + " pixels unlike the software image, the worst " +
                             std::to_string(worst) + " apart");
    };

    // What the true picture's draws give in a software image, and where they
    // reach, for each picture and draw: the same for every layout.
    struct Expectation {
        std::vector<uint32_t> pixels;
        std::vector<bool> reach;
    };
    std::vector<Expectation> expectations;
    for (const SourceKind& kind : kSources) {
        const std::vector<uint32_t> shown = kind.picture();
        const int w = kind.frame * kind.frames, h = kind.frame;
        const Rect frame((kind.frames - 1) * kind.frame, 0, kind.frame, kind.frame);
        for (const DrawCase& draw : kDraws) {
            MemoryImage truth;
            truth.SetPixels(shown.data(), w, h, true);
            expectations.push_back({IntoSoftware(&truth, draw, frame), Reach(shown, w, h, draw.draw, frame)});
        }
    }

    for (const Layout& layout : kLayouts) {
        Open(layout);
        DDImage* screen = display->GetScreenImage();
        ASSERT_NE(screen, nullptr);
        size_t kindIndex = 0;
        for (const SourceKind& kind : kSources) {
            const std::vector<uint32_t> shown = kind.picture();
            // The last frame, so that frame offsets take part.
            const Rect frame((kind.frames - 1) * kind.frame, 0, kind.frame, kind.frame);
            for (bool prepared : {false, true}) {
                std::unique_ptr<DDImage> image = Make(kind, shown);
                if (prepared)
                    image->PrepareToDrawInto(screen);
                for (size_t d = 0; d < std::size(kDraws); ++d) {
                    const DrawCase& draw = kDraws[d];
                    const std::string name = std::string(layout.name) + ": " + kind.name +
                                             (prepared ? ", prepared, " : ", ") + draw.name;
                    const Expectation& e = expectations[kindIndex * std::size(kDraws) + d];
                    const std::vector<uint32_t>& expected = e.pixels;
                    const std::vector<bool>& reach = e.reach;
                    const size_t count = expected.size();

                    // Into a software image.
                    const std::vector<uint32_t> software = IntoSoftware(image.get(), draw, frame);
                    std::vector<bool> softwareWritten(count);
                    for (size_t i = 0; i < count; ++i)
                        softwareWritten[i] = software[i] != kBackground;
                    judge(name + " into a software image", software, softwareWritten, expected, reach, 2,
                          draw.nearest);

                    // Into the screen of the display.
                    {
                        Graphics g(screen);
                        g.SetColor(Color(0x30, 0x70, 0xA0, 255));
                        g.FillRect(0, 0, kWidth, kHeight);
                    }
                    const Picture before = ReadScreen(*screen, layout);
                    {
                        Graphics g(screen);
                        draw.draw(g, image.get(), frame);
                    }
                    const Picture after = ReadScreen(*screen, layout);
                    std::vector<bool> written(count);
                    for (size_t i = 0; i < count; ++i)
                        written[i] = after.raw[i] != before.raw[i];
                    judge(name, after.argb, written, expected, reach, layout.tolerance, draw.nearest);
                }
            }
            ++kindIndex;
        }
    }
    std::string list;
    for (const std::string& f : failed)
        list += "\n  " + f;
    EXPECT_TRUE(failed.empty()) << failed.size() << " failing cases:" << list;
}

}  // namespace
}  // namespace DisplayTest
