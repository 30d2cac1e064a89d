/*
 * Three independent tests that name recognizers apply to a piece of text: where a name starts
 * after leading common words, whether a value has the shape of a proper name, and whether two
 * positions share a line. The first works in UTF-8 byte offsets and the last in code point
 * positions, so their arguments cannot be exchanged. None of them keeps state.
 */
#include "engine/detect/names/name_line_tests.h"

#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/names/name_text.h"
#include "engine/interface/text_case.h"

namespace dlib
{
    namespace
    {
        constexpr std::size_t max_name_code_points = 40;
        constexpr std::size_t max_name_words = 4;

        bool is_name_separator(std::uint32_t c) noexcept
        {
            return c == ' ' || c == '\'' || c == 0x2019 || is_name_hyphen(c);
        }
    }

    std::uint64_t skip_leading_common_words(std::string_view utf8, std::uint64_t begin, std::uint64_t end)
    {
        end = std::min<std::uint64_t>(end, utf8.size());
        std::uint64_t p = begin;
        while (p < end) {
            // A word with no space after it is the last one and is kept without a lookup, so a
            // value made of common words still leaves its last word.
            const std::size_t space = utf8.substr(0, end).find(' ', p);
            if (space == std::string_view::npos)
                return p;
            const std::string word = fold_text(utf8.substr(p, space - p));
            // A common word that is also a first name stops the skipping, since it may begin the
            // name.
            if (!common_words().contains(word) || first_names().contains(word))
                return p;
            std::uint64_t next = space;
            while (next < end && utf8[next] == ' ')
                ++next;
            if (next >= end)
                return next;
            p = next;
        }
        return p;
    }

    bool looks_like_proper_name(std::string_view value)
    {
        const decoded_text decoded(value, false);
        const std::vector<std::uint32_t>& cps = decoded.code_points;
        if (cps.empty() || cps.size() > max_name_code_points || !is_capital(cps.front()))
            return false;
        std::size_t words = 1;
        for (std::size_t k = 0; k < cps.size(); ++k) {
            const std::uint32_t c = cps[k];
            if (is_letter(c))
                continue;
            // A separator needs a letter on both sides: "Anne-Marie" passes, while a double space
            // or a final hyphen fails. The position tests come first and keep both neighbour reads
            // in range.
            if (!is_name_separator(c) || k == 0 || k + 1 == cps.size() || !is_letter(cps[k - 1]) ||
                !is_letter(cps[k + 1]))
                return false;
            if (c == ' ' && ++words > max_name_words)
                return false;
        }
        // Only spaces add to words, so a hyphenated form counts as one. A single word must not be
        // a common word, as its capital alone proves little.
        return words > 1 || !common_words().contains(fold_text(value));
    }

    bool has_no_line_break(const decoded_text& decoded, std::uint64_t begin, std::uint64_t end)
    {
        // An empty range, or one that begins past the text, holds no break and gives true.
        end = std::min<std::uint64_t>(end, decoded.size());
        for (std::uint64_t k = begin; k < end; ++k)
            if (is_line_break_or_tab(decoded.code_points[k]))
                return false;
        return true;
    }
}
