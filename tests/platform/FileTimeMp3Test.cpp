#include "platform/FileTime.h"
#include "platform/Mp3Decoder.h"

#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

namespace {

using namespace Vorn::Plat;

TEST(FileTime, KeepsTheSubSecondPart)
{
    VornTest::TempHome home;
    const std::string path = home.Sub("a.ogg");
    VornTest::WriteFile(path, "x");
    const timespec times[2] = {{1700000000, 0}, {1700000000, 250000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    uint64_t t = 0;
    ASSERT_TRUE(GetFileWriteTime(path, t));
    EXPECT_EQ(t, (1700000000ULL + 11644473600ULL) * 10000000ULL + 2500000);
    EXPECT_FALSE(GetFileWriteTime(home.Sub("missing"), t));
    EXPECT_EQ(t, 0u);
    EXPECT_FALSE(GetFileWriteTime(home.Path(), t));   // a folder is no file
}

// Silent MPEG-1 layer III frames at 128 kbit/s, 44.1 kHz, mono: a header
// and zero side information decode to silence.
std::string SilentMp3(int frames)
{
    std::string frame(417, '\0');
    frame[0] = '\xFF';
    frame[1] = '\xFB';
    frame[2] = '\x90';
    frame[3] = '\xC0';
    std::string out;
    for (int i = 0; i < frames; ++i)
        out += frame;
    return out;
}

TEST(Mp3Decoder, LoadsTheLibraryAndDecodes)
{
    Mp3Decoder decoder;
    ASSERT_EQ(decoder.GetStatus(), Mp3Decoder::Status::Loaded);
    VornTest::TempHome home;
    VornTest::WriteFile(home.Sub("quiet.mp3"), SilentMp3(20));
    Mp3Sample sample;
    ASSERT_TRUE(decoder.DecodeFile(home.Sub("quiet.mp3"), sample, 1 << 20));
    EXPECT_EQ(sample.channels, 1);
    EXPECT_EQ(sample.rate, 44100);
    EXPECT_GT(sample.samples.size(), 1152u * 10);
    for (int16_t s : sample.samples)
        ASSERT_EQ(s, 0);
    // More samples than allowed, and bytes that are no MP3, are refused.
    EXPECT_FALSE(decoder.DecodeFile(home.Sub("quiet.mp3"), sample, 1000));
    VornTest::WriteFile(home.Sub("text.mp3"), std::string(2000, 'a'));
    EXPECT_FALSE(decoder.DecodeFile(home.Sub("text.mp3"), sample, 1 << 20));
    EXPECT_FALSE(decoder.DecodeFile(home.Sub("missing.mp3"), sample, 1 << 20));
}

TEST(Mp3Decoder, ReportsAMissingLibraryOrFunction)
{
    Mp3Decoder none("libvorn-not-there.so");
    EXPECT_EQ(none.GetStatus(), Mp3Decoder::Status::NoLibrary);
    EXPECT_FALSE(none.Init());
    // A real library without the entry points: the first one is named.
    Mp3Decoder other("libogg.so.0");
    EXPECT_EQ(other.GetStatus(), Mp3Decoder::Status::MissingFunction);
    EXPECT_EQ(other.MissingFunction(), Mp3Decoder::ExportNames()[0]);
}

}  // namespace
