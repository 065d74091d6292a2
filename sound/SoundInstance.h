#pragma once
// One playing sound (a voice): its own level, pan and pitch over a loaded
// sound. Voices are made only by SoundManager::NewVoice and deleted only by
// the manager; a user that is done with one calls Discard (or starts it with
// auto-discard) and forgets it.
namespace Vorn {

class SoundInstance {
public:
    virtual ~SoundInstance();
    virtual void Discard() = 0;
    virtual void SetBaseLevel(double level) = 0;
    virtual void SetBaseBalance(int balance) = 0;
    // Semitone steps from the voice's own frequency, never cumulative.
    virtual void ShiftPitch(double steps) = 0;
    virtual void SetLevel(double level) = 0;
    virtual void SetBalance(int balance) = 0;
    virtual bool StartVoice(bool looping, bool autoDiscard) = 0;
    virtual void HaltVoice() = 0;
    virtual bool IsSounding() = 0;
    virtual bool IsDiscarded() = 0;
    virtual double GetLevel() = 0;
};

}  // namespace Vorn
