#pragma once
// MP3 decoding through libmpg123, loaded at run time: the library is opened
// by name and its entry points are looked up, in a fixed order, into a table
// of functions. Nothing links against it, so a program without the library
// still starts and only MP3 decoding is missing.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Vorn::Plat {

// A whole decoded file: 16-bit samples, channels interleaved.
struct Mp3Sample {
    int channels = 0;
    long rate = 0;
    std::vector<int16_t> samples;
};

class Mp3Decoder {
public:
    static constexpr const char* kLibraryName = "libmpg123.so.0";

    enum class Status { Loaded, NoLibrary, MissingFunction };

    // The entry points looked up, in table order.
    static const std::vector<const char*>& ExportNames();

    // Opens the library (kLibraryName unless another is given) and looks the
    // entry points up in table order, stopping at the first that is missing.
    explicit Mp3Decoder(std::string_view libraryName = kLibraryName);
    ~Mp3Decoder();
    Mp3Decoder(const Mp3Decoder&) = delete;
    Mp3Decoder& operator=(const Mp3Decoder&) = delete;

    Status GetStatus() const { return mStatus; }
    const std::string& LibraryName() const { return mLibraryName; }
    // The first entry point that was not found (MissingFunction).
    const std::string& MissingFunction() const { return mMissing; }

    // The library's set-up and tear-down; false when not loaded.
    bool Init();
    void Exit();

    // Decodes the disk file whole; false when it is not MP3, has more than
    // two channels, or decodes to more than maxBytes of samples.
    bool DecodeFile(const std::string& path, Mp3Sample& out, size_t maxBytes);

private:
    struct Table;

    void* mLibrary = nullptr;
    Table* mTable = nullptr;
    Status mStatus = Status::NoLibrary;
    std::string mLibraryName;
    std::string mMissing;
    bool mInitialised = false;
};

}  // namespace Vorn::Plat
