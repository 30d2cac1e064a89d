#include "engine/detect/identifiers/identifier_shapes.h"

#include "engine/detect/contact/cue_prefilter.h"
#include "engine/detect/identifiers/identifier_cues.h"
#include "engine/interface/text_case.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>

namespace
{

namespace pc = dlib::pii_checks;

constexpr bool is_ascii_digit(std::uint32_t c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_capital(std::uint32_t c) noexcept { return c >= 'A' && c <= 'Z'; }
constexpr bool is_hex_digit(std::uint32_t c) noexcept
{
    return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_letter_or_ascii_digit(std::uint32_t c) noexcept { return is_letter(c) || is_ascii_digit(c); }

// ICCID: 19 or 20 digits beginning "89" with a valid Luhn digit.
bool iccid_digits(std::string_view digits) noexcept
{
    return digits.size() >= 2 && digits[0] == '8' && digits[1] == '9' && pc::luhn(digits);
}

constexpr cue_list no_cue{};

constexpr digit_run_rule rules[] = {
    {8, au_tfn_cues, pc::au_tfn, 0.9, 12},
    {8, national_id_card_cues, nullptr, 0.85, 12},
    {9, nl_bsn_cues, pc::nl_bsn, 0.9, 12},
    {9, pt_nif_cues, pc::pt_nif, 0.9, 12},
    {9, us_ssn_cues, pc::us_ssn, 0.9, 12},
    {9, ca_sin_cues, pc::ca_sin, 0.9, 12},
    {9, au_tfn_cues, pc::au_tfn, 0.9, 12},
    {9, il_id_cues, pc::il_id, 0.9, 12},
    {9, us_itin_cues, pc::us_itin, 0.9, 12},
    {10, at_svnr_cues, pc::at_svnr, 0.9, 12},
    {10, cz_birth_number_cues, pc::cz_birth_number, 0.9, 12},
    {10, bg_egn_cues, pc::bg_egn, 0.9, 12},
    {10, dk_cpr_cues, pc::dk_cpr, 0.9, 12},
    {10, se_personnummer_cues, pc::se_personnummer, 0.9, 12},
    {10, uk_nhs_cues, pc::uk_nhs, 0.9, 12},
    {10, is_kennitala_cues, pc::is_kennitala, 0.9, 12},
    {11, be_national_number_cues, pc::be_national_number, 0.9, 12},
    {11, de_tax_id_cues, pc::de_tax_id, 0.9, 12},
    {11, pl_pesel_cues, pc::pl_pesel, 0.9, 12},
    {11, no_fodselsnummer_cues, pc::no_fodselsnummer, 0.9, 12},
    {11, hr_oib_cues, pc::hr_oib, 0.9, 12},
    {11, ee_personal_code_cues, pc::ee_personal_code, 0.9, 12},
    {11, br_cpf_cues, pc::br_cpf, 0.9, 12},
    {11, gr_amka_cues, pc::gr_amka, 0.9, 12},
    {11, tr_tckn_cues, pc::tr_tckn, 0.9, 12},
    {11, ar_cuit_cues, pc::ar_cuit, 0.9, 12},
    {12, in_aadhaar_cues, pc::in_aadhaar, 0.9, 12},
    {12, jp_my_number_cues, pc::jp_my_number, 0.9, 12},
    {12, se_personnummer_cues, pc::se_personnummer, 0.9, 12},
    {12, es_nuss_cues, pc::es_nuss, 0.9, 12},
    {13, ro_cnp_cues, pc::ro_cnp, 0.9, 12},
    {13, si_emso_cues, pc::si_emso, 0.9, 12},
    {13, za_id_cues, pc::za_id, 0.9, 12},
    {13, kr_rrn_cues, pc::kr_rrn, 0.9, 12},
    {13, no_cue, pc::ch_ahv, 0.85, 12},
    {13, no_cue, pc::lu_matricule, 0.9, 12},
    {13, fr_spi_cues, pc::fr_spi, 0.95, 12},
    {13, no_cue, pc::fr_spi, 0.7, 4},
    {15, imei_cues, pc::luhn, 0.95, 12},
    {15, imsi_cues, nullptr, 0.9, 12},
    {18, no_cue, pc::cn_resident_id, 0.85, 12},
    {18, nin_cues, nullptr, 0.85, 12},
    {19, iccid_cues, iccid_digits, 0.95, 10},
    {19, no_cue, iccid_digits, 0.85, 10},
    {20, iccid_cues, iccid_digits, 0.95, 10},
    {20, no_cue, iccid_digits, 0.85, 10},
};

}  // namespace

bool match_shape(const decoded_text& text, std::size_t start, std::string_view shape, std::size_t& end,
                 std::string& value)
{
    value.clear();
    const std::size_t n = text.size();
    if (start > n || shape.size() > n - start)
        return false;
    for (std::size_t k = 0; k < shape.size(); ++k) {
        const std::uint32_t c = text.code_points[start + k];
        bool copy = true;
        bool ok = false;
        switch (shape[k]) {
            case 'd': ok = is_ascii_digit(c); break;
            case 'A': ok = is_ascii_capital(c); break;
            case 'X': ok = is_ascii_capital(c) || is_ascii_digit(c); break;
            case 'h': ok = is_hex_digit(c); break;
            default:
                ok = c == static_cast<unsigned char>(shape[k]);
                copy = false;
                break;
        }
        if (!ok)
            return false;
        if (copy)
            value += static_cast<char>(c);
    }
    end = start + shape.size();
    return shape_match_ends(text, end);
}

bool shape_match_ends(const decoded_text& text, std::size_t end) noexcept
{
    const std::size_t n = text.size();
    if (end == n)
        return true;
    const std::uint32_t next = text.code_points[end];
    if (is_letter_or_ascii_digit(next))
        return false;
    if (next == '.' && end + 1 < n && is_ascii_digit(text.code_points[end + 1]))
        return false;
    if (next == '-' && end + 1 < n && is_letter_or_ascii_digit(text.code_points[end + 1]))
        return false;
    return true;
}

bool is_plate_letter(std::uint32_t c) noexcept
{
    if (!is_ascii_capital(c))
        return false;
    switch (c) {
        case 'A': case 'E': case 'I': case 'O': case 'U': case 'Q':
            return false;
        default:
            return true;
    }
}

bool has_id_cue(const decoded_text& text, std::size_t first, cue_list cues)
{
    // The prefilter turns away, before the window is folded, the ASCII
    // windows where no cue can start.
    return dlib::contact_scan::may_hold_any_cue(text, first, cues, identifier_cue_window) &&
           has_cue_before(text, first, cues, identifier_cue_window);
}

bool cue_and_valid(const decoded_text& text, std::size_t first, cue_list cues, dlib::pii_checks::validator check,
                   std::string_view candidate)
{
    return has_id_cue(text, first, cues) && check(candidate);
}

std::span<const digit_run_rule> digit_run_rules()
{
    return rules;
}

// The rows stand in the order of their digit counts, so the rows of one
// count are one range of the table, found by the count; the order within
// the range is the table's.
constexpr bool rows_by_digit_count()
{
    for (std::size_t i = 1; i < std::size(rules); ++i)
        if (rules[i - 1].digits > rules[i].digits)
            return false;
    return true;
}
static_assert(rows_by_digit_count());

namespace
{

// Counts of digits beyond the table's have no row.
constexpr std::size_t counted_digits = 24;
static_assert(rules[std::size(rules) - 1].digits < counted_digits);

// The rows of count k are rules[row_from[k]] to rules[row_from[k + 1]].
constexpr std::array<std::uint8_t, counted_digits + 1> row_from = [] {
    std::array<std::uint8_t, counted_digits + 1> from{};
    std::size_t row = 0;
    for (std::size_t k = 0; k <= counted_digits; ++k) {
        while (row < std::size(rules) && rules[row].digits < k)
            ++row;
        from[k] = static_cast<std::uint8_t>(row);
    }
    return from;
}();

// The first four bytes of a cue of the rows, where the walk below reads
// them: every cue starts with a small letter, has three bytes or more
// before a prefix '*' (four or more when it is a prefix), and no blank
// second; a blank stands for any blank of the text, which the fold makes
// one space. A cue of three bytes is found only before the window's end or
// a byte that continues no word, its fourth read as word_end.
constexpr bool is_fold_blank(std::uint32_t c) noexcept { return c == 0x20 || (c >= 0x09 && c <= 0x0D); }
constexpr bool heads_readable(cue_list cues)
{
    for (std::string_view cue : cues) {
        const bool prefix = !cue.empty() && cue.back() == '*';
        if (prefix)
            cue.remove_suffix(1);
        if (cue.size() < (prefix ? 4 : 3) || cue[0] < 'a' || cue[0] > 'z' ||
            is_fold_blank(static_cast<unsigned char>(cue[1])))
            return false;
        for (char c : cue)
            if (static_cast<unsigned char>(c) >= 0x80 || (c >= 'A' && c <= 'Z') ||
                (c != ' ' && is_fold_blank(static_cast<unsigned char>(c))))
                return false;
    }
    return true;
}
constexpr bool rows_heads_readable()
{
    for (const digit_run_rule& r : rules)
        if (!heads_readable(r.cues))
            return false;
    return true;
}
static_assert(rows_heads_readable());

// The fourth byte of a cue of three bytes: the end of the word.
constexpr std::uint32_t word_end = 0;

// A byte after which a cue of three bytes may end: has_cue_before takes a
// cue that no small letter, byte beyond ASCII or digit follows. Every such
// fourth byte, of the text and of a cue alike, is read as word_end: one
// slot serves a cue that ends there and the longer cues that go on with a
// blank or a sign.
constexpr bool ends_cue(std::uint32_t b) noexcept { return !((b >= 'a' && b <= 'z') || b >= 0x80 || b - '0' < 10u); }
constexpr std::uint32_t fourth_of(std::uint32_t b) noexcept { return ends_cue(b) ? word_end : b; }

// Four bytes as one of 8,192 slots.
constexpr std::size_t head_slot(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) noexcept
{
    return ((((((a << 7) | b) << 7 | c) << 7) | d) * 0x9E3779B1u & 0xFFFFFFFFu) >> 19;
}

// For each slot, the counts of digits (as bit k - first_cued_digits) one of
// whose rows has a cue whose first four bytes fall in the slot.
constexpr std::size_t first_cued_digits = 8;
constexpr bool cued_counts_fit()
{
    for (const digit_run_rule& r : rules)
        if (!r.cues.empty() && (r.digits < first_cued_digits || r.digits >= first_cued_digits + 16))
            return false;
    return true;
}
static_assert(cued_counts_fit());

struct row_cue_heads
{
    std::array<std::uint16_t, 8192> slots{};
    // The counts with a row that needs a cue.
    std::uint32_t cued_counts = 0;

    // The counts one of whose rows' cues may start with a, b, c and then d
    // (word_end when the window ends after c).
    constexpr std::uint16_t counts_of(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) const noexcept
    {
        return slots[head_slot(a, b, c, fourth_of(d))];
    }
};
constexpr row_cue_heads cue_heads_of_rows = [] {
    row_cue_heads heads;
    for (const digit_run_rule& r : rules) {
        if (r.cues.empty())
            continue;
        heads.cued_counts |= std::uint32_t{1} << r.digits;
        for (std::string_view cue : r.cues) {
            if (cue.back() == '*')
                cue.remove_suffix(1);
            const std::uint32_t fourth = cue.size() > 3 ? fourth_of(static_cast<unsigned char>(cue[3])) : word_end;
            heads.slots[head_slot(static_cast<unsigned char>(cue[0]), static_cast<unsigned char>(cue[1]),
                                  static_cast<unsigned char>(cue[2]), fourth)] |=
                static_cast<std::uint16_t>(1U << (r.digits - first_cued_digits));
        }
    }
    return heads;
}();

// Whether a cue of a row of the count (as bit) may start in the folded
// window: a cue is found there only where its first byte follows no small
// ASCII letter or non-ASCII byte (or starts the window), and its first
// three bytes and the fourth (or the window's end) are there.
bool folded_may_hold_row_cue(std::string_view folded, std::uint16_t bit) noexcept
{
    const auto continues_word = [](unsigned char b) { return (b >= 'a' && b <= 'z') || b >= 0x80; };
    for (std::size_t p = 0; p + 2 < folded.size(); ++p) {
        if (p > 0 && continues_word(static_cast<unsigned char>(folded[p - 1])))
            continue;
        const std::uint32_t fourth = p + 3 < folded.size() ? static_cast<unsigned char>(folded[p + 3]) : word_end;
        if ((cue_heads_of_rows.counts_of(static_cast<unsigned char>(folded[p]), static_cast<unsigned char>(folded[p + 1]),
                                         static_cast<unsigned char>(folded[p + 2]), fourth) &
             bit) != 0)
            return true;
    }
    return false;
}

// The same for the window [from, index) of the text, folded here when its
// code points are all below U+0180 and by has_cue_before's fold otherwise.
bool folded_may_hold_row_cue(const decoded_text& text, std::size_t from, std::size_t index, std::uint16_t bit)
{
    char folded[2 * identifier_cue_window];
    std::size_t length = 0;
    static_assert(sizeof(folded) >= 2 * identifier_cue_window);
    if (index - from <= identifier_cue_window &&
        fold_short_latin_window(text.code_points.data() + from, index - from, folded, length))
        return folded_may_hold_row_cue(std::string_view(folded, length), bit);
    return folded_may_hold_row_cue(folded_window_before(text, index, identifier_cue_window), bit);
}

constexpr std::uint32_t lower_ascii(std::uint32_t c) noexcept { return c - 'A' < 26u ? c + 32 : c; }

// An ASCII code point as the third byte of a head (lowered, a blank a
// space) and as the fourth (fourth_of that), and whether it is a blank.
struct ascii_head_bytes
{
    std::array<std::uint8_t, 128> third{};
    std::array<std::uint8_t, 128> fourth{};
    std::array<bool, 128> blank{};
};
constexpr ascii_head_bytes head_bytes = [] {
    ascii_head_bytes t;
    for (std::uint32_t c = 0; c < 128; ++c) {
        const std::uint32_t folded = is_fold_blank(c) ? 0x20 : lower_ascii(c);
        t.third[c] = static_cast<std::uint8_t>(folded);
        t.fourth[c] = static_cast<std::uint8_t>(fourth_of(folded));
        t.blank[c] = is_fold_blank(c);
    }
    return t;
}();

// The counts one of whose rows' cues may start at k, a letter of ASCII or
// of Latin-1, in the window [k, index): from the first four bytes that the
// window folds to there, each run of blanks one space. None when the second
// is a blank (no cue has one), when the window ends before three (its
// trailing blanks are trimmed, so it holds fewer), or when a code point
// read is beyond ASCII and no letter of Latin-1, which sends the walk that
// reads it to the fold.
std::uint16_t latin_head_counts(const std::uint32_t* cp, std::size_t k, std::size_t index) noexcept
{
    std::uint32_t bytes[4] = {0, 0, 0, word_end};
    std::size_t count = 0;
    bool blank = false;
    for (std::size_t j = k; j < index && count < 4; ++j) {
        const std::uint32_t c = cp[j];
        if (c < 0x80) {
            if (is_fold_blank(c)) {
                if (count == 1)
                    return 0;
                if (!blank)
                    bytes[count++] = 0x20;
                blank = true;
                continue;
            }
            bytes[count++] = lower_ascii(c);
            blank = false;
            continue;
        }
        const latin_fold* f = dlib::contact_scan::latin1_letter_fold(c);
        if (f == nullptr)
            return 0;
        bytes[count++] = static_cast<unsigned char>(f->bytes[0]);
        if (f->length == 2 && count < 4)
            bytes[count++] = static_cast<unsigned char>(f->bytes[1]);
        blank = false;
    }
    if (count < 3)
        return 0;
    return cue_heads_of_rows.counts_of(bytes[0], bytes[1], bytes[2], bytes[3]);
}

// False only when no cue of a row of the count stands in the window before
// first: has_cue_before answers for a list whether one of its cues is found
// in the folded window, so it is false for every row's list when no cue of
// their union can be. A window of ASCII code points and letters of Latin-1
// folds to them with the capitals lowered, the Latin-1 letters folded to
// their ASCII letters and each run of blanks one space, none first or last;
// a cue is found there only at a letter that follows no letter in the
// window (or starts it), and its first four bytes are those that letter
// and the next code points fold to, a blank read as a space. A window
// holding another code point beyond ASCII is folded as has_cue_before folds
// it and read so.
bool may_hold_row_cue(const decoded_text& text, std::size_t first, std::size_t count)
{
    const auto bit = static_cast<std::uint16_t>(1U << (count - first_cued_digits));
    return dlib::contact_scan::walk_window_starts<true>(
        text, first, identifier_cue_window,
        [](std::uint32_t c) { return dlib::contact_scan::latin1_letter_fold(c) != nullptr; },
        [&](std::size_t from, std::size_t index) { return folded_may_hold_row_cue(text, from, index, bit); },
        [bit](const std::uint32_t* cp, std::size_t k, std::size_t index, bool) {
            // Four ASCII code points, the first a letter, not ending in two
            // blanks: read at once.
            if (k + 3 < index && (cp[k] | cp[k + 1] | cp[k + 2] | cp[k + 3]) < 0x80 &&
                !(head_bytes.blank[cp[k + 2]] && head_bytes.blank[cp[k + 3]]))
                return (cue_heads_of_rows.slots[head_slot(cp[k] | 0x20, head_bytes.third[cp[k + 1]],
                                                          head_bytes.third[cp[k + 2]], head_bytes.fourth[cp[k + 3]])] &
                        bit) != 0;
            return (latin_head_counts(cp, k, index) & bit) != 0;
        });
}

}  // namespace

const digit_run_rule* match_digit_run(const decoded_text& text, std::size_t first, std::string_view digits)
{
    const std::size_t count = digits.size();
    if (count >= counted_digits)
        return nullptr;
    const digit_run_rule* row = rules + row_from[count];
    const digit_run_rule* const end = rules + row_from[count + 1];
    if (row == end)
        return nullptr;
    // One walk over the window before the run tells whether any row's cue
    // may stand there; when none may, the rows that need one cannot hold
    // and neither their checks nor their cues are asked. The first row that
    // holds is the same: the others are tried as before.
    const bool cue_may_stand = (cue_heads_of_rows.cued_counts >> count & 1U) != 0 && may_hold_row_cue(text, first, count);
    for (; row != end; ++row) {
        if (!row->cues.empty() && !cue_may_stand)
            continue;
        // The check is a pure function of the digits and the cue one of the
        // text, and a row holds when both do: the check, a few operations
        // on a dozen digits, is asked first, so the cue, a search of the
        // folded window before the run, is looked for only for digits the
        // check accepts. The row found is the same.
        if (row->check != nullptr && !row->check(digits))
            continue;
        if (!row->cues.empty() && !has_id_cue(text, first, row->cues))
            continue;
        return row;
    }
    return nullptr;
}

bool digit_run_end_ok(const decoded_text& text, std::size_t end) noexcept
{
    const std::size_t n = text.size();
    if (end >= n)
        return true;
    const std::uint32_t next = text.code_points[end];
    if (is_letter_or_ascii_digit(next))
        return false;
    return !(next == '.' && end + 1 < n && is_ascii_digit(text.code_points[end + 1]));
}

spaced_digit_runs::run spaced_digit_runs::read(const decoded_text& text, std::size_t first,
                                               std::size_t plain_count) noexcept
{
    if (whole_ && count_ > 0 && first > places_[0] && first < end_) {
        for (std::size_t m = 1; m < count_; ++m)
            if (places_[m] == first)
                return run{std::string_view(digits_ + m, count_ - m), end_, end_ok_};
    }
    const std::uint32_t* const cp = text.code_points.data();
    const std::size_t n = text.size();
    std::size_t count = 0;
    for (; count < plain_count; ++count) {
        places_[count] = first + count;
        digits_[count] = static_cast<char>(cp[first + count]);
    }
    std::size_t end = first + plain_count;
    for (std::size_t i = end; i < n && count < most_digits;) {
        const std::uint32_t c = cp[i];
        if (is_ascii_digit(c)) {
            places_[count] = i;
            digits_[count++] = static_cast<char>(c);
            end = ++i;
            continue;
        }
        if (c != 0x20 || i + 1 >= n || !is_ascii_digit(cp[i + 1]))
            break;
        ++i;
    }
    count_ = count;
    end_ = end;
    whole_ = count < most_digits;
    end_ok_ = digit_run_end_ok(text, end);
    return run{std::string_view(digits_, count), end, end_ok_};
}

std::string finnish_code(const decoded_text& text, std::size_t start, std::string_view value)
{
    if (value.size() != 10)
        return std::string(value);
    std::string code(value.substr(0, 6));
    const std::uint32_t sign = start + 6 < text.size() ? text.code_points[start + 6] : 0;
    code += sign < 0x80 ? static_cast<char>(sign) : '?';
    code += value.substr(6);
    return code;
}

bool fold_short_latin_window(const std::uint32_t* first, std::size_t count, char* folded, std::size_t& length)
{
    length = 0;
    bool blank = false;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t c = first[k];
        if (c < 0x80) {
            if (c == 0x20 || (c >= 0x09 && c <= 0x0D)) {
                if (!blank && length > 0)
                    folded[length++] = ' ';
                blank = true;
                continue;
            }
            folded[length++] = static_cast<char>(c - 'A' < 26u ? c + 32 : c);
            blank = false;
            continue;
        }
        if (c >= 0x180 || latin_folds[c - 0x80].how == latin_fold::kind::unread)
            return false;
        const latin_fold& f = latin_folds[c - 0x80];
        if (f.how == latin_fold::kind::blank) {
            if (!blank && length > 0)
                folded[length++] = ' ';
            blank = true;
            continue;
        }
        if (f.how == latin_fold::kind::dropped)
            continue;  // the run of blanks going on
        for (std::size_t b = 0; b < f.length; ++b)
            folded[length++] = f.bytes[b];
        blank = false;
    }
    while (length > 0 && folded[length - 1] == ' ')
        --length;
    return true;
}
