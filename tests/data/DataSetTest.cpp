// The game's data folder (built by the vorn_data target) holds what the game
// reads: every id in the manifest of the group that asks for it, every path
// loadable, levels that can be played, and every text the game shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "app/ResourceManager.h"
#include "util/StringUtils.h"
#include "app/VornAppBase.h"
#include "game/services/ParticleFile.h"
#include "sound/MusicInterface.h"
#include "graphics/FontData.h"
#include "graphics/ImageFont.h"
#include "resources/ImageLib.h"
#include "resources/PakAccess.h"
#include "resources/PakInterface.h"
#include "resources/XMLParser.h"
#include "sound/DSoundManager.h"
#include "sound/PakByteSource.h"
#include "sound/SoundFiles.h"
#include "platform/Mixer.h"

namespace fs = std::filesystem;
using Vorn::WideToNarrow;

namespace {

// VORN_BINARY_DIR comes from the build; the suite makes this folder the working folder, so every
// relative path in the tests resolves inside it.
const fs::path kDataFolder = fs::path(VORN_BINARY_DIR) / "data-out";

// One start tag as the parser reports it: section is the path of the enclosing tags, for example
// "Root_Element/CellManagerSettings", and name is the tag itself.
struct Element {
    std::string section;
    std::string name;
    std::map<std::string, std::string> attributes;
    // The fallback is returned only when the key is absent; an attribute that is present but empty
    // gives an empty string.
    std::string Get(const std::string& key, const std::string& fallback = "") const {
        auto it = attributes.find(key);
        return it == attributes.end() ? fallback : it->second;
    }
    // Lets callers tell a missing attribute from an empty one, which Get cannot.
    bool Has(const std::string& key) const { return attributes.count(key) != 0; }
};

// Every start tag of a file, in order (through the pak layer, as the game reads).
std::vector<Element> ParseElements(const std::string& path) {
    // Reads through XMLParser, so the file may come from the mounted pak as well as from the
    // folder.
    Vorn::XMLParser parser;
    std::vector<Element> out;
    // A file that cannot be opened records a failure and yields no elements, so the loops of the
    // callers run over nothing.
    if (!parser.OpenFile(path)) {
        ADD_FAILURE() << "cannot open " << path;
        return out;
    }
    Vorn::XMLItem item;
    while (parser.NextItem(item)) {
        // End tags, text and other items are skipped; only start tags and their attributes are
        // kept.
        if (item.type != Vorn::XMLItemType::Start) continue;
        Element e{WideToNarrow(item.section), WideToNarrow(item.value), {}};
        // An attribute key that appears twice keeps the later value, because map assignment
        // overwrites.
        for (const auto& [k, v] : item.attributes) e.attributes[WideToNarrow(k)] = WideToNarrow(v);
        out.push_back(std::move(e));
    }
    // A parse error is reported after the loop, but the elements read before it are still returned
    // and used.
    EXPECT_FALSE(parser.HasFailed()) << path << ": " << WideToNarrow(parser.ErrorText());
    return out;
}

// The same, each file parsed once for the whole suite.
const std::vector<Element>& ReadElements(const std::string& path) {
    // Keyed by the exact path string, so "data/x.xml" and "./data/x.xml" are parsed separately; a
    // failed file is cached too, so its failure is reported only once.
    static std::map<std::string, std::vector<Element>> parsed;
    auto it = parsed.find(path);
    if (it == parsed.end()) it = parsed.emplace(path, ParseElements(path)).first;
    // The returned reference stays valid while more files are added, because std::map never moves
    // its nodes on insertion.
    return it->second;
}

// The manifest of one group: ids by kind, with their elements.
struct Manifest {
    // Each map is keyed by the id attribute, so lookups by id need no scan.
    std::map<std::string, Element> images, sounds, fonts;
};

// The Resources tag must carry the group's id; every Image, Sound and Font tag is filed under its
// id, and all other tags are ignored.
Manifest ReadManifest(const std::string& path, const std::string& group) {
    Manifest m;
    for (const Element& e : ReadElements(path)) {
        if (e.name == "Resources") {
            EXPECT_EQ(e.Get("id"), group) << path;
        }
        auto* kind = e.name == "Image" ? &m.images : e.name == "Sound" ? &m.sounds : e.name == "Font" ? &m.fonts : nullptr;
        if (!kind) continue;
        // emplace does not overwrite, so on a duplicate id the first element stays and the test
        // fails; a tag without an id is filed under the empty string.
        EXPECT_TRUE(kind->emplace(e.Get("id"), e).second) << path << ": " << e.Get("id") << " twice";
    }
    return m;
}

// The UTF-16 text files: a byte-order mark, then lines.
std::vector<std::u16string> ReadWideLines(const fs::path& path) {
    // Reads as little-endian UTF-16: the low byte comes first, as the FF FE mark requires.
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::u16string> lines;
    if (bytes.size() < 2 || static_cast<uint8_t>(bytes[0]) != 0xFF || static_cast<uint8_t>(bytes[1]) != 0xFE) {
        ADD_FAILURE() << path << " does not start with a UTF-16 byte-order mark";
        return lines;
    }
    std::u16string line;
    // Pairs of bytes are read from offset 2, past the mark; an odd last byte is ignored by the i +
    // 1 bound.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        // For example the bytes 0x41 0x00 give u'A'.
        const char16_t c = static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) | static_cast<uint8_t>(bytes[i + 1]) << 8);
        // Lines are split on LF only, so a CR before it stays at the end of the line; empty lines
        // in the middle are kept.
        if (c == u'\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // A last line without a newline is kept only if it holds characters.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Each line is a number, a space and the text. Lines whose number reads as 0 or does not parse are
// dropped, so no text can be stored under 0.
std::map<int, std::u16string> ReadGameTexts() {
    std::map<int, std::u16string> texts;
    for (const auto& line : ReadWideLines(kDataFolder / "data/gametexts.txt")) {
        const auto space = line.find(u' ');
        const int n = std::atoi(WideToNarrow(line.substr(0, space)).c_str());
        // A line with no space is all number and maps to an empty text; a number that appears
        // twice keeps its later line.
        if (n != 0) texts[n] = space == std::u16string::npos ? u"" : line.substr(space + 1);
    }
    return texts;
}

// Runs in the data folder with main.pak mounted, as the game does.
class DataSet : public ::testing::Test {
protected:
    // Order matters: the folder is checked and the old one remembered before the switch, and the
    // pak is mounted before the manifests are read, since ReadManifest reads through the pak
    // layer.
    static void SetUpTestSuite() {
        ASSERT_TRUE(fs::is_directory(kDataFolder)) << "build the vorn_data target first";
        sOldFolder = fs::current_path();
        fs::current_path(kDataFolder);
        // The pak lives for the whole suite and is released in TearDownTestSuite before the old
        // working folder comes back.
        sPak = std::make_unique<PakInterface>();
        ASSERT_TRUE(sPak->AddPakFile("main.pak"));
        sMenu = ReadManifest("data/resourcemanifest/menu.xml", "Menu");
        sGame = ReadManifest("data/resourcemanifest/game.xml", "Game");
    }
    static void TearDownTestSuite() {
        sPak.reset();
        fs::current_path(sOldFolder);
    }

    // Each picture is decoded once: the levels share their backgrounds.
    static bool Loads(const std::string& path) {
        // Keyed by path; a failed load is cached as false, so each broken picture is decoded once
        // no matter how many levels name it.
        static std::map<std::string, bool> known;
        auto it = known.find(path);
        if (it != known.end()) return it->second;
        auto img = Vorn::ImageLib::LoadImageFile(path, false);
        // A picture that decodes to a width or height of zero counts as a failure.
        return known[path] = img && img->GetWidth() > 0 && img->GetHeight() > 0;
    }

    // Level files: the map's, the tutorial, the chained level and the competitions.
    static std::vector<std::string> LevelFiles() {
        // The list may hold the same file twice; duplicates are not removed, so callers that count
        // per file can see a file more than once.
        std::vector<std::string> files = {"data/configs/level_0.xml"};
        for (const Element& e : ReadElements("data/levels.xml"))
            if (e.name == "Level") files.push_back(e.Get("config"));
        // directory_iterator gives no fixed order, so the competition files are appended in
        // whatever order the file system yields.
        for (const auto& entry : fs::directory_iterator("data/configs/competition"))
            files.push_back("data/configs/competition/" + entry.path().filename().string());
        // Iterates over a copy because push_back on files would invalidate a loop over files
        // itself. Includes are followed one level deep: a file reached through include_level is
        // added, but its own includes are not read.
        for (const std::string& f : std::vector<std::string>(files))
            for (const Element& e : ReadElements(f))
                if (e.name == "Root_Element" && e.Has("include_level")) files.push_back(e.Get("include_level"));
        return files;
    }

    // Set in SetUpTestSuite and reused by every test of the suite.
    static fs::path sOldFolder;
    static std::unique_ptr<PakInterface> sPak;
    // Filled once from menu.xml and game.xml; the tests only read them.
    static Manifest sMenu, sGame;
};
fs::path DataSet::sOldFolder;
std::unique_ptr<PakInterface> DataSet::sPak;
Manifest DataSet::sMenu, DataSet::sGame;

// The ids the game's screens, boards and cells ask for, by the group loaded when they ask.
const char* const kMenuIds[] = {
    "IMAGE_MAINMENU_BUTTON", "IMAGE_MAINMENU_BUTTON_OVER", "IMAGE_MAINMENU_BUTTON_CLICKED", "IMAGE_PROFILES",
    "IMAGE_PROFILES_BUTTON", "IMAGE_PROFILES_BUTTON_OVER", "IMAGE_PROFILES_BUTTON_CLICKED",
    "IMAGE_PROFILES_SELECTION_LINE", "IMAGE_SLIDER_THUMB_PROFILES", "IMAGE_CREATE_USER", "IMAGE_EXIT_DIALOG",
    "IMAGE_SETTINGS_BACK", "IMAGE_SLIDER", "IMAGE_SLIDER_THUMB", "IMAGE_CHECK_BOX_OFF", "IMAGE_CHECK_BOX_ON",
    "IMAGE_DIALOG_BUTTON_OK", "IMAGE_DIALOG_BUTTON_OK_OVER", "IMAGE_DIALOG_BUTTON_OK_CLICKED",
    "IMAGE_DIALOG_BUTTON_OK_DISABLED", "IMAGE_DIALOG_BUTTON_CANCEL", "IMAGE_DIALOG_BUTTON_CANCEL_OVER",
    "IMAGE_DIALOG_BUTTON_CANCEL_CLICKED", "IMAGE_DIALOG_BUTTON_CANCEL_DISABLED", "IMAGE_SELECTLEVEL",
    "IMAGE_LEVEL_ICON", "IMAGE_LEVEL_ICON_GOLD", "IMAGE_LEVEL_ICON_SILVER", "IMAGE_LEVEL_ICON_UNACTIVE",
    "IMAGE_LEVELCOMPETITION_ICON", "IMAGE_LEVELCOMPETITION_ICON_GOLD", "IMAGE_BUTTON_NEXT", "IMAGE_BUTTON_NEXT_OVER",
    "IMAGE_BUTTON_NEXT_CLICKED", "IMAGE_BUTTON_NEXT_DISABLED", "IMAGE_BACK_TO_MENU_BUTTON",
    "IMAGE_BACK_TO_MENU_BUTTON_OVER", "IMAGE_BACK_TO_MENU_BUTTON_CLICKED", "IMAGE_COMPETITION_BUTTON",
    "IMAGE_COMPETITION_BUTTON_OVER", "IMAGE_COMPETITION_BUTTON_LOCKED", "IMAGE_BUBBLE", "IMAGE_TIPS_BACK_LEFT",
    "IMAGE_TIPS_BACK_CENTER", "IMAGE_TIPS_BACK_RIGHT", "IMAGE_CELL_RAK", "IMAGE_CELL_YELLOW_TANG",
    "IMAGE_CELL_YELLOW", "SOUND_BUTTON_CLICK", "SOUND_OVER_BUTTON", "FONT_TEXT_MAIN_MENU",
    "FONT_TEXT_MAIN_MENU_SMALL", "FONT_TEXT_COPYRIGHT", "FONT_TEXT_HINTS",
};
// Ids of the "Game" group; several appear in both lists because both groups must hold them.
const char* const kGameIds[] = {
    "IMAGE_EXIT_DIALOG", "IMAGE_LOSE_DIALOG", "IMAGE_STATSSCREEN", "IMAGE_GOLD_MEDAL", "IMAGE_SILVER_MEDAL",
    "IMAGE_GOLD_TIME", "IMAGE_SILVER_TIME", "IMAGE_AYE", "IMAGE_AYE_OVER", "IMAGE_SKIP_DIALOG_BUTTON",
    "IMAGE_SKIP_DIALOG_BUTTON_OVER", "IMAGE_SKIP_DIALOG_BUTTON_CLICKED", "IMAGE_BACK_TO_MENU_BUTTON",
    "IMAGE_BACK_TO_MENU_BUTTON_OVER", "IMAGE_BACK_TO_MENU_BUTTON_CLICKED", "IMAGE_CHECK_BOX_OFF",
    "IMAGE_CHECK_BOX_ON", "IMAGE_DIALOG_BUTTON_OK", "IMAGE_DIALOG_BUTTON_OK_OVER", "IMAGE_DIALOG_BUTTON_OK_CLICKED",
    "IMAGE_DIALOG_BUTTON_OK_DISABLED", "IMAGE_DIALOG_BUTTON_CANCEL", "IMAGE_DIALOG_BUTTON_CANCEL_OVER",
    "IMAGE_DIALOG_BUTTON_CANCEL_CLICKED", "IMAGE_DIALOG_BUTTON_CANCEL_DISABLED", "IMAGE_BUBBLE",
    "IMAGE_BUBBLE_SMALL", "IMAGE_TRAILS", "IMAGE_COMLETE_COLLECT", "IMAGE_PARTICLE_FOUR", "IMAGE_PARTICLE_FIVE",
    "IMAGE_PARTICLE_SIX", "IMAGE_TIPS_BACK_LEFT", "IMAGE_TIPS_BACK_CENTER", "IMAGE_TIPS_BACK_RIGHT",
    "IMAGE_CELL_LOCK", "IMAGE_CELL_SELECTION", "IMAGE_CELL_SELECTION_2", "IMAGE_CELL_SVITOC", "IMAGE_CELL_EMPTY",
    "IMAGE_CELL_COMPLETE", "IMAGE_CELL_BACK", "IMAGE_HELPER", "IMAGE_CELL_RAK", "IMAGE_CELL_YELLOW_TANG",
    "IMAGE_CELL_YELLOW", "IMAGE_CELL_OXYGEN", "IMAGE_CELL_COIN",
    "SOUND_BIRTH", "SOUND_BREAK_LOCK", "SOUND_BUTTON_CLICK", "SOUND_COMPLETE_COLLECT", "SOUND_COOL_1",
    "SOUND_COOL_2", "SOUND_COOL_3", "SOUND_KILL_ANY", "SOUND_KILL_FIVE", "SOUND_KILL_FOUR", "SOUND_KILL_NEED",
    "SOUND_KILL_OXYGEN", "SOUND_KILL_SIX", "SOUND_LEVEL_LOSE", "SOUND_LEVEL_WIN", "SOUND_MOVE", "SOUND_OVER_BUTTON",
    "SOUND_SALUTE", "SOUND_SCAT_KILLED", "SOUND_SCAT_SELECTED", "SOUND_SELECTION", "SOUND_SHOOT",
    "SOUND_STATS_SCORES", "FONT_TEXT_COMICS", "FONT_TEXT_COPYRIGHT", "FONT_TEXT_DIALOGS", "FONT_TEXT_HINTS",
    "FONT_TEXT_HUD", "FONT_TEXT_MAIN_MENU", "FONT_TEXT_MAIN_MENU_SMALL", "FONT_TEXT_START_COMICS",
    "FONT_TEXT_STATS", "FONT_TEXT_STATS_HEADER",
};

// The prefix picks the map; any id without IMAGE_ or SOUND_ is looked up among the fonts, so a
// misspelled prefix shows up as a missing font.
bool InManifest(const Manifest& m, const std::string& id) {
    if (id.rfind("IMAGE_", 0) == 0) return m.images.count(id) != 0;
    if (id.rfind("SOUND_", 0) == 0) return m.sounds.count(id) != 0;
    return m.fonts.count(id) != 0;
}

TEST_F(DataSet, EveryIdIsInTheManifestOfItsGroup) {
    for (const char* id : kMenuIds) EXPECT_TRUE(InManifest(sMenu, id)) << id << " missing from menu.xml";
    for (const char* id : kGameIds) EXPECT_TRUE(InManifest(sGame, id)) << id << " missing from game.xml";
    // Four shot kinds times four states give 16 ids, for example IMAGE_BIGSHOOT_BUTTON_OVER.
    for (const char* shot : {"SHOOT", "BIGSHOOT", "LINESHOOT", "BOMBSHOOT"})
        for (const char* state : {"_ACTIVE", "_HALF_ACTIVE", "_OVER", "_UNACTIVE"})
            EXPECT_TRUE(InManifest(sGame, std::string("IMAGE_") + shot + "_BUTTON" + state)) << shot << state;
    // Eight opponents times three states give 24 ids; the empty state gives the bare name, for
    // example IMAGE_COMPETITION_SHARK.
    for (const char* who : {"1", "2", "3", "4", "5", "6", "7", "SHARK"})
        for (const char* state : {"", "_OVER", "_UNACTIVE"})
            EXPECT_TRUE(InManifest(sMenu, std::string("IMAGE_COMPETITION_") + who + state)) << who << state;
}

// Both groups through the resource manager, as the game loads them: every
// image, font and sound of the manifests loads, and the ids are there.
TEST_F(DataSet, BothGroupsLoadCompletelyThroughTheResourceManager) {
    // A bare application object, enough for the resource manager to load into.
    Vorn::VornAppBase app;
    app.mSoundManager = new Vorn::DSoundManager(1, false);  // sound on, into no output
    // Each group gets its own ResourceManager, so the resource count of the second group is not
    // mixed with the first.
    for (const auto& [file, group, manifest] : {std::tuple{"data/resourcemanifest/menu.xml", "Menu", &sMenu},
                                                std::tuple{"data/resourcemanifest/game.xml", "Game", &sGame}}) {
        Vorn::ResourceManager manager(&app);
        // If the manifest cannot be read the rest would check nothing, so the test stops here.
        ASSERT_TRUE(manager.ReadManifestFile(file)) << manager.ErrorText();
        EXPECT_TRUE(manager.LoadGroup(group)) << manager.ErrorText();
        // The manager's count must match the test's own parse of the manifest, which files each id
        // once.
        EXPECT_EQ(manager.CountGroupResources(group),
                  static_cast<int>(manifest->images.size() + manifest->sounds.size() + manifest->fonts.size()));
        for (const auto& [id, e] : manifest->images)
            EXPECT_TRUE(e.Get("path") == "!program" || manager.FindImage(id).GetImage()) << id;
        for (const auto& [id, e] : manifest->fonts)
            EXPECT_NE(manager.FindFont(id), nullptr) << id;
        for (const auto& [id, e] : manifest->sounds)
            EXPECT_NE(manager.FindSoundId(id), -1) << id;
    }
}

TEST_F(DataSet, ManifestImagesLoadAndMultiFrameImagesAnimate) {
    for (const Manifest* m : {&sMenu, &sGame})
        for (const auto& [id, e] : m->images) {
            auto img = Vorn::ImageLib::LoadImageFile(e.Get("path"), false);
            ASSERT_TRUE(img) << id << ": " << e.Get("path");
            // max(1, ...) makes a missing, zero or unparsable count act as 1.
            const int rows = std::max(1, std::atoi(e.Get("rows", "1").c_str()));
            const int cols = std::max(1, std::atoi(e.Get("cols", "1").c_str()));
            // The frame grid must divide the picture evenly: a width of 256 with 4 columns gives
            // 64-pixel frames, with 3 columns it fails.
            EXPECT_EQ(img->GetWidth() % cols, 0) << id;
            EXPECT_EQ(img->GetHeight() % rows, 0) << id;
            if (rows * cols > 1) {
                // A multi-frame image with no anim attribute reads "none" and fails.
                const std::string anim = e.Get("anim", "none");
                EXPECT_TRUE(anim == "loop" || anim == "pingpong" || anim == "once") << id << " has frames but no animation";
            }
        }
}

// One 16-bit PCM WAV: a well-formed header, a peak below -1 dBFS, quiet ends.
void CheckWav(const std::string& path, bool loops) {
    // The sound is read through the pak, as the game reads it, in 4096-byte pieces until a read
    // returns nothing.
    PakFileHandle* f = PakOpenFile(path, "rb");
    ASSERT_TRUE(f) << path;
    std::string bytes;
    char buf[4096];
    for (size_t n; (n = PakRead(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    PakCloseFile(f);
    // The checks assume the 44-byte header with no extra chunks: RIFF at 0, "WAVEfmt " at 8, the
    // format code at 20, bits per sample at 34 and "data" at 36, so a file with another chunk
    // before "data" fails.
    ASSERT_GE(bytes.size(), 44u) << path;
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    // Little-endian 16-bit read, the byte order of WAV files.
    auto u16 = [&](size_t at) { return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8; };
    EXPECT_EQ(u16(20), 1) << path << " is not PCM";
    EXPECT_EQ(u16(34), 16) << path;
    ASSERT_EQ(bytes.substr(36, 4), "data") << path;
    // Counts 16-bit samples of all channels together, from byte 44 to the end; an odd last byte is
    // ignored.
    const size_t samples = (bytes.size() - 44) / 2;
    ASSERT_GT(samples, 100u) << path;
    int peak = 0;
    auto at = [&](size_t i) { return static_cast<int16_t>(u16(44 + 2 * i)); };
    // The int cast keeps abs from overflowing on -32768.
    for (size_t i = 0; i < samples; ++i) peak = std::max(peak, std::abs(static_cast<int>(at(i))));
    EXPECT_LT(peak, 29204) << path << " peaks above -1 dBFS";  // 32767 x 10^(-1/20)
    // A looping sound is exempt because its end runs straight into its start; 400 is about 1.2
    // percent of full scale.
    if (!loops) {
        EXPECT_LT(std::abs(static_cast<int>(at(0))), 400) << path << " starts with a click";
        EXPECT_LT(std::abs(static_cast<int>(at(samples - 1))), 400) << path << " ends with a click";
    }
}

// The manifest path has no extension, so ".wav" is added; only SOUND_SCAT_SELECTED is treated as a
// loop.
TEST_F(DataSet, SoundsAreCleanWavsThatTheSoundReaderDecodes) {
    Vorn::Plat::Mixer mixer;
    for (const Manifest* m : {&sMenu, &sGame})
        for (const auto& [id, e] : m->sounds) {
            const std::string path = e.Get("path") + ".wav";
            CheckWav(path, id == "SOUND_SCAT_SELECTED");
            // Besides the byte checks of CheckWav, the game's own WAV decoder must accept the file
            // and give a non-empty sound.
            auto source = Vorn::OpenPakSource(path);
            ASSERT_TRUE(source) << path;
            Vorn::LoadedSound loaded;
            EXPECT_TRUE(Vorn::DecodeWave(*source, mixer, loaded)) << path;
            EXPECT_GT(loaded.size, 0u) << path;
        }
}

TEST_F(DataSet, MusicTracksDecodeAsOggVorbis) {
    Vorn::Plat::Mixer mixer;
    // Every track must decode as Ogg Vorbis and MusicFileProblem must find nothing; an empty
    // string means no problem.
    for (const char* track : {"music/menu_music.ogg", "music/level_music.ogg", "music/contests.ogg"}) {
        Vorn::LoadedSound loaded;
        ASSERT_TRUE(Vorn::DecodeOgg(Vorn::OpenPakSource(track), mixer, loaded)) << track;
        EXPECT_EQ(Vorn::MusicFileProblem(track), "") << track;
        // 60 to 90 seconds of 16-bit stereo at 44.1 kHz
        EXPECT_GE(loaded.size, 60u * 44100 * 4) << track;
        EXPECT_LE(loaded.size, 90u * 44100 * 4) << track;
    }
}

TEST_F(DataSet, ParticleEffectsReadAndEnd) {
    const char* const names[] = {"bubble", "trail", "complete_collect", "scat", "pair_collect", "win_competition",
                                 "four", "five", "six", "cool_1", "cool_2", "cool_3"};
    for (const char* name : names) {
        const std::string path = std::string("particles/") + name + ".psi";
        // Read as a loose file from the data folder through std::ifstream, not through the pak.
        std::ifstream in(path, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Vorn::ParticleFile file;
        ASSERT_TRUE(file.Decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true)) << path;
        // A zero emission rate or lifetime would read as an effect that never shows.
        EXPECT_GT(file.header.emissionRate, 0) << path;
        EXPECT_GT(file.header.lifeMax, 0) << path;
        // The game refuses a header with numbers out of range.
        EXPECT_EQ(Vorn::ParticleHeaderProblem(file.header), "") << path;
        // only the caption's trail runs until its letter removes it
        if (std::string(name) != "trail") {
            EXPECT_GT(file.header.duration, 0) << path << " never ends";
        }
    }
}

TEST_F(DataSet, FontsLoadAndDrawEveryCharacterOfTheTexts) {
    std::set<char16_t> used;
    // Every character that any game text or credits line uses, each counted once.
    for (const auto& [n, text] : ReadGameTexts()) used.insert(text.begin(), text.end());
    for (const auto& line : ReadWideLines("data/credits.txt")) used.insert(line.begin(), line.end());
    // The space is dropped from the set, so no font is required to give it a width.
    used.erase(u' ');
    // More than 20 distinct characters shows the texts were really read, so the font checks below
    // are not empty.
    ASSERT_GT(used.size(), 20u);
    // Both groups' fonts in one list; an id found in both groups is checked twice.
    std::vector<std::pair<std::string, Element>> fonts(sGame.fonts.begin(), sGame.fonts.end());
    fonts.insert(fonts.end(), sMenu.fonts.begin(), sMenu.fonts.end());
    for (const auto& [id, e] : fonts) {
        Vorn::ImageFont font(e.Get("path"), nullptr);
        ASSERT_TRUE(font.GetData()->IsInitialised()) << id << ": " << WideToNarrow(font.GetData()->ErrorText());
        // The fonts must report width 0 for a character they lack, otherwise the check for a width
        // above 0 below would prove nothing.
        EXPECT_EQ(font.CharWidth(u'\u0416'), 0) << id << " claims a character it does not have";
        for (char16_t c : used) EXPECT_GT(font.CharWidth(c), 0) << id << " lacks U+" << std::hex << int(c);
    }
}

// The ids of the texts that the levels, scenes and help files name.
std::set<int> TextIdsOfFile(const std::string& path) {
    // Collects the text, help_text and find_image_text_id attributes of every tag; -1 means no
    // text and is skipped.
    std::set<int> ids;
    for (const Element& e : ReadElements(path))
        for (const char* key : {"text", "help_text", "find_image_text_id"})
            if (e.Has(key) && std::atoi(e.Get(key).c_str()) != -1) ids.insert(std::atoi(e.Get(key).c_str()));
    return ids;
}

TEST_F(DataSet, EveryTextTheGameUsesExists) {
    const auto texts = ReadGameTexts();
    // Ids used in the game's code, fixed here; the list holds -1, so a text numbered -1 must exist
    // as well.
    std::set<int> used = {-1,   3,    19,   20,   25,   1000, 1001, 1003, 1004, 1005, 1006, 1010, 1011, 1014,
                          1020, 1021, 1022, 1024, 1025, 1030, 1031, 1032, 1033, 1041, 1050, 1051, 1052, 1053,
                          1054, 1070, 1071, 1080, 1090, 1091, 1092, 1093, 1094, 1097, 1098, 1099, 1100, 1101, 1110,
                          1111, 1120, 1130, 1140, 1150, 1151, 1160, 1161, 1170, 1171, 1172, 1180, 1190, 1405};
    std::vector<std::string> files = LevelFiles();
    files.push_back("data/cellHelp.xml");
    // Every file in data/story is checked, whatever its name.
    for (const auto& entry : fs::directory_iterator("data/story")) files.push_back("data/story/" + entry.path().filename().string());
    for (const auto& f : files)
        for (int id : TextIdsOfFile(f)) used.insert(id);
    for (int id : used) {
        auto it = texts.find(id);
        // A number whose line has no text counts as missing, just like a number that is absent.
        EXPECT_TRUE(it != texts.end() && !it->second.empty()) << "text " << id << " is missing";
    }
    const std::u16string question = texts.count(1094) ? texts.at(1094) : u"";
    // Text 1094 is later formatted with one string argument, the player's name, so it needs
    // exactly one '%' and that one must start "%s".
    size_t percents = std::count(question.begin(), question.end(), u'%');
    EXPECT_EQ(percents, 1u) << "text 1094 must hold exactly one placeholder";
    EXPECT_NE(question.find(u"%s"), std::u16string::npos);
    // The plate's greeting runs straight into the player's name.
    const std::u16string greeting = texts.count(1005) ? texts.at(1005) : u"";
    EXPECT_TRUE(greeting.ends_with(u' ')) << "text 1005 must end with its space";
    // The win dialog counts the level's score, the HUD shows the board's total: their labels tell them apart.
    auto words = [&](int n) {
        std::string out;
        for (char16_t c : texts.count(n) ? texts.at(n) : u"")
            if (c < 128 && std::isalpha(c)) out += static_cast<char>(std::tolower(c));
        return out;
    };
    EXPECT_NE(words(1011), words(1070)) << "the win dialog's score and the HUD's read alike";
}

TEST_F(DataSet, LevelListIsNotEmptyAndHoldsTheUnlockNames) {
    std::set<std::string> configs;
    for (const Element& e : ReadElements("data/levels.xml"))
        if (e.name == "Level") {
            configs.insert(e.Get("config"));
            // fs::exists looks at the folder, not the pak, so the config must be a loose file.
            EXPECT_TRUE(fs::exists(e.Get("config"))) << e.Get("config") << " must be a loose file";
        }
    // At least 28 distinct configs; a config listed twice counts once.
    EXPECT_GE(configs.size(), 28u);
    // These levels must be in the list by their exact file names.
    for (int n : {6, 12, 18, 20, 22, 24, 28})
        EXPECT_TRUE(configs.count("data/configs/level_" + std::to_string(n) + ".xml")) << "level " << n;
    for (const char* c : {"1", "2", "3", "4", "5", "6", "7", "shark"})
        EXPECT_TRUE(fs::exists(std::string("data/configs/competition/") + c + ".xml")) << c;
    EXPECT_TRUE(fs::exists("data/configs/level_0.xml"));
}

// What a cell kind file says about its kind.
struct Kind {
    // Taken from the root's name attribute; empty when the file has none.
    std::string name;
    // Set by ReadKind from the other flags; not read from the file directly.
    bool matches = false;  // can take part in a line
    bool birthCoins = false;
};

// A kind is special when its root has a nonzero collectPart or bonus, or the file holds any stone
// tag; only a named kind that is not special can match. The root assignment overwrites special, so
// a stone tag counts only when it comes after the root.
Kind ReadKind(const std::string& path) {
    Kind k;
    bool special = false;
    for (const Element& e : ReadElements(path)) {
        if (e.name == "Root_Element") {
            k.name = e.Get("name");
            special = std::atoi(e.Get("collectPart", "0").c_str()) || std::atoi(e.Get("bonus", "0").c_str());
        }
        if (e.name == "stone") special = true;
        if (e.name == "birth_coins") k.birthCoins = true;
    }
    k.matches = !special && !k.name.empty();
    return k;
}

TEST_F(DataSet, LevelsCanBePlayed) {
    // the play area between the two side panels
    const int left = 265, right = 813, bottom = 690;
    // Counted across all files; the totals are checked after the loop.
    int pairsLevels = 0, puzzles = 0;
    for (const std::string& file : LevelFiles()) {
        SCOPED_TRACE(file);
        const auto& elements = ReadElements(file);
        ASSERT_FALSE(elements.empty());
        // The first start tag of a level file must be its root.
        const Element& root = elements.front();
        ASSERT_EQ(root.name, "Root_Element");
        // The defaults 60 and 20 make a file that gives neither time fail; gold must be strictly
        // below silver.
        EXPECT_LT(std::atof(root.Get("gold_time", "60").c_str()), std::atof(root.Get("silver_time", "20").c_str()))
            << "gold time must be below silver time";
        bool pairs = false, puzzle = false;
        // These defaults stand when CellManagerSettings or any of its attributes is missing.
        int cols = 10, rows = 10, size = 60, x = 100, y = 100, holes = 0, pieces = 0, deviation = 0;
        std::set<std::string> matchNames, allNames, goals;
        std::map<std::string, int> caps;
        std::vector<std::string> kindPaths;
        bool coins = false;
        for (const Element& e : elements) {
            if (e.name == "PairsConfig") pairs = true;
            // The comma operator sets both the flag and the deviation in one statement.
            if (e.name == "PuzzleConfig") puzzle = true, deviation = std::atoi(e.Get("deviation", "0").c_str());
            // Every child of PuzzleConfig is one piece, and its picture must load.
            if (e.section == "Root_Element/PuzzleConfig") {
                ++pieces;
                EXPECT_TRUE(Loads(e.Get("image"))) << e.Get("image");
            }
            if (e.name == "CellManagerSettings") {
                cols = std::atoi(e.Get("x_cells_count", "10").c_str());
                rows = std::atoi(e.Get("y_cells_count", "10").c_str());
                size = std::atoi(e.Get("cell_size", "60").c_str());
                x = std::atoi(e.Get("game_arey_x_start", "100").c_str());
                y = std::atoi(e.Get("game_arey_y_start", "100").c_str());
            }
            // Each child of FreeCells is one cell left empty.
            if (e.section == "Root_Element/CellManagerSettings/FreeCells") ++holes;
            if (e.name == "MaxEquals")
                for (const auto& [k, v] : e.attributes) caps["data/cells/" + k + ".xml"] = std::atoi(v.c_str());
            if (e.section == "Root_Element/CellManagerSettings/CellsConfigs" ||
                e.section == "Root_Element/CellManagerSettings/CollectCells" || e.name == "Bonus") {
                // Bonus tags name their kind file in bonus_config; the others in config.
                const std::string path = e.Has("bonus_config") ? e.Get("bonus_config") : e.Get("config");
                // An ASSERT here ends the whole test, so the levels after this file are not
                // checked.
                ASSERT_TRUE(fs::exists(path)) << path;
                const Kind k = ReadKind(path);
                allNames.insert(k.name);
                coins = coins || k.birthCoins;
                // Only CellsConfigs kinds can fill the grid and count toward matching and caps;
                // collect and bonus kinds only need a face.
                if (e.section == "Root_Element/CellManagerSettings/CellsConfigs") {
                    kindPaths.push_back(path);
                    if (k.matches) matchNames.insert(k.name);
                }
            }
            if (e.section == "Root_Element/LevelGoals/Collect") goals.insert(e.Get("name"));
            if (e.name == "BackgroundObject") {
                EXPECT_TRUE(Loads(e.Get("name"))) << e.Get("name");
                if (e.Has("name_change")) {
                    EXPECT_TRUE(Loads(e.Get("name_change"))) << e.Get("name_change");
                }
            }
            if (e.name == "Particles") {
                // the sparks where a comics figure lands, and their sound
                EXPECT_TRUE(fs::exists(e.Get("name"))) << e.Get("name");
                if (e.Has("sound")) {
                    EXPECT_TRUE(InManifest(sGame, e.Get("sound"))) << e.Get("sound");
                }
            }
        }
        // A kind with birth_coins makes coins appear, so the coin face must be there too.
        if (coins) allNames.insert("coin");
        // every kind has its face in the "Game" group, every goal its icon
        auto upper = [](std::string n) {
            // For example "yellow_tang" becomes IMAGE_CELL_YELLOW_TANG.
            for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return n;
        };
        for (const auto& n : allNames) EXPECT_TRUE(sGame.images.count("IMAGE_CELL_" + upper(n))) << n;
        for (const auto& g : goals) EXPECT_TRUE(sGame.images.count("IMAGE_CELL_" + upper(g) + "_ICON")) << g;
        // Puzzle levels have no cell grid, so the grid checks below are skipped.
        if (puzzle) {
            ++puzzles;
            EXPECT_GE(deviation, 1);
            EXPECT_GT(pieces, 1);
            continue;
        }
        if (pairs) ++pairsLevels;
        // Fewer than three kinds that can match could leave a board with no lines to make.
        EXPECT_GE(matchNames.size(), 3u) << "too few kinds that can match";
        if (!pairs) {
            EXPECT_FALSE(goals.empty()) << "a match level needs goals";
        }
        // A goal must be a kind the level can produce, counting collect kinds, bonus kinds and
        // coins.
        for (const auto& g : goals) EXPECT_TRUE(allNames.count(g)) << "goal " << g << " can never come";
        // caps: the grid must fill even when every capped kind is at its cap
        bool uncapped = false;
        // Sum of the caps of capped kinds; one uncapped kind is enough to fill any grid.
        long room = 0;
        for (const auto& p : kindPaths) {
            if (!caps.count(p)) uncapped = true;
            else room += caps[p];
        }
        // For example a 10 x 10 grid with 4 holes needs 96 cells; two kinds capped at 40 and 50
        // give 90 and fail.
        EXPECT_TRUE(uncapped || room >= cols * rows - holes) << "caps leave no room to fill";
        // The grid must lie between the panels: at x 265 with cell size 60, 9 columns end at 805
        // and pass, 10 end at 865 and fail.
        EXPECT_GE(x, left);
        EXPECT_LE(x + cols * size, right);
        EXPECT_GE(y, 0);
        EXPECT_LE(y + rows * size, bottom);
    }
    // Totals over all level files, including the tutorial and the competitions.
    EXPECT_GE(pairsLevels, 5);
    EXPECT_EQ(puzzles, 1);
}

// The board paints only the comics while a scene plays: every scene first lays the level's own sea over
// the whole screen, to stay for the whole scene.
TEST_F(DataSet, EveryComicsSceneLiesOnItsLevelsSea) {
    // Counted over all files; the total is checked at the end.
    int scenes = 0;
    for (const std::string& file : LevelFiles()) {
        // The level's sea is the first picture among its BackgroundObjects.
        std::string sea;
        std::map<std::string, std::string> firstObject;  // a scene's section -> its first picture
        for (const Element& e : ReadElements(file)) {
            if (e.section == "Root_Element/BackgroundObjects" && sea.empty()) sea = e.Get("name");
            // Any child of the root whose name holds "Comics" is a scene; operator[] adds it with
            // no picture yet.
            if (e.section == "Root_Element" && e.name.find("Comics") != std::string::npos) {
                ++scenes;
                firstObject["Root_Element/" + e.name];
            }
            // Only tags directly inside a scene's section match here.
            auto scene = firstObject.find(e.section);
            // Only the first picture of each scene is taken, and its pos must be exactly "0 0" as
            // written.
            if (scene != firstObject.end() && e.name == "BackgroundObject" && scene->second.empty()) {
                scene->second = e.Get("name");
                EXPECT_EQ(e.Get("pos"), "0 0") << file << ": " << e.section;
            }
        }
        for (const auto& [section, picture] : firstObject) {
            SCOPED_TRACE(file + ": " + section);
            // A scene with no picture keeps an empty name, which fails here and again at the load
            // below.
            EXPECT_EQ(picture, sea) << "the scene does not lie on the level's sea";
            auto img = Vorn::ImageLib::LoadImageFile(picture, false);
            ASSERT_TRUE(img);
            EXPECT_EQ(img->GetWidth(), 1024);
            EXPECT_EQ(img->GetHeight(), 768);
        }
    }
    EXPECT_GE(scenes, 10);
}

TEST_F(DataSet, PicturesNamedByPathLoad) {
    // Pictures the code names directly, some without an extension, as the game asks for them.
    std::vector<std::string> paths = {
        "images/hud/oxygen", "images/cursors/pointer.png", "images/cursors/ai_turn.png", "images/cursors/big_shoot",
        "images/cursors/bomb_shoot", "images/cursors/line_shoot", "images/cursors/simple_shoot",
        "images/particles/cool_1", "images/particles/cool_2", "images/particles/cool_3", "images/particles/scat",
        "images/particles/pair_collect", "images/particles/win_competition", "images/menu/blink",
        "images/menu/podloshka", "images/menu/profiles_button", "images/menu/profiles_button_over",
        "images/menu/profiles_button_clicked", "images/menu/star", "images/menu/next_level/next_level_button_under",
        "images/menu/loadProgres", "images/menu/loadProgresFull", "images/menu/loadscreenBackground",
        "images/help/help", "images/help/help_no_button", "images/help/help_big", "images/help/Help_big",
        "images/cells/help_marker", "images/predmet/sunduk_01", "images/predmet/sunduk_02",
        "images/predmet/sunduk_03"};
    // Each bubble has four corner variants, eight paths in all.
    for (const char* stem : {"images/help/help", "images/help/help_no_button"})
        for (const char* corner : {"_LEFT_UP", "_LEFT_DOWN", "_RIGHT_UP", "_RIGHT_DOWN"})
            paths.push_back(std::string(stem) + corner);
    for (const Element& e : ReadElements("data/mainMenu.xml"))
        if (e.section == "MainMenu/BackgroundObjects") paths.push_back(e.Get("name"));
    for (const Element& e : ReadElements("data/cellHelp.xml"))
        if (e.name == "DynamicHelp") paths.push_back(e.Get("image"));
    int letters = 0;
    // The comma operator adds the path and counts it in one statement.
    for (const Element& e : ReadElements("data/win_images.xml"))
        if (e.Has("name")) paths.push_back(e.Get("name")), ++letters;
    // At least one picture must come from win_images.xml, so an empty or unread file fails.
    EXPECT_GT(letters, 0);
    for (const auto& file : LevelFiles())
        for (const Element& e : ReadElements(file)) {
            if (e.name == "Root_Element" && e.Has("find_image")) paths.push_back(e.Get("find_image"));
            if (e.name == "Dialog" && e.Has("image")) paths.push_back(e.Get("image"));
            if (e.name == "Root_Element")
                for (const char* story : {"game_comics", "game_comics_end"})
                    if (e.Has(story)) {
                        // every page of the story, following "next"
                        for (std::string page = e.Get(story); !page.empty();) {
                            // Only a tag at the top of the page, with an empty section, supplies
                            // "next"; a page without it ends the chain.
                            std::string next;
                            for (const Element& p : ReadElements(page)) {
                                if (p.Has("next") && p.section.empty()) next = p.Get("next");
                                if (p.name == "image") paths.push_back(p.Get("image"));
                            }
                            page = next;
                        }
                    }
        }
    // Loads caches, so a picture named by several lists is decoded once.
    for (const auto& p : paths) EXPECT_TRUE(Loads(p)) << p;
    // sizes the screens rely on
    auto size = [](const std::string& p) {
        // A picture that fails to load gives 0 x 0, which fails the size checks.
        auto img = Vorn::ImageLib::LoadImageFile(p, false);
        return img ? std::make_pair(img->GetWidth(), img->GetHeight()) : std::make_pair(0, 0);
    };
    EXPECT_EQ(size("images/menu/loadscreenBackground"), std::make_pair(1024, 768));
    // Both sides of this cursor picture must be multiples of 6.
    EXPECT_EQ(size("images/cursors/ai_turn.png").first % 6, 0);
    EXPECT_EQ(size("images/cursors/ai_turn.png").second % 6, 0);
    // At most 384 pixels high, half of the 768-pixel screen.
    EXPECT_LE(size(sGame.images.at("IMAGE_EXIT_DIALOG").Get("path")).second, 384);
}

}  // namespace

namespace {

// The opaque part of a picture (alpha of at least half): left, top, right, bottom.
std::tuple<int, int, int, int> OpaqueBounds(const std::string& path) {
    // The alpha is the top byte of each 32-bit pixel; bounds are inclusive, so a picture opaque
    // only at (3, 4) gives (3, 4, 3, 4).
    auto img = Vorn::ImageLib::LoadImageFile(path, false);
    // A picture that fails to load gives right and bottom of -1; so does a fully transparent one,
    // whose left and top stay at its width and height.
    if (!img) return {0, 0, -1, -1};
    int l = img->GetWidth(), t = img->GetHeight(), r = -1, b = -1;
    const uint32_t* bits = img->GetBits();
    for (int y = 0; y < img->GetHeight(); ++y)
        for (int x = 0; x < img->GetWidth(); ++x)
            if ((bits[y * img->GetWidth() + x] >> 24) >= 128) {
                l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
            }
    return {l, t, r, b};
}

}  // namespace

// The screens draw their texts and pictures at places of their own; these are the places the data must
// leave room at, measured with the built fonts and pictures.
TEST_F(DataSet, TextsAndPicturesFitWhereTheScreensPutThem) {
    // A missing text reads as empty below, so its width checks pass trivially; the text checks are
    // done by EveryTextTheGameUsesExists.
    const auto texts = ReadGameTexts();
    auto text = [&](int n) { return texts.count(n) ? texts.at(n) : std::u16string(); };
    std::map<std::string, std::unique_ptr<Vorn::ImageFont>> fonts;
    // Each font is built once per test and kept by id; only Game-group fonts are looked up, and
    // at() throws for an id not there.
    auto font = [&](const char* id) -> Vorn::ImageFont& {
        auto& loaded = fonts[id];
        if (!loaded) loaded = std::make_unique<Vorn::ImageFont>(sGame.fonts.at(id).Get("path"), nullptr);
        return *loaded;
    };
    auto width = [&](const char* id, const std::u16string& s) { return font(id).StringWidth(s); };
    auto size = [](const std::string& p) {
        auto img = Vorn::ImageLib::LoadImageFile(p, false);
        return img ? std::make_pair(img->GetWidth(), img->GetHeight()) : std::make_pair(0, 0);
    };
    const std::u16string longestName(8, u'W');  // the name field takes eight characters

    // The match HUD: counts right-aligned in goal slots 58 pixels apart; both labels at x 40 left of the
    // score and oxygen values centred on x 150; gauges at x 36 and 848.
    int maxGoal = 0, maxOxygen = 0;
    // The largest goal count, counting the player's and the AI's goals, and the largest max_oxygen
    // over all levels.
    for (const std::string& file : LevelFiles())
        for (const Element& e : ReadElements(file)) {
            if (e.section == "Root_Element/LevelGoals/Collect" || e.section == "Root_Element/AiSettings/CollectGoals")
                maxGoal = std::max(maxGoal, std::atoi(e.Get("count", "0").c_str()));
            if (e.name == "Root_Element") maxOxygen = std::max(maxOxygen, std::atoi(e.Get("max_oxygen", "0").c_str()));
        }
    // Above 9 the count has two digits, so the widest slot text is measured.
    ASSERT_GT(maxGoal, 9);
    // For example with a largest goal of 15, "14/15" must fit in 54 pixels: the 58-pixel slot
    // minus a 4-pixel gap.
    EXPECT_LE(width("FONT_TEXT_HUD", Vorn::FormatWideString(u"%d/%d", maxGoal - 1, maxGoal)), 58 - 4)
        << "goal counts of neighbouring slots run together";
    // The values column is as wide as the wider of a five-digit score and the largest oxygen pair.
    const int values = std::max(width("FONT_TEXT_HUD", u"99999"),
                                width("FONT_TEXT_HUD", Vorn::FormatWideString(u"%d/%d", maxOxygen, maxOxygen)));
    for (int label : {1070, 1071})
        EXPECT_LE(40 + width("FONT_TEXT_HUD", text(label)) + 4, 150 - values / 2) << "text " << label;
    // Each label (baselines 420 and 465) lies on its light tag of the left panel picture, clear of the tag's
    // rounded ends, and the tag ends before the value beside it.
    std::set<std::pair<std::string, std::string>> panels;  // picture, place
    // Distinct picture and position pairs, so a panel placed the same way in many levels is
    // checked once.
    for (const std::string& file : LevelFiles())
        for (const Element& e : ReadElements(file))
            if (e.section == "Root_Element/BackgroundObjects" && e.Get("name").rfind("images/hud/panel_left", 0) == 0)
                panels.emplace(e.Get("name"), e.Get("pos"));
    ASSERT_FALSE(panels.empty());
    Vorn::ImageFont& hud = font("FONT_TEXT_HUD");
    for (const auto& [picture, place] : panels) {
        auto img = Vorn::ImageLib::LoadImageFile(picture, false);
        ASSERT_TRUE(img) << picture;
        int px = 0, py = 0;
        // If pos does not parse, the place stays (0, 0).
        std::sscanf(place.c_str(), "%d %d", &px, &py);
        // Takes screen coordinates, shifts them into the picture, and treats pixels off the
        // picture as dark; light means alpha of at least 200 and each colour channel at least 180.
        auto light = [&](int x, int y) {
            x -= px, y -= py;
            if (x < 0 || y < 0 || x >= img->GetWidth() || y >= img->GetHeight()) return false;
            const uint32_t c = img->GetBits()[y * img->GetWidth() + x];
            return (c >> 24) >= 200 && (c >> 16 & 255) >= 180 && (c >> 8 & 255) >= 180 && (c & 255) >= 180;
        };
        for (const auto& [label, baseline] : {std::pair{1070, 420}, std::pair{1071, 465}}) {
            SCOPED_TRACE(picture + ": text " + std::to_string(label));
            // The label's right edge, one pixel past its width to cover its shadow.
            const int right = 40 + hud.StringWidth(text(label)) + 1;  // the shadow lies a pixel to the right
            // The probe is at the label's horizontal middle, half an ascent above its baseline.
            const int x = (40 + right) / 2, y = baseline - hud.GetAscent() / 2;
            ASSERT_TRUE(light(x, y)) << "no tag under the label";
            // Walks left, right, up and down from the probe while the pixels stay light; end and
            // bottom stop on the first dark pixel.
            int left = x, end = x, top = y, bottom = y;
            while (light(left - 1, y)) --left;
            while (light(end, y)) ++end;
            while (light(x, top - 1)) --top;
            while (light(x, bottom)) ++bottom;
            // Six pixels of tag must lie on each side of the label, clear of the rounded ends.
            EXPECT_LE(left + 6, 40) << "the label starts on the tag's end";
            EXPECT_LE(right + 6, end) << "the label runs into the tag's end at " << end;
            // The tag must end 4 pixels before the value column starts.
            EXPECT_LE(end + 4, 150 - values / 2) << "the tag runs into the value";
            // The tag must reach from the ascent above the baseline to the descent below it.
            EXPECT_LE(top, baseline - hud.GetAscent());
            EXPECT_GE(bottom, baseline + hud.GetDescent());
        }
    }

    // The win dialog's rows: the label at x 60 ends clear of the value at x 450, which stays on the light
    // field (22 pixels inside the picture).
    const int stats = size(sGame.images.at("IMAGE_STATSSCREEN").Get("path")).first;
    // Labels at x 60 end at least 24 pixels before the values at x 450.
    for (int n : {1010, 1011}) EXPECT_LE(60 + width("FONT_TEXT_STATS", text(n)) + 24, 450) << "text " << n;
    // A five-digit value at x 450 must end 12 pixels inside the light field, which ends 22 pixels
    // inside the picture.
    EXPECT_LE(450 + width("FONT_TEXT_STATS", u"99999"), stats - 22 - 12);
    // The same gauge picture is drawn at x 36 and at x 848.
    const int gauge = size("images/hud/oxygen").first;
    EXPECT_LE(848 + gauge, 1024) << "the opponent's oxygen gauge runs off the screen";
    EXPECT_LE(36 + gauge, 265) << "the player's oxygen gauge runs into the grid";

    // The main menu's profile plate: the greeting with the longest name, and the second line centred
    // on the plate clear of the turtle in its right-hand corner.
    const int plate = size("images/menu/profiles_button").first;
    // The greeting followed by eight W's must leave 24 pixels of the plate free.
    EXPECT_LE(width("FONT_TEXT_MAIN_MENU", text(1005) + longestName), plate - 24);
    // Fifty pixels are kept free on each side of the second line.
    EXPECT_LE(width("FONT_TEXT_MAIN_MENU_SMALL", text(1006)), plate - 2 * 50);

    // The menu buttons (placed 5 and 6 pixels inside their plate) keep a margin to the plate's frame.
    const auto [bl, bt, br, bb] = OpaqueBounds(sMenu.images.at("IMAGE_MAINMENU_BUTTON").Get("path"));
    // The plate's picture lies at (750, 60); the button sits at (755, 66) and the lowest one at y
    // 302.
    const auto under = size("images/menu/podloshka");
    // The button's opaque part must keep 12 pixels from every side of the plate.
    EXPECT_GE(755 + bl, 750 + 12);
    EXPECT_GE(66 + bt, 60 + 12);
    EXPECT_LE(755 + br, 750 + under.first - 12);
    EXPECT_LE(302 + bb, 60 + under.second - 12);

    // The profile dialogs, with the longest name: the delete question (on the exit dialog's picture),
    // the create dialog's lines and the options' labels (at x 100).
    const int exitWidth = size(sMenu.images.at("IMAGE_EXIT_DIALOG").Get("path")).first;
    // Text 1094 is filled with the eight-W name through its single "%s".
    for (const std::u16string& line : {text(1093), Vorn::FormatWideString(text(1094).c_str(), longestName.c_str())})
        EXPECT_LE(width("FONT_TEXT_MAIN_MENU_SMALL", line), exitWidth - 2 * 24) << WideToNarrow(line);
    const int createWidth = size(sMenu.images.at("IMAGE_CREATE_USER").Get("path")).first;
    // Each line must leave 20 pixels free on each side of the create dialog.
    for (int n : {1098, 1099}) EXPECT_LE(width("FONT_TEXT_MAIN_MENU_SMALL", text(n)), createWidth - 2 * 20) << n;
    const int settingsWidth = size(sMenu.images.at("IMAGE_SETTINGS_BACK").Get("path")).first;
    // Labels at x 100 must end 24 pixels before the right side of the settings picture.
    for (int n : {1020, 1024, 1025}) EXPECT_LE(100 + width("FONT_TEXT_MAIN_MENU_SMALL", text(n)), settingsWidth - 24) << n;

    // The duel map's cards (centred on rows 192 and 576, their frames 10 pixels inside their pictures)
    // leave the title of the shared menu backdrop between the rows.
    const int card = size(sMenu.images.at("IMAGE_COMPETITION_1").Get("path")).second;
    // Exactly one title picture is expected among the backdrop pictures.
    int titles = 0;
    for (const Element& e : ReadElements("data/mainMenu.xml"))
        if (e.section == "MainMenu/BackgroundObjects" && e.Get("name") == "images/menu/title.png") {
            float x = 0, y = 0;
            // A pos that does not parse leaves the title at (0, 0).
            std::sscanf(e.Get("pos").c_str(), "%f %f", &x, &y);
            const auto [l, t, r, b] = OpaqueBounds(e.Get("name"));
            // With cards 200 pixels high, the title's opaque part must lie between y 282 and y
            // 486.
            EXPECT_GE(y + t, 192 + card / 2 - 10);
            EXPECT_LE(y + b, 576 - card / 2 + 10);
            ++titles;
        }
    EXPECT_EQ(titles, 1);

    // A tip's text, centred in its bubble (20 px a line), begins below the tick box (at y 43 in an
    // anchored bubble, 16 in a free one) and ends above the OK button (h - 70); an anchored bubble
    // wraps at x 55 with a right margin of 115, a free one at x 30 with 65.
    auto lines = [&](const std::u16string& t, int wrap) {
        // Greedy wrapping by words: a word goes to a new line when it would pass the wrap width,
        // and a word wider than the width still takes a line of its own.
        int count = 1, used = 0;
        for (size_t at = 0; at < t.size();) {
            size_t end = t.find(u' ', at);
            if (end == std::u16string::npos) end = t.size();
            const int word = width("FONT_TEXT_DIALOGS", t.substr(at, end - at));
            const int space = used > 0 ? width("FONT_TEXT_DIALOGS", u" ") : 0;
            // For example with wrap 100, a 5-pixel space and words 60, 30 and 20: 60, then 95,
            // then 120 would pass 100, so there are 2 lines.
            if (used > 0 && used + space + word > wrap) ++count, used = word;
            else used += space + word;
            // Skips one space; the last word runs to the end of the text.
            at = end + 1;
        }
        return count;
    };
    // The tick box's height, added below its top in the checks further down.
    const int box = size(sMenu.images.at("IMAGE_CHECK_BOX_ON").Get("path")).second;
    Vorn::ImageFont& dialogs = font("FONT_TEXT_DIALOGS");
    // An anchored bubble and a free one are checked with their own margins.
    for (const auto& [bubble, anchored] : {std::make_pair("images/help/help_LEFT_UP", true),
                                          std::make_pair("images/help/help", false)}) {
        const auto [bw, bh] = size(bubble);
        for (const auto& [n, t] : texts) {
            // Tips are texts 3, 19, 20 and 25 and every text from 2000 to 2999.
            if (n != 3 && n != 19 && n != 20 && n != 25 && (n < 2000 || n >= 3000)) continue;
            const int count = lines(t, bw - (anchored ? 115 : 65));
            // The first baseline centres the block of lines in the bubble: half the bubble height
            // less half of the font height plus 20 per line.
            const int first = bh / 2 - (dialogs.GetHeight() + count * 20) / 2;
            // The first line's top must lie below the tick box.
            EXPECT_GE(first - dialogs.GetAscent(), (anchored ? 43 : 16) + box) << bubble << ": text " << n;
            // The last line's bottom, its baseline plus height less ascent, must lie above the OK
            // button at h - 70.
            EXPECT_LE(first + (count - 1) * 20 + dialogs.GetHeight() - dialogs.GetAscent(), bh - 70)
                << bubble << ": text " << n;
        }
    }

    // The puzzle's pieces start clear of the frame of their picture.
    for (const std::string& file : LevelFiles()) {
        // If a level has no frame these stay 0, and every piece only needs to lie clear of the
        // point (0, 0).
        int fx = 0, fy = 0, fw = 0, fh = 0;
        std::vector<std::tuple<int, int, std::string>> starts;
        for (const Element& e : ReadElements(file)) {
            int x = 0, y = 0;
            // A tag without pos reads as (0, 0).
            std::sscanf(e.Get("pos", "0 0").c_str(), "%d %d", &x, &y);
            if (e.name == "BackgroundObject" && e.Get("name") == "images/puzzle/frame.png")
                fx = x, fy = y, std::tie(fw, fh) = size(e.Get("name"));
            if (e.section == "Root_Element/PuzzleConfig") starts.emplace_back(x, y, e.Get("image"));
        }
        for (const auto& [x, y, image] : starts) {
            SCOPED_TRACE(file + ": " + image);
            const auto [l, t, r, b] = OpaqueBounds(image);
            // The piece's opaque box must lie wholly to one side of the frame; the frame is taken
            // at its full picture size, not its opaque part.
            EXPECT_TRUE(x + r < fx || x + l > fx + fw || y + b < fy || y + t > fy + fh)
                << "starts over the frame at " << x << " " << y;
        }
    }
}

namespace {

// A rectangle of the screen: left, top, right, bottom (right and bottom outside it).
struct Box {
    // Right and bottom lie outside the box, so width is r - l.
    int l = 0, t = 0, r = 0, b = 0;
    // Strict comparisons: boxes that only touch do not overlap, for example (0,0)-(10,10) and
    // (10,0)-(20,10).
    bool Overlaps(const Box& o) const { return l < o.r && o.l < r && t < o.b && o.t < b; }
    // Inclusive: a box may share its edges with the outer one.
    bool Inside(const Box& o) const { return l >= o.l && t >= o.t && r <= o.r && b <= o.b; }
    // An inset of more than half the size leaves right below left, and no box with area fits
    // inside such a box.
    Box Inset(int n) const { return {l + n, t + n, r - n, b - n}; }
    // The smallest box that covers both.
    Box Joined(const Box& o) const {
        return {std::min(l, o.l), std::min(t, o.t), std::max(r, o.r), std::max(b, o.b)};
    }
};

// Lets failing checks print boxes in their messages.
std::ostream& operator<<(std::ostream& out, const Box& box) {
    return out << "(" << box.l << ", " << box.t << ")-(" << box.r << ", " << box.b << ")";
}

// The opaque part of a picture drawn with its top left at (x, y); pictures are decoded once.
Box OpaqueBoxAt(const std::string& path, int x, int y) {
    // Bounds are cached per path, so a picture placed many times is decoded once.
    static std::map<std::string, std::tuple<int, int, int, int>> known;
    auto it = known.find(path);
    if (it == known.end()) it = known.emplace(path, OpaqueBounds(path)).first;
    const auto [l, t, r, b] = it->second;
    // Inclusive bounds become exclusive: opaque columns 3 to 5 drawn at x 100 give 103 to 106. A
    // picture that failed to load gives a box of zero size at (x, y).
    return {x + l, y + t, x + r + 1, y + b + 1};
}

// One picture of a comics scene as the scene places it: a moving one covers its way from where it
// starts to where it lands; a cross-fading one covers both its pictures.
struct ComicsThing {
    // The picture's path as the scene names it; also used in failure messages.
    std::string name;
    // Covers both the start and the landing box.
    Box box;
    // False unless posToMove gives a place other than "-1 -1".
    bool moves = false;
    Box start, landing;
};

ComicsThing ReadComicsThing(const Element& e) {
    ComicsThing thing;
    thing.name = e.Get("name");
    // -1 -1 stands for no move, whether posToMove is absent or written that way.
    float x = 0, y = 0, tx = -1, ty = -1;
    std::sscanf(e.Get("pos", "0 0").c_str(), "%f %f", &x, &y);
    if (e.Has("posToMove")) std::sscanf(e.Get("posToMove").c_str(), "%f %f", &tx, &ty);
    thing.moves = !(tx == -1 && ty == -1);
    // A picture with name_change covers the joined boxes of both of its pictures at the same
    // place.
    auto at = [&](float px, float py) {
        Box box = OpaqueBoxAt(thing.name, static_cast<int>(px), static_cast<int>(py));
        if (e.Has("name_change"))
            box = box.Joined(OpaqueBoxAt(e.Get("name_change"), static_cast<int>(px), static_cast<int>(py)));
        return box;
    };
    thing.start = at(x, y);
    // A thing that does not move lands where it starts.
    thing.landing = thing.moves ? at(tx, ty) : thing.start;
    thing.box = thing.start.Joined(thing.landing);
    return thing;
}

// Where the scene types a phrase's characters (baselines from its draw_pos, lines broken as the
// scene breaks them); an empty box for an empty text.
Box PhraseTextBox(Vorn::ImageFont& font, const std::u16string& text, int x, int y, int wrap) {
    // Only at a space: the width of that space plus the word after it, up to the next space or
    // newline; 0 at any other character.
    auto nextWordWidth = [&](size_t i) {
        if (text[i] != u' ') return 0;
        std::u16string word;
        for (size_t k = i + 1; k + 1 < text.size() && text[k] != u' ' && text[k] != u'\n'; ++k) word += text[k];
        return word.empty() ? 0 : font.StringWidth(u" " + word);
    };
    // Starts as a zero-size box at (x, y); a text with no visible character returns it unchanged.
    Box box{x, y, x, y};
    bool any = false;
    int lineX = 0, lineY = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const int w = font.CharWidth(text[i]);
        // Spaces and newlines add no glyph box but still move the pen.
        if (text[i] != u' ' && text[i] != u'\n') {
            const Box glyph{x + lineX, y + lineY - font.GetAscent(), x + lineX + w, y + lineY + font.GetDescent()};
            box = any ? box.Joined(glyph) : glyph;
            any = true;
        }
        lineX += w;
        // Breaks when the pen plus the next word reaches the wrap width, an exact fit included, or
        // at a newline. For example wrap 100, pen 40, next word 62 wide: 102 breaks after the
        // space.
        if (wrap <= lineX + nextWordWidth(i) || text[i] == u'\n') {
            lineX = 0;
            lineY += font.GetLineSpacing();
        }
    }
    return box;
}

}  // namespace

// While a comics scene plays, every figure, sign and speech bubble of it stands in sight: none lies over
// another (a figure that swims covers its whole way), each phrase's text lies inside a bubble of its
// phrase, and the help that closes the scene (the big tip, centred across the screen, at its
// help_text_pos from the top or centred) opens clear of the last phrase's pictures, which stay drawn
// under it. The level's own sea and rocks lie under everything; gifts fly over the scene.
TEST_F(DataSet, ComicsScenesShowEveryFigureAndBubbleInSight) {
    // Texts are looked up by the id of each phrase's text attribute.
    const auto texts = ReadGameTexts();
    const auto& fontPath = sGame.fonts.at("FONT_TEXT_COMICS").Get("path");
    Vorn::ImageFont font(fontPath, nullptr);
    ASSERT_TRUE(font.GetData()->IsInitialised()) << fontPath;
    const Box screen{0, 0, 1024, 768};
    // The closing help's picture size; 0 x 0 if it fails, which the ASSERT below catches.
    const auto [helpWidth, helpHeight] = [] {
        auto img = Vorn::ImageLib::LoadImageFile("images/help/Help_big", false);
        return img ? std::make_pair(img->GetWidth(), img->GetHeight()) : std::make_pair(0, 0);
    }();
    ASSERT_GT(helpWidth, 0);
    ComicsThing skip;
    skip.name = "the skip button";
    // The skip button at (940, 10) is part of every scene and must not be covered.
    skip.box = skip.start = skip.landing = OpaqueBoxAt(sGame.images.at("IMAGE_SKIP_DIALOG_BUTTON").Get("path"), 940, 10);
    int scenes = 0, helps = 0;
    for (const std::string& file : LevelFiles()) {
        const auto& elements = ReadElements(file);
        // Scene pictures with the same name and place as one of these belong to the board and are
        // left out of the checks.
        std::set<std::pair<std::string, std::string>> backdrop;  // the board's own pictures: name, place
        for (const Element& e : elements)
            if (e.section == "Root_Element/BackgroundObjects" && e.name == "BackgroundObject")
                backdrop.emplace(e.Get("name"), e.Get("pos"));
        for (const Element& head : elements) {
            // A scene is a direct child of the root whose name holds "Comics".
            if (head.section != "Root_Element" || head.name.find("Comics") == std::string::npos) continue;
            ++scenes;
            SCOPED_TRACE(file + ": " + head.name);
            const std::string section = "Root_Element/" + head.name;
            // Each phrase's text box and the pictures that appear with it.
            struct Phrase {
                Box text;
                std::vector<ComicsThing> things;
            };
            // the whole scene's pictures, and the match board's skip button over them
            std::vector<ComicsThing> stay = {skip};
            // In the order the phrases appear, so the pictures that follow a phrase tag are filed
            // under it.
            std::vector<Phrase> phrases;
            for (const Element& e : elements) {
                if (e.name == "Phrase" && e.section == section) {
                    // A phrase without text reads as " ", and an unknown id as ""; both give a
                    // zero-size box at draw_pos.
                    const int id = std::atoi(e.Get("text", "-1").c_str());
                    const std::u16string text = id == -1 ? u" " : texts.count(id) ? texts.at(id) : u"";
                    int x = 0, y = 0, wrap = 0;
                    // draw_pos holds x, y and the wrap width; values that do not parse stay 0.
                    std::sscanf(e.Get("draw_pos").c_str(), "%d %d %d", &x, &y, &wrap);
                    phrases.push_back({PhraseTextBox(font, text, x, y, wrap), {}});
                }
                // Gifts fly over the scene and may cover anything, so they and all other tags are
                // skipped.
                if (e.name != "BackgroundObject" || std::atoi(e.Get("gift", "0").c_str()) != 0) continue;
                if (e.section == section && !backdrop.count({e.Get("name"), e.Get("pos")}))
                    stay.push_back(ReadComicsThing(e));
                // A picture inside a Phrase belongs to the most recent phrase; one before any
                // phrase is ignored.
                if (e.section == section + "/Phrase" && !phrases.empty())
                    phrases.back().things.push_back(ReadComicsThing(e));
            }
            ASSERT_FALSE(phrases.empty());
            for (const ComicsThing& thing : stay)
                EXPECT_TRUE(thing.start.Inside(screen) || thing.landing.Inside(screen))
                    << thing.name << " at " << thing.start << " and " << thing.landing << " is out of sight";
            for (size_t i = 0; i < phrases.size(); ++i) {
                SCOPED_TRACE("phrase " + std::to_string(i));
                // What is drawn during this phrase: the scene's lasting pictures plus this
                // phrase's own.
                std::vector<ComicsThing> shown = stay;
                shown.insert(shown.end(), phrases[i].things.begin(), phrases[i].things.end());
                for (size_t a = 0; a < shown.size(); ++a)
                    for (size_t b = a + 1; b < shown.size(); ++b)
                        EXPECT_FALSE(shown[a].box.Overlaps(shown[b].box))
                            << shown[a].name << " at " << shown[a].box << " and " << shown[b].name << " at "
                            << shown[b].box << " lie one over the other";
                bool inBubble = false;
                for (const ComicsThing& thing : phrases[i].things) {
                    EXPECT_TRUE(thing.start.Inside(screen) || thing.landing.Inside(screen))
                        << thing.name << " at " << thing.start << " and " << thing.landing << " is out of sight";
                    // The text must lie at least 12 pixels inside where one of its pictures lands.
                    inBubble = inBubble || phrases[i].text.Inside(thing.landing.Inset(12));
                }
                EXPECT_TRUE(inBubble) << "the text at " << phrases[i].text << " lies in none of its phrase's bubbles";
            }
            if (head.Has("help_text")) {
                ++helps;
                // help_text_pos is the help's top; without it the help is centred vertically.
                const int top = head.Has("help_text_pos") ? std::atoi(head.Get("help_text_pos").c_str()) : -1;
                const Box help = OpaqueBoxAt("images/help/Help_big", 1024 / 2 - helpWidth / 2,
                                             top != -1 ? top : 768 / 2 - helpHeight / 2);
                EXPECT_TRUE(help.Inside(screen)) << "the closing help at " << help << " is out of sight";
                // The lasting pictures and the last phrase's, which stay drawn under the help.
                std::vector<ComicsThing> under = stay;
                under.insert(under.end(), phrases.back().things.begin(), phrases.back().things.end());
                for (const ComicsThing& thing : under)
                    EXPECT_FALSE(help.Overlaps(thing.landing))
                        << "the closing help at " << help << " opens over " << thing.name << " at " << thing.landing;
            }
        }
    }
    // At least 10 scenes and one closing help must be found, so an empty read does not pass.
    EXPECT_GE(scenes, 10);
    EXPECT_GE(helps, 1);
}
