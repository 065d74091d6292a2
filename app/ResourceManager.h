#pragma once
// The resource manager: reads a manifest of images, sounds and fonts in named
// groups, loads one group at a time (on the loading thread, one resource per
// call, so progress can be counted) and hands the resources out by id.
//
// Ids compare with case and are unique within their kind; group names
// compare without case in the group lists and the loaded set, but with case
// when counting and unloading. The first error is kept, with the manifest's
// line and file while one is being read.
//
// A manager is used by one thread at a time: the loading thread while a
// group loads, the main thread otherwise. It lives beside the application
// object because it makes display images, fonts and sounds through it.
#include "app/SharedImageHandle.h"
#include "util/StringUtils.h"
#include "graphics/ImageAnim.h"
#include "resources/XMLAttributes.h"
#include "sound/SoundManager.h"

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Vorn {

class Font;
class MemoryImage;
class VornAppBase;
class XMLParser;
struct XMLItem;

// Thrown by the Require* lookups; carries the manager's error text.
class ResourceManagerException : public std::exception {
public:
    explicit ResourceManagerException(std::string text) : mText(std::move(text)) {}
    const char* what() const noexcept override { return mText.c_str(); }
    const std::string& Text() const { return mText; }

private:
    std::string mText;
};

class ResourceManager {
public:
    enum ResType { ResType_Image = 0, ResType_Sound = 1, ResType_Font = 2 };

    // Every attribute of the manifest element, by name.
    using AttributeMap = XMLAttributeBlock;

    class BaseRes {
    public:
        explicit BaseRes(ResType kind) : mType(kind) {}
        virtual ~BaseRes() = default;
        BaseRes(const BaseRes&) = delete;
        BaseRes& operator=(const BaseRes&) = delete;
        // Lets go of what loading made; the definition stays.
        virtual void ReleaseData() {}

        ResType mType;
        std::string mId;
        std::string mResGroup;
        std::string mPath;
        AttributeMap mXMLAttributes;
        bool mFromProgram = false;
    };

    class ImageRes : public BaseRes {
    public:
        ImageRes() : BaseRes(ResType_Image) {}
        void ReleaseData() override { mImage.Release(); }

        SharedImageHandle mImage;
        std::string mAlphaImage;
        std::string mAlphaGridImage;
        std::string mVariant;
        bool mAlpha = true;
        bool mPalettize = true;
        bool mA4R4G4B4 = false;
        bool mA8R8G8B8 = false;
        bool mDDSurface = false;
        bool mNoBits = false;
        bool mMinSubdivide = false;
        int mRows = 1;
        int mCols = 1;
        uint32_t mAlphaColor = 0xFFFFFF;
        ImageAnim mAnimInfo;
    };

    class SoundRes : public BaseRes {
    public:
        SoundRes() : BaseRes(ResType_Sound) {}
        void ReleaseData() override;

        SoundId mSoundId = -1;
        double mVolume = -1;
        int mPanning = 0;
        // The manager that holds the slot while the sound is loaded.
        SoundManager* mSoundManager = nullptr;
    };

    class FontRes : public BaseRes {
    public:
        FontRes();
        ~FontRes() override;
        void ReleaseData() override;

        std::unique_ptr<Font> mFont;
        // The glyph image of a font made from an image file.
        std::unique_ptr<MemoryImage> mImage;
        std::string mImagePath;
        std::string mTags;
        bool mSysFont = false;
        bool mBold = false;
        bool mItalic = false;
        bool mUnderline = false;
        bool mShadow = false;
        int mSize = -1;
    };

    // Id -> resource, ids ordered byte by byte. The maps own the resources.
    using ResMap = std::map<std::string, std::unique_ptr<BaseRes>>;
    // A group's resources in manifest order (pointers into the maps).
    using ResList = std::vector<BaseRes*>;
    using ResGroupMap = std::map<std::string, ResList, StringLessNoCase>;

    // app may be null for reading manifests alone (nothing loads then).
    explicit ResourceManager(VornAppBase* app);
    ResourceManager(const ResourceManager&) = delete;
    ResourceManager& operator=(const ResourceManager&) = delete;

    // ------------------------------------------------------- manifest reading
    // The item's attributes are copied into res. On success, the map owns res;
    // otherwise res stays the caller's.
    virtual bool ReadCommonAttributes(XMLItem& item, BaseRes* res, ResMap& map);
    virtual bool ReadSoundElement(XMLItem& item);
    virtual bool ReadImageElement(XMLItem& item);
    virtual bool ReadFontElement(XMLItem& item);
    virtual bool ReadSetDefaults(XMLItem& item);
    virtual bool ReadGroupBody();

    // -------------------------------------------------------------- unloading
    virtual void UnloadGroup(const std::string& group);
    virtual void ReleaseGroupInMap(ResMap& map, const std::string& group);

    // ---------------------------------------------------------------- loading
    virtual bool LoadImageResource(ImageRes* res);
    // The set-up the loading thread found for images that already existed
    // (and that screens may be drawing), applied now; the main thread calls
    // it once the loading has ended.
    void ApplyDeferredImageSetups();
    virtual bool LoadFontResource(FontRes* res);
    virtual bool LoadSoundResource(SoundRes* res);

    virtual ~ResourceManager();

    // True when one resource was loaded; false at the end of the group or on
    // a failure (HasFailed tells them apart).
    virtual bool LoadNextResource();
    // Called after every successful load.
    virtual void ResourceLoaded(BaseRes* res);
    // Clears the error and points the load cursor at the group's start.
    virtual void StartGroupLoad(const std::string& group);
    virtual bool LoadGroup(const std::string& group);

    // ---------------------------------------------------------------- lookups
    // The Require forms throw ResourceManagerException for an id that is
    // unknown or not loaded.
    virtual SharedImageHandle RequireImage(const std::string& id);
    virtual SoundId RequireSoundId(const std::string& id);
    virtual Font* RequireFont(const std::string& id);

    bool ReadManifestFile(const std::string& fileName);
    bool ReadManifestBody();

    // Quiet lookups: the empty result for an id that is unknown or not
    // loaded; they never touch the error.
    SharedImageHandle FindImage(const std::string& id);
    SoundId FindSoundId(const std::string& id);
    Font* FindFont(const std::string& id);
    // The index-th image in id order (empty past the end).
    SharedImageHandle ImageAt(int index);

    // With the group "" the size of the kind's map (program resources
    // counted); otherwise that group's resources of the kind that the
    // manager loads.
    int CountGroupImages(const std::string& group);
    int CountGroupSounds(const std::string& group);
    int CountGroupFonts(const std::string& group);
    int CountGroupResources(const std::string& group);

    // Keeps the first error; always false.
    bool Fail(const std::string& text);
    const std::string& ErrorText() const { return mError; }
    bool HasFailed() const { return mHasFailed; }

    bool IsGroupLoaded(const std::string& group) const { return mLoadedGroups.count(group) != 0; }
    const ResMap& Images() const { return mImageMap; }
    const ResMap& Sounds() const { return mSoundMap; }
    const ResMap& Fonts() const { return mFontMap; }
    // The group's resources in manifest order; null for an unknown group.
    const ResList* GroupList(const std::string& group) const;

protected:
    // The first step of every element reader (ReadCommonAttributes into a
    // new resource of the kind); the resource to read on into, or null.
    template <class Res>
    Res* ReadDefinition(XMLItem& item, ResMap& map);
    // The file ended inside the root or a group.
    bool FailCutShort();
    // Reads the element's own end tag (elements hold nothing).
    bool ExpectEndTag();
    // Loads the file of an alpha image or grid into the new image's alpha.
    bool MergeAlphaImage(ImageRes* res, MemoryImage* image);
    bool MergeAlphaGrid(ImageRes* res, MemoryImage* image);
    // The image's flags, form, animation and grid from the resource.
    struct ImageSetup {
        SharedImageHandle image;
        bool noBits = false;
        bool ddSurface = false;
        bool palettize = false;
        int textureFlags = 0;
        ImageAnim anim;
        int rows = 1;
        int cols = 1;
    };
    static ImageSetup SetupOf(const ImageRes& res);
    static void SetUpImage(const ImageSetup& setup);
    int CountGroup(const ResMap& map, const std::string& group);
    // Paths from a manifest stay inside the data: no absolute path and no
    // ".." that climbs above the data folder.
    bool CheckDataPath(const std::string& path);

    std::set<std::string, StringLessNoCase> mLoadedGroups;
    ResMap mImageMap;
    ResMap mSoundMap;
    ResMap mFontMap;
    ResGroupMap mResGroupMap;
    std::unique_ptr<XMLParser> mXMLParser;
    // The element end tags are read into (kept from one to the next).
    std::unique_ptr<XMLItem> mEndTagItem;
    std::string mError;
    bool mHasFailed = false;
    VornAppBase* mApp = nullptr;
    std::vector<ImageSetup> mDeferredImageSetups;
    std::string mCurResGroup;
    std::string mDefaultPath;
    std::string mDefaultIdPrefix;
    bool mAllowMissingProgramResources = false;
    bool mAllowAlreadyDefinedResources = false;
    // The last ReadCommonAttributes failed on a taken id.
    bool mHadAlreadyDefinedError = false;
    // The group being read or loaded, and the load cursor in it.
    ResList* mCurResGroupList = nullptr;
    std::size_t mCurResGroupListPos = 0;
    ResList mEmptyGroup;
};

}  // namespace Vorn
