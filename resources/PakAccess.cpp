/*
 * Forwards each stdio-like call either to the shared pak instance or, when FindSharedPak finds
 * none, to the plain handle operations. The lookup is repeated on every call and nothing is cached
 * here, so a pak registered or removed between calls changes where the next call goes. A handle
 * therefore has to stay valid for whichever path later receives it.
 */
#include "resources/PakAccess.h"

PakFileHandle* PakOpenFile(std::string_view name, std::string_view mode) {
    if (PakInterface* pak = FindSharedPak())
        return pak->Open(name, mode);
    return PakHandleOps::OpenDisk(name, mode);
}

int PakCloseFile(PakFileHandle* handle) {
    if (PakInterface* pak = FindSharedPak())
        return pak->Close(handle);
    return PakHandleOps::Close(handle);
}

int PakSeek(PakFileHandle* handle, int offset, int origin) {
    if (PakInterface* pak = FindSharedPak())
        return pak->Seek(handle, offset, origin);
    return PakHandleOps::Seek(handle, offset, origin);
}

int PakTell(PakFileHandle* handle) {
    if (PakInterface* pak = FindSharedPak())
        return pak->Tell(handle);
    return PakHandleOps::Tell(handle);
}

// The count of whole elements is passed back unchanged; the image inputs pass size 1, so for them
// it is a byte count.
size_t PakRead(void* buffer, size_t size, size_t count, PakFileHandle* handle) {
    if (PakInterface* pak = FindSharedPak())
        return pak->Read(buffer, size, count, handle);
    return PakHandleOps::Read(buffer, size, count, handle);
}

int PakGetChar(PakFileHandle* handle) {
    if (PakInterface* pak = FindSharedPak())
        return pak->GetChar(handle);
    return PakHandleOps::GetChar(handle);
}

int PakUngetChar(int c, PakFileHandle* handle) {
    if (PakInterface* pak = FindSharedPak())
        return pak->UngetChar(c, handle);
    return PakHandleOps::UngetChar(c, handle);
}

int PakAtEnd(PakFileHandle* handle) {
    if (PakInterface* pak = FindSharedPak())
        return pak->AtEnd(handle);
    return PakHandleOps::AtEnd(handle);
}
