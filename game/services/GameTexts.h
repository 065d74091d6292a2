#pragma once
// Every text the game shows the player, by number, from "data/gametexts.txt"
// beside the program: one text per line, a decimal number, one space, the
// text ("\n" in a text is a line break). Text -1 is the window title; 0 is
// never a text number.
//
// The file is UTF-16 little-endian (with or without a byte-order mark) or
// UTF-8 with a byte-order mark; a file without a mark that holds no zero
// byte in its first 64 bytes is taken as UTF-8, so a hand-written UTF-8
// file reads too. CR LF line ends read as LF.
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace Vorn {

class GameTexts {
public:
    static constexpr const char* DefaultPath = "data/gametexts.txt";

    // Replaces the table with the file's texts; a file that cannot be opened
    // leaves the table empty. A later line with the same number replaces
    // an earlier one; the last line needs no line end. Empty when the texts
    // were read, else what is wrong with the file (missing, empty, not text,
    // cut inside a character, no texts), naming it; the texts that could be
    // read are in the table all the same.
    std::string Load(const std::string& path = DefaultPath);
    // Empty when the number is not in the table. A number asked for that
    // is not there (a file cut short, a line lost) is told to the sink
    // once, naming the file; 0 is never a text and is not told.
    std::u16string Get(int number) const;
    size_t Count() const { return mTexts.size(); }
    // Hears each missing text asked for (any thread).
    void SetMissingTextSink(std::function<void(const std::string&)> sink) { mMissingTextSink = std::move(sink); }

    // The text of a file's bytes, by the rules above.
    static std::u16string DecodeFileText(std::string_view bytes);

private:
    // Empty when the bytes are whole text in one of the encodings above.
    static std::string Problem(std::string_view bytes);

    std::map<int, std::u16string> mTexts;
    std::string mPath = DefaultPath;
    std::function<void(const std::string&)> mMissingTextSink;
    // The missing numbers told already.
    mutable std::mutex mToldLock;
    mutable std::set<int> mTold;
};

}  // namespace Vorn
