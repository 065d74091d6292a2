#include "game/services/WeightedPicker.h"

#include "util/MersenneRandom.h"

namespace Vorn {

void WeightedPicker::Add(const std::string& name, float weight)
{
    mEntries.push_back(WeightedEntry{name, weight, 0, 0});
    mRangesValid = false;
}

void WeightedPicker::AddWeight(const std::string& name, float amount)
{
    mRangesValid = false;
    for (WeightedEntry& entry : mEntries) {
        if (entry.name == name) {
            entry.weight += amount;
            return;
        }
    }
}

void WeightedPicker::RebuildRanges()
{
    mTotal = 0;
    for (WeightedEntry& entry : mEntries) {
        entry.rangeLow = mTotal;
        entry.rangeHigh = mTotal + entry.weight;
        mTotal = mTotal + entry.weight;
    }
    mRangesValid = true;
}

std::string WeightedPicker::Pick()
{
    if (mEntries.empty())
        return std::string();
    if (!mRangesValid)
        RebuildRanges();
    const float r = RandomFloat(mTotal);
    for (const WeightedEntry& entry : mEntries) {
        if (entry.rangeLow <= r && r < entry.rangeHigh)
            return entry.name;
    }
    // The draw can equal the total, which no half-open range holds, and
    // weights of 0 or less hold nothing at all: the last entry answers then.
    return mEntries.back().name;
}

void WeightedPicker::Clear()
{
    mEntries.clear();
    mRangesValid = false;
}

}  // namespace Vorn
