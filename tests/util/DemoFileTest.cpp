// The demo file reader and writer, and the event decoder: worked bit
// layouts, files from other versions, damaged files, and events cut off by
// the end of the stream.
#include "util/DemoFile.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace Vorn;

// Each int is cast to uint8_t, so only its low byte survives: 0x1AB would land as 0xAB. Callers
// pass byte values 0 to 255 and character literals.
std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

// Writes little-endian, lowest byte first: 0x01020304 comes out as 04 03 02 01. Every 32-bit field
// of the image is laid out this way.
void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Uses the same low-byte-first order for the 16-bit product-version length: 5 becomes 05 00.
void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

// A file image field by field, for damaged variants.
struct Image {
    // Every default here describes a file the reader accepts. Each damage case changes one field,
    // and the control check at the end of the damaged-files test relies on the defaults parsing as
    // "ok".
    uint32_t magic = kDemoMagic;
    uint32_t version = 2;
    uint32_t seed = 77;
    std::string product = "1.0";
    // Replaces only the 16-bit length written before the product text. The text itself is always
    // written in full, so a lying length shifts or overruns what follows.
    std::optional<uint16_t> productLength;  // when the field lies
    std::optional<std::vector<uint8_t>> block;  // null: count 0
    std::optional<uint32_t> blockSize;          // when the field lies
    // False drops the 32-bit demo length field altogether, so the stream bytes start where the
    // length would be.
    bool hasLength = true;
    uint32_t length = 500;
    std::vector<uint8_t> stream = {0xAB};

    // Lays the fields out in reader order: magic, version, seed, product length and text, then for
    // version 2 and up the block size and block, then the demo length and the stream. With the
    // defaults that is 4+4+4+2+3+4+4+4+1 = 30 bytes.
    std::vector<uint8_t> Build() const
    {
        std::vector<uint8_t> out;
        PutU32(out, magic);
        PutU32(out, version);
        PutU32(out, seed);
        PutU16(out, productLength.value_or(static_cast<uint16_t>(product.size())));
        out.insert(out.end(), product.begin(), product.end());
        // Versions 0 and 1 carry no marker block, so block and blockSize are ignored for them.
        if (version >= 2) {
            const std::vector<uint8_t> b = block.value_or(Bytes({0, 0, 0, 0}));
            PutU32(out, blockSize.value_or(static_cast<uint32_t>(b.size())));
            out.insert(out.end(), b.begin(), b.end());
        }
        if (hasLength)
            PutU32(out, length);
        out.insert(out.end(), stream.begin(), stream.end());
        return out;
    }
};

// Folds success and failure into one string, so a test can compare either outcome with a single
// EXPECT_EQ.
std::string ParseError(const std::vector<uint8_t>& image, const std::string* expected = nullptr)
{
    DemoFileContents contents;
    std::string error;
    if (ParseDemoFile(image.data(), image.size(), expected, contents, error))
        return "ok";
    return error;
}

TEST(DemoFileTest, WrittenFileReadsBackWithItsMarkersAndStream)
{
    Buffer stream;
    // Bits go in low first: 0x2F1 in 10 bits fills the first byte with 0xF1 and the low 2 bits of
    // the second with 2. That gives the two stream bytes checked below.
    stream.WriteBits(0x2F1, 10);
    // An empty name and a negative update count are included to show that both survive the round
    // trip.
    const std::vector<DemoMarker> markers = {{"start", 0}, {"boss", 1234}, {"", -5}};
    const std::vector<uint8_t> image = BuildDemoFile(0xDEADBEEF, "2.5.1", markers, 4321, stream);

    // The fixed part of the layout: magic, version 2, seed, product version.
    const std::vector<uint8_t> head = Bytes({0x78, 0xEF, 0xBE, 0x42, 2, 0, 0, 0, 0xEF, 0xBE, 0xAD, 0xDE, 5, 0});
    // Guards std::equal below, which would read past a shorter image.
    ASSERT_GT(image.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), image.begin()));

    const std::string product = "2.5.1";
    DemoFileContents contents;
    std::string error;
    ASSERT_TRUE(ParseDemoFile(image.data(), image.size(), &product, contents, error)) << error;
    EXPECT_EQ(contents.version, 2u);
    EXPECT_EQ(contents.seed, 0xDEADBEEFu);
    EXPECT_EQ(contents.productVersion, "2.5.1");
    EXPECT_EQ(contents.length, 4321);
    ASSERT_EQ(contents.markers.size(), 3u);
    EXPECT_EQ(contents.markers[1].name, "boss");
    EXPECT_EQ(contents.markers[1].updateCount, 1234);
    EXPECT_EQ(contents.markers[2].updateCount, -5);
    EXPECT_EQ(contents.stream, Bytes({0xF1, 0x02}));

    // A recording without markers writes a block of just the count 0.
    const std::vector<uint8_t> plain = BuildDemoFile(1, "v", {}, 0, stream);
    // The tail holds block size 4, marker count 0 and demo length 0, then the two stream bytes.
    const std::vector<uint8_t> tail = Bytes({4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF1, 0x02});
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), plain.end() - static_cast<ptrdiff_t>(tail.size())));
}

TEST(DemoFileTest, OtherVersionsAndProducts)
{
    // Version 0 and 1 have no marker block; every version above 2, up to the
    // largest the field holds, is read like 2.
    Buffer block;
    block.WriteLong(1);
    block.WriteString("here");
    block.WriteLong(42);
    // The two top values show the version is compared as unsigned: both are still read with a
    // marker block.
    const struct {
        uint32_t version;
        bool markers;
    } versions[] = {{0, false}, {1, false}, {2, true}, {7, true}, {0x80000000u, true}, {0xFFFFFFFFu, true}};
    DemoFileContents contents;
    std::string error;
    for (const auto& v : versions) {
        SCOPED_TRACE(v.version);
        Image file;
        file.version = v.version;
        // The block is set for every version, but Build only writes it from version 2 up. For
        // versions 0 and 1 the reader must therefore take no block bytes and still find the length
        // 500.
        file.block = std::vector<uint8_t>(block.DataPointer(), block.DataPointer() + block.ByteLength());
        const std::vector<uint8_t> image = file.Build();
        ASSERT_TRUE(ParseDemoFile(image.data(), image.size(), nullptr, contents, error)) << error;
        EXPECT_EQ(contents.version, v.version);
        EXPECT_EQ(contents.length, 500);
        EXPECT_EQ(contents.stream, Bytes({0xAB}));
        ASSERT_EQ(contents.markers.size(), v.markers ? 1u : 0u);
        if (v.markers) {
            EXPECT_EQ(contents.markers[0].name, "here");
            EXPECT_EQ(contents.markers[0].updateCount, 42);
        }
    }

    const std::string mine = "1.0";
    Image other;
    other.product = "0.9";
    // The refusal quotes the product text found in the file, not the one expected.
    EXPECT_EQ(ParseError(other.Build(), &mine), "This demo file appears to be for '0.9'");

    // A product version over 255 bytes is written whole but read cut, so
    // such a program refuses its own files.
    const std::string longVersion(300, 'v');
    // The marker-block buffer serves only as some stream bytes here.
    const std::vector<uint8_t> own = BuildDemoFile(1, longVersion, {}, 10, block);
    EXPECT_EQ(ParseError(own, &longVersion), "This demo file appears to be for '" + std::string(255, 'v') + "'");
}

TEST(DemoFileTest, DamagedFilesAreRefusedAsInvalid)
{
    struct Case {
        const char* name;
        std::function<void(Image&)> damage;
        // Bytes are cut after Build, so the cut damages whatever fields the default 30-byte image
        // ends with.
        size_t cut = 0;  // bytes removed from the end
    } cases[] = {
        {"wrong magic", [](Image& i) { i.magic = 0x42BEEF79; }},
        {"ends right after the demo length", [](Image& i) { i.stream.clear(); }},
        {"no demo length", [](Image& i) { i.hasLength = false; i.stream.clear(); }},
        {"ends inside the header", [](Image&) {}, 18},
        {"product version past the end", [](Image& i) { i.productLength = 60000; }},
        {"block size leaves no room", [](Image& i) { i.blockSize = 9; }},
        {"block size negative", [](Image& i) { i.blockSize = 0xFFFFFFF0u; }},
        {"more markers counted than held", [](Image& i) { i.block = Bytes({3, 0, 0, 0, 1, 0, 'a', 9, 0, 0, 0}); }},
        {"huge marker count", [](Image& i) { i.block = Bytes({0xFF, 0xFF, 0xFF, 0x7F}); }},
        {"marker name past the block", [](Image& i) { i.block = Bytes({1, 0, 0, 0, 40, 0, 'a', 'b'}); }},
        {"marker update count cut", [](Image& i) { i.block = Bytes({1, 0, 0, 0, 1, 0, 'a', 9, 0}); }},
    };
    // Worked cuts: the default image is 30 bytes, so cutting 18 leaves only the 12 bytes of magic,
    // version and seed. A block size of 9 claims the 4 block bytes plus the 4-byte length and the
    // 1 stream byte, leaving no demo length. A count of 0x7FFFFFFF cannot fit in a 4-byte block,
    // and a name length of 40 runs past the two name bytes held.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        c.damage(image);
        std::vector<uint8_t> bytes = image.Build();
        // Shrinking the vector drops the last c.cut bytes.
        bytes.resize(bytes.size() - c.cut);
        EXPECT_EQ(ParseError(bytes), "Invalid demo file.");
    }
    // An empty image is refused with the same text as any other damage.
    EXPECT_EQ(ParseError({}), "Invalid demo file.");
    // Control: the undamaged image is fine.
    EXPECT_EQ(ParseError(Image().Build()), "ok");
}

TEST(DemoFileTest, FileOnDiskMissingWrittenAndReplaced)
{
    VornTest::TempHome home;
    DemoFileContents contents;
    std::string error;
    // Reading a file that does not exist fails, and the error text names the path.
    const std::string missing = home.Sub("none.dmo");
    EXPECT_FALSE(ReadDemoFile(missing, nullptr, contents, error));
    EXPECT_EQ(error, "Demo file not found: " + missing);

    // The folder is made; only the finished file is left behind.
    const std::string path = home.Sub("deep/er/run.dmo");
    Buffer stream;
    stream.WriteByte(0x5A);
    ASSERT_TRUE(WriteDemoFile(path, BuildDemoFile(9, "1.0", {}, 3, stream), error)) << error;
    // The second write to the same path must replace the first: seed 10 and length 4 are read
    // back, not 9 and 3.
    ASSERT_TRUE(WriteDemoFile(path, BuildDemoFile(10, "1.0", {}, 4, stream), error)) << error;
    ASSERT_TRUE(ReadDemoFile(path, nullptr, contents, error)) << error;
    EXPECT_EQ(contents.seed, 10u);
    EXPECT_EQ(contents.length, 4);
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(home.Sub("deep/er")))
        ++entries;
    EXPECT_EQ(entries, 1);

    // A folder that cannot be made: reported, nothing written.
    VornTest::WriteFile(home.Sub("plain"), "x");
    EXPECT_FALSE(WriteDemoFile(home.Sub("plain/sub/run.dmo"), BuildDemoFile(1, "1.0", {}, 0, stream), error));
    EXPECT_FALSE(error.empty());
}

TEST(DemoFileTest, OnlyARegularFileIsRead)
{
    VornTest::TempHome home;
    // A folder named like a demo file is reported with the same not-found text as a missing file.
    const std::string folder = home.Sub("folder.dmo");
    std::filesystem::create_directory(folder);
    DemoFileContents contents;
    std::string error;
    EXPECT_FALSE(ReadDemoFile(folder, nullptr, contents, error));
    EXPECT_EQ(error, "Demo file not found: " + folder);

    // A FIFO under the name must not wait for a writer that never comes.
    const std::string fifo = home.Sub("pipe.dmo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The read runs on its own thread, so a read blocked on the FIFO can be timed out instead of
    // hanging the test.
    auto read = std::async(std::launch::async, [&fifo] {
        DemoFileContents c;
        std::string e;
        ReadDemoFile(fifo, nullptr, c, e);
        return e;
    });
    const bool finished = read.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!finished)
        close(open(fifo.c_str(), O_WRONLY));  // lets the stuck reader go
    EXPECT_TRUE(finished) << "the read waited on the FIFO";
    // get waits for the thread to finish, which is why the FIFO is opened for writing above when
    // the wait times out.
    EXPECT_EQ(read.get(), "Demo file not found: " + fifo);
}

// ----------------------------------------------------------------- events

// One event as the recorder lays it out, and what the decoder must give.
struct EventCase {
    const char* name;
    std::function<void(Buffer&)> write;  // after the 4-bit delta
    DemoEvent expected;
};

// Starts from a default DemoEvent and lets fill set only the fields the case carries. Every other
// field must stay at its default, since ExpectSameEvent compares them all.
DemoEvent Expect(bool shortMouse, int kind, std::function<void(DemoEvent&)> fill = {})
{
    DemoEvent e;
    e.shortMouse = shortMouse;
    e.kind = kind;
    if (fill)
        fill(e);
    return e;
}

int Cmd(DemoCommand c)
{
    return static_cast<int>(c);
}

std::vector<EventCase> EventCases()
{
    using C = DemoCommand;
    // Worked layouts: short-move coordinates are signed 6-bit, so 31 and -32 are the ends of the
    // range. A 12-bit mouse-move field is read unsigned, so -5 comes back as 4096 - 5 = 4091. The
    // wheel byte is read signed, so -3 stays -3. One flag bit picks an 8-bit or a 16-bit
    // character, and a registry read with a 0 flag carries nothing more.
    return {
        {"short move", [](Buffer& b) { WriteDemoShortMouse(b, 0); b.WriteBits(31, 6); b.WriteBits(static_cast<uint32_t>(-32), 6); },
         Expect(true, 0, [](DemoEvent& e) { e.x = 31; e.y = -32; })},
        {"short button", [](Buffer& b) { WriteDemoShortMouse(b, 1); b.WriteBits(0, 1); b.WriteBits(static_cast<uint32_t>(-2), 3); },
         Expect(true, 1, [](DemoEvent& e) { e.code = -2; })},
        {"mouse move", [](Buffer& b) { WriteDemoCommand(b, C::MouseMove); b.WriteBits(static_cast<uint32_t>(-5), 12); b.WriteBits(4095, 12); },
         Expect(false, Cmd(C::MouseMove), [](DemoEvent& e) { e.x = 4091; e.y = 4095; })},
        {"key char 8-bit", [](Buffer& b) { WriteDemoCommand(b, C::KeyChar); b.WriteBits(0, 1); b.WriteByte('q'); },
         Expect(false, Cmd(C::KeyChar), [](DemoEvent& e) { e.character = u'q'; })},
        {"key char wide", [](Buffer& b) { WriteDemoCommand(b, C::KeyChar); b.WriteBits(1, 1); b.WriteBits(0x263A, 16); },
         Expect(false, Cmd(C::KeyChar), [](DemoEvent& e) { e.wide = true; e.character = 0x263A; })},
        {"wheel", [](Buffer& b) { WriteDemoCommand(b, C::MouseWheel); b.WriteByte(static_cast<uint8_t>(-3)); },
         Expect(false, Cmd(C::MouseWheel), [](DemoEvent& e) { e.code = -3; })},
        {"registry read", [](Buffer& b) { WriteDemoCommand(b, C::RegistryRead); b.WriteBits(1, 1); b.WriteLong(4); b.WriteLong(2); b.WriteByte(7); b.WriteByte(8); },
         Expect(false, Cmd(C::RegistryRead), [](DemoEvent& e) { e.flag = true; e.type = 4; e.bytes = {7, 8}; })},
        {"registry read failed", [](Buffer& b) { WriteDemoCommand(b, C::RegistryRead); b.WriteBits(0, 1); },
         Expect(false, Cmd(C::RegistryRead))},
        {"net result", [](Buffer& b) { WriteDemoCommand(b, C::NetResult); b.WriteLong(99); b.WriteByte(1); b.WriteString("ok!"); },
         Expect(false, Cmd(C::NetResult), [](DemoEvent& e) { e.id = 99; e.code = 1; e.text = "ok!"; })},
        {"sync data", [](Buffer& b) { WriteDemoCommand(b, C::SyncData); b.WriteLong(3); b.WriteByte(1); b.WriteByte(2); b.WriteByte(3); },
         Expect(false, Cmd(C::SyncData), [](DemoEvent& e) { e.bytes = {1, 2, 3}; })},
        {"screen mode", [](Buffer& b) { WriteDemoCommand(b, C::ScreenMode); b.WriteBoolean(true); b.WriteByte(75); },
         Expect(false, Cmd(C::ScreenMode), [](DemoEvent& e) { e.flag = true; e.code = 75; })},
        {"minimise", [](Buffer& b) { WriteDemoCommand(b, C::MinimizeChange); b.WriteBoolean(true); },
         Expect(false, Cmd(C::MinimizeChange), [](DemoEvent& e) { e.flag = true; })},
        {"close", [](Buffer& b) { WriteDemoCommand(b, C::Close); }, Expect(false, Cmd(C::Close))},
    };
}

// Compares each field separately, so a failure names the field that differs.
void ExpectSameEvent(const DemoEvent& a, const DemoEvent& b)
{
    EXPECT_EQ(a.shortMouse, b.shortMouse);
    EXPECT_EQ(a.kind, b.kind);
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.flag, b.flag);
    EXPECT_EQ(a.code, b.code);
    EXPECT_EQ(a.wide, b.wide);
    EXPECT_EQ(a.character, b.character);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_EQ(a.text, b.text);
}

TEST(DemoEventTest, EveryEventDecodesAtAnyBitOffset)
{
    for (const EventCase& c : EventCases()) {
        // Offsets 3 and 7 make the fields straddle byte boundaries.
        for (int offset : {0, 3, 7}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(offset));
            Buffer b;
            b.WriteBits(0, offset);
            // Writes the 4-bit delta 9, which the header must report.
            b.WriteBits(9, 4);
            c.write(b);
            const int end = b.WriteBitPosition();
            // Skips the padding so that decoding starts at the event.
            b.SetReadBitPosition(offset);
            DemoHeader h;
            DemoEvent e;
            ASSERT_TRUE(DecodeDemoHeader(b, h));
            EXPECT_EQ(h.delta, 9);
            ASSERT_TRUE(DecodeDemoPayload(b, h.shortMouse, h.kind, e));
            ExpectSameEvent(e, c.expected);
            // The decoder must take exactly the bits written, no more and no fewer.
            EXPECT_EQ(b.ReadBitPosition(), end);
        }
    }
}

TEST(DemoEventTest, AnEventCutByTheEndOfTheStreamIsNotDecoded)
{
    for (const EventCase& c : EventCases()) {
        SCOPED_TRACE(c.name);
        Buffer whole;
        // Uses a zero delta, since only the payload layout matters here.
        whole.WriteBits(0, 4);
        c.write(whole);
        const int bits = whole.WriteBitPosition();
        // Every shorter stream: the header or the payload fails, and the
        // read position does not move on a failure.
        for (int keep = 0; keep < bits; ++keep) {
            // Holds the first keep bits of the whole event, so some streams end mid-byte and
            // mid-field.
            Buffer cut;
            // Each copy starts from bit 0 of the whole event.
            whole.RewindRead();
            for (int i = 0; i < keep; ++i)
                cut.WriteBits(static_cast<uint32_t>(whole.ReadBits(1)), 1);
            DemoHeader h;
            DemoEvent e;
            if (!DecodeDemoHeader(cut, h)) {
                // A failed header leaves the read position at the start.
                EXPECT_EQ(cut.ReadBitPosition(), 0);
                continue;
            }
            const int at = cut.ReadBitPosition();
            EXPECT_FALSE(DecodeDemoPayload(cut, h.shortMouse, h.kind, e)) << keep << " bits";
            // A failed payload leaves the position just after the header.
            EXPECT_EQ(cut.ReadBitPosition(), at);
        }
    }

    // Lengths far beyond the stream are refused before anything is made.
    Buffer huge;
    huge.WriteBits(0, 4);
    WriteDemoCommand(huge, DemoCommand::SyncData);
    // Claims a SyncData length of 0xFFFFFFF0, backed by a single byte.
    huge.WriteLong(0xFFFFFFF0u);
    huge.WriteByte(1);
    huge.RewindRead();
    DemoHeader h;
    DemoEvent e;
    ASSERT_TRUE(DecodeDemoHeader(huge, h));
    EXPECT_FALSE(DecodeDemoPayload(huge, h.shortMouse, h.kind, e));
    // The event's bytes stay empty: none of the claimed length was taken.
    EXPECT_TRUE(e.bytes.empty());
}

TEST(DemoEventTest, RandomBytesAndDamagedImagesStayInBounds)
{
    // A fixed seed makes every run see the same noise, so a failure can be repeated.
    std::mt19937 random(20261214);
    // Streams of noise: every event read stays inside the stream and moves
    // the read position forward; a failure leaves it where it was.
    for (int round = 0; round < 300; ++round) {
        // Streams run from 0 to 39 bytes, including empty ones.
        std::vector<uint8_t> noise(random() % 40);
        for (uint8_t& b : noise)
            b = static_cast<uint8_t>(random());
        Buffer stream;
        stream.SetData(noise.data(), static_cast<int>(noise.size()));
        stream.RewindRead();
        DemoHeader h;
        DemoEvent e;
        // Decodes events until a header no longer fits.
        while (DecodeDemoHeader(stream, h)) {
            const int at = stream.ReadBitPosition();
            if (!DecodeDemoPayload(stream, h.shortMouse, h.kind, e)) {
                EXPECT_EQ(stream.ReadBitPosition(), at);
                break;
            }
            // ASSERT ends the round, since further reads would start from a position past the
            // data.
            ASSERT_LE(stream.ReadBitPosition(), stream.BitSize());
            EXPECT_LE(e.bytes.size(), noise.size());
        }
    }
    // A good image with bytes changed or cut off: read, or refused with one
    // of the reader's texts.
    Image good;
    // Holds two markers: "a" with update count 1 and "bc" with update count 2.
    good.block = Bytes({2, 0, 0, 0, 1, 0, 'a', 1, 0, 0, 0, 2, 0, 'b', 'c', 2, 0, 0, 0});
    const std::vector<uint8_t> base = good.Build();
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> image = base;
        // Changes one to three bytes, then cuts 0 to 3 bytes from the end.
        const int changes = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < changes; ++i)
            image[random() % image.size()] = static_cast<uint8_t>(random());
        image.resize(image.size() - random() % 4);
        const std::string error = ParseError(image);
        EXPECT_TRUE(error == "ok" || error == "Invalid demo file.") << error;
    }
}

}  // namespace
