#pragma once
// Reading a whole data file through the pak layer, so that a file in an
// archive and one on disk read alike.
#include <string>

namespace Vorn {

// Replaces bytes with the file's contents; false (bytes empty) when the file
// cannot be opened.
bool ReadPakFileBytes(const std::string& path, std::string& bytes);

}  // namespace Vorn
