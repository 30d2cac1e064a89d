#include "engine/interface/text_case.h"

#include "engine/interface/utf8_text.h"

#include <array>
#include <cstring>

namespace
{
    // Base letters of U+00C0 to U+00FF and of U+0100 to U+017F; '*' keeps
    // the code point.
    constexpr std::string_view latin1_fold =
        "AAAAAAACEEEEIIIIDNOOOOO*OUUUUYTsaaaaaaaceeeeiiiidnooooo*ouuuuyty";
    constexpr std::string_view latin_a_fold =
        "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiIiJjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRr"
        "SsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
    static_assert(latin1_fold.size() == 64 && latin_a_fold.size() == 128);

    struct range
    {
        std::uint32_t first;
        std::uint32_t last;
    };

    // Ranges in which the even code point is the capital of the odd one after it.
    constexpr range even_capital_ranges[] = {
        {0x0100, 0x012F}, {0x0132, 0x0137}, {0x014A, 0x0177}, {0x0460, 0x0481},
        {0x048A, 0x04BF}, {0x04D0, 0x04FF}, {0x1E00, 0x1E95}, {0x1EA0, 0x1EFF},
    };
    // Ranges in which the odd code point is the capital of the even one after it.
    constexpr range odd_capital_ranges[] = {{0x0139, 0x0148}, {0x0179, 0x017E}, {0x04C1, 0x04CE}};

    constexpr std::uint32_t greek_accented_capitals[] = {0x0386, 0x0388, 0x0389, 0x038A,
                                                         0x038C, 0x038E, 0x038F};
    constexpr std::uint32_t greek_accented_smalls[] = {0x03AC, 0x03AD, 0x03AE, 0x03AF,
                                                       0x03CC, 0x03CD, 0x03CE};

    constexpr range letter_ranges[] = {
        {0x0041, 0x005A}, {0x0061, 0x007A}, {0x00AA, 0x00AA}, {0x00B5, 0x00B5},
        {0x00BA, 0x00BA}, {0x00C0, 0x024F}, {0x0250, 0x02AF}, {0x0300, 0x036F},
        {0x0370, 0x03FF}, {0x0400, 0x052F}, {0x0531, 0x058F}, {0x05D0, 0x05EA},
        {0x0620, 0x064A}, {0x0671, 0x06D3}, {0x0900, 0x097F}, {0x0E00, 0x0E7F},
        {0x1100, 0x11FF}, {0x1E00, 0x1EFF}, {0x3040, 0x30FF}, {0x3400, 0x4DBF},
        {0x4E00, 0x9FFF}, {0xAC00, 0xD7AF}, {0xF900, 0xFAFF}, {0xFF21, 0xFF3A},
        {0xFF41, 0xFF5A},
    };

    constexpr bool in(const range& r, std::uint32_t c) noexcept { return c >= r.first && c <= r.last; }

    bool is_invisible(std::uint32_t c) noexcept
    {
        return c == 0x00AD || c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 ||
               c == 0xFEFF;
    }

    bool is_fold_blank(std::uint32_t c) noexcept
    {
        return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
               (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
               c == 0x205F || c == 0x3000;
    }

    // Small letters that have no capital form of their own.
    bool is_uncased_small(std::uint32_t c) noexcept
    {
        return c == 0x00DF || c == 0x0138 || c == 0x0149 || c == 0x017F || c == 0x03C2;
    }

    // The maps by their ranges; the tables below hold their values for the
    // code points under table_size, above which only Latin Extended
    // Additional and further letter ranges remain.
    constexpr std::uint32_t lower_by_ranges(std::uint32_t c) noexcept
    {
        if (c < 0x80)
            return c >= 'A' && c <= 'Z' ? c + 32 : c;
        if ((c >= 0x00C0 && c <= 0x00D6) || (c >= 0x00D8 && c <= 0x00DE) ||
            (c >= 0x0391 && c <= 0x03A1) || (c >= 0x03A3 && c <= 0x03A9) ||
            (c >= 0x0410 && c <= 0x042F))
            return c + 32;
        if (c >= 0x0400 && c <= 0x040F)
            return c + 80;
        for (const range& r : even_capital_ranges)
            if (in(r, c))
                return c % 2 == 0 ? c + 1 : c;
        for (const range& r : odd_capital_ranges)
            if (in(r, c))
                return c % 2 == 1 ? c + 1 : c;
        if (c == 0x0130)
            return 'i';
        if (c == 0x0178)
            return 0x00FF;
        for (std::size_t i = 0; i < std::size(greek_accented_capitals); ++i)
            if (c == greek_accented_capitals[i])
                return greek_accented_smalls[i];
        return c;
    }

    constexpr std::uint32_t upper_by_ranges(std::uint32_t c) noexcept
    {
        if (c < 0x80)
            return c >= 'a' && c <= 'z' ? c - 32 : c;
        if ((c >= 0x00E0 && c <= 0x00FE && c != 0x00F7) ||
            (c >= 0x03B1 && c <= 0x03C9 && c != 0x03C2) || (c >= 0x0430 && c <= 0x044F))
            return c - 32;
        if (c >= 0x0450 && c <= 0x045F)
            return c - 80;
        for (const range& r : even_capital_ranges)
            if (in(r, c))
                return c % 2 == 1 ? c - 1 : c;
        for (const range& r : odd_capital_ranges)
            if (in(r, c))
                return c % 2 == 0 ? c - 1 : c;
        if (c == 0x0131)
            return 'I';
        if (c == 0x00FF)
            return 0x0178;
        for (std::size_t i = 0; i < std::size(greek_accented_smalls); ++i)
            if (c == greek_accented_smalls[i])
                return greek_accented_capitals[i];
        return c;
    }

    constexpr bool is_letter_by_ranges(std::uint32_t c) noexcept
    {
        if (c == 0x00D7 || c == 0x00F7 || c == 0x037E || c == 0x0387)
            return false;
        for (const range& r : letter_ranges) {
            if (c < r.first)
                return false;
            if (c <= r.last)
                return true;
        }
        return false;
    }

    // Up to the end of Cyrillic: every case pair but those of Latin Extended
    // Additional lies below, and so do the letters of the engine's European
    // scripts.
    constexpr std::uint32_t table_size = 0x0530;

    struct case_table_set
    {
        std::uint16_t lower[table_size];
        std::uint16_t upper[table_size];
        std::uint8_t letter[table_size];
    };

    constexpr case_table_set make_case_tables()
    {
        case_table_set t{};
        for (std::uint32_t c = 0; c < table_size; ++c) {
            t.lower[c] = static_cast<std::uint16_t>(lower_by_ranges(c));
            t.upper[c] = static_cast<std::uint16_t>(upper_by_ranges(c));
            t.letter[c] = is_letter_by_ranges(c) ? 1 : 0;
        }
        return t;
    }

    constexpr case_table_set case_tables = make_case_tables();

    // Above the tables, the maps only move the pairs of Latin Extended
    // Additional (the last two even-capital ranges).
    static_assert(even_capital_ranges[5].last < table_size && even_capital_ranges[6].first >= table_size &&
                  std::size(even_capital_ranges) == 8);
    static_assert(odd_capital_ranges[2].last < table_size && greek_accented_smalls[6] < table_size);
    static_assert(lower_by_ranges(0x1E00) == 0x1E01 && upper_by_ranges(0x1EFF) == 0x1EFE &&
                  lower_by_ranges(0x1E96) == 0x1E96 && upper_by_ranges(0x1E9F) == 0x1E9F);

    template <typename Map>
    std::string map_code_points(std::string_view text, Map map)
    {
        std::string out;
        out.reserve(text.size());
        std::size_t position = 0;
        while (position < text.size())
            append_utf8(out, map(next_code_point_strict(text, position)));
        return out;
    }
}

std::uint32_t lower_code_point_beyond_ascii(std::uint32_t c) noexcept
{
    if (c < table_size)
        return case_tables.lower[c];
    return in(even_capital_ranges[6], c) || in(even_capital_ranges[7], c) ? c | 1 : c;
}

std::uint32_t upper_code_point_beyond_ascii(std::uint32_t c) noexcept
{
    if (c < table_size)
        return case_tables.upper[c];
    return in(even_capital_ranges[6], c) || in(even_capital_ranges[7], c) ? c & ~std::uint32_t{1} : c;
}

bool is_letter_beyond_ascii(std::uint32_t c) noexcept
{
    if (c < table_size)
        return case_tables.letter[c] != 0;
    return is_letter_by_ranges(c);
}

std::string to_lower_utf8(std::string_view text)
{
    return map_code_points(text, lower_code_point);
}

std::string to_upper_utf8(std::string_view text)
{
    return map_code_points(text, upper_code_point);
}

std::string capitalize_utf8(std::string_view text)
{
    bool first_letter_pending = true;
    return map_code_points(text, [&](std::uint32_t c) {
        if (first_letter_pending && is_letter(c)) {
            first_letter_pending = false;
            return upper_code_point(c);
        }
        return lower_code_point(c);
    });
}

namespace
{
    // ASCII other than a blank: it folds to its small letter alone (no code
    // point of it is dropped, spelled out or unified to another one).
    constexpr bool folds_alone(unsigned char u) noexcept
    {
        return u < 0x80 && u != 0x20 && (u < 0x09 || u > 0x0D);
    }

    constexpr char small_ascii(unsigned char u) noexcept
    {
        return static_cast<char>(u >= 'A' && u <= 'Z' ? u + 32 : u);
    }

    // small_ascii of each byte that folds alone, 0x80 for the others: one
    // look-up both tests a byte and lowers it.
    constexpr unsigned char not_alone = 0x80;
    constexpr auto alone_folds = [] {
        std::array<unsigned char, 256> table{};
        for (unsigned u = 0; u < 256; ++u)
            table[u] = folds_alone(static_cast<unsigned char>(u))
                           ? static_cast<unsigned char>(small_ascii(static_cast<unsigned char>(u)))
                           : not_alone;
        return table;
    }();

    // The same tests on eight bytes at once. Below 0x80, adding 0x80 - k to
    // a byte sets its high bit exactly when the byte is at least k, and no
    // sum reaches the next byte; the high bits are read through the mask.
    constexpr std::uint64_t byte_ones = 0x0101010101010101ull;
    constexpr std::uint64_t byte_highs = byte_ones * 0x80;

    constexpr bool all_fold_alone(std::uint64_t w) noexcept
    {
        if ((w & byte_highs) != 0)
            return false;
        const std::uint64_t from_tab = w + byte_ones * (0x80 - 0x09);
        const std::uint64_t past_return = w + byte_ones * (0x80 - 0x0E);
        // A byte of w ^ 0x20 is 0 for a blank, and then alone stays below
        // 0x80 when 0x7F is added.
        const std::uint64_t not_blank = (w ^ (byte_ones * 0x20)) + byte_ones * 0x7F;
        return (((from_tab & ~past_return) | ~not_blank) & byte_highs) == 0;
    }

    // Eight ASCII bytes with 'A' to 'Z' lowered: the high bit of a capital,
    // shifted to 0x20, is added to it.
    constexpr std::uint64_t small_ascii_word(std::uint64_t w) noexcept
    {
        const std::uint64_t from_a = w + byte_ones * (0x80 - 'A');
        const std::uint64_t past_z = w + byte_ones * (0x80 - 'Z' - 1);
        return w | ((from_a & ~past_z & byte_highs) >> 2);
    }

    // Every byte value in every lane, between neighbours that fold alone
    // ('A' lowered, '~' kept), agrees with the byte tests.
    constexpr bool word_tests_agree_with_byte_tests()
    {
        for (const std::uint64_t neighbour : {std::uint64_t{'A'}, std::uint64_t{'~'}}) {
            for (int lane = 0; lane < 8; ++lane) {
                for (std::uint64_t v = 0; v < 256; ++v) {
                    std::uint64_t w = 0;
                    for (int k = 0; k < 8; ++k)
                        w |= (k == lane ? v : neighbour) << (8 * k);
                    if (all_fold_alone(w) != folds_alone(static_cast<unsigned char>(v)))
                        return false;
                    if (v >= 0x80)
                        continue;
                    const std::uint64_t lowered = small_ascii_word(w);
                    for (int k = 0; k < 8; ++k) {
                        const std::uint64_t byte = (lowered >> (8 * k)) & 0xFF;
                        const auto expected = static_cast<unsigned char>(
                            small_ascii(static_cast<unsigned char>(k == lane ? v : neighbour)));
                        if (byte != expected)
                            return false;
                    }
                }
            }
        }
        return true;
    }
    static_assert(word_tests_agree_with_byte_tests());
}

namespace
{
    // The fold of one code point that does not fold alone, appended to out;
    // blank tells whether out ends in a run of blanks, which one space
    // stands for (none at the start).
    void append_fold(std::string& out, std::uint32_t c, bool& blank)
    {
        if (is_invisible(c))
            return;
        if (is_fold_blank(c)) {
            if (!blank && !out.empty())
                out.push_back(' ');
            blank = true;
            return;
        }
        blank = false;
        if (c == 0x27 || c == 0x2019 || c == 0x02BC) {
            out.push_back('\'');
        } else if (c == 0x2D || c == 0x2010 || c == 0x2011) {
            out.push_back('-');
        } else if (c == 0x0152 || c == 0x0153) {
            out += "oe";
        } else if (c == 0x00C6 || c == 0x00E6) {
            out += "ae";
        } else {
            std::uint32_t folded = lower_code_point(c);
            if (folded >= 0xC0 && folded <= 0xFF) {
                const char base = latin1_fold[folded - 0xC0];
                if (base != '*')
                    folded = static_cast<unsigned char>(base);
            } else if (folded >= 0x100 && folded <= 0x17F) {
                folded = static_cast<unsigned char>(latin_a_fold[folded - 0x100]);
            }
            append_utf8(out, folded);
        }
    }
}

void fold_text_into(std::string_view text, std::string& out)
{
    // Runs of bytes that fold alone are written a run at a time; a text
    // made of them only is folded in place, in one pass.
    const std::size_t n = text.size();
    // Every byte of out below position is written before it is read.
    out.resize(n);
    char* const folded = out.data();
    std::size_t position = 0;
    while (n - position >= 8) {
        std::uint64_t w;
        std::memcpy(&w, text.data() + position, 8);
        if (!all_fold_alone(w))
            break;
        w = small_ascii_word(w);
        std::memcpy(folded + position, &w, 8);
        position += 8;
    }
    for (; position < n; ++position) {
        const unsigned char f = alone_folds[static_cast<unsigned char>(text[position])];
        if (f == not_alone)
            break;
        folded[position] = static_cast<char>(f);
    }
    if (position == n)
        return;
    out.resize(position);
    bool blank = false;
    while (position < n) {
        if (alone_folds[static_cast<unsigned char>(text[position])] != not_alone) {
            std::size_t end = position + 1;
            while (end < n && alone_folds[static_cast<unsigned char>(text[end])] != not_alone)
                ++end;
            const std::size_t at = out.size();
            out.resize(at + (end - position));
            char* const to = out.data() + at;
            for (std::size_t k = position; k < end; ++k)
                to[k - position] = static_cast<char>(alone_folds[static_cast<unsigned char>(text[k])]);
            blank = false;
            position = end;
            continue;
        }
        append_fold(out, next_code_point_strict(text, position), blank);
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
}

void fold_code_points_into(const std::uint32_t* first, std::size_t count, std::string& out)
{
    out.clear();
    // The UTF-8 form of a scalar value decodes to that value again, so each
    // code point folds as fold_text_into folds the one it decodes; a text
    // holding another value is folded through its UTF-8 form, as
    // fold_text_into sees it.
    bool blank = false;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint32_t c = first[k];
        if (c < 0x80 && alone_folds[c] != not_alone) {
            out.push_back(static_cast<char>(alone_folds[c]));
            blank = false;
            continue;
        }
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            std::string raw;
            for (std::size_t i = 0; i < count; ++i)
                append_utf8(raw, first[i]);
            fold_text_into(raw, out);
            return;
        }
        append_fold(out, c, blank);
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
}

std::string fold_text(std::string_view text)
{
    std::string out;
    fold_text_into(text, out);
    return out;
}

std::string word_shape(std::string_view text, bool collapse)
{
    std::string out;
    out.reserve(text.size());
    std::size_t position = 0;
    while (position < text.size()) {
        const std::uint32_t c = next_code_point_strict(text, position);
        if (is_invisible(c))
            continue;
        char shape;
        if (lower_code_point(c) != c)
            shape = 'X';
        else if (upper_code_point(c) != c || is_uncased_small(c))
            shape = 'x';
        else if (c >= '0' && c <= '9')
            shape = 'd';
        else if (c < 0x80)
            shape = static_cast<char>(c);
        else
            shape = '?';
        const std::size_t n = out.size();
        if (collapse ? (n >= 1 && out[n - 1] == shape)
                     : (n >= 2 && out[n - 1] == shape && out[n - 2] == shape))
            continue;
        out.push_back(shape);
    }
    return out;
}
