#include "game/services/WeightedPicker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "util/MersenneRandom.h"

namespace Vorn {
namespace {

std::map<std::string, int> Draw(WeightedPicker& picker, int draws)
{
    std::map<std::string, int> counts;
    for (int i = 0; i < draws; ++i)
        ++counts[picker.Pick()];
    return counts;
}

TEST(WeightedPickerTest, FrequenciesFollowTheWeights)
{
    SeedRandom(20240);
    constexpr int kDraws = 100000;
    WeightedPicker picker;
    picker.Add("a", 1);
    picker.Add("b", 3);
    auto counts = Draw(picker, kDraws);
    EXPECT_NEAR(counts["b"] / double(kDraws), 0.75, 0.01);
    EXPECT_NEAR(counts["a"] / double(kDraws), 0.25, 0.01);

    picker.AddWeight("a", 2);
    picker.AddWeight("nobody", 50);  // no entry of that name: nothing changes
    counts = Draw(picker, kDraws);
    EXPECT_NEAR(counts["a"] / double(kDraws), 0.5, 0.01);
    EXPECT_EQ(counts.size(), 2u);

    WeightedPicker five;
    const float weights[] = {0.5f, 2, 1, 4, 2.5f};
    for (int i = 0; i < 5; ++i)
        five.Add(std::string(1, char('p' + i)), weights[i]);
    counts = Draw(five, kDraws);
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(counts[std::string(1, char('p' + i))] / double(kDraws), weights[i] / 10.0, 0.01) << i;
}

// A weight of 0 or less holds no range: such an entry answers only as the
// last entry, when no range holds the draw.
TEST(WeightedPickerTest, EntriesWithoutWeightAnswerOnlyAsTheLastEntry)
{
    SeedRandom(7);
    struct Case {
        std::vector<std::pair<std::string, float>> entries;
        std::map<std::string, int> want;  // of 1000 draws
    };
    const Case cases[] = {
        {{}, {{"", 1000}}},
        {{{"only", 5}}, {{"only", 1000}}},
        {{{"a", 1}, {"z", 0}}, {{"a", 1000}}},
        {{{"z", 0}, {"a", 1}}, {{"a", 1000}}},
        {{{"z", 0}}, {{"z", 1000}}},
        {{{"y", 0}, {"z", 0}}, {{"z", 1000}}},
        {{{"n", -2}, {"a", 1}}, {{"a", 1000}}},
        {{{"a", 1}, {"n", -2}}, {{"n", 1000}}},  // the total is -1: no draw lands in a's range
    };
    for (const Case& c : cases) {
        WeightedPicker picker;
        for (const auto& [name, weight] : c.entries)
            picker.Add(name, weight);
        EXPECT_EQ(Draw(picker, 1000), c.want);
    }
}

// The entry a scan of every range in order chooses for a draw of r: the
// first whose range holds it, else the last.
int ScanIndex(const WeightedPicker& picker, float r)
{
    const std::vector<WeightedEntry>& entries = picker.Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].rangeLow <= r && r < entries[i].rangeHigh)
            return static_cast<int>(i);
    }
    return static_cast<int>(entries.size()) - 1;
}

// A draw is found by halving the ranges; it must choose exactly what the scan
// chooses, for every value a draw can take and around every edge.
TEST(WeightedPickerTest, ADrawChoosesTheEntryTheScanChooses)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> weightless(558, 0.0f);
    weightless.push_back(10000);
    std::vector<float> many;
    for (int i = 0; i < 2000; ++i)
        many.push_back(i % 7 == 0 ? 0.0f : static_cast<float>(i % 13) * 0.37f);
    many.push_back(10000);
    const std::vector<std::vector<float>> tables = {
        weightless,
        many,
        {0, 1, 0, 0, 2.5f, 0, 1e-3f, 7, 0},
        {3},
        {0, 0, 0},
        {1e-8f, 10000, 1e-8f, 1e-8f, 0.1f},  // ranges that rounding leaves empty
        {1, 1, 1, 1, 1, 1, 1, 1},
        {inf, 1},
        {1, -2, 3},  // a negative weight: the ranges do not follow one another
        {2, nan, 1},
    };
    for (std::size_t t = 0; t < tables.size(); ++t) {
        WeightedPicker picker;
        for (std::size_t i = 0; i < tables[t].size(); ++i)
            picker.Add(std::to_string(i), tables[t][i]);
        picker.RebuildRanges();
        const float total = picker.Total();
        std::vector<float> draws = {0.0f, -0.0f, total, -1.0f, nan, inf, -inf, std::nextafter(total, inf),
                                    std::nextafter(total, -inf), std::nextafter(0.0f, -inf)};
        for (const WeightedEntry& entry : picker.Entries()) {
            for (const float edge : {entry.rangeLow, entry.rangeHigh}) {
                draws.push_back(edge);
                draws.push_back(std::nextafter(edge, inf));
                draws.push_back(std::nextafter(edge, -inf));
            }
        }
        // Values RandomFloat(total) gives, across the generator's whole range.
        for (long long n = 0; n <= 2147483647LL; n += 2147483647LL / 100003)
            draws.push_back(static_cast<float>(total * (static_cast<double>(n) / 2147483647.0)));
        draws.push_back(static_cast<float>(total * (2147483646.0 / 2147483647.0)));
        for (const float r : draws)
            ASSERT_EQ(picker.IndexAt(r), ScanIndex(picker, r)) << "table " << t << ", draw " << r;
    }
    WeightedPicker empty;
    EXPECT_EQ(empty.IndexAt(0), -1);
    EXPECT_EQ(empty.PickIndex(), -1);
}

// A pick takes exactly one draw from the generator, whatever the entries.
TEST(WeightedPickerTest, APickTakesOneDraw)
{
    WeightedPicker picker;
    for (int i = 0; i < 558; ++i)
        picker.Add("none" + std::to_string(i), 0);
    picker.Add("heavy", 10000);
    SeedRandom(31);
    const float first = RandomFloat(10000);
    const int second = RandomInt();
    SeedRandom(31);
    EXPECT_EQ(picker.Pick(), "heavy");
    EXPECT_EQ(RandomInt(), second);
    SeedRandom(31);
    EXPECT_EQ(picker.PickIndex(), picker.IndexAt(first));
    EXPECT_EQ(RandomInt(), second);
}

TEST(WeightedPickerTest, PicksAreTheSeededSequence)
{
    WeightedPicker picker;
    picker.Add("a", 1);
    picker.Add("b", 1);
    SeedRandom(5);
    const auto first = Draw(picker, 50);
    SeedRandom(5);
    EXPECT_EQ(Draw(picker, 50), first);
    picker.Clear();
    EXPECT_EQ(picker.Pick(), "");
}

}  // namespace
}  // namespace Vorn
