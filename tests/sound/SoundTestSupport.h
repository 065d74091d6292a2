#pragma once
// What the sound tests share: a temporary home that is also the working
// folder and the application-data folder, a fake clock for the sound time,
// services that keep the boxes and turn the end of the program into an
// exception, the capture output, and small writers of sound files.
#include "sound/DSoundInstance.h"
#include "sound/DSoundManager.h"
#include "sound/SoundServices.h"

#include "util/StringUtils.h"
#include "platform/AudioOutput.h"
#include "platform/CaptureAudioOutput.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "tests/support/TempHome.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace SoundTest {

using namespace Vorn;

struct ProgramEnded {
    int code;
};

class TestServices : public SoundServices {
public:
    void ShowErrorBox(const std::string& text, const std::string& caption) override
    {
        boxes.push_back(caption + ": " + text);
    }
    void EndProgram(int code) override { throw ProgramEnded{code}; }
    std::vector<std::string> boxes;
};

class SoundFixture : public ::testing::Test {
protected:
    SoundFixture()
    {
        char cwd[4096];
        mOldFolder = getcwd(cwd, sizeof cwd) ? cwd : "";
        Plat::ChangeFolder(home.Path());
        mOldData = AppDataFolder();
        AssignAppDataFolder(home.Sub("appdata/"));
        mOldClock = Plat::SetClock(&clock);
        clock.AdvanceMs(5000);
        SetSoundServices(&services);
        Plat::SetDefaultAudioOutputName("capture");
    }

    ~SoundFixture() override
    {
        Plat::SetDefaultAudioOutputName("null");
        SetSoundServices(nullptr);
        Plat::SetClock(mOldClock);
        AssignAppDataFolder(mOldData);
        Plat::ChangeFolder(mOldFolder);
    }

    static Plat::CaptureAudioOutput* Capture(DSoundManager& manager)
    {
        return manager.Device() ? dynamic_cast<Plat::CaptureAudioOutput*>(manager.Device()->Output()) : nullptr;
    }

    VornTest::TempHome home;
    Plat::FakeClock clock;
    TestServices services;

private:
    std::string mOldFolder;
    std::string mOldData;
    Plat::Clock* mOldClock = nullptr;
};

inline void Put16(std::string& out, uint32_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8 & 0xFF));
}

inline void Put32(std::string& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

inline void PutBe32(std::string& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>(v >> shift & 0xFF));
}

inline std::string Chunk(const std::string& id, const std::string& body)
{
    std::string out = id;
    Put32(out, static_cast<uint32_t>(body.size()));
    return out + body;
}

inline std::string FmtBody(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits)
{
    std::string b;
    Put16(b, format);
    Put16(b, channels);
    Put32(b, rate);
    Put32(b, rate * channels * bits / 8);
    Put16(b, channels * bits / 8);
    Put16(b, bits);
    return b;
}

// "RIFF" size "WAVE" and the chunks as given.
inline std::string Riff(const std::string& chunks)
{
    std::string out = "RIFF";
    Put32(out, static_cast<uint32_t>(chunks.size() + 4));
    return out + "WAVE" + chunks;
}

inline std::string Wav(uint16_t channels, uint32_t rate, uint16_t bits, const std::string& samples)
{
    return Riff(Chunk("fmt ", FmtBody(1, channels, rate, bits)) + Chunk("data", samples));
}

inline std::string Samples16(const std::vector<int16_t>& values)
{
    std::string out(values.size() * 2, '\0');
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

// The bytes and format of a loaded slot, read through a voice of it (which
// shares the slot's samples); the voice is discarded.
inline std::string SlotBytes(DSoundManager& manager, SoundId id, Plat::WaveFormat* format = nullptr)
{
    auto* voice = dynamic_cast<DSoundInstance*>(manager.NewVoice(id));
    if (!voice || !voice->Buffer())
        return std::string();
    Plat::MixerBuffer& b = *voice->Buffer();
    void* data = nullptr;
    std::string out;
    if (b.Lock(0, b.Size(), &data) == Plat::DS_OK) {
        out.assign(static_cast<const char*>(data), b.Size());
        b.Unlock(data);
    }
    if (format)
        b.GetFormat(*format);
    voice->Discard();
    return out;
}

inline std::string Fixture(const std::string& name)
{
    return std::string(VORN_SOUND_FIXTURES) + "/" + name;
}

}  // namespace SoundTest
