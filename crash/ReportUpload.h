#pragma once
// The crash report's upload request: an HTTP/1.1 POST of multipart form
// data with the application's extra fields (in name order), "prod",
// "version", "usertext", "errortitle", "errortext" and, when the user chose
// to send it, the recorded demo as "demofile" (file name "kelvane.dmo",
// bytes unchanged). The boundary is random for each request and never
// occurs in any part.
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace Vorn {

struct UploadParts {
    std::map<std::string, std::string> extraFields;
    std::string product;
    std::string version;
    std::string userText;
    std::string errorTitle;
    std::string errorText;
    bool attach = false;
    std::string attachment;   // the file's bytes
};

// What the user may type: at most this many characters reach the report.
inline constexpr size_t kMaxUserTextLength = 8191;
// The first kMaxUserTextLength characters (UTF-16 units, never half of a
// pair), as UTF-8.
std::string CutUserText(std::u16string_view text);

// A fresh random boundary ("-" x 27 and 16 hexadecimal digits).
std::string RandomBoundary();
// True when the boundary occurs in no name or value of the parts.
bool BoundaryFits(const UploadParts& parts, std::string_view boundary);
// Draws boundaries until one fits (the generator is RandomBoundary unless a
// test gives its own).
std::string ChooseBoundary(const UploadParts& parts,
                           const std::function<std::string()>& generator = RandomBoundary);

std::string BuildUploadBody(const UploadParts& parts, std::string_view boundary);
// The whole request for the host (the Host header's value).
std::string BuildUploadRequest(const UploadParts& parts, std::string_view host, std::string_view boundary);

}  // namespace Vorn
