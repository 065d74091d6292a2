#include "game/services/WeightedPicker.h"

#include <gtest/gtest.h>

#include <map>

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
