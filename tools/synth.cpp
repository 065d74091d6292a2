// Synthesises the game's sound effects and music from text recipes.
//
//   synth effects <recipe.txt> <out-folder>    one 16-bit mono WAV per recipe line
//   synth music <recipe.txt> <out.wav>         one 16-bit stereo WAV, seamless at its loop point
//
// Effect lines: <name> <type> key=value ...; types tone, seq, noise, bubbles,
// hum (a seamless loop). Music recipes: tempo, bars, chords (one a bar),
// melody notes, arpeggio, drums and the level of each part. '#' starts a comment.
// Everything is computed from the recipe and fixed seeds, so the bytes repeat.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The sample rate for every effect and for the music, and the rate written into each WAV header;
// every time in seconds becomes a sample count by multiplying by it.
constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// A small deterministic generator (xorshift), so no run depends on the library.
struct Noise {
    uint32_t s;
    // A zero seed is replaced by 1 because a xorshift state of zero stays zero for ever.
    explicit Noise(uint32_t seed) : s(seed ? seed : 1) {}
    double Next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        // Dividing the 32-bit state by its largest value gives 0..1, which is then mapped to
        // -1..1.
        return (s / 4294967295.0) * 2.0 - 1.0;
    }
};

// The phase is in cycles and only its fractional part counts, so 2.25 sounds like 0.25. Any
// unknown kind falls back to a plain sine.
double Wave(const std::string& kind, double phase) {
    const double p = phase - std::floor(phase);
    if (kind == "square") return p < 0.5 ? 0.6 : -0.6;
    if (kind == "saw") return (2.0 * p - 1.0) * 0.6;
    if (kind == "tri") return 1.0 - 4.0 * std::fabs(p - 0.5);
    if (kind == "soft") return std::sin(2 * kPi * p) * 0.8 + std::sin(4 * kPi * p) * 0.2;
    return std::sin(2 * kPi * p);
}

// Holds the key=value words of one recipe line. Num reads through atof, so text that is not a
// number gives 0, while a missing key gives the default.
struct Params {
    std::map<std::string, std::string> v;
    double Num(const std::string& k, double d) const {
        auto it = v.find(k);
        return it == v.end() ? d : std::atof(it->second.c_str());
    }
    std::string Str(const std::string& k, const std::string& d) const {
        auto it = v.find(k);
        return it == v.end() ? d : it->second;
    }
    // Splits a comma list: "notes=440,550,660" gives three values, and a missing key gives an
    // empty vector.
    std::vector<double> List(const std::string& k) const {
        std::vector<double> out;
        std::stringstream ss(Str(k, ""));
        std::string item;
        while (std::getline(ss, item, ',')) out.push_back(std::atof(item.c_str()));
        return out;
    }
};

// One tone: frequency glides exponentially from f0 to f1; attack then exponential decay.
void AddTone(std::vector<double>& out, double start, double dur, const std::string& wave, double f0, double f1,
             double attack, double decay, double gain, double vibrato = 0) {
    const int n0 = static_cast<int>(start * kRate);
    const int n = static_cast<int>(dur * kRate);
    // The buffer grows to fit the tone, so tones can be added in any order and overlap by summing.
    if (out.size() < static_cast<size_t>(n0 + n)) out.resize(n0 + n, 0.0);
    // glide and decay advance by one factor a sample
    const double glide = std::pow(f1 / f0, 1.0 / n);
    // Applied once a sample after the attack, this makes the envelope fall by exp(-decay) each
    // second: decay 8 leaves about 0.0003 after one second.
    const double fall = std::exp(-decay / kRate);
    double phase = 0, f = f0, env = 1.0;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // Vibrato wobbles the frequency by plus or minus that fraction at 5.5 Hz.
        const double fv = vibrato > 0 ? f * (1.0 + vibrato * std::sin(2 * kPi * 5.5 * t)) : f;
        phase += fv / kRate;
        if (phase > 1.0) phase -= 1.0;
        f *= glide;
        // The envelope ramps up linearly during the attack. After that, env, which started at 1,
        // decays.
        double e = t < attack ? t / attack : env;
        if (t >= attack) env *= fall;
        e *= std::min(1.0, (dur - t) / 0.01);  // no click at the end
        out[n0 + i] += Wave(wave, phase) * e * gain;
    }
}

// Noise through a one-pole low-pass whose cut-off glides from c0 to c1 (Hz).
void AddNoise(std::vector<double>& out, double start, double dur, double c0, double c1, double attack, double decay,
              double gain, uint32_t seed) {
    const int n0 = static_cast<int>(start * kRate);
    const int n = static_cast<int>(dur * kRate);
    if (out.size() < static_cast<size_t>(n0 + n)) out.resize(n0 + n, 0.0);
    Noise rnd(seed);
    double lp = 0, lp2 = 0;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The cut-off moves exponentially from c0 at the start to c1 at the end of the noise.
        const double c = c0 * std::pow(c1 / c0, t / dur);
        // The coefficient of a one-pole low-pass at cut-off c; the two poles that follow are in
        // series, for a steeper roll-off.
        const double a = 1.0 - std::exp(-2 * kPi * c / kRate);
        lp += a * (rnd.Next() - lp);
        lp2 += a * (lp - lp2);
        double env = t < attack ? t / attack : std::exp(-(t - attack) * decay);
        env *= std::min(1.0, (dur - t) / 0.01);
        out[n0 + i] += lp2 * env * gain * 3.0;
    }
}

// A bubble: a sine whose pitch rises quickly while it dies away.
void AddBubble(std::vector<double>& out, double start, double f, double gain) {
    // A bubble lasts 90 ms, its pitch rises to 1.9 times f, with a 2 ms attack and a decay of 38
    // per second.
    AddTone(out, start, 0.09, "sine", f, f * 1.9, 0.002, 38, gain);
}

void Normalise(std::vector<double>& s, double peakDb) {
    double peak = 0;
    for (double v : s) peak = std::max(peak, std::fabs(v));
    if (peak <= 0) return;
    // Scales the buffer so that its largest magnitude lands at peakDb: -3 gives about 0.708. A
    // silent buffer is left as it is.
    const double k = std::pow(10.0, peakDb / 20.0) / peak;
    for (double& v : s) v *= k;
}

void Fade(std::vector<double>& s, double in, double out) {
    const int a = std::min<int>(static_cast<int>(in * kRate), static_cast<int>(s.size()));
    // Linear ramps whose lengths are given in seconds and capped at the buffer's length.
    for (int i = 0; i < a; ++i) s[i] *= static_cast<double>(i) / a;
    const int b = std::min<int>(static_cast<int>(out * kRate), static_cast<int>(s.size()));
    // Counting i from the end makes the very last sample zero.
    for (int i = 0; i < b; ++i) s[s.size() - 1 - i] *= static_cast<double>(i) / b;
}

void Put16(std::ofstream& f, int v) {
    // Little-endian: low byte first. Negative values keep their two's-complement low 16 bits.
    const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
    f.write(b, 2);
}
void Put32(std::ofstream& f, uint32_t v) {
    for (int i = 0; i < 4; ++i) f.put(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Writes a 44-byte PCM header, then the samples. A null right gives mono. When right is given, it
// is read for as many frames as left has.
bool WriteWav(const std::string& path, const std::vector<double>& left, const std::vector<double>* right) {
    std::ofstream f(path, std::ios::binary);
    const int channels = right ? 2 : 1;
    const uint32_t frames = static_cast<uint32_t>(left.size());
    const uint32_t bytes = frames * channels * 2;
    f.write("RIFF", 4);
    // The RIFF size counts everything after this field: 36 header bytes plus the data.
    Put32(f, 36 + bytes);
    f.write("WAVEfmt ", 8);
    Put32(f, 16);
    Put16(f, 1);
    Put16(f, channels);
    Put32(f, kRate);
    Put32(f, kRate * channels * 2);
    Put16(f, channels * 2);
    Put16(f, 16);
    f.write("data", 4);
    Put32(f, bytes);
    // Each sample is clamped to -1..1, then scaled to the signed 16-bit range.
    auto q = [](double v) { return static_cast<int>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0)); };
    for (uint32_t i = 0; i < frames; ++i) {
        Put16(f, q(left[i]));
        // Stereo frames interleave left then right.
        if (right) Put16(f, q((*right)[i]));
    }
    // The stream's state covers the opening and every write before it.
    return static_cast<bool>(f);
}

Params ParseParams(std::istringstream& in) {
    Params p;
    std::string word;
    while (in >> word) {
        const auto eq = word.find('=');
        // Words without '=' are ignored, and a repeated key keeps its last value. The value is
        // everything after the first '=', so "a=b=c" gives key a the value "b=c".
        if (eq != std::string::npos) p.v[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return p;
}

// Returns an empty vector for an unknown type, which Effects reads as an error.
std::vector<double> MakeEffect(const std::string& type, const Params& p) {
    std::vector<double> s;
    const double dur = p.Num("dur", 0.3);
    const double gain = p.Num("gain", 1.0);
    if (type == "tone") {
        // f1 defaults to f0, so by default the tone does not glide.
        AddTone(s, 0, dur, p.Str("wave", "sine"), p.Num("f0", 440), p.Num("f1", p.Num("f0", 440)),
                p.Num("attack", 0.005), p.Num("decay", 8), gain, p.Num("vibrato", 0));
        // octave adds a sine one octave up that decays 1.5 times faster, at gain times octave.
        if (p.Num("octave", 0) > 0)
            AddTone(s, 0, dur, "sine", p.Num("f0", 440) * 2, p.Num("f1", p.Num("f0", 440)) * 2, p.Num("attack", 0.005),
                    p.Num("decay", 8) * 1.5, gain * p.Num("octave", 0));
        if (p.Num("noise", 0) > 0)
            AddNoise(s, 0, std::min(dur, 0.08), 6000, 1500, 0.001, 60, p.Num("noise", 0), 7);
    } else if (type == "seq") {
        const auto notes = p.List("notes");
        const double step = p.Num("step", 0.1);
        // Notes start step seconds apart and each lasts dur, so they overlap whenever dur is
        // longer than step.
        for (size_t i = 0; i < notes.size(); ++i)
            AddTone(s, step * i, dur, p.Str("wave", "soft"), notes[i], notes[i], 0.004, p.Num("decay", 6), gain);
    } else if (type == "noise") {
        AddNoise(s, 0, dur, p.Num("c0", 2000), p.Num("c1", 300), p.Num("attack", 0.005), p.Num("decay", 10), gain,
                 static_cast<uint32_t>(p.Num("seed", 3)));
        if (p.Num("thump", 0) > 0)
            AddTone(s, 0, dur, "sine", p.Num("thumpf", 90), p.Num("thumpf", 90) * 0.6, 0.003, 12, p.Num("thump", 0));
    } else if (type == "bubbles") {
        Noise rnd(static_cast<uint32_t>(p.Num("seed", 5)));
        const int count = static_cast<int>(p.Num("count", 4));
        const double f = p.Num("f", 500);
        for (int i = 0; i < count; ++i) {
            // The start is random in 0..dur-0.1, so each 90 ms bubble ends within dur.
            const double t = (rnd.Next() + 1) * 0.5 * (dur - 0.1);
            // Each bubble's pitch is within 35% of f, and its gain lies between 0.6 and 1.0 times
            // gain.
            AddBubble(s, t, f * (1.0 + 0.35 * rnd.Next()), gain * (0.6 + 0.4 * (rnd.Next() + 1) * 0.5));
        }
    } else if (type == "hum") {
        // a loop: whole cycles of every partial fit the length, so the ends meet
        const int n = static_cast<int>(dur * kRate);
        s.assign(n, 0.0);
        // Rounds f to a whole number of cycles over dur: f=220 with dur=1.37 gives 301 cycles,
        // about 219.7 Hz. The partials 2f and 3f then fit too.
        const double f = std::round(p.Num("f", 220) * dur) / dur;
        const double wob = std::round(p.Num("wobble", 3) * dur) / dur;
        for (int i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / kRate;
            // Three harmonics weighted 0.6, 0.25 and 0.1, with an amplitude that swings between
            // 0.5 and 1.0 at the wobble rate.
            s[i] = (std::sin(2 * kPi * f * t) * 0.6 + std::sin(2 * kPi * f * 2 * t) * 0.25 +
                    std::sin(2 * kPi * f * 3 * t) * 0.1) *
                   (0.75 + 0.25 * std::sin(2 * kPi * wob * t)) * gain;
        }
        Normalise(s, p.Num("peak", -6));
        return s;  // no fades: the loop must be seamless
    }
    // kRate/50 adds 20 ms of silence after the sound.
    s.resize(s.size() + kRate / 50, 0.0);  // a short silent tail
    Normalise(s, p.Num("peak", -3));
    // Faded only after normalising, so the 2 ms in and 12 ms out ramps end exactly at zero.
    Fade(s, 0.002, 0.012);
    return s;
}

// The lines of a recipe with their comments removed; false when it cannot be read.
bool ReadRecipe(const std::string& recipe, std::vector<std::string>& lines) {
    std::ifstream in(recipe);
    if (!in) {
        std::cerr << "synth: cannot read " << recipe << "\n";
        return false;
    }
    // Everything from the first '#' is dropped, so a comment line becomes an empty line that the
    // callers skip.
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(0, line.find('#')));
    return true;
}

// Stops at the first bad line; files written before it stay. The output folder must already exist.
int Effects(const std::string& recipe, const std::string& folder) {
    std::vector<std::string> lines;
    if (!ReadRecipe(recipe, lines)) return 1;
    int made = 0;
    for (const std::string& line : lines) {
        std::istringstream ls(line);
        std::string name, type;
        // A line with fewer than two words, such as a blank or comment line, is skipped.
        if (!(ls >> name >> type)) continue;
        const Params p = ParseParams(ls);
        const auto s = MakeEffect(type, p);
        if (s.empty()) {
            std::cerr << "synth: " << name << ": unknown type " << type << "\n";
            return 1;
        }
        if (!WriteWav(folder + "/" + name + ".wav", s, nullptr)) {
            std::cerr << "synth: cannot write " << name << "\n";
            return 1;
        }
        ++made;
    }
    std::cout << "synth: " << made << " effects\n";
    return 0;
}

// ---------------------------------------------------------------- music

double NoteFreq(const std::string& name) {
    // C4 = 261.63; names like A3, C#5, Bb4
    static const std::map<char, int> base = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5}, {'G', 7}, {'A', 9}, {'B', 11}};
    // A missing or unknown note letter, lowercase included, gives 0, and the melody treats 0 as a
    // rest.
    if (name.empty() || !base.count(name[0])) return 0;
    int semi = base.at(name[0]);
    size_t i = 1;
    if (i < name.size() && name[i] == '#') ++semi, ++i;
    else if (i < name.size() && name[i] == 'b') --semi, ++i;
    // Without an octave digit the note is in octave 4.
    const int octave = i < name.size() ? std::atoi(name.c_str() + i) : 4;
    const int midi = (octave + 1) * 12 + semi;
    // A4 gives midi (4+1)*12+9=69, which is 440 Hz. C4 gives 60, which is 261.63 Hz.
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

// Chord names: root letter, optional #/b, then "m" (minor), "maj7", "7", "m7" or "sus".
std::vector<double> ChordFreqs(const std::string& chord, int octave) {
    // Reads chord[0] unchecked, so the chord name must not be empty.
    std::string root(1, chord[0]);
    size_t i = 1;
    if (i < chord.size() && (chord[i] == '#' || chord[i] == 'b')) root += chord[i++];
    const std::string rest = chord.substr(i);
    const double f = NoteFreq(root + std::to_string(octave));
    const bool major7 = rest.rfind("maj", 0) == 0;
    std::vector<int> steps = {0, 4, 7};
    // A leading "m" means minor unless the chord starts with "maj". Any "sus" then replaces the
    // third with a fourth.
    if (rest.rfind("m", 0) == 0 && !major7) steps = {0, 3, 7};
    if (rest.find("sus") != std::string::npos) steps = {0, 5, 7};
    // Any '7' adds a major or minor seventh. For example, "Am7" at octave 3 gives 220, 261.6,
    // 329.6 and 392 Hz.
    if (rest.find('7') != std::string::npos) steps.push_back(major7 ? 11 : 10);
    std::vector<double> out;
    for (int s : steps) out.push_back(f * std::pow(2.0, s / 12.0));
    return out;
}

int Music(const std::string& recipe, const std::string& outPath) {
    std::vector<std::string> lines;
    if (!ReadRecipe(recipe, lines)) return 1;
    double tempo = 90;
    int bars = 32, beatsPerBar = 4, arpNotes = 0, drums = 0;
    std::vector<std::string> chords;
    std::vector<std::pair<std::string, double>> melody;
    std::map<std::string, double> level = {{"pad", 0.22}, {"bass", 0.3}, {"arp", 0.12}, {"melody", 0.2},
                                           {"drums", 0.2}};
    std::string melodyWave = "soft";
    for (const std::string& line : lines) {
        std::istringstream ls(line);
        std::string key;
        if (!(ls >> key)) continue;
        // Unknown keys are ignored, and values are not checked.
        if (key == "tempo") ls >> tempo;
        else if (key == "bars") ls >> bars;
        else if (key == "beats") ls >> beatsPerBar;
        else if (key == "arp") ls >> arpNotes;
        else if (key == "drums") ls >> drums;
        else if (key == "melodywave") ls >> melodyWave;
        else if (key == "chords") {
            std::string c;
            while (ls >> c) chords.push_back(c);
        } else if (key == "melody") {
            std::string n;
            while (ls >> n) {
                const auto colon = n.find(':');
                // "E4:2" lasts two beats; a note without a colon lasts one.
                melody.emplace_back(n.substr(0, colon), colon == std::string::npos ? 1.0 : std::atof(n.c_str() + colon + 1));
            }
        } else if (key == "level") {
            std::string part;
            double v;
            while (ls >> part >> v) level[part] = v;
        }
    }
    if (chords.empty()) {
        std::cerr << "synth: " << recipe << " has no chords\n";
        return 1;
    }
    // With the defaults, tempo 90 gives a 0.667 s beat, 2.667 s bars and 85.3 s over 32 bars.
    const double beat = 60.0 / tempo;
    const double barLen = beat * beatsPerBar;
    const double total = bars * barLen;
    const int frames = static_cast<int>(std::lround(total * kRate));
    // Parts may ring past the loop length, so L and R grow beyond frames until they are folded.
    std::vector<double> L, R;  // rendered past the end, folded back for the loop

    auto addPan = [&](const std::vector<double>& mono, double pan) {
        if (L.size() < mono.size()) L.resize(mono.size(), 0.0), R.resize(mono.size(), 0.0);
        // Constant-power pan: -1 is fully left, 0 gives 0.707 to each side, and 1 is fully right.
        const double l = std::cos((pan + 1) * kPi / 4), r = std::sin((pan + 1) * kPi / 4);
        for (size_t i = 0; i < mono.size(); ++i) L[i] += mono[i] * l, R[i] += mono[i] * r;
    };

    std::vector<double> pad, bass, arp, mel, kit;
    for (int b = 0; b < bars; ++b) {
        // The chords repeat when there are fewer of them than bars.
        const std::string& chord = chords[b % chords.size()];
        const double t0 = b * barLen;
        for (double f : ChordFreqs(chord, 3)) {
            // Pad notes last 0.8 s past the bar, so each chord overlaps the next. A second layer
            // sits a slightly detuned octave higher.
            AddTone(pad, t0, barLen + 0.8, "soft", f, f, 0.35, 0.6, level["pad"] / 3, 0.004);
            AddTone(pad, t0, barLen + 0.8, "sine", f * 2.003, f * 2.003, 0.5, 0.8, level["pad"] / 6);
        }
        const double root = ChordFreqs(chord, 2)[0];
        // The bass plays the chord's root in octave 2 on every second beat, each note 1.8 beats
        // long.
        for (int k = 0; k < beatsPerBar; k += 2)
            AddTone(bass, t0 + k * beat, beat * 1.8, "tri", root, root, 0.01, 2.2, level["bass"]);
        if (arpNotes > 0) {
            const auto notes = ChordFreqs(chord, 4);
            const double step = barLen / arpNotes;
            for (int k = 0; k < arpNotes; ++k) {
                // The arpeggio cycles through the chord notes, raising steps 3 to 5 of every six
                // by an octave.
                const double f = notes[k % notes.size()] * (k % 6 >= 3 ? 2.0 : 1.0);
                AddTone(arp, t0 + k * step, 0.45, "tri", f, f, 0.004, 7, level["arp"]);
            }
        }
        if (drums) {
            for (int k = 0; k < beatsPerBar; ++k) {
                const double t = t0 + k * beat;
                // A sine that sweeps from 110 to 45 Hz on each even beat.
                if (k % 2 == 0) AddTone(kit, t, 0.3, "sine", 110, 45, 0.002, 14, level["drums"]);
                // A short high noise hit on every off-beat. Its seed comes from the bar and the
                // beat, so hits differ from each other but repeat from run to run.
                AddNoise(kit, t + beat / 2, 0.08, 9000, 6000, 0.001, 60, level["drums"] * 0.35,
                         static_cast<uint32_t>(b * 8 + k + 1));
                // With drums above 1, odd beats also get a longer, lower noise hit.
                if (drums > 1 && k % 2 == 1) AddNoise(kit, t, 0.18, 3000, 900, 0.002, 22, level["drums"] * 0.6, 99 + b);
            }
        }
    }
    double t = 0;
    // The melody repeats from its start until it fills the loop. The last note may ring past the
    // end, where it is folded back.
    while (!melody.empty() && t < total - 1e-6) {
        for (const auto& [name, beats] : melody) {
            if (t >= total - 1e-6) break;
            const double f = NoteFreq(name);
            // Longer notes decay more slowly: the rate is 2.5 divided by the beat count, with the
            // count taken as at least 0.5.
            if (f > 0) AddTone(mel, t, beats * beat + 0.3, melodyWave, f, f, 0.02, 2.5 / std::max(beats, 0.5),
                               level["melody"], 0.003);
            t += beats * beat;
        }
    }
    addPan(pad, 0.0);
    addPan(bass, 0.0);
    addPan(arp, 0.35);
    addPan(mel, -0.25);
    addPan(kit, 0.1);
    // Fold what rang past the end back onto the start: the loop point is seamless.
    for (size_t i = frames; i < L.size(); ++i) {
        L[i - frames] += L[i];
        R[i - frames] += R[i];
    }
    L.resize(frames);
    R.resize(frames);
    double peak = 0;
    for (int i = 0; i < frames; ++i) peak = std::max({peak, std::fabs(L[i]), std::fabs(R[i])});
    // Both channels share one gain set by their common peak, so the stereo balance is kept at -3
    // dB.
    const double k = std::pow(10.0, -3.0 / 20.0) / (peak > 0 ? peak : 1);
    for (int i = 0; i < frames; ++i) L[i] *= k, R[i] *= k;
    if (!WriteWav(outPath, L, &R)) {
        std::cerr << "synth: cannot write " << outPath << "\n";
        return 1;
    }
    std::cout << "synth: " << outPath << ": " << total << " seconds\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Exactly three arguments must follow the program name.
    if (argc == 4 && std::string(argv[1]) == "effects") return Effects(argv[2], argv[3]);
    if (argc == 4 && std::string(argv[1]) == "music") return Music(argv[2], argv[3]);
    std::cerr << "usage: synth effects <recipe.txt> <out-folder>\n"
                 "       synth music <recipe.txt> <out.wav>\n";
    return 2;
}
