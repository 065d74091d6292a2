#pragma once
// One player profile: the levels completed with their ranks, named integer
// flags (help texts seen, tips off, tutorial progress), score, money and the
// profile's own music and sound volumes.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Vorn {

// Rank texts a board stores for a level.
inline constexpr std::u16string_view LevelRankGold = u"gold";
inline constexpr std::u16string_view LevelRankSilver = u"silver";
inline constexpr std::u16string_view LevelRankNone = u"none";      // won without a medal
inline constexpr std::u16string_view LevelRankNotWin = u"not_win";  // competition level lost

struct CompletedLevel {
    std::string levelName;  // the level file's path as the game passes it
    std::u16string rank;
    bool operator==(const CompletedLevel&) const = default;
};

class UserRecord {
public:
    static constexpr double DefaultVolume = 0.8;

    UserRecord() = default;
    explicit UserRecord(std::u16string name) : mName(std::move(name)) {}

    // -1 when the profile has no such flag.
    int GetFlag(const std::u16string& name) const;
    void SetFlag(const std::u16string& name, int value) { mFlags[name] = value; }

    bool operator==(const UserRecord&) const = default;

    std::u16string mName;
    std::vector<CompletedLevel> mCompletedLevels;  // in the order first completed
    int mScores = 0;
    int mMoney = 0;
    double mMusicVolume = DefaultVolume;
    double mSoundVolume = DefaultVolume;
    std::map<std::u16string, int> mFlags;  // ordered by name, code unit by code unit
};

}  // namespace Vorn
