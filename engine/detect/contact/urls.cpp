#include "engine/detect/contact/urls.h"

#include "engine/detect/frame/code_point_search.h"
#include "engine/detect/contact/text_marks.h"
#include "engine/detect/contact/email_handles.h"
#include "engine/detect/contact/french_numbers.h"
#include "engine/detect/contact/iban_recognizer.h"
#include "engine/detect/contact/phone_numbers.h"
#include "engine/interface/text_case.h"

#include <algorithm>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dlib
{
namespace
{

struct profile_site
{
    std::string_view host;
    std::string_view path_prefix;
};

constexpr profile_site profile_sites[] = {
    {"linkedin.com", "/in/"},   {"linkedin.com", "/pub/"}, {"facebook.com", "/"}, {"fb.com", "/"},
    {"twitter.com", "/"},       {"x.com", "/"},            {"instagram.com", "/"}, {"github.com", "/"},
    {"gitlab.com", "/"},        {"xing.com", "/"},         {"tiktok.com", "/@"},   {"youtube.com", "/@"},
    {"medium.com", "/@"},       {"threads.net", "/@"},     {"bsky.app", "/profile/"},
};

// Each starts with "/" or "\\".
constexpr std::string_view user_folder_prefixes[] = {"\\users\\", "/users/", "/home/", "\\documents and settings\\"};
constexpr std::string_view generic_folders[] = {"public", "default", "all users", "shared", "default user",
                                                "administrator"};

constexpr bool is_digit(std::uint32_t c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_lower(unsigned char c) noexcept { return c >= 'a' && c <= 'z'; }

std::uint32_t at(const decoded_text& text, std::size_t i) noexcept { return i < text.size() ? text.code_points[i] : 0; }

// The code points from i, each lowered, spell the ASCII text (and the text
// does not run past the end).
bool spells_at(const decoded_text& text, std::size_t i, std::string_view word)
{
    if (i > text.size() || word.size() > text.size() - i)
        return false;
    for (std::size_t k = 0; k < word.size(); ++k)
        if (lower_code_point(text.code_points[i + k]) != static_cast<unsigned char>(word[k]))
            return false;
    return true;
}

bool ends_address(std::uint32_t c) noexcept
{
    switch (c) {
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r': case '{': case '|': case '}': case 0xA0:
    case 0xAB: case 0xBB: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
    case '"': case '<': case '>': case '[': case ']': case '`':
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

// The small letters that start an address form: "http", "www." and the
// profile hosts.
constexpr std::uint32_t address_first_letters = [] {
    std::uint32_t mask = (1u << ('h' - 'a')) | (1u << ('w' - 'a'));
    for (const profile_site& site : profile_sites)
        mask |= 1u << (site.host[0] - 'a');
    return mask;
}();

// Every address form holds a ':' ("http://") or a '.' ("www.", each profile
// host) at most this many code points after its start. Only '.' and ':'
// themselves lower to '.' and ':', so the raw code points can be searched.
constexpr std::size_t separator_reach = [] {
    std::size_t reach = std::string_view("https").size();
    for (const profile_site& site : profile_sites)
        reach = std::max(reach, site.host.find('.'));
    return reach;
}();
static_assert(separator_reach == 9, "instagram.com has its dot furthest from the start");

// The letters that an address form holds before its '.' or ':' ("http"
// and "https" before ':', "www" and each profile host before '.'), read
// from their end: the last one, and for the forms of more than one letter,
// the one before it. An address starting at most separator_reach code
// points before the next separator has that separator as its own (the
// letters of its form hold none), so the code points before the
// separator, lowered, end the letters of one form.
struct letters_before_separator
{
    std::uint32_t single = 0;      // the letter of each form of one letter
    std::uint32_t pairs[26] = {};  // the last letters, by the letter before them
};

constexpr letters_before_separator letters_ending(bool colon)
{
    letters_before_separator letters;
    const auto add = [&](std::string_view form) {
        const std::uint32_t last = 1u << (form.back() - 'a');
        if (form.size() == 1)
            letters.single |= last;
        else
            letters.pairs[form[form.size() - 2] - 'a'] |= last;
    };
    if (colon) {
        add("http");
        add("https");
    } else {
        add("www");
        for (const profile_site& site : profile_sites)
            add(site.host.substr(0, site.host.find('.')));
    }
    return letters;
}

constexpr letters_before_separator letters_before_colon = letters_ending(true);
constexpr letters_before_separator letters_before_dot = letters_ending(false);

// The code point lowered as a small ASCII letter's index, 26 for any other.
std::uint32_t lowered_letter_index(std::uint32_t c) noexcept
{
    const std::uint32_t index = (c < 0x80 ? (c | 0x20) : lower_code_point(c)) - 'a';
    return index < 26 ? index : 26;
}

// False when no address form can have the separator at s as its own.
bool may_end_form_before(const decoded_text& text, std::size_t s)
{
    if (s == 0)
        return false;
    const std::uint32_t last = lowered_letter_index(text.code_points[s - 1]);
    if (last == 26)
        return false;
    const letters_before_separator& letters = text.code_points[s] == ':' ? letters_before_colon : letters_before_dot;
    if ((letters.single & (1u << last)) != 0)
        return true;
    if (s == 1)
        return false;
    const std::uint32_t before = lowered_letter_index(text.code_points[s - 2]);
    return before != 26 && (letters.pairs[before] & (1u << last)) != 0;
}

bool address_starts_at(const decoded_text& text, std::size_t i)
{
    // Every address form starts with an ASCII letter: the first one decides
    // which forms need a full comparison.
    const std::uint32_t first = i < text.size() ? lower_code_point(text.code_points[i]) : 0;
    if (first < 'a' || first > 'z' || (address_first_letters & (1u << (first - 'a'))) == 0)
        return false;
    if (first == 'h' && (spells_at(text, i, "http://") || spells_at(text, i, "https://")))
        return true;
    if (first == 'w' && spells_at(text, i, "www."))
        return true;
    for (const profile_site& site : profile_sites) {
        if (static_cast<unsigned char>(site.host[0]) != first || !spells_at(text, i, site.host) || !spells_at(text, i + site.host.size(), site.path_prefix))
            continue;
        const std::uint32_t c = at(text, i + site.host.size() + site.path_prefix.size());
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '_')
            return true;
    }
    return false;
}

bool host_is_or_under(std::string_view host, std::string_view domain)
{
    if (domain.empty())
        return false;
    if (host == domain)
        return true;
    return host.size() > domain.size() && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
}

struct address_parts
{
    std::string host;
    std::string path;
    bool user_information = false;
};

address_parts split_address(const std::string& u)
{
    address_parts parts;
    const std::size_t scheme = u.find("://");
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    std::size_t stop = u.find_first_of("/?#", start);
    if (stop == std::string::npos)
        stop = u.size();
    parts.host = u.substr(start, stop - start);
    parts.path = u.substr(stop);
    if (const std::size_t at_sign = parts.host.rfind('@'); at_sign != std::string::npos) {
        parts.user_information = true;
        parts.host.erase(0, at_sign + 1);
    }
    if (!parts.host.empty() && parts.host[0] == '[') {
        if (const std::size_t close = parts.host.find(']'); close != std::string::npos)
            parts.host.erase(close + 1);
    } else if (const std::size_t colon = parts.host.find(':'); colon != std::string::npos) {
        parts.host.erase(colon);
    }
    return parts;
}

bool is_ip_literal(std::string_view host)
{
    if (!host.empty() && host[0] == '[')
        return true;
    return !host.empty() && host.find_first_not_of("0123456789.") == std::string_view::npos;
}

bool is_personal_address(const contact_scope& scope, const std::string& u, std::size_t i, std::size_t e,
                         std::span<const std::uint64_t> email_begins)
{
    const address_parts parts = split_address(u);
    if (!scope.personal_urls_only || parts.user_information || is_ip_literal(parts.host))
        return true;
    for (const profile_site& site : profile_sites)
        if (host_is_or_under(parts.host, site.host) && parts.path.starts_with(site.path_prefix) &&
            parts.path.size() > site.path_prefix.size())
            return true;
    const auto email = std::lower_bound(email_begins.begin(), email_begins.end(), static_cast<std::uint64_t>(i));
    if (email != email_begins.end() && *email < e)
        return true;
    for (const std::string& domain : scope.learned_domains)
        if (host_is_or_under(parts.host, domain))
            return true;
    if (scope.is_name_word) {
        for (std::size_t k = 0; k < u.size();) {
            if (!is_ascii_lower(static_cast<unsigned char>(u[k]))) {
                ++k;
                continue;
            }
            const std::size_t first = k;
            while (k < u.size() && is_ascii_lower(static_cast<unsigned char>(u[k])))
                ++k;
            if (k - first >= 3 && scope.is_name_word(std::string_view(u).substr(first, k - first)))
                return true;
        }
    }
    return false;
}

// Where the path and query of the address [i, e) begin: after the host.
std::size_t path_start(const decoded_text& text, std::size_t i, std::size_t e)
{
    std::size_t start = i;
    for (std::size_t k = i; k + 2 < e; ++k)
        if (text.code_points[k] == ':' && text.code_points[k + 1] == '/' && text.code_points[k + 2] == '/') {
            start = k + 3;
            break;
        }
    for (std::size_t k = start; k < e; ++k) {
        const std::uint32_t c = text.code_points[k];
        if (c == '/' || c == '?' || c == '#')
            return k;
    }
    return e;
}

// The bytes with each "%" and two hexadecimal digits decoded into decoded,
// and at[k] the offset in bytes of decoded byte k (at has one element more:
// the size of bytes). False, with both left empty, when bytes hold no escape.
bool percent_decode_with_offsets(std::string_view bytes, std::string& decoded, std::vector<std::uint64_t>& at)
{
    const auto hex = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    bool any = false;
    for (std::size_t i = 0; i < bytes.size();) {
        at.push_back(i);
        if (bytes[i] == '%' && i + 2 < bytes.size() && hex(bytes[i + 1]) >= 0 && hex(bytes[i + 2]) >= 0) {
            decoded.push_back(static_cast<char>(hex(bytes[i + 1]) * 16 + hex(bytes[i + 2])));
            i += 3;
            any = true;
        } else {
            decoded.push_back(bytes[i]);
            ++i;
        }
    }
    at.push_back(bytes.size());
    if (!any) {
        decoded.clear();
        at.clear();
    }
    return any;
}

// The values of the path and query [first, e) of a public address, in the
// positions of the whole text.
std::vector<contact_candidate> values_in_address(const contact_scope& scope, std::string_view utf8,
                                                 const decoded_text& text, std::size_t first, std::size_t e,
                                                 const address_value_scan& scan_identifiers)
{
    std::vector<contact_candidate> found;
    if (first >= e)
        return found;
    const std::string_view bytes = utf8.substr(text.offsets[first], text.offsets[e] - text.offsets[first]);
    // A path or query written with percent escapes ("%40", "%20") is read
    // decoded; at[k] is the offset in bytes of the decoded byte k.
    std::string decoded;
    std::vector<std::uint64_t> at;
    const bool escaped = percent_decode_with_offsets(bytes, decoded, at);
    const decoded_text part(escaped ? std::string_view(decoded) : bytes, true);
    find_email_candidates(part, found);
    found.erase(std::remove_if(found.begin(), found.end(),
                               [&](const contact_candidate& c) { return !scope.enabled(c.kind); }),
                found.end());
    find_iban_candidates(scope, part, found);
    find_french_number_candidates(scope, part, found);
    find_phone_candidates(scope, part, found);
    if (scan_identifiers)
        scan_identifiers(part, found);
    // Positions of the part back to positions of the text: the part is
    // decoded from the same bytes (or from their percent-decoded form,
    // whose offsets at maps back), so byte offsets line up.
    for (contact_candidate& c : found) {
        const auto encoded = [&](std::uint64_t offset) { return escaped ? at[offset] : offset; };
        const std::uint64_t begin_byte = text.offsets[first] + encoded(part.offsets[c.begin]);
        const std::uint64_t end_byte = text.offsets[first] + encoded(part.offsets[c.end]);
        c.begin = std::lower_bound(text.offsets.begin() + first, text.offsets.begin() + e + 1, begin_byte) -
                  text.offsets.begin();
        c.end = std::lower_bound(text.offsets.begin() + first, text.offsets.begin() + e + 1, end_byte) -
                text.offsets.begin();
    }
    return found;
}

constexpr unsigned char lower_ascii(unsigned char c) noexcept { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

// The first place at or after from where the bytes, their ASCII capitals
// lowered, spell word (not empty); npos when there is none.
std::size_t find_lowered(std::string_view bytes, std::string_view word, std::size_t from) noexcept
{
    const std::size_t n = word.size();
    if (from > bytes.size() || n > bytes.size() - from)
        return std::string_view::npos;
    const std::size_t last_place = bytes.size() - n;
    const auto spelled_at = [&](std::size_t p) {
        for (std::size_t k = 0; k < n; ++k)
            if (lower_ascii(static_cast<unsigned char>(bytes[p + k])) != static_cast<unsigned char>(word[k]))
                return false;
        return true;
    };
    std::size_t p = from;
#if defined(__SSE2__)
    // Sixteen places at a time: a place is compared in full only where its
    // first and its last byte, with bit 0x20 set, equal those of the word.
    // Setting the bit keeps every place whose lowered bytes spell the word,
    // as it lowers the capitals and leaves the small letters as they are.
    const __m128i first = _mm_set1_epi8(static_cast<char>(word.front() | 0x20));
    const __m128i last = _mm_set1_epi8(static_cast<char>(word.back() | 0x20));
    const __m128i bit = _mm_set1_epi8(0x20);
    for (; p + 15 <= last_place; p += 16) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + p));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + p + n - 1));
        unsigned mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(heads, bit), first),
                                            _mm_cmpeq_epi8(_mm_or_si128(tails, bit), last))));
        for (; mask != 0; mask &= mask - 1)
            if (const std::size_t place = p + static_cast<std::size_t>(__builtin_ctz(mask)); spelled_at(place))
                return place;
    }
#endif
    for (; p <= last_place; ++p)
        if (spelled_at(p))
            return p;
    return std::string_view::npos;
}

// Protects [i, e) except the ranges of the candidates.
void protect_around(std::uint64_t i, std::uint64_t e, std::vector<contact_candidate> values,
                    std::vector<code_range>& protected_ranges)
{
    std::sort(values.begin(), values.end(),
              [](const contact_candidate& a, const contact_candidate& b) { return a.begin < b.begin; });
    std::uint64_t from = i;
    for (const contact_candidate& value : values) {
        if (value.begin >= value.end)
            continue;
        if (value.begin > from)
            protected_ranges.push_back({from, value.begin});
        from = std::max(from, value.end);
    }
    if (from < e)
        protected_ranges.push_back({from, e});
}

}  // namespace

void find_url_candidates(const contact_scope& scope, std::string_view utf8, const decoded_text& text,
                         std::span<const std::uint64_t> email_begins, std::vector<contact_candidate>& out,
                         std::vector<code_range>& protected_ranges, const address_value_scan& scan_identifiers)
{
    const std::size_t n = text.size();
    std::size_t i = 0;
    // The next '.' or ':' at or after i: no address starts more than
    // separator_reach code points before it.
    std::size_t separator = 0;
    bool separator_known = false;
    while (i < n) {
        if (!separator_known || separator < i) {
            separator = code_point_search::next_of<'.', ':'>(text.code_points.data(), i, n);
            separator_known = true;
            if (separator == n)
                break;
            if (!may_end_form_before(text, separator)) {
                i = separator + 1;
                continue;
            }
        }
        if (separator - i > separator_reach)
            i = separator - separator_reach;
        const std::uint32_t c = text.code_points[i];
        // A cheap look at the first letter before the full test.
        const bool may_start = c < 0x80 ? ((c | 0x20) - 'a' < 26u &&
                                           (address_first_letters & (1u << ((c | 0x20) - 'a'))) != 0)
                                        : lower_code_point(c) < 0x80;
        if (!may_start || (i > 0 && is_letter_or_digit(text.code_points[i - 1])) || !address_starts_at(text, i)) {
            ++i;
            continue;
        }
        std::size_t e = i;
        int depth = 0;
        while (e < n) {
            const std::uint32_t c = text.code_points[e];
            if (ends_address(c))
                break;
            if (c == '(') {
                ++depth;
            } else if (c == ')') {
                if (depth == 0)
                    break;
                --depth;
            }
            ++e;
        }
        while (e > i) {
            const std::uint32_t c = text.code_points[e - 1];
            if (c != '!' && c != '\'' && c != ',' && c != '.' && c != ':' && c != ';' && c != '?')
                break;
            --e;
        }
        const std::string u =
            to_lower_utf8(utf8.substr(text.offsets[i], text.offsets[e] - text.offsets[i]));
        if (is_personal_address(scope, u, i, e, email_begins)) {
            if (scope.enabled(KIND_URL) && i < e)
                out.push_back({i, e, KIND_URL, 0.9, 0, 95});
        } else if (i < e) {
            std::vector<contact_candidate> values =
                values_in_address(scope, utf8, text, path_start(text, i, e), e, scan_identifiers);
            out.insert(out.end(), values.begin(), values.end());
            protect_around(i, e, std::move(values), protected_ranges);
        }
        i = e + 1;
    }
}

void find_listed_url_candidates(const contact_scope& scope, std::string_view utf8, const decoded_text& text,
                                std::vector<contact_candidate>& out)
{
    if (scope.learned_domains.empty() || !scope.enabled(KIND_URL))
        return;
    // The text is read as if its ASCII capitals were lowered: the host
    // bytes are tested with either case, every other test is of bytes that
    // are no letter.
    auto host_char = [](unsigned char c) { return is_ascii_lower(c | 0x20) || is_digit(c) || c == '-' || c == '.'; };
    const std::size_t size = utf8.size();
    for (const std::string& domain : scope.learned_domains) {
        if (domain.empty())
            continue;
        for (std::size_t found = find_lowered(utf8, domain, 0); found != std::string_view::npos;
             found = find_lowered(utf8, domain, found + domain.size())) {
            const std::size_t n = found;
            std::size_t end = n + domain.size();
            if (end < size) {
                const auto after = static_cast<unsigned char>(utf8[end]);
                if (host_char(after) &&
                    !(after == '.' && (end + 1 == size || !host_char(static_cast<unsigned char>(utf8[end + 1])))))
                    continue;
            }
            if (n > 0 && host_char(static_cast<unsigned char>(utf8[n - 1])) && utf8[n - 1] != '.')
                continue;
            std::size_t start = n;
            while (start > 0 && host_char(static_cast<unsigned char>(utf8[start - 1])))
                --start;
            while (start < n && (utf8[start] == '.' || utf8[start] == '-'))
                ++start;
            if (start > 0) {
                const char before = utf8[start - 1];
                if (before == '@' || before == '/' || before == ':')
                    continue;
            }
            if (end < size && utf8[end] == '@')
                continue;
            if (end < size && utf8[end] == '/') {
                const std::size_t occurrence_end = end;
                while (end < size && std::string_view(" \t\n\r\"<>)]").find(utf8[end]) == std::string_view::npos)
                    ++end;
                while (end > occurrence_end && std::string_view(".,;:").find(utf8[end - 1]) != std::string_view::npos)
                    --end;
            }
            const auto begin_cp = static_cast<std::uint64_t>(
                std::lower_bound(text.offsets.begin(), text.offsets.end(), start) - text.offsets.begin());
            const auto end_cp = static_cast<std::uint64_t>(
                std::lower_bound(text.offsets.begin(), text.offsets.end(), end) - text.offsets.begin());
            if (begin_cp < end_cp && end_cp <= text.size())
                out.push_back({begin_cp, end_cp, KIND_URL, 0.9, 0, 95});
        }
    }
}

void find_path_user_name_candidates(const contact_scope& scope, const decoded_text& text,
                                    std::vector<contact_candidate>& out)
{
    if (!scope.enabled(KIND_ID))
        return;
    const std::size_t n = text.size();
    auto ends_name = [](std::uint32_t c) {
        return c == '\\' || c == '/' || c == '"' || c == ':' || c == '<' || c == '>' || c == '|' ||
               (c >= '\t' && c <= '\r') || c == 0x2028 || c == 0x2029 || c == ')' || c == ',' || c == ';';
    };
    auto is_blank = [](std::uint32_t c) {
        return c == ' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
               c == 0x3000;
    };
    // One walk over the slashes and backslashes serves every prefix, as
    // only those lower to the first code point of one. Each prefix keeps
    // the position its own walk would resume from and its own candidates,
    // handed over prefix by prefix.
    constexpr std::size_t prefix_count = std::size(user_folder_prefixes);
    std::size_t resume[prefix_count] = {};
    std::vector<contact_candidate> later[prefix_count - 1];
    for (std::size_t a = contact_scan::next_of<'/', '\\'>(scope, text.code_points.data(), 0, n); a < n;
         a = contact_scan::next_of<'/', '\\'>(scope, text.code_points.data(), a + 1, n)) {
        const std::uint32_t slash = text.code_points[a];
        for (std::size_t f = 0; f < prefix_count; ++f) {
            const std::string_view prefix = user_folder_prefixes[f];
            if (static_cast<unsigned char>(prefix[0]) != slash || a < resume[f] || a + prefix.size() >= n ||
                !spells_at(text, a, prefix))
                continue;
            const std::size_t b = a + prefix.size();
            std::size_t k = b;
            while (k < n) {
                const std::uint32_t c = text.code_points[k];
                if (ends_name(c))
                    break;
                if (is_blank(c)) {
                    std::size_t look = k;
                    int blanks = 0;
                    while (look < n && blanks < 4 && look < k + 48) {
                        const std::uint32_t d = text.code_points[look];
                        if (ends_name(d))
                            break;
                        if (is_blank(d))
                            ++blanks;
                        ++look;
                    }
                    const std::uint32_t stop_at = at(text, look);
                    if (look < n && (stop_at == '\\' || stop_at == '/')) {
                        k = look;
                    }
                    break;
                }
                ++k;
            }
            std::size_t stop = k;
            while (stop > b) {
                const std::uint32_t c = text.code_points[stop - 1];
                if (!is_blank(c) && !(c >= '\t' && c <= '\r') && c != 0x2028 && c != 0x2029 && c != '.')
                    break;
                --stop;
            }
            if (stop - b >= 2) {
                std::string name;
                for (std::size_t j = b; j < stop; ++j)
                    append_utf8(name, text.code_points[j]);
                const std::string folded = fold_text(name);
                if (std::find(std::begin(generic_folders), std::end(generic_folders), folded) ==
                    std::end(generic_folders))
                    (f == 0 ? out : later[f - 1]).push_back({b, stop, KIND_ID, 0.8, 0, 70});
            }
            resume[f] = std::max(a, stop > 0 ? stop - 1 : 0) + 1;
        }
    }
    for (const std::vector<contact_candidate>& found : later)
        out.insert(out.end(), found.begin(), found.end());
}

}  // namespace dlib
