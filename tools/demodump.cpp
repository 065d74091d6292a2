// demodump FILE.dmo
// Prints a demo file: its header, its markers, and one line per event of
// its stream (update count, name, payload). Reads the file with the same
// reader and event decoder as the program.
#include "util/Buffer.h"
#include "util/DemoFile.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    using namespace Vorn;
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE.dmo\n", argv[0]);
        // A wrong argument count exits with 2, while a file that cannot be read exits with 1, so
        // callers can tell a usage mistake from a bad file.
        return 2;
    }
    DemoFileContents contents;
    std::string error;
    if (!ReadDemoFile(argv[1], nullptr, contents, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("version: %d\n", static_cast<int>(contents.version));
    std::printf("seed: %u\n", contents.seed);
    std::printf("product version: '%s'\n", contents.productVersion.c_str());
    std::printf("markers: %zu\n", contents.markers.size());
    for (const DemoMarker& marker : contents.markers)
        std::printf("  %d '%s'\n", marker.updateCount, marker.name.c_str());
    std::printf("length: %d updates\n", contents.length);
    std::printf("stream: %zu bytes\n", contents.stream.size());

    Buffer stream;
    stream.SetData(contents.stream.data(), static_cast<int>(contents.stream.size()));
    stream.RewindRead();
    long long update = 0;
    long long events = 0;
    // Each event is a header followed by its payload. The loop ends at the first header that
    // cannot be decoded.
    for (;;) {
        DemoHeader header;
        DemoEvent event;
        if (!DecodeDemoHeader(stream, header))
            break;
        // A payload that cannot be decoded is printed with the update it would have had. It does
        // not advance the count, and it is not counted as an event.
        if (!DecodeDemoPayload(stream, header.shortMouse, header.kind, event)) {
            std::printf("%lld %s (cut off by the end of the stream)\n", update + header.delta,
                        DemoEventName(header.shortMouse, header.kind).c_str());
            break;
        }
        // Headers hold the difference from the previous event, so deltas 0, 3 and 2 give updates
        // 0, 3 and 5.
        update += header.delta;
        ++events;
        std::printf("%lld %s\n", update, DescribeDemoEvent(event).c_str());
    }
    // Unused bits are the stream's bit size minus the reader's final bit position.
    std::printf("events: %lld, %d unused bits at the end\n", events, stream.BitSize() - stream.ReadBitPosition());
    return 0;
}
