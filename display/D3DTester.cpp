/*
 * Decides whether the 3D renderer can be used and records the verdict as a failure reason, a
 * warning and a freshness flag. Run calls Setup, which opens the settings key, identifies the
 * adapter and checks video memory. Setup then consults the cached verdict and, on a miss, builds a
 * 100x100 render target, a device and 64x64 textures, after which RunTests draws blend and
 * clipping pictures and reads the target back to compare pixels. DirectX failures raise
 * TestException through DXError and become the failure reason. The verdict is written to the
 * settings, the objects are released, and the three results are synced with the host.
 */
#include "display/D3DTester.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <vector>

#include "display/DirectXErrorText.h"
#include "display/Display3DHost.h"
#include "platform/Device3D.h"
#include "platform/DrawDevice.h"
#include "platform/FileTime.h"
#include "platform/Settings.h"
#include "platform/Surface.h"

namespace Vorn {

using namespace Plat;

namespace {

constexpr uint32_t kCacheVersion = 2;
// If a cached string's stored data is longer than this many bytes, the cache counts as a miss.
constexpr size_t kCacheTextLimit = 4096;
// Card-list lines are cut to this length before matching.
constexpr size_t kCardLineLimit = 4000;

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string Trim(const std::string& s)
{
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a])))
        ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1])))
        --b;
    return s.substr(a, b - a);
}

// -1: the list cannot be opened; 1: a line of it occurs in the description.
int MatchesCardList(const char* file, const std::string& description)
{
    std::ifstream in(file);
    if (!in)
        return -1;
    // Matching is case-insensitive, because both the description and each trimmed line are
    // lowered. Blank lines are skipped, since an empty needle would match every description.
    const std::string haystack = Lower(description);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > kCardLineLimit)
            line.resize(kCardLineLimit);
        const std::string needle = Lower(Trim(line));
        if (!needle.empty() && haystack.find(needle) != std::string::npos)
            return 1;
    }
    return 0;
}

// The year of a file's last write; 0 when it cannot be read.
int FileYear(const std::string& path)
{
    uint64_t ft = 0;
    if (path.empty() || !GetFileWriteTime(path, ft) || ft == 0)
        return 0;
    // The write time is reduced to whole seconds in the form gmtime_r expects, and gmtime_r then
    // breaks it into a calendar year.
    const int64_t unixSeconds = static_cast<int64_t>(ft / 10000000u) - 11644473600LL;
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    if (gmtime_r(&t, &tm) == nullptr)
        return 0;
    return tm.tm_year + 1900;
}

// Sums the squared differences over the low three bytes of two colours and ignores the top byte.
// The tests accept up to 768, which is reached by a difference of 16 in each channel: 3 x 256 =
// 768.
uint32_t DistanceSquared(uint32_t a, uint32_t b)
{
    uint32_t sum = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int d = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        sum += static_cast<uint32_t>(d * d);
    }
    return sum;
}

}  // namespace

// ---------------------------------------------------------------- test image

D3DTestImage::D3DTestImage(bool)
{
    Resize(64, 64);
}

void D3DTestImage::Resize(int w, int h)
{
    // Any old pixels are discarded, and a non-positive size leaves the image empty at 0 x 0. New
    // pixels are not initialised, so they must be filled before they are read.
    Free();
    if (w > 0 && h > 0) {
        pixels = std::make_unique_for_overwrite<std::uint32_t[]>(static_cast<size_t>(w) * static_cast<size_t>(h));
        width = w;
        height = h;
    }
}

void D3DTestImage::Free()
{
    pixels.reset();
    width = height = 0;
}

void D3DTestImage::FillRows(int rows, int first, int perRow, std::uint32_t colour)
{
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < perRow; ++i) {
            // first is a flat pixel index, and row r starts width pixels further on. Indices
            // outside the image are skipped, so FillRows(64, 0, 64, c) on a 64x64 image colours
            // all 4096 pixels.
            const long long at = first + static_cast<long long>(r) * width + i;
            if (at >= 0 && at < static_cast<long long>(width) * height)
                pixels[static_cast<size_t>(at)] = colour;
        }
}

void D3DTestImage::FillStripes()
{
    // Even columns are opaque black and odd columns opaque white, which is the pattern
    // TestClipping checks for.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                x % 2 == 0 ? 0xFF000000u : 0xFFFFFFFFu;
}

bool ProbeD3D8Adapter(std::uint8_t (&)[16], std::string&, std::string&)
{
    return false;
}

// ---------------------------------------------------------------- tester

D3DTester::D3DTester(Display3DHost* host) : mHost(host != nullptr ? *host : Display3DHost::Default()) {}

D3DTester::~D3DTester()
{
    Release();
}

// Both thresholds are in megabytes and are also compared by ReadCache, so changing either one
// turns a cached verdict into a miss.
void D3DTester::SetVidMemoryThresholds(unsigned minimumMB, unsigned recommendedMB)
{
    mMinVidMemory = minimumMB;
    mRecVidMemory = recommendedMB;
}

void D3DTester::Release()
{
    // Drops every DirectX object and marks the key closed. Setup calls this first, so a repeated
    // Run starts from nothing.
    mDD.reset();
    mD3D.reset();
    mDevice.reset();
    mRenderTarget.reset();
    mTexture1.reset();
    mTexture2.reset();
    mKeyOpen = false;
}

bool D3DTester::SetFailureReason(const std::string& text)
{
    // Returns false so a failure can be reported in one return statement. A later call replaces
    // the earlier reason.
    mFailureReason = text;
    return false;
}

bool D3DTester::SetWarning(const std::string& text)
{
    // Returns true because a warning never stops the tests, but only the last warning set is kept.
    mWarning = text;
    return true;
}

void D3DTester::DXError(const char* label, std::int32_t result)
{
    // Non-negative results count as success. A negative result throws, carrying the label and the
    // error text, and the throw is caught in Setup or in the test that made the call.
    if (result >= 0)
        return;
    throw TestException("DXError - " + std::string(label) + ": " + DirectXErrorText(result));
}

std::string D3DTester::KeyPath() const
{
    return mHost.SettingsKeyPath3D() + "\\Test3D";
}

void D3DTester::Run(std::shared_ptr<DrawDevice> device, WindowId window)
{
    // While a 3D demo plays, no test runs and nothing is written; only the stored values are
    // synced.
    if (!mHost.IsPlayingDemo3D()) {
        mResultsToSave = false;
        const bool run = Setup(std::move(device), window);
        if (run)
            RunTests();
        // Reached when Setup returned false before choosing to save: on a cached pass, or on a
        // failure found before the cache was read. mFresh then records whether no verdict was
        // stored yet, and the verdict is written in either case.
        if (!run && !mResultsToSave) {
            RegType type = 0;
            std::vector<uint8_t> data;
            Settings* store = mHost.Settings3D();
            mFresh = !(mKeyOpen && store != nullptr && store->QueryValue(KeyPath(), "FailureReason", type, data));
            mResultsToSave = true;
        }
        if (mResultsToSave)
            WriteCache();
        Release();
    }
    mHost.SyncDemoString3D(mFailureReason);
    mHost.SyncDemoString3D(mWarning);
    mHost.SyncDemoBool3D(mFresh);
}

bool D3DTester::Setup(std::shared_ptr<DrawDevice> device, WindowId window)
{
    try {
        Release();
        mDriverYear = 0;
        Settings* store = mHost.Settings3D();
        // The key counts as open only when there is a settings store, the key path is non-empty
        // and CreateKey succeeds. Without an open key, the cache is neither read nor written.
        mKeyOpen = store != nullptr && !mHost.SettingsKeyPath3D().empty() && store->CreateKey(KeyPath());

        if (device) {
            mDD = std::move(device);
        } else {
            DXError("DirectDrawCreateEx", GetDrawDriver()->CreateDevice(mDD));
        }

        DeviceIdentifier id;
        // When the probe yields nothing, the driver name, description and identifier come from the
        // draw device instead.
        if (!ProbeD3D8Adapter(mDeviceGuid, mDriverName, mDriverDescription)) {
            DXError("GetDeviceIdentifier", mDD->GetDeviceIdentifier(id, 0));
            mDriverName = id.driver;
            mDriverDescription = id.description;
            std::memcpy(mDeviceGuid, id.guid, sizeof mDeviceGuid);
        }

        // Video memory: the screen's own surface counts as available.
        SurfaceDesc screen;
        uint64_t screenBytes = 0;
        // For example, a 1024x768 mode at 32 bits adds 4 x 1024 x 768 bytes = 3 MB, so a reported
        // total of 61 MB counts as 64.
        if (mDD->GetDisplayMode(screen) == DD_OK)
            screenBytes = static_cast<uint64_t>(screen.pixelFormat.bitsPerPixel / 8) *
                          static_cast<uint64_t>(std::max(screen.width, 0)) * static_cast<uint64_t>(std::max(screen.height, 0));
        uint32_t total = 0, free = 0;
        const DDResult mem = mDD->GetAvailableVidMem(DDSCAPS_VIDEOMEMORY, total, free);
        if (mem != DD_OK) {
            SetWarning("GetAvailableVidMem failed: " + DirectXErrorText(mem));
        } else {
            // Summed in 64 bits: a large card must not wrap around to "too little".
            const uint64_t mb = (screenBytes + total) >> 20;
            // A memory failure returns before the cache is read, so it is decided anew on every
            // run.
            if (mb < mMinVidMemory)
                return SetFailureReason("Not enough video memory.");
            if (mb < mRecVidMemory)
                SetWarning("Low video memory.");
        }

        // ReadCache returns true only for a cached pass, which skips every test. A cached failure
        // or any mismatch falls through and runs the tests again.
        if (ReadCache() && mFailureReason.empty())
            return false;
        mResultsToSave = true;

        // A verdict made now starts empty: the memory warning gave way to
        // the cache's answer or goes with the cache that missed.
        mFailureReason.clear();
        mWarning.clear();

        std::string driverPath = mDriverName;
        // The driver name is used as a file path. Its write year feeds IsSupportedCard and is 0
        // when the file cannot be read.
        mDriverYear = FileYear(driverPath);

        // An unsupported card only produces a warning.
        if (!IsSupportedCard(mDriverDescription))
            SetWarning("Unsupported video card: " + mDriverDescription);

        DXError("QueryInterface IID_IDirect3D7", Direct3D::Query(mDD, mD3D));
        DXError("SetCooperativeLevel", mDD->SetCooperativeLevel(window, DDSCL_NORMAL));

        SurfaceDesc desc;
        desc.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
        // The render target is 100x100 and the test image is resized to match, so
        // CopyPrimaryToTestImage reads back the whole target.
        desc.width = 100;
        desc.height = 100;
        desc.caps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
        DXError("CreateSurface (Primary)", mDD->CreateSurface(desc, mRenderTarget));
        mTestImage.Resize(100, 100);

        DXError("CreateDevice", mD3D->CreateDevice(mRenderTarget, mDevice));

        int types = 0;
        DXError("EnumTextureFormats", mDevice->EnumTextureFormats([&](const PixelFormat& f) {
                    // Bit 1 records A8R8G8B8 support and bit 2 records A4R4G4B4. 8888 is
                    // preferred, and 4444 is the fallback with a warning.
                    types |= f == PixelFormat::Argb8888() ? 1 : f == PixelFormat::Argb4444() ? 2 : 0;
                    return true;
                }));
        if (types & 1) {
            mTextures8888 = true;
        } else {
            SetWarning("A8R8G8B8 texture format not supported.");
            if (!(types & 2))
                return SetFailureReason("A4R4G4B4 and A8R8G8B8 texture formats not supported.");
            mTextures8888 = false;
        }

        SurfaceDesc tex;
        tex.flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT;
        tex.width = tex.height = 64;
        tex.caps = DDSCAPS_TEXTURE;
        // DrawTestImage packs texels into 4 or 2 bytes to match the format chosen here.
        tex.pixelFormat = mTextures8888 ? PixelFormat::Argb8888() : PixelFormat::Argb4444();
        DXError("CreateSurface (TextureSurface1)", mDD->CreateSurface(tex, mTexture1));
        DXError("CreateSurface (TextureSurfacd2)", mDD->CreateSurface(tex, mTexture2));
        return true;
    } catch (const TestException& e) {
        return SetFailureReason(e.what());
    }
}

bool D3DTester::ReadCache()
{
    // Every exit except a full match leaves mFresh true.
    mFresh = true;
    Settings* store = mHost.Settings3D();
    if (!mKeyOpen || store == nullptr)
        return false;
    const std::string path = KeyPath();
    RegType type = 0;
    std::vector<uint8_t> data;
    auto dword = [&](const char* name, uint32_t& out) {
        // type and data are shared by every query, so each check reads them straight after its own
        // QueryValue call.
        if (!store->QueryValue(path, name, type, data) || type != REG_DWORD || data.size() != 4)
            return false;
        std::memcpy(&out, data.data(), 4);
        return true;
    };
    auto text = [&](const char* name, std::string& out) {
        if (!store->QueryValue(path, name, type, data) || data.size() > kCacheTextLimit)
            return false;
        // Stored text ends at the first NUL, so the terminator that WriteCache appends is dropped
        // here.
        const auto end = std::find(data.begin(), data.end(), uint8_t{0});
        out.assign(data.begin(), end);
        return true;
    };
    uint32_t version = 0, minimum = 0, recommended = 0;
    // The version, both memory thresholds and the 16-byte adapter identifier must all match the
    // current values. Any difference is a miss, so changing the card or the thresholds leads to a
    // retest.
    if (!dword("Version", version) || version != kCacheVersion)
        return false;
    if (!dword("MinVidMemory", minimum) || minimum != mMinVidMemory)
        return false;
    if (!dword("RecVidMemory", recommended) || recommended != mRecVidMemory)
        return false;
    if (!store->QueryValue(path, "DisplayGUID", type, data) || data.size() != 16 ||
        std::memcmp(data.data(), mDeviceGuid, 16) != 0)
        return false;
    std::string failure, warning;
    if (!text("FailureReason", failure) || !text("Warning", warning))
        return false;
    mFailureReason = failure;
    mWarning = warning;
    mFresh = false;
    // Returns true only when the cached verdict is a pass. A cached failure is loaded but still
    // reported as a miss.
    return mFailureReason.empty();
}

void D3DTester::WriteCache()
{
    Settings* store = mHost.Settings3D();
    if (!mKeyOpen || store == nullptr)
        return;
    const std::string path = KeyPath();
    auto dword = [&](const char* name, uint32_t v) { store->SetValue(path, name, REG_DWORD, &v, 4); };
    dword("Version", kCacheVersion);
    dword("MinVidMemory", mMinVidMemory);
    dword("RecVidMemory", mRecVidMemory);
    store->SetValue(path, "DisplayGUID", REG_BINARY, mDeviceGuid, 16);
    // Strings are stored with their terminating NUL, which is why the length is size + 1.
    store->SetValue(path, "FailureReason", REG_SZ, mFailureReason.c_str(), mFailureReason.size() + 1);
    store->SetValue(path, "Warning", REG_SZ, mWarning.c_str(), mWarning.size() + 1);
}

bool D3DTester::IsSupportedCard(const std::string& description)
{
    // A match in vhwb.dat rejects the card before the other list is read. If vhw.dat opens, it
    // decides on its own. Only when neither list settles it do the driver year or three name
    // fragments in the description decide.
    if (MatchesCardList("vhwb.dat", description) == 1)
        return false;
    const int listed = MatchesCardList("vhw.dat", description);
    if (listed >= 0)
        return listed == 1;
    if (mDriverYear >= 2002)
        return true;
    const std::string d = Lower(description);
    return d.find("nvidia") != std::string::npos || d.find("radeon") != std::string::npos ||
           d.find("ati ") != std::string::npos;
}

// ---------------------------------------------------------------- the pictures

bool D3DTester::RunTests()
{
    // The tests run in order, and && stops at the first failure. The additive case layers two 0x40
    // greys, which sum to 0x80 per channel: the expected 0x808080.
    return BlendTest(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false, 0xFF0000FFu, 0xFFFFFFFFu, 0x80FF0000u, 0xFFFFFFFFu,
                     0x7F007Fu, "Alpha blend Not Supported", "Alpha blend test not uniform.") &&
           BlendTest(D3DBLEND_ONE, D3DBLEND_ONE, false, 0xFF404040u, 0xFFFFFFFFu, 0xFF404040u, 0xFFFFFFFFu, 0x808080u,
                     "Additive blend not supported.", "Additive blend test not uniform.") &&
           BlendTest(D3DBLEND_SRCALPHA, D3DBLEND_ONE, false, 0xFF404040u, 0xFFFFFFFFu, 0x80808080u, 0xFFFFFFFFu,
                     0x808080u, "AlphaAdd blend not supported.", "AlphaAdd blend test not uniform.") &&
           BlendTest(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, true, 0xFF0000FFu, 0xFFFFFFFFu, 0xFFFF0000u, 0x80FFFFFFu,
                     0x7F007Fu, "AlphaModulated blend not supported.", "AlphaModulated blend test not uniform.") &&
           TestClipping();
}

void D3DTester::BeginTestScene(uint32_t src, uint32_t dest, bool modulateAlpha)
{
    // Each scene starts by clearing the target to opaque black, so the first picture blends onto
    // black. The labels name only the blend values these tests pass in.
    DXError("", mDevice->BeginScene());
    DXError("Clear", mDevice->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0));
    DXError("D3DRENDERSTATE_ALPHABLENDENABLE, TRUE", mDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1));
    DXError(src == D3DBLEND_ONE ? "D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE" : "D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA",
            mDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, src));
    DXError(dest == D3DBLEND_ONE ? "D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE"
                                 : "D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA",
            mDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, dest));
    DXError("D3DRENDERSTATE_CULLMODE, D3DCULL_NONE", mDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE));
    if (modulateAlpha)
        DXError("D3DTSS_ALPHAOP, D3DTOP_MODULATE", mDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE));
}

bool D3DTester::BlendTest(uint32_t src, uint32_t dest, bool modulateAlpha, uint32_t first, uint32_t firstVertex,
                          uint32_t second, uint32_t secondVertex, uint32_t expected, const char* failure,
                          const char* warning)
{
    try {
        BeginTestScene(src, dest, modulateAlpha);
        D3DTestImage picture(true);
        // The same 64x64 picture is filled and drawn twice at the origin, the second layer over
        // the first. Then the scene ends and the target is copied back.
        picture.FillRows(64, 0, 64, first);
        DrawTestImage(picture, 0, 0, firstVertex);
        picture.FillRows(64, 0, 64, second);
        DrawTestImage(picture, 0, 0, secondVertex);
        DXError("EndScene", mDevice->EndScene());
        CopyPrimaryToTestImage();
    } catch (const TestException& e) {
        // EndScene is called again without checking its result, so the first error remains the
        // reason.
        mDevice->EndScene();
        return SetFailureReason(e.what());
    }
    bool uniform = true;
    // Only the top-left 10x10 pixels are judged. Any pixel beyond the 768 tolerance fails the
    // test, while pixels that pass but differ from (0, 0) only produce a warning.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            if (DistanceSquared(mTestImage.At(x, y), expected) > 768)
                return SetFailureReason(failure);
            uniform = uniform && mTestImage.At(x, y) == mTestImage.At(0, 0);
        }
    if (!uniform)
        return SetWarning(warning);
    return true;
}

bool D3DTester::TestClipping()
{
    try {
        BeginTestScene(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, false);
        D3DTestImage picture(true);
        picture.FillStripes();
        // The picture is drawn at (-2, -2), so screen column x shows image column x + 2, which has
        // the same parity. Even columns must therefore be black and odd ones white across the
        // 62x62 pixels the quad covers, and a mismatch only produces a warning.
        DrawTestImage(picture, -2, -2, 0xFFFFFFFFu);
        DXError("EndScene", mDevice->EndScene());
        CopyPrimaryToTestImage();
    } catch (const TestException& e) {
        mDevice->EndScene();
        return SetFailureReason(e.what());
    }
    for (int y = 0; y < 62; ++y)
        for (int x = 0; x < 62; ++x)
            if (DistanceSquared(mTestImage.At(x, y), x % 2 == 0 ? 0u : 0xFFFFFFu) > 768) {
                SetWarning("Clip problem detected.");
                return true;
            }
    return true;
}

void D3DTester::DrawTestImage(const D3DTestImage& image, int x, int y, uint32_t vertexColour)
{
    // The image is uploaded in 64x64 tiles through one texture. A partial tile is zeroed first, so
    // texels beyond the image read as zero.
    for (int oy = 0; oy < image.height; oy += 64)
        for (int ox = 0; ox < image.width; ox += 64) {
            const int w = std::min(64, image.width - ox), h = std::min(64, image.height - oy);
            SurfaceDesc d;
            DXError("Lock Texture", mTexture1->Lock(nullptr, d, DDLOCK_WAIT | DDLOCK_WRITEONLY));
            uint8_t* bits = static_cast<uint8_t*>(d.surface);
            const int bytes = mTextures8888 ? 4 : 2;
            if (w < 64 || h < 64)
                for (int r = 0; r < 64; ++r)
                    std::memset(bits + static_cast<std::ptrdiff_t>(r) * d.pitch, 0, static_cast<size_t>(64 * bytes));
            for (int r = 0; r < h; ++r)
                for (int c = 0; c < w; ++c) {
                    const uint32_t p = image.At(ox + c, oy + r);
                    // For 4444, each channel keeps only its top four bits; for example, 0x80FF0000
                    // becomes 0x8F00.
                    const uint32_t t = mTextures8888 ? p
                                                     : ((p >> 28) & 0xF) << 12 | ((p >> 20) & 0xF) << 8 |
                                                           ((p >> 12) & 0xF) << 4 | ((p >> 4) & 0xF);
                    std::memcpy(bits + static_cast<std::ptrdiff_t>(r) * d.pitch + static_cast<std::ptrdiff_t>(c) * bytes, &t,
                                static_cast<size_t>(bytes));
                }
            DXError("Texture Unlock", mTexture1->Unlock(nullptr));

            DXError("SetTexture theTexture", mDevice->SetTexture(0, mTexture1));
            const float px = static_cast<float>(x + ox), py = static_cast<float>(y + oy);
            // Corners sit half a pixel up and to the left so that texel centres fall on pixel
            // centres. The strip order is top-left, bottom-left, top-right, bottom-right, and the
            // full 64x64 tile is always drawn.
            const D3DVertex v[4] = {D3DVertex{px - 0.5f, py - 0.5f, 0, 1, vertexColour, 0, 0, 0},
                                    D3DVertex{px - 0.5f, py + 63.5f, 0, 1, vertexColour, 0, 0, 1},
                                    D3DVertex{px + 63.5f, py - 0.5f, 0, 1, vertexColour, 0, 1, 0},
                                    D3DVertex{px + 63.5f, py + 63.5f, 0, 1, vertexColour, 0, 1, 1}};
            DXError("DrawPrimitive", mDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, kD3DVertexFormat, v, 4, D3DDP_WAIT));
            DXError("SetTexture NULL", mDevice->SetTexture(0, nullptr));
        }
}

void D3DTester::CopyPrimaryToTestImage()
{
    SurfaceDesc d;
    DXError("CopyPrimary Lock", mRenderTarget->Lock(nullptr, d, DDLOCK_WAIT));
    const int bpp = d.pixelFormat.bitsPerPixel;
    // Only 16- and 32-bit targets can be read back, and the target is unlocked before either
    // throw.
    if (bpp == 24) {
        mRenderTarget->Unlock(nullptr);
        throw TestException("Can't test 24-bit mode.");
    }
    if (bpp != 16 && bpp != 32) {
        mRenderTarget->Unlock(nullptr);
        throw TestException("Invalid Color Depth");
    }
    const uint32_t masks[3] = {d.pixelFormat.redMask, d.pixelFormat.greenMask, d.pixelFormat.blueMask};
    const int tops[3] = {23, 15, 7};
    const int w = std::min(d.width, mTestImage.width), h = std::min(d.height, mTestImage.height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t p = 0;
            std::memcpy(&p, static_cast<uint8_t*>(d.surface) + static_cast<std::ptrdiff_t>(y) * d.pitch +
                                static_cast<std::ptrdiff_t>(x) * (bpp / 8),
                        static_cast<size_t>(bpp / 8));
            // Alpha is forced opaque, and DistanceSquared ignores it anyway.
            uint32_t out = 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                if (masks[c] == 0)
                    continue;
                // Each channel is shifted so its mask's top bit lands at bit 23, 15 or 7. For
                // example, a 565 red mask of 0xF800 has top bit 15 and needs a shift of 8, so full
                // red reads back as 0xF8 and the tolerance must absorb the missing low bits. Zero
                // masks are skipped earlier because __builtin_clz(0) is undefined.
                const int shift = tops[c] - (31 - __builtin_clz(masks[c]));
                const uint32_t v = p & masks[c];
                out |= shift >= 0 ? v << shift : v >> -shift;
            }
            mTestImage.pixels[static_cast<size_t>(y) * static_cast<size_t>(mTestImage.width) + static_cast<size_t>(x)] = out;
        }
    mRenderTarget->Unlock(nullptr);
}

}  // namespace Vorn
