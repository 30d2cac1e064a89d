// Reads any text as a proxy address. An accepted address has a host of the
// allowed characters and a port from 1 to 65535; its masked form reads as
// the same address with the password masked when it had a user part with a
// password, and as the same text otherwise; the setting check agrees with
// the reading.
#include "service/outbound/proxy_selection.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{
    [[noreturn]] void fail(const char* what, std::string_view text)
    {
        std::fprintf(stderr, "proxy address fuzzer: %s\n%.*s\n", what, static_cast<int>(text.size()), text.data());
        std::abort();
    }

    bool allowed(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
               c == ':' || c == '_';
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    morvantel::proxy_address address;
    const bool read = morvantel::parse_proxy_address(text, address);
    if (text.size() <= morvantel::proxy_setting_limit && text != "" && text != "none" &&
        morvantel::proxy_setting_valid(text) != read)
        fail("the setting check and the reading disagree", text);
    if (!read) return 0;
    if (address.host.empty() || address.port < 1 || address.port > 65535) fail("bad host or port", text);
    for (char c : address.host)
        if (!allowed(c)) fail("host character not allowed", text);

    const std::string masked = morvantel::mask_proxy_password(text);
    morvantel::proxy_address again;
    if (!morvantel::parse_proxy_address(masked, again)) fail("the masked address does not read", masked);
    if (again.host != address.host || again.port != address.port || again.user != address.user)
        fail("the masked address names another proxy", masked);
    const std::size_t at = text.rfind('@');
    const std::size_t scheme = text.find("://");
    const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    const std::size_t colon = text.find(':', start);
    const bool has_password =
        at != std::string_view::npos && at >= start && colon != std::string_view::npos && colon + 1 < at;
    if (has_password ? again.password != morvantel::proxy_password_mask : masked != text) fail("the password is not masked", masked);
    return 0;
}
