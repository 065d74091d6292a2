// Makes an image font from an installed outline font.
//
//   makefont [-size <pixels>] [-chars <text>] [-shadow] [-nokern] [-preview <file.png>]
//            <font.ttf> <out-folder> <name>
//
// Renders each character with FreeType into one strip of white glyphs whose
// alpha is the coverage (<name>.png), and writes the descriptor that maps
// them (<name>.txt): rectangles, advances, offsets, ascent and the face's
// kerning pairs. -shadow adds a dark layer under the glyphs, left out when a
// font has the tag "NoShadow". The characters default to codes 32 to 126;
// -chars takes UTF-8 and keeps codes up to 255 (the descriptor is written one
// byte a character). The result is loaded back as an ImageFont to check it;
// -preview draws a line of text with it into a PNG.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "util/StringUtils.h"
#include "graphics/FontData.h"
#include "graphics/Graphics.h"
#include "graphics/ImageFont.h"
#include "graphics/MemoryImage.h"
#include "resources/ImageLib.h"

namespace {

struct Glyph {
    char16_t code = 0;
    FT_UInt index = 0;
    int x = 0;  // in the strip
    int width = 0;
    int height = 0;
    int left = 0;  // bitmap offset from the pen
    int top = 0;   // bitmap top above the baseline
    int advance = 0;
    std::vector<unsigned char> coverage;  // width x height
};

int Usage()
{
    std::cerr << "usage: makefont [-size <pixels>] [-chars <text>] [-shadow] [-nokern] [-preview <file.png>]\n"
                 "                <font.ttf> <out-folder> <name>\n";
    return 2;
}

// A descriptor text literal for one or two characters; empty when it cannot
// be written (both quote kinds in one text).
std::string Quote(const std::u16string& text)
{
    const bool hasSingle = text.find(u'\'') != std::u16string::npos;
    const bool hasDouble = text.find(u'"') != std::u16string::npos;
    if (hasSingle && hasDouble) return {};
    const char q = hasSingle ? '"' : '\'';
    std::string out(1, q);
    for (char16_t c : text) {
        if (c == u'\\') out += '\\';  // a backslash escapes the next character
        out += static_cast<char>(c);  // codes up to 255, one byte each
    }
    out += q;
    return out;
}

// UTF-8 to codes; anything past 255 is refused.
bool DecodeChars(const std::string& utf8, std::u16string& out)
{
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        unsigned code = 0;
        if (b < 0x80) {
            code = b;
            i += 1;
        } else if ((b & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
            code = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            i += 2;
        } else {
            return false;
        }
        if (code > 255) return false;
        if (out.find(static_cast<char16_t>(code)) == std::u16string::npos) out.push_back(static_cast<char16_t>(code));
    }
    return !out.empty();
}

struct Options {
    int size = 16;
    std::u16string chars;
    bool shadow = false;
    bool kern = true;
    std::string preview;
    std::string fontPath;
    std::string folder;
    std::string name;
};

// 0 when the command line is good, else the exit status.
int ParseOptions(int argc, char** argv, Options& o)
{
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-size" && i + 1 < argc) {
            o.size = std::atoi(argv[++i]);
        } else if (arg == "-chars" && i + 1 < argc) {
            if (!DecodeChars(argv[++i], o.chars)) {
                std::cerr << "makefont: -chars takes UTF-8 characters with codes up to 255\n";
                return 2;
            }
        } else if (arg == "-shadow") {
            o.shadow = true;
        } else if (arg == "-preview" && i + 1 < argc) {
            o.preview = argv[++i];
        } else if (arg == "-nokern") {
            o.kern = false;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else {
            rest.push_back(arg);
        }
    }
    if (rest.size() != 3 || o.size < 4 || o.size > 256) return Usage();
    o.fontPath = rest[0];
    o.folder = rest[1];
    o.name = rest[2];
    if (o.chars.empty())
        for (char16_t c = 32; c < 127; ++c) o.chars.push_back(c);
    return 0;
}

// What the face gives: the glyphs in their strip, the metrics and the kerning.
struct FaceResult {
    int ascent = 0;
    int lineHeight = 0;
    std::vector<Glyph> glyphs;
    int stripHeight = 1;
    Vorn::ImageLib::Image strip;
    std::vector<std::pair<std::u16string, int>> pairs;
    std::string family;
};

// Closes the face and FreeType on every way out of reading.
struct FreeTypeFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    ~FreeTypeFace()
    {
        if (face) FT_Done_Face(face);
        if (library) FT_Done_FreeType(library);
    }
};

// Glyphs side by side with one clear column between them, so a scaled
// draw never samples its neighbour. Characters the face lacks are left out.
std::vector<Glyph> RenderGlyphs(FT_Face face, const std::u16string& chars, int& stripWidth, int& stripHeight)
{
    std::vector<Glyph> glyphs;
    for (char16_t c : chars) {
        Glyph g;
        g.code = c;
        g.index = FT_Get_Char_Index(face, c);
        if (g.index == 0 && c != u' ') continue;  // not in the face
        if (FT_Load_Glyph(face, g.index, FT_LOAD_RENDER) != 0) continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.width != 0) continue;
        g.width = static_cast<int>(bitmap.width);
        g.height = static_cast<int>(bitmap.rows);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
        g.coverage.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height));
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x)
                g.coverage[static_cast<std::size_t>(y * g.width + x)] = bitmap.buffer[y * bitmap.pitch + x];
        g.x = stripWidth;
        stripWidth += g.width + 1;
        stripHeight = std::max(stripHeight, g.height);
        glyphs.push_back(std::move(g));
    }
    return glyphs;
}

// White glyphs whose alpha is the coverage.
void DrawStrip(const std::vector<Glyph>& glyphs, Vorn::ImageLib::Image& strip)
{
    for (const Glyph& g : glyphs)
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                const unsigned a = g.coverage[static_cast<std::size_t>(y * g.width + x)];
                strip.GetBits()[y * strip.GetWidth() + g.x + x] = (a << 24) | 0xFFFFFFu;
            }
}

// Kerning pairs the face itself gives, in whole pixels.
std::vector<std::pair<std::u16string, int>> KerningPairs(FT_Face face, const std::vector<Glyph>& glyphs)
{
    std::vector<std::pair<std::u16string, int>> pairs;
    for (const Glyph& a : glyphs)
        for (const Glyph& b : glyphs) {
            FT_Vector delta{};
            if (FT_Get_Kerning(face, a.index, b.index, FT_KERNING_DEFAULT, &delta) != 0) continue;
            const int px = static_cast<int>((delta.x + (delta.x >= 0 ? 32 : -32)) / 64);
            if (px != 0) pairs.push_back({std::u16string{a.code, b.code}, std::clamp(px, -128, 127)});
        }
    return pairs;
}

// 0 when the face gave at least one glyph, else the exit status.
int ReadFace(const Options& o, FaceResult& result)
{
    FreeTypeFace ft;
    if (FT_Init_FreeType(&ft.library) != 0) {
        ft.library = nullptr;
        std::cerr << "makefont: FreeType did not start\n";
        return 1;
    }
    if (FT_New_Face(ft.library, o.fontPath.c_str(), 0, &ft.face) != 0 || FT_Set_Pixel_Sizes(ft.face, 0, o.size) != 0) {
        std::cerr << "makefont: cannot read " << o.fontPath << "\n";
        return 1;
    }
    FT_Face face = ft.face;
    result.ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    result.lineHeight = static_cast<int>((face->size->metrics.height + 63) >> 6);

    int stripWidth = 0;
    result.glyphs = RenderGlyphs(face, o.chars, stripWidth, result.stripHeight);
    if (result.glyphs.empty()) {
        std::cerr << "makefont: the face has none of the characters\n";
        return 1;
    }
    if (!result.strip.Create(std::max(stripWidth, 1), result.stripHeight)) {
        std::cerr << "makefont: strip too large\n";
        return 1;
    }
    DrawStrip(result.glyphs, result.strip);
    if (o.kern && FT_HAS_KERNING(face)) result.pairs = KerningPairs(face, result.glyphs);
    result.family = face->family_name ? face->family_name : "unknown";
    return 0;
}

// The descriptor the game's font reader loads; false when it cannot be written.
bool WriteDescriptor(const std::string& descPath, const Options& o, const FaceResult& f)
{
    std::string charList;
    std::string rects;
    std::string widths;
    std::string offsets;
    for (const Glyph& g : f.glyphs) {
        const std::string q = Quote(std::u16string(1, g.code));
        charList += (charList.empty() ? "" : " ") + q;
        rects += Vorn::FormatString("%s(%d 0 %d %d)", rects.empty() ? "" : " ", g.x, g.width, g.height);
        widths += Vorn::FormatString("%s%d", widths.empty() ? "" : " ", g.advance);
        offsets += Vorn::FormatString("%s(%d %d)", offsets.empty() ? "" : " ", g.left, f.ascent - g.top);
    }

    const std::string& name = o.name;
    std::ofstream out(descPath, std::ios::binary);
    out << "# " << name << ": " << f.family << " at " << o.size << " pixels, made by makefont\n";
    out << "SetDefaultPointSize " << o.size << ";\n";
    out << "Define Chars (" << charList << ");\n";
    out << "CreateLayer Main;\n";
    out << "LayerSetImage Main '" << name << ".png';\n";
    out << "LayerSetImageMap Main Chars (" << rects << ");\n";
    out << "LayerSetCharWidths Main Chars (" << widths << ");\n";
    out << "LayerSetCharOffsets Main Chars (" << offsets << ");\n";
    out << "LayerSetAscent Main " << f.ascent << ";\n";
    out << "LayerSetLineSpacingOffset Main " << std::max(0, f.lineHeight - f.stripHeight) << ";\n";
    if (!f.pairs.empty()) {
        std::string texts;
        std::string values;
        for (const auto& [text, px] : f.pairs) {
            const std::string q = Quote(text);
            if (q.empty()) continue;
            texts += (texts.empty() ? "" : " ") + q;
            values += Vorn::FormatString("%s%d", values.empty() ? "" : " ", px);
        }
        out << "LayerSetKerningPairs Main (" << texts << ") (" << values << ");\n";
    }
    if (o.shadow) {
        // Drawn before the glyphs whatever the layer order: a lower base order.
        out << "CreateLayerFrom Shadow Main;\n";
        out << "LayerSetOffset Shadow (1 1);\n";
        out << "LayerSetColorMult Shadow (0 0 0 0.6);\n";
        out << "LayerSetBaseOrder Shadow -1;\n";
        out << "LayerExcludeTags Shadow ('NoShadow');\n";
    }
    out.close();
    return static_cast<bool>(out);
}

// A line of text drawn with the made font; 0 or the exit status.
int WritePreview(Vorn::ImageFont& font, const std::string& path)
{
    const std::u16string text = u"Sphinx of black quartz, judge my vow! 0123456789";
    Vorn::MemoryImage canvas;
    canvas.CreateEmpty(font.StringWidth(text) + 8, font.GetHeight() + 8);
    Vorn::Graphics g(&canvas);
    g.SetColor(Vorn::Color(40, 60, 90, 255));
    g.FillRect(0, 0, canvas.mWidth, canvas.mHeight);
    g.SetFont(&font);
    g.SetColor(Vorn::Color(255, 230, 120, 255));
    g.DrawString(text, 4, 4 + font.GetAscent());
    Vorn::ImageLib::Image out;
    if (!out.Create(canvas.mWidth, canvas.mHeight)) {
        std::cerr << "makefont: preview too large\n";
        return 1;
    }
    std::copy(canvas.GetPixels(), canvas.GetPixels() + canvas.mWidth * canvas.mHeight, out.GetBits());
    if (!Vorn::ImageLib::SavePng(path, out)) {
        std::cerr << "makefont: cannot write " << path << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (const int status = ParseOptions(argc, argv, o); status != 0) return status;
    FaceResult f;
    if (const int status = ReadFace(o, f); status != 0) return status;

    const std::string pngPath = o.folder + "/" + o.name + ".png";
    const std::string descPath = o.folder + "/" + o.name + ".txt";
    if (!Vorn::ImageLib::SavePng(pngPath, f.strip)) {
        std::cerr << "makefont: cannot write " << pngPath << "\n";
        return 1;
    }
    if (!WriteDescriptor(descPath, o, f)) {
        std::cerr << "makefont: cannot write " << descPath << "\n";
        return 1;
    }

    // Read it back the way the game will.
    Vorn::ImageFont font(descPath, nullptr);
    if (!font.GetData()->IsInitialised()) {
        std::cerr << "makefont: the descriptor does not load: " << Vorn::WideToNarrow(font.GetData()->ErrorText())
                  << "\n";
        return 1;
    }
    if (!o.preview.empty()) {
        if (const int status = WritePreview(font, o.preview); status != 0) return status;
    }
    std::cout << descPath << ": " << f.glyphs.size() << " glyphs, " << f.pairs.size() << " kerning pairs, strip "
              << f.strip.GetWidth() << " x " << f.strip.GetHeight() << ", \"Sample\" is "
              << font.StringWidth(u"Sample") << " pixels wide\n";
    return 0;
}
