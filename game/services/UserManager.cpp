/*
 * Loads, keeps and saves the player profiles through ProfileFile, with the host giving volumes,
 * the demo stream, error reports and notices. LoadUsers reads the file into one state byte
 * followed by its bytes and passes that through SyncDemoData. It then decodes whatever the data
 * holds, or sets the file aside and starts with no profiles. Profile changes reach the active
 * profile through GetActiveUser, which repairs an active name that names no profile, and most end
 * in SaveUsers, which rewrites the whole list unless SetAside blocked saving. mSaveFailed,
 * mSaveBlocked and mSaveFailureTold carry the save outcome between calls.
 */
#include "game/services/UserManager.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "util/StringUtils.h"
#include "game/services/GameServicesHost.h"
#include "game/services/ProfileFile.h"
#include "platform/Files.h"

namespace Vorn {

namespace {

// What loading found, as the first byte of the data that goes through the
// demo stream (the file's bytes follow).
enum FileState : char { FileMissing = 0, FileUnreadable = 1, FileRead = 2 };

// The result is the state byte alone for a missing or unreadable file, or FileRead followed by the
// file's bytes; error is set only for FileUnreadable.
std::string ReadProfileData(const std::string& path, std::string& error)
{
    // Cleared so that errno read after a failure comes from this open or read.
    errno = 0;
    FILE* file = Plat::OpenFile(path, "rb");
    if (!file) {
        // Saved before AnyEntryExists can change errno.
        const int openErrno = errno;
        // A link that leads nowhere or round in a loop is there all the
        // same: unreadable, never a missing file that a save may replace.
        if (!Plat::AnyEntryExists(path))
            return std::string(1, FileMissing);
        error = std::strerror(openErrno);
        return std::string(1, FileUnreadable);
    }
    std::string data(1, FileRead);
    char buffer[4096];
    size_t got;
    // fread returns 0 both at the end of the file and on an error, so ferror afterwards tells the
    // two apart; errno is read before fclose can change it.
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        data.append(buffer, got);
    const bool failed = std::ferror(file) != 0;
    const int readErrno = errno;
    std::fclose(file);
    if (failed) {
        error = std::strerror(readErrno);
        return std::string(1, FileUnreadable);
    }
    return data;
}

// A message box shows each line whole: break the text at spaces into lines
// of about this many characters (a longer word, a path, keeps its line).
constexpr size_t kBoxLineLength = 64;

std::string BreakIntoLines(std::string_view text)
{
    std::string out;
    size_t lineStart = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find(' ', pos);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view word = text.substr(pos, end - pos);
        // out.size() − lineStart is the current line's length. With a 60-character line, a
        // 5-character word gives 60 + 1 + 5 = 66 > 64, so the word starts a new line. The first
        // word of a line is taken whatever its length.
        if (out.size() > lineStart && out.size() - lineStart + 1 + word.size() > kBoxLineLength) {
            out += '\n';
            lineStart = out.size();
        } else if (out.size() > lineStart) {
            out += ' ';
        }
        out += word;
        pos = end + 1;
    }
    return out;
}

}  // namespace

UserManager::UserManager(GameServicesHost& host) : mHost(host) {}

std::string UserManager::FilePath()
{
    return AppDataFolder() + FileName;
}

void UserManager::LoadUsers()
{
    // Cleared first, so a missing or set-aside file leaves no profiles from an earlier load.
    mUsers.clear();
    mActiveName.clear();
    const std::string path = FilePath();
    std::string data;
    std::string readError;
    // A demo plays with the profiles it was recorded with.
    if (!mHost.IsPlayingDemo()) {
        // While a demo plays, data stays empty here and only SyncDemoData can fill it.
        data = ReadProfileData(path, readError);
        // A save killed half-way in an earlier run left its temporary file.
        Plat::RemoveStaleTempFiles(Plat::ResolvePath(path));
    }
    mHost.SyncDemoData(data);

    // Empty data counts as a missing file; the bytes after the state byte are the file itself.
    const char state = data.empty() ? static_cast<char>(FileMissing) : data[0];
    const std::string_view bytes = data.size() > 1 ? std::string_view(data).substr(1) : std::string_view();
    if (state == FileRead && !bytes.empty()) {
        ProfileFile file;
        file.Decode(bytes);
        // Profiles are taken when the "users info" line was there, unless the file was cut short
        // before any complete profile. Then nothing was recovered, and the file is set aside
        // rather than later overwritten by an empty list. A cut-short file with 3 complete
        // profiles keeps those 3 and is only reported.
        if (file.hasUsersInfo && !(file.users.empty() && file.cutShort)) {
            mActiveName = std::move(file.activeName);
            mUsers = std::move(file.users);
            if (file.cutShort)
                mHost.ReportError("The profile file " + path + " was cut short; the " +
                                  std::to_string(mUsers.size()) + " complete profiles in it were kept.");
            ApplyUserVolumes();
            return;
        }
        // Reached for a file without "users info" or one cut short before its first profile.
        SetAside(path, "holds no profiles that can be read");
    } else if (state == FileRead) {
        SetAside(path, "is empty");
    } else if (state == FileUnreadable) {
        SetAside(path, "cannot be read (" + readError + ")");
    }

    // No profiles: the main menu asks for one.
    const double defaultVolume = static_cast<double>(static_cast<float>(UserRecord::DefaultVolume));
    mHost.SetMusicVolume(defaultVolume);
    mHost.SetSfxVolume(defaultVolume);
    // With no profiles, ApplyUserVolumes finds no active one, so the defaults just set stay;
    // nothing is saved. A missing file comes here without SetAside.
    SetActiveUser(mActiveName, false);
}

void UserManager::SetAside(const std::string& path, const std::string& why)
{
    // A demo's profile data is never renamed, so the file on disk stays as it is.
    if (mHost.IsPlayingDemo())
        return;
    std::string aside;
    // Tries "data.dat.bad", then ".bad1" up to ".bad99", taking the first name no entry of any
    // kind uses; when all 100 are taken, aside stays empty and saving is blocked.
    for (int n = 0; n < 100 && aside.empty(); ++n) {
        const std::string name = path + ".bad" + (n > 0 ? std::to_string(n) : std::string());
        if (!Plat::AnyEntryExists(name))
            aside = name;
    }
    if (!aside.empty() && Plat::RenameFile(path, aside)) {
        mHost.ReportError("The profile file " + path + " " + why + ". It was kept as " + aside +
                          " and the game starts without profiles.");
        mSetAsideNotice = BreakIntoLines("The saved profiles could not be read. They were kept aside as " + aside +
                                         " and the game starts without profiles.");
        return;
    }
    // Saving would replace the only copy; the notice tells the player so.
    mSaveBlocked = true;
    mSaveFailureTold = true;
    mHost.ReportError("The profile file " + path + " " + why +
                      ". It could not be moved aside, so no profile will be saved in this run.");
    mSetAsideNotice = BreakIntoLines("The saved profiles could not be read. The file " + path +
                                     " is kept as it is, and no profile will be saved in this run.");
}

bool UserManager::SaveUsers()
{
    if (mHost.IsPlayingDemo())
        return true;
    const std::string path = FilePath();
    // With the unreadable file kept in place, every save fails without touching it, and
    // ProgressSaved stays false for the run.
    if (mSaveBlocked) {
        mSaveFailed = true;
        mHost.ReportError("The profiles were not saved: " + path + " is kept as it was.");
        return false;
    }
    if (!Plat::FileExists(path))
        CreateFolderPath(AppDataFolder());
    // The whole encoded list is written at the resolved path; an empty error string means it was
    // written.
    const std::string error = Plat::WriteFileAtomically(Plat::ResolvePath(path), EncodeUsers());
    // Cleared on success, so ProgressSaved becomes true again once a later save works.
    mSaveFailed = !error.empty();
    if (!mSaveFailed)
        return true;
    mHost.ReportError("The profiles could not be saved to " + path + ": " + error);
    // Every later change fails the same way: one box is enough.
    if (!mSaveFailureTold) {
        mSaveFailureTold = true;
        mHost.ShowNotice(BreakIntoLines("Your progress could not be saved (" + error +
                                        "). The game goes on, but what you do is not kept until a save works again."));
    }
    return false;
}

std::string UserManager::EncodeUsers() const
{
    ProfileFile file;
    file.activeName = mActiveName;
    file.users = mUsers;
    return file.Encode();
}

UserRecord* UserManager::FindUser(std::u16string_view name)
{
    for (UserRecord& user : mUsers)
        if (user.mName == name)
            return &user;
    return nullptr;
}

UserRecord* UserManager::GetActiveUser()
{
    // The fallback changes mActiveName without saving; the file keeps the old name until the next
    // save.
    if (UserRecord* user = FindUser(mActiveName))
        return user;
    if (mUsers.empty())
        return nullptr;
    mActiveName = mUsers.front().mName;
    return &mUsers.front();
}

std::u16string UserManager::GetActiveUserName()
{
    // Called for its side effect, so a stale name is replaced by the first profile's before it is
    // returned.
    GetActiveUser();
    return mActiveName;
}

void UserManager::SetActiveUser(std::u16string_view name, bool save)
{
    // The name is not checked against the profiles; GetActiveUser falls back to the first profile
    // when it names none.
    mActiveName = name;
    if (save)
        SaveUsers();
    ApplyUserVolumes();
}

void UserManager::ApplyUserVolumes()
{
    // A volume that is not a number (a damaged file) leaves the current one.
    if (UserRecord* user = GetActiveUser()) {
        if (std::isfinite(user->mMusicVolume))
            mHost.SetMusicVolume(user->mMusicVolume);
        if (std::isfinite(user->mSoundVolume))
            mHost.SetSfxVolume(user->mSoundVolume);
    }
}

void UserManager::AddUser(std::u16string_view name)
{
    // No check for an existing name: a duplicate is added, and FindUser, and so the active
    // profile, then finds the earlier one.
    UserRecord user{std::u16string(name)};
    user.mMusicVolume = mHost.GetMusicVolume();
    user.mSoundVolume = mHost.GetSfxVolume();
    mUsers.push_back(std::move(user));
    SetActiveUser(name, false);
    SaveUsers();
}

void UserManager::DeleteUser(std::u16string_view name)
{
    for (auto it = mUsers.begin(); it != mUsers.end(); ++it) {
        if (it->mName != name)
            continue;
        // Compared before erase, which invalidates it.
        const bool wasActive = it->mName == mActiveName;
        mUsers.erase(it);
        // When the last profile goes, mActiveName keeps the deleted name and GetActiveUser returns
        // null.
        if (wasActive && !mUsers.empty())
            mActiveName = mUsers.front().mName;
        break;
    }
    // Saves even when no profile had that name.
    SaveUsers();
}

bool UserManager::HasCompletedLevel(std::string_view levelName)
{
    const UserRecord* user = GetActiveUser();
    if (!user)
        return false;
    for (const CompletedLevel& level : user->mCompletedLevels)
        if (level.levelName == levelName)
            return true;
    return false;
}

std::u16string UserManager::GetLevelRank(std::string_view levelName)
{
    if (const UserRecord* user = GetActiveUser())
        for (const CompletedLevel& level : user->mCompletedLevels)
            if (level.levelName == levelName)
                return level.rank;
    return std::u16string();
}

void UserManager::SetLevelRank(std::string_view levelName, std::u16string_view rank)
{
    UserRecord* user = GetActiveUser();
    if (levelName.empty() || rank.empty() || !user)
        return;
    bool found = false;
    // The loop does not stop at the first match, so every entry for the level is updated,
    // duplicates included.
    for (CompletedLevel& level : user->mCompletedLevels) {
        if (level.levelName != levelName)
            continue;
        found = true;
        if (rank == LevelRankGold || (rank == LevelRankSilver && level.rank != LevelRankGold))
            level.rank = rank;
    }
    // A level without an entry takes the given rank, whatever it is.
    if (!found)
        user->mCompletedLevels.push_back({std::string(levelName), std::u16string(rank)});
    SaveUsers();
}

void UserManager::SetSoundVolume(double volume)
{
    // Without an active profile the volume is neither stored nor saved.
    if (UserRecord* user = GetActiveUser()) {
        user->mSoundVolume = volume;
        SaveUsers();
    }
}

void UserManager::SetMusicVolume(double volume)
{
    if (UserRecord* user = GetActiveUser()) {
        user->mMusicVolume = volume;
        SaveUsers();
    }
}

void UserManager::SetFlag(std::string_view name, int value)
{
    SetFlag(NarrowToWide(name), value);
}

void UserManager::SetFlag(const std::u16string& name, int value)
{
    if (UserRecord* user = GetActiveUser())
        user->SetFlag(name, value);
    SaveUsers();
}

int UserManager::GetFlag(std::string_view name)
{
    return GetFlag(NarrowToWide(name));
}

int UserManager::GetFlag(const std::u16string& name)
{
    const UserRecord* user = GetActiveUser();
    // -1 here only covers the missing profile; a missing flag is whatever UserRecord::GetFlag
    // returns.
    return user ? user->GetFlag(name) : -1;
}

}  // namespace Vorn
