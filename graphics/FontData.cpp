/*
 * Builds a font's data either from a descriptor file or from an image plus a widths file, and
 * holds the process-wide hooks for error reporting and image loading. Load runs the descriptor
 * through the parser, whose HandleCommand looks each command up by name in a table, checks its
 * element count and calls a handler. Handlers read their arguments through the Arg helpers, which
 * add a bad-parameter error only when the conversion did not report its own. Layers are kept in
 * creation order and by upper-cased name, and each stores per-character data in 256-entry pages
 * that are made on first write, with kerning rows made the same way. A data can be filled only
 * once, by either route.
 */
#include "graphics/FontData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <mutex>
#include <utility>

#include "util/StringUtils.h"
#include "graphics/FileBytes.h"
#include "graphics/MemoryImage.h"
#include "resources/ImageLib.h"

namespace Vorn {

namespace {

// Texts handed to Error; each becomes the middle of the message built there, after the path
// prefix.
constexpr char16_t kUnknownCommand[] = u"Unknown Command";
constexpr char16_t kBadCount[] = u"Invalid Number of Parameters";
constexpr char16_t kBadParameter[] = u"Invalid Paramater Type";
constexpr char16_t kSizeMismatch[] = u"List Size Mismatch";
constexpr char16_t kUndefinedLayer[] = u"Undefined Layer";
constexpr char16_t kLayerExists[] = u"Layer Already Exists";
constexpr char16_t kImageLoadFailed[] = u"Failed to Load Image";
constexpr char16_t kNoLayerImage[] = u"Layer image not set";
constexpr char16_t kRectOutOfBounds[] = u"Image rectangle out of bounds";

// Texts shown in an error message are cut to this many characters each.
constexpr std::size_t kMaxShownChars = 255;

// Guards both hook slots; readers copy a hook under the lock and call the copy after releasing it,
// so a hook that sets a hook does not block on this mutex.
std::mutex gHookMutex;

// Used when no sink is set: the message goes to standard error with a newline.
void DefaultErrorSink(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
}

// Function-local statics, so a slot exists on first use whatever the order of static
// initialisation. An empty function in a slot means the built-in behaviour applies.
FontErrorSink& ErrorSinkSlot()
{
    static FontErrorSink sink;
    return sink;
}

FontImageLoader& ImageLoaderSlot()
{
    static FontImageLoader loader;
    return loader;
}

std::u16string CutForMessage(const std::u16string& text)
{
    // Example: a 300-character text whose 255th character is a high surrogate comes back as its
    // first 254 characters.
    if (text.size() <= kMaxShownChars) return text;
    std::size_t n = kMaxShownChars;
    // Never leave half a surrogate pair at the end.
    if (text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    return text.substr(0, n);
}

const std::u16string& ValueText(const DataElement& e)
{
    // Callers check IsList first; the cast relies on every non-list element being a
    // SingleDataElementW.
    return static_cast<const SingleDataElementW&>(e).value;
}

bool SameNoCase(const std::u16string& a, const char16_t* b)
{
    // Both sides are upper-cased, so command names match in any case.
    return ToUpperWide(a) == ToUpperWide(b);
}

// A descriptor's colour value (0.0 .. 1.0) as a channel. The multiplier may
// brighten and the addend darken, so both keep their range, but no value may
// overflow the channel arithmetic; NaN counts as 0.
int ColorChannel(double value, int low, int high)
{
    // Example: 0.5 scales to 127.5 and becomes 127; as an addend, -2.0 scales to -510 and is held
    // at -255; as a multiplier, 3.0 gives 765.
    const double scaled = value * 255.0;
    // The negated test sends NaN to low as well as every value at or below it.
    if (!(scaled > low)) return low;
    if (scaled >= high) return high;
    return static_cast<int>(scaled);  // toward zero
}

// ---- Widths file scanning (whitespace-separated items, C locale) --------

struct WidthsScanner {
    // Borrows the text, so a scanner must not outlive the string it reads.
    const std::string& text;
    std::size_t pos = 0;

    static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

    void SkipSpaces()
    {
        while (pos < text.size() && IsSpace(text[pos])) ++pos;
    }

    // An optional sign and decimal digits; values past the int range are
    // held at its ends.
    bool ReadInt(int& out)
    {
        SkipSpaces();
        // Works on a copy of the position, so a failed read moves pos only past the skipped
        // spaces, never into a sign.
        std::size_t p = pos;
        bool negative = false;
        if (p < text.size() && (text[p] == '-' || text[p] == '+')) negative = text[p++] == '-';
        // A sign with no digit after it is no number.
        if (p >= text.size() || text[p] < '0' || text[p] > '9') return false;
        long long value = 0;
        while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
            // The cap keeps value * 10 from overflowing long long on long digit runs; the clamp
            // below then holds the result in int. Example: 99999999999 stays under the cap and
            // becomes 2147483647, and with a minus sign becomes the int minimum.
            value = std::min<long long>(value * 10 + (text[p] - '0'), 1LL << 40);
            ++p;
        }
        if (negative) value = -value;
        out = static_cast<int>(std::clamp<long long>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
        pos = p;
        return true;
    }

    bool ReadChar(unsigned char& out)
    {
        SkipSpaces();
        if (pos >= text.size()) return false;
        // Takes one byte whatever it is, digits and signs included, so an item such as 7 followed
        // by 9 names character 7 with width 9; only codes 0 to 255 can be named.
        out = static_cast<unsigned char>(text[pos++]);
        return true;
    }
};

}  // namespace

// ---- Hooks ----------------------------------------------------------------

void SetFontErrorSink(FontErrorSink sink)
{
    std::lock_guard<std::mutex> lock(gHookMutex);
    // Applies to every FontData in the process; an empty function brings back the default message
    // to standard error.
    ErrorSinkSlot() = std::move(sink);
}

void SetFontImageLoader(FontImageLoader loader)
{
    std::lock_guard<std::mutex> lock(gHookMutex);
    ImageLoaderSlot() = std::move(loader);
}

std::unique_ptr<MemoryImage> LoadFontImageFile(const std::string& path, ImageServices* app)
{
    std::unique_ptr<ImageLib::Image> file = ImageLib::LoadImageFile(path, true);
    // A file that yields no image or no pixel bits gives null, which CmdLayerSetImage reports as a
    // failed load.
    if (!file || file->GetBits() == nullptr) return nullptr;
    auto image = std::make_unique<MemoryImage>(app);
    image->SetPixels(file->GetBits(), file->GetWidth(), file->GetHeight(), true);
    image->mPath = path;
    return image;
}

// ---- CharData -------------------------------------------------------------

CharData::CharData(const CharData& other)
    : imageRect(other.imageRect),
      offsetX(other.offsetX),
      offsetY(other.offsetY),
      width(other.width),
      order(other.order)
{
    // Deep copy: the kerning table and each present row are duplicated and absent rows stay
    // absent, so two copies never share kerning storage.
    if (other.mKerning) {
        mKerning = std::make_unique<KerningTable>();
        for (std::size_t i = 0; i < 256; ++i)
            if ((*other.mKerning)[i]) (*mKerning)[i] = std::make_unique<KerningRow>(*(*other.mKerning)[i]);
    }
}

CharData& CharData::operator=(const CharData& other)
{
    if (this != &other) {
        // The whole copy is built before anything in this object changes.
        CharData copy(other);
        *this = std::move(copy);
    }
    return *this;
}

std::int8_t CharData::Kerning(char16_t following) const
{
    if (!mKerning) return 0;
    // The high byte of the following character picks a row and the low byte the entry: U+0141
    // reads row 1, entry 0x41. A missing table or row means 0.
    const auto& row = (*mKerning)[following >> 8];
    return row ? (*row)[following & 255] : 0;
}

void CharData::SetKerning(char16_t following, std::int8_t value)
{
    // Table and row are made on first use, so only characters that have kerning pay for it.
    if (!mKerning) mKerning = std::make_unique<KerningTable>();
    auto& row = (*mKerning)[following >> 8];
    if (!row) row = std::make_unique<KerningRow>();  // value-initialised: zero-filled
    (*row)[following & 255] = value;
}

// ---- FontLayer ------------------------------------------------------------

FontLayer::FontLayer(const FontLayer& other)
    : owner(other.owner),
      requiredTags(other.requiredTags),
      excludedTags(other.excludedTags),
      colorMult(other.colorMult),
      colorAdd(other.colorAdd),
      image(other.image),
      drawMode(other.drawMode),
      offsetX(other.offsetX),
      offsetY(other.offsetY),
      spacing(other.spacing),
      minPointSize(other.minPointSize),
      maxPointSize(other.maxPointSize),
      pointSize(other.pointSize),
      ascent(other.ascent),
      ascentPadding(other.ascentPadding),
      height(other.height),
      lineSpacingOffset(other.lineSpacingOffset),
      baseOrder(other.baseOrder)
{
    // Pages are copied deeply; owner and image are copied as pointers, so the copy shares the
    // owning data and the image.
    for (std::size_t p = 0; p < 256; ++p)
        if (other.mPages[p]) mPages[p] = std::make_unique<CharPage>(*other.mPages[p]);
}

const CharData* FontLayer::Find(char16_t c) const
{
    const CharPage* page = mPages[c >> 8].get();
    // Only looks: null when the character's page was never made; a character never set on a made
    // page keeps its default values.
    return page ? &(*page)[c & 255] : nullptr;
}

CharData& FontLayer::Char(char16_t c)
{
    auto& page = mPages[c >> 8];
    // Writing one character makes its whole 256-entry page.
    if (!page) page = std::make_unique<CharPage>();
    return (*page)[c & 255];
}

// ---- FontData -------------------------------------------------------------

FontData::FontData()
{
    // The map starts as identity over codes 0 to 255; SetCharMap and the widths loader only
    // redirect entries.
    for (std::size_t i = 0; i < 256; ++i) mCharMap[i] = static_cast<std::uint8_t>(i);
}

FontData::~FontData() = default;

void FontData::Release()
{
    // fetch_sub returns the old count, so the call that takes it from 1 to 0 deletes; the data
    // must therefore live on the heap.
    if (mRefCount.fetch_sub(1) == 1) delete this;
}

bool FontData::Load(const std::string& path, ImageServices* app)
{
    // A data is filled once: a second run would stack layers and names on
    // whatever the first one left, even when that one failed.
    if (mInitialised || mFilled) return false;
    mFilled = true;
    // A non-null app is what turns on reporting in Error; with null, errors are only counted and
    // stored.
    mApp = app;
    ClearCommandText();
    mErrorPrefix = "Font Descriptor Error in " + path + "\r\n";
    // The descriptor's folder later anchors the relative image paths of LayerSetImage.
    mPath = path;
    mInitialised = LoadFile(path);
    return mInitialised;
}

bool FontData::LoadImageAndWidths(Image* image, const std::string& widthsPath)
{
    // None of the failures in this method produce an error text. A filled data, a null image or an
    // unreadable widths file fail before anything changes.
    if (mInitialised || mFilled || image == nullptr) return false;

    std::string bytes;
    if (!ReadFileBytes(widthsPath, bytes)) return false;

    // Built aside and added only when the whole file was good.
    auto layer = std::make_unique<FontLayer>(this);
    layer->image = image;
    layer->height = image->mHeight;
    // Height and a provisional ascent come from the image's height; the file's second number then
    // replaces the ascent.
    layer->ascent = image->mHeight;

    WidthsScanner scan{bytes};
    int spaceWidth = 0;
    int ascent = 0;
    // The file opens with the space width and the ascent; the space gets a width but no image
    // rectangle.
    if (!scan.ReadInt(spaceWidth) || !scan.ReadInt(ascent) || spaceWidth < 0) return false;
    layer->Char(u' ').width = spaceWidth;
    layer->ascent = ascent;

    // Glyphs sit side by side from x 0 in file order, each as tall as the image. Example: A 5 then
    // B 7 gives A at x 0 to 4 and B at x 5 to 11.
    long long x = 0;
    unsigned char c = 0;
    int width = 0;
    // Reading stops at the first character not followed by a number, and the rest of the file is
    // ignored.
    while (scan.ReadChar(c) && scan.ReadInt(width)) {
        // A negative width would run the glyph rectangles backwards over the image.
        if (width < 0 || x + width > std::numeric_limits<int>::max()) return false;
        // A character listed twice keeps its last rectangle, while x still skips the image space
        // of the earlier one.
        CharData& data = layer->Char(c);
        data.imageRect = Rect(static_cast<int>(x), 0, width, image->mHeight);
        data.width = width;
        x += width;
    }

    // Page 0 exists here because the space character was written above.
    const CharPage& page = *layer->Page(0);
    // A letter without width borrows the other case when that one has a width: with only a listed,
    // A maps to a. Both loops read the page, not the map, so mappings never chain.
    for (char16_t upper = u'A'; upper <= u'Z'; ++upper) {
        const char16_t lower = static_cast<char16_t>(upper + 32);
        if (page[upper].width == 0 && page[lower].width != 0) mCharMap[upper] = static_cast<std::uint8_t>(lower);
    }
    for (char16_t lower = u'a'; lower <= u'z'; ++lower) {
        const char16_t upper = static_cast<char16_t>(lower - 32);
        if (page[lower].width == 0 && page[upper].width != 0) mCharMap[lower] = static_cast<std::uint8_t>(upper);
    }

    // The single layer takes the empty name, which upper-casing leaves unchanged, so FindLayer
    // with an empty name finds it.
    mLayerNames[u""] = layer.get();
    mLayers.push_back(std::move(layer));
    // The data's path becomes the widths file's path, not the image's.
    mPath = widthsPath;
    mFilled = true;
    mInitialised = true;
    return true;
}

bool FontData::Error(const std::u16string& text)
{
    // Every error is counted, silent ones included, because Converted compares counts to tell
    // whether a conversion reported itself.
    ++mErrorCount;
    DescParserW::Error(text);
    if (mApp == nullptr) return false;

    std::string message = mErrorPrefix + WideToNarrow(CutForMessage(text));
    if (CurrentLine() != 0) {
        message += " on Line ";
        message += FormatString("%d:", CurrentLine());
        message += "\r\n\r\n";
        message += WideToNarrow(CutForMessage(CommandText()));
    }
    FontErrorSink sink;
    {
        std::lock_guard<std::mutex> lock(gHookMutex);
        sink = ErrorSinkSlot();
    }
    if (sink)
        sink(message);
    else
        DefaultErrorSink(message);
    return false;
}

FontLayer* FontData::FindLayer(const std::u16string& name) const
{
    // Names are stored upper-cased, so lookups match in any case.
    const auto found = mLayerNames.find(ToUpperWide(name));
    return found == mLayerNames.end() ? nullptr : found->second;
}

FontLayer* FontData::FindLayerArg(const DataElement& argument)
{
    // A list gives null without an error text, leaving the report to ArgLayer. An unknown name
    // reports Undefined Layer here, after which ArgLayer adds its bad-parameter error as well.
    if (argument.IsList()) return nullptr;
    FontLayer* layer = FindLayer(ValueText(argument));
    if (layer == nullptr) Error(kUndefinedLayer);
    return layer;
}

// ---- Command interpretation ---------------------------------------------

const FontData::CommandEntry FontData::kCommands[] = {
    {u"Define", 3, &FontData::CmdDefine},
    {u"CreateHorzSpanRectList", 4, &FontData::CmdCreateHorzSpanRectList},
    {u"SetDefaultPointSize", 2, &FontData::CmdSetDefaultPointSize},
    {u"SetCharMap", 3, &FontData::CmdSetCharMap},
    {u"CreateLayer", 2, &FontData::CmdCreateLayer},
    {u"CreateLayerFrom", 3, &FontData::CmdCreateLayerFrom},
    {u"LayerRequireTags", 3, &FontData::CmdLayerRequireTags},
    {u"LayerExcludeTags", 3, &FontData::CmdLayerExcludeTags},
    {u"LayerPointRange", 4, &FontData::CmdLayerPointRange},
    {u"LayerSetPointSize", 3, &FontData::CmdLayerSetPointSize},
    {u"LayerSetImage", 3, &FontData::CmdLayerSetImage},
    {u"LayerSetDrawMode", 3, &FontData::CmdLayerSetDrawMode},
    {u"LayerSetColorMult", 3, &FontData::CmdLayerSetColorMult},
    {u"LayerSetColorAdd", 3, &FontData::CmdLayerSetColorAdd},
    {u"LayerSetAscent", 3, &FontData::CmdLayerSetAscent},
    {u"LayerSetAscentPadding", 3, &FontData::CmdLayerSetAscentPadding},
    {u"LayerSetLineSpacingOffset", 3, &FontData::CmdLayerSetLineSpacingOffset},
    {u"LayerSetOffset", 3, &FontData::CmdLayerSetOffset},
    {u"LayerSetCharWidths", 4, &FontData::CmdLayerSetCharWidths},
    {u"LayerSetSpacing", 3, &FontData::CmdLayerSetSpacing},
    {u"LayerSetImageMap", 4, &FontData::CmdLayerSetImageMap},
    {u"LayerSetCharOffsets", 4, &FontData::CmdLayerSetCharOffsets},
    {u"LayerSetKerningPairs", 4, &FontData::CmdLayerSetKerningPairs},
    {u"LayerSetBaseOrder", 3, &FontData::CmdLayerSetBaseOrder},
    {u"LayerSetCharOrders", 4, &FontData::CmdLayerSetCharOrders},
};

bool FontData::HandleCommand(ListDataElement& command)
{
    // An empty command, or one led by a list, is reported as unknown.
    if (command.Empty() || command.At(0).IsList()) return Error(kUnknownCommand);
    const std::u16string& name = ValueText(command.At(0));
    for (const CommandEntry& entry : kCommands) {
        if (!SameNoCase(name, entry.name)) continue;
        // Each table count includes the command name: Define takes three elements, the name and
        // two arguments. The first matching entry decides, so a known name with the wrong count
        // fails without trying other entries.
        if (command.Size() != entry.count) return Error(kBadCount);
        return (this->*entry.handler)(command);
    }
    return Error(kUnknownCommand);
}

bool FontData::BadParameter()
{
    return Error(kBadParameter);
}

bool FontData::ArgName(const DataElement& e, std::u16string& out)
{
    if (e.IsList()) return BadParameter();
    // Names are taken as written, with no define lookup and no unquoting, so a quoted name keeps
    // its quotes.
    out = ToUpperWide(ValueText(e));
    return true;
}

bool FontData::ArgLayer(const DataElement& e, FontLayer*& out)
{
    out = FindLayerArg(e);
    return out != nullptr || BadParameter();
}

bool FontData::ArgInt(const DataElement& e, int& out)
{
    // Integers take the text as written: no define lookup, no unquoting.
    if (e.IsList() || !WideTextToInt(ValueText(e), out)) return BadParameter();
    return true;
}

// The conversions below report a name that is no define themselves; only a
// failure without a text of its own becomes "Invalid Paramater Type".
template <typename Conversion>
bool FontData::Converted(Conversion&& conversion)
{
    const int before = mErrorCount;
    // Example: an unknown define name inside DataToString reports its dereference error and raises
    // the count, so nothing is added; a list passed where a text is wanted fails silently there
    // and becomes the bad-parameter error.
    if (conversion()) return true;
    return mErrorCount != before ? false : BadParameter();
}

bool FontData::ArgText(const DataElement& e, std::u16string& out)
{
    return Converted([&] { return DataToString(e, out); });
}

bool FontData::ArgTexts(const DataElement& e, std::vector<std::u16string>& out)
{
    return Converted([&] { return DataToStringVector(e, out); });
}

bool FontData::ArgInts(const DataElement& e, std::vector<int>& out)
{
    return Converted([&] { return DataToIntVector(e, out); });
}

bool FontData::ArgDoubles(const DataElement& e, std::vector<double>& out)
{
    return Converted([&] { return DataToDoubleVector(e, out); });
}

bool FontData::ArgList(const DataElement& e, ListDataElement& out)
{
    return Converted([&] { return DataToList(e, out); });
}

void FontData::AddNamedLayer(const std::u16string& name, std::unique_ptr<FontLayer> layer)
{
    // A second layer under a taken name could never be addressed, yet it
    // would still be drawn: it is not added.
    if (mLayerNames.count(name) != 0) {
        // Reporting does not stop the file, and the unused layer is freed when this returns.
        Error(kLayerExists);
        return;
    }
    // The name map holds raw pointers into mLayers; the unique_ptrs keep each layer at one address
    // while the vector grows.
    mLayerNames[name] = layer.get();
    mLayers.push_back(std::move(layer));
}

bool FontData::CmdDefine(const ListDataElement& c)
{
    std::u16string name;
    if (!ArgName(c.At(1), name)) return false;
    // A name that reads as a literal, starting with a digit, sign or quote, is refused.
    if (IsLiteralValue(name)) return BadParameter();

    // The new value is made before the old one goes, so a failing Define
    // leaves the define as it was.
    std::unique_ptr<DataElement> value;
    const DataElement& source = c.At(2);
    if (source.IsList()) {
        auto list = std::make_unique<ListDataElement>();
        if (!DerefList(static_cast<const ListDataElement&>(source), *list)) return false;
        value = std::move(list);
    } else if (const DataElement* define = FindDefine(ValueText(source))) {
        value = define->Duplicate();
    } else {
        value = std::make_unique<SingleDataElementW>(ValueText(source));
    }
    RemoveDefine(name);
    SetDefine(name, std::move(value));
    return true;
}

// Cuts a horizontal strip into side-by-side rectangles, stored as a list define of four-number
// lists. Example: rect (10, 0, 99, 16) with widths (4, 6) gives (10, 0, 4, 16) and (14, 0, 6, 16);
// the rect's third number is not used.
bool FontData::CmdCreateHorzSpanRectList(const ListDataElement& c)
{
    std::u16string name;
    std::vector<int> rect;
    std::vector<int> widths;
    if (!ArgName(c.At(1), name) || !ArgInts(c.At(2), rect) || !ArgInts(c.At(3), widths)) return false;
    if (rect.size() != 4) return BadParameter();

    auto list = std::make_unique<ListDataElement>();
    long long x = rect[0];
    for (int width : widths) {
        // x runs in long long and is checked before each rectangle uses it, so a run past the int
        // range fails instead of wrapping.
        if (x < std::numeric_limits<int>::min() || x > std::numeric_limits<int>::max()) return BadParameter();
        auto item = std::make_unique<ListDataElement>();
        for (long long v : {x, static_cast<long long>(rect[1]), static_cast<long long>(width),
                            static_cast<long long>(rect[3])})
            item->Append(std::make_unique<SingleDataElementW>(NarrowToWide(FormatString("%lld", v))));
        list->Append(std::move(item));
        x += width;
    }
    // Replaces any earlier define of that name.
    SetDefine(name, std::move(list));
    return true;
}

bool FontData::CmdSetDefaultPointSize(const ListDataElement& c)
{
    int size = 0;
    if (!ArgInt(c.At(1), size)) return false;
    if (size < 0) return BadParameter();  // a point size scales glyph images: never negative
    mDefaultPointSize = size;
    return true;
}

bool FontData::CmdSetCharMap(const ListDataElement& c)
{
    std::vector<std::u16string> from;
    std::vector<std::u16string> to;
    if (!ArgTexts(c.At(1), from) || !ArgTexts(c.At(2), to)) return false;
    // Both lists are checked in full before any entry changes.
    if (from.size() != to.size()) return Error(kSizeMismatch);
    for (std::size_t i = 0; i < from.size(); ++i)
        if (from[i].size() != 1 || to[i].size() != 1) return BadParameter();
    for (std::size_t i = 0; i < from.size(); ++i)
        mCharMap[from[i][0] & 255] = static_cast<std::uint8_t>(to[i][0] & 255);
    return true;
}

bool FontData::CmdCreateLayer(const ListDataElement& c)
{
    std::u16string name;
    if (!ArgName(c.At(1), name)) return false;
    // ArgName has upper-cased the name, matching the keys FindLayer searches.
    AddNamedLayer(name, std::make_unique<FontLayer>(this));
    return true;  // a taken name is reported, and the file goes on
}

bool FontData::CmdCreateLayerFrom(const ListDataElement& c)
{
    std::u16string name;
    FontLayer* source = nullptr;
    if (!ArgName(c.At(1), name) || !ArgLayer(c.At(2), source)) return false;
    // The new layer copies the source as it is now, characters, kerning, tags and image pointer,
    // so later changes to the source do not reach it.
    AddNamedLayer(name, std::make_unique<FontLayer>(*source));
    return true;
}

bool FontData::LayerTagsCommand(const ListDataElement& c, std::vector<std::u16string> FontLayer::*field)
{
    FontLayer* layer = nullptr;
    std::vector<std::u16string> tags;
    if (!ArgLayer(c.At(1), layer) || !ArgTexts(c.At(2), tags)) return false;
    // Tags are appended upper-cased, so repeated commands add to the list and duplicates are kept.
    for (const std::u16string& tag : tags) (layer->*field).push_back(ToUpperWide(tag));
    return true;
}

bool FontData::CmdLayerRequireTags(const ListDataElement& c)
{
    return LayerTagsCommand(c, &FontLayer::requiredTags);
}

bool FontData::CmdLayerExcludeTags(const ListDataElement& c)
{
    return LayerTagsCommand(c, &FontLayer::excludedTags);
}

bool FontData::CmdLayerPointRange(const ListDataElement& c)
{
    FontLayer* layer = nullptr;
    int low = 0;
    int high = 0;
    if (!ArgLayer(c.At(1), layer) || !ArgInt(c.At(2), low) || !ArgInt(c.At(3), high)) return false;
    layer->minPointSize = low;
    layer->maxPointSize = high;
    return true;
}

bool FontData::CmdLayerSetPointSize(const ListDataElement& c)
{
    FontLayer* layer = nullptr;
    int size = 0;
    if (!ArgLayer(c.At(1), layer) || !ArgInt(c.At(2), size)) return false;
    if (size < 0) return BadParameter();  // it divides the font's size when glyphs are scaled
    layer->pointSize = size;
    return true;
}

bool FontData::CmdLayerSetImage(const ListDataElement& c)
{
    FontLayer* layer = nullptr;
    std::u16string name;
    if (!ArgLayer(c.At(1), layer) || !ArgText(c.At(2), name)) return false;

    // A relative image path is resolved against the folder of the descriptor file.
    const std::string path = ResolveRelativePath(WideToNarrow(name), FolderOfPath(mPath));
    // Each resolved path is loaded once per data; layers naming the same file share one cached
    // image.
    auto cached = mImageCache.find(path);
    if (cached == mImageCache.end()) {
        FontImageLoader loader;
        {
            std::lock_guard<std::mutex> lock(gHookMutex);
            loader = ImageLoaderSlot();
        }
        // A loader set through SetFontImageLoader takes the place of the built-in file loading.
        std::unique_ptr<MemoryImage> image = loader ? loader(path, mApp) : LoadFontImageFile(path, mApp);
        if (!image) {
            // The failing path is kept on the data, and the layer keeps its previous image.
            mFailedImage = path;
            return Error(kImageLoadFailed);
        }
        image->ConvertToPalette();  // many colours simply keep the 32-bit form
        cached = mImageCache.emplace(path, std::move(image)).first;
    }
    // The cache keeps ownership; the layer's raw pointer is good as long as this data lives.
    layer->image = cached->second.get();
    return true;
}

bool FontData::CmdLayerSetDrawMode(const ListDataElement& c)
{
    FontLayer* layer = nullptr;
    int mode = 0;
    if (!ArgLayer(c.At(1), layer) || !ArgInt(c.At(2), mode)) return false;
    // Only the two DrawMode values, 0 for normal and 1 for additive, are accepted from a
    // descriptor.
    if (mode != 0 && mode != 1) return BadParameter();
    layer->drawMode = mode;
    return true;
}

bool FontData::LayerColorCommand(const ListDataElement& c, Color FontLayer::*field)
{
    FontLayer* layer = nullptr;
    std::vector<double> values;
    if (!ArgLayer(c.At(1), layer) || !ArgDoubles(c.At(2), values)) return false;
    // Exactly four values, passed to Color in the order they were written.
    if (values.size() != 4) return BadParameter();
    // A multiplier is never negative; an addend may darken, by at most a
    // whole channel. Drawing clamps the result to 0..255 in any case.
    const bool mult = field == &FontLayer::colorMult;
    const int low = mult ? 0 : -255;
    const int high = mult ? 255 * 255 : 255;
    // Example: multiplier (1, 1, 1, 0.5) gives channels 255, 255, 255 and 127.
    layer->*field = Color(ColorChannel(values[0], low, high), ColorChannel(values[1], low, high),
                          ColorChannel(values[2], low, high), ColorChannel(values[3], low, high));
    return true;
}

bool FontData::CmdLayerSetColorMult(const ListDataElement& c)
{
    return LayerColorCommand(c, &FontLayer::colorMult);
}

bool FontData::CmdLayerSetColorAdd(const ListDataElement& c)
{
    return LayerColorCommand(c, &FontLayer::colorAdd);
}

bool FontData::LayerIntCommand(const ListDataElement& c, int FontLayer::*field)
{
    FontLayer* layer = nullptr;
    int value = 0;
    if (!ArgLayer(c.At(1), layer) || !ArgInt(c.At(2), value)) return false;
    // Shared by five commands; each passes the field it sets, and the value is stored as given.
    layer->*field = value;
    return true;
}

bool FontData::CmdLayerSetAscent(const ListDataElement& c)
{
    return LayerIntCommand(c, &FontLayer::ascent);
}

bool FontData::CmdLayerSetAscentPadding(const ListDataElement& c)
{
    return LayerIntCommand(c, &FontLayer::ascentPadding);
}

bool FontData::CmdLayerSetLineSpacingOffset(const ListDataElement& c)
{
    return LayerIntCommand(c, &FontLayer::lineSpacingOffset);
}

bool FontData::CmdLayerSetSpacing(const ListDataElement& c)
{
    return LayerIntCommand(c, &FontLayer::spacing);
}

bool FontData::CmdLayerSetBaseOrder(const ListDataElement& c)
{
    return LayerIntCommand(c, &FontLayer::baseOrder);
}

bool FontData::CmdLayerSetOffset(const ListDataElement& c)
{
    FontLayer* layer = nullptr;
    std::vector<int> offset;
    if (!ArgLayer(c.At(1), layer) || !ArgInts(c.At(2), offset)) return false;
    // Exactly two numbers: x, then y.
    if (offset.size() != 2) return BadParameter();
    layer->offsetX = offset[0];
    layer->offsetY = offset[1];
    return true;
}

// The parallel walks below check every element before they change anything:
// a failing command leaves the layer as it was.

bool FontData::LayerCharIntsCommand(const ListDataElement& c, int CharData::*field)
{
    FontLayer* layer = nullptr;
    std::vector<std::u16string> chars;
    std::vector<int> values;
    if (!ArgLayer(c.At(1), layer) || !ArgTexts(c.At(2), chars) || !ArgInts(c.At(3), values)) return false;
    // A character listed twice ends with its later value.
    if (chars.size() != values.size()) return Error(kSizeMismatch);
    for (const std::u16string& ch : chars)
        if (ch.size() != 1) return BadParameter();
    // Setting a value makes the character's page, so the character then exists in the layer even
    // when the value is 0.
    for (std::size_t i = 0; i < chars.size(); ++i) layer->Char(chars[i][0]).*field = values[i];
    return true;
}

bool FontData::CmdLayerSetCharWidths(const ListDataElement& c)
{
    return LayerCharIntsCommand(c, &CharData::width);
}

bool FontData::CmdLayerSetCharOrders(const ListDataElement& c)
{
    return LayerCharIntsCommand(c, &CharData::order);
}

bool FontData::CmdLayerSetImageMap(const ListDataElement& c)
{
    FontLayer* layer = nullptr;
    std::vector<std::u16string> chars;
    ListDataElement rects;
    if (!ArgLayer(c.At(1), layer) || !ArgTexts(c.At(2), chars) || !ArgList(c.At(3), rects)) return false;
    if (chars.size() != rects.Size()) return Error(kSizeMismatch);
    // An image must be set first, since every rectangle is checked against its bounds.
    if (layer->image == nullptr) return Error(kNoLayerImage);

    std::vector<std::pair<char16_t, Rect>> found;
    bool bad = false;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        std::vector<int> r;
        // A malformed entry only marks the command bad and the walk goes on, so an out-of-bounds
        // rectangle anywhere in the list is reported in preference to the bad-parameter error.
        if (chars[i].size() != 1 || !DataToIntVector(rects.At(i), r) || r.size() != 4) {
            bad = true;
            continue;
        }
        // A negative size is out of bounds too: it would later shrink the
        // scaled glyph image.
        const Rect rect(r[0], r[1], r[2], r[3]);
        if (!RectInsideImage(rect, *layer->image))
            return Error(kRectOutOfBounds);
        found.emplace_back(chars[i][0], rect);
    }
    if (bad) return BadParameter();

    for (const auto& [ch, rect] : found) layer->Char(ch).imageRect = rect;

    // Height is the largest image height plus vertical offset over every entry of every made page,
    // unset entries included with their default values. Example: a 16-tall glyph at offset -2 and
    // a 20-tall one at offset 0 give 20. Offsets set after this command do not change it.
    long long height = 0;
    bool any = false;
    for (int p = 0; p < 256; ++p) {
        const CharPage* page = layer->Page(p);
        if (!page) continue;
        for (const CharData& data : *page) {
            const long long h = static_cast<long long>(data.imageRect.height) + data.offsetY;
            height = any ? std::max(height, h) : h;
            any = true;
        }
    }
    // The sum is formed in long long, so it can exceed int; the clamp keeps it in range.
    layer->height = static_cast<int>(
        std::clamp<long long>(height, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    return true;
}

bool FontData::CmdLayerSetCharOffsets(const ListDataElement& c)
{
    FontLayer* layer = nullptr;
    std::vector<std::u16string> chars;
    ListDataElement offsets;
    if (!ArgLayer(c.At(1), layer) || !ArgTexts(c.At(2), chars) || !ArgList(c.At(3), offsets)) return false;
    if (chars.size() != offsets.Size()) return Error(kSizeMismatch);

    std::vector<std::pair<char16_t, std::vector<int>>> found;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        std::vector<int> o;
        // Any malformed entry fails at once, before any character changes.
        if (chars[i].size() != 1 || !DataToIntVector(offsets.At(i), o) || o.size() != 2) return BadParameter();
        found.emplace_back(chars[i][0], std::move(o));
    }
    for (const auto& [ch, o] : found) {
        CharData& data = layer->Char(ch);
        data.offsetX = o[0];
        data.offsetY = o[1];
    }
    return true;
}

bool FontData::CmdLayerSetKerningPairs(const ListDataElement& c)
{
    FontLayer* layer = nullptr;
    std::vector<std::u16string> pairs;
    std::vector<int> offsets;
    if (!ArgLayer(c.At(1), layer) || !ArgTexts(c.At(2), pairs) || !ArgInts(c.At(3), offsets)) return false;
    if (pairs.size() != offsets.size()) return Error(kSizeMismatch);
    // Each entry is two characters: the first character, then the one that follows it.
    for (const std::u16string& pair : pairs)
        if (pair.size() != 2) return BadParameter();
    // Every pair is stored, its first character's page made like any other
    // character's, so kerning may come before the glyphs it belongs to.
    // The offset keeps its low byte, read as a signed byte (200 is -56).
    for (std::size_t i = 0; i < pairs.size(); ++i)
        layer->Char(pairs[i][0]).SetKerning(pairs[i][1],
                                            static_cast<std::int8_t>(static_cast<std::uint8_t>(offsets[i] & 255)));
    return true;
}

}  // namespace Vorn
