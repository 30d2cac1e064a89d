// Whether an outbound request goes through a proxy, and which: loopback
// hosts and the hosts of NO_PROXY (or no_proxy) always go direct; then the
// service setting "proxy" decides ("none", an address, or empty for
// automatic); then HTTPS_PROXY / https_proxy / ALL_PROXY for https targets
// and HTTP_PROXY / http_proxy / ALL_PROXY for the others; last the machine's
// default, which is none on Linux.
//
// Proxy addresses are read as [http://][user[:password]@]host[:port][/...];
// only the http scheme names a proxy. A password never goes into a log line
// or an error message: use mask_proxy_password for any text that shows one.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// mask_proxy_password is shared with the settings.
#include "service/core/proxy_password.h"

namespace morvantel
{
    // Longest value of the proxy setting accepted.
    inline constexpr std::size_t proxy_setting_limit = 512;

    struct proxy_address
    {
        std::string host; // brackets of an IPv6 literal removed
        int port = 0;     // 80 when the address names none
        std::string user;     // percent-decoded, empty when none
        std::string password; // percent-decoded, empty when none
    };

    // Hands over the service setting "proxy"; read by every later proxy_for.
    void set_proxy_setting(std::string_view setting);

    // Whether a value may be stored as the setting: empty, "none", or an
    // address of at most 512 characters that parse_proxy_address reads.
    bool proxy_setting_valid(std::string_view candidate);

    // The proxy text for a target base ("https://host:port"), or empty for a
    // direct connection. The caller still checks it with parse_proxy_address
    // and goes direct when it does not read.
    std::string proxy_for(std::string_view base);

    // Reads a proxy address; false when it is not one (out is then reset or
    // partly filled and must not be used).
    bool parse_proxy_address(std::string_view text, proxy_address& out);

    // The host of a base address, lower-case, without brackets.
    std::string url_host(std::string_view base);

    // True when the host (lower-case, no brackets) never uses a proxy:
    // localhost, ::1, 127.*, and the pieces of NO_PROXY or no_proxy.
    bool no_proxy_match(std::string_view host);
}
