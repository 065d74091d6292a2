/*
 * Describes surfaces for tests, creates a driver and device tied to an in-memory presenter, and
 * copies a whole surface to or from a packed pixel array. ReadAll and WriteAll each lock the full
 * surface, walk its rows by pitch while converting between stored bytes and 32-bit values, and
 * then unlock. The fixture's SetUp creates the device and sets normal cooperation, so tests can
 * call Make right away.
 */
#pragma once
// Shared helpers of the drawing-layer tests: a driver with a memory
// presenter, and whole-surface pixel reads and writes through Lock.
#include "platform/DrawDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace DrawTest {

using namespace Vorn::Plat;

// Raw pixel values of a surface, row by row, without padding.
struct Pixels {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> values;
    // Index is y*width+x, so with width 4 the pixel (1,2) is element 9.
    uint32_t& At(int32_t x, int32_t y) { return values[size_t(y) * width + x]; }
    uint32_t At(int32_t x, int32_t y) const { return values[size_t(y) * width + x]; }
};

// Builds the value least significant byte first: bytes {0x34,0x12} with bytes=2 give 0x1234.
inline uint32_t LoadPixel(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// Writes only the low `bytes` bytes of v, so higher bits are dropped.
inline void StorePixel(uint8_t* p, int bytes, uint32_t v)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

inline Pixels ReadAll(Surface& s)
{
    Pixels px{s.Width(), s.Height(), {}};
    SurfaceDesc d;
    EXPECT_EQ(s.Lock(nullptr, d, DDLOCK_WAIT | DDLOCK_READONLY), DD_OK);
    // If the lock yields no memory, the result keeps its size but has no values.
    if (!d.surface)
        return px;
    // For example, 16 bits per pixel gives 2 bytes.
    const int bytes = d.pixelFormat.bitsPerPixel / 8;
    px.values.resize(size_t(d.width) * size_t(d.height));
    uint32_t* out = px.values.data();
    for (int32_t y = 0; y < d.height; ++y) {
        // Rows start at multiples of pitch, not width*bytes, so any row padding is skipped.
        const uint8_t* row = static_cast<uint8_t*>(d.surface) + size_t(y) * d.pitch;
        if (bytes == 4) {
            // A plain copy stores each value in host byte order.
            std::memcpy(out, row, size_t(d.width) * 4);
        } else {
            for (int32_t x = 0; x < d.width; ++x)
                out[x] = LoadPixel(row + size_t(x) * bytes, bytes);
        }
        out += d.width;
    }
    EXPECT_EQ(s.Unlock(nullptr), DD_OK);
    return px;
}

inline void WriteAll(Surface& s, const Pixels& px)
{
    SurfaceDesc d;
    // ASSERT_EQ returns from this void helper on failure, so nothing is written unless the lock
    // succeeds.
    ASSERT_EQ(s.Lock(nullptr, d, DDLOCK_WAIT | DDLOCK_WRITEONLY), DD_OK);
    const int bytes = d.pixelFormat.bitsPerPixel / 8;
    for (int32_t y = 0; y < d.height; ++y)
        for (int32_t x = 0; x < d.width; ++x)
            StorePixel(static_cast<uint8_t*>(d.surface) + size_t(y) * d.pitch + size_t(x) * bytes, bytes, px.At(x, y));
    ASSERT_EQ(s.Unlock(nullptr), DD_OK);
}

inline SurfaceDesc OffscreenDesc(int32_t w, int32_t h, const PixelFormat& f, uint32_t caps = DDSCAPS_OFFSCREENPLAIN)
{
    SurfaceDesc d;
    d.flags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    d.width = w;
    d.height = h;
    d.pixelFormat = f;
    d.caps = caps;
    return d;
}

inline SurfaceDesc PrimaryDesc(int backBuffers = 0)
{
    SurfaceDesc d;
    d.flags = DDSD_CAPS;
    d.caps = DDSCAPS_PRIMARYSURFACE;
    if (backBuffers > 0) {
        d.flags |= DDSD_BACKBUFFERCOUNT;
        d.backBufferCount = backBuffers;
        d.caps |= DDSCAPS_FLIP | DDSCAPS_COMPLEX;
    }
    return d;
}

// A driver with its own memory presenter and one windowed device.
struct DrawFixture : ::testing::Test {
    std::shared_ptr<MemoryPresenter> presenter = std::make_shared<MemoryPresenter>();
    std::unique_ptr<DrawDriver> driver;
    std::shared_ptr<DrawDevice> device;

    void MakeDriver(DrawDriverSetup setup)
    {
        setup.presenter = presenter;
        // The old device is released before the driver that created it is replaced.
        device.reset();
        driver = std::make_unique<DrawDriver>(std::move(setup));
        ASSERT_EQ(driver->CreateDevice(device), DD_OK);
    }
    void SetUp() override
    {
        MakeDriver(DrawDriver::DefaultSetup());
        ASSERT_EQ(device->SetCooperativeLevel(0, DDSCL_NORMAL), DD_OK);
    }
    std::shared_ptr<Surface> Make(const SurfaceDesc& d)
    {
        std::shared_ptr<Surface> s;
        // If creation fails, the returned pointer may be empty.
        EXPECT_EQ(device->CreateSurface(d, s), DD_OK);
        return s;
    }
};

}  // namespace DrawTest
