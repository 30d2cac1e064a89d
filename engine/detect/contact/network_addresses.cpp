#include "engine/detect/contact/network_addresses.h"

#include "engine/detect/contact/text_marks.h"
#include "engine/interface/text_case.h"
#include "engine/pseudonymize/network_address.h"

#include <algorithm>
#include <string>

namespace dlib
{
namespace
{

constexpr bool is_digit(std::uint32_t c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool is_hex(std::uint32_t c) noexcept
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::uint32_t at(const decoded_text& text, std::size_t i) noexcept { return i < text.size() ? text.code_points[i] : 0; }

// Four octets from start separated by single dots; end is set after the
// fourth. The code point after the address is not examined.
bool read_dotted_quad(const decoded_text& text, std::size_t start, std::size_t& end)
{
    std::size_t i = start;
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0) {
            if (at(text, i) != '.')
                return false;
            ++i;
        }
        const std::size_t first = i;
        unsigned value = 0;
        while (i - first < 3 && is_digit(at(text, i)))
            value = value * 10 + (at(text, i++) - '0');
        const std::size_t digits = i - first;
        if (digits == 0 || is_digit(at(text, i)) || value > 255 || (digits > 1 && at(text, first) == '0'))
            return false;
    }
    end = i;
    return true;
}

// Neither a letter nor a digit, nor a '.' followed by a digit.
bool address_ends_at(const decoded_text& text, std::size_t i) noexcept
{
    const std::uint32_t c = at(text, i);
    return !is_letter_or_digit(c) && !(c == '.' && is_digit(at(text, i + 1)));
}

}  // namespace

void find_ip_candidates(const contact_scope& scope, const decoded_text& text, std::vector<contact_candidate>& out)
{
    const bool v4 = scope.enabled(KIND_IPV4);
    const bool v6 = scope.enabled(KIND_IPV6);
    if (!v4 && !v6)
        return;
    const std::size_t n = text.size();
    const auto& cp = text.code_points;
    std::size_t a = 0;
    // Every address holds a '.' (IPv4) or a ':' (IPv6), and only hex digits
    // stand between its start and the first of them: the positions tested
    // are those from the start of the hex run before the next such mark up
    // to the mark; every other one fails both tests.
    std::size_t window_end = 0;
    while (a < n) {
        if (a >= window_end) {
            const std::size_t mark = v4 && v6 ? contact_scan::next_of<'.', ':'>(scope, cp.data(), a, n)
                                     : v4     ? contact_scan::next_of<'.'>(scope, cp.data(), a, n)
                                              : contact_scan::next_of<':'>(scope, cp.data(), a, n);
            if (mark == n)
                break;
            // With a '.' there, the window holds no ':' and no address of
            // either form but the IPv4 one whose first octet ends right
            // before the '.': without a digit there, no position of the
            // window starts an address.
            if (cp[mark] == '.' && (mark == a || !is_digit(cp[mark - 1]))) {
                a = mark + 1;
                continue;
            }
            std::size_t start = mark;
            while (start > a && (is_hex(cp[start - 1]) || cp[start - 1] == ':'))
                --start;
            a = start;
            window_end = mark + 1;
        }
        const std::uint32_t before = a > 0 ? cp[a - 1] : 0;
        const std::uint32_t c = cp[a];
        if (v4 && is_digit(c) && !is_letter_or_digit(before) && before != '.') {
            std::size_t end = 0;
            if (read_dotted_quad(text, a, end) && address_ends_at(text, end)) {
                propose(out, a, end, KIND_IPV4, 0.95, 0);
                a = end + 1;
                continue;
            }
        }
        if (v6 && (is_hex(c) || c == ':') && !is_hex(before) && before != ':' && !is_letter_or_digit(before)) {
            std::size_t j = a;
            std::size_t k = a;
            bool colon = false;
            while (j < n && (is_hex(cp[j]) || cp[j] == ':')) {
                if (cp[j] == ':') {
                    k = j + 1;
                    colon = true;
                }
                ++j;
            }
            // An address holds colons: a run of hex digits alone (a word of
            // prose such as "de" or "face") is none.
            if (!colon) {
                ++a;
                continue;
            }
            std::string address;
            std::size_t end = j;
            std::size_t quad_end = 0;
            if (at(text, j) == '.' && a < k && k < j && read_dotted_quad(text, k, quad_end)) {
                end = quad_end;
                for (std::size_t i = a; i < k; ++i)
                    address += static_cast<char>(cp[i]);
                address += "0:0";
            } else {
                for (std::size_t i = a; i < j; ++i)
                    address += static_cast<char>(cp[i]);
            }
            const auto colons = std::count(address.begin(), address.end(), ':');
            unsigned char bytes[16];
            if (colons >= 2 && address_ends_at(text, end) && (colons == 7 || address.find("::") != std::string::npos) &&
                address.size() >= 3 && parse_ipv6(address, bytes)) {
                propose(out, a, end, KIND_IPV6, 0.9, 0);
                a = end + 1;
                continue;
            }
        }
        ++a;
    }
}

}  // namespace dlib
