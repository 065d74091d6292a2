// Feeds arbitrary bytes to XMLParser twice: as a disk file (text mode) and as
// a file inside a pak archive. Without carriage returns both must give the
// same items, the same error and the same line.
#include <cstdint>
#include <string>

#include "fuzz/FuzzFiles.h"
#include "resources/PakInterface.h"
#include "resources/PakWriter.h"
#include "resources/XMLParser.h"

namespace {

std::u16string Run(const std::string& path) {
    Vorn::XMLParser parser;
    parser.SetReturnComments(true);
    if (!parser.OpenFile(path))
        __builtin_trap();   // the file was just written
    std::u16string log;
    Vorn::XMLItem item;
    int lastLine = parser.LineNumber();
    while (parser.NextItem(item)) {
        if (item.type == Vorn::XMLItemType::None || parser.LineNumber() < lastLine)
            __builtin_trap();
        lastLine = parser.LineNumber();
        log += char16_t(u'0' + static_cast<int>(item.type));
        log += item.section + u'|' + item.value + u'|' + item.instruction;
        for (const std::u16string& name : item.attributeOrder) {
            auto it = item.attributes.find(name);
            if (it == item.attributes.end())
                __builtin_trap();
            log += u' ' + name + u'=' + it->second;
        }
        log += u'\n';
    }
    if (parser.HasFailed() == parser.ErrorText().empty())
        __builtin_trap();
    log += u"#" + parser.ErrorText() + u"@";
    for (char c : std::to_string(parser.LineNumber()))
        log += char16_t(c);
    return log;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const VornFuzz::ScratchFile xmlPathFile("xml");
    const std::string& xmlPath = xmlPathFile.Path();
    static const VornFuzz::ScratchFile pakPathFile("pak");
    const std::string& pakPath = pakPathFile.Path();
    VornFuzz::WriteAll(xmlPath, data, size);
    std::u16string fromDisk = Run(xmlPath);

    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string pak = PakArchiveBytes({{"in.xml", bytes}});
    VornFuzz::WriteAll(pakPath, pak.data(), pak.size());
    PakInterface paks;
    if (!paks.AddPakFile(pakPath))
        __builtin_trap();
    std::u16string fromPak = Run("in.xml");

    if (bytes.find('\r') == std::string::npos && fromDisk != fromPak)
        __builtin_trap();
    return 0;
}
