#pragma once
// The profile file "data.dat": UTF-16 little-endian text without a byte-order
// mark, one item per line, each line ending with U+000A alone:
//
//   active user / <active name> / users info, then for every profile:
//   name / <name> / complete levels /
//     (level name / <level> / level rank / <rank>)... / complete levels end /
//   flags / (<flag name> / <value>)... / flags end /
//   scores / <n> / money / <n> / sound_volume / <v> / music_volume / <v> /
//   user end
//
// Integers are written as decimal text, volumes with six decimals (0.800000),
// always with '.' whatever the locale. Every text value is written escaped
// (line break, carriage return, tab and backslash as "\n", "\r", "\t", "\\"),
// so names holding them, or looking like the keywords, come back exactly. An
// empty value is an empty line and reads as an empty value.
//
// A file cut short keeps every profile up to the last complete one.
#include <string>
#include <string_view>
#include <vector>

#include "game/services/UserRecord.h"

namespace Vorn {

class ProfileFile {
public:
    std::u16string activeName;
    std::vector<UserRecord> users;
    // What reading found beyond the profiles: whether the "users info" line
    // was there, and whether the file ended inside a profile (which was
    // dropped).
    bool hasUsersInfo = false;
    bool cutShort = false;

    std::string Encode() const;
    // Replaces everything with what the bytes hold. Unknown lines are
    // skipped; numbers that are not numbers read as 0.
    void Decode(std::string_view bytes);
};

}  // namespace Vorn
