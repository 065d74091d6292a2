#pragma once
// A 3D host for the display tests: a settings store in a temporary home,
// the writes of the renderer's run-time error, and a demo stream of the
// values the capability test passes through it.
#include <deque>
#include <string>
#include <vector>

#include "display/Display3DHost.h"
#include "platform/Settings.h"
#include "tests/display/DisplayTestSupport.h"
#include "tests/support/TempHome.h"

namespace DisplayTest {

struct TestHost3D : Vorn::Display3DHost {
    VornTest::TempHome home;
    Vorn::Plat::Settings store{home.Sub("settings.ini")};
    std::vector<std::string> writes;   // "name=text"
    bool playing = false;
    bool minimised = false;
    // Values synchronised while recording; the same ones answer a playback.
    std::deque<std::string> strings;
    std::deque<bool> flags;
    int finished = 0;

    Vorn::Plat::Settings* Settings3D() override { return &store; }
    std::string SettingsKeyPath3D() override { return "SOFTWARE\\Orlavent\\Tessmere"; }
    void WriteSettingString3D(std::string_view name, std::string_view text) override
    {
        writes.push_back(std::string(name) + "=" + std::string(text));
    }
    bool IsPlayingDemo3D() override { return playing; }
    void SyncDemoString3D(std::string& text) override
    {
        if (!playing) {
            strings.push_back(text);
        } else if (!strings.empty()) {
            text = strings.front();
            strings.pop_front();
        }
    }
    void SyncDemoBool3D(bool& flag) override
    {
        if (!playing) {
            flags.push_back(flag);
        } else if (!flags.empty()) {
            flag = flags.front();
            flags.pop_front();
        }
    }
    bool IsMinimised3D() override { return minimised; }
    void On3DTestFinished() override { ++finished; }
};

}  // namespace DisplayTest
