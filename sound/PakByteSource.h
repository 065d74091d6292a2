#pragma once
// A ByteSource over the pak layer, so that the decoders read sounds and
// music from archives or from disk alike.
#include "platform/ByteSource.h"

#include <memory>
#include <string_view>

struct PakFileHandle;

namespace Vorn {

// Null when the file cannot be opened ("rb": archives first, then disk).
std::unique_ptr<Plat::ByteSource> OpenPakSource(std::string_view path);

}  // namespace Vorn
