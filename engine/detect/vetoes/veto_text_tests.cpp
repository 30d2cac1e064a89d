/*
 * Answers small questions about a position or range of decoded text: whether a clause starts
 * there, whether it is part of a code, an initial or a short word, and which word stands before
 * it. Most tests walk outward from the position over code points until one does not fit, then
 * judge what they passed. Positions beyond the text are clamped or answered with false. fold_range
 * links code-point positions to the folded words that the lists are asked for, and
 * folded_word_before ends in it.
 */
#include "engine/detect/vetoes/veto_text_tests.h"

#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"

#include <algorithm>

namespace dlib
{
    namespace
    {
        bool is_ascii_digit(std::uint32_t c) noexcept { return c - '0' < 10u; }
        // ASCII hyphen, U+2010 and the non-breaking U+2011. Dashes such as U+2013 are left out, so
        // they end a token in has_digits_and_hyphen.
        bool is_hyphen_code(std::uint32_t c) noexcept { return c == '-' || c == 0x2010 || c == 0x2011; }

        // Blanks and opening marks that may stand between the start of a clause and its first
        // word.
        bool is_clause_skip(std::uint32_t c) noexcept
        {
            return c == 0x20 || c == '"' || c == '(' || c == 0xA0 || c == 0xAB || c == 0x201C;
        }

        // Some of these, '-' above all, also occur inside words, so starts_clause_at accepts them
        // only under further conditions.
        bool is_bullet(std::uint32_t c) noexcept
        {
            return c == '*' || c == '-' || c == '>' || c == 0xB7 || c == 0x2013 || c == 0x2014 || c == 0x2022 ||
                   c == 0x25AA || c == 0x25BA;
        }

        // Marks that may stand right before an outline number: tabs and line breaks, the '|' of a
        // table cell, and the Unicode line and paragraph separators.
        bool ends_outline_line(std::uint32_t c) noexcept
        {
            return (c >= 0x09 && c <= 0x0D) || c == '|' || c == 0x2028 || c == 0x2029;
        }

    }

    const word_set& place_joining_words()
    {
        static const word_set set = make_word_set("of upon on in by the et");
        return set;
    }

    bool is_short_code_parts(const decoded_text& decoded, std::uint64_t begin, std::uint64_t end) noexcept
    {
        if (end > decoded.size())
            return false;
        std::uint64_t length = 0;
        // Runs one step past the last code point so that the final part is measured like the
        // others; i == end is tested first, so nothing is read there. "AB_12" passes, while
        // "AB__1" fails on its empty part and "ABCD_1" on its part of four.
        for (std::uint64_t i = begin; i <= end; ++i) {
            if (i == end || decoded.code_points[i] == '_') {
                if (length < 1 || length > 3)
                    return false;
                length = 0;
                continue;
            }
            const std::uint32_t c = decoded.code_points[i];
            // Only ASCII digits and capitals pass; small letters and marks equal their own lower
            // form and are refused.
            if (!is_ascii_digit(c) && lower_code_point(c) == c)
                return false;
            ++length;
        }
        return true;
    }

    // Walks back over blanks, opening marks and bullets, then judges the first code point that
    // remains: a break or strong mark, a dot or parenthesis, or the last digit of an outline
    // number.
    bool starts_clause_at(const decoded_text& decoded, std::uint64_t p)
    {
        const std::vector<std::uint32_t>& cps = decoded.code_points;
        std::uint64_t q = std::min<std::uint64_t>(p, cps.size());
        bool passed = false;
        while (q > 0) {
            const std::uint32_t c = cps[q - 1];
            // A bullet counts only after something was already skipped and when no letter touches
            // it on the left. So the '-' in "- Paul" is passed, but those in "Jean-Paul" and
            // "word- Paul" stop the walk.
            if (is_clause_skip(c) || (is_bullet(c) && passed && !(q >= 2 && is_letter(cps[q - 2])))) {
                --q;
                passed = true;
                continue;
            }
            break;
        }
        if (q == 0)
            return true;
        const std::uint32_t c = cps[q - 1];
        if ((c >= 0x09 && c <= 0x0D) || c == '!' || c == ';' || c == '?' || c == '|' || c == 0x2028 || c == 0x2029)
            return true;
        if (c == '.' || c == ')') {
            // Finds the word or number that the dot or parenthesis closes, noting whether it is
            // all digits.
            std::uint64_t s = q - 1;
            bool digits = true;
            while (s > 0 && is_letter_or_digit(cps[s - 1])) {
                digits = digits && is_ascii_digit(cps[s - 1]);
                --s;
            }
            const std::uint64_t word_end = q - 1;
            // With no word before it, as in "...", a dot still ends a sentence, but a closing
            // parenthesis says nothing.
            if (s == word_end)
                return c == '.';
            // "2." and "2)" are list numbers, and a sentence may also end in a number.
            if (digits)
                return true;
            // A parenthesis after a word only closes an aside. Fewer than three code points before
            // a dot look like an initial or abbreviation, so "J. Martin" does not start a clause
            // at "Martin".
            if (c == ')' || word_end - s < 3)
                return false;
            std::string lowered;
            // Writes one byte per code point, with '_' for those outside ASCII, as the result
            // serves only for the title lookup.
            for (std::uint64_t k = s; k < word_end; ++k)
                lowered.push_back(cps[k] < 0x80 ? static_cast<char>(lower_code_point(cps[k])) : '_');
            // The dot of a title belongs to the name after it, so it does not end a clause; after
            // another word it does.
            return !civil_titles().contains(lowered) && !salutation_titles().contains(lowered);
        }
        // Looks for an outline number such as "2.1" before the position. s moves back over digits
        // and dots to its start.
        if (is_ascii_digit(c) && p > 0) {
            std::uint64_t s = q;
            while (s > 0 && (is_ascii_digit(cps[s - 1]) || cps[s - 1] == '.'))
                --s;
            // The number must open its line or cell: in "version 2.1 Martin" a blank stands before
            // the 2, so the answer is false.
            if (s > 0 && !ends_outline_line(cps[s - 1]))
                return false;
            std::size_t groups = 0;
            std::size_t digits = 0;
            // Counts groups of one or two digits: "2.1" has two and passes. A plain "12" has one
            // group, "1.2.3.4.5" has five, and "2024" fails at its third digit.
            for (std::uint64_t k = s; k < q; ++k) {
                if (cps[k] == '.') {
                    if (digits == 0)
                        return false;
                    ++groups;
                    digits = 0;
                } else if (++digits > 2) {
                    return false;
                }
            }
            if (digits == 0)
                return false;
            ++groups;
            return groups >= 2 && groups <= 4;
        }
        return false;
    }

    // Each kind has its own particles, and places also accept the joining words. Kinds other than
    // person and location, organisations included, get false.
    bool is_kind_particle(std::int32_t kind, std::string_view folded)
    {
        if (kind == KIND_PERSON)
            return name_particles().contains(folded);
        if (kind == KIND_LOCATION)
            return place_name_particles().contains(folded) || place_joining_words().contains(folded);
        return false;
    }

    bool is_initial(const decoded_text& decoded, std::pair<std::size_t, std::size_t> run) noexcept
    {
        const std::vector<std::uint32_t>& cps = decoded.code_points;
        if (run.first >= run.second || run.second > cps.size())
            return false;
        if (run.second - run.first == 1 && lower_code_point(cps[run.first]) != cps[run.first])
            return true;
        // A following dot is enough whatever the length of the run, so "Ph" in "Ph. Martin"
        // counts, and so does a word that ends a sentence.
        return run.second < cps.size() && cps[run.second] == '.';
    }

    // Widens the range to the whole token of letters, digits and hyphens around it, then tests
    // that token. For "CD" in "AB-12-CD" the token has capitals, digits and hyphens, so the answer
    // is true.
    bool has_digits_and_hyphen(const decoded_text& decoded, std::uint64_t a, std::uint64_t b) noexcept
    {
        const std::vector<std::uint32_t>& cps = decoded.code_points;
        const auto in_token = [](std::uint32_t c) { return is_letter_or_digit(c) || is_hyphen_code(c); };
        b = std::min<std::uint64_t>(b, cps.size());
        a = std::min(a, b);
        std::uint64_t s = a;
        std::uint64_t e = b;
        while (s > 0 && in_token(cps[s - 1]))
            --s;
        while (e < cps.size() && in_token(cps[e]))
            ++e;
        // When nothing was added on either side, the range is a full token and not a piece of a
        // code.
        if ((s == a && e == b) || s >= e)
            return false;
        bool digit = false;
        bool hyphen = false;
        // One small letter is enough to refuse, so "Covid-19" is not taken for a code.
        for (std::uint64_t k = s; k < e; ++k) {
            const std::uint32_t c = cps[k];
            if (is_ascii_digit(c))
                digit = true;
            else if (is_hyphen_code(c))
                hyphen = true;
            else if (lower_code_point(c) == c)
                return false;
        }
        return digit && hyphen;
    }

    bool enclosing_word_is_short(const decoded_text& decoded, std::uint64_t p) noexcept
    {
        const std::vector<std::uint32_t>& cps = decoded.code_points;
        if (p >= cps.size())
            return false;
        std::uint64_t s = p;
        std::uint64_t e = p;
        while (s > 0 && is_letter(cps[s - 1]))
            --s;
        while (e < cps.size() && is_letter(cps[e]))
            ++e;
        // Short means at most five letters. When p is not on a letter, only the letters just
        // before it are counted, and none at all also gives true.
        return e - s < 6;
    }

    // Only blanks are skipped. In "M. Paul" the dot before "Paul" stops the walk and the result is
    // empty; a hyphen also ends the word, so "rendez-vous" gives "vous".
    std::string folded_word_before(std::string_view utf8, const decoded_text& decoded, std::uint64_t p)
    {
        const std::vector<std::uint32_t>& cps = decoded.code_points;
        p = std::min<std::uint64_t>(p, cps.size());
        while (p > 0 && (cps[p - 1] == 0x20 || cps[p - 1] == 0xA0))
            --p;
        std::uint64_t s = p;
        while (s > 0 && is_letter(cps[s - 1]))
            --s;
        return fold_range(utf8, decoded, s, p);
    }

    // Each piece must be a medical term or a function word, and at least one must be medical. No
    // words, or function words alone, give false.
    bool is_medical_words(const std::vector<std::string>& folded_words)
    {
        bool medical = false;
        for (const std::string& word : folded_words) {
            std::size_t start = 0;
            while (start <= word.size()) {
                // The next '-' or '\'' (the words are short: a plain loop).
                std::size_t stop = start;
                while (stop < word.size() && word[stop] != '-' && word[stop] != '\'')
                    ++stop;
                const std::string_view piece = std::string_view(word).substr(start, stop - start);
                // Empty pieces come from a separator at an edge or two in a row, and are passed
                // over without affecting the answer.
                if (!piece.empty()) {
                    if (medical_terms().contains(piece))
                        medical = true;
                    else if (!function_words().contains(piece))
                        return false;
                }
                // Steps over the separator; after the last piece start exceeds the size and the
                // loop ends.
                start = stop + 1;
            }
        }
        return medical;
    }

    std::string fold_range(std::string_view utf8, const decoded_text& decoded, std::uint64_t begin,
                           std::uint64_t end)
    {
        end = std::min<std::uint64_t>(end, decoded.size());
        if (begin >= end)
            return {};
        // offsets turns code-point positions into byte positions: in "né le", with "é" taking two
        // bytes, the "l" is code point 3 but byte 4. As end may equal the size, offsets needs one
        // entry past the last code point, and utf8 must be the text that was decoded.
        const std::uint64_t from = decoded.offsets[begin];
        return fold_text(utf8.substr(from, decoded.offsets[end] - from));
    }
}
