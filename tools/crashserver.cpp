// A small report server for trying the crash report upload by hand: it
// listens on 127.0.0.1 (port 8080, or the one given), and for each POST it
// receives prints the form fields (a file's size instead of its bytes) and
// answers 200.
//
//   build/<dir>/tools/crashserver [port]
//   then set "ReportHost"="127.0.0.1:8080" under [SOFTWARE\Orlavent\Tessmere]
//   in ~/.config/Orlavent/Tessmere/settings.ini and run ./play -crash
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The bytes of a request: headers, then Content-Length bytes of body (at
// most 64 MB).
bool ReadRequest(int fd, std::string& headers, std::string& body)
{
    std::string data;
    char buffer[65536];
    size_t headerEnd = std::string::npos;
    size_t length = 0;
    for (;;) {
        // Done once the blank line and Content-Length body bytes have arrived; without that header
        // the length stays 0 and the body is empty.
        if (headerEnd != std::string::npos && data.size() >= headerEnd + 4 + length)
            break;
        // A peer that closes before the request is complete counts as a failed read.
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        data.append(buffer, static_cast<size_t>(n));
        // The header end is searched for only until it is found; Content-Length must appear before
        // it, and it must match exactly in that capitalisation.
        if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
            const size_t at = data.find("Content-Length: ");
            if (at != std::string::npos && at < headerEnd)
                length = std::strtoul(data.c_str() + at + 16, nullptr, 10);
            // 64u << 20 is 64 MB; a larger declared body is refused before it is read.
            if (length > (64u << 20))
                return false;
        }
    }
    // Bytes beyond the declared length are dropped.
    headers = data.substr(0, headerEnd);
    body = data.substr(headerEnd + 4, length);
    return true;
}

void PrintFields(const std::string& headers, const std::string& body)
{
    const size_t at = headers.find("boundary=");
    if (at == std::string::npos) {
        std::printf("no multipart boundary\n");
        return;
    }
    // Takes the boundary up to the end of its header line; in the body each delimiter is "--"
    // followed by that boundary.
    const std::string boundary = "--" + headers.substr(at + 9, headers.find("\r\n", at) - at - 9);
    size_t pos = body.find(boundary);
    while (pos != std::string::npos) {
        const size_t start = pos + boundary.size();
        // "--" right after a delimiter marks the last one.
        if (body.compare(start, 2, "--") == 0)
            break;
        const size_t headEnd = body.find("\r\n\r\n", start);
        const size_t next = body.find("\r\n" + boundary, start);
        // A part without a blank line, or whose next delimiter comes before it, stops the listing.
        if (headEnd == std::string::npos || next == std::string::npos || next < headEnd)
            break;
        const std::string head = body.substr(start, headEnd - start);
        // The value runs from the blank line to the CRLF before the next delimiter.
        const std::string value = body.substr(headEnd + 4, next - headEnd - 4);
        const size_t name = head.find("name=\"");
        const std::string field = name == std::string::npos
                                      ? "?"
                                      : head.substr(name + 6, head.find('"', name + 6) - name - 6);
        if (head.find("filename=") != std::string::npos)
            std::printf("%s: a file of %zu bytes\n", field.c_str(), value.size());
        else
            std::printf("%s: %s\n", field.c_str(), value.c_str());
        // Skips that CRLF so pos points at the next delimiter.
        pos = next + 2;
    }
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    // A non-number reads as 0 and gets the usage message.
    const int port = argc > 1 ? std::atoi(argv[1]) : 8080;
    if (port < 1 || port > 65535) {
        std::fprintf(stderr, "usage: crashserver [port]\n");
        return 2;
    }
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Loopback only, so nothing outside this machine can connect.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 4) != 0) {
        std::perror("crashserver");
        return 1;
    }
    std::printf("crashserver: listening on 127.0.0.1:%d\n", port);
    std::fflush(stdout);
    for (;;) {
        // Connections are served one at a time, in this loop.
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::string headers, body;
        // A failed read gets no answer; the connection is just closed.
        if (ReadRequest(fd, headers, body)) {
            std::printf("---- %s\n", headers.substr(0, headers.find("\r\n")).c_str());
            PrintFields(headers, body);
            const char answer[] = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            // MSG_NOSIGNAL keeps a client that has already gone from raising SIGPIPE; the size
            // leaves out the string's terminating NUL.
            send(fd, answer, sizeof answer - 1, MSG_NOSIGNAL);
        }
        close(fd);
    }
}
