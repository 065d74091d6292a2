#pragma once
// The stdio-like calls through which modules read their data files. Each one
// goes through the registered PakInterface when there is one (archived files
// first, then the disk), and straight to C stdio when there is none. Handles
// of both kinds are interchangeable. A null handle is refused (-1, 0 or null).
#include <cstddef>
#include <string_view>

#include "resources/PakInterface.h"

// Modes "r", "rb" and "rt" look in the archives first; every other mode
// goes to the disk. Null when the file cannot be opened.
PakFileHandle* PakOpenFile(std::string_view name, std::string_view mode);
// Frees the handle; 0, or fclose's result for a disk file without an instance.
int PakCloseFile(PakFileHandle* handle);
// origin 0 from the start, 1 from the current position, 2 from the end.
int PakSeek(PakFileHandle* handle, int offset, int origin);
int PakTell(PakFileHandle* handle);
// The number of whole elements read.
size_t PakRead(void* buffer, size_t size, size_t count, PakFileHandle* handle);
// 0 to 255, or -1 at the end. Archived files never deliver a carriage return.
int PakGetChar(PakFileHandle* handle);
int PakUngetChar(int c, PakFileHandle* handle);
// Nonzero at the end.
int PakAtEnd(PakFileHandle* handle);
