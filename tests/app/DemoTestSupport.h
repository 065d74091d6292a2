#pragma once
// Building demo streams for playback tests.
#include "util/Buffer.h"
#include "util/DemoFile.h"

namespace VornTest {

// An event's header (delta updates after the previous one); the payload
// follows.
inline void AddDemoEvent(Vorn::Buffer& stream, int delta, Vorn::DemoCommand command)
{
    stream.WriteBits(static_cast<uint32_t>(delta), 4);
    Vorn::WriteDemoCommand(stream, command);
}

// What Init takes from a played stream before the first update: the
// settings, the "Is3D" setting (not found) and the screen mode (windowed,
// 100 Hz).
inline Vorn::Buffer StreamReadByInit()
{
    Vorn::Buffer stream;
    // The settings: nine values not found, then "InProgress" written.
    for (int i = 0; i < 9; ++i) {
        AddDemoEvent(stream, 0, Vorn::DemoCommand::RegistryRead);
        stream.WriteBits(0, 1);
    }
    AddDemoEvent(stream, 0, Vorn::DemoCommand::RegistryWrite);
    stream.WriteBits(1, 1);
    // "Is3D", not found.
    AddDemoEvent(stream, 0, Vorn::DemoCommand::RegistryRead);
    stream.WriteBits(0, 1);
    AddDemoEvent(stream, 0, Vorn::DemoCommand::ScreenMode);
    stream.WriteBoolean(true);
    stream.WriteByte(100);
    return stream;
}

}  // namespace VornTest
