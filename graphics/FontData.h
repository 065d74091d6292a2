#pragma once
// The parsed form of an image font: layers of glyphs (rectangles in an
// image, advances, offsets, kerning, draw orders), a character map and a
// default point size. Filled once, from a descriptor file run through the
// font commands or from an image and a file of character widths, then shared
// with a reference count by an ImageFont and its copies.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Color.h"
#include "graphics/DescParserW.h"
#include "graphics/Rect.h"

namespace Vorn {

class FontData;
class Image;
class ImageServices;
class MemoryImage;

// One character of a layer.
class CharData {
public:
    Rect imageRect;  // where the glyph lies in the layer image
    int offsetX = 0;  // added to the glyph's drawing position
    int offsetY = 0;
    int width = 0;  // the advance
    int order = 0;  // drawing order within the layer

    CharData() = default;
    CharData(const CharData& other);
    CharData& operator=(const CharData& other);
    CharData(CharData&&) noexcept = default;
    CharData& operator=(CharData&&) noexcept = default;
    ~CharData() = default;

    // Kerning after this character when followed by `following`; 0 where
    // none was set.
    std::int8_t Kerning(char16_t following) const;
    void SetKerning(char16_t following, std::int8_t value);

private:
    using KerningRow = std::array<std::int8_t, 256>;
    using KerningTable = std::array<std::unique_ptr<KerningRow>, 256>;
    // Most characters have no kerning: the table of rows is made on first use,
    // each row (following >> 8) too.
    std::unique_ptr<KerningTable> mKerning;
};

// Characters p*256 .. p*256+255 of a layer.
using CharPage = std::array<CharData, 256>;

class FontLayer {
public:
    FontData* owner = nullptr;
    std::vector<std::u16string> requiredTags;  // upper-cased; all must be set on the font
    std::vector<std::u16string> excludedTags;  // upper-cased; none may be set
    Color colorMult = Color::White;
    Color colorAdd{0, 0, 0, 0};
    Image* image = nullptr;  // not owned: the data's image cache or the caller's image
    int drawMode = -1;       // -1: the drawing context's mode
    int offsetX = 0;
    int offsetY = 0;
    int spacing = 0;
    int minPointSize = -1;
    int maxPointSize = -1;  // -1: no upper bound
    int pointSize = 0;      // 0: measures are in the font's units
    int ascent = 0;
    int ascentPadding = 0;
    int height = 0;
    int lineSpacingOffset = 0;
    int baseOrder = 0;

    explicit FontLayer(FontData* ownerData) : owner(ownerData) {}
    // Deep: tags, pages and kerning; the image pointer is shared.
    FontLayer(const FontLayer& other);
    FontLayer& operator=(const FontLayer&) = delete;
    ~FontLayer() = default;

    // Page p (code >> 8), null when no character of it was touched.
    const CharPage* Page(int p) const
    {
        return p >= 0 && p < 256 ? mPages[static_cast<std::size_t>(p)].get() : nullptr;
    }
    // The character's data, null when its page does not exist.
    const CharData* Find(char16_t c) const;
    // The character's data, its page made (all zero) when missing.
    CharData& Char(char16_t c);

private:
    std::array<std::unique_ptr<CharPage>, 256> mPages;
};

// Where font errors go. The message is the whole text shown to the user.
// The default writes it to stderr; the application installs its error box.
using FontErrorSink = std::function<void(const std::string& message)>;
// Installs a sink; an empty one restores the default. Set it before fonts load.
void SetFontErrorSink(FontErrorSink sink);

// Loads a layer image file (name as the descriptor resolved it) into a new
// software image registered with app (null: the process-wide services).
// Null when the file cannot be read.
using FontImageLoader = std::function<std::unique_ptr<MemoryImage>(const std::string& path, ImageServices* app)>;
// Installs a loader; an empty one restores LoadFontImageFile.
void SetFontImageLoader(FontImageLoader loader);
// The default loader: the image file readers (through the pak layer, alpha
// mask files merged).
std::unique_ptr<MemoryImage> LoadFontImageFile(const std::string& path, ImageServices* app);

class FontData : public DescParserW {
public:
    FontData();
    ~FontData() override;

    // Runs a descriptor file. True when every command succeeded and the data
    // is initialised; false for an unreadable file, a failing command, or a
    // data that was filled (or tried to be) before. Errors go to the error
    // sink when app is set.
    bool Load(const std::string& path, ImageServices* app);
    // One layer from an image laid out by a widths file (the image stays the
    // caller's). False when the file cannot be read, holds a negative width,
    // or the data was filled before; the data is then left as it was.
    bool LoadImageAndWidths(Image* image, const std::string& widthsPath);

    bool Error(const std::u16string& text) override;

    void AddRef() { mRefCount.fetch_add(1); }
    // Deletes the data when this was the last reference.
    void Release();
    int RefCount() const { return mRefCount.load(); }

    // The layer an argument names (any case); "Undefined Layer" when none.
    FontLayer* FindLayerArg(const DataElement& argument);

    bool IsInitialised() const { return mInitialised; }
    ImageServices* GetApp() const { return mApp; }
    int GetDefaultPointSize() const { return mDefaultPointSize; }
    // Codes below 256 go through the character map; others stay.
    char16_t MapChar(char16_t c) const { return c < 256 ? static_cast<char16_t>(mCharMap[c]) : c; }
    const std::vector<std::unique_ptr<FontLayer>>& Layers() const { return mLayers; }
    FontLayer* FindLayer(const std::u16string& name) const;
    const std::string& GetPath() const { return mPath; }
    const std::string& GetErrorPrefix() const { return mErrorPrefix; }
    std::size_t CachedImageCount() const { return mImageCache.size(); }
    // The picture a layer named that could not be loaded (the load stopped
    // there); empty when none failed.
    const std::string& GetFailedImage() const { return mFailedImage; }

protected:
    bool HandleCommand(ListDataElement& command) override;

private:
    using Handler = bool (FontData::*)(const ListDataElement& command);
    struct CommandEntry {
        const char16_t* name;
        std::size_t count;  // elements, the name included
        Handler handler;
    };
    static const CommandEntry kCommands[];

    // Argument readers; each reports "Invalid Paramater Type" when it fails.
    bool ArgName(const DataElement& e, std::u16string& out);
    bool ArgLayer(const DataElement& e, FontLayer*& out);
    bool ArgInt(const DataElement& e, int& out);
    bool ArgText(const DataElement& e, std::u16string& out);
    bool ArgTexts(const DataElement& e, std::vector<std::u16string>& out);
    bool ArgInts(const DataElement& e, std::vector<int>& out);
    bool ArgDoubles(const DataElement& e, std::vector<double>& out);
    bool ArgList(const DataElement& e, ListDataElement& out);
    bool BadParameter();
    template <typename Conversion>
    bool Converted(Conversion&& conversion);

    // Appends a layer under a name; a taken name is reported and nothing is added.
    void AddNamedLayer(const std::u16string& name, std::unique_ptr<FontLayer> layer);

    bool CmdDefine(const ListDataElement& c);
    bool CmdCreateHorzSpanRectList(const ListDataElement& c);
    bool CmdSetDefaultPointSize(const ListDataElement& c);
    bool CmdSetCharMap(const ListDataElement& c);
    bool CmdCreateLayer(const ListDataElement& c);
    bool CmdCreateLayerFrom(const ListDataElement& c);
    bool CmdLayerRequireTags(const ListDataElement& c);
    bool CmdLayerExcludeTags(const ListDataElement& c);
    bool CmdLayerPointRange(const ListDataElement& c);
    bool CmdLayerSetPointSize(const ListDataElement& c);
    bool CmdLayerSetImage(const ListDataElement& c);
    bool CmdLayerSetDrawMode(const ListDataElement& c);
    bool CmdLayerSetColorMult(const ListDataElement& c);
    bool CmdLayerSetColorAdd(const ListDataElement& c);
    bool CmdLayerSetAscent(const ListDataElement& c);
    bool CmdLayerSetAscentPadding(const ListDataElement& c);
    bool CmdLayerSetLineSpacingOffset(const ListDataElement& c);
    bool CmdLayerSetOffset(const ListDataElement& c);
    bool CmdLayerSetCharWidths(const ListDataElement& c);
    bool CmdLayerSetSpacing(const ListDataElement& c);
    bool CmdLayerSetImageMap(const ListDataElement& c);
    bool CmdLayerSetCharOffsets(const ListDataElement& c);
    bool CmdLayerSetKerningPairs(const ListDataElement& c);
    bool CmdLayerSetBaseOrder(const ListDataElement& c);
    bool CmdLayerSetCharOrders(const ListDataElement& c);

    // Shared forms of the commands above.
    bool LayerIntCommand(const ListDataElement& c, int FontLayer::*field);
    bool LayerTagsCommand(const ListDataElement& c, std::vector<std::u16string> FontLayer::*field);
    bool LayerColorCommand(const ListDataElement& c, Color FontLayer::*field);
    bool LayerCharIntsCommand(const ListDataElement& c, int CharData::*field);

    int mErrorCount = 0;  // errors reported so far
    bool mInitialised = false;
    bool mFilled = false;  // a fill was attempted; there is no second one
    std::atomic<int> mRefCount{0};
    ImageServices* mApp = nullptr;
    int mDefaultPointSize = 0;
    std::array<std::uint8_t, 256> mCharMap{};  // identity at construction
    std::map<std::string, std::unique_ptr<MemoryImage>> mImageCache;
    std::vector<std::unique_ptr<FontLayer>> mLayers;
    std::map<std::u16string, FontLayer*> mLayerNames;  // upper-cased name
    std::string mPath;
    std::string mErrorPrefix;
    std::string mFailedImage;
};

}  // namespace Vorn
