/*
 * Reads an XML resource manifest into image, sound and font records, then loads, sets up, looks
 * up, counts and releases them by group. ReadManifestFile walks the root, ReadManifestBody walks
 * each Resources section and ReadGroupBody sends each element to its reader. Every reader starts
 * with ReadDefinition and ReadCommonAttributes, which give the record to its type's map as owner
 * and add a non-owning pointer to the current group's list; SetDefaults changes the path and id
 * prefixes for the elements after it. Loading runs StartGroupLoad and then LoadNextResource, one
 * resource per call, as LoadGroup does; image setups made off the main thread wait for
 * ApplyDeferredImageSetups. Every error goes through Fail, which keeps the first message and sets
 * mHasFailed, and that flag stops loading until it is cleared.
 */
#include "app/ResourceManager.h"

#include "app/VornAppBase.h"
#include "display/DDImage.h"
#include "graphics/Font.h"
#include "graphics/FontData.h"
#include "graphics/ImageFont.h"
#include "graphics/MemoryImage.h"
#include "graphics/SysFont.h"
#include "platform/Thread.h"
#include "resources/ImageLib.h"
#include "resources/XMLParser.h"
#include "sound/DSoundManager.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdint>

namespace Vorn {

namespace {

// The element's attributes while it is read (XMLAttributes) or as a
// resource keeps them (XMLAttributeBlock); null for a missing name.
template <class Attributes>
auto FindAttribute(const Attributes& attributes, std::u16string_view name)
{
    return attributes.Find(name);
}

// True whenever the name is present, even with an empty value; the image and font flags depend on
// this.
template <class Attributes>
bool HasAttribute(const Attributes& attributes, std::u16string_view name)
{
    return FindAttribute(attributes, name) != nullptr;
}

template <class Attributes>
std::string NarrowAttribute(const Attributes& attributes, std::u16string_view name)
{
    // A missing attribute and an empty one both give an empty string, so callers cannot tell them
    // apart.
    const auto* value = FindAttribute(attributes, name);
    return value ? WideToNarrow(*value) : std::string();
}

// Appends the text as UTF-8, as WideToNarrow would make it (ASCII, the
// usual case, without a string of its own).
void AppendNarrow(std::string& out, std::u16string_view text)
{
    // i stops at the first character of 0x80 or above; only that character and the ones after it
    // go through WideToNarrow, so a fully ASCII text is copied character by character.
    size_t i = 0;
    while (i < text.size() && text[i] < 0x80)
        ++i;
    out.reserve(out.size() + i);
    for (size_t k = 0; k < i; ++k)
        out.push_back(static_cast<char>(text[k]));
    if (i < text.size())
        out += WideToNarrow(text.substr(i));
}

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

// Like the C library's wtoi: blanks, a sign, the leading digits; 0 when there
// are none. Values past the int range stop at its ends.
int LeadingInt(std::u16string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    // Only one sign is taken, so "--5" has no digits after it and gives 0.
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        negative = text[i++] == u'-';
    // The value is 64-bit and capped at INT_MAX + 1 after each digit, so any number of digits
    // fits; "-2147483648" negates to exactly INT_MIN, while "+2147483648" and "99999999999" clamp
    // to INT_MAX. "  -42px" gives -42 and "x7" gives 0.
    int64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = std::min<int64_t>(value * 10 + (text[i] - u'0'), int64_t{INT_MAX} + 1);
    if (negative)
        value = -value;
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

int IntAttribute(const XMLAttributeBlock& attributes, std::u16string_view name, int fallback)
{
    const std::u16string_view* value = FindAttribute(attributes, name);
    return value ? LeadingInt(*value) : fallback;
}

// Integers separated by commas, each read as LeadingInt does.
std::vector<int> IntList(std::u16string_view text)
{
    std::vector<int> values;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(u',', start);
        // Every piece yields a value and an empty piece yields 0: "3,,5" gives {3, 0, 5}, "2,"
        // gives {2, 0} and "" gives {0}.
        values.push_back(LeadingInt(text.substr(start, comma == std::u16string_view::npos ? text.npos : comma - start)));
        if (comma == std::u16string_view::npos)
            return values;
        start = comma + 1;
    }
}

// Like "%x": blanks, an optional "0x", hexadecimal digits; the fallback when
// there are none.
uint32_t HexValue(const std::u16string_view* value, uint32_t fallback)
{
    if (!value)
        return fallback;
    std::u16string_view text = *value;
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    // The prefix is skipped only when both of its characters are there; "0x" alone has no digits
    // after it and gives the fallback, while "0" alone reads as 0.
    if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X'))
        i += 2;
    uint32_t result = 0;
    bool any = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i];
        uint32_t digit = 0;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            break;
        // Bits shifted past 32 are dropped, so of a longer run only the last eight digits remain.
        result = result << 4 | digit;
        any = true;
    }
    return any ? result : fallback;
}

// Like "%lf", in the C locale; false (value untouched) when no number starts
// the text.
bool ReadDouble(std::u16string_view text, double& value)
{
    std::string narrow;
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    // std::from_chars takes a '-' but not a '+', so a '+' is skipped here: "+2.5" reads as 2.5.
    if (i < text.size() && text[i] == u'+')
        ++i;
    // Copying stops at the first non-ASCII character; from_chars then reads the longest number at
    // the start of the copy, so "0.75x" gives 0.75.
    for (; i < text.size() && text[i] < 0x80; ++i)
        narrow.push_back(static_cast<char>(text[i]));
    double parsed = 0;
    const auto result = std::from_chars(narrow.data(), narrow.data() + narrow.size(), parsed);
    if (result.ec != std::errc())
        return false;
    value = parsed;
    return true;
}

bool EqualsAsciiNoCase(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return false;
    // Only A to Z are folded; every other character must match exactly.
    auto fold = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    // rfind from position 0 can only match at the start, so this is a prefix test.
    return text.rfind(prefix, 0) == 0;
}

// Removes one trailing '/' or '\'.
std::string WithoutTrailingSeparator(std::u16string_view value)
{
    return StripTrailingSeparator(WideToNarrow(value));
}

}  // namespace

// ------------------------------------------------------------- resources

void ResourceManager::SoundRes::ReleaseData()
{
    // A sound id of -1 means no slot is held; resetting both fields makes a second call do
    // nothing.
    if (mSoundManager != nullptr && mSoundId != -1)
        mSoundManager->FreeSlot(mSoundId);
    mSoundId = -1;
    mSoundManager = nullptr;
}

ResourceManager::FontRes::FontRes() : BaseRes(ResType_Font) {}

ResourceManager::FontRes::~FontRes() = default;

void ResourceManager::FontRes::ReleaseData()
{
    // The font draws from the glyph image: it goes first.
    mFont.reset();
    mImage.reset();
}

// --------------------------------------------------------------- manager

ResourceManager::ResourceManager(VornAppBase* app) : mApp(app) {}

ResourceManager::~ResourceManager()
{
    // Only the loaded data is released here; the records themselves are owned by the maps and go
    // with them.
    for (ResMap* map : {&mImageMap, &mSoundMap, &mFontMap})
        for (auto& entry : *map)
            entry.second->ReleaseData();
}

bool ResourceManager::Fail(const std::string& text)
{
    // Only the first failure since the last clear is kept. The result is always false, so a reader
    // can end with return Fail(...).
    if (mHasFailed)
        return false;
    mHasFailed = true;
    mError = text;
    if (mXMLParser) {
        // A location is added only while a parser exists, that is, while a manifest is read;
        // failures during loading carry none.
        if (mXMLParser->LineNumber() > 0)
            mError += " on Line " + std::to_string(mXMLParser->LineNumber());
        if (!mXMLParser->FileName().empty())
            mError += " in File '" + mXMLParser->FileName() + "'";
    }
    return false;
}

bool ResourceManager::CheckDataPath(const std::string& path)
{
    // The empty path and a path that starts with a separator are outside from the start; after
    // that, depth counts the parts below the data folder.
    bool inside = !path.empty() && path[0] != '/' && path[0] != '\\';
    int depth = 0;
    size_t start = 0;
    // Looping while start <= size gives a path that ends in a separator one last empty part, which
    // is ignored. "a/../../b" gives a as 1, .. as 0 and .. as -1, and scanning stops there.
    while (inside && start <= path.size()) {
        // Scanned by hand: find_first_of looks each character up in the set.
        size_t end = start;
        while (end < path.size() && path[end] != '/' && path[end] != '\\')
            ++end;
        const std::string_view part(path.data() + start, end - start);
        // "." and the empty parts of "//" leave the depth unchanged.
        if (part == "..")
            inside = --depth >= 0;
        else if (!part.empty() && part != ".")
            ++depth;
        start = end + 1;
    }
    // Fail is called only when the path is outside.
    return inside || Fail("Path outside the data folder: " + path);
}

// ------------------------------------------------------- manifest reading

bool ResourceManager::ReadManifestFile(const std::string& fileName)
{
    // A new parser is made for each file; while it exists, Fail adds its line and file name to the
    // message.
    mXMLParser = std::make_unique<XMLParser>();
    if (!mXMLParser->OpenFile(fileName)) {
        mXMLParser.reset();  // no line or file to name
        Fail("Resource file not found: " + fileName);
        return false;
    }

    XMLItem item;
    bool hasRoot = false;
    // When the opened file's parser has already failed, the search is skipped and the root error
    // is recorded first; the parser's own error added below is then dropped, because Fail keeps
    // the first.
    if (!mXMLParser->HasFailed()) {
        for (;;) {
            // Every item before the first start tag is skipped.
            if (!mXMLParser->NextItem(item)) {
                // The end of the file is no parse error: the missing root
                // is reported below.
                if (mXMLParser->HasFailed())
                    Fail(WideToNarrow(mXMLParser->ErrorText()));
                break;
            }
            if (item.type == XMLItemType::Start) {
                hasRoot = true;
                break;
            }
        }
    }

    // The first start tag must be named exactly ResourceManifest.
    if (!hasRoot || item.value != u"ResourceManifest")
        Fail("Expecting ResourceManifest tag");
    else
        ReadManifestBody();

    // Reports an error the parser was left with after reading the body, unless a failure is
    // already recorded.
    if (mXMLParser->HasFailed())
        Fail(WideToNarrow(mXMLParser->ErrorText()));
    // The parser goes before returning, so failures during later loading add no location.
    mXMLParser.reset();
    return !mHasFailed;
}

// A file that ends before its elements are closed was cut short: that is
// an error, not a shorter manifest.
bool ResourceManager::FailCutShort()
{
    if (mXMLParser->HasFailed())
        return false;  // the parser's own error is reported
    return Fail("Unexpected End of File");
}

bool ResourceManager::ReadManifestBody()
{
    XMLItem item;
    bool rootClosed = false;
    // Each start tag here must be a Resources section. ReadGroupBody reads the section's own end
    // tag, so an End seen at this level belongs to the root.
    while (mXMLParser->NextItem(item)) {
        if (item.type == XMLItemType::Start) {
            if (item.value != u"Resources")
                return Fail("Invalid Section '" + WideToNarrow(item.value) + "'");
            mCurResGroup = NarrowAttribute(item.attributes, u"id");
            // ReadCommonAttributes appends every record of this section to this list; a second
            // section with the same id appends to the same list.
            mCurResGroupList = &mResGroupMap[mCurResGroup];
            if (mCurResGroup.empty())
                return Fail("No id specified.");
            if (!ReadGroupBody())
                return false;
        } else if (item.type == XMLItemType::Text) {
            return Fail("Element Not Expected '" + WideToNarrow(item.value) + "'");
        } else if (item.type == XMLItemType::End) {
            // Reading goes on after the root's end tag until the parser has no more items.
            rootClosed = true;  // the groups read their own end tags
        }
    }
    return rootClosed || FailCutShort();
}

bool ResourceManager::ReadGroupBody()
{
    XMLItem item;
    while (mXMLParser->NextItem(item)) {
        if (item.type == XMLItemType::Start) {
            // Each element must be followed directly by its own end tag: ExpectEndTag refuses
            // child elements or text inside one.
            bool read = false;
            if (item.value == u"Image")
                read = ReadImageElement(item);
            else if (item.value == u"Sound")
                read = ReadSoundElement(item);
            else if (item.value == u"Font")
                read = ReadFontElement(item);
            else if (item.value == u"SetDefaults")
                read = ReadSetDefaults(item);
            else
                return Fail("Invalid Section '" + WideToNarrow(item.value) + "'");
            if (!read || !ExpectEndTag())
                return false;
        } else if (item.type == XMLItemType::Text) {
            return Fail("Element Not Expected '" + WideToNarrow(item.value) + "'");
        } else if (item.type == XMLItemType::End) {
            // The section's end tag hands control back to ReadManifestBody.
            return true;
        }
    }
    return FailCutShort();
}

bool ResourceManager::ExpectEndTag()
{
    // One item is made on first use and reused for every end tag after that.
    if (!mEndTagItem)
        mEndTagItem = std::make_unique<XMLItem>();
    XMLItem& item = *mEndTagItem;
    if (!mXMLParser->NextItem(item) || item.type != XMLItemType::End)
        return Fail("Unexpected element found.");
    return true;
}

bool ResourceManager::ReadCommonAttributes(XMLItem& item, BaseRes* res, ResMap& map)
{
    // The flag is reset for each element, so ReadDefinition sees only a duplicate error from this
    // element.
    mHadAlreadyDefinedError = false;
    const std::u16string* path = FindAttribute(item.attributes, u"path");
    if (path == nullptr || path->empty())
        return Fail("No path specified.");

    // The resource keeps a copy: the item's room is reused for the next element.
    res->mXMLAttributes = XMLAttributeBlock(item.attributes);
    // A path starting with '!' is stored as written, without the default path and without the
    // data-folder check; exactly "!program" marks a resource that the program makes itself, and
    // loading skips it.
    if ((*path)[0] == u'!') {
        AppendNarrow(res->mPath, *path);
        res->mFromProgram = res->mPath == "!program";
    } else {
        // With a default path of "gfx/", the path "button.png" becomes "gfx/button.png" and is
        // then checked.
        res->mPath = mDefaultPath;
        AppendNarrow(res->mPath, *path);
        if (!CheckDataPath(res->mPath))
            return false;
    }

    // The id prefix is always added, before either the id attribute or, when there is none, the
    // base name that FileBaseName gives for the full path.
    res->mId = mDefaultIdPrefix;
    if (const std::u16string_view* id = FindAttribute(res->mXMLAttributes, u"id"))
        AppendNarrow(res->mId, *id);
    else
        res->mId += FileBaseName(res->mPath);
    res->mResGroup = mCurResGroup;

    // try_emplace never replaces an entry; on a duplicate the record is not entered and stays with
    // the caller.
    auto [at, inserted] = map.try_emplace(res->mId);
    if (!inserted) {
        mHadAlreadyDefinedError = true;
        return Fail("Resource already defined.");
    }
    // The map takes ownership only after the insertion succeeds; the group list holds a non-owning
    // pointer to the same record.
    at->second.reset(res);
    mCurResGroupList->push_back(res);
    return true;
}

// Each element reader runs this first: the new resource enters the map, or,
// when its id is taken and redefinition is allowed, the existing one takes
// the new path and attributes and is read into instead. Null when reading
// must stop.
template <class Res>
Res* ResourceManager::ReadDefinition(XMLItem& item, ResMap& map)
{
    // The new record is owned here until the map takes it: release() hands it over after success,
    // and on failure the unique_ptr deletes it.
    auto fresh = std::make_unique<Res>();
    if (ReadCommonAttributes(item, fresh.get(), map))
        return fresh.release();
    if (!mHadAlreadyDefinedError || !mAllowAlreadyDefinedResources)
        return nullptr;
    // The error is cleared so the duplicate does not stop reading. The existing record keeps its
    // id, its group and its place in its first group's list, and is not added to the current
    // group.
    mError.clear();
    mHasFailed = false;
    // This relies on each map holding only records of its own type.
    Res* existing = static_cast<Res*>(map[fresh->mId].get());
    existing->mPath = fresh->mPath;
    existing->mXMLAttributes = std::move(fresh->mXMLAttributes);
    return existing;
}

bool ResourceManager::ReadSoundElement(XMLItem& item)
{
    SoundRes* res = ReadDefinition<SoundRes>(item, mSoundMap);
    if (res == nullptr)
        return false;
    const XMLAttributeBlock& a = res->mXMLAttributes;
    // The volume changes only when the text starts with a number; otherwise it keeps its previous
    // value, which is the default for a new record and the old value for a redefined one.
    if (const std::u16string_view* volume = FindAttribute(a, u"volume"))
        ReadDouble(*volume, res->mVolume);
    // A missing pan keeps the current value, and text without digits such as "abc" gives 0.
    res->mPanning = IntAttribute(a, u"pan", res->mPanning);
    return true;
}

namespace {

// The attributes an image reads, found in one pass over its attributes.
enum ImageField {
    // The order must match kImageFieldNames index by index, and the count must stay last.
    kNoAlpha, kNoPal, kA4R4G4B4, kA8R8G8B8, kDDSurface, kMinSubdivide, kNoBits, kNoBits3D, kNoBits2D,
    kAlphaImage, kAlphaGrid, kAlphaColor, kVariant, kRows, kCols, kAnim, kFrameDelay, kBeginDelay,
    kEndDelay, kPerFrameDelay, kFrameMap, kImageFieldCount
};
constexpr std::u16string_view kImageFieldNames[kImageFieldCount] = {
    u"noalpha", u"nopal", u"a4r4g4b4", u"a8r8g8b8", u"ddsurface", u"minsubdivide", u"nobits", u"nobits3d",
    u"nobits2d", u"alphaimage", u"alphagrid", u"alphacolor", u"variant", u"rows", u"cols", u"anim",
    u"framedelay", u"begindelay", u"enddelay", u"perframedelay", u"framemap"};

int IntOr(const std::u16string_view* value, int fallback)
{
    return value ? LeadingInt(*value) : fallback;
}

}  // namespace

bool ResourceManager::ReadImageElement(XMLItem& item)
{
    ImageRes* res = ReadDefinition<ImageRes>(item, mImageMap);
    if (res == nullptr)
        return false;
    // For each field, f holds a pointer into the record's copied attributes, or null when the
    // attribute is absent; the block is not changed in this function, so the pointers stay valid.
    std::array<const std::u16string_view*, kImageFieldCount> f{};
    for (const auto& [name, value] : res->mXMLAttributes) {
        // Most names are told apart by their first letter and length.
        for (size_t i = 0; i < kImageFieldCount; ++i) {
            const std::u16string_view known = kImageFieldNames[i];
            // The cheap checks come first. When a name appears twice in the block, the later value
            // is kept.
            if (known.size() == name.size() && known[0] == name[0] && known == name) {
                f[i] = &value;
                break;
            }
        }
    }

    // Flags count by their presence, whatever their value.
    res->mAlpha = !f[kNoAlpha];
    res->mPalettize = !f[kNoPal];
    res->mA4R4G4B4 = f[kA4R4G4B4];
    res->mA8R8G8B8 = f[kA8R8G8B8];
    res->mDDSurface = f[kDDSurface];
    res->mMinSubdivide = f[kMinSubdivide];
    const bool threeD = mApp != nullptr && mApp->Is3DOn();
    // nobits3d counts only with 3D on and nobits2d only with it off; a null mApp counts as 2D.
    res->mNoBits = f[kNoBits] || (threeD && f[kNoBits3D]) || (!threeD && f[kNoBits2D]);

    // A path refused is not kept: the resource stays defined without it.
    for (auto [field, into] : {std::pair{kAlphaImage, &res->mAlphaImage}, std::pair{kAlphaGrid, &res->mAlphaGridImage}}) {
        // Alpha paths get the default path prefix and the data-folder check, as element paths do.
        if (!f[field])
            continue;
        std::string path = mDefaultPath;
        AppendNarrow(path, *f[field]);
        if (!CheckDataPath(path))
            return false;
        *into = std::move(path);
    }
    // "ff00ff" and "0xff00ff" read the same; a missing value or one without hex digits gives
    // 0xFFFFFF.
    res->mAlphaColor = HexValue(f[kAlphaColor], 0xFFFFFF);
    res->mVariant = f[kVariant] ? WideToNarrow(*f[kVariant]) : std::string();
    // Rows and columns default to 1 and have no lower bound here; MergeAlphaGrid refuses values
    // below 1.
    res->mRows = IntOr(f[kRows], 1);
    res->mCols = IntOr(f[kCols], 1);

    int kind = AnimKind_None;
    // The animation names are matched without case, so "Loop" is accepted; an unknown name fails
    // the whole manifest read.
    if (const std::u16string_view* anim = f[kAnim]) {
        static const std::pair<const char16_t*, int> kKinds[] = {
            {u"none", AnimKind_None}, {u"once", AnimKind_Once}, {u"pingpong", AnimKind_PingPong}, {u"loop", AnimKind_Loop}};
        auto found = std::find_if(std::begin(kKinds), std::end(kKinds),
                                  [&](const auto& k) { return EqualsAsciiNoCase(*anim, k.first); });
        if (found == std::end(kKinds))
            return Fail("Invalid animation type.");
        kind = found->second;
    }
    // The reset keeps a redefined resource from carrying delays or frame maps over from its
    // earlier definition.
    res->mAnimInfo = ImageAnim();
    res->mAnimInfo.kind = kind;
    if (kind != AnimKind_None) {
        // No image has more frames in a row or column than pixels: a grid
        // past the largest image would only make the record huge.
        const int frames = std::max(res->mRows, res->mCols);
        if (frames > ImageLib::kMaxImageSide)
            return Fail("Invalid frame grid.");
        // The frame delay defaults to 1 and the begin and end delays to 0; the two lists are set
        // only when given.
        res->mAnimInfo.frameDelay = IntOr(f[kFrameDelay], 1);
        if (f[kPerFrameDelay])
            res->mAnimInfo.perFrameDelay = IntList(*f[kPerFrameDelay]);
        if (f[kFrameMap])
            res->mAnimInfo.frameMap = IntList(*f[kFrameMap]);
        res->mAnimInfo.Compute(frames, IntOr(f[kBeginDelay], 0), IntOr(f[kEndDelay], 0));
    }
    return true;
}

bool ResourceManager::ReadFontElement(XMLItem& item)
{
    FontRes* res = ReadDefinition<FontRes>(item, mFontMap);
    if (res == nullptr)
        return false;
    const XMLAttributeBlock& a = res->mXMLAttributes;

    if (const std::u16string_view* image = FindAttribute(a, u"image")) {
        // The font image path is taken as written, without the default path, and is checked only
        // when it is not empty; an empty path is stored anyway and loading treats it as no image.
        std::string path = WideToNarrow(*image);
        if (!path.empty() && !CheckDataPath(path))
            return false;
        res->mImagePath = std::move(path);
    }
    res->mTags = NarrowAttribute(a, u"tags");
    if (StartsWith(res->mPath, "!sys:")) {
        res->mSysFont = true;
        // "!sys:Arial" leaves "Arial" as the system font name; because the path starts with '!',
        // it was never prefixed or checked.
        res->mPath = res->mPath.substr(5);
        const std::u16string_view* size = FindAttribute(a, u"size");
        // A missing size gives -1 and fails just as "0" or "abc" do.
        res->mSize = size ? LeadingInt(*size) : -1;
        if (res->mSize < 1)
            return Fail("SysFont needs point size");
        // These style flags count by presence, whatever their value.
        res->mBold = HasAttribute(a, u"bold");
        res->mItalic = HasAttribute(a, u"italic");
        res->mShadow = HasAttribute(a, u"shadow");
        res->mUnderline = HasAttribute(a, u"underline");
    }
    return true;
}

bool ResourceManager::ReadSetDefaults(XMLItem& item)
{
    if (const std::u16string* path = FindAttribute(item.attributes, u"path"))
        mDefaultPath = WithoutTrailingSeparator(*path) + "/";
    if (const std::u16string* prefix = FindAttribute(item.attributes, u"idprefix"))
        mDefaultIdPrefix = WithoutTrailingSeparator(*prefix);
    return true;
}

// ---------------------------------------------------------------- loading

void ResourceManager::StartGroupLoad(const std::string& group)
{
    // Clearing the failure lets a group load after an earlier one failed.
    mError.clear();
    mHasFailed = false;
    mCurResGroup = group;
    auto found = mResGroupMap.find(group);
    // An unknown group gets the empty list, so LoadNextResource returns false at once.
    mCurResGroupList = found != mResGroupMap.end() ? &found->second : &mEmptyGroup;
    mCurResGroupListPos = 0;
}

bool ResourceManager::LoadNextResource()
{
    // After a failure nothing more loads until StartGroupLoad clears it.
    if (mHasFailed || mCurResGroupList == nullptr)
        return false;
    while (mCurResGroupListPos < mCurResGroupList->size()) {
        // The position moves on before loading, so a resource that failed is not tried again on
        // the next call.
        BaseRes* res = (*mCurResGroupList)[mCurResGroupListPos++];
        if (res->mFromProgram)
            continue;
        switch (res->mType) {
        case ResType_Image: {
            auto* image = static_cast<ImageRes*>(res);
            // A record counts as not loaded when its image is null, its sound id is -1 or it has
            // no font; loaded records are passed over.
            if (image->mImage.GetImage() == nullptr)
                return LoadImageResource(image);
            break;
        }
        case ResType_Sound: {
            auto* sound = static_cast<SoundRes*>(res);
            if (sound->mSoundId == -1)
                return LoadSoundResource(sound);
            break;
        }
        case ResType_Font: {
            auto* font = static_cast<FontRes*>(res);
            if (!font->mFont)
                return LoadFontResource(font);
            break;
        }
        }
    }
    // False means the list is used up or a load failed; the caller tells the two apart by
    // mHasFailed.
    return false;
}

// Does nothing here; each loader calls it after a success.
void ResourceManager::ResourceLoaded(BaseRes*) {}

bool ResourceManager::LoadGroup(const std::string& group)
{
    mError.clear();
    mHasFailed = false;
    StartGroupLoad(group);
    // Each call loads at most one resource, so this runs until the list is used up or a load
    // fails.
    while (LoadNextResource()) {
    }
    if (mHasFailed)
        return false;
    // The group is recorded only when every load succeeded.
    mLoadedGroups.insert(group);
    return true;
}

bool ResourceManager::LoadImageResource(ImageRes* res)
{
    if (mApp == nullptr)
        return Fail(FormatString("Failed to load image: %s", res->mPath.c_str()));
    bool created = false;
    // Images are shared by path and variant; created tells whether this call made the image,
    // because only a new image gets the alpha merges.
    SharedImageHandle handle = mApp->GetSharedImage(res->mPath, res->mVariant, &created, res->mAlphaColor);
    DDImage* image = handle.GetImage();
    if (image == nullptr) {
        // The empty record goes too, so a later try reads the file again.
        mApp->DiscardSharedImage(handle);
        return Fail(FormatString("Failed to load image: %s", res->mPath.c_str()));
    }
    if (created) {
        // A merge that fails leaves no half-made image behind for the next
        // lookup of the same file to take as loaded.
        if ((!res->mAlphaImage.empty() && !MergeAlphaImage(res, image)) ||
            (!res->mAlphaGridImage.empty() && !MergeAlphaGrid(res, image))) {
            mApp->DiscardSharedImage(handle);
            return false;
        }
    }

    res->mImage = handle;
    // An image that existed already may be on a screen right now: the
    // loading thread leaves it as it is and the main thread sets it up once
    // the loading has ended (before then no screen uses this group).
    const bool onMainThread = mApp->mMainThreadId == 0 || Plat::CurrentThreadId() == mApp->mMainThreadId;
    // A newly created image is set up at once on any thread; only an image that already existed
    // waits when loading runs off the main thread.
    if (!created && !onMainThread)
        mDeferredImageSetups.push_back(SetupOf(*res));
    else
        SetUpImage(SetupOf(*res));
    ResourceLoaded(res);
    return true;
}

ResourceManager::ImageSetup ResourceManager::SetupOf(const ImageRes& res)
{
    ImageSetup setup;
    setup.image = res.mImage;
    setup.noBits = res.mNoBits;
    setup.ddSurface = res.mDDSurface;
    setup.palettize = res.mPalettize;
    // The three flags become the bits 4, 8 and 1, so a8r8g8b8 with minsubdivide gives 9;
    // SetUpImage ORs them onto the flags the image already has.
    setup.textureFlags = (res.mA4R4G4B4 ? 4 : 0) | (res.mA8R8G8B8 ? 8 : 0) | (res.mMinSubdivide ? 1 : 0);
    setup.anim = res.mAnimInfo;
    setup.rows = res.mRows;
    setup.cols = res.mCols;
    return setup;
}

void ResourceManager::SetUpImage(const ImageSetup& setup)
{
    DDImage* image = setup.image.GetImage();
    if (image == nullptr)
        return;
    // The alpha flags are brought up to date before the ddsurface test reads them.
    image->UpdateAlphaFlags();
    image->SetReleasePixelsWanted(setup.noBits);
    // ddsurface drops the pixels only when the image has no alpha; an image with alpha keeps them.
    if (setup.ddSurface) {
        image->UpdateAlphaFlags();
        if (!image->HasAlpha()) {
            image->mSurfaceOnly = true;
            image->SetReleasePixelsWanted(true);
        }
    }
    // When a surface is present, conversion is only marked as wanted; otherwise the image is
    // converted now.
    if (setup.palettize) {
        if (image->SurfaceIfPresent() != nullptr)
            image->SetPaletteWanted(true);
        else
            image->ConvertToPalette();
    }
    image->SetTextureFlags(image->GetTextureFlags() | setup.textureFlags);
    // Each image gets its own copy of the animation record.
    if (setup.anim.kind != AnimKind_None)
        image->mAnim = std::make_unique<ImageAnim>(setup.anim);
    image->mNumRows = setup.rows;
    image->mNumCols = setup.cols;
    // The pixels are released last, after every step above has run with them.
    if (image->ReleasePixelsWanted())
        image->ReleasePixels();
}

void ResourceManager::ApplyDeferredImageSetups()
{
    std::vector<ImageSetup> setups;
    // The swap empties the member first, so setups queued while these run wait for the next call.
    setups.swap(mDeferredImageSetups);
    for (const ImageSetup& setup : setups)
        SetUpImage(setup);
}

bool ResourceManager::MergeAlphaImage(ImageRes* res, MemoryImage* image)
{
    // The path already carries the default prefix and passed the data-folder check when the
    // manifest was read.
    std::unique_ptr<ImageLib::Image> file = ImageLib::LoadImageFile(res->mAlphaImage, true);
    if (!file || file->GetBits() == nullptr)
        return Fail(FormatString("Failed to load image: %s", res->mAlphaImage.c_str()));
    uint32_t* pixels = image->GetPixels();
    // The alpha file must be exactly the image's size, and the image must have pixels.
    if (file->GetWidth() != image->GetWidth() || file->GetHeight() != image->GetHeight() || pixels == nullptr)
        return Fail(FormatString("AlphaImage size mismatch between %s and %s", res->mPath.c_str(),
                                 res->mAlphaImage.c_str()));
    const uint32_t* alpha = file->GetBits();
    const size_t count = static_cast<size_t>(image->GetWidth()) * static_cast<size_t>(image->GetHeight());
    // Only the low byte of each file pixel is used, moved into the top byte, and the colour bits
    // stay: 0x80336699 with a mask pixel of 0x000000FF becomes 0xFF336699.
    for (size_t i = 0; i < count; ++i)
        pixels[i] = (pixels[i] & 0x00FFFFFFu) | (alpha[i] & 0xFFu) << 24;
    image->PixelsChanged();
    return true;
}

bool ResourceManager::MergeAlphaGrid(ImageRes* res, MemoryImage* image)
{
    std::unique_ptr<ImageLib::Image> file = ImageLib::LoadImageFile(res->mAlphaGridImage, true);
    if (!file || file->GetBits() == nullptr)
        return Fail(FormatString("Failed to load image: %s", res->mAlphaGridImage.c_str()));
    const int rows = res->mRows;
    const int cols = res->mCols;
    uint32_t* pixels = image->GetPixels();
    // A grid of no cells cannot match any file (and must not divide by 0).
    if (rows < 1 || cols < 1 || file->GetWidth() != image->GetWidth() / cols ||
        file->GetHeight() != image->GetHeight() / rows || pixels == nullptr)
        return Fail(FormatString("GridAlphaImage size mismatch between %s and %s", res->mPath.c_str(),
                                 res->mAlphaGridImage.c_str()));
    // The file is one cell, and every cell gets the same mask: a 256×64 image with 4 columns and 1
    // row needs a 64×64 file. Integer division means that with a width of 250 the cell is 62 wide,
    // and columns 248 and 249 keep their alpha.
    const int cellWidth = file->GetWidth();
    const int cellHeight = file->GetHeight();
    const int width = image->GetWidth();
    const uint32_t* alpha = file->GetBits();
    for (int row = 0; row < rows; ++row)
        for (int col = 0; col < cols; ++col)
            for (int y = 0; y < cellHeight; ++y) {
                // A line starts at the cell row times the cell height plus y, times the image
                // width, plus the column times the cell width.
                uint32_t* line = pixels + static_cast<size_t>(row * cellHeight + y) * width + col * cellWidth;
                const uint32_t* mask = alpha + static_cast<size_t>(y) * cellWidth;
                for (int x = 0; x < cellWidth; ++x)
                    line[x] = (line[x] & 0x00FFFFFFu) | (mask[x] & 0xFFu) << 24;
            }
    image->PixelsChanged();
    return true;
}

bool ResourceManager::LoadSoundResource(SoundRes* res)
{
    // Without an app or a sound manager, the sound fails with its path.
    SoundManager* sounds = mApp ? mApp->mSoundManager : nullptr;
    if (sounds == nullptr)
        return Fail(FormatString("Failed to load sound: %s", res->mPath.c_str()));
    // -1 means no slot is free.
    const SoundId id = sounds->FirstFreeSlot();
    if (id == -1)
        return Fail("Out of free sound ids");
    // When loading fails, the slot is not recorded and the resource stays unloaded.
    if (!sounds->LoadSlot(id, res->mPath))
        return Fail(FormatString("Failed to load sound: %s", res->mPath.c_str()));
    // A volume below 0 leaves the base level as the manager has it, and a pan of 0 leaves the
    // balance alone.
    if (res->mVolume >= 0)
        sounds->SetBaseLevel(id, res->mVolume);
    if (res->mPanning != 0)
        sounds->SetBaseBalance(id, res->mPanning);
    res->mSoundId = id;
    // The manager is kept so that ReleaseData frees the slot in the same one.
    res->mSoundManager = sounds;
    ResourceLoaded(res);
    return true;
}

bool ResourceManager::LoadFontResource(FontRes* res)
{
    std::unique_ptr<Font> font;
    // The font source is chosen in this order: a system font, a glyph image, a copy of another
    // font given by "!ref:", or else a font descriptor at the path.
    if (res->mSysFont) {
        auto sysFont = std::make_unique<SysFont>(res->mPath, res->mSize, res->mBold, res->mItalic, res->mUnderline);
        sysFont->mShadow = res->mShadow;
        font = std::move(sysFont);
    } else if (!res->mImagePath.empty()) {
        DDImage* image = mApp ? mApp->LoadImageFile(res->mImagePath, true) : nullptr;
        if (image == nullptr)
            return Fail(FormatString("Failed to load image: %s", res->mImagePath.c_str()));
        // The record owns the glyph image; ReleaseData drops the font before it.
        res->mImage.reset(image);
        font = std::make_unique<ImageFont>(image, res->mPath);
    } else if (StartsWith(res->mPath, "!ref:")) {
        const std::string refId = res->mPath.substr(5);
        // FindFont returns null for a font that is defined but not loaded yet, so the referenced
        // font must have been loaded before this one; this record owns the duplicate.
        Font* ref = FindFont(refId);
        if (ref == nullptr)
            return Fail("Ref font not found: " + refId);
        font.reset(ref->Duplicate());
    } else {
        font = std::make_unique<ImageFont>(res->mPath, mApp);
    }

    // The check applies to every font that is an ImageFont, a duplicated one included.
    if (auto* imageFont = dynamic_cast<ImageFont*>(font.get())) {
        // A descriptor without a layer (an empty file) draws no text at all.
        if (!imageFont->GetData()->IsInitialised() || imageFont->GetData()->Layers().empty()) {
            // Nothing of the failed font stays with the resource, so it
            // reads as not loaded and a later try starts afresh.
            // A picture that failed is named, not the descriptor that names it.
            const std::string picture = imageFont->GetData()->GetFailedImage();
            font.reset();
            res->mImage.reset();
            if (!picture.empty())
                return Fail(
                    FormatString("Failed to load image: %s (of the font %s)", picture.c_str(), res->mPath.c_str()));
            return Fail(FormatString("Failed to load font: %s", res->mPath.c_str()));
        }
        if (!res->mTags.empty()) {
            // Only the first 1023 characters are used, split at commas, spaces, CR, LF and tabs;
            // empty pieces are skipped, so "a, b" adds "a" and "b".
            const std::string tags = res->mTags.substr(0, 1023);
            size_t start = 0;
            while (start < tags.size()) {
                const size_t end = std::min(tags.find_first_of(", \r\n\t", start), tags.size());
                if (end > start)
                    imageFont->AddTag(tags.substr(start, end - start));
                // Once the last piece is read, start passes the end and the loop stops.
                start = end + 1;
            }
            // Fonts are prepared here only when tags were given.
            imageFont->EnsurePrepared();
        }
    }
    res->mFont = std::move(font);
    ResourceLoaded(res);
    return true;
}

// -------------------------------------------------------------- unloading

void ResourceManager::UnloadGroup(const std::string& group)
{
    // Only the data is released; the records stay in their maps and lists, so the group can be
    // loaded again. An empty name releases every record in every map.
    ReleaseGroupInMap(mImageMap, group);
    ReleaseGroupInMap(mSoundMap, group);
    ReleaseGroupInMap(mFontMap, group);
    mLoadedGroups.erase(group);
}

void ResourceManager::ReleaseGroupInMap(ResMap& map, const std::string& group)
{
    for (auto& entry : map)
        if (group.empty() || entry.second->mResGroup == group)
            entry.second->ReleaseData();
}

// ---------------------------------------------------------------- lookups

SharedImageHandle ResourceManager::FindImage(const std::string& id)
{
    auto found = mImageMap.find(id);
    if (found == mImageMap.end())
        return SharedImageHandle();
    // An unknown id gives an empty handle; an id that is defined but not loaded gives the record's
    // handle as it stands.
    return static_cast<ImageRes*>(found->second.get())->mImage;
}

SoundId ResourceManager::FindSoundId(const std::string& id)
{
    auto found = mSoundMap.find(id);
    // -1 stands both for an unknown id and for a sound that is not loaded.
    return found == mSoundMap.end() ? -1 : static_cast<SoundRes*>(found->second.get())->mSoundId;
}

Font* ResourceManager::FindFont(const std::string& id)
{
    auto found = mFontMap.find(id);
    return found == mFontMap.end() ? nullptr : static_cast<FontRes*>(found->second.get())->mFont.get();
}

SharedImageHandle ResourceManager::ImageAt(int index)
{
    // The index follows the map's own iteration order, and std::advance steps through that many
    // entries.
    if (index < 0 || static_cast<size_t>(index) >= mImageMap.size())
        return SharedImageHandle();
    auto it = mImageMap.begin();
    std::advance(it, index);
    return static_cast<ImageRes*>(it->second.get())->mImage;
}

namespace {

// An unloaded resource that the program makes itself may be looked up empty
// when the manager allows it.
bool MissingProgramResource(const ResourceManager::ResMap& map, const std::string& id, bool allowed)
{
    auto found = map.find(id);
    // An empty result is allowed only when the flag is set and the id was defined with the
    // "!program" path.
    return allowed && found != map.end() && found->second->mFromProgram;
}

}  // namespace

SharedImageHandle ResourceManager::RequireImage(const std::string& id)
{
    SharedImageHandle handle = FindImage(id);
    if (handle.GetImage() != nullptr || MissingProgramResource(mImageMap, id, mAllowMissingProgramResources))
        return handle;
    Fail(FormatString("Image resource not found: %s", id.c_str()));
    // The exception carries mError; because Fail keeps only the first failure, an earlier failure
    // still recorded is what is thrown.
    throw ResourceManagerException(mError);
}

SoundId ResourceManager::RequireSoundId(const std::string& id)
{
    const SoundId sound = FindSoundId(id);
    if (sound != -1 || MissingProgramResource(mSoundMap, id, mAllowMissingProgramResources))
        return sound;
    Fail(FormatString("Sound resource not found: %s", id.c_str()));
    throw ResourceManagerException(mError);
}

Font* ResourceManager::RequireFont(const std::string& id)
{
    Font* font = FindFont(id);
    if (font != nullptr || MissingProgramResource(mFontMap, id, mAllowMissingProgramResources))
        return font;
    Fail(FormatString("Font resource not found: %s", id.c_str()));
    throw ResourceManagerException(mError);
}

// --------------------------------------------------------------- counting

int ResourceManager::CountGroup(const ResMap& map, const std::string& group)
{
    // An empty group name counts every entry, program resources included; a named group leaves
    // program resources out.
    if (group.empty())
        return static_cast<int>(map.size());
    return static_cast<int>(std::count_if(map.begin(), map.end(), [&](const auto& entry) {
        return entry.second->mResGroup == group && !entry.second->mFromProgram;
    }));
}

int ResourceManager::CountGroupImages(const std::string& group)
{
    return CountGroup(mImageMap, group);
}

int ResourceManager::CountGroupSounds(const std::string& group)
{
    return CountGroup(mSoundMap, group);
}

int ResourceManager::CountGroupFonts(const std::string& group)
{
    return CountGroup(mFontMap, group);
}

int ResourceManager::CountGroupResources(const std::string& group)
{
    // Adds the three counts, each found by its own pass over its map.
    return CountGroupImages(group) + CountGroupSounds(group) + CountGroupFonts(group);
}

const ResourceManager::ResList* ResourceManager::GroupList(const std::string& group) const
{
    // Null when no Resources section was read with this id.
    auto found = mResGroupMap.find(group);
    return found == mResGroupMap.end() ? nullptr : &found->second;
}

}  // namespace Vorn
