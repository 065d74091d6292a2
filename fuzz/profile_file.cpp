// Treats the input as a profile file ("data.dat"): reads it, and checks that
// what was read is written and read back to the very same profiles.
#include <cstdint>
#include <string>
#include <string_view>

#include "game/services/ProfileFile.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Vorn;
    ProfileFile file;
    file.Decode(std::string_view(reinterpret_cast<const char*>(data), size));
    Check(file.users.size() <= size / 16 + 1);
    Check(file.hasUsersInfo || file.users.empty());

    const std::string written = file.Encode();
    ProfileFile again;
    again.Decode(written);
    Check(again.hasUsersInfo && !again.cutShort);
    Check(again.users.size() == file.users.size());
    Check(again.activeName == file.activeName);
    // Compared as written: a volume read as NaN is still NaN.
    Check(again.Encode() == written);
    return 0;
}
