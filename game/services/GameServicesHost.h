#pragma once
// What the game's services need of the application, owned here so that the
// services sit below the game application: volumes, the demo stream, error
// reports, resource images and sound samples. Every operation has a working
// default, so the services run (and are tested) without an application:
// volumes are kept here, nothing is recorded or played, errors go to stderr,
// and no resource image or sound exists. AppServicesHost serves them from the
// application object.
#include <string>
#include <string_view>

namespace Vorn {

class Image;

class GameServicesHost {
public:
    virtual ~GameServicesHost() = default;

    virtual double GetMusicVolume() { return mMusicVolume; }
    virtual double GetSfxVolume() { return mSfxVolume; }
    virtual void SetMusicVolume(double volume) { mMusicVolume = volume; }
    virtual void SetSfxVolume(double volume) { mSfxVolume = volume; }

    // Bytes the program took in from outside (a file's contents) pass through
    // here: recorded while a demo is recorded, replaced by the recorded bytes
    // while one plays, unchanged otherwise.
    virtual void SyncDemoData(std::string& /*data*/) {}
    // While a demo plays, nothing may be written to the user's files.
    virtual bool IsPlayingDemo() { return false; }

    // A failure the player should know of (a profile file that could not be
    // saved or read): one line for the log.
    virtual void ReportError(std::string_view text);
    // The same told to the player in a box (its lines already broken); without
    // an application nobody is there to see one.
    virtual void ShowNotice(std::string_view /*text*/) {}

    // An image of the current resource group by id; null when there is none.
    virtual Image* GetResourceImage(std::string_view /*id*/) { return nullptr; }

    // The sound id of a sound resource of the current group, -1 when there is
    // none; and playing a sound by its id (the SoundPlayer's two needs).
    virtual int FindSoundId(std::string_view /*id*/) { return -1; }
    virtual void PlaySample(int /*soundId*/) {}

private:
    double mMusicVolume = 0;
    double mSfxVolume = 0;
};

}  // namespace Vorn
