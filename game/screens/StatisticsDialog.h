#pragma once
// The result of a won level: the time it took and the score, each counted
// up from zero with a ticking sound, then the medal fading in. A click on
// the dialog shows everything at once; OK leaves to the level map. The
// player can drag it.
#include <string>

#include "game/screens/GameDialog.h"

namespace Vorn {

class CStatsDialog : public GameDialog {
public:
    // Count phases.
    enum Phase : int {
        NotStarted = 0,
        CountingTime = 1,
        TimeDone = 2,
        CountingScore = 3,
        ScoreDone = 4,
        MedalShown = 5,
    };

    CStatsDialog(GameApp& app, Image* background);

    // What the opener hands in: the level time in seconds, the score, and
    // the medal ("gold", "silver", anything else for none).
    void SetResult(float timeSeconds, float score, const std::u16string& medal);

    void Tick() override;
    void PointerDown(int px, int py, ClickCode code) override;
    // The base dialog's dragging.
    void PointerButtonDown(int px, int py, int button, int clicks) override;
    void Released(int buttonId) override;
    void RenderSnapshot() override;

    int GetPhase() const { return mPhase; }
    float GetShownTime() const { return mShownTime; }
    float GetShownScore() const { return mShownScore; }
    float GetTimeLeft() const { return mTimeLeft; }
    float GetScoreLeft() const { return mScoreLeft; }
    float GetMedalAlpha() const { return mMedalAlpha; }
    // The medal's resource id, empty for none.
    std::string MedalImageId() const;

protected:
    void DrawFace(Graphics& g) override;

private:
    // One step of a count; true when it has ended.
    static bool CountStep(float& left, float step, float& shown);

    float mTimeLeft = 0;
    float mScoreLeft = 0;
    std::u16string mMedal;
    Font* mRowFont = nullptr;
    Font* mHeaderFont = nullptr;
    int mPhase = NotStarted;
    float mShownTime = 0;
    float mShownScore = 0;
    float mScoreStep = 0;
    float mTimeStep = 0;
    float mMedalAlpha = 0;
    bool mInSnapshot = false;
};

}  // namespace Vorn
