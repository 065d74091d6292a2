#pragma once
// Link files ("play.url", "website.url"): an INI text whose
// [InternetShortcut] section names the link on its URL= line.
#include <string>
#include <string_view>

namespace Vorn {

// The value of the first URL= line of the [InternetShortcut] section
// (section and key in any case, blanks around both trimmed, CR LF or LF line
// ends, a UTF-8 byte-order mark ignored); empty when there is none.
std::string InternetShortcutUrl(std::string_view fileText);

}  // namespace Vorn
