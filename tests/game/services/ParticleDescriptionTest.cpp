// The readable particle description that tools/makepsi turns into ".psi"
// files, and the example description in the data folder.
#include <gtest/gtest.h>

#include <string>

#include "game/services/ParticleDescription.h"
#include "tests/support/TempHome.h"

namespace {

using namespace Vorn;

TEST(ParticleDescriptionTest, FieldsUnitsAndDefaults)
{
    const std::string text =
        "# comment\r\n"
        "\r\n"
        "rate = 40\r\n"
        "  life=0.5   1.5  \n"
        "direction = 90\n"
        "spin = 180 -90 0.25\n"
        "start_color = 1 0.5 +0.25 1\n"
        "additive = 1\n"
        "rate = 50\n"
        "position = -3 4.5";
    ParticleFile file;
    std::string error;
    // This parse shows that comments, blank lines, CRLF and extra spaces are ignored, a leading +
    // is accepted, the last line needs no line end, and a repeated name keeps its later value
    // (rate 50).
    ASSERT_TRUE(ParseParticleDescription(text, file, error)) << error;
    // The expected header starts from the defaults, so any field the text does not name must keep
    // its default.
    ParticleHeader expected;
    expected.emissionRate = 50;
    expected.lifeMin = 0.5f;
    expected.lifeMax = 1.5f;
    // Angles are given in degrees and stored in radians: 90 becomes pi/2, 180 becomes pi and -90
    // becomes -pi/2. The third spin number, 0.25, is not converted.
    expected.direction = 3.14159265358979f / 2;
    expected.spinStart = 3.14159265358979f;
    expected.spinEnd = -3.14159265358979f / 2;
    expected.spinVariance = 0.25f;
    expected.startColor = {1, 0.5f, 0.25f, 1};
    EXPECT_EQ(file.header, expected);
    EXPECT_EQ(file.additive, 1);
    EXPECT_TRUE(file.hasPosition);
    EXPECT_EQ(file.x, -3);
    EXPECT_EQ(file.y, 4.5f);
}

TEST(ParticleDescriptionTest, MistakesAreNamedWithTheirLine)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"rate = 1\nsparkle = 3", "line 2: unknown name 'sparkle'"},
        {"life = 1", "line 1: 'life' takes 2 numbers"},
        {"speed = 1 2 3", "line 1: 'speed' takes 2 numbers"},
        {"duration = fast", "line 1: 'duration' takes 1 number"},
        {"duration = 1,5", "line 1: 'duration' takes 1 number"},
        {"\n\nrate = 2.5", "line 3: 'rate' takes a whole number"},
        {"rate = 3e9", "line 1: 'rate' takes a whole number"},
        {"rate 40", "line 1: expected name = value"},
    };
    for (const auto& c : cases) {
        ParticleFile file;
        std::string error;
        EXPECT_FALSE(ParseParticleDescription(c.text, file, error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST(ParticleDescriptionTest, TheExampleInTheDataFolderIsAWorkingEffect)
{
    // The data file is read from the source tree and must parse, with a positive rate, a positive
    // shortest life, a longest life at least as long, and a positive duration.
    const std::string text = VornTest::ReadFile(std::string(VORN_SOURCE_DIR) + "/data/particles/example.txt");
    ParticleFile file;
    std::string error;
    ASSERT_TRUE(ParseParticleDescription(text, file, error)) << error;
    EXPECT_GT(file.header.emissionRate, 0);
    EXPECT_GT(file.header.lifeMin, 0);
    EXPECT_GE(file.header.lifeMax, file.header.lifeMin);
    EXPECT_GT(file.header.duration, 0);
}

}  // namespace
