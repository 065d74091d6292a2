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
    // The first entry whose range holds the draw; when none does (the draw
    // equals the total, or no weight is above 0) the last entry. An entry of
    // weight 0 or less holds no range, so it is chosen only as the last
    // entry. No entries: "".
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
