/*
 * Loads the decoding library by name at run time and fills a table of function pointers from its
 * exports; decoding works only when every entry point was found. The constructor sets the status
 * that Init checks. Init runs the library's set-up once, Exit undoes it, and the destructor calls
 * Exit before freeing the table and closing the library. DecodeFile makes a decoder handle per
 * call, fixes the output to 16-bit samples at the file's own rate and channels, and reads it in
 * chunks into one sample vector, giving up on the size limit, an error or a format change midway.
 */
#include "platform/Mp3Decoder.h"

#include "platform/Files.h"

#include <dlfcn.h>

#include <cstring>

namespace Vorn::Plat {

namespace {

// The library's own numbers for the few values used here.
constexpr int kOk = 0;
constexpr int kDone = -12;
constexpr int kNewFormat = -11;
constexpr int kSigned16 = 0xD0;
constexpr int kAddFlags = 2;
constexpr long kQuiet = 0x20;

using InitFn = int (*)();
using ExitFn = void (*)();
using NewFn = void* (*)(const char*, int*);
using DeleteFn = void (*)(void*);
using OpenFn = int (*)(void*, const char*);
using CloseFn = int (*)(void*);
using FormatNoneFn = int (*)(void*);
using FormatFn = int (*)(void*, long, int, int);
using GetFormatFn = int (*)(void*, long*, int*, int*);
using ReadFn = int (*)(void*, void*, size_t, size_t*);
using ParamFn = int (*)(void*, int, long, double);

}  // namespace

// Function pointers in the order of ExportNames; each stays null until the constructor finds its
// export.
struct Mp3Decoder::Table {
    InitFn init = nullptr;
    ExitFn exit = nullptr;
    NewFn create = nullptr;
    DeleteFn destroy = nullptr;
    OpenFn open = nullptr;
    CloseFn close = nullptr;
    FormatNoneFn formatNone = nullptr;
    FormatFn format = nullptr;
    GetFormatFn getFormat = nullptr;
    ReadFn read = nullptr;
    ParamFn param = nullptr;

    // In ExportNames order.
    void** Slot(size_t i)
    {
        // These addresses must stay in the same order as the names in ExportNames, since the
        // constructor fills slot i from name i; an added entry point goes into both lists at the
        // same index. There is no bounds check, so i must be below the name count.
        void** slots[] = {
            reinterpret_cast<void**>(&init),       reinterpret_cast<void**>(&exit),
            reinterpret_cast<void**>(&create),     reinterpret_cast<void**>(&destroy),
            reinterpret_cast<void**>(&open),       reinterpret_cast<void**>(&close),
            reinterpret_cast<void**>(&formatNone), reinterpret_cast<void**>(&format),
            reinterpret_cast<void**>(&getFormat),  reinterpret_cast<void**>(&read),
            reinterpret_cast<void**>(&param),
        };
        return slots[i];
    }
};

const std::vector<const char*>& Mp3Decoder::ExportNames()
{
    // Built on first use and shared by every decoder.
    static const std::vector<const char*> names = {
        "mpg123_init",        "mpg123_exit",   "mpg123_new",       "mpg123_delete", "mpg123_open",
        "mpg123_close",       "mpg123_format_none", "mpg123_format", "mpg123_getformat", "mpg123_read",
        "mpg123_param",
    };
    return names;
}

Mp3Decoder::Mp3Decoder(std::string_view libraryName) : mLibraryName(libraryName)
{
    // RTLD_NOW resolves every symbol at open time, and RTLD_LOCAL keeps the library's symbols out
    // of lookups made for other libraries.
    mLibrary = dlopen(mLibraryName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!mLibrary) {
        mStatus = Status::NoLibrary;
        return;
    }
    // The table exists before any lookup, so a decoder left at MissingFunction still owns one for
    // the destructor to delete. Its filled slots are never called, because Init requires Loaded.
    mTable = new Table;
    const auto& names = ExportNames();
    for (size_t i = 0; i < names.size(); ++i) {
        void* symbol = dlsym(mLibrary, names[i]);
        // Stops at the first missing export: later slots stay null and mMissing names the one not
        // found.
        if (!symbol) {
            mStatus = Status::MissingFunction;
            mMissing = names[i];
            return;
        }
        *mTable->Slot(i) = symbol;
    }
    mStatus = Status::Loaded;
}

Mp3Decoder::~Mp3Decoder()
{
    Exit();
    delete mTable;
    if (mLibrary)
        dlclose(mLibrary);
}

bool Mp3Decoder::Init()
{
    if (mStatus != Status::Loaded)
        return false;
    // Set-up runs at most once until Exit; a failed set-up is tried again on the next call.
    if (!mInitialised)
        mInitialised = mTable->init() == kOk;
    return mInitialised;
}

void Mp3Decoder::Exit()
{
    // The destructor calls this on decoders whose library never loaded, so the status is checked
    // before the table is used.
    if (mInitialised && mStatus == Status::Loaded)
        mTable->exit();
    mInitialised = false;
}

bool Mp3Decoder::DecodeFile(const std::string& path, Mp3Sample& out, size_t maxBytes)
{
    if (!Init())
        return false;
    const Table& t = *mTable;
    int error = 0;
    // A fresh handle for each file, destroyed on every path below.
    void* handle = t.create(nullptr, &error);
    if (!handle)
        return false;
    // Damaged files are reported by the result, not on stderr.
    t.param(handle, kAddFlags, kQuiet, 0);
    bool ok = false;
    const std::string native = ResolvePath(path);
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    // Only mono or stereo with a positive rate goes on. Otherwise false is returned and out is
    // left as it was.
    if (t.open(handle, native.c_str()) == kOk && t.getFormat(handle, &rate, &channels, &encoding) == kOk &&
        (channels == 1 || channels == 2) && rate > 0) {
        // One fixed output format: the file's own rate and channels, 16 bits.
        t.formatNone(handle);
        t.format(handle, rate, channels, kSigned16);
        out.channels = channels;
        out.rate = rate;
        out.samples.clear();
        // Aligned for int16_t because the bytes are read back as samples.
        alignas(int16_t) unsigned char chunk[16384];
        for (;;) {
            size_t done = 0;
            const int result = t.read(handle, chunk, sizeof chunk, &done);
            // The limit counts bytes of samples. With 1,000 samples (2,000 bytes) kept and a
            // 16,384-byte chunk, a maxBytes of 10,000 fails the whole file rather than cutting it
            // short.
            if (out.samples.size() * 2 + done > maxBytes)
                break;
            const auto* samples = reinterpret_cast<const int16_t*>(chunk);
            out.samples.insert(out.samples.end(), samples, samples + done / 2);
            if (result == kDone) {
                // The last read can carry bytes along with the done code, so they are kept before
                // this check. A file that yields no samples at all counts as a failure.
                ok = !out.samples.empty();
                break;
            }
            if (result == kNewFormat) {
                long r = 0;
                int c = 0;
                int e = 0;
                // A file whose format changes midway cannot be one buffer.
                if (t.getFormat(handle, &r, &c, &e) != kOk || r != rate || c != channels)
                    break;
                continue;
            }
            // Any other code ends decoding with false, but the samples kept so far stay in out.
            if (result != kOk)
                break;
        }
        t.close(handle);
    }
    t.destroy(handle);
    return ok;
}

}  // namespace Vorn::Plat
