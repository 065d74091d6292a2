// Treats the input as a demo file: parses it, decodes every event of its
// stream the way playback does, and checks that a file that parses is
// written back to the same contents.
#include <cstdint>
#include <string>
#include <vector>

#include "util/Buffer.h"
#include "util/DemoFile.h"

namespace {

using namespace Vorn;

void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

void DecodeAll(const std::vector<uint8_t>& bytes) {
    Buffer stream;
    stream.SetData(bytes.data(), static_cast<int>(bytes.size()));
    stream.RewindRead();
    for (;;) {
        const int before = stream.ReadBitPosition();
        DemoHeader header;
        if (!DecodeDemoHeader(stream, header)) {
            Check(stream.ReadBitPosition() == before);
            return;
        }
        Check(header.delta >= 0 && header.delta <= kDemoMaxDelta);
        const int afterHeader = stream.ReadBitPosition();
        DemoEvent event;
        if (!DecodeDemoPayload(stream, header.shortMouse, header.kind, event)) {
            Check(stream.ReadBitPosition() == afterHeader);
            return;
        }
        Check(stream.ReadBitPosition() > before && stream.ReadBitPosition() <= stream.BitSize());
        Check(event.bytes.size() <= bytes.size() && event.text.size() <= bytes.size());
        (void)DemoEventName(header.shortMouse, header.kind);
        (void)DescribeDemoPayload(event);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The stream on its own, as playback meets it.
    DecodeAll(std::vector<uint8_t>(data, data + size));

    DemoFileContents contents;
    std::string error;
    if (!ParseDemoFile(data, size, nullptr, contents, error)) {
        Check(!error.empty());
        return 0;
    }
    Check(contents.stream.size() <= size);
    DecodeAll(contents.stream);

    // What parses is written back whole (the reader cuts product versions
    // to 255 bytes, so the rewrite parses to the same contents).
    Buffer stream;
    stream.SetData(contents.stream.data(), static_cast<int>(contents.stream.size()));
    const std::vector<uint8_t> image =
        BuildDemoFile(contents.seed, contents.productVersion, contents.markers, contents.length, stream);
    DemoFileContents again;
    Check(ParseDemoFile(image.data(), image.size(), &contents.productVersion, again, error));
    Check(again.seed == contents.seed && again.length == contents.length && again.stream == contents.stream);
    Check(again.productVersion == contents.productVersion && again.markers.size() == contents.markers.size());
    for (size_t i = 0; i < again.markers.size(); ++i)
        Check(again.markers[i].name == contents.markers[i].name &&
              again.markers[i].updateCount == contents.markers[i].updateCount);
    return 0;
}
