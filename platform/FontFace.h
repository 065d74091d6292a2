#pragma once
// An installed typeface at one pixel size, found by name through fontconfig
// and rendered with FreeType into 8-bit coverage (0 none .. 255 full).
//
// Names the data asks for that are not installed fall back to fontconfig's
// best match, so a face is found whenever any scalable font is installed.
// A bold or italic request that the chosen file cannot meet is simulated:
// bold by widening the outlines, italic by slanting them.
//
// Fonts are made on the loading thread and drawn on the main thread, so every
// call into FreeType and fontconfig, from any face, runs under one
// process-wide lock.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Vorn::Plat {

// Weights as the data and the font requests give them.
inline constexpr int FontWeightNormal = 400;
inline constexpr int FontWeightBold = 700;

// Character sets a request may name; they steer the fallback toward a face
// that covers the script.
inline constexpr int FontCharsetAnsi = 0;
inline constexpr int FontCharsetDefault = 1;
inline constexpr int FontCharsetShiftJis = 128;
inline constexpr int FontCharsetHangul = 129;
inline constexpr int FontCharsetGb2312 = 134;
inline constexpr int FontCharsetChineseBig5 = 136;
inline constexpr int FontCharsetGreek = 161;
inline constexpr int FontCharsetTurkish = 162;
inline constexpr int FontCharsetHebrew = 177;
inline constexpr int FontCharsetArabic = 178;
inline constexpr int FontCharsetBaltic = 186;
inline constexpr int FontCharsetRussian = 204;
inline constexpr int FontCharsetThai = 222;
inline constexpr int FontCharsetEastEurope = 238;

struct FontRequest {
    std::string faceName;  // UTF-8; empty asks for the default face
    int pixelHeight = 0;   // character (em) height in pixels
    int weight = FontWeightNormal;
    bool italic = false;
    bool underline = false;
    int charset = FontCharsetAnsi;
};

// One rendered glyph: its coverage box relative to the pen on the baseline.
struct FontGlyph {
    int left = 0;  // columns from the pen to the box
    int top = 0;   // rows from the box's top down to the baseline
    int width = 0;
    int height = 0;
    int advance = 0;  // whole pixels
    std::vector<std::uint8_t> coverage;  // width x height
};

class FontFace {
public:
    // Larger requests are refused: one line of text would need a picture of
    // hundreds of megabytes.
    static constexpr int kMaxPixelHeight = 1024;
    // Rendered glyphs kept per face; the cache starts over when full.
    static constexpr std::size_t kMaxCachedGlyphs = 4096;

    // The face fontconfig chooses for the request; null when the pixel
    // height is not 1..kMaxPixelHeight or no font can be opened.
    static std::unique_ptr<FontFace> Open(const FontRequest& request);
    // The face in a font file (the first in it); the request's name is
    // ignored. Null on the same refusals or when the file cannot be read.
    static std::unique_ptr<FontFace> OpenFile(const std::string& path, const FontRequest& request);

    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;
    ~FontFace();

    const FontRequest& GetRequest() const { return mRequest; }
    const std::string& GetFilePath() const { return mPath; }
    const std::string& GetFamilyName() const { return mFamily; }
    int GetPixelHeight() const { return mRequest.pixelHeight; }
    // From the font's Windows metrics (its ascender and descender when it
    // has none), rounded up so no glyph of the face is cut.
    int GetAscent() const { return mAscent; }
    int GetDescent() const { return mDescent; }
    int GetHeight() const { return mAscent + mDescent; }
    bool IsBoldSimulated() const { return mEmbolden != 0; }
    bool IsItalicSimulated() const { return mOblique; }

    // Sum of the advances (no kerning). Control characters have no glyph
    // and no advance; unpaired surrogates draw as U+FFFD.
    int TextWidth(std::u16string_view text);
    // Adds the text's coverage into a width x height map (rows of width
    // bytes; the larger value wins where glyphs overlap), the pen starting
    // at x with the baseline on row y. Parts outside the map are cut.
    // Returns the pen's end.
    int RenderText(std::u16string_view text, int x, int y, std::uint8_t* map, int width, int height);
    // A copy of one glyph as rendered.
    FontGlyph GetGlyph(char32_t codePoint);
    std::size_t CachedGlyphCount() const;

private:
    struct Impl;
    FontFace(std::unique_ptr<Impl> impl, const FontRequest& request, std::string path);
    // Caller holds the lock.
    const FontGlyph& GlyphLocked(char32_t codePoint);

    std::unique_ptr<Impl> mImpl;
    FontRequest mRequest;
    std::string mPath;
    std::string mFamily;
    int mAscent = 0;
    int mDescent = 0;
    long mEmbolden = 0;  // widening in 1/64 pixel, 0 when the face is bold itself
    bool mOblique = false;
    int mUnderlineTop = 0;  // rows below the baseline (negative: above)
    int mUnderlineThickness = 0;
    std::unordered_map<char32_t, FontGlyph> mGlyphs;
};

}  // namespace Vorn::Plat
