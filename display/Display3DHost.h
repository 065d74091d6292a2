#pragma once
// What the 3D renderer and the capability test need of the application:
// its settings store and key, its own (demo-aware) settings writer, the
// demo stream, and whether its window is minimised. The defaults stand for
// an application without settings or demos, always shown; the application
// overrides them (the display finds them by a cast of its image services).
#include <cstdint>
#include <string>
#include <string_view>

namespace Vorn {

namespace Plat {
class Settings;
}

class Display3DHost {
public:
    virtual ~Display3DHost();
    // The settings store the capability test reads and writes its cache in
    // directly, and the application's key path ("SOFTWARE\" + key); null or
    // empty: no cache.
    virtual Plat::Settings* Settings3D() { return nullptr; }
    virtual std::string SettingsKeyPath3D() { return {}; }
    // Writes a string under the application's key through its own writer
    // (name may hold a sub-key: "Test3D\RuntimeError").
    virtual void WriteSettingString3D(std::string_view, std::string_view) {}
    virtual bool IsPlayingDemo3D() { return false; }
    // A value that must come out the same when a recorded run is played
    // back: recorded while recording, replaced during playback.
    virtual void SyncDemoString3D(std::string&) {}
    virtual void SyncDemoBool3D(bool&) {}
    virtual bool IsMinimised3D() { return false; }
    // The capability test reached a verdict of its own (not the cached one).
    virtual void On3DTestFinished() {}

    // The host that does nothing of the above.
    static Display3DHost& Default();
};

}  // namespace Vorn
