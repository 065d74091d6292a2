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

}  // namespace

int main(int argc, char** argv)
{
    int size = 16;
    std::u16string chars;
    bool shadow = false;
    bool kern = true;
    std::string preview;
    std::vector<std::string> rest;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-size" && i + 1 < argc) {
            size = std::atoi(argv[++i]);
        } else if (arg == "-chars" && i + 1 < argc) {
            if (!DecodeChars(argv[++i], chars)) {
                std::cerr << "makefont: -chars takes UTF-8 characters with codes up to 255\n";
                return 2;
            }
        } else if (arg == "-shadow") {
            shadow = true;
        } else if (arg == "-preview" && i + 1 < argc) {
            preview = argv[++i];
        } else if (arg == "-nokern") {
            kern = false;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else {
            rest.push_back(arg);
        }
    }
    if (rest.size() != 3 || size < 4 || size > 256) return Usage();
    const std::string& fontPath = rest[0];
    const std::string& folder = rest[1];
    const std::string& name = rest[2];
    if (chars.empty())
        for (char16_t c = 32; c < 127; ++c) chars.push_back(c);

    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        std::cerr << "makefont: FreeType did not start\n";
        return 1;
    }
    if (FT_New_Face(library, fontPath.c_str(), 0, &face) != 0 || FT_Set_Pixel_Sizes(face, 0, size) != 0) {
        std::cerr << "makefont: cannot read " << fontPath << "\n";
        FT_Done_FreeType(library);
        return 1;
    }
    const int ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
    const int lineHeight = static_cast<int>((face->size->metrics.height + 63) >> 6);

    // Glyphs side by side with one clear column between them, so a scaled
    // draw never samples its neighbour.
    std::vector<Glyph> glyphs;
    int stripWidth = 0;
    int stripHeight = 1;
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
    if (glyphs.empty()) {
        std::cerr << "makefont: the face has none of the characters\n";
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        return 1;
    }

    Vorn::ImageLib::Image strip;
    if (!strip.Create(std::max(stripWidth, 1), stripHeight)) {
        std::cerr << "makefont: strip too large\n";
        FT_Done_Face(face);
        FT_Done_FreeType(library);
        return 1;
    }
    for (const Glyph& g : glyphs)
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                const unsigned a = g.coverage[static_cast<std::size_t>(y * g.width + x)];
                strip.GetBits()[y * strip.GetWidth() + g.x + x] = (a << 24) | 0xFFFFFFu;
            }

    // Kerning pairs the face itself gives, in whole pixels.
    std::vector<std::pair<std::u16string, int>> pairs;
    if (kern && FT_HAS_KERNING(face)) {
        for (const Glyph& a : glyphs)
            for (const Glyph& b : glyphs) {
                FT_Vector delta{};
                if (FT_Get_Kerning(face, a.index, b.index, FT_KERNING_DEFAULT, &delta) != 0) continue;
                const int px = static_cast<int>((delta.x + (delta.x >= 0 ? 32 : -32)) / 64);
                if (px != 0) pairs.push_back({std::u16string{a.code, b.code}, std::clamp(px, -128, 127)});
            }
    }
    const std::string family = face->family_name ? face->family_name : "unknown";
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    const std::string pngPath = folder + "/" + name + ".png";
    const std::string descPath = folder + "/" + name + ".txt";
    if (!Vorn::ImageLib::SavePng(pngPath, strip)) {
        std::cerr << "makefont: cannot write " << pngPath << "\n";
        return 1;
    }

    std::string charList;
    std::string rects;
    std::string widths;
    std::string offsets;
    for (const Glyph& g : glyphs) {
        const std::string q = Quote(std::u16string(1, g.code));
        charList += (charList.empty() ? "" : " ") + q;
        rects += Vorn::FormatString("%s(%d 0 %d %d)", rects.empty() ? "" : " ", g.x, g.width, g.height);
        widths += Vorn::FormatString("%s%d", widths.empty() ? "" : " ", g.advance);
        offsets += Vorn::FormatString("%s(%d %d)", offsets.empty() ? "" : " ", g.left, ascent - g.top);
    }

    std::ofstream out(descPath, std::ios::binary);
    out << "# " << name << ": " << family << " at " << size << " pixels, made by makefont\n";
    out << "SetDefaultPointSize " << size << ";\n";
    out << "Define Chars (" << charList << ");\n";
    out << "CreateLayer Main;\n";
    out << "LayerSetImage Main '" << name << ".png';\n";
    out << "LayerSetImageMap Main Chars (" << rects << ");\n";
    out << "LayerSetCharWidths Main Chars (" << widths << ");\n";
    out << "LayerSetCharOffsets Main Chars (" << offsets << ");\n";
    out << "LayerSetAscent Main " << ascent << ";\n";
    out << "LayerSetLineSpacingOffset Main " << std::max(0, lineHeight - stripHeight) << ";\n";
    if (!pairs.empty()) {
        std::string texts;
        std::string values;
        for (const auto& [text, px] : pairs) {
            const std::string q = Quote(text);
            if (q.empty()) continue;
            texts += (texts.empty() ? "" : " ") + q;
            values += Vorn::FormatString("%s%d", values.empty() ? "" : " ", px);
        }
        out << "LayerSetKerningPairs Main (" << texts << ") (" << values << ");\n";
    }
    if (shadow) {
        // Drawn before the glyphs whatever the layer order: a lower base order.
        out << "CreateLayerFrom Shadow Main;\n";
        out << "LayerSetOffset Shadow (1 1);\n";
        out << "LayerSetColorMult Shadow (0 0 0 0.6);\n";
        out << "LayerSetBaseOrder Shadow -1;\n";
        out << "LayerExcludeTags Shadow ('NoShadow');\n";
    }
    out.close();
    if (!out) {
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
    if (!preview.empty()) {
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
        if (!Vorn::ImageLib::SavePng(preview, out)) {
            std::cerr << "makefont: cannot write " << preview << "\n";
            return 1;
        }
    }
    std::cout << descPath << ": " << glyphs.size() << " glyphs, " << pairs.size() << " kerning pairs, strip "
              << strip.GetWidth() << " x " << strip.GetHeight() << ", \"Sample\" is "
              << font.StringWidth(u"Sample") << " pixels wide\n";
    return 0;
}
