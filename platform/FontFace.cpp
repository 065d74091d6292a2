/*
 * Opens a scalable FreeType face, either from a file or from fontconfig's best match for a
 * request's family, weight, slant and language, and turns its metrics into pixel ascent, descent,
 * synthetic bold and slant, and underline placement. Glyphs are rendered on demand to 8-bit
 * coverage, cached per face, and drawn into a caller's byte map. One global mutex guards the
 * library, every face and fontconfig: functions ending in Locked expect it held, and the public
 * methods take it.
 */
#include "platform/FontFace.h"

#include "platform/Text.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <utility>

namespace Vorn::Plat {

namespace {

// FreeType's library object and faces are not safe to use from two threads
// at once, and fonts are made on the loading thread while the main thread
// draws; one lock covers every face and fontconfig too.
std::mutex gFontLock;
FT_Library gLibrary = nullptr;  // made once, kept for the life of the process
// Cleared by FinishFontconfig, so a later Open would call FcInit again.
bool gFontconfigReady = false;

// Caller holds gFontLock.
FT_Library LibraryLocked()
{
    // Reset to null on failure so the next call tries the init again.
    if (gLibrary == nullptr && FT_Init_FreeType(&gLibrary) != 0)
        gLibrary = nullptr;
    return gLibrary;
}

// fontconfig keeps its configuration until FcFini; tearing it down at exit
// returns it, so leak checks see only what the program itself kept.
void FinishFontconfig()
{
    std::lock_guard<std::mutex> lock(gFontLock);
    if (gFontconfigReady) {
        FcFini();
        gFontconfigReady = false;
    }
}

bool FontconfigLocked()
{
    static bool registered = false;
    if (!gFontconfigReady)
        gFontconfigReady = FcInit() == FcTrue;
    if (gFontconfigReady && !registered) {
        registered = true;
        std::atexit(&FinishFontconfig);
    }
    return gFontconfigReady;
}

// Gives fontconfig a language so it prefers fonts covering that script, e.g. Shift-JIS asks for
// Japanese; other charsets yield null.
const char* LanguageOfCharset(int charset)
{
    switch (charset) {
    case FontCharsetShiftJis: return "ja";
    case FontCharsetHangul: return "ko";
    case FontCharsetGb2312: return "zh-cn";
    case FontCharsetChineseBig5: return "zh-tw";
    case FontCharsetGreek: return "el";
    case FontCharsetTurkish: return "tr";
    case FontCharsetHebrew: return "he";
    case FontCharsetArabic: return "ar";
    case FontCharsetBaltic: return "lt";
    case FontCharsetRussian: return "ru";
    case FontCharsetThai: return "th";
    case FontCharsetEastEurope: return "pl";
    default: return nullptr;
    }
}

bool WantsBold(int weight)
{
    // OpenType weight 600 and above counts as bold, so 599 gets no synthetic emboldening.
    return weight >= 600;
}

// a * b / c rounded up, for non-negative a and b and positive c.
int CeilScale(long a, long b, long c)
{
    // Example: 1854 units at 16 pixels with 2048 per em: (29664 + 2047) / 2048 = 15 pixels.
    // Results past INT_MAX are clamped.
    const long long v = (static_cast<long long>(a) * b + c - 1) / c;
    return static_cast<int>(std::min<long long>(v, std::numeric_limits<int>::max()));
}

int RoundScale(long a, long b, long c)
{
    const long long n = static_cast<long long>(a) * b;
    // Rounds half away from zero on both sides: -150 units at 16 pixels with 2048 per em gives
    // -((2400 + 1024) / 2048) = -1.
    const long long v = n >= 0 ? (n + c / 2) / c : -((-n + c / 2) / c);
    return static_cast<int>(v);
}

bool ValidHeight(int pixelHeight)
{
    return pixelHeight >= 1 && pixelHeight <= FontFace::kMaxPixelHeight;
}

// Opens a scalable face at the request's size; null on any failure.
// Caller holds gFontLock.
FT_Face OpenFaceLocked(const std::string& path, int index, int pixelHeight)
{
    FT_Library lib = LibraryLocked();
    if (lib == nullptr)
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(lib, path.c_str(), index, &face) != 0)
        return nullptr;
    // Bitmap-only faces and a zero units_per_EM are refused because the constructor divides by
    // units per em.
    if (!FT_IS_SCALABLE(face) || face->units_per_EM == 0 ||
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelHeight)) != 0) {
        FT_Done_Face(face);
        return nullptr;
    }
    return face;
}

}  // namespace

// Owns the FreeType face; the destructor takes gFontLock since FT_Done_Face works on the shared
// library.
struct FontFace::Impl {
    FT_Face face = nullptr;
    ~Impl()
    {
        if (face != nullptr) {
            std::lock_guard<std::mutex> lock(gFontLock);
            FT_Done_Face(face);
        }
    }
};

FontFace::FontFace(std::unique_ptr<Impl> impl, const FontRequest& request, std::string path)
    : mImpl(std::move(impl)), mRequest(request), mPath(std::move(path))
{
    // Runs under the lock held by the factory.
    FT_Face face = mImpl->face;
    const int ppem = request.pixelHeight;
    const long upem = face->units_per_EM;
    mFamily = face->family_name != nullptr ? face->family_name : "";

    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // The OS/2 table's Windows ascent and descent, rounded up: 1900 and 500 units at 16 pixels
    // with 2048 per em give 15 and 4.
    if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
        mAscent = CeilScale(os2->usWinAscent, ppem, upem);
        mDescent = CeilScale(os2->usWinDescent, ppem, upem);
    } else {
        // The size metrics are 26.6 fixed point: adding 63 then shifting by 6 rounds up, e.g. 961
        // gives 16; the descender is negated since FreeType gives it below zero.
        mAscent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
        mDescent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
    }

    // Synthetic bold on a face that is not bold already: one pixel per 24 of height, rounded, at
    // least one, in 26.6 units; height 36 gives 2 pixels, so 128.
    if (WantsBold(request.weight) && (face->style_flags & FT_STYLE_FLAG_BOLD) == 0)
        mEmbolden = 64L * std::max(1, (ppem + 12) / 24);
    mOblique = request.italic && (face->style_flags & FT_STYLE_FLAG_ITALIC) == 0;

    if (request.underline) {
        // underline_position is negative below the baseline, so negating it gives rows downward:
        // thickness 100 and position -200 at 16 pixels with 2048 per em give thickness 1 and top
        // 2.
        mUnderlineThickness = std::max(1, RoundScale(face->underline_thickness, ppem, upem));
        const int centre = RoundScale(-face->underline_position, ppem, upem);
        mUnderlineTop = centre - mUnderlineThickness / 2;
        if (mUnderlineTop < 0)
            mUnderlineTop = 0;  // below the baseline, never through the glyphs' feet
    }
}

FontFace::~FontFace() = default;

std::unique_ptr<FontFace> FontFace::OpenFile(const std::string& path, const FontRequest& request)
{
    // Heights outside 1 to kMaxPixelHeight are refused before the lock is taken; only face index 0
    // of the file is opened.
    if (!ValidHeight(request.pixelHeight))
        return nullptr;
    std::lock_guard<std::mutex> lock(gFontLock);
    FT_Face face = OpenFaceLocked(path, 0, request.pixelHeight);
    if (face == nullptr)
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->face = face;
    return std::unique_ptr<FontFace>(new FontFace(std::move(impl), request, path));
}

std::unique_ptr<FontFace> FontFace::Open(const FontRequest& request)
{
    if (!ValidHeight(request.pixelHeight))
        return nullptr;
    std::lock_guard<std::mutex> lock(gFontLock);
    if (!FontconfigLocked())
        return nullptr;

    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr)
        return nullptr;
    if (!request.faceName.empty())
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.faceName.c_str()));
    // Zero or less means normal weight and anything above 1000 becomes 1000 before conversion from
    // the OpenType scale to fontconfig's.
    const int weight = request.weight <= 0 ? FontWeightNormal : std::min(request.weight, 1000);
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    if (const char* lang = LanguageOfCharset(request.charset))
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
    // Configuration rules, then defaults, fill out the pattern before it is matched or sorted.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);

    // The best match first; should its file not open, the rest of the
    // fallback order.
    std::unique_ptr<FontFace> result;
    auto tryPattern = [&](FcPattern* candidate) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(candidate, FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
            return false;
        if (FcPatternGetInteger(candidate, FC_INDEX, 0, &index) != FcResultMatch)
            index = 0;
        const std::string path(reinterpret_cast<const char*>(file));
        FT_Face face = OpenFaceLocked(path, index, request.pixelHeight);
        if (face == nullptr)
            return false;
        auto impl = std::make_unique<Impl>();
        impl->face = face;
        result.reset(new FontFace(std::move(impl), request, path));
        return true;
    };

    FcResult status = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &status)) {
        tryPattern(match);
        FcPatternDestroy(match);
    }
    if (!result) {
        // A trimmed sort of fallbacks by closeness; each is merged with the request by
        // FcFontRenderPrepare and tried until one opens.
        if (FcFontSet* set = FcFontSort(nullptr, pattern, FcTrue, nullptr, &status)) {
            for (int i = 0; i < set->nfont && !result; ++i) {
                if (FcPattern* rendered = FcFontRenderPrepare(nullptr, pattern, set->fonts[i])) {
                    tryPattern(rendered);
                    FcPatternDestroy(rendered);
                }
            }
            FcFontSetDestroy(set);
        }
    }
    FcPatternDestroy(pattern);
    return result;
}

// The cache is cleared whole once it holds kMaxCachedGlyphs entries, so a returned reference must
// not be kept across a later lookup.
const FontGlyph& FontFace::GlyphLocked(char32_t codePoint)
{
    auto found = mGlyphs.find(codePoint);
    if (found != mGlyphs.end())
        return found->second;
    if (mGlyphs.size() >= kMaxCachedGlyphs)
        mGlyphs.clear();

    FontGlyph glyph;
    FT_Face face = mImpl->face;
    // Control characters (line breaks, tabs) have neither ink nor width.
    if (codePoint >= 0x20 && codePoint != 0x7F) {
        // A code point the face lacks gets glyph index 0, which is loaded and drawn like any
        // other.
        const FT_UInt index = FT_Get_Char_Index(face, codePoint);
        // Embedded bitmaps are skipped so the glyph arrives as an outline that can be emboldened
        // and slanted.
        if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_NORMAL) == 0) {
            FT_GlyphSlot slot = face->glyph;
            FT_Pos advance = slot->advance.x;
            if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
                if (mEmbolden != 0) {
                    // The widening is horizontal only, and the advance grows by the same amount so
                    // the next glyph keeps its distance.
                    FT_Outline_EmboldenXY(&slot->outline, mEmbolden, 0);
                    advance += mEmbolden;
                }
                if (mOblique)
                    FT_GlyphSlot_Oblique(slot);
            }
            // The 26.6 advance is rounded to the nearest pixel: 600 plus 32, shifted by 6, gives
            // 9.
            glyph.advance = static_cast<int>((advance + 32) >> 6);
            // Only an 8-bit gray bitmap is copied; any other result keeps the advance with no
            // coverage.
            if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0 &&
                slot->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
                const FT_Bitmap& bm = slot->bitmap;
                glyph.left = slot->bitmap_left;
                glyph.top = slot->bitmap_top;
                glyph.width = static_cast<int>(bm.width);
                glyph.height = static_cast<int>(bm.rows);
                glyph.coverage.resize(static_cast<std::size_t>(glyph.width) * glyph.height);
                for (int row = 0; row < glyph.height; ++row) {
                    // Coverage is packed top row first, width bytes per row; a negative pitch
                    // reads row r from row height - 1 - r.
                    const unsigned char* src = bm.pitch >= 0
                                                   ? bm.buffer + static_cast<std::ptrdiff_t>(row) * bm.pitch
                                                   : bm.buffer + static_cast<std::ptrdiff_t>(glyph.height - 1 - row) * -bm.pitch;
                    if (glyph.width > 0)
                        std::memcpy(&glyph.coverage[static_cast<std::size_t>(row) * glyph.width], src,
                                    static_cast<std::size_t>(glyph.width));
                }
            }
        }
    }
    // Failed loads are cached too, as empty glyphs, so a code point is not loaded again until the
    // next clear.
    return mGlyphs.emplace(codePoint, std::move(glyph)).first->second;
}

int FontFace::TextWidth(std::u16string_view text)
{
    std::lock_guard<std::mutex> lock(gFontLock);
    long long width = 0;
    for (std::size_t i = 0; i < text.size();)
        width += GlyphLocked(NextUtf16CodePoint(text, i)).advance;
    // Summed in 64 bits and clamped to INT_MAX; empty text measures 0.
    return static_cast<int>(std::min<long long>(width, std::numeric_limits<int>::max()));
}

// The pen starts at x on baseline y; map is width by height, one byte per pixel, row by row; a
// null map only measures.
int FontFace::RenderText(std::u16string_view text, int x, int y, std::uint8_t* map, int width, int height)
{
    std::lock_guard<std::mutex> lock(gFontLock);
    long long pen = x;
    const long long start = x;
    for (std::size_t i = 0; i < text.size();) {
        const FontGlyph& glyph = GlyphLocked(NextUtf16CodePoint(text, i));
        if (map != nullptr && !glyph.coverage.empty()) {
            const long long gx = pen + glyph.left;
            // top is the bitmap's height above the baseline, so with y 20 and top 12 the glyph
            // starts on row 8.
            const long long gy = static_cast<long long>(y) - glyph.top;
            // Clipped to the map: a glyph at gx -2 with width 5 fills columns 0 to 2 from its own
            // columns 2 to 4.
            const long long x0 = std::max<long long>(gx, 0);
            const long long x1 = std::min<long long>(gx + glyph.width, width);
            const long long y0 = std::max<long long>(gy, 0);
            const long long y1 = std::min<long long>(gy + glyph.height, height);
            for (long long row = y0; row < y1; ++row) {
                const std::uint8_t* src = &glyph.coverage[static_cast<std::size_t>(row - gy) * glyph.width];
                std::uint8_t* dst = map + static_cast<std::size_t>(row) * width;
                for (long long col = x0; col < x1; ++col)
                    dst[col] = std::max(dst[col], src[col - gx]);
            }
        }
        pen += glyph.advance;
        if (pen > std::numeric_limits<int>::max())
            pen = std::numeric_limits<int>::max();
    }
    // Drawn after the glyphs, from the start to the final pen, mUnderlineTop rows below the
    // baseline, at full 255.
    if (map != nullptr && mRequest.underline && pen > start) {
        const long long x0 = std::max<long long>(start, 0);
        const long long x1 = std::min<long long>(pen, width);
        const long long y0 = std::max<long long>(static_cast<long long>(y) + mUnderlineTop, 0);
        const long long y1 = std::min<long long>(static_cast<long long>(y) + mUnderlineTop + mUnderlineThickness, height);
        for (long long row = y0; row < y1; ++row)
            for (long long col = x0; col < x1; ++col)
                map[static_cast<std::size_t>(row) * width + col] = 255;
    }
    return static_cast<int>(pen);
}

FontGlyph FontFace::GetGlyph(char32_t codePoint)
{
    std::lock_guard<std::mutex> lock(gFontLock);
    // Returns a copy, made under the lock, which outlives any later clear of the cache.
    return GlyphLocked(codePoint);
}

std::size_t FontFace::CachedGlyphCount() const
{
    std::lock_guard<std::mutex> lock(gFontLock);
    return mGlyphs.size();
}

}  // namespace Vorn::Plat
