// The text side of a proxy password: finding, replacing and masking it.
// Kept apart from the sealing so that code without the crypto (the
// outbound client's fuzz target) can use it.
#include "service/core/proxy_password.h"

namespace morvantel
{
    bool find_proxy_password(std::string_view proxy, std::size_t& start, std::size_t& length)
    {
        start = length = 0;
        const std::size_t scheme = proxy.find("://");
        const std::size_t begin = scheme == std::string_view::npos ? 0 : scheme + 3;
        const std::size_t at = proxy.rfind('@');
        if (at == std::string_view::npos || at < begin) return false;
        const std::size_t colon = proxy.find(':', begin);
        if (colon == std::string_view::npos || colon > at || colon + 1 == at) return false;
        start = colon + 1;
        length = at - start;
        return true;
    }

    std::string proxy_password_of(std::string_view proxy)
    {
        std::size_t start, length;
        if (!find_proxy_password(proxy, start, length)) return {};
        return std::string(proxy.substr(start, length));
    }

    std::string replace_proxy_password(std::string_view proxy, std::string_view password)
    {
        std::size_t start, length;
        if (!find_proxy_password(proxy, start, length)) return std::string(proxy);
        std::string out;
        out.reserve(proxy.size() - length + password.size());
        out.append(proxy.substr(0, start)).append(password).append(proxy.substr(start + length));
        return out;
    }

    std::string mask_proxy_password(std::string_view proxy)
    {
        return replace_proxy_password(proxy, proxy_password_mask);
    }

    std::string unmask_proxy_password(std::string_view proxy, std::string_view earlier)
    {
        if (proxy_password_of(proxy) != proxy_password_mask) return std::string(proxy);
        const std::string earlier_password = proxy_password_of(earlier);
        if (earlier_password.empty() || mask_proxy_password(earlier) != proxy) return std::string(proxy);
        return std::string(earlier);
    }
}
