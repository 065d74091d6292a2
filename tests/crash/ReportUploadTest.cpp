// The upload request and the report server setting.
#include "crash/ReportHost.h"
#include "crash/ReportUpload.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using namespace Vorn;

// A fixed boundary lets the expected bodies below be written out byte for byte; the random one
// comes from RandomBoundary and ChooseBoundary, tested further down.
const std::string kB = "BOUNDARY";

// The five parts always come in the order prod, version, usertext, errortitle, errortext, and each
// value is followed by CRLF, so the empty userText still gets a part whose value is just that
// CRLF.
TEST(UploadRequest, IsTheFivePartsAndTheClosingBoundaryByteForByte)
{
    UploadParts parts;
    parts.product = "Tessmere";
    parts.version = "1.0";
    parts.errorTitle = "Exception at 000F:00001234";
    parts.errorText = "report\r\nlines\r\n";
    // errortext already ends in CRLF, so its part ends in two CRLFs before the closing boundary.
    const std::string body =
        "--BOUNDARY\r\nContent-Disposition: form-data; name=\"prod\"\r\n\r\nTessmere\r\n"
        "--BOUNDARY\r\nContent-Disposition: form-data; name=\"version\"\r\n\r\n1.0\r\n"
        "--BOUNDARY\r\nContent-Disposition: form-data; name=\"usertext\"\r\n\r\n\r\n"
        "--BOUNDARY\r\nContent-Disposition: form-data; name=\"errortitle\"\r\n\r\nException at 000F:00001234\r\n"
        "--BOUNDARY\r\nContent-Disposition: form-data; name=\"errortext\"\r\n\r\nreport\r\nlines\r\n\r\n"
        "--BOUNDARY--\r\n";
    EXPECT_EQ(BuildUploadBody(parts, kB), body);
    // Content-Length is the byte count of the body built above, and the Host header carries the
    // setting as given, port included.
    EXPECT_EQ(BuildUploadRequest(parts, "reports.example:8080", kB),
              "POST /vantrel_error.php HTTP/1.1\r\nContent-Type: multipart/form-data; boundary=BOUNDARY\r\n"
              "User-Agent: Mozilla/4.0 (compatible; kelvane)\r\n"
              "Host: reports.example:8080\r\n"
              "Content-Length: " + std::to_string(body.size()) + "\r\n"
              "Connection: close\r\n\r\n" + body);
}

// extraFields are given as zeta then alpha but come out alpha then zeta, both ahead of prod, so
// they are emitted in name order and not in insertion order.
TEST(UploadRequest, ExtraFieldsComeFirstInNameOrderAndTheAttachmentLast)
{
    UploadParts parts;
    parts.extraFields = {{"zeta", "z"}, {"alpha", "a"}};
    // The length argument keeps the leading NUL byte; the bytes also hold CRLF and "--" to show
    // the attachment goes into the body unchanged.
    std::string bytes("\x00\x01\xFF\x80 binary\r\n--", 14);
    parts.attach = true;
    parts.attachment = bytes;
    const std::string body = BuildUploadBody(parts, kB);
    // rfind with a start position of 0 returns 0 only when the body starts with the given text.
    EXPECT_EQ(body.rfind("--BOUNDARY\r\nContent-Disposition: form-data; name=\"alpha\"\r\n\r\na\r\n"
                         "--BOUNDARY\r\nContent-Disposition: form-data; name=\"zeta\"\r\n\r\nz\r\n"
                         "--BOUNDARY\r\nContent-Disposition: form-data; name=\"prod\"",
                         0),
              0u);
    const std::string tail = "--BOUNDARY\r\nContent-Disposition: form-data; name=\"demofile\"; filename=\"kelvane.dmo\"\r\n"
                             "Content-Type: application/octet-stream\r\n\r\n" + bytes + "\r\n--BOUNDARY--\r\n";
    // Without this guard, substr would throw when the body is shorter than the expected tail.
    ASSERT_GE(body.size(), tail.size());
    EXPECT_EQ(body.substr(body.size() - tail.size()), tail);
    const std::string request = BuildUploadRequest(parts, "h", kB);
    EXPECT_NE(request.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);
}

TEST(UploadBoundary, IsRandomAndNeverInAPart)
{
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string b = RandomBoundary();
        // 43 characters, of which the first 27 are dashes, so 16 characters vary between draws.
        EXPECT_EQ(b.size(), 43u);
        EXPECT_EQ(b.rfind(std::string(27, '-'), 0), 0u);
        seen.insert(b);
    }
    // Twenty draws giving twenty distinct strings is the test's check that the value is random.
    EXPECT_EQ(seen.size(), 20u);

    UploadParts parts;
    parts.userText = "I typed --AAAA into the box";
    parts.attach = true;
    parts.attachment = "BBBB";
    const char* const draws[] = {"AAAA", "BBBB", "CCCC"};
    int next = 0;
    // A boundary that occurs inside any part is rejected: AAAA appears in the user text, BBBB is
    // the attachment, so the third draw, CCCC, is taken and the generator is called exactly three
    // times.
    EXPECT_EQ(ChooseBoundary(parts, [&] { return std::string(draws[next++]); }), "CCCC");
    EXPECT_EQ(next, 3);
    parts.attach = false;  // an attachment that is not sent does not count
    // Starting from the second draw, BBBB is now accepted at once, since an unsent attachment is
    // not searched.
    next = 1;
    EXPECT_EQ(ChooseBoundary(parts, [&] { return std::string(draws[next++]); }), "BBBB");
}

TEST(UploadUserText, IsCutAfter8191CharactersOnACharacterBoundary)
{
    // The limit counts UTF-16 units: 10000 units of 'a' give 8191 bytes of UTF-8.
    EXPECT_EQ(CutUserText(std::u16string(10000, u'a')), std::string(8191, 'a'));
    // A non-ASCII character is written as UTF-8: one UTF-16 unit becomes two bytes here.
    EXPECT_EQ(CutUserText(u"short \u00e9"), "short \xC3\xA9");
    // A pair that would be split at the limit goes whole.
    std::u16string text(8190, u'b');
    // 8190 units plus the pair fill units 8191 and 8192, so the pair crosses the limit; the pair
    // and everything after it are dropped.
    text += u"\U0001F600";
    text += u"c";
    EXPECT_EQ(CutUserText(text), std::string(8190, 'b'));
    // With 8189 units the pair ends exactly at unit 8191 and is kept as four UTF-8 bytes; the 'c'
    // after it is cut.
    text = std::u16string(8189, u'b') + u"\U0001F600" + u"c";
    EXPECT_EQ(CutUserText(text), std::string(8189, 'b') + "\xF0\x9F\x98\x80");
}

TEST(ReportHostSetting, TakesOnlyAPlainHostAndPort)
{
    const struct {
        const char* setting;
        bool ok;
        const char* host;
        int port;
        const char* header;
    } cases[] = {
        {"reports.example", true, "reports.example", 80, "reports.example"},
        {"reports.example:8080", true, "reports.example", 8080, "reports.example:8080"},
        {"127.0.0.1:65535", true, "127.0.0.1", 65535, "127.0.0.1:65535"},
        {"[::1]:8080", true, "::1", 8080, "[::1]:8080"},
        {"[::1]", true, "::1", 80, "[::1]"},
        {"localhost", true, "localhost", 80, "localhost"},
        {"", false, "", 0, ""},
        {"http://reports.example", false, "", 0, ""},
        {"https://reports.example", false, "", 0, ""},
        {"reports.example/upload", false, "", 0, ""},
        {"reports.example\r\nX-Evil: 1", false, "", 0, ""},
        {"reports.example\n", false, "", 0, ""},
        {"reports.example:0", false, "", 0, ""},
        {"reports.example:65536", false, "", 0, ""},
        {"reports.example:-1", false, "", 0, ""},
        {"reports.example:", false, "", 0, ""},
        {"reports.example:80x", false, "", 0, ""},
        {"user@reports.example", false, "", 0, ""},
        {"bad_name.example", false, "", 0, ""},
        {"-lead.example", false, "", 0, ""},
        {"a..b", false, "", 0, ""},
        {"two words", false, "", 0, ""},
        {"::1", false, "", 0, ""},
        {"[::1", false, "", 0, ""},
        {"[nothost]:80", false, "", 0, ""},
    };
    for (const auto& c : cases) {
        ReportAddress address;
        std::string why;
        // On every rejected setting the reason must be filled in, which the else branch checks.
        EXPECT_EQ(ParseReportHost(c.setting, address, &why), c.ok) << c.setting;
        if (c.ok) {
            EXPECT_EQ(address.host, c.host) << c.setting;
            EXPECT_EQ(address.port, c.port) << c.setting;
            // The header value keeps the brackets around an IPv6 host and the port only when the
            // setting gave one, for example "[::1]" stays "[::1]" with port 80.
            EXPECT_EQ(HostHeaderValue(address), c.header) << c.setting;
        } else {
            EXPECT_FALSE(why.empty()) << c.setting;
        }
    }
}

}  // namespace
