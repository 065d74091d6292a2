#pragma once
// All player profiles and the name of the active one, kept in the profile
// file "data.dat" in the user's application-data folder and rewritten whole
// after every change (ProfileFile describes the file).
//
// The file never loses a player's progress:
// - it is replaced atomically (temporary file, flush, rename): a failed save
//   is reported, leaves the old file as it was, and the player is told in a
//   box the first time in a run;
// - a file that cannot be read, is empty or holds no profile file is moved
//   aside ("data.dat.bad", "data.dat.bad1", ...) and reported, and never
//   replaced by an empty profile list; when it cannot be moved aside, saving
//   stays off for the run;
// - a file cut short keeps the profiles up to the last complete one;
// - its contents pass through the demo stream when it is loaded, and
//   nothing is written while a demo plays, so a demo replays the same menus
//   and levels whatever profiles the machine has.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/services/UserRecord.h"

namespace Vorn {

class GameServicesHost;

class UserManager {
public:
    static constexpr const char* FileName = "data.dat";

    // The host gives the volumes, the demo stream and error reports.
    explicit UserManager(GameServicesHost& host);
    UserManager(const UserManager&) = delete;
    UserManager& operator=(const UserManager&) = delete;

    // Once at start-up. Without a file: no profiles, and the application's
    // volumes go to 0.8. With profiles, the active one's volumes are applied:
    // the settings may have lost theirs (a run killed before it saved them),
    // and the options would then store the loss into the profile.
    void LoadUsers();
    // True when the file was written (or while a demo plays, when nothing is).
    bool SaveUsers();
    // False while the latest save failed, or when saving is off for the run:
    // what the player did since is not kept.
    bool ProgressSaved() const { return !mSaveFailed && !mSaveBlocked; }
    // The bytes SaveUsers writes for the profiles as they are now (also
    // while a demo plays, when nothing is written).
    std::string EncodeUsers() const;

    int GetUserCount() const { return static_cast<int>(mUsers.size()); }
    UserRecord& GetUser(int index) { return mUsers[static_cast<size_t>(index)]; }
    // The first profile of exactly that name; null when none.
    UserRecord* FindUser(std::u16string_view name);
    // The profile the active name names. When it names none and profiles
    // exist, the first one becomes active. Null without profiles.
    UserRecord* GetActiveUser();
    std::u16string GetActiveUserName();
    // With save, the file is rewritten; then the active profile's volumes
    // are applied to the application.
    void SetActiveUser(std::u16string_view name, bool save);
    // A new profile with the application's current volumes, made active and saved.
    void AddUser(std::u16string_view name);
    // Removes the first profile of that name; when it was the active one,
    // the first remaining profile becomes active. Saves in any case.
    void DeleteUser(std::u16string_view name);

    bool HasCompletedLevel(std::string_view levelName);
    // Empty when the active profile has no rank for the level.
    std::u16string GetLevelRank(std::string_view levelName);
    // "gold" replaces any rank, "silver" any but "gold", others never
    // replace; a level without an entry gets one whatever the rank. Empty
    // names or ranks do nothing.
    void SetLevelRank(std::string_view levelName, std::u16string_view rank);
    void SetSoundVolume(double volume);
    void SetMusicVolume(double volume);
    // The flag of the active profile; saves even without one.
    void SetFlag(std::string_view name, int value);
    void SetFlag(const std::u16string& name, int value);
    // -1 without an active profile or without the flag.
    int GetFlag(std::string_view name);
    int GetFlag(const std::u16string& name);
    // The active profile's volumes to the application.
    void ApplyUserVolumes();

    // Where the file lives: the application-data folder + "data.dat".
    static std::string FilePath();

    // What the player is told before the name question when the profiles
    // could not be read and were kept aside; empty once taken, or when the
    // profiles were read.
    std::string TakeSetAsideNotice() { return std::exchange(mSetAsideNotice, std::string()); }

private:
    // Moves the file aside and reports why; saving is switched off when it
    // cannot be moved.
    void SetAside(const std::string& path, const std::string& why);

    GameServicesHost& mHost;
    std::u16string mActiveName;
    std::vector<UserRecord> mUsers;
    bool mSaveBlocked = false;
    bool mSaveFailed = false;
    // The player has been told that saving fails (once a run).
    bool mSaveFailureTold = false;
    std::string mSetAsideNotice;
};

}  // namespace Vorn
