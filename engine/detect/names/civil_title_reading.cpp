/*
 * Reads civil titles at the head of a name, working in code point positions throughout.
 * read_title_group walks a value word by word: it first tries a title glued to the name through
 * glued_title_length, then whole title words looked up by their folded form in the salutation and
 * civil lists. Its position moves on only once a word is accepted, so whatever stops the walk, the
 * value returned is the start of the first word not taken. title_length_at asks the glued question
 * of one word already cut by the tokenizer.
 */
#include "engine/detect/names/civil_title_reading.h"

#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/names/name_text.h"

#include <array>

namespace dlib
{
    namespace
    {
        // The order of the entries does not matter: "Mr" is a prefix of "Mrs", but the capital
        // required after a title keeps "MrsMartin" from matching "Mr".
        constexpr std::array<std::string_view, 10> glued_titles = {
            "Mademoiselle", "Monsieur", "Madame", "MONSIEUR", "MADAME", "Mlle", "Mme", "Mrs", "Mr", "Ms"};

        // Every glued title begins with "M" and has a second letter.
        static_assert([] {
            for (const std::string_view title : glued_titles)
                if (title.size() < 2 || title[0] != 'M')
                    return false;
            return true;
        }());

        // At most this many title words are read at the head of a value.
        constexpr int max_title_words = 6;

        // Returns from itself when no letter stands there, which callers read as an empty word.
        // end must not exceed the number of code points, as it is not clamped here.
        std::uint64_t letter_run_end(const decoded_text& decoded, std::uint64_t from, std::uint64_t end)
        {
            while (from < end && is_letter(decoded.code_points[from]))
                ++from;
            return from;
        }

        std::string folded_range(const decoded_text& decoded, std::string_view utf8, std::uint64_t b, std::uint64_t e)
        {
            return fold_text(utf8_range(decoded, utf8, b, e));
        }
    }

    std::uint64_t glued_title_length(const decoded_text& decoded, std::uint64_t begin, std::uint64_t end)
    {
        const std::vector<std::uint32_t>& cps = decoded.code_points;
        end = std::min<std::uint64_t>(end, cps.size());
        // Every glued title begins with "M".
        if (begin >= end || cps[begin] != 'M')
            return 0;
        // The word holds a title and two code points after it at least: it
        // has a second code point, compared first, as the "M" is already.
        if (end - begin < 4)
            return 0;
        const std::uint32_t second = cps[begin + 1];
        for (const std::string_view title : glued_titles) {
            const std::uint64_t n = title.size();
            // Two code points must remain after the title, so "MmeLi" (5) passes for "Mme" (3 + 2)
            // and "MmeL" (4) does not. This also keeps the read of cps[begin + n] below inside the
            // word.
            if (second != static_cast<unsigned char>(title[1]) || end - begin < n + 2)
                continue;
            bool same = true;
            for (std::uint64_t k = 2; k < n && same; ++k)
                same = cps[begin + k] == static_cast<unsigned char>(title[k]);
            if (same && is_capital(cps[begin + n]))
                return n;
        }
        return 0;
    }

    std::uint64_t title_length_at(const decoded_text& decoded, const word_token& word)
    {
        return glued_title_length(decoded, word.begin, word.end);
    }

    // In "M. et Mme Vodizu" the first round records [0, 2) and moves past "et" to 6, the second
    // records [6, 9) and moves to 10, and the third stops at "Vodizu" and returns 10.
    std::uint64_t read_title_group(std::string_view utf8, const decoded_text& decoded, std::uint64_t start,
                                   std::uint64_t end, std::vector<code_point_range>& titles)
    {
        const std::vector<std::uint32_t>& cps = decoded.code_points;
        end = std::min<std::uint64_t>(end, cps.size());
        std::uint64_t s = start;
        bool took_title = false;
        for (int round = 0; round < max_title_words; ++round) {
            if (s >= end)
                return s;
            const std::uint64_t w = letter_run_end(decoded, s, end);
            if (w == s)
                return s;
            // A glued title is looked for only while no title is pending; it ends the reading,
            // since the name starts right after it.
            if (!took_title) {
                const std::uint64_t n = glued_title_length(decoded, s, w);
                if (n != 0) {
                    titles.push_back({s, s + n});
                    return s + n;
                }
            }
            const bool period = w < end && cps[w] == '.';
            const std::uint64_t p = period ? w + 1 : w;
            std::uint64_t q = p;
            while (q < end && is_space_or_nbsp(cps[q]))
                ++q;
            // A title needs something after it: a blank, or a capital right after its period as in
            // "M.Vodizu". A title that ends the value is not taken, so the name is never left
            // empty by it.
            if (q >= end || !(q > p || (period && is_capital(cps[p]))))
                return s;
            const std::string word = folded_range(decoded, utf8, s, w);
            // A lone "M" is a title only with a period and with no title before it; in "Mme M.
            // Vodizu" it is left to the name as an initial.
            if (word == "m" && (!period || took_title))
                return s;
            if (salutation_titles().contains(word)) {
                titles.push_back({s, p});
                s = q;
                took_title = true;
                const std::uint64_t x = letter_run_end(decoded, q, end);
                // The joiner is skipped only when another salutation follows it after one plain
                // space. Clearing took_title then lets "M." or a glued title be read again, as in
                // "Mme et M. Vodizu".
                if (x < end && cps[x] == 0x20) {
                    const std::string joiner = folded_range(decoded, utf8, q, x);
                    if (joiner == "et" || joiner == "and") {
                        const std::uint64_t y = letter_run_end(decoded, x + 1, end);
                        if (y > x + 1 && salutation_titles().contains(folded_range(decoded, utf8, x + 1, y))) {
                            s = x + 1;
                            took_title = false;
                        }
                    }
                }
                continue;
            }
            // These words are passed over without a range in titles. "le" and "la" count only
            // after a title, as in "Monsieur le Président Martin", where the name begins at 22.
            if (civil_titles().contains(word) || (took_title && (word == "le" || word == "la"))) {
                s = q;
                took_title = true;
                continue;
            }
            return s;
        }
        return s;
    }
}
