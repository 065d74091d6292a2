// Synthesises a WAV file (16-bit PCM) from a small text recipe, so that the
// program's sample sounds and the tests' fixtures are made at build time
// from sources of our own. Ogg files are made from its output by oggenc.
//
//   soundgen <recipe> <out.wav>
//
// Recipe lines (blank lines and '#' comments are skipped):
//   rate <Hz>                      sample rate (default 22050)
//   channels <1|2>                 (default 1)
//   length <ms>                    total length (default: the last tone's end)
//   tone <start ms> <length ms> <Hz> <amplitude 0..1> [decay per second] [pan -1..1]
// Tones are sine waves with a short fade at both ends, added together and
// clipped to 16 bits.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Tone {
    double start = 0, length = 0, freq = 0, amp = 0, decay = 0, pan = 0;
};

void Put16(std::string& out, uint32_t v)
{
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8 & 0xFF));
}

void Put32(std::string& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: soundgen <recipe> <out.wav>\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "soundgen: cannot read %s\n", argv[1]);
        return 1;
    }
    int rate = 22050;
    int channels = 1;
    double lengthMs = -1;
    std::vector<Tone> tones;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#')
            continue;
        bool ok = true;
        if (word == "rate") {
            ok = static_cast<bool>(words >> rate) && rate >= 100 && rate <= 100000;
        } else if (word == "channels") {
            ok = static_cast<bool>(words >> channels) && (channels == 1 || channels == 2);
        } else if (word == "length") {
            ok = static_cast<bool>(words >> lengthMs) && lengthMs > 0;
        } else if (word == "tone") {
            Tone t;
            ok = static_cast<bool>(words >> t.start >> t.length >> t.freq >> t.amp);
            words >> t.decay >> t.pan;
            tones.push_back(t);
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "soundgen: %s line %d: cannot read \"%s\"\n", argv[1], lineNo, line.c_str());
            return 1;
        }
    }
    if (lengthMs < 0) {
        lengthMs = 0;
        for (const Tone& t : tones)
            lengthMs = std::max(lengthMs, t.start + t.length);
    }
    const auto frames = static_cast<size_t>(lengthMs * rate / 1000);
    std::vector<double> mix(frames * channels, 0.0);
    const double kPi = 3.14159265358979323846;
    for (const Tone& t : tones) {
        const auto first = static_cast<size_t>(t.start * rate / 1000);
        const auto count = static_cast<size_t>(t.length * rate / 1000);
        const double fade = std::min<double>(count / 2.0, rate * 0.005);
        for (size_t i = 0; i < count && first + i < frames; ++i) {
            double env = t.amp * std::exp(-t.decay * i / rate);
            if (i < fade)
                env *= i / fade;
            if (count - i < fade)
                env *= (count - i) / fade;
            const double s = env * std::sin(2 * kPi * t.freq * i / rate);
            if (channels == 1) {
                mix[first + i] += s;
            } else {
                mix[2 * (first + i)] += s * std::min(1.0, 1.0 - t.pan);
                mix[2 * (first + i) + 1] += s * std::min(1.0, 1.0 + t.pan);
            }
        }
    }
    std::string data;
    data.reserve(mix.size() * 2);
    for (double s : mix)
        Put16(data, static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(s, -1.0, 1.0) * 32767))));
    std::string file = "RIFF";
    Put32(file, static_cast<uint32_t>(36 + data.size()));
    file += "WAVEfmt ";
    Put32(file, 16);
    Put16(file, 1);
    Put16(file, static_cast<uint32_t>(channels));
    Put32(file, static_cast<uint32_t>(rate));
    Put32(file, static_cast<uint32_t>(rate * channels * 2));
    Put16(file, static_cast<uint32_t>(channels * 2));
    Put16(file, 16);
    file += "data";
    Put32(file, static_cast<uint32_t>(data.size()));
    file += data;
    std::ofstream out(argv[2], std::ios::binary);
    if (!out.write(file.data(), static_cast<std::streamsize>(file.size()))) {
        std::fprintf(stderr, "soundgen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
