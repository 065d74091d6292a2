// The 3D capability test on the software device: its verdicts, the cache,
// memory thresholds, card lists and driver dates, and the error texts.
#include "tests/display/D3DTestSupport.h"

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <vector>

#include "display/D3DTester.h"
#include "display/DirectXErrorText.h"
#include "platform/DrawDevice.h"

namespace DisplayTest {
namespace {

struct TesterFixture : ::testing::Test {
    TestHost3D host;
    std::shared_ptr<DrawDriver> driver;
    std::string oldDir;

    TesterFixture()
    {
        char buf[4096];
        oldDir = getcwd(buf, sizeof buf) ? buf : ".";
        // Card lists are read from the working folder.
        EXPECT_EQ(chdir(host.home.Path().c_str()), 0);
    }
    ~TesterFixture() override { EXPECT_EQ(chdir(oldDir.c_str()), 0); }

    static DrawDriverSetup Setup(int bits = 32)
    {
        DrawDriverSetup s = DrawDriver::DefaultSetup(Plat::DisplayMode{1024, 768, bits, 60});
        s.presenter = nullptr;
        return s;
    }
    // A fresh device of a new driver, run through a new tester.
    std::unique_ptr<D3DTester> Run(DrawDriverSetup setup, unsigned minMB = 6, unsigned recMB = 14)
    {
        driver = std::make_shared<DrawDriver>(std::move(setup));
        std::shared_ptr<DrawDevice> device;
        EXPECT_EQ(driver->CreateDevice(device), DD_OK);
        auto tester = std::make_unique<D3DTester>(&host);
        tester->SetVidMemoryThresholds(minMB, recMB);
        tester->Run(device, 0);
        return tester;
    }
    std::string Cached(const char* name)
    {
        RegType type = 0;
        std::vector<uint8_t> data;
        if (!host.store.QueryValue("SOFTWARE\\Orlavent\\Tessmere\\Test3D", name, type, data))
            return "<none>";
        return std::string(data.begin(), data.end());
    }
    // A driver file last written in the given year.
    std::string DriverFile(int year)
    {
        const std::string path = host.home.Sub("driver" + std::to_string(year) + ".sys");
        VornTest::WriteFile(path, "x");
        std::tm tm{};
        tm.tm_year = year - 1900;
        tm.tm_mon = 5;
        tm.tm_mday = 1;
        const std::time_t t = timegm(&tm);
        utimbuf times{t, t};
        EXPECT_EQ(utime(path.c_str(), &times), 0);
        return path;
    }
};

// The software device draws every picture right, but it is no video card:
// it names no driver file (no date) and no card maker. Supported, not
// recommended.
TEST_F(TesterFixture, TheSoftwareDeviceIsSupportedButNotRecommendedAndTheVerdictIsCached)
{
    const std::string warning = "Unsupported video card: Vorn software 3D device";
    auto tester = Run(Setup());
    EXPECT_EQ(tester->FailureReason(), "");
    EXPECT_EQ(tester->Warning(), warning);
    EXPECT_TRUE(tester->IsFresh());
    EXPECT_EQ(tester->DriverYear(), 0);
    EXPECT_EQ(driver->CallCount(DrawOp::CreateDevice3D), 1u);   // the pictures were drawn
    EXPECT_EQ(Cached("Version"), std::string("\x02\0\0\0", 4));
    EXPECT_EQ(Cached("FailureReason"), std::string(1, '\0'));
    EXPECT_EQ(Cached("Warning"), warning + std::string(1, '\0'));

    // The same card and thresholds: the cache answers, nothing is drawn.
    const std::string before = VornTest::ReadFile(host.store.Path());
    auto again = Run(Setup());
    EXPECT_EQ(driver->CallCount(DrawOp::CreateDevice3D), 0u);
    EXPECT_FALSE(again->IsFresh());
    EXPECT_EQ(again->FailureReason(), "");
    EXPECT_EQ(again->Warning(), warning);
    EXPECT_EQ(VornTest::ReadFile(host.store.Path()), before);

    // Other thresholds, or another card: the test runs again.
    auto other = Run(Setup(), 6, 16);
    EXPECT_TRUE(other->IsFresh());
    EXPECT_EQ(driver->CallCount(DrawOp::CreateDevice3D), 1u);
    DrawDriverSetup card = Setup();
    card.device3D.identity.guid[0] ^= 1;
    auto otherCard = Run(card, 6, 16);
    EXPECT_TRUE(otherCard->IsFresh());
}

// Earlier builds identified the software device by another identifier, with
// the program's own file as its driver, and cached a verdict that
// recommended it. That verdict is not the device's now: the test runs afresh.
TEST_F(TesterFixture, AVerdictCachedForTheDevicesFormerIdentityIsNotTaken)
{
    DrawDriverSetup former = Setup();
    former.device3D.identity.guid[6] = 1;
    former.device3D.identity.driver = DriverFile(2024);
    ASSERT_EQ(Run(former)->Warning(), "");
    auto now = Run(Setup());
    EXPECT_TRUE(now->IsFresh());
    EXPECT_EQ(driver->CallCount(DrawOp::CreateDevice3D), 1u);
    EXPECT_EQ(now->Warning(), "Unsupported video card: Vorn software 3D device");
}

TEST_F(TesterFixture, ACachedFailureIsTestedAgainButNotFresh)
{
    DrawDriverSetup broken = Setup();
    broken.device3D.available = false;
    auto first = Run(broken);
    EXPECT_EQ(first->FailureReason(), "DXError - QueryInterface IID_IDirect3D7: DDERR_UNSUPPORTED");
    EXPECT_EQ(Cached("FailureReason"), first->FailureReason() + std::string(1, '\0'));
    // Now the device works: the whole test runs, the verdict is not fresh.
    auto second = Run(Setup());
    EXPECT_EQ(driver->CallCount(DrawOp::CreateDevice3D), 1u);
    EXPECT_EQ(second->FailureReason(), "");
    EXPECT_FALSE(second->IsFresh());
}

struct MemoryCase {
    const char* name;
    int desktopBits;
    uint32_t videoBytes;
    unsigned minMB;
    const char* failure;
    const char* warning;
};

TEST_F(TesterFixture, VideoMemoryAgainstTheThresholds)
{
    const MemoryCase cases[] = {
        // 11 MB + a 1024 x 768 x 32 desktop (3 MB) reaches the recommended 14.
        {"desktop counts", 32, 11u << 20, 6, "", ""},
        {"16-bit desktop adds half", 16, 11u << 20, 13, "Not enough video memory.", ""},
        {"below the minimum", 32, 2u << 20, 6, "Not enough video memory.", ""},
        // Below the recommended size: the verdict made afterwards starts empty.
        {"low memory warning cleared by the fresh verdict", 16, 11u << 20, 6, "", ""},
        // 4 GB less a byte: summed in 64 bits, it cannot wrap to little.
        {"huge card", 32, 0xFFFFFFFFu, 6, "", ""},
    };
    for (const MemoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        VornTest::TempHome fresh;
        host.store.Open(fresh.Sub("settings.ini"));
        // A recent card, which the card check passes.
        DrawDriverSetup s = Setup(c.desktopBits);
        s.device3D.identity.description = "Plain Card";
        s.device3D.identity.driver = DriverFile(2005);
        s.videoMemoryBytes = c.videoBytes;
        auto tester = Run(s, c.minMB);
        EXPECT_EQ(tester->FailureReason(), c.failure);
        EXPECT_EQ(tester->Warning(), c.warning);
        EXPECT_TRUE(tester->IsFresh());
    }
}

TEST_F(TesterFixture, CardListsAndOldDrivers)
{
    auto run = [&](const char* description, int year) {
        VornTest::TempHome fresh;
        host.store.Open(fresh.Sub("settings.ini"));
        DrawDriverSetup s = Setup();
        s.device3D.identity.description = description;
        s.device3D.identity.driver = DriverFile(year);
        return Run(s)->Warning();
    };
    // No lists: an old driver passes only with a known vendor's name.
    EXPECT_EQ(run("Plain Card", 2001), "Unsupported video card: Plain Card");
    EXPECT_EQ(run("Plain Card", 2002), "");
    EXPECT_EQ(run("Some NVIDIA Card", 2001), "");
    EXPECT_EQ(run("ATI Rage", 1999), "");
    // The supported list decides when it exists; the unsupported one first.
    VornTest::WriteFile(host.home.Sub("vhw.dat"), "  radeon 9000  \n\nplain card\n");
    EXPECT_EQ(run("Plain Card", 1999), "");
    EXPECT_EQ(run("Other Card", 2005), "Unsupported video card: Other Card");
    VornTest::WriteFile(host.home.Sub("vhwb.dat"), "geforce2\nplain\n");
    EXPECT_EQ(run("Plain Card", 2005), "Unsupported video card: Plain Card");
    EXPECT_EQ(run("NVIDIA GeForce2 MX", 2005), "Unsupported video card: NVIDIA GeForce2 MX");
}

TEST_F(TesterFixture, TextureFormatsAndTheirPictures)
{
    DrawDriverSetup nibbles = Setup();
    nibbles.device3D.textureFormats = {PixelFormat::Argb4444(), PixelFormat::Rgb565()};
    auto tester = Run(nibbles);
    // The pictures come out right with 4-bit textures too.
    EXPECT_EQ(tester->FailureReason(), "");
    EXPECT_EQ(tester->Warning(), "A8R8G8B8 texture format not supported.");
    EXPECT_FALSE(tester->TexturesAre8888());

    VornTest::TempHome fresh;
    host.store.Open(fresh.Sub("settings.ini"));
    DrawDriverSetup none = Setup();
    none.device3D.textureFormats = {PixelFormat::Rgb565()};
    EXPECT_EQ(Run(none)->FailureReason(), "A4R4G4B4 and A8R8G8B8 texture formats not supported.");
}

TEST_F(TesterFixture, FailuresWhileDrawing)
{
    // A 24-bit render target cannot be read back by the pictures.
    EXPECT_EQ(Run(Setup(24))->FailureReason(), "Can't test 24-bit mode.");

    VornTest::TempHome fresh;
    host.store.Open(fresh.Sub("settings.ini"));
    DrawDriverSetup s = Setup();
    driver = std::make_shared<DrawDriver>(s);
    std::shared_ptr<DrawDevice> device;
    ASSERT_EQ(driver->CreateDevice(device), DD_OK);
    driver->InjectFailure(DrawOp::DrawPrimitive, DDERR_GENERIC, 1, 3);
    D3DTester tester(&host);
    tester.SetVidMemoryThresholds(6, 14);
    tester.Run(device, 0);
    EXPECT_EQ(tester.FailureReason(), "DXError - DrawPrimitive: DSERR_GENERIC");
    // The scene was ended on the way out.
    EXPECT_EQ(driver->CallCount(DrawOp::BeginScene), driver->CallCount(DrawOp::EndScene));
}

TEST_F(TesterFixture, PlaybackTakesTheRecordedVerdict)
{
    DrawDriverSetup s = Setup();
    s.device3D.identity.description = "Plain Card";
    s.device3D.identity.driver = DriverFile(1999);
    auto recorded = Run(s);
    ASSERT_EQ(recorded->Warning(), "Unsupported video card: Plain Card");
    // Played back on a machine whose device would pass: the recording wins,
    // and nothing is asked of the device.
    host.playing = true;
    auto played = Run(Setup());
    EXPECT_EQ(played->Warning(), "Unsupported video card: Plain Card");
    EXPECT_TRUE(played->IsFresh());
    EXPECT_EQ(driver->CallCount(DrawOp::GetDeviceIdentifier), 0u);
}

TEST(DirectXErrorText, NamesAndNumbers)
{
    const struct {
        uint32_t code;
        const char* text;
    } cases[] = {
        {0x88760091u, "DDERR_INVALIDPIXELFORMAT"}, {0x12345678u, "12345678"}, {0u, "0"},
        {0x80004001u, "DDERR_UNSUPPORTED"},        {0x80004002u, "DSERR_NOINTERFACE"},
        {0x80004005u, "DSERR_GENERIC"},            {0x8007000Eu, "E_OUTOFMEMORY"},
        {0x80070057u, "DDERR_INVALIDPARAMS"},      {0x80040110u, "DSERR_NOAGGREGATION"},
        {0x800401F0u, "DDERR_NOTINITIALIZED"},     {uint32_t(D3DERR_SCENE_IN_SCENE), "D3DERR_SCENE_IN_SCENE"},
        {0x88760001u, "88760001"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Vorn::DirectXErrorText(static_cast<int32_t>(c.code)), c.text) << std::hex << c.code;
}

}  // namespace
}  // namespace DisplayTest
