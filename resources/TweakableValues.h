#pragma once
// Tweakable values: a developer marks literals in the source (M(...) from
// resources/TweakMarks.h) and, while the program runs, has the source files
// of the marked literals read again, so that the new values take effect
// without a rebuild.
//
// Each marked literal compiles into a record in a linker section of its own
// ("vorn_tweaks"), writable, so the records are found from the section's
// bounds (never by searching memory) and are updated in place. A record
// registers itself the first time its literal is evaluated; until its
// source has been read again the literal keeps its compiled value.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace Vorn {

// What a marked literal reads once its source has been read again.
struct TweakValue {
    std::atomic<bool> set{false};
    std::atomic<int> intValue{0};
    std::atomic<double> doubleValue{0};
    std::atomic<const char*> stringValue{""};
};

inline constexpr char kTweakMarker[] = "VORNMODVAL";

// One marked literal. location: its source file path, line and a counter,
// separated by commas ("game/Board.cpp,120,7").
struct alignas(8) TweakRecord {
    std::atomic<uint8_t> unregistered;
    std::atomic<TweakValue*> value;
    char marker[sizeof(kTweakMarker)];
    const char* location;
};

// Shows a message: text and title. The application passes its message box.
using TweakBoxFn = std::function<void(const std::string& text, const std::string& title)>;

// The marked literals of some records, by source file. The program has one
// over its section (TweakRegistry::Program); tests make their own.
class TweakRegistry {
public:
    // Relative source paths are read from sourceFolder; a source file counts
    // as changed when it was written after baseline (seconds since 1970).
    TweakRegistry(std::vector<TweakRecord*> records, std::string sourceFolder, int64_t baseline);
    TweakRegistry(const TweakRegistry&) = delete;
    TweakRegistry& operator=(const TweakRegistry&) = delete;

    // The registry of the program's own records, made on first use with the
    // program file's last-write time as the baseline.
    static TweakRegistry& Program();

    // Gives the record its value record (shared by the records of one
    // literal, as in the instances of a template); null for a record the
    // registry does not hold.
    TweakValue* Register(TweakRecord& record);

    // Reads every source file that holds a registered literal and sets the
    // values of its marked literals. True when a file was written after the
    // baseline (the newest such time becomes the baseline); false, with a
    // message, when none was or on the first error.
    bool Reload(const TweakBoxFn& showBox);

    int64_t Baseline() const { return mBaseline; }

private:
    struct Site {
        int line = 0;
        int counter = 0;
        TweakValue* value = nullptr;
        std::vector<TweakRecord*> records;
    };
    struct SourceFile {
        bool used = false;
        std::vector<Site> sites;  // by line, then counter
    };
    struct Message {
        std::string text;
        std::string title;
    };

    TweakValue* RegisterSite(SourceFile& file, Site& site);
    // Reads one source file and sets its literals; false with the message.
    bool ReparseFile(const std::string& path, SourceFile& file, Message& message);
    std::string NativePath(const std::string& path) const;

    std::mutex mLock;
    std::map<std::string, SourceFile> mFiles;
    std::map<TweakRecord*, std::pair<SourceFile*, std::size_t>> mSiteOf;
    std::deque<TweakValue> mValues;      // never freed: records point here
    std::deque<std::string> mStrings;    // likewise, for string literals
    std::string mSourceFolder;
    int64_t mBaseline = 0;
};

// The developer key's work: Program().Reload; without showBox the message is
// written to stderr.
bool ReloadTweakedValues(const TweakBoxFn& showBox = {});

// The value a marked literal has now (its compiled one until it is set).
template <class T>
T TweakValueOf(const TweakValue* value, T literal)
{
    if (value == nullptr || !value->set.load(std::memory_order_acquire))
        return literal;
    if constexpr (std::is_integral_v<T>)
        return static_cast<T>(value->intValue.load());
    else if constexpr (std::is_floating_point_v<T>)
        return static_cast<T>(value->doubleValue.load());
    else
        return value->stringValue.load();
}

// What M(...) evaluates: registers the record on first use.
template <class T>
T TweakedLiteral(TweakRecord& record, T literal)
{
    TweakValue* value = record.value.load(std::memory_order_acquire);
    if (value == nullptr)
        value = TweakRegistry::Program().Register(record);
    return TweakValueOf(value, literal);
}

}  // namespace Vorn

#define VORN_TWEAK_TEXT2(x) #x
#define VORN_TWEAK_TEXT(x) VORN_TWEAK_TEXT2(x)
// A literal whose value may be read again from its source file; its record
// lies in the section "vorn_tweaks" (aligned as the type, so the records of
// a file lie one after the other).
#define VORN_TWEAK_LITERAL(literal)                                                                        \
    (::Vorn::TweakedLiteral(                                                                              \
        []() -> ::Vorn::TweakRecord& {                                                                    \
            __attribute__((section("vorn_tweaks"), used, aligned(8))) static ::Vorn::TweakRecord record = { \
                {1}, {nullptr}, "VORNMODVAL",                                                              \
                __FILE__ "," VORN_TWEAK_TEXT(__LINE__) "," VORN_TWEAK_TEXT(__COUNTER__)};                   \
            return record;                                                                                \
        }(),                                                                                              \
        literal))
