#pragma once
// The report server: a host name or address with an optional port, as the
// "ReportHost" setting gives it. The setting is taken only in its plain
// form (no scheme, no path, no user part, no control characters), so that
// it can only ever name a server, and the request's Host header is built
// from its parsed parts.
#include <string>
#include <string_view>

namespace Vorn {

struct ReportAddress {
    std::string host;   // a name, a dotted IPv4 address or an IPv6 address (without brackets)
    int port = 80;
};

// The setting's own form: "name", "name:port", "1.2.3.4:port" or
// "[v6]:port" with a port from 1 to 65535. False, with the reason, for
// anything else.
bool ParseReportHost(std::string_view setting, ReportAddress& out, std::string* why = nullptr);

// A host name (letters, digits, '-' and '.' in labels of 1 to 63), a dotted
// IPv4 address or an IPv6 address.
bool IsValidHostName(std::string_view host);

// The value of the request's Host header: the host, bracketed when it is
// an IPv6 address, and ":port" unless the port is 80.
std::string HostHeaderValue(const ReportAddress& address);

}  // namespace Vorn
