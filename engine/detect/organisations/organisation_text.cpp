/*
 * Scans code points around a position or gap to judge line case, line starts and word joins, and
 * prepares word lists for fast lookup. The scans keep no state and clamp or check their indexes
 * against the text. The pair table is filled once, at construction, through the same bucket and
 * slot functions that its lookups use, so a listed pair is never refused.
 */
#include "engine/detect/organisations/organisation_text.h"

namespace dlib
{
    bool is_small_ascii(std::string_view entry) noexcept
    {
        for (const char c : entry) {
            const std::uint32_t b = static_cast<unsigned char>(c);
            // Unsigned subtraction wraps for bytes below 'A', so one comparison tests both ends of
            // A to Z. Digits, blanks and punctuation pass, and so does an empty entry.
            if (b >= 0x80 || b - 'A' < 26u)
                return false;
        }
        return true;
    }

    word_set merged_word_sets(std::initializer_list<const word_set*> lists)
    {
        std::size_t entries = 0;
        std::size_t bytes = 0;
        for (const word_set* list : lists)
            for (const std::string_view entry : *list) {
                ++entries;
                bytes += entry.size();
            }
        word_set merged;
        // The totals count an entry once per list that holds it, so with duplicates they are an
        // upper bound.
        merged.reserve(entries, bytes);
        for (const word_set* list : lists)
            for (const std::string_view entry : *list)
                merged.insert(entry);
        return merged;
    }

    filtered_word_pairs::filtered_word_pairs(const word_set& phrases)
    {
        for (const std::string_view entry : phrases)
            for (std::size_t at = entry.find(' '); at != std::string_view::npos; at = entry.find(' ', at + 1)) {
                // An entry "a b c" sets two bits, for ("a", "b c") and ("a b", "c"); an entry
                // without a blank sets none.
                const std::size_t b = slot(filtered_word_set::bucket(entry.substr(0, at)),
                                           filtered_word_set::bucket(entry.substr(at + 1)));
                bits_[b / 64] |= std::uint64_t{1} << (b % 64);
            }
    }

    bool line_is_lowercase(const decoded_text& decoded, std::size_t position) noexcept
    {
        constexpr std::size_t reach = 200;
        const std::size_t n = decoded.size();
        position = std::min(position, n);
        std::size_t first = position;
        while (first > 0 && position - first < reach && !is_line_break(decoded.code_points[first - 1]))
            --first;
        std::size_t last = position;
        while (last < n && last - position < reach && !is_line_break(decoded.code_points[last]))
            ++last;
        std::size_t letters = 0;
        std::size_t capitals = 0;
        for (std::size_t i = first; i < last; ++i) {
            const std::uint32_t c = decoded.code_points[i];
            if (!is_letter(c))
                continue;
            ++letters;
            if (lower_code_point(c) != c)
                ++capitals;
        }
        // Eight letters without a capital pass; one capital needs 20 letters, two need 40.
        return letters > 7 && letters >= 20 * capitals;
    }

    bool is_organisation_joiner(const decoded_text& decoded, std::size_t s, std::size_t e) noexcept
    {
        // The order test comes first because e - s would wrap for a reversed range.
        if (e < s || e - s > 3)
            return false;
        if (e == s)
            return true;
        bool dot = false;
        bool blank = false;
        for (std::size_t i = s; i < e; ++i) {
            // An index past the text reads as 0, which no joiner class accepts, so such a gap is
            // refused.
            const std::uint32_t c = i < decoded.size() ? decoded.code_points[i] : 0;
            if (is_blank(c))
                blank = true;
            else if (c == '.')
                dot = true;
            else if (!is_hyphen(c) && c != '&' && !is_apostrophe(c))
                return false;
        }
        // The word before the gap ends at s - 1, so a letter at s - 2 means it has at least two:
        // "J. Smith" joins, "end. Next" does not.
        return !(dot && blank && s > 1 && is_letter(decoded.code_points[s - 2]));
    }

    bool joined_by_space(const decoded_text& decoded, const std::vector<word_token>& words, std::size_t w) noexcept
    {
        if (w + 1 >= words.size())
            return false;
        const std::uint64_t end = words[w].end;
        return words[w + 1].begin == end + 1 && end < decoded.size() && decoded.code_points[end] == 0x20;
    }

    bool at_line_start(const decoded_text& decoded, std::size_t index) noexcept
    {
        std::size_t i = std::min(index, decoded.size());
        while (i > 0 && is_blank(decoded.code_points[i - 1]))
            --i;
        if (i == 0)
            return true;
        const std::uint32_t c = decoded.code_points[i - 1];
        return is_break(c) || c == ':';
    }
}
