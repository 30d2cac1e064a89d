#include "engine/detect/contact/phone_numbers.h"

#include "engine/detect/dates/date_candidates.h"
#include "engine/detect/frame/code_point_search.h"
#include "engine/detect/contact/cue_prefilter.h"
#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/detect/identifiers/identifier_shapes.h"
#include "engine/interface/text_case.h"

#include <algorithm>
#include <bit>
#include <string>

namespace dlib
{
namespace
{

constexpr std::string_view phone_cue_words[] = {
    "tel*",        "phone",       "phones",        "mobile",         "portable",      "gsm",
    "fax",         "cell",        "cellphone",     "whatsapp",       "appeler au",    "joindre au",
    "call",        "standard :",  "standard telephonique", "ligne directe", "direct line", "numero de telephone",
    "cellulare",   "cell.",       "movil",         "handy",          "mobil",         "rufnummer",
    "festnetz",    "chiamare il", "chiamare al",   "chiamarci al",   "contattare il", "llamar al",
    "llamarnos al", "llame al",   "unter",         "erreichbar",     "recapito",      "anrufen",
    "mobiel",      "celular"};
constexpr std::size_t phone_cue_window = 24;
constexpr std::size_t most_cued_digits = 20;

static_assert(contact_scan::cues_start_with_three_letters(phone_cue_words));

constexpr contact_scan::cue_heads phone_cue_heads{phone_cue_words};

constexpr std::string_view north_american_shapes[] = {"(ddd) ddd-dddd", "(ddd)ddd-dddd", "(ddd) ddd dddd"};

constexpr bool is_digit(std::uint32_t c) noexcept { return c >= '0' && c <= '9'; }

std::uint32_t at(const decoded_text& text, std::size_t i) noexcept { return i < text.size() ? text.code_points[i] : 0; }

// A code point after which no digit starts a number: an ASCII letter or
// digit, or one of "+,-./" (0x2B to 0x2F, just before the digits).
constexpr bool is_ascii_joiner(std::uint32_t c) noexcept { return c - '+' < 15U || (c | 0x20U) - 'a' < 26U; }

// The first index p in [from, n) where a number may start as far as the
// code points at p and before it tell: a digit after no ASCII joiner (a
// code point beyond ASCII before it is left to the caller), or a "(",
// whose calling code the caller reads; n when there is none. The code
// points are narrowed into bytes.
std::size_t next_possible_start(const std::uint32_t* cp, std::size_t from, std::size_t n) noexcept
{
    const auto possible = [cp](std::size_t p) {
        return cp[p] == '(' || (is_digit(cp[p]) && (p == 0 || !is_ascii_joiner(cp[p - 1])));
    };
    std::size_t i = from;
    if (i == 0) {
        if (n == 0 || possible(0))
            return 0;
        i = 1;
    }
#if defined(__SSE2__)
    // Sixteen code points first (a start is often near), then thirty-two a
    // step, then sixteen: a block of thirty-two without a digit or "(" is
    // passed at once. The code point before each is read from the block
    // shifted by one lane, the first lane's from the code point before the
    // block.
    namespace lanes = code_point_search::detail;
    const auto marks = [](__m128i v) { return _mm_or_si128(lanes::byte_in_range(v, '0', 10), lanes::byte_equal(v, '(')); };
    const auto hits = [](__m128i v, __m128i carried) {
        const __m128i before = _mm_or_si128(_mm_slli_si128(v, 1), carried);
        const __m128i joins = _mm_or_si128(lanes::byte_in_range(before, '+', 15),
                                           lanes::byte_in_range(_mm_or_si128(before, _mm_set1_epi8(0x20)), 'a', 26));
        return static_cast<unsigned>(_mm_movemask_epi8(
            _mm_or_si128(_mm_andnot_si128(joins, lanes::byte_in_range(v, '0', 10)), lanes::byte_equal(v, '('))));
    };
    const auto carried_before = [cp](std::size_t k) {
        return _mm_cvtsi32_si128(code_point_search::narrowed_byte(cp[k - 1]));
    };
    if (i + 16 <= n) {
        const __m128i v = lanes::narrow_sixteen(cp + i);
        if (const unsigned found = hits(v, carried_before(i)); found != 0)
            return i + static_cast<std::size_t>(std::countr_zero(found));
        i += 16;
    }
    for (; i + 32 <= n; i += 32) {
        const __m128i low = lanes::narrow_sixteen(cp + i);
        const __m128i high = lanes::narrow_sixteen(cp + i + 16);
        if (_mm_movemask_epi8(_mm_or_si128(marks(low), marks(high))) == 0)
            continue;
        if (const unsigned found = hits(low, carried_before(i)); found != 0)
            return i + static_cast<std::size_t>(std::countr_zero(found));
        if (const unsigned found = hits(high, _mm_srli_si128(low, 15)); found != 0)
            return i + 16 + static_cast<std::size_t>(std::countr_zero(found));
    }
    if (i + 16 <= n) {
        const __m128i v = lanes::narrow_sixteen(cp + i);
        if (const unsigned found = hits(v, carried_before(i)); found != 0)
            return i + static_cast<std::size_t>(std::countr_zero(found));
        i += 16;
    }
#endif
    for (; i < n; ++i)
        if (possible(i))
            return i;
    return n;
}

// (0123) 45 67 89: a parenthesised prefix starting with 0, 9 to 12 digits in
// all. Gives the end, or 0.
std::size_t parenthesised_prefix_end(const decoded_text& text, std::size_t o)
{
    if (at(text, o + 1) != '0' || !is_digit(at(text, o + 2)))
        return 0;
    std::size_t i = o + 1;
    std::size_t digits = 0;
    while (digits < 6 && is_digit(at(text, i))) {
        ++digits;
        ++i;
    }
    if (digits < 3 || digits > 5 || at(text, i) != ')' || at(text, i + 1) != ' ' || !is_digit(at(text, i + 2)))
        return 0;
    i += 2;
    while (digits <= 12) {
        const std::uint32_t c = at(text, i);
        if (is_digit(c)) {
            ++digits;
            ++i;
        } else if ((c == ' ' || c == '-') && is_digit(at(text, i + 1))) {
            ++i;
        } else {
            break;
        }
    }
    if (digits < 9 || digits > 12 || !is_boundary_at(text, i))
        return 0;
    return i;
}

}  // namespace

namespace
{

// phone_group_count of groups whose digit counts run on from before: group
// g ends groups[g].digits - before digits into the number.
std::optional<std::size_t> group_count_after(const digit_group_end* groups, std::size_t count, std::size_t before,
                                             bool strict)
{
    const auto digits = [&](std::size_t g) { return groups[g].digits - before; };
    const auto own = [&](std::size_t g) { return digits(g) - (g == 0 ? 0 : digits(g - 1)); };
    if (!strict && count >= 6) {
        bool pairs = true;
        for (std::size_t g = 0; g < 5 && pairs; ++g)
            pairs = own(g) == 2;
        if (pairs)
            return 4;
    }
    for (std::size_t g = count; g-- > 0;) {
        if (digits(g) < 8 || digits(g) > 15)
            continue;
        if (!strict && g > 0 && own(g) == 5) {
            bool short_before = true;
            for (std::size_t k = 0; k < g && short_before; ++k)
                short_before = own(k) <= 3;
            if (short_before)
                continue;
        }
        return g;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::size_t> phone_group_count(std::span<const digit_group_end> groups, bool strict)
{
    return group_count_after(groups.data(), groups.size(), 0, strict);
}

void find_phone_candidates(const contact_scope& scope, const decoded_text& text, std::vector<contact_candidate>& out)
{
    if (!scope.enabled(KIND_PHONE))
        return;
    const std::size_t n = text.size();
    const std::uint32_t* const cp = text.code_points.data();
    std::size_t o = 0;
    std::string value;
    // The digit groups read from o, those from first_group up to
    // group_count, where each group's reading began (group_starts
    // [first_group] is o) and where the reading stopped. Their digit counts
    // run on from digits_before, those of the groups before o. Each group
    // holds a digit and the reading stops past most_cued_digits: at most
    // one group more than that from o; the groups are moved to the front
    // when that many more would not fit.
    constexpr std::size_t most_groups = most_cued_digits + 1;
    digit_group_end groups[2 * most_groups];
    std::size_t group_starts[2 * most_groups];
    std::size_t first_group = 0;
    std::size_t group_count = 0;
    std::size_t digits_before = 0;
    std::size_t read_end = 0;
    // Where a number starting at the digit or "(" at p starts (before a
    // calling code "+1 "), or n + 1 when p cannot start one.
    const auto number_start = [&](std::size_t p) {
        const std::uint32_t c = cp[p];
        // A North American number may carry its calling code: "+1 (646)".
        std::size_t code = 0;
        if (c == '(' && p >= 2 && at(text, p - 1) == ' ' && at(text, p - 2) == '1' && p >= 3 && at(text, p - 3) == '+')
            code = 3;
        else if (c == '(' && p >= 2 && at(text, p - 1) == '1' && at(text, p - 2) == '+')
            code = 2;
        const std::size_t start = p - code;
        const std::uint32_t before = start > 0 ? cp[start - 1] : 0;
        if ((!is_digit(c) && c != '(') || is_letter_or_digit(before) || before == '+' || before == ',' ||
            before == '-' || before == '.' || before == '/')
            return n + 1;
        return start;
    };
    // The first position at or after p where a number may start (a digit
    // that follows no digit, or a "(", whose number_start is at most n), or
    // n. The scan asks it along the text, from each number start on: the
    // last answer, found_at for the asks from found_from on, answers every
    // ask from in between. found_start is number_start(found_at).
    std::size_t found_from = 1;
    std::size_t found_at = 0;
    std::size_t found_start = 0;
    const auto next_start = [&](std::size_t p) {
        if (p >= found_from && p <= found_at)
            return found_at;
        found_from = p;
        for (;;) {
            found_at = next_possible_start(cp, p, n);
            if (found_at >= n)
                break;
            // A digit after nothing or an ASCII code point starts there:
            // next_possible_start has refused those that join it.
            const bool plain = cp[found_at] != '(' && (found_at == 0 || cp[found_at - 1] < 0x80);
            found_start = plain ? found_at : number_start(found_at);
            if (found_start <= n)
                break;
            p = found_at + 1;
        }
        return found_at;
    };
    // The quick cue test along the text: the scan asks it at the positions
    // it reaches, which never go back.
    contact_scan::cue_heads_along<phone_cue_window> cue_heads_before(text, phone_cue_heads);
    const auto cue_before = [&](std::size_t index) {
        return cue_heads_before.may_hold_cue(index) && has_cue_before(text, index, phone_cue_words, phone_cue_window);
    };
    while ((o = next_start(o)) < n) {
        const std::uint32_t c = cp[o];
        const std::size_t start = found_start;
        if (c == '(') {
            std::size_t e = 0;
            bool matched = false;
            for (std::string_view shape : north_american_shapes)
                if (match_shape(text, o, shape, e, value)) {
                    matched = true;
                    break;
                }
            if (!matched) {
                e = parenthesised_prefix_end(text, o);
                matched = e != 0;
            }
            if (matched) {
                propose(out, start, e, KIND_PHONE, 0.85, 1);
                o = e;
                continue;
            }
        }
        // The groups are read before the cue is looked for: the cue, the
        // costly test, decides only where the groups give a number or where
        // a number may start inside them.
        // The reading goes from position to position, the digits read
        // counted alone: when o is where a group of the last reading began,
        // the reading from o is that one from there on, the digits before o
        // taken off, and goes on where that one stopped (which stops it again
        // unless it stopped at the most digits read).
        std::size_t g = first_group + 1;
        while (g < group_count && group_starts[g] < o)
            ++g;
        std::size_t digits = 0;
        std::size_t i = o;
        if (g < group_count && group_starts[g] == o) {
            digits_before = groups[g - 1].digits;
            first_group = g;
            digits = groups[group_count - 1].digits - digits_before;
            i = read_end;
            if (group_count + most_groups > std::size(groups)) {
                std::copy(groups + first_group, groups + group_count, groups);
                std::copy(group_starts + first_group, group_starts + group_count, group_starts);
                group_count -= first_group;
                first_group = 0;
            }
        } else {
            first_group = group_count = digits_before = 0;
        }
        while (digits <= most_cued_digits && i < n) {
            const std::uint32_t d = text.code_points[i];
            if (is_digit(d)) {
                group_starts[group_count] = i;
                while (i < n && is_digit(text.code_points[i])) {
                    ++digits;
                    ++i;
                }
                groups[group_count++] = {i, digits_before + digits};
            } else if ((d == ' ' || d == '-' || d == '.') && (is_digit(at(text, i + 1)) || at(text, i + 1) == '(')) {
                ++i;
            } else if (d == '(') {
                std::size_t j = i + 1;
                while (j - (i + 1) < 5 && is_digit(at(text, j)))
                    ++j;
                const std::size_t inside = j - (i + 1);
                if (inside < 1 || inside > 4 || at(text, j) != ')')
                    break;
                group_starts[group_count] = i;
                digits += inside;
                i = j + 1;
                groups[group_count++] = {i, digits_before + digits};
            } else {
                break;
            }
        }
        read_end = i;
        const auto chosen = group_count_after(groups + first_group, group_count - first_group, digits_before, false);
        if (!chosen) {
            // With the cue the scan goes on after the groups; without it, at
            // the next position, and reaches the same place having proposed
            // nothing unless a number may start in between.
            const std::size_t after = group_count == first_group ? o + 1 : groups[group_count - 1].end;
            if (next_start(o + 1) >= after || cue_before(o))
                o = after;
            else
                ++o;
            continue;
        }
        const std::size_t stop = groups[first_group + *chosen].end;
        const bool last = first_group + *chosen + 1 == group_count;
        if (!is_boundary_at(text, stop) || (last && at(text, stop) == '.' && is_digit(at(text, stop + 1))) ||
            at(text, stop) == '/') {
            ++o;
            continue;
        }
        const auto full_date = [&] {
            dlib::civil_date date;
            dlib::date_layout layout;
            return parse_date_value(ascii_range(text, o, stop), scope.date_order, date, layout) && layout.form <= 4;
        };
        // A full date is no number: with the cue the scan goes on after it,
        // without it at the next position, the same when no number may
        // start in between.
        const bool date_read = next_start(o + 1) >= stop;
        const bool date = date_read && full_date();
        if (date) {
            o = stop;
            continue;
        }
        if (!cue_before(o)) {
            ++o;
            continue;
        }
        if (date_read ? !date : !full_date())
            propose(out, o, stop, KIND_PHONE, 0.85, 0);
        o = stop;
    }
}

}  // namespace dlib
