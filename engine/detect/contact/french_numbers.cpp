/*
 * Recognizes social security numbers, company numbers, payment cards and phone numbers, which all
 * start at a digit or '+'. The scan at the end of the file jumps between such places, drops those
 * that continue something before them, and passes the rest through a cheap digit count. What is
 * left goes to french_number_at, which tries the readers in a fixed order and takes the first that
 * accepts. A reader returns the index one past its number, or 0 for none; 0 can't be a real end,
 * since a number holds at least one code point. Nothing is kept between calls but the word sets.
 */
#include "engine/detect/contact/french_numbers.h"

#include "engine/detect/frame/code_point_search.h"
#include "engine/detect/contact/text_marks.h"
#include "engine/detect/contact/cue_prefilter.h"
#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/detect/identifiers/identifier_checksums.h"
#include "engine/detect/identifiers/reference_codes.h"
#include "engine/detect/frame/number_reading.h"
#include "engine/detect/lists/word_set.h"
#include "engine/interface/text_case.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>

namespace dlib
{
namespace
{

constexpr std::string_view siren_cue_words[] = {"siren", "siret", "rcs", "immatricul*", "registre"};
constexpr std::size_t siren_cue_window = 48;
constexpr std::string_view mobile_identity_cue_words[] = {"imei", "imsi", "iccid", "sim"};
constexpr std::size_t mobile_identity_cue_window = 24;

// A cue that starts with fewer than three letters stops the build here; has_cue would otherwise
// pass over windows that hold it.
static_assert(contact_scan::cues_start_with_three_letters(siren_cue_words));
static_assert(contact_scan::cues_start_with_three_letters(mobile_identity_cue_words));

// has_cue_before, the windows without a word that starts like a cue passed
// over at once (for the lists above, whose cues start with three letters).
bool has_cue(const decoded_text& text, std::size_t index, cue_list cues, std::size_t window)
{
    return contact_scan::may_hold_cue(text, index, cues, window) && has_cue_before(text, index, cues, window);
}

// Words that make the number before them an amount. They are looked up in lower case and folded,
// and national_phone_shape_end gathers at most 12 bytes of a word, so the entries have to stay
// short.
const word_set& amount_unit_words()
{
    static const word_set words = make_word_set(
        "eur euro euros chf usd gbp m m2 km kg t ha habitants abitanti habitantes einwohner");
    return words;
}

constexpr bool is_digit(std::uint32_t c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool is_blank(std::uint32_t c) noexcept { return c == ' ' || c == 0xA0; }

// Gives 0 past the end, so the readers can look one or two places ahead without a bounds test. 0
// is no digit and no separator, and the end of the text thus ends a number.
std::uint32_t at(const decoded_text& text, std::size_t i) noexcept { return i < text.size() ? text.code_points[i] : 0; }

bool boundary(const decoded_text& text, std::size_t i) noexcept { return !is_letter_or_digit(at(text, i)); }

// Reads digits[0], so the view must not be empty; card_end calls it after the length test has
// passed.
bool all_same(std::string_view digits) noexcept { return digits.find_first_not_of(digits[0]) == std::string_view::npos; }

// The end of a NIR starting at p, or 0.
std::size_t nir_end(const decoded_text& text, std::size_t p)
{
    char read[15];
    std::size_t size = 0;
    std::size_t i = p;
    std::size_t end = p;
    while (i < text.size() && size < 15) {
        const std::uint32_t c = text.code_points[i];
        // A letter is taken in one place alone, as the seventh character after a '2': "2A" or "2B"
        // where other numbers have two digits. The month at places 3 and 4 is therefore made of
        // digits in any case.
        const bool corsica = size == 6 && read[5] == '2' && (c == 'A' || c == 'B');
        if (is_digit(c) || corsica) {
            read[size++] = static_cast<char>(c);
            end = ++i;
            continue;
        }
        const std::uint32_t next = at(text, i + 1);
        if ((c == ' ' || c == '.' || c == 0xA0) && size > 0 &&
            (is_digit(next) || (size == 6 && (next == 'A' || next == 'B')))) {
            // A separator is stepped over only when the number goes on behind it, and end stays
            // just after the last character kept. Two separators in a row stop the reading.
            ++i;
            continue;
        }
        break;
    }
    if (size != 15 || !boundary(text, end))
        return 0;
    const std::string_view nir(read, size);
    const int month = (nir[3] - '0') * 10 + (nir[4] - '0');
    if (!((month >= 1 && month <= 12) || (month >= 20 && month <= 42) || month >= 50))
        return 0;
    return pii_checks::fr_nir_key(nir) ? end : 0;
}

bool card_length_and_issuer(std::string_view d) noexcept
{
    switch (d.size()) {
    case 13:
        return d[0] == '4';
    case 14:
        return d.substr(0, 2) == "30" || d.substr(0, 2) == "36" || d.substr(0, 2) == "38";
    case 15:
        return d.substr(0, 2) == "34" || d.substr(0, 2) == "37";
    case 16:
        return true;
    case 19:
        return d[0] != '3';
    default:
        return false;
    }
}

std::size_t card_end(const decoded_text& text, std::size_t p)
{
    // 23 digits are the 19 of the longest card and the four that may be left behind it.
    const digit_reading r = read_digit_groups(text, p, " -", 23);
    if (r.count < 13)
        return 0;  // no card number is shorter
    const auto& groups = r.groups;
    // groups[g].digits counts from the start of the number, so each group end gives a prefix to
    // test, the longest first. For four groups of four followed by "123", the 19 digits are tried
    // first; if they fail, the prefix of 16 leaves three behind and is tried next. A prefix that
    // passes but follows a mobile identity cue ends the search with 0, and no shorter one is
    // tried.
    for (std::size_t g = r.group_count; g-- > 0;) {
        if (r.count - groups[g].digits > 4)
            break;  // shorter prefixes leave even more digits behind
        const std::string_view prefix(r.digits, groups[g].digits);
        if (card_length_and_issuer(prefix) && boundary(text, groups[g].end) && pii_checks::luhn(prefix) &&
            !all_same(prefix))
            // The cue, the costly test, is read only for a card number.
            return has_cue(text, p, mobile_identity_cue_words, mobile_identity_cue_window) ? 0
                                                                                                  : groups[g].end;
    }
    return 0;
}

// The international form: '+', then 8 to 15 digits in groups, "(0)" counted
// as one digit.
std::size_t international_phone_end(const decoded_text& text, std::size_t p)
{
    // Each record holds one digit more at least, and the reading stops
    // past 20 digits: 21 records at most.
    digit_group_end records[21];
    std::size_t record_count = 0;
    std::size_t digits = 0;
    std::size_t i = p + 1;
    while (digits <= 20 && i < text.size()) {
        const std::uint32_t c = text.code_points[i];
        if (is_digit(c)) {
            while (i < text.size() && is_digit(text.code_points[i])) {
                ++digits;
                ++i;
            }
            records[record_count++] = {i, digits};
        } else if ((c == ' ' || c == '-' || c == '.' || c == 0xA0) &&
                   (is_digit(at(text, i + 1)) || at(text, i + 1) == '(')) {
            ++i;
        } else if (c == '(' && is_digit(at(text, i + 1)) && at(text, i + 2) == ')') {
            // "+33 (0)6 12 34 56 78" counts 2, 3, 4, 6, 8, 10 and 12 digits at its group ends, the
            // bracketed one included, and is taken whole.
            ++digits;
            i += 3;
            records[record_count++] = {i, digits};
        } else {
            break;
        }
    }
    // The loop also steps over a separator or bracket right after the '+'; "+ 33" and "+(0)" are
    // refused here.
    if (!is_digit(at(text, p + 1)))
        return 0;
    // The last group end within the limits wins, so digits that merely follow are given back: "+33
    // 6 12 34 56 78 12345" has 16 digits, and the number ends after the 78 with 11. What comes
    // after the end is tested in french_number_at.
    for (std::size_t r = record_count; r-- > 0;)
        if (records[r].digits >= 8 && records[r].digits <= 15)
            return records[r].end;
    return 0;
}

// 00 and 11 to 17 digits, the third not 0.
std::size_t double_zero_phone_end(const decoded_text& text, std::size_t p)
{
    const digit_reading r = read_digit_groups(text, p, " .-", 18);
    // The count includes the two zeros. Reading up to 18 digits lets a number that is too long
    // show itself, where a limit of 17 would cut it to a length that fits.
    if (r.count < 11 || r.count > 17 || r.digits[2] == '0')
        return 0;
    return r.end_or(p);
}

// Ten digits from a leading 0, the separators between pairs.
std::size_t french_national_phone_end(const decoded_text& text, std::size_t p)
{
    const digit_reading r = read_digit_groups(text, p, " .-", 10);
    if (r.count != 10 || r.group_count == 0)
        return 0;
    const auto& groups = r.groups;
    const std::size_t end = groups[r.group_count - 1].end;
    if (!boundary(text, end))
        return 0;
    if (r.group_count > 1) {
        bool pairs = true;
        for (std::size_t g = 0; g < r.group_count; ++g) {
            const std::size_t own = groups[g].digits - (g == 0 ? 0 : groups[g - 1].digits);
            // The counts run from the start, so an odd one before the last group means a separator
            // inside a pair: "061 234 56 78" stops at 3. "0612 34 56 78" passes with 4, 6 and 8,
            // but its first group is no pair, so the words before it are asked too.
            if (g + 1 < r.group_count && groups[g].digits % 2 != 0)
                return 0;
            pairs = pairs && own == 2;
        }
        if (!pairs && in_reference_context(text, p))
            return 0;
    }
    return end;
}

std::size_t phone_end(const decoded_text& text, std::size_t p)
{
    const std::uint32_t c = text.code_points[p];
    if (c == '+')
        return international_phone_end(text, p);
    if (c == '0' && at(text, p + 1) == '0') {
        if (const std::size_t e = double_zero_phone_end(text, p))
            return e;
    } else if (c == '0' && is_digit(at(text, p + 1))) {
        // A refusal here is not final: the number still goes through the general shape below,
        // which accepts other groupings of a number with a leading 0.
        if (const std::size_t e = french_national_phone_end(text, p))
            return e;
    }
    // The shape first: most numbers fail it, and the label and context
    // tests that refuse the rest read the words before.
    const std::size_t end = national_phone_shape_end(text, p);
    if (end == 0 || follows_number_label(text, p) || in_reference_context(text, p))
        return 0;
    return end;
}

}  // namespace

// The reading of read_digit_groups(text, p, " ", 14), its digits counted
// alone: most runs give no 9 or 14 digits ending at a boundary, and the
// digits are written out for the Luhn check only.
std::size_t company_number_end(const decoded_text& text, std::size_t p, std::size_t& digit_count)
{
    const std::uint32_t* const cp = text.code_points.data();
    const std::size_t n = text.size();
    std::size_t i = p;
    digit_count = 0;
    // A blank is crossed only when a digit follows, so i always stops right after a digit when p
    // stands on one, and the end takes in no trailing blank. digit_count is written even when the
    // result is 0.
    while (i < n && digit_count < 14) {
        if (is_digit(cp[i])) {
            ++digit_count;
            ++i;
        } else if (cp[i] == ' ' && i + 1 < n && is_digit(cp[i + 1])) {
            ++i;
        } else {
            break;
        }
    }
    // The whole run must have one of the two lengths; no shorter prefix is tried. A fifteenth
    // digit directly behind the fourteenth fails the boundary test.
    if ((digit_count != 9 && digit_count != 14) || !boundary(text, i))
        return 0;
    char digits[14];
    std::size_t count = 0;
    for (std::size_t k = p; k < i; ++k)
        if (is_digit(cp[k]))
            digits[count++] = static_cast<char>(cp[k]);
    return pii_checks::luhn({digits, count}) ? i : 0;
}

namespace pii_checks
{
bool fr_nir_key(std::string_view nir) noexcept
{
    if (nir.size() != 15)
        return false;
    char number[13];
    for (std::size_t i = 0; i < 13; ++i)
        number[i] = nir[i];
    // The two letter forms are turned into digits before the division: "2A" counts as 19 and "2B"
    // as 18. A letter left anywhere else is refused by the loop below.
    if (number[5] == '2' && number[6] == 'A') {
        number[5] = '1';
        number[6] = '9';
    } else if (number[5] == '2' && number[6] == 'B') {
        number[5] = '1';
        number[6] = '8';
    }
    unsigned remainder = 0;
    for (char c : number) {
        if (c < '0' || c > '9')
            return false;
        // Taking the remainder at each digit keeps the value below 970, so the thirteen digits
        // never have to fit one integer.
        remainder = (remainder * 10 + static_cast<unsigned>(c - '0')) % 97;
    }
    if (nir[13] < '0' || nir[13] > '9' || nir[14] < '0' || nir[14] > '9')
        return false;
    const unsigned key = static_cast<unsigned>(nir[13] - '0') * 10 + static_cast<unsigned>(nir[14] - '0');
    // The key lies between 1 and 97: a remainder of 6 asks for 91, and a remainder of 0 asks for
    // 97, not 00.
    return key == 97 - remainder;
}
}  // namespace pii_checks

// Walks back from the number word by word, over blanks and marks such as '#' and ':'. A reference
// cue answers yes, a number label lets the walk go on to the word before it, and any other word
// answers no. With a cue, a label and then the number, the first round reads the label and the
// second the cue. Four labels in a row give no.
bool in_reference_context(const decoded_text& text, std::size_t position)
{
    if (position > text.size())
        position = text.size();
    std::size_t i = position;
    for (int word = 0; word < 4; ++word) {
        // Marks are skipped only within 30 places of the number. Beyond that, i stays on a mark,
        // the word read next is empty, and the answer is no.
        while (i > 0 && position - (i - 1) <= 30) {
            const std::uint32_t c = text.code_points[i - 1];
            if (c != ' ' && c != '#' && c != '.' && c != ':' && c != '=' && c != 0xA0 && c != 0xB0 && c != 0xBA)
                break;
            --i;
        }
        std::size_t start = i;
        while (start > 0 && i - start < 30 && is_letter(text.code_points[start - 1]))
            --start;
        if (start == i)
            return false;
        std::string lowered;
        for (std::size_t k = start; k < i; ++k)
            append_utf8(lowered, lower_code_point(text.code_points[k]));
        const std::string folded = fold_text(lowered);
        if (reference_cue_words().contains(folded))
            return true;
        if (!number_label_words().contains(folded))
            return false;
        i = start;
    }
    return false;
}

std::size_t national_phone_shape_end(const decoded_text& text, std::size_t position)
{
    struct group
    {
        std::size_t first;
        std::size_t end;
    };
    // The reading stops once more than 13 digits are read, each group holds
    // one at least: 14 groups at most, and a separator between two of them.
    struct
    {
        std::array<group, 14> items;
        std::size_t count = 0;
        std::size_t size() const noexcept { return count; }
        const group& operator[](std::size_t k) const noexcept { return items[k]; }
        const group& back() const noexcept { return items[count - 1]; }
    } groups;
    std::array<std::uint32_t, 13> separators;  // separators[k] stands before groups[k + 1]
    std::size_t separator_count = 0;
    std::size_t digits = 0;
    std::size_t i = position;
    while (is_digit(at(text, i))) {
        const std::size_t first = i;
        while (is_digit(at(text, i)))
            ++i;
        digits += i - first;
        groups.items[groups.count++] = {first, i};
        // Leaving before a separator is stored keeps both arrays within their sizes. Fourteen
        // digits are already too many, so the rest need not be read.
        if (digits > 13)
            break;
        const std::uint32_t s = at(text, i);
        if ((s == ' ' || s == 0xA0 || s == '/' || s == '-') && is_digit(at(text, i + 1))) {
            // Both kinds of blank are stored as one, so that a number mixing them still counts as
            // evenly separated.
            separators[separator_count++] = s == 0xA0 ? ' ' : s;
            ++i;
            continue;
        }
        break;
    }
    if (groups.size() < 2 || groups.size() > 4 || digits > 13)
        return 0;
    auto length = [&](std::size_t g) { return groups[g].end - groups[g].first; };
    const std::size_t end = groups.back().end;
    // The shape first: each test below can only refuse, and the shape, read
    // from the groups alone, refuses most numbers before the amount tests
    // read the word after.
    const std::uint32_t first_digit = text.code_points[groups[0].first];
    const auto shape_fits = [&] {
        if (first_digit == '0') {
            // At least two groups were read, so the place after the first digit exists even when
            // the first group is a lone 0.
            if (text.code_points[groups[0].first + 1] == '0' || digits < 9 || digits > 12 || length(0) < 2 ||
                length(0) > 5)
                return false;
            for (std::size_t g = 1; g < groups.size(); ++g) {
                const std::uint32_t s = separators[g - 1];
                const std::size_t k = g + 1;
                // A short last group after a hyphen is taken as an extension: "030 123 456-7"
                // passes although its last group has one digit and its separator differs from the
                // first.
                if (s == '-' && k >= 3 && g + 1 == groups.size() && length(g) <= 4)
                    continue;
                if (length(g) < 2)
                    return false;
                // From the third group on, the separator must be a blank or the same as the first,
                // and never a slash: "030/123 456" passes, "030-123/456" does not.
                if (k >= 3 && (s == '/' || (s != ' ' && s != separators[0])))
                    return false;
            }
            // "03/2024 1234" has ten digits and would pass as area code and number without this
            // test.
            if (separators[0] == '/' && length(0) == 2 && length(1) == 4) {
                const std::uint32_t a = text.code_points[groups[1].first];
                const std::uint32_t b = text.code_points[groups[1].first + 1];
                if ((a == '1' && b == '9') || (a == '2' && b == '0'))
                    return false;  // a month and a year
            }
            return true;
        }
        for (std::size_t k = 0; k < separator_count; ++k)
            if (separators[k] != ' ')
                return false;
        if (first_digit == '3' && digits == 10 && length(0) == 3)
            return true;
        // Nine digits are too common to accept in any grouping: "612 345 678" reads as 333 and
        // "612 34 56 78" as 3222, while "6123 45678" is refused.
        if ((first_digit == '6' || first_digit == '7' || first_digit == '9') && digits == 9) {
            char shape[4];
            for (std::size_t g = 0; g < groups.size(); ++g)
                shape[g] = static_cast<char>('0' + length(g));
            const std::string_view read(shape, groups.size());
            if (read == "333" || read == "3222" || read == "2322")
                return true;
        }
        return false;
    };
    if (!shape_fits())
        return 0;

    // An Italian mobile number (3xx and ten digits in the blank-separated
    // groups 3 3 4, 3 4 3 or 3 7) may hold a group of zeros: "333 000 8025"
    // is no amount.
    char layout_text[4];
    // A length is capped at 9 to stay one character; two groups of up to 13 digits in all can hold
    // a longer one.
    for (std::size_t g = 0; g < groups.size(); ++g)
        layout_text[g] = static_cast<char>('0' + std::min<std::size_t>(length(g), 9));
    const std::string_view layout(layout_text, groups.size());
    // Only the first separator_count separators have been written, so the test must not run over
    // the whole array.
    const bool italian_mobile =
        first_digit == '3' && (layout == "334" || layout == "343" || layout == "37") &&
        std::all_of(separators.begin(), separators.begin() + static_cast<std::ptrdiff_t>(separator_count),
                    [](std::uint32_t s) { return s == ' '; });
    // The first group is not looked at. "600 000 000" has the accepted shape 333 and is refused
    // here for its second group.
    for (std::size_t g = 1; g < groups.size() && !italian_mobile; ++g) {
        bool zeros = true;
        for (std::size_t k = groups[g].first; k < groups[g].end && zeros; ++k)
            zeros = text.code_points[k] == '0';
        if (zeros && length(g) >= 3)
            return 0;  // an amount such as 1 000 000
    }

    // One blank at most is skipped before the sign or word after the number, so "612 345 678
    // euros" is refused as an amount. The value returned stays end, without the blank.
    std::size_t after = is_blank(at(text, end)) ? end + 1 : end;
    const std::uint32_t next = at(text, after);
    if (next == 0x20AC || next == '$' || next == '%' || next == 0xA3)
        return 0;
    if (is_letter(next)) {
        std::string word;
        while (is_letter(at(text, after))) {
            std::string piece;
            append_utf8(piece, lower_code_point(at(text, after)));
            if (word.size() + piece.size() > 12)
                break;
            word += piece;
            ++after;
        }
        if (amount_unit_words().contains(fold_text(word)))
            return 0;
    }
    return end;
}

// A cheap filter before the readers: true may be wrong, but false must mean that none of them
// would accept. Nine is the fewest digits that a reader accepts without a leading '+', as
// company_number_end does. A reader that takes fewer digits, or another separator, needs this
// function changed with it.
bool may_start_french_number(const decoded_text& text, std::size_t p) noexcept
{
    const std::uint32_t* const cp = text.code_points.data();
    const std::size_t n = text.size();
    if (p >= n)
        return false;
    if (cp[p] == '+')
        return true;
    // The readers take digits (and a Corsican 'A' or 'B') across single
    // separators of these: reading them all, nine of them are there
    // wherever one of the readers could find its number.
#if defined(__SSE2__)
    // Sixteen code points narrowed to bytes, where each of these keeps its
    // value: the reading goes over digits and the separators between two
    // of them. When it stops before the last two, it stopped there.
    if (p + 16 <= n) {
        using namespace code_point_search::detail;
        const __m128i v = narrow_sixteen(cp + p);
        const auto digits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(byte_in_range(v, '0', 10), byte_in_range(v, 'A', 2))));
        const __m128i marks = _mm_or_si128(_mm_or_si128(byte_equal(v, ' '), byte_in_range(v, '-', 3)),
                                           byte_equal(v, 0xA0));
        const auto separators = static_cast<unsigned>(_mm_movemask_epi8(marks));
        // Bit i stands for the code point at p + i. The shifts keep a separator only when the bits
        // on both sides are digits, and the run of ones from bit 0 is what a reader could cross;
        // digits behind the first gap do not count.
        const unsigned read = digits | (separators & digits << 1 & digits >> 1);
        const auto length = static_cast<unsigned>(std::countr_zero(~read));
        if (std::popcount(digits & ((1u << length) - 1)) >= 9)
            return true;
        // The separator at bit 15 cannot see the code point after it. "1 2 3 4 5 6 7 8 " fills the
        // sixteen with eight digits and a run of 15, and a ninth digit may follow, so such cases
        // go to the loop below. A shorter run ended at a place whose neighbours were all seen.
        if (length < 15)
            return false;
    }
#endif
    // The subtraction is unsigned: a code point below '0' or 'A' wraps to a huge value and fails
    // the comparison.
    const auto digit_like = [](std::uint32_t c) { return c - '0' < 10u || c - 'A' < 2u; };
    std::size_t count = 0;
    for (std::size_t i = p; i < n; ++i) {
        const std::uint32_t c = cp[i];
        if (digit_like(c)) {
            if (++count == 9)
                return true;
        } else if (!((c == ' ' || c == '.' || c == '-' || c == '/' || c == 0xA0) && i + 1 < n && digit_like(cp[i + 1]))) {
            return false;
        }
    }
    return false;
}

// The order decides between readers that accept the same digits. A company number with a cue
// before it comes ahead of a card; without one, 14 digits are tried as a card first and then kept
// at the lower score of 0.6. Nine digits without a cue are not taken as a company number and go on
// to the phone test. found is written only when the result is true, and p must be inside the text.
bool french_number_at(const contact_scope& scope, const decoded_text& text, std::size_t p, contact_candidate& found)
{
    const std::uint32_t c = text.code_points[p];
    const auto take = [&](std::size_t end, entity_kind kind, double score, std::int32_t bonus) {
        found = {p, end, kind, score, bonus, 0};
        return true;
    };
    std::size_t end = 0;
    if (scope.enabled(KIND_NIR) && (c == '1' || c == '2' || c == '3' || c == '4' || c == '7' || c == '8') &&
        (end = nir_end(text, p)))
        return take(end, KIND_NIR, 0.97, 0);
    std::size_t count = 0;
    const std::size_t company_end = scope.enabled(KIND_SIRET) && is_digit(c) ? company_number_end(text, p, count) : 0;
    if (company_end != 0 && has_cue(text, p, siren_cue_words, siren_cue_window))
        return take(company_end, KIND_SIRET, 0.95, 0);
    if (scope.enabled(KIND_CARD) && c >= '2' && c <= '6' && (end = card_end(text, p)))
        return take(end, KIND_CARD, 0.95, 0);
    if (company_end != 0 && count == 14)
        return take(company_end, KIND_SIRET, 0.6, 0);
    if (scope.enabled(KIND_PHONE) && (end = phone_end(text, p))) {
        const std::uint32_t next = at(text, end);
        // The phone readers do not all test what follows their end. A number running on into a
        // letter, a digit or a dot with a digit behind it is refused here.
        if (!is_letter_or_digit(next) && !(next == '.' && is_digit(at(text, end + 1))))
            return take(end, KIND_PHONE, 0.9, 1);
    }
    return false;
}

void find_french_number_candidates(const contact_scope& scope, const decoded_text& text,
                                   std::vector<contact_candidate>& out)
{
    if (!scope.enabled(KIND_NIR) && !scope.enabled(KIND_SIRET) && !scope.enabled(KIND_CARD) &&
        !scope.enabled(KIND_PHONE))
        return;
    const std::size_t n = text.size();
    // The position after p where no number starts: the digits that follow
    // the digit at p follow a digit.
    const auto next_after = [&](std::size_t p) {
        const bool digit = is_digit(text.code_points[p]);
        ++p;
        while (digit && p < n && is_digit(text.code_points[p]))
            ++p;
        return p;
    };
    std::size_t p = 0;
    while (p < n) {
        const std::uint32_t c = text.code_points[p];
        // A number starts at a digit or "+": jump to the next one.
        if (!is_digit(c) && c != '+') {
            p = contact_scan::next_digit_or<'+'>(scope, text.code_points.data(), p + 1, n);
            continue;
        }
        if (p > 0) {
            const std::uint32_t b = text.code_points[p - 1];
            // These marks mean that p continues something: the decimals of "3,14" or the second
            // part of "12-34". A hyphen counts only after a digit, so the number in
            // "tel-0612345678" is still tried.
            if (is_letter_or_digit(b) || b == '+' || b == ',' || b == '.' || (b == '-' && p > 1 && is_digit(text.code_points[p - 2]))) {
                p = next_after(p);
                continue;
            }
        }
        contact_candidate found;
        if (may_start_french_number(text, p) && french_number_at(scope, text, p, found)) {
            propose(out, found.begin, found.end, found.kind, found.score, found.bonus);
            // The place at found.end can be passed over: it is no digit, and a '+' there would
            // follow a digit or letter and be refused above.
            p = found.end + 1;
            continue;
        }
        // The rest of this run of digits is skipped, but a later group after a blank is tried as a
        // start of its own.
        p = next_after(p);
    }
}

}  // namespace dlib
