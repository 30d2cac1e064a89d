/*
 * Finds e-mail addresses and handles by jumping to an at sign and growing a span around it, which
 * is proposed as a candidate once its characters pass the tests. Spans are indices into the
 * decoded code points, the end one past the last. The address search grows to both sides, trims
 * punctuation and leaves the labels to domain_labels_ok. The handle search grows to the right
 * alone and judges the code points on both sides of the span.
 */
#include "engine/detect/contact/email_handles.h"

#include "engine/detect/frame/code_point_search.h"
#include "engine/detect/contact/text_marks.h"
#include "engine/detect/lists/word_set.h"
#include "engine/interface/text_case.h"

#include <string>

namespace dlib
{
namespace
{

constexpr bool is_digit(std::uint32_t c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_letter(std::uint32_t c) noexcept { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool local_part_char(std::uint32_t c) noexcept
{
    return is_digit(c) || is_letter(c) || c == '%' || c == '\'' || c == '+' || c == '-' || c == '.' || c == '_';
}

bool domain_char(std::uint32_t c) noexcept { return is_digit(c) || is_letter(c) || c == '-' || c == '.'; }

// Every label non-empty, at least two of them, the last two or more ASCII
// letters.
bool domain_labels_ok(const decoded_text& text, std::size_t first, std::size_t end)
{
    bool dotted = false;
    std::size_t label = first;
    // The index runs to end itself, which closes the last label as a dot would, without reading a
    // code point there. A label is empty when its closing place is its first one: in "a..fr" the
    // second dot stands at label, and the domain is refused.
    for (std::size_t i = first; i <= end; ++i) {
        if (i < end && text.code_points[i] != '.')
            continue;
        if (i == label)
            return false;
        if (i < end) {
            dotted = true;
            label = i + 1;
        }
    }
    if (!dotted || end - label < 2)
        return false;
    for (std::size_t i = label; i < end; ++i)
        if (!is_ascii_letter(text.code_points[i]))
            return false;
    return true;
}

// The code points after which a handle may begin: white space, quotes,
// opening brackets, ',' and ':'.
bool opens_handle(std::uint32_t c) noexcept
{
    switch (c) {
    case '\t': case '\n': case '\v': case '\f': case '\r': case ' ': case '"': case '\'': case '(': case ',':
    case ':': case '[': case 0xAB: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F:
    case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}

const word_set& handle_tag_words()
{
    // Built at the first call and then shared. Lookups come in lower case, so the entries must
    // too.
    static const word_set words = make_word_set(
        "param tparam return returns retval throws throw exception see since author version deprecated override "
        "media import charset font-face keyframes supports page namespace property interface implementation end "
        "protocol class selector synthesize dynamic brief file details note todo fixme example code link "
        "inheritdoc value here channel everyone all test before after beforeeach aftereach component injectable "
        "input output ngmodule entity table column id autowired service controller get post put delete patch "
        "mapping requestmapping getmapping postmapping bean configuration transactional data builder getter "
        "setter valid notnull json xml type types typedef var pre invariant ingroup defgroup addtogroup interface "
        "layer apply include mixin extend if else each for function use forward tailwind container");
    return words;
}

}  // namespace

void find_email_candidates(const decoded_text& text, std::vector<contact_candidate>& out)
{
    const std::size_t n = text.size();
    // The '@' is searched in [1, n - 1), where the loop over every position
    // looked for it.
    const std::size_t last = n > 0 ? n - 1 : 0;
    const std::uint32_t* cp = text.code_points.data();
    for (std::size_t x = code_point_search::next_of<'@'>(cp, 1, last); x < last;
         x = code_point_search::next_of<'@'>(cp, x + 1, last)) {
        std::size_t b = x;
        while (b > 0 && local_part_char(text.code_points[b - 1]))
            --b;
        while (b < x && (text.code_points[b] == '.' || text.code_points[b] == '\''))
            ++b;
        std::size_t e = x + 1;
        while (e < n && domain_char(text.code_points[e]))
            ++e;
        while (e > x + 1 && (text.code_points[e - 1] == '-' || text.code_points[e - 1] == '.'))
            --e;
        if (b == x || e - (x + 1) < 3 || text.code_points[x - 1] == '.')
            continue;
        if (!domain_labels_ok(text, x + 1, e))
            continue;
        propose(out, b, e, KIND_EMAIL, 0.99, 0);
    }
}

void find_handle_candidates(const contact_scope& scope, const decoded_text& text, std::vector<contact_candidate>& out)
{
    if (!scope.enabled(KIND_ID))
        return;
    const std::size_t n = text.size();
    std::size_t x = 0;
    while (x + 2 < n) {
        if (text.code_points[x] != '@') {
            x = contact_scan::next_of<'@'>(scope, text.code_points.data(), x, n);
            continue;
        }
        if (x > 0 && !opens_handle(text.code_points[x - 1])) {
            ++x;
            continue;
        }
        std::size_t e = x + 1;
        bool has_letter = false;
        // Up to 31 characters are read, one above the limit, so that a name of 31 letters is
        // refused as too long instead of being cut to 30.
        while (e < n && e - (x + 1) < 31) {
            const std::uint32_t c = text.code_points[e];
            if (!is_ascii_letter(c) && !is_digit(c) && c != '_' && c != '.')
                break;
            has_letter = has_letter || is_ascii_letter(c);
            ++e;
        }
        while (e > x + 1 && text.code_points[e - 1] == '.')
            --e;
        const std::size_t length = e - (x + 1);
        const std::uint32_t after = e < n ? text.code_points[e] : 0;
        // The code point after the name can refuse it: a second at sign in "@ann@site", a bracket
        // in "@Size(3)", or a letter outside ASCII, where the name would be cut in its middle.
        // "@2024" falls for want of a letter.
        if (length < 2 || length > 30 || !has_letter || after == '@' || after == '(' || is_letter_or_digit(after)) {
            ++x;
            continue;
        }
        std::string lowered;
        for (std::size_t i = x + 1; i < e; ++i)
            lowered += static_cast<char>(lower_code_point(text.code_points[i]));
        if (handle_tag_words().contains(lowered)) {
            ++x;
            continue;
        }
        propose(out, x, e, KIND_ID, 0.8, 2);
        x = e;
    }
}

}  // namespace dlib
