/*
 * Adapts a pak file handle to ByteSource and closes the handle when the source is destroyed.
 * OpenPakSource gives null rather than a source over a null handle.
 */
#include "sound/PakByteSource.h"

#include "resources/PakAccess.h"

#include <climits>

namespace Vorn {

namespace {

class PakByteSource : public Plat::ByteSource {
public:
    explicit PakByteSource(PakFileHandle* handle) : mHandle(handle) {}
    ~PakByteSource() override { PakCloseFile(mHandle); }
    // An element size of 1 makes the returned count a byte count.
    size_t Read(void* buffer, size_t bytes) override { return PakRead(buffer, 1, bytes, mHandle); }
    bool Seek(int64_t offset, int origin) override
    {
        // The pak seek takes an int, so a larger offset fails without moving.
        if (offset < INT_MIN || offset > INT_MAX)
            return false;
        return PakSeek(mHandle, static_cast<int>(offset), origin) == 0;
    }
    int64_t Tell() override { return PakTell(mHandle); }

private:
    PakFileHandle* mHandle;
};

}  // namespace

std::unique_ptr<Plat::ByteSource> OpenPakSource(std::string_view path)
{
    PakFileHandle* handle = PakOpenFile(path, "rb");
    if (!handle)
        return nullptr;
    return std::make_unique<PakByteSource>(handle);
}

}  // namespace Vorn
