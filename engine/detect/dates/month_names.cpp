#include "engine/detect/dates/month_names.h"

#include "engine/detect/dates/quantities.h"
#include "engine/interface/text_case.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iterator>
#include <string>

namespace
{

constexpr month_name_entry month_table[] = {
    // French 0-28: full names, unaccented variants, abbreviations with and
    // without a dot.
    {1, "janvier"}, {2, "f\xC3\xA9vrier"}, {3, "mars"}, {4, "avril"}, {5, "mai"}, {6, "juin"},
    {7, "juillet"}, {8, "ao\xC3\xBBt"}, {9, "septembre"}, {10, "octobre"}, {11, "novembre"},
    {12, "d\xC3\xA9" "cembre"}, {2, "fevrier"}, {8, "aout"}, {12, "decembre"}, {1, "janv."},
    {2, "f\xC3\xA9vr."}, {2, "f\xC3\xA9v."}, {4, "avr."}, {7, "juil."}, {9, "sept."}, {10, "oct."},
    {11, "nov."}, {12, "d\xC3\xA9" "c."}, {2, "fevr."}, {1, "janv"}, {2, "f\xC3\xA9vr"}, {4, "avr"},
    {7, "juil"},
    // English 29-64: full names, abbreviations without and with a dot.
    {1, "january"}, {2, "february"}, {3, "march"}, {4, "april"}, {5, "may"}, {6, "june"}, {7, "july"},
    {8, "august"}, {9, "september"}, {10, "october"}, {11, "november"}, {12, "december"}, {1, "jan"},
    {2, "feb"}, {3, "mar"}, {4, "apr"}, {6, "jun"}, {7, "jul"}, {8, "aug"}, {9, "sep"}, {9, "sept"},
    {10, "oct"}, {11, "nov"}, {12, "dec"}, {1, "jan."}, {2, "feb."}, {3, "mar."}, {4, "apr."},
    {6, "jun."}, {7, "jul."}, {8, "aug."}, {9, "sep."}, {9, "sept."}, {10, "oct."}, {11, "nov."},
    {12, "dec."},
    // Italian 65-88.
    {1, "gennaio"}, {2, "febbraio"}, {3, "marzo"}, {4, "aprile"}, {5, "maggio"}, {6, "giugno"},
    {7, "luglio"}, {8, "agosto"}, {9, "settembre"}, {10, "ottobre"}, {11, "novembre"}, {12, "dicembre"},
    {1, "gen."}, {2, "feb."}, {3, "mar."}, {4, "apr."}, {5, "mag."}, {6, "giu."}, {7, "lug."},
    {8, "ago."}, {9, "set."}, {10, "ott."}, {11, "nov."}, {12, "dic."},
    // Spanish 89-112.
    {1, "enero"}, {2, "febrero"}, {3, "marzo"}, {4, "abril"}, {5, "mayo"}, {6, "junio"}, {7, "julio"},
    {8, "agosto"}, {9, "septiembre"}, {10, "octubre"}, {11, "noviembre"}, {12, "diciembre"},
    {1, "ene."}, {2, "feb."}, {3, "mar."}, {4, "abr."}, {5, "may."}, {6, "jun."}, {7, "jul."},
    {8, "ago."}, {9, "sep."}, {10, "oct."}, {11, "nov."}, {12, "dic."},
    // German 113-137: full names, the spellings without umlaut, abbreviations.
    {1, "januar"}, {2, "februar"}, {3, "m\xC3\xA4rz"}, {4, "april"}, {5, "mai"}, {6, "juni"},
    {7, "juli"}, {8, "august"}, {9, "september"}, {10, "oktober"}, {11, "november"}, {12, "dezember"},
    {3, "marz"}, {3, "maerz"}, {1, "jan."}, {2, "feb."}, {3, "m\xC3\xA4r."}, {4, "apr."}, {6, "jun."},
    {7, "jul."}, {8, "aug."}, {9, "sep."}, {10, "okt."}, {11, "nov."}, {12, "dez."},
};
static_assert(std::size(month_table) == month_name_count);

constexpr std::size_t longest_month_name()
{
    std::size_t longest = 0;
    for (const month_name_entry& entry : month_table)
        longest = std::max(longest, entry.name.size());
    return longest;
}

constexpr std::string_view period_connectors[] = {
    "a", "au", "et", "to", "and", "until", "till", "through", "thru", "al", "e", "y", "und", "bis", "hasta", "fino",
};

constexpr bool is_digit(std::uint32_t c) noexcept { return c >= '0' && c <= '9'; }

// Code points that have no capital form but are small letters.
constexpr bool is_caseless_small(std::uint32_t c) noexcept
{
    return c == 0xDF || c == 0x138 || c == 0x149 || c == 0x17F || c == 0x3C2;
}

// The small ASCII letters that start a name, one bit each.
constexpr std::uint32_t month_initials = [] {
    std::uint32_t mask = 0;
    for (const month_name_entry& entry : month_table)
        mask |= 1u << (static_cast<unsigned char>(entry.name[0]) - 'a');
    return mask;
}();
static_assert(month_initials == month_name_initials);

// For each small ASCII letter, the second letters that follow it in a name,
// one bit each: bit 0 to 25 for 'a' to 'z', bit 26 for any code point beyond
// ASCII (the second byte of a name is a UTF-8 lead byte exactly then).
constexpr std::array<std::uint32_t, 26> month_second_letters = [] {
    std::array<std::uint32_t, 26> masks{};
    for (const month_name_entry& entry : month_table) {
        const auto second = static_cast<unsigned char>(entry.name[1]);
        masks[static_cast<unsigned char>(entry.name[0]) - 'a'] |= second >= 0x80 ? 1u << 26 : 1u << (second - 'a');
    }
    return masks;
}();

// The table's names as code points, and for each small ASCII letter the
// indexes of the names that start with it, in table order. Every name starts
// with an ASCII letter, so a position whose lowered first code point is not
// one cannot start a name.
struct month_name_index
{
    // In code points; a byte count bounds it.
    static constexpr std::size_t longest_name = longest_month_name();

    // The slot of a second letter: its ASCII small letter, or one slot for
    // every code point beyond ASCII.
    static constexpr std::size_t beyond_ascii_slot = 26;

    static int second_slot(std::uint32_t lowered) noexcept
    {
        if (lowered >= 'a' && lowered <= 'z')
            return static_cast<int>(lowered - 'a');
        return lowered >= 0x80 ? static_cast<int>(beyond_ascii_slot) : -1;
    }

    std::vector<std::vector<std::uint32_t>> code_points;
    // The letters of each name: all its code points but a last '.'.
    std::vector<std::uint8_t> letter_counts;
    // By first and second letter.
    std::vector<std::uint8_t> starting_with[26][27];

    month_name_index()
    {
        code_points.reserve(month_name_count);
        for (std::size_t e = 0; e < std::size(month_table); ++e) {
            const decoded_text name(month_table[e].name, false);
            code_points.push_back(name.code_points);
            letter_counts.push_back(static_cast<std::uint8_t>(name.size() - (name.code_points.back() == '.' ? 1 : 0)));
            const int second = second_slot(name.code_points.at(1));
            if (name.code_points.size() < 3 || second < 0)
                std::abort();  // every name has three code points and a letter second
            starting_with[name.code_points[0] - 'a'][second].push_back(static_cast<std::uint8_t>(e));
        }
    }
};

const month_name_index& month_names_by_letter()
{
    static const month_name_index index;
    return index;
}

// Letter counts fit the 64 bits of month_letter_counts.
static_assert(month_name_index::longest_name < 64);
static_assert(month_name_index::longest_name == longest_month_name_bytes);

std::uint32_t at(const decoded_text& text, std::size_t i) noexcept
{
    return i < text.size() ? text.code_points[i] : 0;
}

}  // namespace

const std::vector<month_name_entry>& month_names()
{
    static const std::vector<month_name_entry> table(std::begin(month_table), std::end(month_table));
    return table;
}

int month_name_language(int index) noexcept
{
    if (index < 0 || index >= month_name_count)
        return -1;
    int language = 0;
    while (index >= month_block_begin[language + 1])
        ++language;
    return language;
}

int match_month_name(const decoded_text& text, std::size_t position, std::size_t& end, int& case_class)
{
    case_class = 0;
    const std::size_t n = text.size();
    if (position >= n)
        return -1;
    const std::uint32_t first = lower_code_point(text.code_points[position]);
    if (first < 'a' || first > 'z')
        return -1;
    const month_name_index& index = month_names_by_letter();

    // The lowered code points after position, computed once for all names
    // (a name never matches past a code point that does not lower to its
    // letter, so the window stops at the longest name).
    std::uint32_t lowered[month_name_index::longest_name];
    const std::size_t available = std::min(n - position, month_name_index::longest_name);
    if (available < 3)
        return -1;
    lowered[0] = first;
    lowered[1] = lower_code_point(text.code_points[position + 1]);
    std::size_t lowered_count = 2;
    const int second = month_name_index::second_slot(lowered[1]);
    if (second < 0)
        return -1;

    // A name is letters and perhaps one last '.', and a code point lowers to
    // a letter of a name only when it is a letter itself: a name matches
    // only where the run of letters at position holds exactly its letters.
    std::size_t letters = 2;
    const std::size_t run_limit = std::min(n - position, month_name_index::longest_name + 1);
    if (!is_letter(text.code_points[position]) || !is_letter(text.code_points[position + 1]))
        return -1;
    while (letters < run_limit && is_letter(text.code_points[position + letters]))
        ++letters;

    int best = -1;
    std::size_t best_length = 0;
    int best_case = 0;
    for (const std::uint8_t e : index.starting_with[first - 'a'][second]) {
        const std::vector<std::uint32_t>& name = index.code_points[e];
        if (index.letter_counts[e] != letters || name.size() <= best_length || name.size() > available)
            continue;
        std::size_t k = 1;
        for (; k < name.size(); ++k) {
            if (k == lowered_count)
                lowered[lowered_count++] = lower_code_point(text.code_points[position + k]);
            if (lowered[k] != name[k])
                break;
        }
        if (k < name.size())
            continue;
        const std::size_t after = position + name.size();
        if (name.back() != '.' && after < n && is_letter(text.code_points[after]))
            continue;
        std::size_t capitals = 0;
        std::size_t smalls = 0;
        bool first_capital = false;
        for (k = 0; k < name.size(); ++k) {
            const std::uint32_t c = text.code_points[position + k];
            if (lowered[k] != c) {
                ++capitals;
                if (k == 0)
                    first_capital = true;
            } else if (upper_code_point(c) != c || is_caseless_small(c)) {
                ++smalls;
            }
        }
        int cls;
        if (capitals == 0)
            cls = 0;
        else if (smalls == 0)
            cls = 2;
        else if (capitals == 1 && first_capital)
            cls = 1;
        else
            continue;
        best = e;
        best_length = name.size();
        best_case = cls;
    }
    if (best >= 0) {
        end = position + best_length;
        case_class = best_case;
    }
    return best;
}

const month_letter_counts& month_name_letter_counts()
{
    static const month_letter_counts counts = [] {
        month_letter_counts made;
        const month_name_index& index = month_names_by_letter();
        for (std::size_t e = 0; e < index.code_points.size(); ++e) {
            const std::vector<std::uint32_t>& name = index.code_points[e];
            const int second = month_name_index::second_slot(name[1]);
            made.by_first_second[name[0] - 'a'][second] |= std::uint64_t{1} << index.letter_counts[e];
            const std::uint32_t third = name[2];
            made.thirds[name[0] - 'a'][second] |= 1u << (third - 'a' < 26u ? third - 'a' : third >= 0x80 ? 26 : 27);
        }
        return made;
    }();
    return counts;
}

bool may_start_month_name(std::uint32_t c) noexcept
{
    if (c >= 0x80)
        return true;
    const std::uint32_t small = c | 0x20;
    return small - 'a' < 26u && (month_initials & (1u << (small - 'a'))) != 0;
}

bool may_start_month_name_with(std::uint32_t first_lowered, std::uint32_t second_lowered) noexcept
{
    if (first_lowered - 'a' >= 26u)
        return false;
    const std::uint32_t mask = month_second_letters[first_lowered - 'a'];
    if (second_lowered >= 0x80)
        return (mask & (1u << 26)) != 0;
    return second_lowered - 'a' < 26u && (mask & (1u << (second_lowered - 'a'))) != 0;
}

int month_name_in_language(int index, int language)
{
    if (index < 0 || index >= month_name_count || language < 0 || language > 4)
        return index;
    if (month_name_language(index) == language)
        return index;
    const std::string_view name = month_table[index].name;
    for (int e = month_block_begin[language]; e < month_block_begin[language + 1]; ++e)
        if (month_table[e].name == name)
            return e;
    return index;
}

bool is_number_boundary(const decoded_text& text, std::size_t position)
{
    const std::uint32_t c = at(text, position);
    const std::uint32_t d = at(text, position + 1);
    if (is_letter_or_digit(c))
        return false;
    if ((c == ',' || c == '-' || c == '.' || c == '/') && is_digit(d))
        return false;
    if (c == ':' && is_letter_or_digit(d))
        return false;
    return true;
}

bool parse_period_bound(const decoded_text& text, std::size_t position, std::size_t& start, std::size_t& end,
                        std::int32_t& year)
{
    std::size_t g = position;
    bool blank = false;
    if (at(text, g) == 0x20) {
        ++g;
        blank = true;
    }
    const std::uint32_t c = at(text, g);
    std::size_t s;
    if (c == '-' || c == 0x2013 || c == 0x2014) {
        s = g + 1;
        if (at(text, s) == 0x20)
            ++s;
    } else if (blank) {
        std::string run;
        std::size_t i = g;
        while (i < text.size() && is_letter(text.code_points[i])) {
            append_utf8(run, lower_code_point(text.code_points[i]));
            ++i;
        }
        if (run.empty())
            return false;
        const std::string word = fold_text(run);
        if (std::find(std::begin(period_connectors), std::end(period_connectors), word) == std::end(period_connectors))
            return false;
        if (at(text, i) != 0x20 || at(text, i + 1) == 0x20)
            return false;
        s = i + 1;
    } else {
        return false;
    }
    std::size_t p = s;
    std::int32_t value = 0;
    int count = 0;
    if (!read_digits(text, p, 4, value, count) || count != 4 || value < 1900 || value > 2099)
        return false;
    if (s > 0 && is_letter_or_digit(text.code_points[s - 1]))
        return false;
    if (!is_number_boundary(text, p) || is_quantity_at(text, p))
        return false;
    start = s;
    end = p;
    year = value;
    return true;
}
