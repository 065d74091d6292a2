#pragma once
// The game's services served by the application object: its volumes, its
// demo stream, its debug output and its sample playing. Resource images and
// sound ids come once there is a resource manager to take them from (until
// then none, as by default).
#include "game/app/GameServicesHost.h"

namespace Vorn {

class VornAppBase;

class AppServicesHost : public GameServicesHost {
public:
    explicit AppServicesHost(VornAppBase& app) : mApp(app) {}

    double GetMusicVolume() override;
    double GetSfxVolume() override;
    void SetMusicVolume(double volume) override;
    void SetSfxVolume(double volume) override;
    void SyncDemoData(std::string& data) override;
    bool IsPlayingDemo() override;
    // Written to the application's debug output.
    void ReportError(std::string_view text) override;
    void PlaySample(int soundId) override;

private:
    VornAppBase& mApp;
};

}  // namespace Vorn
