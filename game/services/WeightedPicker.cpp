#include "game/services/WeightedPicker.h"

#include <algorithm>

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
    mRangesRise = true;
    for (WeightedEntry& entry : mEntries) {
        // One sum for both: a range ends exactly where the next one starts.
        const float high = mTotal + entry.weight;
        entry.rangeLow = mTotal;
        entry.rangeHigh = high;
        mTotal = high;
        if (!(entry.rangeHigh >= entry.rangeLow))
            mRangesRise = false;
    }
    mRangesValid = true;
}

int WeightedPicker::IndexAt(float r)
{
    if (mEntries.empty())
        return -1;
    if (!mRangesValid)
        RebuildRanges();
    const int last = static_cast<int>(mEntries.size()) - 1;
    if (mRangesRise) {
        // Each range starts where the one before ends, so the first whose
        // end lies above r is the first that holds it, once r is within
        // 0 to the total. Below, at or above the total, or not a number:
        // no range holds it.
        if (!(r >= 0 && r < mTotal))
            return last;
        const auto it = std::upper_bound(mEntries.begin(), mEntries.end(), r,
                                         [](float value, const WeightedEntry& entry) { return value < entry.rangeHigh; });
        return static_cast<int>(it - mEntries.begin());
    }
    for (std::size_t i = 0; i < mEntries.size(); ++i) {
        if (mEntries[i].rangeLow <= r && r < mEntries[i].rangeHigh)
            return static_cast<int>(i);
    }
    // The draw can equal the total, which no half-open range holds, and
    // weights of 0 or less hold nothing at all: the last entry answers then.
    return last;
}

int WeightedPicker::PickIndex()
{
    if (mEntries.empty())
        return -1;
    if (!mRangesValid)
        RebuildRanges();
    return IndexAt(RandomFloat(mTotal));
}

std::string WeightedPicker::Pick()
{
    const int index = PickIndex();
    return index < 0 ? std::string() : mEntries[static_cast<std::size_t>(index)].name;
}

void WeightedPicker::Clear()
{
    mEntries.clear();
    mRangesValid = false;
}

}  // namespace Vorn
