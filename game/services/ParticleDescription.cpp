/*
 * Parses the text description of a particle effect into a ParticleFile. Each line that is neither
 * blank nor a '#' comment is split at its first '='. The trimmed name is looked up in a fixed
 * field table, and the value is split into blank-separated floats whose count must match the
 * field's. Store then writes the floats into the header or the file according to the field's kind,
 * turning angles from degrees to radians. The first bad line stops parsing with its 1-based number
 * in the error.
 */
#include "game/services/ParticleDescription.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Vorn {

namespace {

constexpr float kRadiansPerDegree = 3.14159265358979f / 180.0f;

std::string_view Trim(std::string_view s)
{
    // CR counts as blank, so CR LF line ends read like LF.
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The blank-separated numbers of a value; false when one is not a number.
bool ParseNumbers(std::string_view value, std::vector<float>& numbers)
{
    numbers.clear();
    size_t i = 0;
    while (i < value.size()) {
        if (value[i] == ' ' || value[i] == '\t') {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < value.size() && value[end] != ' ' && value[end] != '\t')
            ++end;
        std::string_view word = value.substr(i, end - i);
        // from_chars takes no leading '+'.
        if (word.front() == '+')
            word.remove_prefix(1);
        float number = 0;
        const auto result = std::from_chars(word.data(), word.data() + word.size(), number);
        // A lone "+" leaves an empty word, and text after a number ("1.5x") stops short of the
        // word's end; either one fails the line.
        if (word.empty() || result.ec != std::errc() || result.ptr != word.data() + word.size())
            return false;
        numbers.push_back(number);
        i = end;
    }
    return true;
}

// How the numbers of one field are stored.
enum class Kind { Floats, Degrees, Spin, Rate, Relative, Additive, StartColor, EndColor, Position };

// One known name: its kind, how many numbers it takes, and, for the float kinds, the header
// members that receive them in order.
struct Field {
    const char* name;
    Kind kind;
    size_t count;
    std::vector<float ParticleHeader::*> floats;  // Floats, Degrees and Spin
};

const std::vector<Field>& Fields()
{
    using H = ParticleHeader;
    // Built once on first use; names match in full and with case.
    static const std::vector<Field> fields = {
        {"rate", Kind::Rate, 1, {}},
        {"duration", Kind::Floats, 1, {&H::duration}},
        {"life", Kind::Floats, 2, {&H::lifeMin, &H::lifeMax}},
        {"direction", Kind::Degrees, 1, {&H::direction}},
        {"spread", Kind::Degrees, 1, {&H::spread}},
        {"relative", Kind::Relative, 1, {}},
        {"speed", Kind::Floats, 2, {&H::speedMin, &H::speedMax}},
        {"gravity", Kind::Floats, 2, {&H::gravityMin, &H::gravityMax}},
        {"radial", Kind::Floats, 2, {&H::radialMin, &H::radialMax}},
        {"tangential", Kind::Floats, 2, {&H::tangentialMin, &H::tangentialMax}},
        {"size", Kind::Floats, 3, {&H::sizeStart, &H::sizeEnd, &H::sizeVariance}},
        {"spin", Kind::Spin, 3, {&H::spinStart, &H::spinEnd, &H::spinVariance}},
        {"start_color", Kind::StartColor, 4, {}},
        {"end_color", Kind::EndColor, 4, {}},
        {"color_variance", Kind::Floats, 1, {&H::colorVariance}},
        {"alpha_variance", Kind::Floats, 1, {&H::alphaVariance}},
        {"additive", Kind::Additive, 1, {}},
        {"position", Kind::Position, 2, {}},
    };
    return fields;
}

// Stores the field's numbers (already counted); false when the rate is not
// a whole number that an int32 holds.
bool Store(const Field& field, const std::vector<float>& v, ParticleFile& file)
{
    ParticleHeader& h = file.header;
    switch (field.kind) {
    case Kind::Rate:
        // Written so that NaN fails as well, since every comparison with NaN is false; 2.5 also
        // fails.
        if (!(v[0] == std::trunc(v[0]) && v[0] >= -2147483648.0f && v[0] < 2147483648.0f))
            return false;
        h.emissionRate = static_cast<int32_t>(v[0]);
        break;
    case Kind::Relative:
        // Any non-zero value is stored as 1.
        h.relative = v[0] != 0 ? 1 : 0;
        break;
    case Kind::Additive:
        file.additive = v[0] != 0 ? 1 : 0;
        break;
    case Kind::StartColor:
        h.startColor = {v[0], v[1], v[2], v[3]};
        break;
    case Kind::EndColor:
        h.endColor = {v[0], v[1], v[2], v[3]};
        break;
    case Kind::Position:
        // Only a position line sets hasPosition; without one it keeps its default.
        file.hasPosition = true;
        file.x = v[0];
        file.y = v[1];
        break;
    case Kind::Floats:
    case Kind::Degrees:
    case Kind::Spin:
        for (size_t i = 0; i < field.floats.size(); ++i) {
            // The spin's variance is a share, not an angle.
            const bool angle = field.kind == Kind::Degrees || (field.kind == Kind::Spin && i < 2);
            // A pointer-to-member write: "spin = 90 180 0.5" stores about 1.571 and 3.142 radians,
            // and 0.5 unchanged as the variance.
            h.*field.floats[i] = angle ? v[i] * kRadiansPerDegree : v[i];
        }
        break;
    }
    return true;
}

}  // namespace

bool ParseParticleDescription(std::string_view text, ParticleFile& file, std::string& error)
{
    // Reset first, so fields that are never named keep ParticleFile's defaults; on failure, the
    // lines before the bad one stay stored.
    file = ParticleFile();
    int lineNumber = 0;
    std::vector<float> numbers;
    while (!text.empty()) {
        ++lineNumber;
        // A last line without '\n' takes the rest of the text; removing the prefix then empties
        // text and ends the loop.
        const size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#')
            continue;

        // Blank and comment lines are counted too, so the number matches the line in an editor.
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        // A second '=' ends up in the value and fails as a number.
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            error = where + "expected name = value";
            return false;
        }
        const std::string name(Trim(line.substr(0, equals)));
        const Field* field = nullptr;
        for (const Field& f : Fields())
            if (name == f.name)
                field = &f;
        if (!field) {
            error = where + "unknown name '" + name + "'";
            return false;
        }
        const size_t count = field->count;
        // A blank value gives no numbers and so fails the count check.
        if (!ParseNumbers(Trim(line.substr(equals + 1)), numbers) || numbers.size() != count) {
            error = where + "'" + name + "' takes " + std::to_string(count) + (count == 1 ? " number" : " numbers");
            return false;
        }
        if (!Store(*field, numbers, file)) {
            error = where + "'" + name + "' takes a whole number";
            return false;
        }
    }
    return true;
}

}  // namespace Vorn
