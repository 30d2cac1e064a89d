#include "engine/detect/dates/date_candidates.h"

#include "engine/detect/contact/text_marks.h"
#include "engine/detect/dates/date_context.h"
#include "engine/detect/dates/expiry_context.h"
#include "engine/detect/dates/month_names.h"
#include "engine/detect/dates/quantities.h"
#include "engine/detect/identifiers/value_start_search.h"
#include "engine/interface/text_case.h"
#include "engine/interface/text_checks.h"

#include <bit>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{

using dlib::date_layout;

constexpr bool is_digit(std::uint32_t c) noexcept { return c >= '0' && c <= '9'; }
constexpr bool is_apostrophe(std::uint32_t c) noexcept { return c == 0x27 || c == 0x2019 || c == 0x2BC; }
constexpr bool is_date_separator(std::uint32_t c) noexcept { return c == '-' || c == '.' || c == '/'; }

static_assert(month_name_digit_reach == longest_month_name_bytes + 5);

// Cue words of the languages, tried in this order.
constexpr std::string_view italian_cues[] = {
    "il", "del", "dal", "al", "nel", "entro", "fino", "giorno", "data", "li", "addi", "sabato", "domenica",
    "lunedi", "martedi", "mercoledi", "giovedi", "venerdi",
};
constexpr std::string_view spanish_cues[] = {
    "el", "desde", "hasta", "dia", "fecha", "a", "lunes", "martes", "miercoles", "jueves", "viernes",
    "sabado", "domingo",
};
constexpr std::string_view french_cues[] = {
    "le", "du", "au", "des", "depuis", "lundi", "mardi", "mercredi", "jeudi", "vendredi", "samedi", "dimanche",
};
constexpr std::string_view german_cues[] = {
    "am", "vom", "zum", "bis", "seit", "ab", "den", "im", "montag", "dienstag", "mittwoch", "donnerstag",
    "freitag", "samstag", "sonntag", "stand",
};
constexpr std::string_view english_cues[] = {
    "on", "of", "by", "from", "since", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday",
    "sunday",
};
constexpr std::string_view elided_italian_cues[] = {"dall", "dell", "nell", "all", "l", "sull"};

constexpr std::string_view reference_words[] = {
    "no", "nr", "num", "numero", "ref", "reference", "dossier", "affaire", "lot", "facture", "invoice", "number",
    "version", "n", "rif", "prot", "protocollo", "pratica", "fattura", "factura", "expediente", "rechnung", "az",
    "aktenzeichen", "nummer",
};

// The small letters that start a month name as the ranges the jump's lanes
// test: 'a', 'd' to 'g', 'j', 'l' to 'o' and 's'.
constexpr std::uint32_t letter_bits(char first, char last)
{
    std::uint32_t mask = 0;
    for (char c = first; c <= last; ++c)
        mask |= 1u << (c - 'a');
    return mask;
}
static_assert((letter_bits('a', 'a') | letter_bits('d', 'g') | letter_bits('j', 'j') | letter_bits('l', 'o') |
               letter_bits('s', 's')) == month_name_initials);

// An ASCII letter whose small form starts a month name.
constexpr bool is_month_initial(std::uint32_t c) noexcept
{
    const std::uint32_t small = (c | 0x20) - 'a';
    return c < 0x80 && small < 26u && ((month_name_initials >> small) & 1u) != 0;
}

// The names' third code points (month_letter_counts::thirds) by the two
// ASCII code points after a month initial: row c & 0x1F of the initial
// (its small letter's index plus one), column slot[next]. slot holds the
// index of a small letter for the ASCII letters (| 0x20 lowers them and
// leaves the other code points no letter, as lowering them does) and 27
// for every other ASCII code point, whose column is empty, as no name goes
// on with one: a bit of thirds is then read at slot[next_two].
struct initial_followers
{
    std::uint8_t slot[128] = {};
    std::uint32_t thirds[32][28] = {};

    explicit initial_followers(const month_letter_counts& counts)
    {
        for (std::uint32_t c = 0; c < 128; ++c)
            slot[c] = static_cast<std::uint8_t>((c | 0x20) - 'a' < 26u ? (c | 0x20) - 'a' : 27);
        for (std::size_t first = 0; first < 26; ++first)
            for (std::size_t second = 0; second < 26; ++second)
                thirds[first + 1][second] = counts.thirds[first][second];
    }
};

const initial_followers& month_initial_followers()
{
    static const initial_followers followers(month_name_letter_counts());
    return followers;
}

// At a month initial followed by next and next_two, each narrowed to one
// byte (a code point beyond ASCII is 0x80): false only where the scan's own
// tests, month_name_lengths and may_go_on_month_name, refuse them (a pair
// of first letters has thirds exactly where it has letter counts). A code
// point beyond ASCII may lower to an ASCII letter and is left to the scan.
inline bool may_go_on_from_initial(const initial_followers& followers, std::uint32_t c, std::uint32_t next,
                                   std::uint32_t next_two) noexcept
{
    if ((next | next_two) >= 0x80)
        return true;
    return ((followers.thirds[c & 0x1F][followers.slot[next]] >> followers.slot[next_two]) & 1u) != 0;
}

// An ASCII digit, or a month initial that the next two code points do not
// rule out, all narrowed to one byte.
inline bool may_start_date(std::uint32_t c, std::uint32_t next, std::uint32_t next_two) noexcept
{
    return is_digit(c) ||
           (is_month_initial(c) && may_go_on_from_initial(month_initial_followers(), c, next, next_two));
}

constexpr std::uint32_t narrowed(std::uint32_t c) noexcept { return c < 0x80 ? c : 0x80; }

#if defined(__SSE2__)
// The lanes of sixteen code points narrowed into bytes (a code point beyond
// ASCII is the byte 0x80) that hold a month initial: here | 0x20 falls in
// the letter ranges for ASCII letters only.
inline __m128i month_initial_lanes(__m128i here) noexcept
{
    namespace lanes = dlib::value_start_search::lanes;
    // 'd' to 'g' and 'l' to 'o' differ in bit 3 alone: with it cleared,
    // the byte falls in 'd' to 'g' for those two ranges only.
    const __m128i small = _mm_or_si128(here, _mm_set1_epi8(0x20));
    const __m128i without_bit_three = _mm_and_si128(small, _mm_set1_epi8(static_cast<char>(0xF7)));
    return _mm_or_si128(_mm_or_si128(lanes::equal(small, 'a'), lanes::equal(small, 'j')),
                        _mm_or_si128(lanes::in_range(without_bit_three, 'd', 4), lanes::equal(small, 's')));
}
#endif

// The end of the run of letters (is_letter) that goes on at from. ASCII
// letters are passed four at a time where SSE2 is there: the test of a lane,
// (c | 0x20) - 'a' below 26, is is_letter's own for ASCII and fails for every
// code point beyond it, which is then asked of is_letter itself.
std::size_t letter_run_end(const std::uint32_t* cps, std::size_t from, std::size_t n) noexcept
{
    std::size_t i = from;
    for (;;) {
#if defined(__SSE2__)
        const __m128i case_bit = _mm_set1_epi32(0x20);
        const __m128i small_a = _mm_set1_epi32('a');
        const __m128i below = _mm_set1_epi32(-1);
        const __m128i above = _mm_set1_epi32(26);
        while (n - i >= 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cps + i));
            const __m128i x = _mm_sub_epi32(_mm_or_si128(v, case_bit), small_a);
            const __m128i letter = _mm_and_si128(_mm_cmpgt_epi32(x, below), _mm_cmplt_epi32(x, above));
            const int mask = _mm_movemask_ps(_mm_castsi128_ps(letter));
            if (mask != 0xF) {
                i += static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(~mask) & 0xFu));
                break;
            }
            i += 4;
        }
#endif
        if (i < n && is_letter(cps[i])) {
            ++i;
            continue;
        }
        return i;
    }
}

std::uint8_t separator_code(std::uint32_t c) noexcept { return c == '/' ? 0 : c == '-' ? 1 : 2; }

// A date found at one position, in code points.
struct found_date
{
    std::size_t begin = 0;
    std::size_t end = 0;
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    date_layout layout;
};

class date_scanner
{
public:
    date_scanner(const decoded_text& text, int date_order, const std::vector<std::uint64_t>* digit_marks)
        : text_(text),
          month_first_(date_order == date_order_month_first),
          letter_counts_(month_name_letter_counts()),
          digit_marks_(digit_marks)
    {
    }

    std::vector<date_candidate> run()
    {
        std::vector<date_candidate> out;
        const std::size_t n = text_.size();
        const std::uint32_t* const cps = text_.code_points.data();
        // The jumps go forward over one text and share the block read last.
        date_start_block kept;
        const auto jump_from = [this, cps, n, &kept](std::size_t from) noexcept {
            return ::next_date_start(cps, from, n, kept, digit_marks_);
        };
        std::size_t i = jump_from(0);
        while (i < n) {
            // At a letter, no month name starts unless one starts with
            // this letter and the next code point; most words end here.
            if (!is_digit(cps[i]) &&
                month_name_lengths(letter_counts_, cps[i] | 0x20, lower_code_point(at(i + 1))) == 0) {
                i = jump_from(i + 1);
                continue;
            }
            found_date first;
            found_date second;
            const int found = read_at(i, first, second);
            if (found == 0) {
                // The digits after a digit follow a digit: none of them
                // starts a date. The letters after a letter are passed by
                // the jump itself.
                if (is_digit(cps[i])) {
                    ++i;
                    while (i < n && is_digit(cps[i]))
                        ++i;
                } else {
                    ++i;
                }
                i = jump_from(i);
                continue;
            }
            out.push_back(to_candidate(first));
            i = first.end;
            if (found == 2) {
                out.push_back(to_candidate(second));
                i = second.end;
            }
            i = jump_from(i);
        }
        return out;
    }

    // The dates that start at position i: 0, 1 (first) or 2 (first and
    // second, the two years of a period).
    int read_at(std::size_t i, found_date& first, found_date& second) const
    {
        const std::uint32_t c = text_.code_points[i];
        const std::uint32_t p = at(i - 1);
        if (is_digit(c)) {
            const bool joined = is_date_separator(p) && i >= 2 && is_digit(text_.code_points[i - 2]);
            if (is_letter_or_digit(p) || joined)
                return 0;
            // The readers take runs of one to four digits: the first number
            // of a digit date (read_digit_date) one to four digits before a
            // separator, a day (read_day_month_name) one or two, a month
            // (read_month_year) two, a year alone (read_year) four. Every
            // other run starts none of them.
            std::size_t run = 1;
            while (run < 5 && is_digit(at(i + run)))
                ++run;
            if (run == 3 || run == 5)
                return 0;
            if (is_date_separator(at(i + run)) && read_digit_date(i, first))
                return 1;
            if (run <= 2 && (read_day_month_name(i, first) || read_month_year(i, first)))
                return 1;
            return run == 4 ? read_year(i, first, second) : 0;
        }
        if (is_letter(p))
            return 0;
        // A month name is read only where one of the names starts with
        // these three code points and one that starts with the first two
        // has as many letters as the run from here.
        const std::uint32_t first_lowered = lower_code_point(c);
        const std::uint32_t second_lowered = lower_code_point(at(i + 1));
        const std::uint64_t lengths = month_name_lengths(letter_counts_, first_lowered, second_lowered);
        if (lengths == 0 || !is_letter(c) ||
            !may_go_on_month_name(letter_counts_, first_lowered, second_lowered, lower_code_point(at(i + 2))))
            return 0;
        const std::size_t letters = letter_run_end(text_.code_points.data(), i + 1, text_.size()) - i;
        if (letters >= 64 || ((lengths >> letters) & 1u) == 0)
            return 0;
        std::size_t e = 0;
        int case_class = 0;
        const int m = match_month_name(text_, i, e, case_class);
        if (m >= 0 && (read_month_name_day(i, m, e, case_class, first) ||
                       read_month_name_year(i, m, e, case_class, first)))
            return 1;
        return 0;
    }

private:
    std::uint32_t at(std::size_t i) const noexcept { return i < text_.size() ? text_.code_points[i] : 0; }

    date_candidate to_candidate(const found_date& f) const
    {
        date_candidate c;
        c.begin = text_.offsets[f.begin];
        c.end = text_.offsets[f.end];
        c.year = f.year;
        c.month = f.month;
        c.day = f.day;
        c.layout = f.layout;
        return c;
    }

    // Neither a letter nor a digit after the number.
    bool plain_end(std::size_t i) const noexcept { return !is_letter_or_digit(at(i)); }

    // Forms 0, 1 and 2: three numbers joined by one separator.
    bool read_digit_date(std::size_t i, found_date& out) const
    {
        std::size_t pos = i;
        std::int32_t a = 0, b = 0, c = 0;
        int ca = 0, cb = 0, cc = 0;
        if (!read_digits(text_, pos, 4, a, ca))
            return false;
        const std::uint32_t s = at(pos);
        if (!is_date_separator(s))
            return false;
        ++pos;
        if (!read_digits(text_, pos, 2, b, cb) || at(pos) != s)
            return false;
        ++pos;
        if (!read_digits(text_, pos, 4, c, cc))
            return false;
        const std::uint32_t after = at(pos);
        const bool iso_time = ca == 4 && after == 'T' && is_digit(at(pos + 1));
        if (!iso_time && (is_letter_or_digit(after) || (is_date_separator(after) && is_digit(at(pos + 1)))))
            return false;

        date_layout layout;
        layout.separator = separator_code(s);
        std::int32_t year, month, day;
        if (ca == 4) {
            if (cc > 2)
                return false;
            layout.form = 2;
            year = a;
            month = b;
            day = c;
            layout.day_style = cc == 2 ? 1 : 0;
            layout.month_form = cb == 2 ? 1 : 0;
        } else {
            if (ca > 2 || (cc != 2 && cc != 4))
                return false;
            bool month_day;
            if (a <= 12 && b > 12)
                month_day = true;
            else if (a > 12 && b <= 12)
                month_day = false;
            else
                month_day = month_first_;
            layout.form = month_day ? 1 : 0;
            month = month_day ? a : b;
            day = month_day ? b : a;
            const int month_digits = month_day ? ca : cb;
            const int day_digits = month_day ? cb : ca;
            if (cc == 4) {
                year = c;
            } else {
                year = c < 50 ? 2000 + c : 1900 + c;
                layout.short_year = 1;
            }
            layout.day_style = day_digits == 2 ? 1 : 0;
            layout.month_form = month_digits == 2 ? 1 : 0;
        }
        if (year < 1800 || year > 2199 || !is_valid_calendar_date(year, month, day))
            return false;
        out = found_date{i, pos, year, month, day, layout};
        return true;
    }

    // Form 3: day, month name, year.
    bool read_day_month_name(std::size_t i, found_date& out) const
    {
        std::size_t j = i;
        std::int32_t d = 0;
        int count = 0;
        if (!read_digits(text_, j, 2, d, count))
            return false;
        date_layout layout;
        layout.form = 3;
        layout.separator = 1;
        layout.day_style = count == 2 ? 1 : 0;
        layout.month_form = 0;
        const std::uint32_t c0 = lower_code_point(at(j));
        const std::uint32_t c1 = lower_code_point(at(j + 1));
        if (c0 == 'e' && c1 == 'r' && !is_letter(at(j + 2))) {
            if (d == 1) {
                layout.day_style = 2;
                j += 2;
            }
        } else if (is_letter(at(j)) && is_letter(at(j + 1)) && !is_letter(at(j + 2))) {
            if ((c0 == 's' && c1 == 't') || (c0 == 'n' && c1 == 'd') || (c0 == 'r' && c1 == 'd') ||
                (c0 == 't' && c1 == 'h')) {
                layout.day_style = 3;
                j += 2;
            }
        } else if (at(j) == '.' && at(j + 1) == 0x20) {
            layout.joiner = 1;
            ++j;
        } else if ((at(j) == 0xB0 || at(j) == 0xBA) && d == 1) {
            // "1°" and "1º" (the ordinal indicator): day style 2 tells the second.
            layout.joiner = 3;
            layout.day_style = at(j) == 0xBA ? 2 : 0;
            ++j;
        }
        if (at(j) != 0x20)
            return false;
        ++j;
        if (layout.joiner == 0 && lower_code_point(at(j)) == 'd' && lower_code_point(at(j + 1)) == 'e' &&
            at(j + 2) == 0x20) {
            j += 3;
            layout.joiner = 2;
        }
        // Most numbers are followed by no month name: an ASCII code point
        // that starts none (may_start_month_name) is turned away before the
        // match.
        if (at(j) < 0x80 && !is_month_initial(at(j)))
            return false;
        std::size_t e = 0;
        int case_class = 0;
        int m = match_month_name(text_, j, e, case_class);
        if (m < 0)
            return false;
        if (layout.joiner != 0) {
            const int language = layout.joiner == 1   ? date_language_german
                                 : layout.joiner == 2 ? date_language_spanish
                                                      : date_language_italian;
            m = month_name_in_language(m, language);
            if (month_name_language(m) != language)
                return false;
        } else {
            const int cue = date_cue_before(text_, i);
            if (cue >= 0)
                m = month_name_in_language(m, cue);
        }
        if (at(e) != 0x20)
            return false;
        ++e;
        if (layout.joiner == 2) {
            if (lower_code_point(at(e)) != 'd' || lower_code_point(at(e + 1)) != 'e' || at(e + 2) != 0x20)
                return false;
            e += 3;
        }
        std::size_t pos = e;
        std::int32_t year = 0;
        if (!read_digits(text_, pos, 4, year, count) || count != 4 || !plain_end(pos))
            return false;
        const std::int32_t month = month_names()[static_cast<std::size_t>(m)].month;
        if (year < 1800 || year > 2199 || !is_valid_calendar_date(year, month, d))
            return false;
        layout.month_form = static_cast<std::uint8_t>(m);
        layout.month_case = static_cast<std::uint8_t>(case_class);
        out = found_date{i, pos, year, month, d, layout};
        return true;
    }

    // Form 6: two-digit month and year.
    bool read_month_year(std::size_t i, found_date& out) const
    {
        std::size_t pos = i;
        std::int32_t m = 0;
        int count = 0;
        if (!read_digits(text_, pos, 2, m, count) || count != 2 || m < 1 || m > 12)
            return false;
        const std::uint32_t s = at(pos);
        if (s != '.' && s != '/')
            return false;
        ++pos;
        std::int32_t y = 0;
        int k = 0;
        if (!read_digits(text_, pos, 4, y, k))
            return false;
        date_layout layout;
        layout.form = 6;
        layout.separator = s == '/' ? 0 : 2;
        layout.day_style = 0;
        layout.month_form = 1;
        if (k == 2 && s == '/') {
            if (!is_number_boundary(text_, pos) || !expiry_context_before(text_, i))
                return false;
            y += 2000;
            layout.short_year = 1;
        } else if (k != 4) {
            return false;
        }
        if (y < 1900 || y > 2099 || !is_number_boundary(text_, pos) || follows_reference_word(text_, i))
            return false;
        out = found_date{i, pos, y, m, 0, layout};
        return true;
    }

    // True when the year at [i, end) heads a line: only blanks, tabs and one
    // bullet before it on its line, and a ":" after it (over blanks) that no
    // letter or digit follows.
    bool is_heading(std::size_t i, std::size_t end) const
    {
        std::size_t b = i;
        while (b > 0 && (at(b - 1) == 0x20 || at(b - 1) == '\t'))
            --b;
        if (b > 0) {
            const std::uint32_t c = at(b - 1);
            if (c == '-' || c == '*' || c == 0x2022 || c == 0x2013 || c == 0x2014) {
                --b;
                while (b > 0 && (at(b - 1) == 0x20 || at(b - 1) == '\t'))
                    --b;
            }
        }
        if (b > 0 && at(b - 1) != '\n' && at(b - 1) != '\r')
            return false;
        std::size_t f = end;
        while (at(f) == 0x20)
            ++f;
        return at(f) == ':' && !is_letter_or_digit(at(f + 1));
    }

    // Form 7: a year alone, or the two years of a period. Returns the number
    // of dates found.
    int read_year(std::size_t i, found_date& first, found_date& second) const
    {
        std::size_t pos = i;
        std::int32_t year = 0;
        int count = 0;
        if (!read_digits(text_, pos, 4, year, count) || count != 4 || year < 1900 || year > 2099)
            return 0;
        const int context = date_context_at(text_, i);
        std::size_t start = 0, end = 0;
        std::int32_t year2 = 0;
        const bool period = parse_period_bound(text_, pos, start, end, year2);
        const bool heading = is_heading(i, period ? end : pos);
        date_layout layout;
        layout.form = 7;
        layout.separator = 0;
        layout.day_style = 0;
        layout.month_form = 0;
        if (!period) {
            if (!is_number_boundary(text_, pos) || is_quantity_at(text_, pos))
                return 0;
            if (context != year_context && !heading)
                return 0;
            first = found_date{i, pos, year, 0, 0, layout};
            return 1;
        }
        if (context == no_date_context && !heading)
            return 0;
        first = found_date{i, pos, year, 0, 0, layout};
        second = found_date{start, end, year2, 0, 0, layout};
        return 2;
    }

    // Reads an English ordinal suffix at j; advances past it.
    bool english_suffix(std::size_t& j) const
    {
        if (!is_letter(at(j)) || !is_letter(at(j + 1)) || is_letter(at(j + 2)))
            return false;
        const std::uint32_t c0 = lower_code_point(at(j));
        const std::uint32_t c1 = lower_code_point(at(j + 1));
        if ((c0 == 's' && c1 == 't') || (c0 == 'n' && c1 == 'd') || (c0 == 'r' && c1 == 'd') ||
            (c0 == 't' && c1 == 'h')) {
            j += 2;
            return true;
        }
        return false;
    }

    // Form 4: month name, day, year. The order is the English one, so a name
    // with an English spelling is taken as English ("Oct. 5, 2020").
    bool read_month_name_day(std::size_t i, int m, std::size_t e, int case_class, found_date& out) const
    {
        if (at(e) != 0x20)
            return false;
        std::size_t j = e + 1;
        std::int32_t d = 0;
        int count = 0;
        if (!read_digits(text_, j, 2, d, count))
            return false;
        date_layout layout;
        layout.form = 4;
        layout.separator = 1;
        layout.day_style = count == 2 && d < 10 ? 1 : 0;
        if (english_suffix(j))
            layout.day_style = 3;
        if (at(j) == ',') {
            layout.comma = 1;
            ++j;
        }
        if (at(j) != 0x20)
            return false;
        ++j;
        std::size_t pos = j;
        std::int32_t year = 0;
        if (!read_digits(text_, pos, 4, year, count) || count != 4 || !plain_end(pos))
            return false;
        m = month_name_in_language(m, date_language_english);
        const std::int32_t month = month_names()[static_cast<std::size_t>(m)].month;
        if (year < 1800 || year > 2199 || !is_valid_calendar_date(year, month, d))
            return false;
        layout.month_form = static_cast<std::uint8_t>(m);
        layout.month_case = static_cast<std::uint8_t>(case_class);
        out = found_date{i, pos, year, month, d, layout};
        return true;
    }

    // Form 5: month name and year.
    bool read_month_name_year(std::size_t i, int m, std::size_t e, int case_class, found_date& out) const
    {
        date_layout layout;
        layout.form = 5;
        layout.separator = 0;
        layout.day_style = 0;
        bool spanish = false;
        if (at(e) == 0x20 && lower_code_point(at(e + 1)) == 'd' && lower_code_point(at(e + 2)) == 'e' &&
            at(e + 3) == 0x20 && is_digit(at(e + 4))) {
            const int es = month_name_in_language(m, date_language_spanish);
            if (month_name_language(es) == date_language_spanish) {
                m = es;
                layout.joiner = 2;
                e += 3;
                spanish = true;
            }
        }
        if (!spanish) {
            const int cue = date_cue_before(text_, i);
            if (cue >= 0)
                m = month_name_in_language(m, cue);
        }
        if (at(e) == ',') {
            layout.comma = 1;
            ++e;
        }
        int blanks = 0;
        while (blanks < 3 && at(e) == 0x20) {
            ++blanks;
            ++e;
        }
        if (blanks < 1 || blanks > 2)
            return false;
        layout.separator = static_cast<std::uint8_t>(blanks - 1);
        std::size_t pos = e;
        std::int32_t year = 0;
        int count = 0;
        if (!read_digits(text_, pos, 4, year, count) || count != 4 || year < 1900 || year > 2099 ||
            !is_number_boundary(text_, pos) || is_quantity_at(text_, pos))
            return false;
        layout.month_form = static_cast<std::uint8_t>(m);
        layout.month_case = static_cast<std::uint8_t>(case_class);
        out = found_date{i, pos, year, month_names()[static_cast<std::size_t>(m)].month, 0, layout};
        return true;
    }

    const decoded_text& text_;
    bool month_first_;
    const month_letter_counts& letter_counts_;
    const std::vector<std::uint64_t>* digit_marks_;  // or null
};

}  // namespace

std::size_t next_date_start(const std::uint32_t* cp, std::size_t from, std::size_t n) noexcept
{
    date_start_block none;
    return next_date_start(cp, from, n, none);
}

std::size_t next_date_start(const std::uint32_t* cp, std::size_t from, std::size_t n,
                            [[maybe_unused]] date_start_block& kept,
                            const std::vector<std::uint64_t>* digit_marks) noexcept
{
    static const initial_followers& followers = month_initial_followers();
    const auto at = [cp, n](std::size_t k) noexcept { return k < n ? narrowed(cp[k]) : 0u; };
    // cp[k - 1] is an ASCII letter.
    const auto after_letter = [cp](std::size_t k) noexcept {
        return cp[k - 1] < 0x80 && (cp[k - 1] | 0x20) - 'a' < 26u;
    };
    std::size_t i = from;
#if defined(__SSE2__)
    // The open lanes of a block from bit j on: the first whose digit or
    // initial may go on is the start.
    const auto first_open = [](const date_start_block& block, unsigned open) noexcept {
        for (; open != 0; open &= open - 1) {
            const auto k = static_cast<unsigned>(std::countr_zero(open));
            if (((block.digits >> k) & 1u) != 0 ||
                may_go_on_from_initial(followers, block.bytes[k], block.bytes[k + 1], block.bytes[k + 2]))
                return k;
        }
        return 16u;
    };
    if (i >= kept.first && i - kept.first < 16) {
        const auto j = static_cast<unsigned>(i - kept.first);
        const unsigned k = first_open(kept, kept.open >> j << j);
        if (k < 16)
            return kept.first + k;
        i = kept.first + 16;
    }
#endif
    if (digit_marks != nullptr) {
        // A date holds a digit among its first month_name_digit_reach code
        // points: none starts before the next digit's last reach.
        const std::size_t digit = dlib::contact_scan::next_marked(
            [digit_marks](std::size_t w) noexcept { return (*digit_marks)[w]; }, i, n);
        if (digit == n)
            return n;
        if (digit - i >= month_name_digit_reach)
            i = digit - (month_name_digit_reach - 1);
    }
    if (i == 0) {
        if (n == 0 || may_start_date(at(0), at(1), at(2)))
            return 0;
        i = 1;
    }
#if defined(__SSE2__)
    // Sixteen places per step: the digits and the month initials that
    // follow no ASCII letter, the code point before a lane being the lane
    // below (before the first lane, cp[i - 1], whose class the step before
    // carries on). The initials, a few in most texts, are then asked one by
    // one of the two code points after them, read from the step's bytes and
    // the next step's, which are narrowed one step ahead (the two code
    // points after the last step, or 0 past the end, where no step
    // follows), and whose digits are found then. A step whose code points
    // and next sixteen hold no digit opens none and is passed by on that
    // alone: it holds no digit to open, and the month_name_digit_reach code
    // points from each of its places lie in those thirty-two, so none of its
    // initials starts a date. Running text holds few digits, and most of its
    // steps are passed so; the class of the code point before the step after
    // one is then read from the text.
    static_assert(15 + month_name_digit_reach <= 32, "a date from a step's last place has its digit in the next step");
    namespace lanes = dlib::value_start_search::lanes;
    __m128i letter_before = _mm_setzero_si128();
    bool letter_before_read = true;  // false when the step before was passed by its digits
    __m128i ahead = _mm_setzero_si128();
    __m128i ahead_digits = _mm_setzero_si128();
    if (i + 16 <= n) {
        letter_before = _mm_cvtsi32_si128(after_letter(i) ? 0xFF : 0);
        ahead = lanes::narrow_sixteen(cp + i);
        ahead_digits = lanes::in_range(ahead, '0', 10);
    }
    for (; i + 16 <= n; i += 16) {
        const __m128i here = ahead;
        const __m128i digits = ahead_digits;
        const bool whole_ahead = i + 32 <= n;
        ahead = whole_ahead ? lanes::narrow_sixteen(cp + i + 16)
                            : _mm_cvtsi32_si128(static_cast<int>(at(i + 16) | at(i + 17) << 8));
        ahead_digits = lanes::in_range(ahead, '0', 10);
        const auto digit_lanes = static_cast<unsigned>(_mm_movemask_epi8(digits));
        if (digit_lanes == 0 && whole_ahead && _mm_movemask_epi8(ahead_digits) == 0) {
            letter_before_read = false;
            continue;
        }
        if (!letter_before_read) {
            letter_before = _mm_cvtsi32_si128(after_letter(i) ? 0xFF : 0);
            letter_before_read = true;
        }
        const __m128i letters = lanes::ascii_letter(here);
        const __m128i follow_letters = _mm_or_si128(_mm_slli_si128(letters, 1), letter_before);
        letter_before = _mm_srli_si128(letters, 15);
        const auto open = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_andnot_si128(follow_letters, _mm_or_si128(digits, month_initial_lanes(here)))));
        if (open == 0)
            continue;
        kept.first = i;
        kept.open = open;
        kept.digits = digit_lanes;
        _mm_store_si128(reinterpret_cast<__m128i*>(kept.bytes), here);
        _mm_store_si128(reinterpret_cast<__m128i*>(kept.bytes + 16), ahead);
        const unsigned k = first_open(kept, open);
        if (k < 16)
            return i + k;
    }
#endif
    for (; i < n; ++i)
        if (!after_letter(i) && may_start_date(at(i), at(i + 1), at(i + 2)))
            return i;
    return n;
}

std::vector<date_candidate> find_date_candidates(const decoded_text& text, int date_order,
                                                 const std::vector<std::uint64_t>* digit_marks)
{
    if (text.offsets.size() != text.size() + 1)
        return {};
    return date_scanner(text, date_order, digit_marks).run();
}

std::vector<date_candidate> find_date_candidates(std::string_view utf8, int date_order)
{
    const decoded_text text(utf8, true);
    return find_date_candidates(text, date_order);
}

bool parse_date_value(std::string_view value, int date_order, dlib::civil_date& date, dlib::date_layout& layout)
{
    // The value is one date when the scan finds a single date that covers
    // it: one that starts at its first byte, so at the first code point,
    // and ends at its last. Such a date is the first the scan finds, and
    // none can follow it; the scan is asked of the first position alone.
    // A short ASCII value (the common one) is decoded into room kept from
    // one value to the next, byte for byte as decoded_text would. Its
    // offsets are always 0, 1, 2...: only those past the last size are
    // written.
    thread_local decoded_text kept;
    decoded_text own;
    bool short_ascii = false;
    if (value.size() <= 64) {
        kept.code_points.resize(value.size());
        unsigned char seen = 0;
        for (std::size_t k = 0; k < value.size(); ++k) {
            const auto c = static_cast<unsigned char>(value[k]);
            kept.code_points[k] = c;
            seen |= c;
        }
        short_ascii = seen < 0x80;
    }
    if (short_ascii) {
        const std::size_t had = kept.offsets.size();
        kept.offsets.resize(value.size() + 1);
        for (std::size_t k = had; k <= value.size(); ++k)
            kept.offsets[k] = k;
    } else {
        own = decoded_text(value, true);
    }
    const decoded_text& text = short_ascii ? kept : own;
    found_date first;
    found_date second;
    if (text.size() > 0 && text.offsets[0] == 0 && date_scanner(text, date_order, nullptr).read_at(0, first, second) == 1 &&
        first.end == text.size()) {
        date = dlib::civil_date{first.year, first.month, first.day};
        layout = first.layout;
        return true;
    }
    if (value.size() == 4 && is_all_digits(value)) {
        const std::int32_t year = (value[0] - '0') * 1000 + (value[1] - '0') * 100 + (value[2] - '0') * 10 + (value[3] - '0');
        if (year >= 1900 && year <= 2099) {
            date = dlib::civil_date{year, 0, 0};
            layout = dlib::date_layout{7, 0, 0, 0, 0, 0, 0, 0};
            return true;
        }
        return false;
    }
    if (value.size() == 5 && value[2] == '/' && is_all_digits(value.substr(0, 2)) && is_all_digits(value.substr(3))) {
        const std::int32_t month = (value[0] - '0') * 10 + (value[1] - '0');
        if (month >= 1 && month <= 12) {
            date = dlib::civil_date{2000 + (value[3] - '0') * 10 + (value[4] - '0'), month, 0};
            layout = dlib::date_layout{6, 0, 0, 1, 0, 1, 0, 0};
            return true;
        }
    }
    return false;
}

int date_cue_before(const decoded_text& text, std::size_t position)
{
    std::size_t i = position < text.size() ? position : text.size();
    const std::size_t from = i;
    while (i > 0 && text.code_points[i - 1] == 0x20)
        --i;
    const std::uint32_t before = i > 0 ? text.code_points[i - 1] : 0;
    if (i == from && !is_apostrophe(before))
        return -1;
    std::size_t start = 0;
    if (is_apostrophe(before)) {
        const std::string word = fold_text(word_before(text, i - 1, start));
        return list_contains(elided_italian_cues, word) ? date_language_italian : -1;
    }
    const std::string word = fold_text(word_before(text, i, start));
    if (word.empty())
        return -1;
    if (list_contains(italian_cues, word))
        return date_language_italian;
    if (list_contains(spanish_cues, word))
        return date_language_spanish;
    if (list_contains(french_cues, word))
        return date_language_french;
    if (list_contains(german_cues, word))
        return date_language_german;
    if (list_contains(english_cues, word))
        return date_language_english;
    return -1;
}

bool follows_reference_word(const decoded_text& text, std::size_t position)
{
    std::size_t i = position < text.size() ? position : text.size();
    while (i > 0) {
        const std::uint32_t c = text.code_points[i - 1];
        if (c != 0x20 && c != '.' && c != ':')
            break;
        --i;
    }
    const std::uint32_t c = i > 0 ? text.code_points[i - 1] : 0;
    if (c == '#' || c == 0xB0 || c == 0xBA || c == 0x2116)
        return true;
    std::size_t start = 0;
    const std::string word = fold_text(word_before(text, i, start));
    return !word.empty() && list_contains(reference_words, word);
}
