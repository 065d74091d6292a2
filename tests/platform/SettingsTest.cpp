/*
 * Tests for Settings, a store of typed values under backslash-separated keys that is kept in a
 * text file. Each test gets a fresh TempHome, so its settings file starts out absent. The tests
 * check several things: reads and writes round-trip through the file, and each change is written
 * to disk at once through a temporary file. A file that does not parse is renamed aside and the
 * store goes on empty. Error() carries the reason for a failure, and sometimes a warning when Open
 * still succeeds.
 */
#include "platform/Settings.h"

#include "tests/support/TempHome.h"
#include "util/GccFalseAlarms.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace Vorn::Plat;
using VornTest::ReadFile;
using VornTest::TempHome;
using VornTest::WriteFile;

namespace {

// Key path used by most tests; its three levels become three nested sections in the file.
const char* const kKey = "SOFTWARE\\Orlavent\\Tessmere";

// Copies the bytes without a terminator, so Bytes("") gives an empty vector, which the tests store
// as an empty REG_SZ.
std::vector<uint8_t> Bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

// Little-endian order: Dword(0x1c) gives {0x1c,0,0,0}, which the file shows as dword:0000001c.
std::vector<uint8_t> Dword(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// Sorted so that comparisons with expected lists do not depend on the order of the directory
// listing; directory_iterator throws if the folder does not exist.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Each test gets its own home and its own settings path.
class SettingsTest : public ::testing::Test {
protected:
    TempHome home;
    // Relies on home being declared before folder, so that Sub runs on a constructed home.
    std::string folder = home.Sub("config/Orlavent/Tessmere");
    std::string file = folder + "/settings.ini";

    bool Set(Settings& s, const char* key, const char* name, RegType type, const std::vector<uint8_t>& d) {
        return s.SetValue(key, name, type, d.data(), d.size());
    }
    void ExpectValue(const Settings& s, const char* key, const char* name, RegType type,
                     const std::vector<uint8_t>& d) {
        // ASSERT_TRUE in a void helper returns only from the helper, so the test goes on after a
        // failed query.
        RegType t = 0;
        std::vector<uint8_t> got;
        ASSERT_TRUE(s.QueryValue(key, name, t, got)) << key << " / " << name;
        EXPECT_EQ(t, type) << name;
        EXPECT_EQ(got, d) << name;
    }
    void ExpectMissing(const Settings& s, const char* key, const char* name) {
        // The sentinels 77 and {9} show that a failed query leaves both outputs untouched.
        RegType t = 77;
        std::vector<uint8_t> got = {9};
        EXPECT_FALSE(s.QueryValue(key, name, t, got)) << key << " / " << name;
        EXPECT_EQ(t, 77u);
        EXPECT_EQ(got, std::vector<uint8_t>{9});
    }
};

TEST_F(SettingsTest, DefaultPathFollowsXdgAndRefusesEscapingNames) {
    // This first expectation holds only while XDG_CONFIG_HOME points at home's config folder; once
    // it is unset, the path falls back to .config under the home path.
    EXPECT_EQ(Settings::DefaultPath("Orlavent", "Tessmere"), file);
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(Settings::DefaultPath("Orlavent", "Tessmere"),
              home.Path() + "/.config/Orlavent/Tessmere/settings.ini");
    // Names that are ".", "..", contain a slash or a backslash, or are empty each give an empty
    // path.
    for (auto [company, product] : std::vector<std::pair<const char*, const char*>>{
             {"..", "Tessmere"}, {"Orlavent", "."}, {"Or/lavent", "Tessmere"},
             {"Orlavent", "Tess\\mere"}, {"", "Tessmere"}, {"Orlavent", ""}})
        EXPECT_EQ(Settings::DefaultPath(company, product), "") << company << " " << product;
}

TEST_F(SettingsTest, ValuesRoundTripThroughTheFile) {
    struct Case {
        const char* name;
        RegType type;
        std::vector<uint8_t> data;
    };
    // The cases cover the largest dword, an empty string and empty binary, bytes that need
    // escaping, control bytes including NUL, valid and broken UTF-8, a name with quotes, a
    // backslash and a newline, and the empty value name.
    const std::vector<Case> cases = {
        {"MusicVolume", REG_DWORD, Dword(28)},
        {"PreferredX", REG_DWORD, Dword(0xFFFFFFFFu)},
        {"Plain", REG_SZ, Bytes("Orlavent Tessmere")},
        {"Empty", REG_SZ, {}},
        {"Escapes", REG_SZ, Bytes("quote \" backslash \\ nl \n cr \r tab \t ; [x] =")},
        {"Controls", REG_SZ, {0x00, 0x01, 0x1F, 0x7F, 'a'}},
        {"Utf8", REG_SZ, Bytes("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80")},
        {"BrokenUtf8", REG_SZ, {'a', 0xC3, 'b', 0xFF, 0xED, 0xA0, 0x80, 0xE2, 0x82}},
        {"Blob", REG_BINARY, {0x00, 0x01, 0xAB, 0xFF}},
        {"NoBytes", REG_BINARY, {}},
        {"Odd \"name\"\\with\nstuff", REG_DWORD, Dword(5)},
        {"", REG_SZ, Bytes("default value")},
    };
    {
        // The scope ends s before again is made, so again sees only what reached the file.
        Settings s(file);
        EXPECT_EQ(s.Error(), "");
        for (const Case& c : cases)
            ASSERT_TRUE(Set(s, kKey, c.name, c.type, c.data)) << c.name << ": " << s.Error();
        for (const Case& c : cases)
            ExpectValue(s, kKey, c.name, c.type, c.data);
    }
    Settings again(file);
    EXPECT_EQ(again.Error(), "");
    for (const Case& c : cases)
        ExpectValue(again, kKey, c.name, c.type, c.data);

    // Replacing a value changes its type and bytes, on disk too.
    ASSERT_TRUE(Set(again, kKey, "Blob", REG_SZ, Bytes("now text")));
    // A third instance read from disk shows that the type change was written, not only kept in
    // memory.
    Settings third(file);
    ExpectValue(third, kKey, "Blob", REG_SZ, Bytes("now text"));
}

TEST_F(SettingsTest, FileIsReadableText) {
    {
        Settings s(file);
        ASSERT_TRUE(Set(s, kKey, "MusicVolume", REG_DWORD, Dword(0x1c)));
        ASSERT_TRUE(Set(s, kKey, "Name", REG_SZ, Bytes("say \"hi\"\n\x01")));
        ASSERT_TRUE(Set(s, kKey, "Blob", REG_BINARY, {0x01, 0x02, 0xff}));
        ASSERT_TRUE(Set(s, "SOFTWARE\\Orlavent\\Tessmere\\Test3D", "Version", REG_DWORD, Dword(2)));
    }
    // Each ancestor key gets its own section even with no values, and each section is preceded by
    // a blank line. Values keep their insertion order; dwords are eight lower-case hex digits,
    // binary is comma-separated byte pairs, and strings escape quotes, newlines and control bytes.
    EXPECT_EQ(ReadFile(file),
              "vorn-settings 1\n"
              "; Written by the program on every change; edit only while it is not running.\n"
              "\n[SOFTWARE]\n"
              "\n[SOFTWARE\\Orlavent]\n"
              "\n[SOFTWARE\\Orlavent\\Tessmere]\n"
              "\"MusicVolume\"=dword:0000001c\n"
              "\"Name\"=\"say \\\"hi\\\"\\n\\x01\"\n"
              "\"Blob\"=hex:01,02,ff\n"
              "\n[SOFTWARE\\Orlavent\\Tessmere\\Test3D]\n"
              "\"Version\"=dword:00000002\n");

    // A file edited by hand: comments, blank lines, CRLF, upper-case hex,
    // children before their parents' own section.
    WriteFile(file,
              "vorn-settings 1\r\n"
              "; hand-made\r\n"
              "   \r\n"
              "[A\\B\\C]\r\n"
              "\"Deep\"=hex:DE,AD\r\n"
              "[a]\r\n"
              "\"Top\"=dword:0000ABCD\r\n"
              "\"T\"=\"x\\ty\\x41\"");
    // The parser accepts CRLF, lines of blanks, comments, upper-case hex, a last line without a
    // newline, and a child section before its parent; [a] is the same key as A.
    Settings s(file);
    EXPECT_EQ(s.Error(), "");
    ExpectValue(s, "A\\B\\C", "Deep", REG_BINARY, {0xDE, 0xAD});
    ExpectValue(s, "A", "Top", REG_DWORD, Dword(0xABCD));
    ExpectValue(s, "A", "T", REG_SZ, Bytes("x\tyA"));
    // A\B exists only as an ancestor of A\B\C, yet it opens.
    EXPECT_TRUE(s.OpenKey("A\\B"));
}

TEST_F(SettingsTest, KeysAreFoundIgnoringCaseAndKeepTheirCase) {
    Settings s(file);
    ASSERT_TRUE(Set(s, "SOFTWARE\\Orlavent\\Tessmere\\Test3D", "Version", REG_DWORD, Dword(1)));
    // Lookups fold ASCII case at every level.
    for (const char* key : {"SOFTWARE", "software\\orlavent", "SOFTWARE\\Orlavent\\Tessmere",
                            "Software\\ORLAVENT\\tessmere\\test3d"})
        EXPECT_TRUE(s.OpenKey(key)) << key;
    // A key is found only by its full path from the top, so missing levels, extra levels and
    // prefixes of a name all fail.
    for (const char* key : {"SOFTWARE\\Tessmere", "SOFTWARE\\Orlavent\\Tessmere\\Test3D\\More",
                            "Orlavent", "SOFTWARE\\Orlaven"})
        EXPECT_FALSE(s.OpenKey(key)) << key;

    ExpectValue(s, "software\\orlavent\\TESSMERE\\test3D", "VERSION", REG_DWORD, Dword(1));
    // Writing through other cases updates the same key and value.
    ASSERT_TRUE(Set(s, "SOFTWARE\\ORLAVENT\\TESSMERE\\TEST3D", "version", REG_DWORD, Dword(2)));
    ASSERT_TRUE(s.CreateKey("software\\orlavent"));
    // Creating a deep key also makes its missing ancestors, and they persist without values.
    ASSERT_TRUE(s.CreateKey("SOFTWARE\\Orlavent\\Tessmere\\Empty\\Leaf"));

    std::string text = ReadFile(file);
    EXPECT_NE(text.find("[SOFTWARE\\Orlavent\\Tessmere\\Test3D]\n\"Version\"=dword:00000002\n"),
              std::string::npos)
        << text;
    // These three checks show that no spelling used only in a lookup or an update reached the
    // file.
    EXPECT_EQ(text.find("ORLAVENT"), std::string::npos) << text;
    EXPECT_EQ(text.find("version"), std::string::npos) << text;
    EXPECT_EQ(text.find("[software"), std::string::npos) << text;

    Settings again(file);
    EXPECT_TRUE(again.OpenKey("SOFTWARE\\Orlavent\\Tessmere\\Empty\\Leaf"));
    ExpectValue(again, "SOFTWARE\\Orlavent\\Tessmere\\Test3D", "Version", REG_DWORD, Dword(2));
}

TEST_F(SettingsTest, MissingValuesAndRefusedWrites) {
    // A Settings with no file opened refuses writes.
    Settings closed;
    EXPECT_FALSE(Set(closed, kKey, "A", REG_DWORD, Dword(1)));

    Settings s(file);
    ExpectMissing(s, kKey, "A");
    ASSERT_TRUE(Set(s, kKey, "A", REG_DWORD, Dword(1)));
    ASSERT_TRUE(Set(s, kKey, "B", REG_DWORD, Dword(2)));
    ExpectMissing(s, kKey, "C");
    ExpectMissing(s, "SOFTWARE\\Orlavent", "A");   // values are not inherited
    ExpectMissing(s, "SOFTWARE\\Other", "A");

    // Deletion ignores case. Deleting the value a second time, or deleting from a key that does
    // not exist, returns false.
    EXPECT_TRUE(s.DeleteValue(kKey, "a"));
    EXPECT_FALSE(s.DeleteValue(kKey, "A"));
    EXPECT_FALSE(s.DeleteValue("SOFTWARE\\Other", "B"));
    ExpectMissing(s, kKey, "A");
    {
        Settings again(file);
        ExpectMissing(again, kKey, "A");
        ExpectValue(again, kKey, "B", REG_DWORD, Dword(2));
    }

    // Saved so the test can show that none of the refused writes below touch the file.
    std::string before = ReadFile(file);
    uint8_t two[2] = {1, 2};
    // A REG_DWORD must carry four bytes; here it has two, so it is refused.
    EXPECT_FALSE(s.SetValue(kKey, "Short", REG_DWORD, two, 2));
    EXPECT_FALSE(s.SetValue(kKey, "Expand", 2, two, 2));   // only the three types
    // A value name with an embedded NUL is refused, and so is null data with a nonzero size.
    EXPECT_FALSE(s.SetValue(kKey, std::string_view("N\0ul", 4), REG_BINARY, two, 2));
    EXPECT_FALSE(s.SetValue(kKey, "Null", REG_BINARY, nullptr, 2));
    // Refused key paths: empty; with a leading, trailing or doubled backslash; or containing a
    // control byte, DEL or a byte that is not valid UTF-8. Each is refused by all three calls.
    for (const char* bad : {"", "\\SOFTWARE", "SOFTWARE\\", "SOFTWARE\\\\Orlavent", "SOFT\nWARE",
                            "SOFTWARE\\Or\x7Flavent", "SOFTWARE\\\xFF"}) {
        EXPECT_FALSE(s.SetValue(bad, "X", REG_BINARY, two, 2)) << bad;
        EXPECT_FALSE(s.CreateKey(bad)) << bad;
        EXPECT_FALSE(s.OpenKey(bad)) << bad;
    }
    // A level of 256 characters is refused and 255 is accepted. The new top-level key is appended
    // to the file as an empty section.
    EXPECT_FALSE(s.CreateKey(std::string(256, 'k')));
    EXPECT_TRUE(s.CreateKey(std::string(255, 'k')));
    EXPECT_EQ(ReadFile(file), before + "\n[" + std::string(255, 'k') + "]\n");
}

TEST_F(SettingsTest, FailedWriteKeepsTheOldFileAndLeavesNoTemp) {
    Settings s(file);
    ASSERT_TRUE(Set(s, kKey, "A", REG_DWORD, Dword(1)));
    const std::string before = ReadFile(file);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"settings.ini"});

    // The temporary file cannot be made.
    ASSERT_TRUE(fs::create_directory(s.TempPath()));
    EXPECT_FALSE(Set(s, kKey, "A", REG_DWORD, Dword(2)));
    EXPECT_FALSE(s.CreateKey("SOFTWARE\\New"));
    EXPECT_NE(s.Error().find(s.TempPath()), std::string::npos) << s.Error();
    EXPECT_EQ(ReadFile(file), before);
    ExpectValue(s, kKey, "A", REG_DWORD, Dword(1));   // memory follows the disk
    // The failed CreateKey leaves no key behind in memory either.
    EXPECT_FALSE(s.OpenKey("SOFTWARE\\New"));
    fs::remove(s.TempPath());

    // The disk fills up half-way: a child process with a tiny file-size limit.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGXFSZ is ignored so that going over the 64-byte limit makes the write fail with an
        // error instead of killing the child. A 1000-byte blob cannot fit under that limit.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{64, 64};
        setrlimit(RLIMIT_FSIZE, &limit);
        Settings c(file);
        std::vector<uint8_t> big(1000, 0x5A);
        bool wrote = c.SetValue(kKey, "Big", REG_BINARY, big.data(), big.size());
        // Exit code 1 means the write succeeded, 2 means it failed with another message, and 0 is
        // the expected failure. _exit keeps the child from running the parent's exit handlers.
        _exit(wrote ? 1 : c.Error().find("cannot write") == std::string::npos ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // After the child's failed write, the old file is intact and its temporary file is gone.
    EXPECT_EQ(ReadFile(file), before);
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"settings.ini"});

    // And the next write goes through.
    ASSERT_TRUE(Set(s, kKey, "A", REG_DWORD, Dword(3))) << s.Error();
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"settings.ini"});
    // The temporary Settings binds to ExpectValue's const reference and reads the file afresh.
    ExpectValue(Settings(file), kKey, "A", REG_DWORD, Dword(3));
}

TEST_F(SettingsTest, UnparsableFileIsKeptAside) {
    const std::string sig = "vorn-settings 1\n";
    struct Case {
        const char* what;
        std::string text;
        int line;
    };
    const std::vector<Case> cases = {
        {"no signature, a line that is no setting", "[SOFTWARE]\nA=dword:00000001\n", 2},
        {"other version", "vorn-settings 2\n", 1},
        {"value before a section", sig + "\"A\"=dword:00000001\n", 2},
        {"short dword", sig + "[K]\n\"A\"=dword:1c\n", 3},
        {"long dword", sig + "[K]\n\"A\"=dword:000000001\n", 3},
        {"dword not hex", sig + "[K]\n\"A\"=dword:0000001g\n", 3},
        {"hex single digit", sig + "[K]\n\"A\"=hex:1,02\n", 3},
        {"hex trailing comma", sig + "[K]\n\"A\"=hex:01,\n", 3},
        {"hex with blank", sig + "[K]\n\"A\"=hex:01, 02\n", 3},
        {"unknown type", sig + "[K]\n\"A\"=qword:0000000000000001\n", 3},
        {"unknown escape", sig + "[K]\n\"A\"=\"a\\qb\"\n", 3},
        {"short \\x", sig + "[K]\n\"A\"=\"\\x4\"\n", 3},
        {"unterminated text", sig + "[K]\n\"A\"=\"abc\n", 3},
        {"text then junk", sig + "[K]\n\"A\"=\"abc\" x\n", 3},
        {"raw control", sig + "[K]\n\"A\"=\"a\x01\"\n", 3},
        {"invalid UTF-8", sig + "[K]\n\"A\"=\"\xC3(\"\n", 3},
        {"name unquoted", sig + "[K]\nA=dword:00000001\n", 3},
        {"no '='", sig + "[K]\n\"A\" dword:00000001\n", 3},
        {"indented line", sig + "[K]\n  \"A\"=dword:00000001\n", 3},
        {"empty key name", sig + "[K\\\\L]\n", 2},
        {"empty section", sig + "[]\n", 2},
        {"unclosed section", sig + "[K\n", 2},
        {"section twice", sig + "[K]\n[L]\n[k]\n", 4},
        {"value twice", sig + "[K]\n\"A\"=dword:00000001\n\"a\"=hex:\n", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // remove_all clears the previous case's renamed file so that Entries counts only this
        // case's files.
        fs::remove_all(folder);
        WriteFile(file, c.text);
        Settings s;
        EXPECT_FALSE(s.Open(file));
        EXPECT_NE(s.Error().find("line " + std::to_string(c.line) + ":"), std::string::npos) << s.Error();
        EXPECT_FALSE(s.OpenKey("K"));
        // The bad file is renamed to settings.ini.bad-*, its bytes unchanged, and the error names
        // the new file.
        ASSERT_FALSE(fs::exists(file));
        auto names = Entries(folder);
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(names[0].starts_with("settings.ini.bad-")) << names[0];
        EXPECT_NE(s.Error().find(names[0]), std::string::npos) << s.Error();
        EXPECT_EQ(ReadFile(folder + "/" + names[0]), c.text);

        // The store goes on, empty, and the bad file stays.
        ASSERT_TRUE(Set(s, "K", "A", REG_DWORD, Dword(1))) << s.Error();
        EXPECT_EQ(Entries(folder).size(), 2u);
        EXPECT_EQ(ReadFile(folder + "/" + names[0]), c.text);
    }

    // Two bad files in the same second do not overwrite each other.
    fs::remove_all(folder);
    WriteFile(file, "first\n");
    // Each Settings() is a temporary; its Open fails and renames the file, and the two renames
    // must get distinct names.
    EXPECT_FALSE(Settings().Open(file));
    WriteFile(file, "second\n");
    EXPECT_FALSE(Settings().Open(file));
    auto names = Entries(folder);
    ASSERT_EQ(names.size(), 2u);
    std::vector<std::string> contents = {ReadFile(folder + "/" + names[0]), ReadFile(folder + "/" + names[1])};
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"first\n", "second\n"}));
}

// A file written by hand, as the README tells a developer to: without the
// first line it is still read when the rest parses, the missing line is
// named, and the next write puts it in. One that does not parse names it too.
TEST_F(SettingsTest, AFileWrittenByHandWithoutTheFirstLineIsRead) {
    // Open succeeds but leaves a warning in Error, and the file is not renamed.
    fs::create_directories(folder);
    WriteFile(file, "[SOFTWARE\\Orlavent\\Tessmere]\n\"DeveloperKeys\"=dword:00000001\n");
    Settings s;
    EXPECT_TRUE(s.Open(file)) << s.Error();
    EXPECT_NE(s.Error().find("first line \"vorn-settings 1\" is missing"), std::string::npos) << s.Error();
    ExpectValue(s, kKey, "DeveloperKeys", REG_DWORD, Dword(1));
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"settings.ini"});
    ASSERT_TRUE(Set(s, kKey, "MusicVolume", REG_DWORD, Dword(80)));
    EXPECT_TRUE(ReadFile(file).starts_with("vorn-settings 1\n")) << ReadFile(file);
    Settings again;
    EXPECT_TRUE(again.Open(file));
    EXPECT_EQ(again.Error(), "");
    ExpectValue(again, kKey, "DeveloperKeys", REG_DWORD, Dword(1));

    // A file that fails to parse reports both the failing line and the missing signature.
    WriteFile(file, "[SOFTWARE\\Orlavent\\Tessmere]\nDeveloperKeys=1\n");
    Settings wrong;
    EXPECT_FALSE(wrong.Open(file));
    EXPECT_NE(wrong.Error().find("line 2"), std::string::npos) << wrong.Error();
    EXPECT_NE(wrong.Error().find("first line \"vorn-settings 1\" is missing"), std::string::npos) << wrong.Error();
}

// Writes killed half-way in earlier runs left temporary files; opening the
// store removes those whose writer no longer runs, before any write.
TEST_F(SettingsTest, OpeningRemovesTheTemporariesOfDeadWriters) {
    // pid_max is read and cut to its leading digits. Process ids stay below pid_max, so that
    // number names no running process, while the parent's id names a live one.
    std::string dead = ReadFile("/proc/sys/kernel/pid_max");
    dead.resize(std::min(dead.size(), dead.find_first_not_of("0123456789")));
    ASSERT_FALSE(dead.empty());
    const std::string alive = std::to_string(getppid());
    fs::create_directories(folder);
    WriteFile(file, "vorn-settings 1\n");
    WriteFile(file + ".tmp." + dead, "half");
    WriteFile(file + ".tmp." + alive, "being written");
    Settings s(file);
    // Only the temporary whose writer is gone is removed; the live writer's file stays.
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{"settings.ini", "settings.ini.tmp." + alive}));
}

// Four threads write 20 values each into one shared Settings. The test expects all 80 to be in the
// file afterwards.
TEST_F(SettingsTest, WritesFromSeveralThreadsAllLand) {
    Settings s(file);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&s, t] {
            for (uint32_t i = 0; i < 20; ++i) {
                std::string key = std::string(kKey) + "\\T" + std::to_string(t);
                VORN_STRING_PLUS_FALSE_ALARM_BEGIN
                std::string name = "V" + std::to_string(i);
                VORN_STRING_PLUS_FALSE_ALARM_END
                std::vector<uint8_t> d = Dword(uint32_t(t) * 100 + i);
                EXPECT_TRUE(s.SetValue(key, name, REG_DWORD, d.data(), d.size()));
            }
        });
    }
    for (auto& th : threads)
        th.join();
    Settings again(file);
    VORN_STRING_PLUS_FALSE_ALARM_BEGIN
    for (int t = 0; t < 4; ++t)
        for (uint32_t i = 0; i < 20; ++i)
            ExpectValue(again, (std::string(kKey) + "\\T" + std::to_string(t)).c_str(),
                        ("V" + std::to_string(i)).c_str(), REG_DWORD, Dword(uint32_t(t) * 100 + i));
    VORN_STRING_PLUS_FALSE_ALARM_END
}

TEST_F(SettingsTest, FirstWriteMakesTheFoldersAsNamed) {
    // A folder differing only in case is another folder here.
    fs::create_directories(home.Sub("config/orlavent"));
    Settings s(file);
    EXPECT_FALSE(fs::exists(folder));   // opening alone writes nothing
    ASSERT_TRUE(s.CreateKey(kKey)) << s.Error();
    EXPECT_TRUE(fs::is_regular_file(file));
    // The store made its folder with the exact case and wrote nothing into the other one.
    EXPECT_TRUE(fs::is_empty(home.Sub("config/orlavent")));
}

// An empty file opens as an empty store, with no rename and no failure.
TEST_F(SettingsTest, EmptyFileIsAnEmptyStore) {
    WriteFile(file, "");
    Settings s;
    EXPECT_TRUE(s.Open(file));
    EXPECT_FALSE(s.OpenKey("SOFTWARE"));
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"settings.ini"});
}

TEST_F(SettingsTest, UnreadableFileIsNeverOverwritten) {
    // A directory stands where the file should be, so reading fails.
    fs::create_directories(file);   // a folder where the file should be
    Settings s;
    EXPECT_FALSE(s.Open(file));
    EXPECT_NE(s.Error().find("cannot read"), std::string::npos) << s.Error();
    // After a failed read the store refuses writes, and the directory is neither replaced nor
    // renamed.
    EXPECT_FALSE(Set(s, kKey, "A", REG_DWORD, Dword(1)));
    EXPECT_FALSE(s.CreateKey(kKey));
    EXPECT_TRUE(fs::is_directory(file));
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"settings.ini"});
}

}  // namespace
