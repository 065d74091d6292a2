#pragma once
// Level file paths as the game keeps them. Level names come from several
// files that write folders with '\' or '/'; the game turns every name into
// one spelling ('/') as a level starts, so that boards, profile ranks and
// comparisons all see the same text.
#include <string>
#include <string_view>

namespace Vorn {

// '\' becomes '/'; nothing else changes.
std::string NormaliseLevelPath(std::string_view path);
// The level's number: what follows the last '_' (the whole name when there
// is none), without the four characters from its last '.' on (none when
// there is no '.'), read as a leading integer; 0 when it does not start
// with one.
int LevelNumberOf(std::string_view levelPath);

}  // namespace Vorn
