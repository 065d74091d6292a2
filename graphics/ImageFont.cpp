/*
 * Measures and draws text with image fonts. Each font shares a reference-counted FontData of
 * layers, keeps only the layers its point size and tags allow, and for a layer at another size or
 * scale renders that layer's glyphs into one row image of its own. Drawing queues one record per
 * glyph per layer in a single process-wide pool, links each into one of 256 order buckets, then
 * draws the buckets in ascending order through Graphics, so lower orders lie beneath higher ones.
 * Changing size, scale or tags only marks the layers stale; EnsurePrepared rebuilds them before
 * the next measure or draw.
 */
#include "graphics/ImageFont.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "util/LockSection.h"
#include "util/StringUtils.h"
#include "graphics/FontData.h"
#include "graphics/Graphics.h"
#include "graphics/IntRange.h"
#include "graphics/MemoryImage.h"
#include "resources/ImageLib.h"

namespace Vorn {

namespace {

// ---- The process-wide drawing state --------------------------------------

// Every image font queues its glyphs in this one pool, so drawing allocates
// nothing; the lock keeps two threads' strings apart.
struct GlyphDrawState {
    // Held for a whole DrawQueued call, so the pool and bucket lists hold one string's glyphs at a
    // time.
    LockSection lock;
    std::array<GlyphDrawRecord, ImageFont::kGlyphPoolSize> pool;
    // Each bucket is a singly linked list threaded through the records' next pointers; the tails
    // make appending constant-time and keep the queueing order.
    std::array<GlyphDrawRecord*, ImageFont::kOrderBuckets> heads{};
    std::array<GlyphDrawRecord*, ImageFont::kOrderBuckets> tails{};
    // Index of the next free pool slot.
    int used = 0;

    void Reset()
    {
        // The records themselves are left alone: they are overwritten as used climbs again.
        heads.fill(nullptr);
        tails.fill(nullptr);
        used = 0;
    }
};

GlyphDrawState& DrawState()
{
    static GlyphDrawState state;
    return state;
}

// Made before the program starts its work, not in the middle of a first draw.
[[maybe_unused]] const GlyphDrawState& gDrawStateAtStart = DrawState();

// Read in place of a character a layer does not have, so the drawing loop can take offsets, width
// and order without a null check.
const CharData kNoChar;  // what a character without a page reads as

// Bound on the width of a scaled glyph row before an image is made for it.
constexpr long long kIntMax = std::numeric_limits<int>::max();

// The size of a scaled glyph: never negative.
int ScaledSize(double numerator, int size, double denominator)
{
    // A negative product, from a negative scale, becomes 0.
    return std::max(0, TruncToInt(numerator * size / denominator));
}

int Channel(int mult, int given, int add)
{
    // Clamped at both ends: a negative channel would wrap the packed colour.
    const long long v = static_cast<long long>(mult) * std::clamp(given, 0, 255) / 255 + add;
    // With mult 255, given 128 and add 0 the channel is 128; with mult 128, given 255 and add 200
    // it is 328, clamped to 255.
    return static_cast<int>(std::clamp<long long>(v, 0, 255));
}

Color LayerColor(const FontLayer& layer, const Color& given)
{
    // Every channel, alpha included, goes through the layer's multiply and add, so a layer can
    // fade, recolour or brighten the text colour.
    return Color(Channel(layer.colorMult.red, given.red, layer.colorAdd.red),
                 Channel(layer.colorMult.green, given.green, layer.colorAdd.green),
                 Channel(layer.colorMult.blue, given.blue, layer.colorAdd.blue),
                 Channel(layer.colorMult.alpha, given.alpha, layer.colorAdd.alpha));
}

bool Contains(const std::vector<std::u16string>& tags, const std::u16string& tag)
{
    // An exact match; AddTag stores mTags upper-cased, and lookups upper-case their argument the
    // same way.
    return std::find(tags.begin(), tags.end(), tag) != tags.end();
}

// Draws every queued record, bucket by bucket and in queueing order within a
// bucket, then empties the queue.
template <typename Pen>
void DrawBuckets(GlyphDrawState& state, Graphics* g)
{
    // Buckets run from index 0, the lowest order, upwards.
    for (GlyphDrawRecord* head : state.heads) {
        for (GlyphDrawRecord* r = head; r != nullptr; r = r->next) {
            // The mode is saved and restored per record, so a layer's own mode (anything but -1)
            // applies to its glyph alone.
            const DrawMode mode = g->GetDrawMode();
            if (r->drawMode != -1) g->SetDrawMode(static_cast<DrawMode>(r->drawMode));
            g->SetColor(r->color);
            // A record without an image, from a scaled layer whose image was not made, still takes
            // its place in the queue but draws nothing.
            if (r->image != nullptr) {
                // The float pen keeps the fraction through DrawImageFloat; the int pen goes to
                // DrawImagePart.
                if constexpr (std::is_same_v<Pen, float>)
                    g->DrawImageFloat(r->image, r->x, r->y, r->source);
                else
                    g->DrawImagePart(r->image, TruncToInt(r->x), TruncToInt(r->y), r->source);
            }
            g->SetDrawMode(mode);
        }
    }
    // Empties the queue, whether this is a flush of a full pool or the final one.
    state.Reset();
}

}  // namespace

// ---- ActiveFontLayer --------------------------------------------------------

ActiveFontLayer::ActiveFontLayer(const ActiveFontLayer& other) : layer(other.layer), image(other.image)
{
    if (other.ownedImage) {
        // The application's image copy belongs here once it exists; a plain
        // copy is registered with the same services as the original.
        ownedImage = std::make_unique<MemoryImage>(*other.ownedImage);
        // Points at the new copy, so neither layer draws from an image the other frees.
        image = ownedImage.get();
    }
    // Each page that exists is copied, so the copies never share glyph rectangles.
    for (std::size_t p = 0; p < 256; ++p)
        if (other.glyphPages[p]) glyphPages[p] = std::make_unique<GlyphPage>(*other.glyphPages[p]);
}

ActiveFontLayer::~ActiveFontLayer() = default;

Rect ActiveFontLayer::Glyph(char16_t c) const
{
    // The high byte picks the page and the low byte the entry: 0x0141 reads page 1, entry 0x41. A
    // missing page yields an empty Rect, so the glyph draws nothing.
    const auto& page = glyphPages[c >> 8];
    return page ? (*page)[c & 255] : Rect();
}

// ---- ImageFont ---------------------------------------------------------------

ImageFont::ImageFont(const std::string& descriptorPath, ImageServices* app) : mData(new FontData())
{
    // The font holds one reference to its data and gives it back in the destructor.
    mData->AddRef();
    mData->Load(descriptorPath, app);
    // A font loaded from a descriptor starts at the data's default size; the image-and-widths font
    // starts at 0.
    mPointSize = mData->GetDefaultPointSize();
    PrepareLayers();
    mPrepared = true;
}

ImageFont::ImageFont(Image* image, const std::string& widthsPath) : mData(new FontData())
{
    mData->AddRef();
    mData->LoadImageAndWidths(image, widthsPath);
    mPointSize = 0;
    PrepareLayers();
    mPrepared = true;
}

ImageFont::ImageFont(const ImageFont& other)
    : Font(other),
      mData(other.mData),
      mPointSize(other.mPointSize),
      mTags(other.mTags),
      mPrepared(other.mPrepared),
      mScale(other.mScale)
{
    // Shares the data with one more reference; layers are copied only when prepared, otherwise the
    // copy builds its own on first use.
    mData->AddRef();
    if (mPrepared)
        for (const ActiveFontLayer& active : other.mActiveLayers) mActiveLayers.emplace_back(active);
}

ImageFont::~ImageFont()
{
    mActiveLayers.clear();  // the scaled images go before the data they came from
    mData->Release();
}

Font* ImageFont::Duplicate()
{
    // The copy is made with new; the caller owns and must delete it.
    return new ImageFont(*this);
}

void ImageFont::SetPointSize(int pointSize)
{
    mPointSize = pointSize;
    // Only marks the layers stale; the rebuild waits for the next measure or draw.
    mPrepared = false;
}

int ImageFont::GetPointSize()
{
    return mPointSize;
}

void ImageFont::SetScale(double scale)
{
    mScale = scale;
    mPrepared = false;
}

int ImageFont::GetDefaultPointSize()
{
    return mData->GetDefaultPointSize();
}

bool ImageFont::AddTag(const std::string& tag)
{
    // A tag already present is refused with false.
    if (HasTag(tag)) return false;
    // Stored upper-cased as wide text, so AddTag, RemoveTag and HasTag match without regard to
    // case.
    mTags.push_back(ToUpperWide(NarrowToWide(tag)));
    mPrepared = false;
    return true;
}

bool ImageFont::RemoveTag(const std::string& tag)
{
    const auto found = std::find(mTags.begin(), mTags.end(), ToUpperWide(NarrowToWide(tag)));
    if (found == mTags.end()) return false;
    mTags.erase(found);
    mPrepared = false;
    return true;
}

bool ImageFont::HasTag(const std::string& tag)
{
    return Contains(mTags, ToUpperWide(NarrowToWide(tag)));
}

std::u16string ImageFont::GetDefine(const std::string& name)
{
    const DataElement* value = mData->FindDefine(NarrowToWide(name));
    // A name with no define gives an empty string.
    return value ? DescParserW::DataElementToText(*value) : std::u16string();
}

void ImageFont::EnsurePrepared()
{
    // Rebuilds only when size, scale or tags changed since the last build.
    if (!mPrepared) PrepareLayers();
    mPrepared = true;
}

double ImageFont::LayerFactor(const FontLayer& layer) const
{
    // With point size 24, scale 1 and a layer drawn at 12 the factor is 2.0; a layer with point
    // size 0 follows the scale alone.
    return layer.pointSize != 0 ? static_cast<double>(mPointSize) * mScale / layer.pointSize : mScale;
}

void ImageFont::PrepareLayers()
{
    // With uninitialised data the layers and metrics stay as they were.
    if (!mData->IsInitialised()) return;

    mActiveLayers.clear();
    // The metrics are rebuilt as maxima and minima over the layers kept, so they start from zero.
    ascent = 0;
    ascentPadding = 0;
    height = 0;
    lineSpacingOffset = 0;
    bool first = true;

    for (const auto& owned : mData->Layers()) {
        const FontLayer& layer = *owned;
        // minPointSize is inclusive; a maxPointSize of -1 means no upper limit.
        if (mPointSize < layer.minPointSize) continue;
        if (layer.maxPointSize != -1 && layer.maxPointSize < mPointSize) continue;
        // A layer is kept only when every tag it requires is set and no set tag is one it
        // excludes.
        if (!std::all_of(layer.requiredTags.begin(), layer.requiredTags.end(),
                         [&](const std::u16string& t) { return Contains(mTags, t); }))
            continue;
        if (std::any_of(mTags.begin(), mTags.end(),
                        [&](const std::u16string& t) { return Contains(layer.excludedTags, t); }))
            continue;

        ActiveFontLayer active;
        active.layer = &layer;
        double numerator = 1.0;
        double denominator = 1.0;

        // At the layer's own size and unscaled, the layer image is drawn from directly and the
        // glyph rectangles are copied as they are.
        if (mScale == 1.0 && (layer.pointSize == 0 || layer.pointSize == mPointSize)) {
            active.image = layer.image;
            for (int p = 0; p < 256; ++p) {
                const CharPage* page = layer.Page(p);
                if (!page) continue;
                auto glyphs = std::make_unique<ActiveFontLayer::GlyphPage>();
                for (std::size_t i = 0; i < 256; ++i) (*glyphs)[i] = (*page)[i].imageRect;
                active.glyphPages[static_cast<std::size_t>(p)] = std::move(glyphs);
            }
        } else {
            // The same ratio as LayerFactor, kept in two parts: 24 points on a 12-point layer
            // gives 24 / 12.
            numerator = layer.pointSize != 0 ? mPointSize * mScale : mScale;
            denominator = layer.pointSize != 0 ? layer.pointSize : 1;
            // The scaled glyphs lie side by side in one row.
            long long x = 0;
            int rowHeight = 0;
            for (int p = 0; p < 256; ++p) {
                const CharPage* page = layer.Page(p);
                if (!page) continue;
                auto glyphs = std::make_unique<ActiveFontLayer::GlyphPage>();
                for (std::size_t i = 0; i < 256; ++i) {
                    const Rect& src = (*page)[i].imageRect;
                    const int w = ScaledSize(numerator, src.width, denominator);
                    const int h = ScaledSize(numerator, src.height, denominator);
                    (*glyphs)[i] = Rect(ClampToInt(x), 0, w, h);
                    x += w;
                    rowHeight = std::max(rowHeight, h);
                }
                active.glyphPages[static_cast<std::size_t>(p)] = std::move(glyphs);
            }
            // A scale that would make an image past the readers' own limit
            // makes none: the glyphs then measure but draw nothing.
            if (x <= kIntMax / 2 && x * rowHeight <= ImageLib::kMaxImagePixels) {
                auto image = std::make_unique<MemoryImage>(mData->GetApp());
                image->CreateEmpty(static_cast<int>(x), rowHeight);
                if (layer.image != nullptr) {
                    Graphics g(image.get());
                    for (int p = 0; p < 256; ++p) {
                        const CharPage* page = layer.Page(p);
                        if (!page) continue;
                        for (std::size_t i = 0; i < 256; ++i) {
                            const Rect& src = (*page)[i].imageRect;
                            const Rect& dst = (*active.glyphPages[static_cast<std::size_t>(p)])[i];
                            // Only glyphs with a non-empty scaled size and a source rectangle
                            // wholly inside the layer image are stretched into place; the rest
                            // stay blank.
                            if (dst.width > 0 && dst.height > 0 && RectInsideImage(src, *layer.image))
                                g.DrawImageStretchedPart(layer.image, dst, src);
                        }
                    }
                }
                // Runs once every glyph is drawn into the row.
                image->ConvertToPalette();
                active.image = image.get();
                // The active layer owns the row image; image keeps a plain pointer to it.
                active.ownedImage = std::move(image);
            }
        }

        // Ascent and height take the largest scaled value over the layers, ascentPadding the
        // smallest and lineSpacingOffset the largest, the first layer seeding the two unscaled
        // ones.
        ascent = std::max(ascent, TruncToInt(numerator * layer.ascent / denominator));
        height = std::max(height, TruncToInt(numerator * layer.height / denominator));
        ascentPadding = first ? layer.ascentPadding : std::min(ascentPadding, layer.ascentPadding);
        lineSpacingOffset = first ? layer.lineSpacingOffset : std::max(lineSpacingOffset, layer.lineSpacingOffset);
        first = false;
        mActiveLayers.push_back(std::move(active));
    }
}

// ---- Measuring ------------------------------------------------------------------

int ImageFont::StringWidth(const std::u16string& text)
{
    // Summed in a long long so a long string cannot overflow; the result is clamped to int.
    long long width = 0;
    char16_t previous = 0;
    for (char16_t c : text) {
        // Each character is kerned against the one before it; the first, with previous 0, gets no
        // spacing or kerning.
        width += CharWidthKerned(c, previous);
        previous = c;
    }
    return ClampToInt(width);
}

int ImageFont::CharWidth(char16_t ch)
{
    return CharWidthKerned(ch, 0);
}

int ImageFont::CharWidthKerned(char16_t ch, char16_t previous)
{
    EnsurePrepared();
    ch = mData->MapChar(ch);
    if (previous >= 1 && previous <= 255) previous = mData->MapChar(previous);

    long long result = 0;
    for (const ActiveFontLayer& active : mActiveLayers) {
        const FontLayer& layer = *active.layer;
        const double f = LayerFactor(layer);
        const CharData* data = layer.Find(ch);
        // The scaled width of the character in this layer; a character the layer lacks advances 0.
        const long long advance = TruncToInt(f * (data ? data->width : 0));
        long long kerning = 0;
        // Spacing plus the stored pair kerning, both scaled, are added only when there is a
        // previous character.
        if (previous != 0) {
            const CharData* before = layer.Find(previous);
            const int stored = before ? before->Kerning(ch) : 0;
            kerning = TruncToInt(f * (static_cast<double>(layer.spacing) + stored));
        }
        // The layer reaching furthest sets the width: layers giving 7 and 9 give 9; a negative
        // result becomes 0.
        result = std::max(result, advance + kerning);
    }
    return ClampToInt(std::max(result, 0LL));
}

// ---- Drawing ----------------------------------------------------------------------

void ImageFont::DrawString(Graphics* g, int x, int y, const std::u16string& text, const Color& color,
                           const Rect& clip)
{
    DrawStringEx(g, x, y, text, color, clip, nullptr, nullptr);
}

void ImageFont::DrawStringFloat(Graphics* g, float x, float y, const std::u16string& text, const Color& color,
                                const Rect& clip)
{
    DrawStringExFloat(g, x, y, text, color, clip, nullptr, nullptr);
}

void ImageFont::DrawStringEx(Graphics* g, int x, int y, const std::u16string& text, const Color& color,
                             const Rect& /*clip*/, std::vector<Rect>* drawnRects, int* width)
{
    DrawQueued<int>(g, x, y, text, color, drawnRects, width);
}

void ImageFont::DrawStringExFloat(Graphics* g, float x, float y, const std::u16string& text, const Color& color,
                                  const Rect& /*clip*/, std::vector<Rect>* drawnRects, int* width)
{
    DrawQueued<float>(g, x, y, text, color, drawnRects, width);
}

template <typename Pen>
void ImageFont::DrawQueued(Graphics* g, Pen x, Pen y, const std::u16string& text, const Color& color,
                           std::vector<Rect>* drawnRects, int* width)
{
    constexpr bool kFloat = std::is_same_v<Pen, float>;
    GlyphDrawState& state = DrawState();
    // Held until return, through the final flush.
    ScopedSectionLock lock(state.lock);
    state.Reset();
    // Cleared even when nothing is drawn below.
    if (drawnRects) drawnRects->clear();

    if (!mData->IsInitialised() || g == nullptr) {
        if (width) *width = 0;
        return;
    }
    EnsurePrepared();
    // Tint and colour are saved because each record sets its own colour and tinting is forced on;
    // both are restored at the end.
    const bool tint = g->GetTintImages();
    const Color oldColor = g->GetColor();
    g->SetTintImages(true);  // glyphs take the colour of their record

    // The pen runs in whole pixels from x; a float x keeps its fraction for
    // every glyph of the string, not only the first.
    long long pen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t ch = mData->MapChar(text[i]);
        // Spacing and kerning go on this glyph's advance, from its pair with the next character;
        // the last character gets neither.
        const char16_t next = i + 1 < text.size() ? mData->MapChar(text[i + 1]) : 0;
        long long newPen = pen;
        for (const ActiveFontLayer& active : mActiveLayers) {
            const FontLayer& layer = *active.layer;
            const CharData* found = layer.Find(ch);
            const CharData& data = found ? *found : kNoChar;
            const double f = LayerFactor(layer);
            const int kerning = next != 0 ? data.Kerning(next) : 0;

            long long offsetX = 0;  // from the pen
            long long offsetY = 0;  // from y
            long long advance = 0;
            long long kerningPart = 0;
            // At factor 1 the offsets are exact integer sums, with no rounding.
            if (f == 1.0) {
                offsetX = static_cast<long long>(data.offsetX) + layer.offsetX;
                // y is the baseline: with ascent 12 and zero offsets the glyph's top sits 12
                // pixels above y.
                offsetY = static_cast<long long>(data.offsetY) + layer.offsetY - layer.ascent;
                advance = data.width;
                if (next != 0) kerningPart = static_cast<long long>(layer.spacing) + kerning;
            } else {
                offsetX = TruncToInt(f * (static_cast<double>(data.offsetX) + layer.offsetX));
                // The same top offset as above, scaled as one sum and then negated.
                offsetY = -static_cast<long long>(
                    TruncToInt(f * (static_cast<double>(layer.ascent) - data.offsetY - layer.offsetY)));
                advance = TruncToInt(f * data.width);
                if (next != 0) kerningPart = TruncToInt(f * (static_cast<double>(layer.spacing) + kerning));
            }

            // A full pool is drawn out and used again, so a long string is
            // drawn whole; order holds within each pool's worth of glyphs.
            if (state.used == kGlyphPoolSize) DrawBuckets<Pen>(state, g);

            // Slots are reused after each flush, so a record lives only until its bucket is drawn.
            GlyphDrawRecord& record = state.pool[static_cast<std::size_t>(state.used++)];
            record.image = active.image;
            if constexpr (kFloat) {
                record.x = x + static_cast<float>(pen + offsetX);
                record.y = y + static_cast<float>(offsetY);
            } else {
                // The int pen clamps the final position into the int range.
                record.x = static_cast<float>(ClampToInt(x + pen + offsetX));
                record.y = static_cast<float>(ClampToInt(y + offsetY));
            }
            record.source = active.Glyph(ch);
            record.drawMode = layer.drawMode;
            record.color = LayerColor(layer, color);
            record.next = nullptr;
            // Glyph order plus layer base order, clamped to -128..127 and shifted to bucket
            // 0..255: order -3 goes to bucket 125, order 500 to bucket 255.
            const int order = ClampToInt(static_cast<long long>(data.order) + layer.baseOrder);
            const std::size_t bucket = static_cast<std::size_t>(std::clamp(order, -128, 127) + 128);
            // Appending at the tail keeps queueing order within a bucket.
            if (state.tails[bucket])
                state.tails[bucket]->next = &record;
            else
                state.heads[bucket] = &record;
            state.tails[bucket] = &record;

            // One rectangle per glyph per layer, at the record's position with the source size,
            // which for a scaled layer is already the scaled size.
            if (drawnRects) {
                if constexpr (kFloat)
                    drawnRects->push_back(Rect(TruncToInt(record.x), TruncToInt(record.y), record.source.width,
                                               record.source.height));
                else
                    drawnRects->push_back(Rect(ClampToInt(x + pen + offsetX), ClampToInt(y + offsetY),
                                               record.source.width, record.source.height));
            }
            // The pen moves by the furthest-reaching layer, as in CharWidthKerned.
            newPen = std::max(newPen, pen + advance + kerningPart);
        }
        pen = newPen;
    }
    // The width reported is the final pen, clamped to int.
    if (width) *width = ClampToInt(pen);

    // Draws whatever the last pool's worth left queued.
    DrawBuckets<Pen>(state, g);
    g->SetColor(oldColor);
    g->SetTintImages(tint);
}

}  // namespace Vorn
