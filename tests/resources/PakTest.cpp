/*
 * Tests the archive layer: name normalisation into lookup keys, PakInterface loading archives, and
 * the free Pak* file functions that look names up in the shared instance and then on disk. They
 * also cover PakWriter, which builds the archives used here. The PakTest fixture gives each test a
 * fresh temporary folder as its working folder and first checks that no shared instance is left
 * over. RawPak writes archive bytes field by field for layouts the writer refuses to produce.
 * Handles are opened with PakOpenFile and must be released with PakCloseFile.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "resources/PakAccess.h"
#include "resources/PakInterface.h"
#include "resources/PakWriter.h"
#include "tests/support/TempHome.h"

using VornTest::ReadFile;
using VornTest::TempHome;
using VornTest::WriteFile;

namespace {

// Unscrambled archive bytes, built field by field, for archives the writer
// would never make.
struct RawPak {
    // Kept unscrambled, so a case can use these bytes as they are or take Scrambled().
    std::string bytes;
    RawPak& U8(uint8_t v) {
        bytes += static_cast<char>(v);
        return *this;
    }
    RawPak& U32(uint32_t v) {
        // Little-endian, low byte first. For example, 0x01020304 is appended as 04 03 02 01.
        for (int i = 0; i < 4; ++i)
            U8(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    RawPak& Str(const std::string& s) {
        bytes += s;
        return *this;
    }
    // Magic, then version, 8 bytes in all. The refusal cases measure their cuts from this size.
    RawPak& Header() { return U32(PakMagic).U32(PakVersion); }
    RawPak& Record(const std::string& name, uint32_t size) {
        // Directory record layout: flags byte 0, a one-byte name length, the name, and a 32-bit
        // data size.
        U8(0).U8(static_cast<uint8_t>(name.size())).Str(name).U32(size);
        // Two 32-bit zero words fill the 8 bytes after the size, which the "cut in its time" case
        // reads as the time field.
        return U32(0).U32(0);
    }
    // Ends the directory. Entry data follows it, with each entry's offset given by the sizes of
    // the records before it.
    RawPak& End() { return U8(PakEndOfDirectory); }
    std::string Scrambled() const {
        std::string out = bytes;
        // Scrambles a copy, so `bytes` stays plain for cases that need an unscrambled archive.
        PakScramble(out);
        return out;
    }
};

// Runs each test in a fresh folder that is also the working folder, so
// relative names and write modes stay inside it.
class PakTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A shared instance left over from another test would answer lookups meant for the disk,
        // so the test stops here.
        ASSERT_EQ(FindSharedPak(), nullptr) << "an instance leaked from another test";
        char buf[4096];
        ASSERT_NE(getcwd(buf, sizeof buf), nullptr);
        mOldCwd = buf;
        // Relative names in the tests, and files opened in write modes, resolve inside the
        // temporary folder.
        ASSERT_EQ(chdir(mHome.Path().c_str()), 0);
    }
    // Restores the saved folder so later tests start where the suite began.
    void TearDown() override { ASSERT_EQ(chdir(mOldCwd.c_str()), 0); }

    std::string Write(const std::string& rel, const std::string& bytes) {
        WriteFile(mHome.Sub(rel), bytes);
        // Returns the path from mHome.Sub, suitable for AddPakFile and ReadFile.
        return mHome.Sub(rel);
    }
    std::string WritePak(const std::string& rel, const std::vector<PakWriterFile>& files) {
        return Write(rel, PakArchiveBytes(files));
    }
    static std::string ReadAll(PakFileHandle* h) {
        std::string out;
        char buf[64];
        size_t n;
        // Reads 64 bytes at a time until PakRead returns 0, so the result runs from the current
        // position to the end.
        while ((n = PakRead(buf, 1, sizeof buf, h)) > 0)
            out.append(buf, n);
        return out;
    }

    TempHome mHome;
    std::string mOldCwd;
};

}  // namespace

// Forward slashes become backslashes, runs of separators merge, ".." removes the component before
// it, and a to z are upper-cased. A ".." after a lone leading separator takes that separator with
// it, as "\..\x" gives "X".
TEST(PakPath, Normalisation) {
    struct Case {
        const char* in;
        const char* key;
    } cases[] = {
        {"data/images//fish.png", "DATA\\IMAGES\\FISH.PNG"},
        {"Data/Images/Fish.PNG", "DATA\\IMAGES\\FISH.PNG"},
        {"data\\sounds\\..\\music\\a.ogg", "DATA\\MUSIC\\A.OGG"},
        {"a/b/../../c", "C"},
        {"a\\..\\\\b", "B"},
        {"x/a/./b", "X\\A\\.\\B"},     // single dots are kept
        {"..\\a", "..\\A"},             // nothing before them to remove
        {"//lead", "\\LEAD"},
        {"trail//", "TRAIL\\"},
        {"\\..\\x", "X"},
        {"\xE9t\xE9.txt", "\xE9T\xE9.TXT"},   // only a to z change case
    };
    for (const Case& c : cases)
        EXPECT_EQ(NormalizePakPath(c.in), c.key) << c.in;
}

TEST_F(PakTest, WorkingFolderPrefixIsDropped) {
    std::string cwd = mHome.Path();
    // The working folder here is the temporary home, so the absolute path reduces to its relative
    // key.
    EXPECT_EQ(NormalizePakPath(cwd + "/data/x.xml"), "DATA\\X.XML");
    // Compared ignoring case and separator kind, as the name may come from data.
    std::string upper = cwd;
    // Builds an upper-case, backslash spelling of the same folder to show the prefix match ignores
    // both.
    for (char& c : upper)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    std::string back = upper;
    for (char& c : back)
        if (c == '/')
            c = '\\';
    EXPECT_EQ(NormalizePakPath(back + "\\data\\x.xml"), "DATA\\X.XML");
    // Only a whole folder name is a prefix: a sibling keeps its full path.
    EXPECT_EQ(NormalizePakPath(cwd + "x/y"), back + "X\\Y");
}

TEST_F(PakTest, NamesFoundIgnoringCaseAndSeparators) {
    PakInterface pak;
    // A non-empty entry on the handle means the data came from the archive, not the disk.
    ASSERT_TRUE(pak.AddPakFile(WritePak("main.pak", {{"data\\images\\fish.png", "FISH"}})));
    for (const char* name : {"data\\images\\fish.png", "Data/Images/Fish.PNG", "data//images\\fish.png",
                             "data/sounds/../images/fish.png"}) {
        PakFileHandle* h = PakOpenFile(name, "rb");
        ASSERT_NE(h, nullptr) << name;
        EXPECT_TRUE(h->entry.has_value()) << name;
        EXPECT_EQ(ReadAll(h), "FISH");
        PakCloseFile(h);
    }
    // A "." component is not removed, so this is another name: not archived, not on disk.
    EXPECT_EQ(PakOpenFile("data/./images/fish.png", "rb"), nullptr);
    // Read modes only; case of the mode does not matter.
    for (const char* mode : {"r", "rb", "rt", "RB"}) {
        PakFileHandle* h = PakOpenFile("data/images/fish.png", mode);
        ASSERT_NE(h, nullptr) << mode;
        EXPECT_TRUE(h->entry.has_value()) << mode;
        PakCloseFile(h);
    }
}

TEST_F(PakTest, WriteModesGoToDisk) {
    PakInterface pak;
    ASSERT_TRUE(pak.AddPakFile(WritePak("main.pak", {{"save.dat", "ARCHIVED"}})));
    // A write mode opens a disk file even though the archive holds the same name, and h->file is a
    // plain stdio stream.
    PakFileHandle* h = PakOpenFile("save.dat", "wb");
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(h->entry.has_value());
    fputs("DISK", h->file);
    // 0 means the stream closed and the 4 bytes reached the file.
    EXPECT_EQ(PakCloseFile(h), 0);
    EXPECT_EQ(ReadFile(mHome.Sub("save.dat")), "DISK");

    // "r+" also counts as a write mode and goes to disk.
    h = PakOpenFile("save.dat", "r+b");
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(h->entry.has_value());
    // Zeroed, so the 4 bytes read are followed by a terminator for EXPECT_STREQ.
    char buf[8] = {};
    EXPECT_EQ(PakRead(buf, 1, sizeof buf, h), 4u);
    EXPECT_STREQ(buf, "DISK");
    PakCloseFile(h);
    // The archive still answers reads.
    h = PakOpenFile("save.dat", "rb");
    EXPECT_EQ(ReadAll(h), "ARCHIVED");
    PakCloseFile(h);
}

TEST_F(PakTest, LastAddedWins) {
    PakInterface pak;
    WritePak("one.pak", {{"a.txt", "first"}, {"only1.txt", "1"}});
    // Added by relative name, resolved against the temporary working folder.
    ASSERT_TRUE(pak.AddPakFile("one.pak"));
    // "A.TXT" has the same key as "a.txt", so the later archive's data replaces the earlier one's,
    // while names only in one.pak stay reachable.
    ASSERT_TRUE(pak.AddPakFile(WritePak("sub/two.pak", {{"A.TXT", "second!"}, {"only2.txt", "22"}})));
    // Within one archive too; the data offsets still follow every record.
    RawPak raw;
    // Data is laid out as abc | DEFG | hi. The second "dup.txt" record replaces the first in the
    // lookup, but the first's 3 bytes still advance the offset, so "after.txt" starts at 7.
    raw.Header().Record("dup.txt", 3).Record("dup.txt", 4).Record("after.txt", 2).End().Str("abcDEFGhi");
    ASSERT_TRUE(pak.AddPakFile(Write("three.pak", raw.Scrambled())));

    struct Case {
        const char* name;
        const char* data;
    } cases[] = {{"a.txt", "second!"}, {"only1.txt", "1"}, {"only2.txt", "22"},
                 {"dup.txt", "DEFG"},   {"after.txt", "hi"}};
    for (const Case& c : cases) {
        PakFileHandle* h = PakOpenFile(c.name, "rb");
        ASSERT_NE(h, nullptr) << c.name;
        EXPECT_EQ(ReadAll(h), c.data) << c.name;
        PakCloseFile(h);
    }
    // The archive's own entry reads the whole file unscrambled.
    PakFileHandle* h = PakOpenFile("one.pak", "rb");
    ASSERT_NE(h, nullptr);
    uint32_t magic = 0;
    // One element of 4 bytes, counted as 1. The first word of the file is the magic as the writer
    // stores it.
    EXPECT_EQ(PakRead(&magic, 4, 1, h), 1u);
    EXPECT_EQ(magic, PakMagic);
    PakCloseFile(h);
}

TEST_F(PakTest, ReadsAndSeeksAtTheEdges) {
    PakInterface pak;
    // "pad" puts f.bin's data after other bytes, so the positions below show they are relative to
    // the entry, not to the archive.
    ASSERT_TRUE(pak.AddPakFile(WritePak("main.pak", {{"pad", "xx"}, {"f.bin", "0123456789"}, {"empty", ""}})));
    PakFileHandle* h = PakOpenFile("f.bin", "rb");
    ASSERT_NE(h, nullptr);

    // 10 elements of 4 with 6 bytes left: 6 bytes copied, one whole element.
    EXPECT_EQ(PakSeek(h, 4, SEEK_SET), 0);
    char buf[40];
    memset(buf, '#', sizeof buf);
    EXPECT_EQ(PakRead(buf, 4, 10, h), 1u);
    // The '#' at index 6 shows nothing past the 6 remaining bytes was written.
    EXPECT_EQ(std::string(buf, 7), "456789#");
    EXPECT_EQ(PakTell(h), 10);
    EXPECT_TRUE(PakAtEnd(h));
    EXPECT_EQ(PakRead(buf, 1, 1, h), 0u);

    struct Case {
        int from;
        int offset;
        int origin;
        int expect;
    } seeks[] = {
        {5, -3, SEEK_SET, 0},       {5, 99, SEEK_SET, 10},      {5, 0, SEEK_END, 10},
        {5, -4, SEEK_END, 6},       {5, 2, SEEK_CUR, 7},        {5, -9, SEEK_CUR, 0},
        {5, 1, 7, 5},               // unknown origin leaves the position
        {5, INT_MAX, SEEK_END, 10}, {5, INT_MIN, SEEK_CUR, 0},  // no overflow
        {9, INT_MAX, SEEK_CUR, 10},
    };
    // Positions are clamped to the range 0 to 10. Clamped seeks, and seeks with an unknown origin,
    // still return 0. The INT_MAX and INT_MIN cases show the sum is worked out without overflowing
    // int.
    for (const Case& c : seeks) {
        PakSeek(h, c.from, SEEK_SET);
        EXPECT_EQ(PakSeek(h, c.offset, c.origin), 0);
        EXPECT_EQ(PakTell(h), c.expect) << c.offset << " from " << c.origin;
    }

    // Counts whose product overflows read what is left.
    PakSeek(h, 8, SEEK_SET);
    // A count of SIZE_MAX with element size 1 returns the 2 bytes left at position 8.
    EXPECT_EQ(PakRead(buf, 1, SIZE_MAX, h), 2u);
    PakSeek(h, 8, SEEK_SET);
    // An element size times count that overflows size_t returns 0 whole elements, yet the position
    // still moves to 10, the end.
    EXPECT_EQ(PakRead(buf, SIZE_MAX / 2 + 1, 4, h), 0u);
    EXPECT_EQ(PakTell(h), 10);
    PakSeek(h, 0, SEEK_SET);
    // Element size 0 reads nothing and leaves the position alone.
    EXPECT_EQ(PakRead(buf, 0, 5, h), 0u);
    EXPECT_EQ(PakTell(h), 0);

    // Unget moves back without writing; not below 0.
    EXPECT_EQ(PakUngetChar('z', h), 'z');
    EXPECT_EQ(PakTell(h), 0);
    EXPECT_EQ(PakGetChar(h), '0');
    EXPECT_EQ(PakUngetChar('z', h), 'z');
    // Unget only moves the position back by one. The next read gives the stored '0', never the
    // pushed 'z'.
    EXPECT_EQ(PakGetChar(h), '0');
    PakSeek(h, 0, SEEK_END);
    EXPECT_EQ(PakGetChar(h), -1);
    PakCloseFile(h);

    // An empty file is at its end before any read.
    h = PakOpenFile("empty", "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(PakAtEnd(h));
    EXPECT_EQ(PakGetChar(h), -1);
    char line[4];
    // GetLine on an entry with nothing left returns null, like fgets.
    EXPECT_EQ(pak.GetLine(line, sizeof line, h), nullptr);
    PakCloseFile(h);
}

TEST_F(PakTest, CarriageReturnsInArchivedText) {
    PakInterface pak;
    ASSERT_TRUE(pak.AddPakFile(WritePak("main.pak", {{"t.txt", "ab\r\ncd\r\r\nlong line\r"}})));
    PakFileHandle* h = PakOpenFile("t.txt", "rb");
    ASSERT_NE(h, nullptr);
    std::string chars;
    for (int c; (c = PakGetChar(h)) != -1;)
        chars += static_cast<char>(c);
    // GetChar drops every carriage return in archived text, both in "\r\r\n" and at the very end,
    // unlike disk text mode, which keeps a lone one.
    EXPECT_EQ(chars, "ab\ncd\nlong line");
    // Read delivers the bytes as stored.
    PakSeek(h, 0, SEEK_SET);
    EXPECT_EQ(ReadAll(h), "ab\r\ncd\r\r\nlong line\r");

    PakSeek(h, 0, SEEK_SET);
    char line[6];
    std::vector<std::string> lines;
    while (pak.GetLine(line, sizeof line, h))
        lines.push_back(line);
    // A 6-byte buffer holds at most 5 characters and the terminator, so "long line" comes back as
    // "long " then "line". CRs are dropped as in GetChar, and the last line has no newline.
    EXPECT_EQ(lines, (std::vector<std::string>{"ab\n", "cd\n", "long ", "line"}));
    PakCloseFile(h);
}

TEST_F(PakTest, DiskFilesWithoutAnInstance) {
    ASSERT_EQ(FindSharedPak(), nullptr);
    EXPECT_EQ(PakOpenFile("missing.txt", "rb"), nullptr);
    // An existing folder yields no handle.
    EXPECT_EQ(PakOpenFile(mHome.Path(), "r"), nullptr);   // a folder is no file
    Write("Texts/Notes.txt", "one\r\ntwo\r\rthree\r");
    // Names are looked up ignoring case and with either separator.
    PakFileHandle* h = PakOpenFile("texts\\notes.TXT", "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_FALSE(h->entry.has_value());
    // Binary mode returns the disk bytes unchanged.
    EXPECT_EQ(ReadAll(h), "one\r\ntwo\r\rthree\r");
    EXPECT_TRUE(PakAtEnd(h));
    EXPECT_EQ(PakCloseFile(h), 0);

    // Text mode drops a carriage return only before a line feed.
    for (const char* mode : {"r", "rt"}) {
        h = PakOpenFile("Texts/Notes.txt", mode);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(PakSeek(h, 0, SEEK_END), 0);
        // 3 + 2 + 3 + 2 + 5 + 1 = 16 raw bytes. Seeking and telling count the file's bytes, not
        // the text-mode characters.
        EXPECT_EQ(PakTell(h), 16);   // the file's bytes
        EXPECT_EQ(PakSeek(h, 0, SEEK_SET), 0);
        EXPECT_EQ(PakGetChar(h), 'o');
        EXPECT_EQ(PakUngetChar('o', h), 'o');
        // Only the "\r\n" loses its CR. The "\r\r" and the final "\r" stay. The unget above moved
        // back to 0, so the whole file is read.
        EXPECT_EQ(ReadAll(h), "one\ntwo\r\rthree\r") << mode;
        PakCloseFile(h);
    }
}

TEST_F(PakTest, HandlesOutliveOrPredateTheInstance) {
    Write("disk.txt", "disk");
    std::string pakPath = WritePak("main.pak", {{"in.txt", "archived"}});
    // A handle opened before any instance exists is a disk handle and keeps working afterwards.
    PakFileHandle* before = PakOpenFile("disk.txt", "rb");
    ASSERT_NE(before, nullptr);

    auto* pak = new PakInterface;
    // Constructing the first instance makes it the shared one that the free functions consult.
    EXPECT_EQ(FindSharedPak(), pak);
    // A second instance neither replaces the first nor clears it when it goes.
    { PakInterface second; EXPECT_EQ(FindSharedPak(), pak); }
    EXPECT_EQ(FindSharedPak(), pak);
    ASSERT_TRUE(pak->AddPakFile(pakPath));

    EXPECT_EQ(ReadAll(before), "disk");
    EXPECT_EQ(PakCloseFile(before), 0);

    PakFileHandle* archived = PakOpenFile("in.txt", "r");
    ASSERT_NE(archived, nullptr);
    EXPECT_EQ(PakGetChar(archived), 'a');
    delete pak;
    // Deleting the shared instance clears it, so later lookups fall back to the disk alone.
    EXPECT_EQ(FindSharedPak(), nullptr);
    // Still readable: the handle keeps its archive mapped.
    EXPECT_EQ(PakTell(archived), 1);
    EXPECT_EQ(ReadAll(archived), "rchived");
    EXPECT_EQ(PakCloseFile(archived), 0);
    // With no instance, "in.txt" exists only on disk, where it was never written.
    EXPECT_EQ(PakOpenFile("in.txt", "r"), nullptr);

    // Null handles are refused, not followed.
    EXPECT_EQ(PakSeek(nullptr, 0, SEEK_SET), -1);
    // Every entry point checks for null: -1 from seek, tell and getchar, 0 from read, and nonzero
    // from close.
    EXPECT_EQ(PakTell(nullptr), -1);
    EXPECT_EQ(PakRead(nullptr, 1, 1, nullptr), 0u);
    EXPECT_EQ(PakGetChar(nullptr), -1);
    EXPECT_NE(PakCloseFile(nullptr), 0);
}

// Refused with the reason the caller names to the player.
TEST_F(PakTest, MalformedArchivesAreRefused) {
    const char* kNotOurs = "not an archive of this version";
    const char* kListCut = "its list of files is cut short";
    const char* kPastEnd = "it is cut short: its files reach past its end";
    const char* kDamaged = "its list of files is damaged";
    // The writer's own archive, cut at chosen lengths: 8 header bytes, 2 for flags and name
    // length, 5 for "a.txt", 4 for the size, then the 8 time bytes.
    std::string good = PakArchiveBytes({{"a.txt", "hello"}, {"b.txt", "world"}});
    struct Case {
        const char* what;
        std::string bytes;   // as stored
        const char* why;     // in the reason
    } cases[] = {
        {"empty file", "", "too short"},
        {"short header", good.substr(0, 7), "too short"},
        {"wrong magic", RawPak().U32(0xBAC04AC1).U32(0).End().Scrambled(), kNotOurs},
        {"not scrambled", RawPak().Header().End().bytes, kNotOurs},
        {"version 1", RawPak().U32(PakMagic).U32(1).End().Scrambled(), kNotOurs},
        {"record cut in its name", good.substr(0, 13), kListCut},
        {"record cut in its time", good.substr(0, 8 + 2 + 5 + 4 + 3), kListCut},
        {"data cut short", good.substr(0, good.size() - 1), kPastEnd},
        {"entry past the end", RawPak().Header().Record("a", 6).End().Str("12345").Scrambled(), kPastEnd},
        {"second entry past the end",
         RawPak().Header().Record("a", 2).Record("b", 4).End().Str("12345").Scrambled(), kPastEnd},
        {"size above 2 GiB", RawPak().Header().Record("a", 0x80000000u).End().Str("1").Scrambled(), kDamaged},
        {"size 4 GiB - 1", RawPak().Header().Record("a", 0xFFFFFFFFu).End().Scrambled(), kDamaged},
        {"offsets summing past 4 GiB",
         RawPak().Header().Record("a", 0x7FFFFFFFu).Record("b", 0x7FFFFFFFu).Record("c", 0x7FFFFFFFu)
             .Record("d", 2).End().Str("xy").Scrambled(), kPastEnd},
        {"no end record, data left over", RawPak().Header().Record("a", 1).Scrambled(), kPastEnd},
        {"255-byte name past the end", RawPak().Header().U8(0).U8(255).Str("abc").Scrambled(), kListCut},
    };
    for (const Case& c : cases) {
        Write("bad.pak", c.bytes);
        PakInterface pak;
        std::string why;
        // The reason string is filled even though the call fails, and a refused archive leaves
        // Entries() empty.
        EXPECT_FALSE(pak.AddPakFile("bad.pak", &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
        EXPECT_TRUE(pak.Entries().empty()) << c.what;
        // Nothing of it was added: the name reaches the disk file as it is.
        PakFileHandle* h = PakOpenFile("bad.pak", "rb");
        ASSERT_NE(h, nullptr) << c.what;
        EXPECT_FALSE(h->entry.has_value()) << c.what;
        PakCloseFile(h);
    }
    PakInterface pak;
    // The reason pointer is optional. A missing file and a folder are refused without one.
    EXPECT_FALSE(pak.AddPakFile("missing.pak"));
    EXPECT_FALSE(pak.AddPakFile(mHome.Path()));   // a folder
}

TEST_F(PakTest, DirectoryEndingAtTheFileEnd) {
    // The directory stops at the first flags byte that is not there; entries
    // read so far stay when their data fits (here: none).
    PakInterface pak;
    ASSERT_TRUE(pak.AddPakFile(Write("cut.pak", RawPak().Header().Record("zero.txt", 0).Scrambled())));
    // The zero-size record read before the directory ran out is kept, and an empty entry is at its
    // end straight away.
    PakFileHandle* h = PakOpenFile("zero.txt", "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_TRUE(h->entry.has_value());
    EXPECT_TRUE(PakAtEnd(h));
    PakCloseFile(h);
}

TEST_F(PakTest, StoredFixtureStillReads) {
    // Built once by pakbuild; guards the layout and the scramble byte that
    // shipped archives depend on.
    PakInterface pak;
    ASSERT_TRUE(pak.AddPakFile(VORN_TEST_DATA "/pak/sample.pak"));
    PakFileHandle* h = PakOpenFile("data/readme.txt", "r");
    ASSERT_NE(h, nullptr);
    // PakRead gives the stored "\r\n" even in mode "r"; only GetChar and GetLine drop CRs.
    EXPECT_EQ(ReadAll(h), "Sample archive.\r\nSecond line.\r\n");
    PakCloseFile(h);
    h = PakOpenFile("DATA\\LEVELS\\LEVEL_1.XML", "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ReadAll(h), "<level id=\"1\"/>\n");
    PakCloseFile(h);
    ASSERT_EQ(pak.Entries().count("DATA\\README.TXT"), 1u);
    // Entries are keyed by the normalised name, but each keeps its stored spelling in `name`.
    EXPECT_EQ(pak.Entries().at("DATA\\README.TXT").name, "data\\readme.txt");
}

TEST_F(PakTest, SearchArchivedThenDisk) {
    PakInterface pak;
    ASSERT_TRUE(pak.AddPakFile(WritePak(
        "main.pak", {{"data\\a.xml", "1", 42}, {"data\\b.png", "22"}, {"data\\sub\\c.xml", "333"}})));
    Write("data/disk.xml", "d");

    // Collects "name:size" for each match, then checks that FindNext stays false after the last
    // one and that FindClose returns 1.
    auto collect = [&](const char* pattern) {
        std::vector<std::string> names;
        PakFindData fd;
        PakFindState* st = pak.FindFirst(pattern, &fd);
        if (!st)
            return names;
        do
            names.push_back(fd.fileName + ":" + std::to_string(fd.sizeLow));
        while (pak.FindNext(st, &fd));
        EXPECT_FALSE(pak.FindNext(st, &fd));
        EXPECT_EQ(pak.FindClose(st), 1);
        return names;
    };
    // A "*" pattern matches archived names anywhere under the prefix, including sub\c.xml, and
    // reports only the last component. Disk matches follow the archived ones.
    EXPECT_EQ(collect("data/*.xml"), (std::vector<std::string>{"a.xml:1", "c.xml:3", "disk.xml:1"}));
    // ".*" takes every archived name under the prefix; the disk lists its own
    // entries (".", ".." included) after them, in its own order.
    std::vector<std::string> all = collect("data/*.*");
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(all.begin(), all.begin() + 3),
              (std::vector<std::string>{"a.xml:1", "b.png:2", "c.xml:3"}));
    EXPECT_NE(std::find(all.begin() + 3, all.end(), "disk.xml:1"), all.end());
    // Without '*' only the disk answers.
    EXPECT_EQ(collect("data/disk.xml"), (std::vector<std::string>{"disk.xml:1"}));
    EXPECT_TRUE(collect("data/a.xml").empty());
    EXPECT_TRUE(collect("nothing/*.xml").empty());

    PakFindData fd;
    PakFindState* st = pak.FindFirst("DATA\\A*", &fd);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(fd.lastWriteTime, 42u);
    EXPECT_EQ(fd.attributes, 0u);
    pak.FindClose(st);
}

TEST(PakWriter, StoredNamesAndRefusals) {
    struct Case {
        const char* in;
        const char* stored;
    } cases[] = {
        {"data/images/fish.png", "data\\images\\fish.png"},
        {"Data\\X.xml", "Data\\X.xml"},
        {"a//b", ""}, {"./a", ""}, {"a/../b", ""}, {"/a", ""}, {"a/", ""}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PakStoredName(c.in), c.stored) << c.in;
    // The name length is one byte in the record, so 255 characters is the most that can be stored.
    EXPECT_EQ(PakStoredName(std::string(255, 'n')).size(), 255u);
    EXPECT_EQ(PakStoredName(std::string(256, 'n')), "");

    PakWriter w;
    EXPECT_TRUE(w.Add("data/a.txt", "1"));
    // Refused because the reader would file it under the same key as "data/a.txt", so Count stays
    // 1.
    EXPECT_FALSE(w.Add("DATA\\A.TXT", "2"));   // the same key for the reader
    EXPECT_FALSE(w.Add("data/../a.txt", "3"));
    EXPECT_FALSE(w.Error().empty());
    EXPECT_EQ(w.Count(), 1u);
    // Unix time 0 maps to this count, so stored times are not counted from the Unix epoch.
    EXPECT_EQ(PakTimeFromUnix(0), 116444736000000000ULL);
}

TEST_F(PakTest, WriterRoundTrip) {
    PakWriter w;
    // 70000 bytes, more than 65535, so the size needs more than 16 bits. Byte i is i*7 mod 256, so
    // data read from a wrong offset would not match.
    std::string big(70000, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(w.Add("big.bin", big, PakTimeFromUnix(1000)));
    ASSERT_TRUE(w.Add("sub/empty", ""));
    ASSERT_TRUE(w.WriteTo(mHome.Sub("out.pak")));
    PakInterface pak;
    ASSERT_TRUE(pak.AddPakFile(mHome.Sub("out.pak")));
    PakFileHandle* h = PakOpenFile("big.bin", "rb");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ReadAll(h), big);
    // The time given to Add is read back unchanged from the archive.
    EXPECT_EQ(h->entry->time, PakTimeFromUnix(1000));
    PakCloseFile(h);
    // The key is normalised, so "sub/empty" is stored under "SUB\EMPTY" even with no data.
    EXPECT_EQ(pak.Entries().count("SUB\\EMPTY"), 1u);
}
