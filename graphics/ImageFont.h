#pragma once
// The font that draws text from images. Its glyphs come from a shared
// FontData; the font picks the layers that apply to its point size, scale and
// tags, scales their glyphs once into images of its own, and keeps them until
// one of the three changes. Drawing queues a record per glyph per layer into
// 256 order buckets and then draws bucket by bucket, so that, for example,
// every shadow glyph of a string lies under every face glyph.
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "graphics/Color.h"
#include "graphics/Font.h"
#include "graphics/Rect.h"

namespace Vorn {

class FontData;
class FontLayer;
class Graphics;
class Image;
class ImageServices;
class MemoryImage;

// One layer of the data as prepared for one font.
class ActiveFontLayer {
public:
    using GlyphPage = std::array<Rect, 256>;

    const FontLayer* layer = nullptr;
    Image* image = nullptr;                   // the layer's image, or ownedImage
    std::unique_ptr<MemoryImage> ownedImage;  // the scaled copy, when there is one
    // Page p: the rectangles in image of characters p*256 .. p*256+255;
    // present where the layer has that page.
    std::array<std::unique_ptr<GlyphPage>, 256> glyphPages;

    ActiveFontLayer() = default;
    // Deep: the owned image and the pages are copied.
    ActiveFontLayer(const ActiveFontLayer& other);
    ActiveFontLayer& operator=(const ActiveFontLayer&) = delete;
    ActiveFontLayer(ActiveFontLayer&&) noexcept = default;
    ActiveFontLayer& operator=(ActiveFontLayer&&) noexcept = default;
    ~ActiveFontLayer();

    // The glyph's rectangle in image; empty where the page is absent.
    Rect Glyph(char16_t c) const;
};

// One queued glyph draw.
struct GlyphDrawRecord {
    Image* image = nullptr;
    float x = 0;
    float y = 0;
    Rect source;
    int drawMode = -1;  // -1: keep the context's
    Color color;
    GlyphDrawRecord* next = nullptr;  // the bucket's chain
};

class ImageFont : public Font {
public:
    // Records in the process-wide pool that every image font draws through.
    static constexpr int kGlyphPoolSize = 4096;
    static constexpr int kOrderBuckets = 256;

    // From a descriptor file. Errors go to the font error sink when app is
    // set; the scaled glyph images are registered with app (null: the
    // process-wide image services).
    ImageFont(const std::string& descriptorPath, ImageServices* app);
    // From an image (which stays the caller's and must outlive the font and
    // its copies) and a file of character widths; point size 0.
    ImageFont(Image* image, const std::string& widthsPath);
    ImageFont& operator=(const ImageFont&) = delete;
    ~ImageFont() override;

    int StringWidth(const std::u16string& text) override;
    int CharWidth(char16_t ch) override;
    int CharWidthKerned(char16_t ch, char16_t previous) override;
    void DrawString(Graphics* g, int x, int y, const std::u16string& text, const Color& color,
                    const Rect& clip) override;
    void DrawStringFloat(Graphics* g, float x, float y, const std::u16string& text, const Color& color,
                         const Rect& clip) override;
    // Shares the data; independent in point size, scale and tags.
    Font* Duplicate() override;

    virtual void PrepareLayers();
    // Draws with the baseline at y. The clip argument is not used: the
    // context's clip applies. drawnRects receives each queued glyph's
    // rectangle; width the pen's advance.
    virtual void DrawStringEx(Graphics* g, int x, int y, const std::u16string& text, const Color& color,
                              const Rect& clip, std::vector<Rect>* drawnRects = nullptr, int* width = nullptr);
    virtual void DrawStringExFloat(Graphics* g, float x, float y, const std::u16string& text, const Color& color,
                                   const Rect& clip, std::vector<Rect>* drawnRects = nullptr, int* width = nullptr);
    virtual void SetPointSize(int pointSize);
    virtual int GetPointSize();
    virtual void SetScale(double scale);
    virtual int GetDefaultPointSize();
    // Tags are compared upper-cased. AddTag is false when the tag is there
    // already; RemoveTag is false when it is not.
    virtual bool AddTag(const std::string& tag);
    virtual bool RemoveTag(const std::string& tag);
    virtual bool HasTag(const std::string& tag);
    // The data's define of that name as text; empty when there is none.
    virtual std::u16string GetDefine(const std::string& name);
    virtual void EnsurePrepared();

    FontData* GetData() const { return mData; }
    double GetScale() const { return mScale; }
    bool IsPrepared() const { return mPrepared; }
    const std::vector<std::u16string>& GetTags() const { return mTags; }
    const std::vector<ActiveFontLayer>& ActiveLayers() const { return mActiveLayers; }

protected:
    ImageFont(const ImageFont& other);

private:
    template <typename Pen>
    void DrawQueued(Graphics* g, Pen x, Pen y, const std::u16string& text, const Color& color,
                    std::vector<Rect>* drawnRects, int* width);
    double LayerFactor(const FontLayer& layer) const;

    FontData* mData = nullptr;  // one reference held
    int mPointSize = 0;
    std::vector<std::u16string> mTags;  // upper-cased
    bool mPrepared = false;
    std::vector<ActiveFontLayer> mActiveLayers;  // in the order of the data's layers
    double mScale = 1.0;
};

}  // namespace Vorn
