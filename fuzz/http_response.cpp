// Feeds arbitrary bytes to the HTTP response parser, whole and in two
// pieces split where the first byte says: both must end alike, and no body
// may pass the limit.
#include "crash/HttpResponseParser.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

struct Outcome {
    bool finished;
    Vorn::TransferResult result;
    std::string content;
    size_t used;
};

Outcome Parse(std::string_view bytes, size_t split, bool close)
{
    Vorn::HttpResponseParser::Limits limits;
    limits.maxLine = 64;
    limits.maxHeaderBytes = 512;
    limits.maxBody = 4096;
    Vorn::HttpResponseParser parser(limits);
    size_t used = parser.Feed(bytes.substr(0, split));
    if (used == split)
        used += parser.Feed(bytes.substr(split));
    if (close)
        parser.Close();
    if (parser.Content().size() > limits.maxBody)
        __builtin_trap();
    return {parser.Finished(), parser.Result(), parser.Content(), used};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t split = data[0] % size;
    const bool close = (data[0] & 0x80) != 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Outcome whole = Parse(bytes, bytes.size(), close);
    const Outcome pieces = Parse(bytes, split % (bytes.size() + 1), close);
    if (whole.finished != pieces.finished || whole.result != pieces.result || whole.content != pieces.content)
        __builtin_trap();
    // A whole response ends at the same byte however it arrived (a broken
    // one is dropped where it broke).
    if (whole.result == Vorn::TransferResult::Done && whole.used != pieces.used)
        __builtin_trap();
    // A closed connection always ends the response one way or the other.
    if (close && !whole.finished)
        __builtin_trap();
    if (whole.finished == (whole.result == Vorn::TransferResult::InProgress))
        __builtin_trap();
    return 0;
}
