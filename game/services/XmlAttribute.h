#pragma once
// One attribute of an XmlNode: name and value as the file's bytes (no
// conversion); readers convert values themselves.
#include <string>

namespace Vorn {

struct XmlAttribute {
    std::string name;
    std::string value;
};

}  // namespace Vorn
