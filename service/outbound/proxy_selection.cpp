#include "service/outbound/proxy_selection.h"

#include "platform/percent_decoding.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace morvantel
{
    namespace
    {
        std::mutex& proxy_mutex()
        {
            static std::mutex mutex;
            return mutex;
        }

        std::string& proxy_setting()
        {
            static std::string setting;
            return setting;
        }

        char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

        std::string lowered(std::string_view text)
        {
            std::string out(text);
            for (char& c : out) c = lower(c);
            return out;
        }

        bool starts_with(std::string_view text, std::string_view lead) { return text.substr(0, lead.size()) == lead; }

        // A variable of the process environment exactly as named; empty when
        // unset.
        std::string env_value(const char* name)
        {
            const char* value = std::getenv(name);
            return value ? std::string(value) : std::string();
        }

        // The machine's default proxy. Linux has no machine-wide proxy
        // configuration that programs share, so there is none.
        std::string default_proxy(bool /*https_target*/) { return {}; }

        bool host_character(char c)
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                   c == '.' || c == ':' || c == '_';
        }
    }

    void set_proxy_setting(std::string_view setting)
    {
        std::lock_guard<std::mutex> lock(proxy_mutex());
        proxy_setting().assign(setting);
    }

    bool proxy_setting_valid(std::string_view candidate)
    {
        if (candidate.empty() || candidate == "none") return true;
        if (candidate.size() > proxy_setting_limit) return false;
        proxy_address address;
        return parse_proxy_address(candidate, address);
    }

    std::string url_host(std::string_view base)
    {
        const std::size_t scheme_end = base.find("://");
        std::string_view rest = scheme_end == std::string_view::npos ? base : base.substr(scheme_end + 3);
        std::string_view host;
        if (starts_with(rest, "["))
        {
            const std::size_t close = rest.find(']');
            host = rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
        }
        else
        {
            host = rest.substr(0, rest.find(':'));
        }
        return lowered(host);
    }

    bool no_proxy_match(std::string_view host)
    {
        if (host == "localhost" || host == "::1" || starts_with(host, "127.")) return true;
        std::string list = env_value("NO_PROXY");
        if (list.empty()) list = env_value("no_proxy");
        std::size_t start = 0;
        while (start <= list.size())
        {
            std::size_t end = list.find_first_of(", ", start);
            if (end == std::string::npos) end = list.size();
            std::string piece = lowered(std::string_view(list).substr(start, end - start));
            start = end + 1;
            if (piece.empty()) continue;
            if (piece == "*") return true;
            if (starts_with(piece, "*.")) piece.erase(0, 2);
            else if (starts_with(piece, ".")) piece.erase(0, 1);
            if (piece.empty()) continue;
            if (piece == host) return true;
            if (piece.size() < host.size() && host.substr(host.size() - piece.size()) == piece &&
                host[host.size() - piece.size() - 1] == '.')
                return true;
        }
        return false;
    }

    bool parse_proxy_address(std::string_view text, proxy_address& out)
    {
        out = proxy_address();
        std::string_view rest = text;
        const std::size_t scheme_end = rest.find("://");
        if (scheme_end != std::string_view::npos)
        {
            if (lowered(rest.substr(0, scheme_end)) != "http") return false;
            rest = rest.substr(scheme_end + 3);
        }
        while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
        const std::size_t at = rest.rfind('@');
        if (at != std::string_view::npos)
        {
            const std::string_view user_part = rest.substr(0, at);
            const std::size_t colon = user_part.find(':');
            out.user = platform::percent_decode(user_part.substr(0, colon));
            if (colon != std::string_view::npos) out.password = platform::percent_decode(user_part.substr(colon + 1));
            rest = rest.substr(at + 1);
        }
        out.port = 80;
        std::string_view host = rest;
        const std::size_t colon = rest.rfind(':');
        if (colon != std::string_view::npos && rest.find(']', colon) == std::string_view::npos)
        {
            const std::string_view digits = rest.substr(colon + 1);
            if (digits.empty() || digits.size() > 5) return false;
            int port = 0;
            for (char c : digits)
            {
                if (c < '0' || c > '9') return false;
                port = port * 10 + (c - '0');
            }
            out.port = port;
            host = rest.substr(0, colon);
        }
        if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
        out.host.assign(host);
        if (out.host.empty() || out.port < 1 || out.port > 65535) return false;
        for (char c : out.host)
            if (!host_character(c)) return false;
        return true;
    }

    std::string proxy_for(std::string_view base)
    {
        if (no_proxy_match(url_host(base))) return {};
        std::string setting;
        {
            std::lock_guard<std::mutex> lock(proxy_mutex());
            setting = proxy_setting();
        }
        if (setting == "none") return {};
        if (!setting.empty()) return setting;
        const bool https = starts_with(base, "https://");
        const char* const https_names[] = {"HTTPS_PROXY", "https_proxy", "ALL_PROXY"};
        const char* const http_names[] = {"HTTP_PROXY", "http_proxy", "ALL_PROXY"};
        for (const char* name : https ? https_names : http_names)
        {
            std::string value = env_value(name);
            if (!value.empty()) return value;
        }
        return default_proxy(https);
    }
}
