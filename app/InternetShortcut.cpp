/*
 * Scans the link text line by line, tracking whether the latest bracketed header names the
 * InternetShortcut section, and returns the trimmed value after the first URL key found inside it.
 */
#include "app/InternetShortcut.h"

#include "util/StringUtils.h"
#include "platform/Text.h"

namespace Vorn {

std::string InternetShortcutUrl(std::string_view text)
{
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (text.substr(0, kBom.size()) == kBom)
        text.remove_prefix(kBom.size());
    bool inSection = false;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string line = TrimSpaces(text.substr(0, end));
        // A last line without '\n' is still read, and the text then empties and ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.empty() && line.front() == '[') {
            const size_t close = line.find(']');
            // A header without ']' also ends the section, so keys after it are skipped.
            inSection = close != std::string::npos &&
                        Plat::EqualIgnoringAsciiCase(TrimSpaces(line.substr(1, close - 1)), "InternetShortcut");
            continue;
        }
        const size_t equals = line.find('=');
        if (inSection && equals != std::string::npos &&
            Plat::EqualIgnoringAsciiCase(TrimSpaces(line.substr(0, equals)), "URL"))
            return TrimSpaces(line.substr(equals + 1));
    }
    return std::string();
}

}  // namespace Vorn
