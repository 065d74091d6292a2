#include "game/services/GameTexts.h"

#include "game/services/LeadingNumber.h"
#include "game/services/TextLayout.h"
#include "game/services/UnicodeLineReader.h"
#include "graphics/FileBytes.h"
#include "platform/Text.h"

namespace Vorn {

namespace {

bool LooksLikeUtf16(std::string_view bytes)
{
    return bytes.substr(0, 64).find('\0') != std::string_view::npos;
}

}  // namespace

std::u16string GameTexts::DecodeFileText(std::string_view bytes)
{
    std::u16string text;
    if (bytes.starts_with("\xFF\xFE"))
        text = Utf16LittleEndianText(bytes.substr(2));
    else if (bytes.starts_with("\xEF\xBB\xBF"))
        text = Plat::Utf8ToUtf16(bytes.substr(3));
    else if (LooksLikeUtf16(bytes))
        text = Utf16LittleEndianText(bytes);
    else
        text = Plat::Utf8ToUtf16(bytes);

    // Text mode: CR LF reads as LF; a lone CR stays.
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n'))
            out += text[i];
    return out;
}

std::string GameTexts::Problem(std::string_view bytes)
{
    if (bytes.empty())
        return "is empty";
    const bool utf16 = bytes.starts_with("\xFF\xFE") || (!bytes.starts_with("\xEF\xBB\xBF") && LooksLikeUtf16(bytes));
    if (utf16 ? bytes.size() % 2 != 0 : !Plat::IsValidUtf8(bytes))
        return "is damaged: it does not hold text";
    // A last line without its line end is taken as it is (a hand-edited
    // file often lacks it); a file that ends between the two halves of a
    // character was cut.
    const std::u16string text = DecodeFileText(bytes);
    if (utf16 && !text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF)
        return "is cut short: it ends inside a character";
    return {};
}

std::string GameTexts::Load(const std::string& path)
{
    mTexts.clear();
    mPath = path;
    {
        std::lock_guard<std::mutex> hold(mToldLock);
        mTold.clear();
    }
    std::string bytes;
    if (!ReadFileBytes(path, bytes))
        return "The texts file " + path + " cannot be read.";
    UnicodeLineReader reader(DecodeFileText(bytes), false);
    std::u16string line;
    while (reader.NextNonEmpty(line)) {
        const std::u16string word = FirstWord(line);
        const int number = ParseLeadingInt(word);
        if (number == 0)
            continue;
        // The text follows the number and one space; a line that holds only
        // a number has an empty text.
        mTexts[number] = word.size() < line.size() ? line.substr(word.size() + 1) : std::u16string();
    }
    // What could be read stays in the table; the caller decides about the
    // problem.
    std::string problem = Problem(bytes);
    if (problem.empty() && mTexts.empty())
        problem = "holds no texts";
    return problem.empty() ? std::string() : "The texts file " + path + " " + problem + ".";
}

std::u16string GameTexts::Get(int number) const
{
    const auto it = mTexts.find(number);
    if (it != mTexts.end())
        return it->second;
    if (number != 0 && mMissingTextSink) {
        bool first = false;
        {
            std::lock_guard<std::mutex> hold(mToldLock);
            first = mTold.insert(number).second;
        }
        if (first)
            mMissingTextSink("Text " + std::to_string(number) + " is not in the texts file " + mPath +
                             "; it shows empty.");
    }
    return std::u16string();
}

}  // namespace Vorn
