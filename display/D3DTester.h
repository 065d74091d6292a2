#pragma once
// The 3D capability test: identifies the adapter and its driver, checks
// video memory against two thresholds and the card against two optional
// lists and an old-driver rule, then renders five small pictures with the
// 3D device and compares what comes back. The verdict is a failure reason
// (3D unsupported) and a warning (supported, not recommended), cached in the
// settings per card and threshold pair under "Test3D".
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "platform/DrawTypes.h"
#include "platform/WinTypes.h"

namespace Vorn {

class Display3DHost;

namespace Plat {
class Device3D;
class Direct3D;
class DrawDevice;
class Surface;
}

// The render target read back as 32-bit ARGB.
class D3DTestImage {
public:
    D3DTestImage() = default;
    // A 64 x 64 image.
    explicit D3DTestImage(bool);
    virtual ~D3DTestImage() = default;

    // New (uninitialised) pixels when both are above 0; else empty.
    void Resize(int width, int height);
    void Free();
    // count per row pixels of each of rows rows, from first, a row apart.
    void FillRows(int rows, int first, int perRow, std::uint32_t colour);
    // Even columns opaque black, odd ones opaque white.
    void FillStripes();
    std::uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)]; }

    std::unique_ptr<std::uint32_t[]> pixels;
    int width = 0;
    int height = 0;
};

// The identification of a Direct3D 8 adapter; this platform has none.
bool ProbeD3D8Adapter(std::uint8_t (&guid)[16], std::string& driver, std::string& description);

class D3DTester {
public:
    class TestException : public std::exception {
    public:
        explicit TestException(std::string message) : mMessage(std::move(message)) {}
        TestException(const TestException&) = default;
        ~TestException() override = default;
        const char* what() const noexcept override { return mMessage.c_str(); }

    private:
        std::string mMessage;
    };

    explicit D3DTester(Display3DHost* host = nullptr);
    virtual ~D3DTester();
    D3DTester(const D3DTester&) = delete;
    D3DTester& operator=(const D3DTester&) = delete;

    void SetVidMemoryThresholds(unsigned minimumMB, unsigned recommendedMB);
    // The verdict is left in FailureReason, Warning and IsFresh.
    void Run(std::shared_ptr<Plat::DrawDevice> device, Plat::WindowId window);
    void Release();
    bool SetFailureReason(const std::string& text);   // false
    bool SetWarning(const std::string& text);         // true
    // Throws a TestException for a failed result.
    void DXError(const char* label, std::int32_t result);

    const std::string& FailureReason() const { return mFailureReason; }
    const std::string& Warning() const { return mWarning; }
    bool IsFresh() const { return mFresh; }
    int DriverYear() const { return mDriverYear; }
    const std::string& DriverDescription() const { return mDriverDescription; }
    const D3DTestImage& TestImage() const { return mTestImage; }
    bool TexturesAre8888() const { return mTextures8888; }

private:
    bool Setup(std::shared_ptr<Plat::DrawDevice> device, Plat::WindowId window);
    bool ReadCache();
    void WriteCache();
    bool IsSupportedCard(const std::string& description);
    bool RunTests();
    bool BlendTest(std::uint32_t src, std::uint32_t dest, bool modulateAlpha, std::uint32_t first, std::uint32_t firstVertex,
                   std::uint32_t second, std::uint32_t secondVertex, std::uint32_t expected, const char* failure,
                   const char* warning);
    bool TestClipping();
    void BeginTestScene(std::uint32_t src, std::uint32_t dest, bool modulateAlpha);
    void DrawTestImage(const D3DTestImage& image, int x, int y, std::uint32_t vertexColour);
    void CopyPrimaryToTestImage();
    std::string KeyPath() const;

    Display3DHost& mHost;
    std::shared_ptr<Plat::DrawDevice> mDD;
    std::shared_ptr<Plat::Surface> mRenderTarget;
    std::shared_ptr<Plat::Surface> mTexture1;
    std::shared_ptr<Plat::Surface> mTexture2;
    std::shared_ptr<Plat::Direct3D> mD3D;
    std::shared_ptr<Plat::Device3D> mDevice;
    bool mKeyOpen = false;
    std::uint8_t mDeviceGuid[16] = {};
    std::string mDriverName;
    std::string mDriverDescription;
    D3DTestImage mTestImage;
    std::string mFailureReason;
    std::string mWarning;
    unsigned mMinVidMemory = 0;
    unsigned mRecVidMemory = 0;
    bool mResultsToSave = false;
    bool mFresh = false;
    int mDriverYear = 0;
    bool mTextures8888 = false;
};

}  // namespace Vorn
