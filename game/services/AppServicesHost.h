#pragma once
// The game's services served by the application object: its volumes, its
// demo stream, its debug output, its sample playing, and the images and
// sound ids of its current resource manager (none while it has none).
#include "game/services/GameServicesHost.h"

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
    // A box with the warning icon, as the profile notices are shown.
    void ShowNotice(std::string_view text) override;
    Image* GetResourceImage(std::string_view id) override;
    int FindSoundId(std::string_view id) override;
    void PlaySample(int soundId) override;

private:
    VornAppBase& mApp;
};

}  // namespace Vorn
