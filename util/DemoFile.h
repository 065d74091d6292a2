#pragma once
// The demo file and the bit encoding of its event stream, shared by the
// application (recording and playback), the demodump tool and the tests:
// one reader, one writer and one event decoder.
//
// File: magic, version, random seed, product version (16-bit length and
// bytes), marker block (version 2 and later: 32-bit size, then a Buffer
// image of the count and each marker's name and update count), demo length,
// then the event stream's bytes. Integers are little-endian.
//
// Stream: every event starts with a header (4-bit update delta, 1-bit
// class, then 1 bit of short mouse kind or 5 bits of DemoCommand) followed
// by its payload.
#include "util/Buffer.h"
#include "util/DemoCommand.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Vorn {

struct DemoMarker {
    std::string name;
    int updateCount = 0;
};

inline constexpr uint32_t kDemoMagic = 0x42BEEF78;
inline constexpr int32_t kDemoFileVersion = 2;
// Readers take at most this many bytes of the product version.
inline constexpr int kDemoProductVersionReadLimit = 255;
// The largest gap one header's delta can carry; longer gaps take fillers.
inline constexpr int kDemoMaxDelta = 15;

// Short mouse event kinds (class 1).
inline constexpr int kDemoShortMove = 0;
inline constexpr int kDemoShortButton = 1;

// The error texts of the reader.
inline constexpr std::string_view kDemoNotFoundText = "Demo file not found: ";
inline constexpr std::string_view kDemoInvalidText = "Invalid demo file.";
inline constexpr std::string_view kDemoOtherProductText = "This demo file appears to be for '";

struct DemoFileContents {
    // Unsigned as stored: any value from 2 up (even 0xFFFFFFFF) has the
    // marker block.
    uint32_t version = 0;
    uint32_t seed = 0;
    std::string productVersion;
    std::vector<DemoMarker> markers;
    int length = 0;
    std::vector<uint8_t> stream;
};

// Parses the image of a demo file. With expectedProductVersion, a file made
// by another version is refused with the "appears to be for" text. Every
// length in the file is checked against the bytes that are left, so damaged
// input gives "Invalid demo file." and never a large allocation.
bool ParseDemoFile(const uint8_t* data, size_t size, const std::string* expectedProductVersion,
                   DemoFileContents& out, std::string& error);
// Reads the file ("rb") and parses it; a file that does not open gives
// "Demo file not found: " and the name.
bool ReadDemoFile(const std::string& path, const std::string* expectedProductVersion, DemoFileContents& out,
                  std::string& error);

// The file image as the recorder writes it (version 2).
std::vector<uint8_t> BuildDemoFile(uint32_t seed, std::string_view productVersion,
                                   const std::vector<DemoMarker>& markers, int length, const Buffer& stream);
// Writes the image to a temporary file beside path and renames it over path,
// creating the folder when needed; a failed write never leaves a partial
// file under the real name. False with a reason in error.
bool WriteDemoFile(const std::string& path, const std::vector<uint8_t>& image, std::string& error);
// Whether WriteDemoFile could write path now (checked when a recording
// starts): its folder is made, the temporary file can be made beside it, and
// no folder stands in its place. Nothing is left behind. False with a reason.
bool CheckDemoFileWritable(const std::string& path, std::string& error);

// ---------------------------------------------------------------- events

struct DemoHeader {
    int delta = 0;
    bool shortMouse = false;
    int kind = 0;
};

// One decoded event payload. Which fields are set depends on the kind:
//   short move: x, y (deltas)          short button: flag (down), code (ClickCode)
//   MouseMove: x, y                    ActiveChange, MinimizeChange: flag
//   KeyDown, KeyUp: code               KeyChar: wide, character
//   RegistryRead: flag (ok), type, bytes    RegistryWrite, FileExists: flag
//   NetResult: id, code (result), text      SyncData: bytes
//   MouseWheel: code (steps)           ScreenMode: flag (windowed), code (refresh)
struct DemoEvent {
    bool shortMouse = false;
    int kind = 0;
    int x = 0;
    int y = 0;
    bool flag = false;
    int code = 0;
    bool wide = false;
    char16_t character = 0;
    uint32_t type = 0;
    uint32_t id = 0;
    std::vector<uint8_t> bytes;
    std::string text;
};

// Reads a header. False, with the read position unchanged, when the stream
// does not hold a whole header.
bool DecodeDemoHeader(Buffer& stream, DemoHeader& header);
// Reads the payload of an event of the given class and kind. False, with the
// read position unchanged, when the stream ends inside it.
bool DecodeDemoPayload(Buffer& stream, bool shortMouse, int kind, DemoEvent& event);

// Writers of the parts after the delta.
void WriteDemoCommand(Buffer& stream, DemoCommand command);
void WriteDemoShortMouse(Buffer& stream, int kind);

// For listings: the event's name and its payload in words, and both as
// one line ("KeyDown key=0x41"; the name alone for an event without one).
std::string DemoEventName(bool shortMouse, int kind);
std::string DescribeDemoPayload(const DemoEvent& event);
std::string DescribeDemoEvent(const DemoEvent& event);

// A playback time in milliseconds as "hh:mm:ss" (hours not wrapped).
std::string FormatDemoClock(int64_t ms);

}  // namespace Vorn
