/*
 * Checks the platform file layer against a real folder tree: paths written with either slash are
 * matched on disk one component at a time ignoring case, while new names keep the case they were
 * given. Each Files test gets a fresh temporary home, and P roots every path under its "t/"
 * folder, so paths asked for and paths expected compare as plain strings. ReadVia and WriteVia
 * drive OpenFile the way game code would, and the raw WriteFile and ReadFile helpers set up and
 * inspect the disk around it. Further tests cover atomic writes and their temporary files, folder
 * creation and removal, wildcard search, mapped files and the per-user folders taken from XDG
 * variables.
 */
#include "platform/Files.h"

#include "tests/support/FifoRelease.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace Vorn::Plat;
using VornTest::ReadFile;
using VornTest::TempHome;
using VornTest::WriteFile;

// Reads a whole file through OpenFile; nullopt when it does not open.
std::optional<std::string> ReadVia(const std::string& path) {
    FILE* f = OpenFile(path, "rb");
    if (!f)
        return std::nullopt;
    std::string s;
    char buf[256];
    size_t n;
    // Reads in 256-byte chunks until fread returns 0, so an empty file gives an empty string,
    // which stays distinct from nullopt for a file OpenFile refused.
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    std::fclose(f);
    return s;
}

bool WriteVia(const std::string& path, const std::string& text) {
    FILE* f = OpenFile(path, "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // The stream is closed even after a short write, and the result is true only if the whole text
    // was written and the close also succeeded.
    return std::fclose(f) == 0 && ok;
}

class Files : public testing::Test {
protected:
    // The tests rely on WriteFile making any missing folders, so writing one file is enough to
    // build a whole path under t/.
    std::string P(const std::string& rel) const { return home.Sub("t/" + rel); }
    // gtest builds a new fixture for each test, so every test starts with its own home.
    TempHome home;
};

TEST_F(Files, NativePathTurnsBackslashes) {
    // Each backslash becomes one slash; nothing is collapsed, so two backslashes give two slashes
    // and an empty path stays empty.
    EXPECT_EQ(ToNativePath("data\\levels/a\\b.xml"), "data/levels/a/b.xml");
    EXPECT_EQ(ToNativePath("\\\\x"), "//x");
    EXPECT_EQ(ToNativePath(""), "");
}

TEST_F(Files, ReadingLooksUpEachComponentIgnoringCase) {
    WriteFile(P("Data/Level_1.XML"), "level one");
    WriteFile(P("Data/Sub/Deep/File.txt"), "deep");

    EXPECT_EQ(ReadVia(P("data\\level_1.xml")), "level one");
    EXPECT_EQ(ReadVia(P("DATA\\SUB\\deep\\FILE.TXT")), "deep");
    // The result carries the on-disk spelling of every component, not the case asked for.
    EXPECT_EQ(ResolvePath(P("data\\sub/DEEP\\file.TXT")), P("Data/Sub/Deep/File.txt"));
    // Empty components from doubled or trailing slashes are kept as they stand.
    EXPECT_EQ(ResolvePath(P("data//sub/")), P("Data//Sub/"));

    // Nothing matches: the native form of the path as given.
    EXPECT_EQ(ReadVia(P("data\\level_2.xml")), std::nullopt);
    // With no match, only the separators are converted; the case given is left unchanged.
    EXPECT_EQ(ResolvePath(P("data\\missing\\file.txt")), P("data/missing/file.txt"));
    // A file in the middle of the path is not a folder.
    EXPECT_EQ(ReadVia(P("data/level_1.xml/x")), std::nullopt);
}

// Folders listed for case-insensitive lookups are read again once they
// change, even after a lookup has kept their listing.
TEST_F(Files, AKeptFolderListingFollowsTheFolder) {
    WriteFile(P("Art/Fish.png"), "fish");
    const timespec longAgo[2] = {{1000000000, 0}, {1000000000, 0}};
    // Pushing the folder's time far into the past means adding a file later gives it a clearly
    // different time, even within the same second.
    ASSERT_EQ(utimensat(AT_FDCWD, P("Art").c_str(), longAgo, 0), 0);
    for (int i = 0; i < 2; ++i)  // listed, then answered from the listing
        EXPECT_EQ(ResolvePath(P("art/FISH.PNG")), P("Art/Fish.png"));
    // This miss happens while the kept listing still lacks _Fish.png.
    EXPECT_EQ(GetPathKind(P("art/_fish.png")), PathKind::None);

    WriteFile(P("Art/_Fish.png"), "mask");  // the folder changes
    // File here shows that the changed folder was listed again rather than answered from the old
    // listing.
    EXPECT_EQ(GetPathKind(P("art/_fish.png")), PathKind::File);
    EXPECT_EQ(ReadVia(P("ART/_FISH.PNG")), "mask");
    EXPECT_EQ(GetPathKind(P("art")), PathKind::Folder);
}

// On a case-sensitive disk these three names coexist; each exact spelling opens its own file. With
// no exact spelling, the expected result is the smallest name in byte order: 'X' (0x58) sorts
// before 'x' (0x78) and 'T' (0x54) before 't' (0x74), so x.TXT resolves to X.TXT.
TEST_F(Files, ExactNameWinsOverOtherCases) {
    WriteFile(P("x.txt"), "lower");
    WriteFile(P("X.TXT"), "upper");
    WriteFile(P("X.txt"), "mixed");
    EXPECT_EQ(ReadVia(P("x.txt")), "lower");
    EXPECT_EQ(ReadVia(P("X.TXT")), "upper");
    EXPECT_EQ(ReadVia(P("X.txt")), "mixed");
    // No exact name: the smallest match, whatever order the folder lists.
    EXPECT_EQ(ResolvePath(P("x.TXT")), P("X.TXT"));
}

TEST_F(Files, WritingResolvesFoldersAndReplacesOtherCase) {
    WriteFile(P("Data/Level_1.XML"), "old");

    // The folder part is resolved to the existing Data, while the new file name keeps the case it
    // was given.
    ASSERT_TRUE(WriteVia(P("data\\new.txt"), "new"));
    EXPECT_EQ(ReadFile(P("Data/new.txt")), "new");
    EXPECT_FALSE(fs::exists(P("data")));

    // The same file under another case is replaced, not doubled.
    ASSERT_TRUE(WriteVia(P("DATA\\LEVEL_1.xml"), "replaced"));
    EXPECT_EQ(ReadFile(P("Data/Level_1.XML")), "replaced");
    EXPECT_FALSE(fs::exists(P("Data/LEVEL_1.xml")));

    // Append mode goes through the same lookup, so it extends the existing file.
    FILE* f = OpenFile(P("data/level_1.xml"), "ab");
    ASSERT_NE(f, nullptr);
    std::fputs("+", f);
    std::fclose(f);
    EXPECT_EQ(ReadFile(P("Data/Level_1.XML")), "replaced+");

    // A write does not make missing folders, so the open fails.
    EXPECT_FALSE(WriteVia(P("nowhere\\new.txt"), "x"));
}

// A data name that is no regular file is refused at once: a FIFO would hold
// the open until a writer came. Should an open wait anyway, the guard opens
// the other end after a few seconds, so the test fails instead of hanging.
TEST_F(Files, ReadingRefusesAnythingButARegularFileAtOnce) {
    WriteFile(P("Data/file.txt"), "text");
    // A FIFO, and a link to it, must both be refused without the open blocking.
    ASSERT_EQ(mkfifo(P("Data/Pipe").c_str(), 0600), 0);
    ASSERT_EQ(symlink("Pipe", P("Data/link_to_pipe").c_str()), 0);
    VornTest::FifoRelease guard(P("Data/Pipe"), std::chrono::seconds(3));
    for (const char* mode : {"rb", "r", "r+"}) {
        SCOPED_TRACE(mode);
        // /dev/null is a character device and the folder is a folder: neither is a regular file,
        // and only the folder gets EISDIR.
        for (const std::string& path : {P("data/PIPE"), P("data/link_to_pipe"), P("data"), std::string("/dev/null")}) {
            SCOPED_TRACE(path);
            // errno is cleared first, so the check proves that OpenFile itself set it.
            errno = 0;
            FILE* f = OpenFile(path, mode);
            EXPECT_EQ(f, nullptr);
            EXPECT_EQ(errno, path == P("data") ? EISDIR : EINVAL);
            if (f)
                std::fclose(f);
        }
    }
    // As its message says, a true result means the guard had to release an open that was waiting.
    EXPECT_FALSE(guard.Stop()) << "an open waited for a writer";

    // A regular file opens as before, and its reads wait for the disk.
    FILE* f = OpenFile(P("data/FILE.txt"), "r");
    ASSERT_NE(f, nullptr);
    // Whatever the refusal check does while opening, the stream handed back must be in blocking
    // mode.
    EXPECT_EQ(fcntl(fileno(f), F_GETFL) & O_NONBLOCK, 0);
    std::fclose(f);
    EXPECT_EQ(ReadVia(P("data/file.txt")), "text");
}

TEST_F(Files, ExistsFolderAndModifiedTime) {
    WriteFile(P("Dir/File.bin"), "12345");
    // utimensat takes the access time first and the modification time second, so FileModifiedTime
    // must report 1234567890 seconds.
    timespec times[2] = {{1000000000, 0}, {1234567890, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, P("Dir/File.bin").c_str(), times, 0), 0);

    EXPECT_TRUE(FileExists(P("dir\\file.BIN")));
    // FileExists is true for a folder too, whereas IsFolder is false for a file.
    EXPECT_TRUE(FileExists(P("DIR")));
    EXPECT_FALSE(FileExists(P("dir\\other.bin")));
    EXPECT_FALSE(FileExists(""));
    EXPECT_TRUE(IsFolder(P("dir")));
    EXPECT_FALSE(IsFolder(P("dir/file.bin")));
    EXPECT_FALSE(IsFolder(P("nothing")));
    EXPECT_EQ(FileModifiedTime(P("DIR\\FILE.bin")), 1234567890);
    EXPECT_EQ(FileModifiedTime(P("dir\\none")), 0);
}

TEST_F(Files, RemoveAndRename) {
    WriteFile(P("Dir/A.txt"), "a");
    WriteFile(P("Dir/B.txt"), "b");

    // Both names are resolved ignoring case, and the existing B.txt is replaced.
    EXPECT_TRUE(RenameFile(P("dir\\a.TXT"), P("DIR/b.txt")));   // replaces B.txt
    EXPECT_FALSE(fs::exists(P("Dir/A.txt")));
    EXPECT_EQ(ReadFile(P("Dir/B.txt")), "a");

    EXPECT_TRUE(RenameFile(P("dir/b.txt"), P("dir/Renamed.TXT")));
    EXPECT_EQ(ReadFile(P("Dir/Renamed.TXT")), "a");
    // A change of case alone renames too.
    EXPECT_TRUE(RenameFile(P("dir/renamed.txt"), P("dir/renamed.txt")));
    EXPECT_TRUE(fs::exists(P("Dir/renamed.txt")));
    EXPECT_FALSE(fs::exists(P("Dir/Renamed.TXT")));
    EXPECT_FALSE(RenameFile(P("dir/none"), P("dir/x")));

    // RemoveFolder refuses a folder that still holds files, and RemoveFile refuses any folder.
    EXPECT_FALSE(RemoveFolder(P("DIR")));   // not empty
    EXPECT_FALSE(RemoveFile(P("DIR")));     // a folder
    EXPECT_TRUE(RemoveFile(P("dir/RENAMED.txt")));
    // The file is gone already, so a second removal fails.
    EXPECT_FALSE(RemoveFile(P("dir/renamed.txt")));
    EXPECT_TRUE(RemoveFolder(P("DIR")));
    EXPECT_FALSE(fs::exists(P("Dir")));
}

TEST_F(Files, AtomicWriteReplacesWholeOrReportsAndLeavesNoTemporary) {
    const std::string path = ToNativePath(P("Dir/data.bin"));
    WriteFile(P("Dir/data.bin"), "old contents");
    // The explicit length of 5 makes the write include the NUL byte and the 'x' after it.
    EXPECT_EQ(WriteFileAtomically(path, std::string_view("new\0x", 5)), "");
    EXPECT_EQ(ReadFile(P("Dir/data.bin")), std::string("new\0x", 5));
    EXPECT_FALSE(fs::exists(AtomicWriteTempPath(path)));

    // A temporary name taken by a folder: reported, the old file kept.
    ASSERT_TRUE(fs::create_directory(AtomicWriteTempPath(path)));
    EXPECT_NE(WriteFileAtomically(path, "lost").find("cannot create"), std::string::npos);
    EXPECT_EQ(ReadFile(P("Dir/data.bin")), std::string("new\0x", 5));
    fs::remove(AtomicWriteTempPath(path));

    // No folder: reported, nothing made.
    const std::string nowhere = ToNativePath(P("none/data.bin"));
    // An empty string means success, and any text describes the failure.
    EXPECT_NE(WriteFileAtomically(nowhere, "x"), "");
    EXPECT_FALSE(fs::exists(nowhere));
    EXPECT_FALSE(fs::exists(AtomicWriteTempPath(nowhere)));
}

// The check tries the temporary file as the write makes it: never through a
// link, and it removes only a file it made itself.
TEST_F(Files, AtomicWriteCheckCreatesAndRemovesOnlyItsOwnTemporary) {
    const std::string path = ToNativePath(P("Dir/data.bin"));
    const std::string temp = AtomicWriteTempPath(path);
    WriteFile(P("Dir/target.txt"), "kept");
    // The check makes and removes its own temporary file and never creates the target.
    EXPECT_EQ(CheckWritableAtomically(path), "");
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(path));

    // With a link already on the temporary name, the check must fail rather than write through it,
    // and it leaves the link alone because it did not make it.
    fs::create_symlink(ToNativePath(P("Dir/target.txt")), temp);
    EXPECT_NE(CheckWritableAtomically(path).find("cannot create"), std::string::npos);
    EXPECT_EQ(ReadFile(P("Dir/target.txt")), "kept");
    EXPECT_TRUE(fs::is_symlink(temp));
    fs::remove(temp);

    EXPECT_NE(CheckWritableAtomically(ToNativePath(P("none/data.bin"))), "");
}

// A write killed half-way leaves its temporary file; the next write of the
// same file removes those of programs that no longer run, and only those.
TEST_F(Files, AtomicWriteRemovesTheTemporariesOfDeadWritersOnly) {
    // Process ids stay below the system's maximum: that one runs nowhere.
    std::string dead = ReadFile("/proc/sys/kernel/pid_max");
    // The file ends in a newline, so the text is cut at the first non-digit; "32768\n" gives
    // "32768". When every character is a digit, find_first_not_of returns npos and std::min keeps
    // the whole string.
    dead.resize(std::min(dead.size(), dead.find_first_not_of("0123456789")));
    ASSERT_FALSE(dead.empty());
    // The parent process is running, so its temporary file must survive.
    const std::string alive = std::to_string(getppid());

    const std::string path = ToNativePath(P("Dir/data.dat"));
    WriteFile(P("Dir/data.dat"), "old");
    const std::vector<std::string> stale = {"data.dat.tmp." + dead};
    // Only "data.dat.tmp." followed by exactly the digits of a dead process counts as stale. A
    // live pid, a non-numeric or empty suffix, another file's temporary, and text after the pid
    // all stay.
    const std::vector<std::string> kept = {"data.dat.tmp." + alive, "data.dat.tmp.12ab", "data.dat.tmp.",
                                           "settings.ini.tmp." + dead, "data.dat.tmp." + dead + ".x"};
    for (const std::string& name : stale)
        WriteFile(P("Dir/" + name), "half");
    for (const std::string& name : kept)
        WriteFile(P("Dir/" + name), "other");

    EXPECT_EQ(WriteFileAtomically(path, "new"), "");
    EXPECT_EQ(ReadFile(P("Dir/data.dat")), "new");
    for (const std::string& name : stale)
        EXPECT_FALSE(fs::exists(P("Dir/" + name))) << name;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(P("Dir/" + name))) << name;
    // Running the cleanup again gives 0, since the write already removed the only stale file.
    EXPECT_EQ(RemoveStaleTempFiles(path), 0);
}

TEST_F(Files, CreatingFolders) {
    ASSERT_TRUE(CreateFolders(P("Save")));
    // CreateFolder fails when the folder already exists under any case, whereas CreateFolders
    // accepts an existing folder.
    EXPECT_FALSE(CreateFolder(P("save")));          // exists, under another case
    EXPECT_TRUE(CreateFolder(P("SAVE\\Slot1")));
    EXPECT_TRUE(fs::is_directory(P("Save/Slot1")));
    // CreateFolder makes only the last level, so a missing parent makes it fail.
    EXPECT_FALSE(CreateFolder(P("none\\x")));

    // Existing components are matched ignoring case and missing ones are made as spelled; a
    // trailing slash is accepted.
    EXPECT_TRUE(CreateFolders(P("save\\slot1\\a\\b/")));
    EXPECT_TRUE(fs::is_directory(P("Save/Slot1/a/b")));
    EXPECT_FALSE(fs::exists(P("save")));
    EXPECT_TRUE(CreateFolders(P("save/slot1")));    // already there

    WriteFile(P("file"), "x");
    // A file in the way fails both as the target itself and as a parent.
    EXPECT_FALSE(CreateFolders(P("file")));
    EXPECT_FALSE(CreateFolders(P("file/sub")));
}

// The removal walks the tree through folder descriptors and never follows a
// link: links inside are unlinked, and what they point to stays whole.
TEST_F(Files, RemoveFolderTreeNeverFollowsLinks) {
    WriteFile(P("outside/keep.txt"), "keep");
    WriteFile(P("outside/inner/keep2.txt"), "keep2");
    WriteFile(P("outfile.txt"), "file");
    WriteFile(P("Tree/a.txt"), "a");
    WriteFile(P("Tree/Sub/b.txt"), "b");
    WriteFile(P("Tree/Sub/Deeper/c.txt"), "c");
    fs::create_directories(P("Tree/Empty"));
    // A folder link, a nested folder link, a file link and a dangling link: removal must unlink
    // each one and never descend through it.
    fs::create_directory_symlink(P("outside"), P("Tree/link-to-folder"));
    fs::create_directory_symlink(P("outside"), P("Tree/Sub/relative"));
    fs::create_symlink(P("outfile.txt"), P("Tree/link-to-file"));
    fs::create_symlink(P("gone"), P("Tree/dangling"));

    EXPECT_TRUE(RemoveFolderTree(P("tree\\")));
    // symlink_status also catches a leftover link named Tree, which exists() would not see if it
    // dangled.
    EXPECT_FALSE(fs::exists(fs::symlink_status(P("Tree"))));
    EXPECT_EQ(ReadFile(P("outside/keep.txt")), "keep");
    EXPECT_EQ(ReadFile(P("outside/inner/keep2.txt")), "keep2");
    EXPECT_EQ(ReadFile(P("outfile.txt")), "file");

    EXPECT_FALSE(RemoveFolderTree(P("tree")));   // gone now
    EXPECT_FALSE(RemoveFolderTree(""));
}

TEST_F(Files, RemoveFolderTreeRefusesLinkGivenAsFolder) {
    WriteFile(P("outside/keep.txt"), "keep");
    fs::create_directory_symlink(P("outside"), P("link"));
    // A link given as the folder is refused, with or without a trailing slash, and the link and
    // its target stay.
    EXPECT_FALSE(RemoveFolderTree(P("link")));
    EXPECT_FALSE(RemoveFolderTree(P("link/")));
    EXPECT_TRUE(fs::is_symlink(P("link")));
    EXPECT_EQ(ReadFile(P("outside/keep.txt")), "keep");
    EXPECT_FALSE(RemoveFolderTree(P("outside/keep.txt")));   // a file
}

class FindFilesTest : public Files {
protected:
    void SetUp() override {
        // The names vary in case and extension, include one with no dot, one with two dots and one
        // with multibyte characters, and sit beside the subfolder Sub.
        for (const char* name : {"a.xml", "B.XML", "c.txt", "noext", "level_01.xml",
                                 "level_1.xml", "caf\xC3\xA9.txt", "two.dots.png"})
            WriteFile(P("Folder/") + name, "12345");
        fs::create_directories(P("Folder/Sub"));
    }

    // Every name found, sorted, with "." and ".." left out.
    std::vector<std::string> Find(const std::string& pattern, bool withDots = false) {
        std::vector<std::string> names;
        FindFiles find;
        FoundFile f;
        // First starts the search and Next continues it until false. The names are sorted because
        // the folder's listing order is not fixed.
        for (bool ok = find.First(pattern, f); ok; ok = find.Next(f))
            if (withDots || (f.name != "." && f.name != ".."))
                names.push_back(f.name);
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(FindFilesTest, WildcardsMatchIgnoringCase) {
    using V = std::vector<std::string>;
    const V all = {"B.XML", "Sub", "a.xml", "c.txt", "caf\xC3\xA9.txt", "level_01.xml",
                   "level_1.xml", "noext", "two.dots.png"};
    const struct {
        const char* pattern;
        V names;
    } cases[] = {
        {"*.xml", {"B.XML", "a.xml", "level_01.xml", "level_1.xml"}},
        {"*.XmL", {"B.XML", "a.xml", "level_01.xml", "level_1.xml"}},
        {"*", all},
        {"*.*", all},
        {"level_??.xml", {"level_01.xml"}},
        {"LEVEL_?.XML", {"level_1.xml"}},
        {"level*", {"level_01.xml", "level_1.xml"}},
        {"*e*_*1*", {"level_01.xml", "level_1.xml"}},
        {"caf?.txt", {"caf\xC3\xA9.txt"}},   // '?' is one character, not one byte
        {"noext.*", {"noext"}},
        {"*.dots.*", {"two.dots.png"}},
        {"b.xml", {"B.XML"}},
        {"sub", {"Sub"}},
        {"*.png?", {}},
        {"?", {}},
    };
    // In the table, "*.*" and "noext.*" also match a name without a dot, because a trailing ".*"
    // may match nothing. '?' needs exactly one character, so "*.png?" and "?" find nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        // The folder part of the pattern is lowercase, so it is resolved ignoring case too.
        EXPECT_EQ(Find(P("folder\\") + c.pattern), c.names);
    }
}

TEST_F(FindFilesTest, ReportsKindSizeAndTime) {
    timespec times[2] = {{1000000000, 0}, {1300000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, P("Folder/c.txt").c_str(), times, 0), 0);
    FindFiles find;
    FoundFile f;
    // A pattern without wildcards finds just that entry, spelled as it is on disk.
    ASSERT_TRUE(find.First(P("FOLDER/C.TXT"), f));
    EXPECT_EQ(f.name, "c.txt");
    EXPECT_FALSE(f.isFolder);
    EXPECT_EQ(f.size, 5u);
    EXPECT_EQ(f.modified, 1300000000);
    EXPECT_FALSE(find.Next(f));
    EXPECT_FALSE(find.Next(f));   // stays at the end

    ASSERT_TRUE(find.First(P("folder/sub"), f));   // a new search replaces the old
    EXPECT_TRUE(f.isFolder);
    // isFolder follows a link to its target while isLink reports the link itself, so a dangling
    // link is a link but not a folder.
    EXPECT_FALSE(f.isLink);

    fs::create_directory_symlink(P("Folder/Sub"), P("Folder/SubLink"));
    ASSERT_TRUE(find.First(P("folder/sublink"), f));
    EXPECT_TRUE(f.isFolder);
    EXPECT_TRUE(f.isLink);
    fs::create_symlink(P("Folder/gone"), P("Folder/Dangling"));
    ASSERT_TRUE(find.First(P("folder/dangling"), f));
    EXPECT_FALSE(f.isFolder);
    EXPECT_TRUE(f.isLink);

    // "*.*" also reports the "." and ".." entries, each of them once.
    auto dots = Find(P("folder/*.*"), true);
    EXPECT_TRUE(std::count(dots.begin(), dots.end(), ".") == 1 &&
                std::count(dots.begin(), dots.end(), "..") == 1);
}

TEST_F(FindFilesTest, NothingFound) {
    FindFiles find;
    FoundFile f;
    EXPECT_FALSE(find.First(P("folder/*.jpg"), f));
    EXPECT_FALSE(find.Next(f));
    EXPECT_FALSE(find.First(P("missing/*.*"), f));
    // A trailing slash leaves an empty name to match, so nothing is found; a file used as a folder
    // also gives nothing.
    EXPECT_FALSE(find.First(P("folder/"), f));
    EXPECT_FALSE(find.First(P("folder/c.txt/*"), f));
    FindFiles never;
    // Next on a search that was never started fails.
    EXPECT_FALSE(never.Next(f));
}

TEST_F(Files, FindInWorkingFolderAndChangeFolder) {
    WriteFile(P("Work/Here.txt"), "x");
    std::string old = fs::current_path().string();
    ASSERT_TRUE(ChangeFolder(P("work")));
    FindFiles find;
    FoundFile f;
    // A pattern with no folder part searches the current folder. The results are saved and the old
    // folder is restored before any check, so a failure cannot leave later tests in the wrong
    // folder.
    bool found = find.First("here.*", f);
    std::string cwd = fs::current_path().string();
    ASSERT_TRUE(ChangeFolder(old));
    EXPECT_TRUE(found);
    EXPECT_EQ(f.name, "Here.txt");
    // The working folder is reported with links resolved, so it is compared with the canonical
    // path.
    EXPECT_EQ(cwd, fs::canonical(P("Work")).string());
    EXPECT_FALSE(ChangeFolder(P("nothing")));
}

TEST_F(Files, MappedFiles) {
    WriteFile(P("Maps/data.bin"), std::string("\x01\x02\x00\x03", 4));
    WriteFile(P("Maps/empty.bin"), "");

    MappedFile m;
    ASSERT_TRUE(m.Open(P("maps\\DATA.bin")));
    EXPECT_TRUE(m.IsOpen());
    ASSERT_EQ(m.Size(), 4u);
    ASSERT_NE(m.Data(), nullptr);
    // The explicit length keeps the NUL byte in the comparison.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(m.Data()), 4), std::string("\x01\x02\x00\x03", 4));

    // Reopening on an empty file drops the old mapping.
    ASSERT_TRUE(m.Open(P("maps/empty.bin")));
    EXPECT_TRUE(m.IsOpen());
    // An empty file opens successfully but maps nothing: the data is null and the size is zero.
    EXPECT_EQ(m.Data(), nullptr);
    EXPECT_EQ(m.Size(), 0u);

    EXPECT_FALSE(m.Open(P("maps/missing.bin")));
    EXPECT_FALSE(m.IsOpen());
    EXPECT_EQ(m.Data(), nullptr);
    EXPECT_FALSE(m.Open(P("maps")));   // a folder is no file
    ASSERT_EQ(mkfifo(P("Maps/pipe").c_str(), 0600), 0);
    EXPECT_FALSE(m.Open(P("maps/PIPE")));   // refused at once, no wait for a writer
    // Every failure says why, also one refused before any system call.
    errno = EXDEV;
    EXPECT_FALSE(m.Open(""));
    EXPECT_EQ(errno, ENOENT);

    ASSERT_TRUE(m.Open(P("maps/data.bin")));
    // Close resets the object to the same state as a failed Open.
    m.Close();
    EXPECT_FALSE(m.IsOpen());
    EXPECT_EQ(m.Data(), nullptr);
    EXPECT_EQ(m.Size(), 0u);
}

TEST(ProgramFolder, IsTheTestProgramsFolder) {
    std::string folder = ProgramFolder();
    ASSERT_FALSE(folder.empty());
    // The trailing slash lets callers append a file name directly.
    EXPECT_EQ(folder.back(), '/');
    EXPECT_TRUE(fs::exists(folder + "vorn_platform_tests"));
}

// Saves one environment variable and puts it back.
struct EnvGuard {
    // The value is copied into a string because later calls to setenv may invalidate the pointer
    // getenv returned.
    explicit EnvGuard(const char* n) : name(n) {
        if (const char* v = std::getenv(n))
            old = v;
    }
    // Restores the saved value, or removes the variable if it was unset at construction.
    ~EnvGuard() {
        if (old)
            setenv(name, old->c_str(), 1);
        else
            unsetenv(name);
    }
    const char* name;
    std::optional<std::string> old;
};

TEST(UserFolders, FromXdgVariables) {
    TempHome home;
    // Each folder is the variable's value set up by TempHome, with one slash added.
    EXPECT_EQ(UserDataFolder(), home.Sub("data/"));
    EXPECT_EQ(UserConfigFolder(), home.Sub("config/"));
    EXPECT_EQ(RuntimeFolder(), home.Sub("run/"));
    // Already ending with '/': not doubled.
    setenv("XDG_DATA_HOME", (home.Path() + "/data/").c_str(), 1);
    EXPECT_EQ(UserDataFolder(), home.Sub("data/"));
}

TEST(UserFolders, FallBackToHomeAndTemp) {
    TempHome home;
    EnvGuard tmpdir("TMPDIR");
    setenv("TMPDIR", home.Sub("tmp").c_str(), 1);
    // A relative value is treated like an unset one, falling back to the home folder or to TMPDIR.
    for (bool unset : {true, false}) {
        SCOPED_TRACE(unset ? "unset" : "relative, so ignored");
        for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
            if (unset)
                unsetenv(v);
            else
                setenv(v, "relative/path", 1);
        }
        EXPECT_EQ(UserDataFolder(), home.Sub(".local/share/"));
        EXPECT_EQ(UserConfigFolder(), home.Sub(".config/"));
        EXPECT_EQ(RuntimeFolder(), home.Sub("tmp/"));
    }
    unsetenv("TMPDIR");
    // Without TMPDIR, the runtime folder falls back to /tmp/.
    EXPECT_EQ(RuntimeFolder(), "/tmp/");
}

}  // namespace
