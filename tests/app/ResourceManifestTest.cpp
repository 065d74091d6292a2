// Reading resource manifests: defaults and derived ids, flags and their
// values, the special paths, the errors with their exact texts (line and
// file of the first one), and paths that would leave the data folder.
#include "app/ResourceManager.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

using namespace Vorn;
using Res = ResourceManager;

// A manager reading manifests written into a temporary data folder, which is
// the working folder meanwhile (manifest paths are relative to the data).
class ManifestTest : public ::testing::Test {
protected:
    VornTest::TempHome home;
    // Members are built in the order they are declared, so the temporary folder exists before it
    // becomes the working folder.
    VornTest::InFolder inData{home.Path()};
    // No application: reading manifests works without one, while loading a file fails.
    ResourceManager manager{nullptr};

    // Writes the body under the name and reads it, leaving any error text in the manager.
    bool Read(const std::string& body, const std::string& name = "m.xml")
    {
        VornTest::WriteFile(home.Sub(name), body);
        return manager.ReadManifestFile(name);
    }
    // A manifest of one group "G" holding the given elements.
    bool ReadGroup(const std::string& elements)
    {
        return Read("<ResourceManifest>\n<Resources id=\"G\">\n" + elements + "\n</Resources>\n</ResourceManifest>\n");
    }
    // These three look an id up by exact match in one kind's map and record a failure when the id
    // is missing.
    Res::ImageRes& Image(const std::string& id)
    {
        auto found = manager.Images().find(id);
        EXPECT_NE(found, manager.Images().end()) << id;
        return static_cast<Res::ImageRes&>(*found->second);
    }
    Res::FontRes& FontDef(const std::string& id)
    {
        auto found = manager.Fonts().find(id);
        EXPECT_NE(found, manager.Fonts().end()) << id;
        return static_cast<Res::FontRes&>(*found->second);
    }
    Res::SoundRes& SoundDef(const std::string& id)
    {
        auto found = manager.Sounds().find(id);
        EXPECT_NE(found, manager.Sounds().end()) << id;
        return static_cast<Res::SoundRes&>(*found->second);
    }
};

TEST_F(ManifestTest, DefaultPathAndIdPrefixWithAndWithoutTrailingSeparators)
{
    // A single trailing '/' or '\' is dropped from the default path and from the prefix, and the
    // path is joined with '/'; the last case has no default path at all.
    struct Case {
        const char* defaults;
        const char* path;
        const char* id;
    } const cases[] = {
        {R"(path="images" idprefix="IMAGE_")", "images/fish.png", "IMAGE_fish"},
        {R"(path="images/" idprefix="IMAGE_/")", "images/fish.png", "IMAGE_fish"},
        {R"(path="images\" idprefix="IMAGE_\")", "images/fish.png", "IMAGE_fish"},
        // Only one separator goes: the second stays in the path.
        {R"(path="images//" idprefix="IMAGE_//")", "images//fish.png", "IMAGE_/fish"},
        {R"(idprefix="P_")", "fish.png", "P_fish"},
    };
    for (const Case& c : cases) {
        // A new manager for each case, so the same id "fish" never meets an earlier definition.
        ResourceManager fresh(nullptr);
        // (" />": a '/' right after a quoted value would be taken from it.)
        VornTest::WriteFile(home.Sub("d.xml"), std::string("<ResourceManifest><Resources id=\"G\"><SetDefaults ") +
                                                   c.defaults + " /><Image path=\"fish.png\"/></Resources></ResourceManifest>");
        ASSERT_TRUE(fresh.ReadManifestFile("d.xml")) << c.defaults << ": " << fresh.ErrorText();
        ASSERT_EQ(fresh.Images().size(), 1u) << c.defaults;
        const auto& [id, res] = *fresh.Images().begin();
        EXPECT_EQ(id, c.id) << c.defaults;
        // The map key, the resource's own id and its group name all agree.
        EXPECT_EQ(res->mId, c.id);
        EXPECT_EQ(res->mPath, c.path) << c.defaults;
        EXPECT_EQ(res->mResGroup, "G");
    }
}

TEST_F(ManifestTest, DefaultsHoldAcrossGroupsAndIdsComeFromFileNames)
{
    // The defaults set in group A still hold in group B. An id comes from the file name without
    // its last extension, so "blue.fish.png" gives "blue.fish"; an explicit id also gets the
    // prefix.
    ASSERT_TRUE(Read(R"(<ResourceManifest>
<Resources id="A">
  <SetDefaults path="art.v2/fish.kinds" idprefix="IMAGE_"/>
  <Image path="blue.fish.png"/>
  <Image path="sub.dir/red" id="RED"/>
</Resources>
<Resources id="B">
  <Image path="green.png"/>
  <Sound path="bubble" id="BUBBLE"/>
  <Font path="f.txt"/>
</Resources>
</ResourceManifest>)")) << manager.ErrorText();
    EXPECT_EQ(Image("IMAGE_blue.fish").mPath, "art.v2/fish.kinds/blue.fish.png");
    EXPECT_EQ(Image("IMAGE_RED").mPath, "art.v2/fish.kinds/sub.dir/red");
    EXPECT_EQ(Image("IMAGE_green").mResGroup, "B");
    EXPECT_EQ(SoundDef("IMAGE_BUBBLE").mPath, "art.v2/fish.kinds/bubble");
    EXPECT_EQ(FontDef("IMAGE_f").mPath, "art.v2/fish.kinds/f.txt");
}

TEST_F(ManifestTest, ProgramResourcesAreDefinedButNeitherCountedNorLoaded)
{
    ASSERT_TRUE(ReadGroup(R"(<Image path="!program" id="IMAGE_SCREEN"/>
<Image path="a.png"/>
<Sound path="!program" id="SOUND_MADE"/>)"));
    EXPECT_TRUE(Image("IMAGE_SCREEN").mFromProgram);
    EXPECT_EQ(Image("IMAGE_SCREEN").mPath, "!program");
    EXPECT_FALSE(Image("a").mFromProgram);
    // Only a.png counts for G; "" counts the images of every group, including the program image,
    // which gives 2. The sound count is 0 because the only sound is a program sound.
    EXPECT_EQ(manager.CountGroupImages("G"), 1);
    EXPECT_EQ(manager.CountGroupImages(""), 2);
    EXPECT_EQ(manager.CountGroupSounds("G"), 0);
    EXPECT_EQ(manager.CountGroupResources("G"), 1);
    EXPECT_EQ(manager.CountGroupResources("g"), 0);  // counting compares with case

    // The load skips both program resources and fails on the one file (no
    // application to load it with): only a.png was tried.
    manager.StartGroupLoad("G");
    EXPECT_FALSE(manager.LoadNextResource());
    EXPECT_EQ(manager.ErrorText(), "Failed to load image: a.png");
}

TEST_F(ManifestTest, ImageAttributesFlagsAndAnimation)
{
    // A flag counts when the attribute is there at all, whatever its value; the other attributes
    // carry values that are read.
    ASSERT_TRUE(ReadGroup(R"(<Image path="plain.png"/>
<Image path="flags.png" nopal="false" noalpha a4r4g4b4="" a8r8g8b8 minsubdivide ddsurface nobits2d
       alphaimage="plain_alpha.png" alphagrid="grid.png" alphacolor="ff8000" variant="big" rows="2" cols="4"/>
<Image path="loop.png" anim="Loop" cols="3" framedelay="7" begindelay="20" enddelay="9"/>
<Image path="ping.png" anim="PINGPONG" rows="4" cols="2"/>
<Image path="mapped.png" anim="once" cols="5" perframedelay="4, 5,x,6" framemap="0,2,4"/>
<Image path="still.png" anim="none" cols="5" framedelay="9" scale="3"/>)")) << manager.ErrorText();

    const auto& plain = Image("plain");
    EXPECT_TRUE(plain.mPalettize);
    EXPECT_TRUE(plain.mAlpha);
    EXPECT_FALSE(plain.mA4R4G4B4 || plain.mA8R8G8B8 || plain.mMinSubdivide || plain.mDDSurface || plain.mNoBits);
    // The defaults: white alpha colour, a 1x1 grid and no animation.
    EXPECT_EQ(plain.mAlphaColor, 0xFFFFFFu);
    EXPECT_EQ(plain.mRows, 1);
    EXPECT_EQ(plain.mCols, 1);
    EXPECT_TRUE(plain.mAlphaImage.empty());
    EXPECT_EQ(plain.mAnimInfo.kind, AnimKind_None);

    const auto& flags = Image("flags");
    EXPECT_FALSE(flags.mPalettize);  // "false" still counts: the flag is there
    EXPECT_FALSE(flags.mAlpha);
    EXPECT_TRUE(flags.mA4R4G4B4 && flags.mA8R8G8B8 && flags.mMinSubdivide && flags.mDDSurface);
    EXPECT_TRUE(flags.mNoBits);  // nobits2d while 3D is off
    EXPECT_EQ(flags.mAlphaImage, "plain_alpha.png");
    EXPECT_EQ(flags.mAlphaGridImage, "grid.png");
    EXPECT_EQ(flags.mAlphaColor, 0xFF8000u);
    EXPECT_EQ(flags.mVariant, "big");
    EXPECT_EQ(flags.mRows, 2);
    EXPECT_EQ(flags.mCols, 4);
    // Attributes are kept as written, and a flag with no value is kept as "".
    EXPECT_EQ(flags.mXMLAttributes.at(u"nopal"), u"false");
    EXPECT_EQ(flags.mXMLAttributes.at(u"a4r4g4b4"), u"");

    const ImageAnim& loop = Image("loop").mAnimInfo;
    EXPECT_EQ(loop.kind, AnimKind_Loop);
    EXPECT_EQ(loop.frameCount, 3);
    EXPECT_EQ(loop.frameDelay, 7);
    // Three frames from cols: the first frame takes begindelay 20, the last takes enddelay 9 and
    // the middle one framedelay 7, for a total of 36.
    EXPECT_EQ(loop.perFrameDelay, (std::vector<int>{20, 7, 9}));
    EXPECT_EQ(loop.totalDuration, 36);

    // This reads into the same manager, adding slow; 16384 frames of 2000000000 overflow an int,
    // so the total stops at INT_MAX.
    ASSERT_TRUE(ReadGroup(R"(<Image path="slow.png" anim="once" cols="16384" framedelay="2000000000"/>)"));
    EXPECT_EQ(Image("slow").mAnimInfo.totalDuration, INT_MAX);  // no overflow

    const ImageAnim& ping = Image("ping").mAnimInfo;
    EXPECT_EQ(ping.kind, AnimKind_PingPong);
    // Four frames from rows="4", played forward and then back without repeating either end.
    EXPECT_EQ(ping.frameMap, (std::vector<int>{0, 1, 2, 3, 2, 1}));  // the larger of rows and cols

    const ImageAnim& mapped = Image("mapped").mAnimInfo;
    EXPECT_EQ(mapped.kind, AnimKind_Once);
    EXPECT_EQ(mapped.frameMap, (std::vector<int>{0, 2, 4}));
    EXPECT_EQ(mapped.frameCount, 3);
    // framemap gives 3 frames, so only three delays are kept and the 6 is dropped. "x" reads as 0
    // and is replaced by the frame delay, which is 1 by default.
    EXPECT_EQ(mapped.perFrameDelay, (std::vector<int>{4, 5, 1}));  // "x" reads 0: the frame delay

    // Without an animation the animation attributes are not read; unknown
    // attributes stay with the resource.
    const auto& still = Image("still");
    // anim="none", so framedelay is not read and keeps its default 1, while cols is still read.
    EXPECT_EQ(still.mAnimInfo.frameDelay, 1);
    EXPECT_EQ(still.mCols, 5);
    EXPECT_EQ(still.mXMLAttributes.at(u"scale"), u"3");
}

TEST_F(ManifestTest, SoundAndFontAttributes)
{
    // Leading space in " 0.25" is accepted; "loud" and "left" cannot be read and leave the
    // defaults.
    ASSERT_TRUE(ReadGroup(R"(<Sound path="plain"/>
<Sound path="set" volume=" 0.25" pan="-300"/>
<Sound path="silent" volume="0"/>
<Sound path="junk" volume="loud" pan="left"/>
<Font path="!sys:Tahoma" id="SYS" size="12" bold italic="no" shadow />
<Font path="widths.txt" id="STRIP" image="fonts/strip.png" tags="Red, big x"/>
<Font path="!ref:SYS" id="COPY"/>)")) << manager.ErrorText();
    // -1.0 marks a sound that has no volume given, which is not the same as volume 0.
    EXPECT_EQ(SoundDef("plain").mVolume, -1.0);
    EXPECT_EQ(SoundDef("plain").mPanning, 0);
    EXPECT_EQ(SoundDef("set").mVolume, 0.25);
    EXPECT_EQ(SoundDef("set").mPanning, -300);
    EXPECT_EQ(SoundDef("silent").mVolume, 0.0);
    EXPECT_EQ(SoundDef("junk").mVolume, -1.0);
    EXPECT_EQ(SoundDef("junk").mPanning, 0);

    const auto& sys = FontDef("SYS");
    // The "!sys:" prefix is stripped into mPath. italic="no" still sets italic, because the
    // attribute is there.
    EXPECT_TRUE(sys.mSysFont);
    EXPECT_EQ(sys.mPath, "Tahoma");
    EXPECT_EQ(sys.mSize, 12);
    EXPECT_TRUE(sys.mBold && sys.mItalic && sys.mShadow);
    EXPECT_FALSE(sys.mUnderline);
    const auto& strip = FontDef("STRIP");
    EXPECT_FALSE(strip.mSysFont);
    EXPECT_EQ(strip.mImagePath, "fonts/strip.png");  // as written, without a default path
    EXPECT_EQ(strip.mPath, "widths.txt");
    // A "!ref:" path is kept whole.
    EXPECT_EQ(FontDef("COPY").mPath, "!ref:SYS");
}

TEST_F(ManifestTest, SameIdTwiceInOneKindFailsButKindsHaveTheirOwnIds)
{
    // One id in three kinds: each kind has its own map, so there is no clash.
    ASSERT_TRUE(ReadGroup(R"(<Image path="a.png" id="X"/>
<Sound path="a" id="X"/>
<Font path="a.txt" id="X"/>)"));
    EXPECT_EQ(manager.Images().size(), 1u);

    ResourceManager again(nullptr);
    VornTest::WriteFile(home.Sub("twice.xml"), R"(<ResourceManifest>
<Resources id="G">
<Image path="a.png" id="X"/>
<Image path="b.png" id="X"/>
</Resources>
</ResourceManifest>)");
    EXPECT_FALSE(again.ReadManifestFile("twice.xml"));
    EXPECT_EQ(again.ErrorText(), "Resource already defined. on Line 4 in File 'twice.xml'");
    auto& first = static_cast<Res::ImageRes&>(*again.Images().at("X"));
    EXPECT_EQ(first.mPath, "a.png");  // the first definition stands
    // The group list holds only the first definition.
    EXPECT_EQ(again.GroupList("G")->size(), 1u);
}

// Both options are off in the program; a manager may turn them on.
class LenientManager : public ResourceManager {
public:
    LenientManager() : ResourceManager(nullptr)
    {
        // Both options are protected members, so a subclass is the way to turn them on.
        mAllowAlreadyDefinedResources = true;
        mAllowMissingProgramResources = true;
    }
};

TEST_F(ManifestTest, WithRedefinitionAllowedTheLaterDefinitionUpdatesTheFirst)
{
    LenientManager lenient;
    VornTest::WriteFile(home.Sub("again.xml"), "<ResourceManifest><Resources id=\"G\">"
                                                "<Image path=\"a.png\" id=\"X\" rows=\"2\"/>"
                                                "<Image path=\"b.png\" id=\"X\" cols=\"3\"/>"
                                                "<Image path=\"!program\" id=\"MADE\"/>"
                                                "</Resources></ResourceManifest>");
    ASSERT_TRUE(lenient.ReadManifestFile("again.xml")) << lenient.ErrorText();
    auto& image = static_cast<Res::ImageRes&>(*lenient.Images().at("X"));
    // The later definition updates the first: its path and cols take over, and rows from the first
    // definition is gone.
    EXPECT_EQ(image.mPath, "b.png");
    EXPECT_EQ(image.mCols, 3);
    EXPECT_EQ(image.mXMLAttributes.count(u"rows"), 0u);
    // The two entries are X and MADE; the redefinition adds no second entry for X.
    EXPECT_EQ(lenient.GroupList("G")->size(), 2u);
    // An unloaded program resource may be asked for; an unknown id still throws.
    EXPECT_EQ(lenient.RequireImage("MADE").GetImage(), nullptr);
    EXPECT_FALSE(lenient.HasFailed());
    EXPECT_THROW(lenient.RequireImage("NONE"), ResourceManagerException);
}

TEST_F(ManifestTest, GroupsOfTheSameNameInAnyCaseFormOneList)
{
    ASSERT_TRUE(Read(R"(<ResourceManifest>
<Resources id="Menu"><Image path="a.png"/></Resources>
<Resources id="Game"><Image path="b.png"/></Resources>
<Resources id="MENU"><Image path="c.png"/></Resources>
</ResourceManifest>)"));
    // Group names match without case, and the list keeps the order of definition across the two
    // groups.
    const Res::ResList* menu = manager.GroupList("menu");
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->size(), 2u);
    EXPECT_EQ((*menu)[0]->mId, "a");
    EXPECT_EQ((*menu)[1]->mId, "c");
    // Each resource keeps the group name it was defined under.
    EXPECT_EQ((*menu)[1]->mResGroup, "MENU");
    // Counting compares group names with case, so only the resource defined under "Menu" counts.
    EXPECT_EQ(manager.CountGroupImages("Menu"), 1);
}

// Every reading error, with its exact text: the first error is kept with the
// line and the file it was found in.
TEST_F(ManifestTest, ErrorsAndTheirTexts)
{
    struct Case {
        const char* body;
        const char* error;
    } const cases[] = {
        {"<Manifest><Resources id=\"G\"/></Manifest>", "Expecting ResourceManifest tag on Line 1 in File 'e.xml'"},
        {"", "Expecting ResourceManifest tag on Line 1 in File 'e.xml'"},
        {"<!-- nothing -->\n<?xml version=\"1.0\"?>\n", "Expecting ResourceManifest tag on Line 3 in File 'e.xml'"},
        {"<ResourceManifest>\n<Resources>\n</Resources>\n</ResourceManifest>", "No id specified. on Line 2 in File 'e.xml'"},
        {"<ResourceManifest>\n<Music id=\"G\"/>\n</ResourceManifest>", "Invalid Section 'Music' on Line 2 in File 'e.xml'"},
        {"<ResourceManifest>\nloose\n<Resources id=\"G\"/>\n</ResourceManifest>",
         "Element Not Expected 'loose' on Line 3 in File 'e.xml'"},
        {"<ResourceManifest><Resources id=\"G\">\n<Image id=\"A\"/>\n</Resources></ResourceManifest>",
         "No path specified. on Line 2 in File 'e.xml'"},
        {"<ResourceManifest><Resources id=\"G\">\n<Image path=\"\"/>\n</Resources></ResourceManifest>",
         "No path specified. on Line 2 in File 'e.xml'"},
        {"<ResourceManifest><Resources id=\"G\">\n<Music path=\"a\"/>\n</Resources></ResourceManifest>",
         "Invalid Section 'Music' on Line 2 in File 'e.xml'"},
        {"<ResourceManifest><Resources id=\"G\">\nsome text\n</Resources></ResourceManifest>",
         "Element Not Expected 'some text' on Line 3 in File 'e.xml'"},
        {"<ResourceManifest><Resources id=\"G\">\n<Image path=\"a.png\"><Image path=\"b.png\"/></Image>\n</Resources>"
         "</ResourceManifest>",
         "Unexpected element found. on Line 2 in File 'e.xml'"},
        {"<ResourceManifest><Resources id=\"G\">\n<Image path=\"a.png\">text</Image>\n</Resources></ResourceManifest>",
         "Unexpected element found. on Line 2 in File 'e.xml'"},
        {"<ResourceManifest><Resources id=\"G\">\n<Image path=\"a.png\" anim=\"bounce\"/>\n</Resources></ResourceManifest>",
         "Invalid animation type. on Line 2 in File 'e.xml'"},
        {"<ResourceManifest><Resources id=\"G\">\n<Image path=\"a.png\" anim=\"loop\" cols=\"2000000000\"/>\n"
         "</Resources></ResourceManifest>",
         "Invalid frame grid. on Line 2 in File 'e.xml'"},
        {"<ResourceManifest><Resources id=\"G\">\n<Font path=\"!sys:Arial\"/>\n</Resources></ResourceManifest>",
         "SysFont needs point size on Line 2 in File 'e.xml'"},
        {"<ResourceManifest><Resources id=\"G\">\n<Font path=\"!sys:Arial\" size=\"0\"/>\n</Resources></ResourceManifest>",
         "SysFont needs point size on Line 2 in File 'e.xml'"},
        // The parser's own error, with the manager's line and file.
        {"<ResourceManifest><Resources id=\"G\">\n</Other></ResourceManifest>",
         "End 'Other' Doesn't Match Start 'Resources' on Line 2 in File 'e.xml'"},
        // A file cut short inside a group or the root.
        {"<ResourceManifest><Resources id=\"G\">\n<Image path=\"a.png\"/>\n", "Unexpected End of File on Line 3 in File 'e.xml'"},
        {"<ResourceManifest><Resources id=\"G\">\n<Image path=\"a.png\"/>\n</Resources>\n",
         "Unexpected End of File on Line 4 in File 'e.xml'"},
        // Paths stay inside the data folder.
        {"<ResourceManifest><Resources id=\"G\">\n<Image path=\"../secret.png\"/>\n</Resources></ResourceManifest>",
         "Path outside the data folder: ../secret.png on Line 2 in File 'e.xml'"},
        {"<ResourceManifest><Resources id=\"G\"><SetDefaults path=\"images\"/>\n<Sound path=\"a/../../../x\"/>\n"
         "</Resources></ResourceManifest>",
         "Path outside the data folder: images/a/../../../x on Line 2 in File 'e.xml'"},
        {"<ResourceManifest><Resources id=\"G\">\n<Font path=\"/etc/fonts.txt\"/>\n</Resources></ResourceManifest>",
         "Path outside the data folder: /etc/fonts.txt on Line 2 in File 'e.xml'"},
        {"<ResourceManifest><Resources id=\"G\">\n<Image path=\"a.png\" alphaimage=\"..\\..\\mask.png\"/>\n</Resources>"
         "</ResourceManifest>",
         "Path outside the data folder: ..\\..\\mask.png on Line 2 in File 'e.xml'"},
        {"<ResourceManifest><Resources id=\"G\">\n<Font path=\"w.txt\" image=\"\\strip.png\"/>\n</Resources></ResourceManifest>",
         "Path outside the data folder: \\strip.png on Line 2 in File 'e.xml'"},
    };
    for (const Case& c : cases) {
        // A new manager for each case, so each error is the first one that manager has seen.
        ResourceManager fresh(nullptr);
        VornTest::WriteFile(home.Sub("e.xml"), c.body);
        EXPECT_FALSE(fresh.ReadManifestFile("e.xml")) << c.body;
        EXPECT_TRUE(fresh.HasFailed());
        EXPECT_EQ(fresh.ErrorText(), c.error) << c.body;
    }

    ResourceManager missing(nullptr);
    EXPECT_FALSE(missing.ReadManifestFile("nowhere.xml"));
    // A missing manifest gives no line or file suffix.
    EXPECT_EQ(missing.ErrorText(), "Resource file not found: nowhere.xml");
}

TEST_F(ManifestTest, DotsThatStayInsideTheDataAreKept)
{
    // Dots that stay inside the data folder are allowed and kept as written, not simplified.
    ASSERT_TRUE(ReadGroup(R"(<Image path="images/../fish.png"/>
<Image path="./a/./b/../c.png"/>)")) << manager.ErrorText();
    EXPECT_EQ(Image("fish").mPath, "images/../fish.png");
    EXPECT_EQ(Image("c").mPath, "./a/./b/../c.png");
}

TEST_F(ManifestTest, AResourceWhoseReaderFailsAfterItsDefinitionStaysDefined)
{
    EXPECT_FALSE(ReadGroup(R"(<Image path="a.png"/>
<Image path="b.png" anim="bounce"/>
<Image path="c.png"/>)"));
    EXPECT_EQ(manager.ErrorText(), "Invalid animation type. on Line 4 in File 'm.xml'");
    EXPECT_EQ(manager.Images().count("b"), 1u);
    EXPECT_EQ(manager.Images().count("c"), 0u);  // reading stopped
    // A later error never replaces the first.
    EXPECT_FALSE(manager.Fail("second"));
    EXPECT_EQ(manager.ErrorText(), "Invalid animation type. on Line 4 in File 'm.xml'");
    // RequireImage throws, yet the error text stays the first one.
    EXPECT_THROW(manager.RequireImage("nothing"), ResourceManagerException);
    EXPECT_EQ(manager.ErrorText(), "Invalid animation type. on Line 4 in File 'm.xml'");
    // Starting a group clears the error.
    manager.StartGroupLoad("G");
    EXPECT_FALSE(manager.HasFailed());
    EXPECT_EQ(manager.ErrorText(), "");

    // A refused path is not kept with a resource that stays defined.
    ResourceManager other(nullptr);
    // The alphagrid path would leave the data folder: the read fails, and image a stays defined
    // with an empty grid path.
    VornTest::WriteFile(home.Sub("out.xml"), "<ResourceManifest><Resources id=\"G\">"
                                              "<Image path=\"a.png\" alphagrid=\"../../grid.png\"/>"
                                              "</Resources></ResourceManifest>");
    EXPECT_FALSE(other.ReadManifestFile("out.xml"));
    EXPECT_EQ(static_cast<Res::ImageRes&>(*other.Images().at("a")).mAlphaGridImage, "");
}

}  // namespace
