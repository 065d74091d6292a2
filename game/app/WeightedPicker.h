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
    // One draw of RandomFloat(total): the first entry whose range holds it.
    // An entry of weight 0 or less is never chosen; when the draw lands on
    // the total, the last entry with a positive weight is. No such entry: "".
    std::string Pick();
    void Clear();

    const std::vector<WeightedEntry>& Entries() const { return mEntries; }
    float Total() const { return mTotal; }

private:
    std::vector<WeightedEntry> mEntries;
    bool mRangesValid = false;
    float mTotal = 0;
};

}  // namespace Vorn
