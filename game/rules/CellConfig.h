#pragma once
// One kind of cell, as its kind file in "data/cells/" describes it. Every
// cell keeps its own copy; the run-time flags (popped, timed, collected) live
// only in that copy.
#include <string>

namespace Vorn {

struct CellConfig {
    std::string path;
    std::string name;
    int nameNumber = -1;  // kind number of the name: cells match by it
    int pathNumber = -1;  // kind number of the path: caps and counts use it
    float oxygen = 0;
    int scores = 0;
    int birthCoins = 0;
    bool popped = false;
    bool timed = false;
    bool collected = false;
    bool stone = false;
    bool explosion = false;
    bool bonus = false;
    bool locked = false;
    bool canMirror = false;
    bool collectPart = false;

    CellConfig() = default;
    explicit CellConfig(const std::string& filePath) : path(filePath) {}
    void Assign(const CellConfig& other) { *this = other; }

    // Stones and collect parts never take part in lines or swaps.
    bool IsInert() const { return stone || collectPart; }
};

// The most a kind's file may give: scores for one cell, and cells turned
// into coins by one.
constexpr int kMaxCellScores = 10000;
constexpr int kMaxBirthCoins = 100;

// Reads a kind file. A file that cannot be opened gives the defaults with
// the path set and an empty name. problem (when given) says what is wrong
// with a file that cannot be opened or parsed, that holds no kind, or whose
// numbers are out of range (scores from 0 to kMaxCellScores, an oxygen value
// from 0 to 100, birth coins from 0 to kMaxBirthCoins; such a number keeps
// its default), and is emptied for a good one. A file that cannot be parsed
// or has such a number is told by a problem starting with kCellFileDamaged.
constexpr const char* kCellFileDamaged = "is damaged";
CellConfig ReadCellConfigFile(const std::string& path, std::string* problem = nullptr);

}  // namespace Vorn
