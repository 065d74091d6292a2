/*
 * Writes and reads the player profile file: UTF-16 little-endian text with one keyword or value
 * per line. Its users section holds any number of profiles, each closed by "user end". Writer
 * builds the bytes line by line. Decode hands a UnicodeLineReader to ReadProfile once per profile
 * until one comes back false. Keywords that are not known are skipped, so fields may come in any
 * order within a profile.
 */
#include "game/services/ProfileFile.h"

#include <charconv>
#include <cstdio>

#include "util/StringUtils.h"
#include "game/services/LeadingNumber.h"
#include "game/services/UnicodeLineReader.h"

namespace Vorn {

namespace {

constexpr std::u16string_view kActiveUser = u"active user";
constexpr std::u16string_view kUsersInfo = u"users info";
constexpr std::u16string_view kName = u"name";
constexpr std::u16string_view kCompleteLevels = u"complete levels";
constexpr std::u16string_view kLevelName = u"level name";
constexpr std::u16string_view kLevelRank = u"level rank";
constexpr std::u16string_view kCompleteLevelsEnd = u"complete levels end";
constexpr std::u16string_view kFlags = u"flags";
constexpr std::u16string_view kFlagsEnd = u"flags end";
constexpr std::u16string_view kScores = u"scores";
constexpr std::u16string_view kMoney = u"money";
constexpr std::u16string_view kSoundVolume = u"sound_volume";
constexpr std::u16string_view kMusicVolume = u"music_volume";
constexpr std::u16string_view kUserEnd = u"user end";

// Every line is written as UTF-16LE code units followed by a two-byte newline, 0x0A then 0x00.
class Writer {
public:
    // A keyword, as it stands.
    void Keyword(std::u16string_view text) { Line(text); }
    // A value, escaped.
    void Value(std::u16string_view text) { Line(EscapeLineText(text)); }
    void Int(int value) { Line(NarrowToWide(std::to_string(value))); }
    void Volume(double value)
    {
        // "%f" without the locale's decimal point.
        char digits[512];
        // Six fixed decimals, so 0.5 becomes "0.500000". The 512-byte buffer holds any finite
        // double in fixed form.
        const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
        Line(NarrowToWide(std::string_view(digits, static_cast<size_t>(result.ptr - digits))));
    }
    std::string Bytes() && { return std::move(mBytes); }

private:
    void Line(std::u16string_view text)
    {
        // Low byte first; a surrogate pair is simply two units written in turn.
        for (char16_t c : text) {
            mBytes += static_cast<char>(c & 0xFF);
            mBytes += static_cast<char>(c >> 8);
        }
        mBytes += '\n';
        mBytes += '\0';
    }
    std::string mBytes;
};

// Narrowed code unit by code unit, the inverse of the byte-wise widening the
// level names are written with.
std::string NarrowUnits(std::u16string_view text)
{
    // Keeps only the low byte of each unit: 0x00E9 becomes byte 0xE9, but any unit above 0xFF
    // loses its upper bits.
    std::string out;
    out.reserve(text.size());
    for (char16_t c : text)
        out += static_cast<char>(c);
    return out;
}

// Reads one profile. False when the text ended before "user end".
bool ReadProfile(UnicodeLineReader& in, UserRecord& user, bool& started)
{
    std::u16string line;
    std::u16string value;
    // started tells the caller whether any line was taken. That separates a clean end after the
    // last profile from a profile cut short.
    started = false;
    while (in.Next(line)) {
        started = true;
        if (line == kUserEnd)
            return true;
        if (line == kName || line == kScores || line == kMoney || line == kSoundVolume || line == kMusicVolume) {
            // A keyword with no line after it means the text ended inside a profile.
            if (!in.Next(value))
                return false;
            if (line == kName)
                user.mName = value;
            else if (line == kScores)
                user.mScores = ParseLeadingInt(value);
            else if (line == kMoney)
                user.mMoney = ParseLeadingInt(value);
            else if (line == kSoundVolume)
                user.mSoundVolume = ParseLeadingDouble(value);
            else
                user.mMusicVolume = ParseLeadingDouble(value);
        } else if (line == kCompleteLevels) {
            for (;;) {
                if (!in.Next(line))
                    return false;
                if (line == kCompleteLevelsEnd)
                    break;
                if (line == kLevelName) {
                    if (!in.Next(value))
                        return false;
                    // The rank starts empty and is filled by a later "level rank"; a rank that
                    // comes before any level name is dropped.
                    user.mCompletedLevels.push_back({NarrowUnits(value), std::u16string()});
                } else if (line == kLevelRank) {
                    if (!in.Next(value))
                        return false;
                    if (!user.mCompletedLevels.empty())
                        user.mCompletedLevels.back().rank = value;
                }
            }
        } else if (line == kFlags) {
            for (;;) {
                if (!in.Next(line))
                    return false;
                if (line == kFlagsEnd)
                    break;
                if (!in.Next(value))
                    return false;
                // The flag name is the line itself, and a repeated name keeps the value read last.
                user.mFlags[line] = ParseLeadingInt(value);
            }
        }
    }
    // Reached when the text ends before "user end", whether or not any line was read.
    return false;
}

}  // namespace

std::string ProfileFile::Encode() const
{
    Writer out;
    out.Keyword(kActiveUser);
    out.Value(activeName);
    out.Keyword(kUsersInfo);
    for (const UserRecord& user : users) {
        out.Keyword(kName);
        out.Value(user.mName);
        out.Keyword(kCompleteLevels);
        for (const CompletedLevel& level : user.mCompletedLevels) {
            out.Keyword(kLevelName);
            out.Value(NarrowToWide(level.levelName));
            // The rank is always written, even when empty, so each level name is followed by a
            // rank.
            out.Keyword(kLevelRank);
            out.Value(level.rank);
        }
        out.Keyword(kCompleteLevelsEnd);
        out.Keyword(kFlags);
        for (const auto& [name, value] : user.mFlags) {
            out.Value(name);
            out.Int(value);
        }
        out.Keyword(kFlagsEnd);
        out.Keyword(kScores);
        out.Int(user.mScores);
        out.Keyword(kMoney);
        out.Int(user.mMoney);
        out.Keyword(kSoundVolume);
        out.Volume(user.mSoundVolume);
        out.Keyword(kMusicVolume);
        out.Volume(user.mMusicVolume);
        out.Keyword(kUserEnd);
    }
    return std::move(out).Bytes();
}

void ProfileFile::Decode(std::string_view bytes)
{
    *this = ProfileFile();
    UnicodeLineReader in(Utf16LittleEndianText(bytes), true);
    std::u16string line;
    while (in.Next(line)) {
        if (line == kActiveUser) {
            in.Next(activeName);
        } else if (line == kUsersInfo) {
            // Set even when no profile follows.
            hasUsersInfo = true;
            for (;;) {
                UserRecord user;
                bool started = false;
                if (!ReadProfile(in, user, started)) {
                    // After the last complete profile, ReadProfile sees the end with started
                    // false. Only a profile that began but did not finish sets cutShort.
                    cutShort = started;
                    break;
                }
                users.push_back(std::move(user));
            }
        }
    }
}

}  // namespace Vorn
