/*
 * Checks the "ReportHost" setting and builds the Host header from it. ParseReportHost refuses
 * control characters, schemes, paths, users and blanks. It then splits the setting into a
 * bracketed IPv6 address or a name, each with an optional port, and checks the host with IsIPv6 or
 * IsValidHostName. HostHeaderValue puts the brackets back for an IPv6 host.
 */
#include "crash/ReportHost.h"

#include <arpa/inet.h>

#include <algorithm>

#include "util/GccFalseAlarms.h"

namespace Vorn {

namespace {

bool IsIPv6(std::string_view host)
{
    // Longer text is refused before it is copied. inet_pton returns 1 only for a valid address.
    if (host.empty() || host.size() > 45)
        return false;
    in6_addr address;
    return inet_pton(AF_INET6, std::string(host).c_str(), &address) == 1;
}

bool ParsePort(std::string_view text, int& port)
{
    // At most five digits, so the value cannot overflow an int; "0" and "99999" then fail the
    // range test.
    if (text.empty() || text.size() > 5 || !std::all_of(text.begin(), text.end(), [](char c) {
            return c >= '0' && c <= '9';
        }))
        return false;
    port = 0;
    for (char c : text)
        port = port * 10 + (c - '0');
    return port >= 1 && port <= 65535;
}

bool Fail(std::string* why, const char* reason)
{
    if (why)
        *why = reason;
    return false;
}

}  // namespace

bool IsValidHostName(std::string_view host)
{
    if (IsIPv6(host))
        return true;
    if (host.empty() || host.size() > 253)
        return false;
    size_t label = 0;
    // The loop runs one step past the end, treating it as a '.', so the last label is checked like
    // the others. An empty label ("a..b", ".a", "a.") fails. A label whose first character (host[i
    // - label]) or last character (host[i - 1]) is '-' also fails; for example, "ab-.c" fails at
    // its '.'.
    for (size_t i = 0; i <= host.size(); ++i) {
        const char c = i < host.size() ? host[i] : '.';
        if (c == '.') {
            if (label == 0 || label > 63 || host[i - 1] == '-' || host[i - label] == '-')
                return false;
            label = 0;
            continue;
        }
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok)
            return false;
        ++label;
    }
    return true;
}

bool ParseReportHost(std::string_view setting, ReportAddress& out, std::string* why)
{
    out = ReportAddress();
    if (setting.empty())
        return Fail(why, "no report server is set");
    for (char c : setting) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return Fail(why, "the report server holds a control character");
    }
    if (setting.find("://") != std::string_view::npos || setting.find("//") != std::string_view::npos)
        return Fail(why, "the report server is given with a scheme; give the host alone");
    if (setting.find_first_of("/?#@ \\") != std::string_view::npos)
        return Fail(why, "the report server holds a path, a user or a blank; give the host alone");
    std::string_view host = setting;
    std::string_view port;
    // "[::1]:8080" gives the host "::1" and the port "8080". Whatever is between the brackets must
    // be an IPv6 address.
    if (setting.front() == '[') {
        const size_t close = setting.find(']');
        if (close == std::string_view::npos)
            return Fail(why, "the report server's address has no closing bracket");
        host = setting.substr(1, close - 1);
        std::string_view rest = setting.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':')
                return Fail(why, "the report server's address is followed by something other than a port");
            port = rest.substr(1);
            if (port.empty())
                return Fail(why, "the report server's port is empty");
        }
        if (!IsIPv6(host))
            return Fail(why, "the report server's bracketed address is no IPv6 address");
    } else {
        // Only the first colon splits. So "fe80::1" gives the port ":1", which ParsePort refuses.
        const size_t colon = setting.find(':');
        if (colon != std::string_view::npos) {
            host = setting.substr(0, colon);
            port = setting.substr(colon + 1);
            if (port.empty())
                return Fail(why, "the report server's port is empty");
        }
        if (IsIPv6(host) || !IsValidHostName(host))
            return Fail(why, "the report server is no host name or address");
    }
    // With no port given, the port stays 80.
    out.host = std::string(host);
    if (!port.empty() && !ParsePort(port, out.port))
        return Fail(why, "the report server's port is not a number from 1 to 65535");
    return true;
}

std::string HostHeaderValue(const ReportAddress& address)
{
    // A host name cannot hold ':', so a colon marks an IPv6 address. {"::1", 8080} gives
    // "[::1]:8080", and {"example", 80} gives "example".
    std::string value = address.host.find(':') != std::string::npos ? "[" + address.host + "]" : address.host;
    VORN_STRING_PLUS_FALSE_ALARM_BEGIN
    if (address.port != 80)
        value += ":" + std::to_string(address.port);
    VORN_STRING_PLUS_FALSE_ALARM_END
    return value;
}

}  // namespace Vorn
