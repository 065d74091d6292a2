/*
 * Builds the multipart POST that carries a crash report. A caller picks a boundary with
 * ChooseBoundary from the same parts it then passes to BuildUploadRequest. That function builds
 * the body with BuildUploadBody, so Content-Length can be taken from it. CutUserText bounds the
 * user's text before it becomes a part.
 */
#include "crash/ReportUpload.h"

#include "util/StringUtils.h"

#include <sys/random.h>

#include <chrono>
#include <random>

namespace Vorn {

namespace {

void AppendPart(std::string& body, std::string_view boundary, std::string_view name, std::string_view value)
{
    // Each part is "--" and the boundary, the disposition with the name, a blank line, then the
    // value as is and CR LF.
    body += "--";
    body += boundary;
    body += "\r\nContent-Disposition: form-data; name=\"";
    body += name;
    body += "\"\r\n\r\n";
    body += value;
    body += "\r\n";
}

}  // namespace

std::string CutUserText(std::u16string_view text)
{
    // With more than 8191 units, the unit at index 8190 is the last one kept. If it is a high
    // surrogate, it is dropped as well, leaving 8190.
    if (text.size() > kMaxUserTextLength) {
        size_t keep = kMaxUserTextLength;
        // Half of a surrogate pair is no character.
        if (text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF)
            --keep;
        text = text.substr(0, keep);
    }
    return WideToNarrow(text);
}

std::string RandomBoundary()
{
    uint64_t bits = 0;
    // A failed or short read falls back to mixing two random_device draws with the clock.
    if (getrandom(&bits, sizeof bits, 0) != static_cast<ssize_t>(sizeof bits)) {
        std::random_device device;
        bits = (static_cast<uint64_t>(device()) << 32) ^ device() ^
               static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    // This gives 43 characters: 27 dashes and 16 uppercase hexadecimal digits.
    return std::string(27, '-') + FormatString("%016llX", static_cast<unsigned long long>(bits));
}

bool BoundaryFits(const UploadParts& parts, std::string_view boundary)
{
    auto holds = [boundary](std::string_view text) { return text.find(boundary) != std::string_view::npos; };
    for (const auto& [name, value] : parts.extraFields) {
        if (holds(name) || holds(value))
            return false;
    }
    // The attachment is checked only when it is sent.
    return !holds(parts.product) && !holds(parts.version) && !holds(parts.userText) && !holds(parts.errorTitle) &&
           !holds(parts.errorText) && !(parts.attach && holds(parts.attachment));
}

std::string ChooseBoundary(const UploadParts& parts, const std::function<std::string()>& generator)
{
    for (;;) {
        std::string boundary = generator();
        // An empty boundary is refused. The loop ends only when the generator yields one that
        // fits.
        if (!boundary.empty() && BoundaryFits(parts, boundary))
            return boundary;
    }
}

std::string BuildUploadBody(const UploadParts& parts, std::string_view boundary)
{
    std::string body;
    for (const auto& [name, value] : parts.extraFields)
        AppendPart(body, boundary, name, value);
    // These follow the extra fields, which come in the map's name order.
    AppendPart(body, boundary, "prod", parts.product);
    AppendPart(body, boundary, "version", parts.version);
    AppendPart(body, boundary, "usertext", parts.userText);
    AppendPart(body, boundary, "errortitle", parts.errorTitle);
    AppendPart(body, boundary, "errortext", parts.errorText);
    if (parts.attach) {
        body += "--";
        body += boundary;
        body += "\r\nContent-Disposition: form-data; name=\"demofile\"; filename=\"kelvane.dmo\"\r\n"
                "Content-Type: application/octet-stream\r\n\r\n";
        body += parts.attachment;
        body += "\r\n";
    }
    // The closing delimiter ends with "--".
    body += "--";
    body += boundary;
    body += "--\r\n";
    return body;
}

std::string BuildUploadRequest(const UploadParts& parts, std::string_view host, std::string_view boundary)
{
    const std::string body = BuildUploadBody(parts, boundary);
    std::string request = "POST /vantrel_error.php HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=";
    request += boundary;
    request += "\r\nUser-Agent: Mozilla/4.0 (compatible; kelvane)\r\n";
    request += "Host: ";
    request += host;
    request += "\r\n";
    // The length is the size of the body built above, in bytes.
    request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    request += "Connection: close\r\n";
    request += "\r\n";
    request += body;
    return request;
}

}  // namespace Vorn
