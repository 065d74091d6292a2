/*
 * Reads, writes and decodes demo files. ParseDemoFile walks a byte image with a bounds-checked
 * little-endian reader: magic, header fields, the marker block for version 2 and later (read back
 * through a Buffer), then the remaining bytes as the event stream. ReadDemoFile maps a file and
 * hands its bytes to the parser, and BuildDemoFile writes the same layout. Events are decoded in
 * two steps, DecodeDemoHeader and then DecodeDemoPayload with the header's class and kind; both
 * put the read position back when the stream ends early, so a caller can retry once more data is
 * there.
 */
#include "util/DemoFile.h"

#include "util/StringUtils.h"
#include "platform/Files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace Vorn {

namespace {

// Reads little-endian values from a byte image, never past its end.
class ByteReader {
public:
    // Holds the caller's pointer, so the image must outlive the reader; reading starts at offset
    // 0.
    ByteReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

    // Every advance checks Left first, so mPos never passes mSize and this subtraction cannot
    // wrap.
    size_t Left() const { return mSize - mPos; }
    bool U32(uint32_t& value)
    {
        if (Left() < 4)
            return false;
        // Least significant byte first: bytes 01 02 03 04 give 0x04030201. On a short read the
        // value and position are left as they were.
        value = uint32_t{mData[mPos]} | uint32_t{mData[mPos + 1]} << 8 | uint32_t{mData[mPos + 2]} << 16 |
                uint32_t{mData[mPos + 3]} << 24;
        mPos += 4;
        return true;
    }
    bool U16(uint16_t& value)
    {
        if (Left() < 2)
            return false;
        value = static_cast<uint16_t>(mData[mPos] | mData[mPos + 1] << 8);
        mPos += 2;
        return true;
    }
    // Returns a pointer into the image and moves past count bytes, or nullptr with the position
    // unchanged when fewer are left.
    const uint8_t* Take(size_t count)
    {
        if (Left() < count)
            return nullptr;
        const uint8_t* at = mData + mPos;
        mPos += count;
        return at;
    }

private:
    const uint8_t* mData;
    size_t mSize;
    size_t mPos = 0;
};

// Low byte first, the same order ByteReader::U32 reads back.
void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Bits between the read position and the end of the data.
int BitsLeft(const Buffer& stream)
{
    return stream.BitSize() - stream.ReadBitPosition();
}

// Markers as the block holds them. False when a marker runs past the block
// or fewer markers than the count are there.
bool ParseMarkers(const uint8_t* data, size_t size, std::vector<DemoMarker>& markers)
{
    Buffer block;
    block.SetData(data, static_cast<int>(size));
    block.RewindRead();
    // A block too short for its count reads the missing bytes as 0.
    const uint32_t count = static_cast<uint32_t>(block.ReadLong());
    // Each pass consumes at least the 32-bit update count, so a huge count from a damaged file
    // fails at AtEnd once the block is used up.
    for (uint32_t i = 0; i < count; ++i) {
        if (block.AtEnd())
            return false;
        // The 16-bit name length must be there before it is peeked.
        if (BitsLeft(block) < 16)
            return false;
        const int start = block.ReadBitPosition();
        // Peeks the length and rewinds, because ReadString would refuse a too-long name by
        // returning "", which would pass for an empty name; e.g. length 5 needs 16 + 40 = 56 bits.
        const int length = block.ReadShort();
        block.SetReadBitPosition(start);
        if (length > 0 && BitsLeft(block) < 16 + length * 8)
            return false;
        DemoMarker marker;
        marker.name = block.ReadString();
        // The 32-bit update count follows the name.
        if (BitsLeft(block) < 32)
            return false;
        marker.updateCount = block.ReadLong();
        // Markers parsed before a failure stay in the vector even though the caller then reports
        // the file invalid.
        markers.push_back(std::move(marker));
    }
    return true;
}

}  // namespace

// ------------------------------------------------------------------- file

bool ParseDemoFile(const uint8_t* data, size_t size, const std::string* expectedProductVersion,
                   DemoFileContents& out, std::string& error)
{
    // Fields are filled as they are read, so after a failure out can hold those read before it.
    out = DemoFileContents();
    const std::string invalid(kDemoInvalidText);
    ByteReader in(data, size);

    uint32_t magic = 0;
    if (!in.U32(magic) || magic != kDemoMagic) {
        error = invalid;
        return false;
    }
    uint32_t version = 0;
    uint32_t seed = 0;
    uint16_t versionLength = 0;
    // Version, seed and the product version length, in that order; any of them cut short is an
    // invalid file.
    if (!in.U32(version) || !in.U32(seed) || !in.U16(versionLength)) {
        error = invalid;
        return false;
    }
    out.version = version;
    out.seed = seed;
    const size_t take = std::min<size_t>(versionLength, kDemoProductVersionReadLimit);
    const uint8_t* text = in.Take(take);
    if (!text) {
        error = invalid;
        return false;
    }
    out.productVersion.assign(reinterpret_cast<const char*>(text), take);
    // A null expectedProductVersion skips the check; otherwise the bytes must match exactly.
    if (expectedProductVersion && out.productVersion != *expectedProductVersion) {
        // The text ends with a closing quote around the product version read from the file.
        error = std::string(kDemoOtherProductText) + out.productVersion + "'";
        return false;
    }

    // Versions 0 and 1 have no marker block and go straight to the demo length.
    if (out.version >= 2) {
        uint32_t blockSize = 0;
        // The block must leave room for at least the demo length after it.
        if (!in.U32(blockSize) || blockSize >= in.Left()) {
            error = invalid;
            return false;
        }
        // Cannot fail: the check above made blockSize smaller than what is left.
        const uint8_t* block = in.Take(blockSize);
        if (!ParseMarkers(block, blockSize, out.markers)) {
            error = invalid;
            return false;
        }
    }

    uint32_t length = 0;
    // At least one stream byte is required, and the stream is capped at INT_MAX / 8 bytes so that
    // its size in bits still fits an int.
    if (!in.U32(length) || in.Left() == 0 || in.Left() > static_cast<size_t>(INT_MAX / 8)) {
        error = invalid;
        return false;
    }
    out.length = static_cast<int>(length);
    // Everything after the length is the event stream.
    const size_t streamSize = in.Left();
    const uint8_t* stream = in.Take(streamSize);
    out.stream.assign(stream, stream + streamSize);
    return true;
}

bool ReadDemoFile(const std::string& path, const std::string* expectedProductVersion, DemoFileContents& out,
                  std::string& error)
{
    // Only a regular file opens (a FIFO under the name cannot hang the
    // read); the parser bounds everything by the mapped size.
    Plat::MappedFile file;
    // Any failure to open is reported as not found, with the path as given.
    if (!file.Open(path)) {
        error = std::string(kDemoNotFoundText) + path;
        return false;
    }
    return ParseDemoFile(file.Data(), static_cast<size_t>(file.Size()), expectedProductVersion, out, error);
}

std::vector<uint8_t> BuildDemoFile(uint32_t seed, std::string_view productVersion,
                                   const std::vector<DemoMarker>& markers, int length, const Buffer& stream)
{
    std::vector<uint8_t> out;
    PutU32(out, kDemoMagic);
    // Always the current version, so the marker block is always written; with no markers it is
    // just a count of 0, four bytes.
    PutU32(out, static_cast<uint32_t>(kDemoFileVersion));
    PutU32(out, seed);
    // The length field has 16 bits: what does not fit is not written, so the
    // fields after it stay where the length says.
    const size_t versionLength = std::min<size_t>(productVersion.size(), 0xFFFF);
    // The 16-bit length, low byte first.
    out.push_back(static_cast<uint8_t>(versionLength));
    out.push_back(static_cast<uint8_t>(versionLength >> 8));
    out.insert(out.end(), productVersion.begin(), productVersion.begin() + static_cast<ptrdiff_t>(versionLength));

    // Built with Buffer so that ParseMarkers reads it back with the same encoding; WriteString
    // cuts long names to MaxStringLength.
    Buffer block;
    block.WriteLong(static_cast<uint32_t>(markers.size()));
    for (const DemoMarker& marker : markers) {
        block.WriteString(marker.name);
        // A negative count goes out as its 32-bit two's complement and comes back negative through
        // ReadLong's signed result.
        block.WriteLong(static_cast<uint32_t>(marker.updateCount));
    }
    // ByteLength rounds the bit size up to whole bytes, and the same number of bytes follows.
    PutU32(out, static_cast<uint32_t>(block.ByteLength()));
    // DataPointer is null for an empty Buffer, so nothing is copied then.
    if (const uint8_t* bytes = block.DataPointer())
        out.insert(out.end(), bytes, bytes + block.ByteLength());

    PutU32(out, static_cast<uint32_t>(length));
    if (const uint8_t* bytes = stream.DataPointer())
        out.insert(out.end(), bytes, bytes + stream.ByteLength());
    return out;
}

namespace {

// The folder the demo file goes in, made when missing.
bool MakeDemoFolder(const std::string& path, const std::string& native, std::string& error)
{
    // The folder is everything before the last '/'; a name with no slash, or one whose only slash
    // is the first character, needs no folder made.
    const size_t slash = native.rfind('/');
    if (slash != std::string::npos && slash > 0 && !Plat::CreateFolders(native.substr(0, slash))) {
        // Messages name the path as the caller gave it, not the native form.
        error = "cannot create the folder of " + path;
        return false;
    }
    return true;
}

}  // namespace

bool WriteDemoFile(const std::string& path, const std::vector<uint8_t>& image, std::string& error)
{
    const std::string native = Plat::ToNativePath(path);
    if (!MakeDemoFolder(path, native, error))
        return false;
    // The returned text is empty on success, so it doubles as the result.
    error = Plat::WriteFileAtomically(
        native, std::string_view(reinterpret_cast<const char*>(image.data()), image.size()));
    return error.empty();
}

bool CheckDemoFileWritable(const std::string& path, std::string& error)
{
    const std::string native = Plat::ToNativePath(path);
    if (!MakeDemoFolder(path, native, error))
        return false;
    // A folder under the name is refused here, before the temporary-file check.
    if (Plat::IsFolder(native)) {
        error = path + " is a folder";
        return false;
    }
    error = Plat::CheckWritableAtomically(native);
    return error.empty();
}

// ----------------------------------------------------------------- events

bool DecodeDemoHeader(Buffer& stream, DemoHeader& header)
{
    // 6 bits is the shortest header: 4 delta, 1 class and 1 short-mouse kind; the command form
    // takes 10.
    if (BitsLeft(stream) < 6)
        return false;
    const int start = stream.ReadBitPosition();
    // Built in a local and copied out only on success, so header keeps its old value on failure.
    DemoHeader read;
    read.delta = stream.ReadBits(4);
    read.shortMouse = stream.ReadBits(1) != 0;
    if (read.shortMouse) {
        read.kind = stream.ReadBits(1);
    } else {
        // The command form needs 5 more kind bits; without them the delta and class bits are given
        // back too.
        if (BitsLeft(stream) < 5) {
            stream.SetReadBitPosition(start);
            return false;
        }
        read.kind = stream.ReadBits(5);
    }
    header = read;
    return true;
}

bool DecodeDemoPayload(Buffer& stream, bool shortMouse, int kind, DemoEvent& event)
{
    const int start = stream.ReadBitPosition();
    DemoEvent e;
    e.shortMouse = shortMouse;
    e.kind = kind;
    // Counts are 64-bit so that a 32-bit length times 8 cannot overflow.
    auto has = [&stream](int64_t bits) { return BitsLeft(stream) >= bits; };
    // Restores the position to the payload's start; the payload goes into a local e, so event is
    // untouched too.
    auto cutShort = [&stream, start] {
        stream.SetReadBitPosition(start);
        return false;
    };
    // count bytes, after checking that the stream holds them.
    auto bytes = [&](int64_t count) {
        if (!has(count * 8))
            return false;
        // The size is allocated only after the check, so a damaged length cannot ask for more
        // memory than the stream holds.
        e.bytes.resize(static_cast<size_t>(count));
        for (uint8_t& b : e.bytes)
            b = static_cast<uint8_t>(stream.ReadBits(8));
        return true;
    };

    if (shortMouse) {
        // Every short kind other than kDemoShortMove decodes as a button.
        if (kind == kDemoShortMove) {
            if (!has(12))
                return cutShort();
            // Signed 6-bit deltas, -32 to 31: bits 111110 read as 62 and become -2.
            e.x = stream.ReadBits(6, true);
            e.y = stream.ReadBits(6, true);
        } else {
            if (!has(4))
                return cutShort();
            e.flag = stream.ReadBits(1) != 0;
            // A signed 3-bit code, -4 to 3.
            e.code = stream.ReadBits(3, true);
        }
        event = std::move(e);
        return true;
    }

    switch (static_cast<DemoCommand>(kind)) {
    case DemoCommand::MouseMove:
        if (!has(24))
            return cutShort();
        // Unsigned 12-bit coordinates, 0 to 4095.
        e.x = stream.ReadBits(12);
        e.y = stream.ReadBits(12);
        break;
    case DemoCommand::ActiveChange:
    case DemoCommand::RegistryWrite:
    case DemoCommand::FileExists:
        if (!has(1))
            return cutShort();
        e.flag = stream.ReadBits(1) != 0;
        break;
    case DemoCommand::MinimizeChange:
        if (!has(8))
            return cutShort();
        // The flag takes a whole byte; any non-zero value is true.
        e.flag = stream.ReadBits(8) != 0;
        break;
    case DemoCommand::KeyDown:
    case DemoCommand::KeyUp:
        if (!has(8))
            return cutShort();
        e.code = stream.ReadBits(8);
        break;
    case DemoCommand::KeyChar:
        if (!has(1))
            return cutShort();
        e.wide = stream.ReadBits(1) != 0;
        // The wide bit picks a 16-bit or 8-bit character; a cut here also gives back the wide bit.
        if (!has(e.wide ? 16 : 8))
            return cutShort();
        e.character = static_cast<char16_t>(stream.ReadBits(e.wide ? 16 : 8));
        break;
    case DemoCommand::RegistryRead:
        if (!has(1))
            return cutShort();
        e.flag = stream.ReadBits(1) != 0;
        if (e.flag) {
            // Type and length are checked together before either is read; bytes then checks the
            // data itself.
            if (!has(64))
                return cutShort();
            e.type = static_cast<uint32_t>(stream.ReadBits(32));
            // Cast to unsigned so a length with the top bit set becomes large, not negative:
            // 0x80000000 needs 2^34 bits and is refused.
            if (!bytes(static_cast<uint32_t>(stream.ReadBits(32))))
                return cutShort();
        }
        break;
    case DemoCommand::NetResult: {
        if (!has(32 + 8 + 16))
            return cutShort();
        e.id = static_cast<uint32_t>(stream.ReadBits(32));
        e.code = stream.ReadBits(8);
        // A signed 16-bit length; zero or negative means no content and text stays empty.
        const int length = static_cast<int16_t>(stream.ReadBits(16));
        if (length > 0) {
            if (!bytes(length))
                return cutShort();
            // The content moves into text and bytes is cleared, so this kind carries only text.
            e.text.assign(e.bytes.begin(), e.bytes.end());
            e.bytes.clear();
        }
        break;
    }
    case DemoCommand::SyncData:
        if (!has(32))
            return cutShort();
        if (!bytes(static_cast<uint32_t>(stream.ReadBits(32))))
            return cutShort();
        break;
    case DemoCommand::MouseWheel:
        if (!has(8))
            return cutShort();
        // Signed wheel steps, -128 to 127.
        e.code = stream.ReadBits(8, true);
        break;
    case DemoCommand::ScreenMode:
        if (!has(16))
            return cutShort();
        e.flag = stream.ReadBits(8) != 0;
        e.code = stream.ReadBits(8);
        break;
    default:
        // Close, MouseEnter, MouseLeave, LoadingDone, Filler and the numbers
        // never written carry nothing.
        break;
    }
    // Written only when the whole payload was there.
    event = std::move(e);
    return true;
}

void WriteDemoCommand(Buffer& stream, DemoCommand command)
{
    // Class bit 0 and then 5 command bits, the command form that DecodeDemoHeader reads.
    stream.WriteBits(0, 1);
    stream.WriteBits(static_cast<uint32_t>(command), 5);
}

void WriteDemoShortMouse(Buffer& stream, int kind)
{
    // Class bit 1 and then the 1-bit kind, the short form that DecodeDemoHeader reads.
    stream.WriteBits(1, 1);
    stream.WriteBits(static_cast<uint32_t>(kind), 1);
}

std::string DemoEventName(bool shortMouse, int kind)
{
    if (shortMouse)
        return kind == kDemoShortMove ? "Move" : "Button";
    switch (static_cast<DemoCommand>(kind)) {
    case DemoCommand::MouseMove: return "MouseMove";
    case DemoCommand::ActiveChange: return "ActiveChange";
    case DemoCommand::MinimizeChange: return "MinimizeChange";
    case DemoCommand::KeyDown: return "KeyDown";
    case DemoCommand::KeyUp: return "KeyUp";
    case DemoCommand::KeyChar: return "KeyChar";
    case DemoCommand::Close: return "Close";
    case DemoCommand::MouseEnter: return "MouseEnter";
    case DemoCommand::MouseLeave: return "MouseLeave";
    case DemoCommand::LoadingDone: return "LoadingDone";
    case DemoCommand::RegistryRead: return "RegistryRead";
    case DemoCommand::RegistryWrite: return "RegistryWrite";
    case DemoCommand::FileExists: return "FileExists";
    case DemoCommand::NetResult: return "NetResult";
    case DemoCommand::SyncData: return "SyncData";
    case DemoCommand::MouseWheel: return "MouseWheel";
    case DemoCommand::ScreenMode: return "ScreenMode";
    case DemoCommand::Filler: return "Filler";
    }
    // Numbers without a name, such as 10, come out as "Command10".
    return "Command" + std::to_string(kind);
}

namespace {

std::string HexBytes(const std::vector<uint8_t>& bytes)
{
    std::string out;
    // At most 32 bytes are shown: 40 bytes give 32 hex pairs and " ...".
    const size_t shown = std::min<size_t>(bytes.size(), 32);
    for (size_t i = 0; i < shown; ++i)
        out += FormatString(i ? " %02X" : "%02X", bytes[i]);
    if (shown < bytes.size())
        out += " ...";
    return out;
}

}  // namespace

std::string DescribeDemoPayload(const DemoEvent& e)
{
    if (e.shortMouse) {
        if (e.kind == kDemoShortMove)
            return FormatString("dx=%d dy=%d", e.x, e.y);
        return FormatString("%s button=%d", e.flag ? "down" : "up", e.code);
    }
    switch (static_cast<DemoCommand>(e.kind)) {
    case DemoCommand::MouseMove: return FormatString("x=%d y=%d", e.x, e.y);
    case DemoCommand::ActiveChange: return FormatString("active=%d", e.flag ? 1 : 0);
    case DemoCommand::MinimizeChange: return FormatString("minimised=%d", e.flag ? 1 : 0);
    case DemoCommand::KeyDown:
    case DemoCommand::KeyUp: return FormatString("key=0x%02X", e.code);
    case DemoCommand::KeyChar:
        // The character as U+ and four or more hex digits; an 8-bit one is marked.
        return FormatString("char=U+%04X%s", static_cast<unsigned>(e.character), e.wide ? "" : " (8-bit)");
    case DemoCommand::RegistryRead:
        if (!e.flag)
            return "ok=0";
        return FormatString("ok=1 type=%u length=%zu data=%s", e.type, e.bytes.size(), HexBytes(e.bytes).c_str());
    case DemoCommand::RegistryWrite: return FormatString("ok=%d", e.flag ? 1 : 0);
    case DemoCommand::FileExists: return FormatString("exists=%d", e.flag ? 1 : 0);
    case DemoCommand::NetResult:
        // Only the content's length is shown, not the text.
        return FormatString("id=%u result=%d content=%zu bytes", e.id, e.code, e.text.size());
    case DemoCommand::SyncData:
        return FormatString("length=%zu data=%s", e.bytes.size(), HexBytes(e.bytes).c_str());
    case DemoCommand::MouseWheel: return FormatString("steps=%d", e.code);
    case DemoCommand::ScreenMode: return FormatString("windowed=%d refresh=%d", e.flag ? 1 : 0, e.code);
    // An empty payload makes DescribeDemoEvent print the name alone.
    default: return std::string();
    }
}

std::string DescribeDemoEvent(const DemoEvent& e)
{
    const std::string payload = DescribeDemoPayload(e);
    const std::string name = DemoEventName(e.shortMouse, e.kind);
    return payload.empty() ? name : name + " " + payload;
}

std::string FormatDemoClock(int64_t ms)
{
    const long long hours = ms / 3600000;
    const long long minutes = ms / 60000 % 60;
    // Total seconds minus whole minutes: 3725000 ms gives 1 hour, 62 % 60 = 2 minutes and 3725 -
    // 3720 = 5 seconds, "01:02:05".
    const long long seconds = ms / 1000 - (ms / 60000) * 60;
    char text[64];
    std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", hours, minutes, seconds);
    return text;
}

}  // namespace Vorn
