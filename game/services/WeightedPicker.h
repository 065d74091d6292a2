#pragma once
// Weighted random choice among named entries, drawn from the process's
// seeded generator (the cell rules pick the next cell kind with it).
#include <string>
#include <vector>

namespace Vorn {

struct WeightedEntry {
    std::string name;
    float weight = 0;
    float rangeLow = 0;
    float rangeHigh = 0;
};

class WeightedPicker {
public:
    WeightedPicker() = default;

    void Add(const std::string& name, float weight);
    // Adds amount to the first entry of exactly that name; no entry: nothing.
    void AddWeight(const std::string& name, float amount);
    void RebuildRanges();
    // One draw of RandomFloat(total): the first entry whose range holds it;
    // when none does (the draw equals the total, or no weight is above 0)
    // the last entry. An entry of weight 0 or less holds no range, so it is
    // chosen only as the last entry. No entries: "".
    std::string Pick();
    // The same draw, answering the entry's index; -1 when there are none.
    int PickIndex();
    // The entry a draw of r chooses (the ranges rebuilt first when needed);
    // -1 when there are none.
    int IndexAt(float r);
    void Clear();

    const std::vector<WeightedEntry>& Entries() const { return mEntries; }
    float Total() const { return mTotal; }

private:
    std::vector<WeightedEntry> mEntries;
    bool mRangesValid = false;
    // The ranges follow one another in order (no weight below 0 or not a
    // number): a draw is found by halving. Otherwise each entry is asked.
    bool mRangesRise = false;
    float mTotal = 0;
};

}  // namespace Vorn
