// Dotted digit dates with a two-digit year ("1.2.10", "12.05.18") are often
// software versions or thresholds of a comparison. The test reads what
// stands before the candidate: a comparison sign, a "v", a version word or
// product name, a comparative, a table cell of such a name, or an earlier
// member of a series that is itself a version.
#include "engine/detect/frame/recognizer_families.h"

#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/interface/text_case.h"

namespace dlib
{
    namespace
    {
        // Depth 16 is still examined, depth 17 answers false; this bounds the recursion over a
        // long series.
        constexpr int max_series_depth = 16;
        constexpr int max_label_words = 4;

        // Built on the first call and shared afterwards. Lookups pass folded words, so entries are
        // written without accents or capitals.
        const word_set& version_words()
        {
            static const word_set set = make_word_set(
                "version versions release releases build branche branches branch patch correctif versione "
                "versioni versiones versionen");
            return set;
        }

        const word_set& comparative_words()
        {
            static const word_set set = make_word_set(
                "anterieur anterieure anterieurs anterieures posterieur posterieure superieur superieure "
                "inferieur inferieure prior earlier older later newer below above precedente successiva "
                "anterior posterior inferior superior");
            return set;
        }

        // These count only with a comparative word before them; alone they are too common to
        // decide anything.
        const word_set& than_words()
        {
            static const word_set set = make_word_set("a to than que di del de als");
            return set;
        }

        const word_set& and_or_words()
        {
            static const word_set set = make_word_set("et ou and or e o y oder und");
            return set;
        }

        // Words that introduce a real date. They stop a version word before them from deciding:
        // "Version vom 1.2.10" stays a possible date.
        const word_set& since_until_words()
        {
            static const word_set set = make_word_set(
                "vom von am bis ab seit zum zur dal dall al alla dalla desde hasta depuis jusqu since until till");
            return set;
        }

        // Tabs and line ends are no blanks here, so stepping back over blanks stays within a table
        // cell and a line.
        bool is_blank(std::uint32_t c) { return c == 0x20 || c == 0xA0; }
        bool is_digit(std::uint32_t c) { return c - '0' < 10u; }

        // Returns the index just after the last code point before i that is not blank, or 0 when
        // there is none.
        std::size_t back_over_blanks(const decoded_text& decoded, std::size_t i)
        {
            while (i > 0 && is_blank(decoded.code_points[i - 1]))
                --i;
            return i;
        }

        bool names_a_version(const std::string& folded)
        {
            return software_names().contains(folded) || version_words().contains(folded);
        }

        // A table cell before the number: "Firefox | 1.2.10",
        // "Version (x64) | 1.2.10". separator is the position of "|" or tab.
        bool cell_names_a_version(std::string_view utf8, const decoded_text& decoded, std::size_t separator)
        {
            const std::vector<std::uint32_t>& cp = decoded.code_points;
            std::size_t k = back_over_blanks(decoded, separator);
            // Skips one closing parenthesis group. In "Version (x64) | 1.2.10" the separator is at
            // 14 and k at 13; j stops at 9, just after the "(", and k becomes 7, the end of
            // "Version".
            if (k > 0 && cp[k - 1] == ')') {
                std::size_t j = k - 1;
                // A "|" or line end stops the search, so an opening parenthesis of another cell or
                // line is not paired with this one.
                while (j > 0 && cp[j - 1] != '(' && cp[j - 1] != '|' && cp[j - 1] != '\n')
                    --j;
                if (j == 0 || cp[j - 1] != '(')
                    return false;
                k = back_over_blanks(decoded, j - 1);
            }
            std::size_t start = 0;
            const std::string token = fold_text(token_before(decoded, utf8, k, start));
            return !token.empty() && names_a_version(token);
        }

        // A field whose label starts with a version word or a product name:
        // "Version installée : 22.2.16", "Firefox ESR : 1.2.10". colon is the
        // position of the ":".
        bool label_names_a_version(std::string_view utf8, const decoded_text& decoded, std::size_t colon)
        {
            std::size_t k = back_over_blanks(decoded, colon);
            std::string first;
            // Walks back from the colon one word at a time, first holding the leftmost word
            // reached. For "Firefox ESR :" it is "esr", then "firefox", which is tested. The walk
            // ends at the text start, at a word with no blank before it, or after max_label_words
            // words.
            for (int word = 0; word < max_label_words; ++word) {
                std::size_t start = 0;
                const std::string_view token = token_before(decoded, utf8, k, start);
                if (token.empty())
                    break;
                first = fold_text(token);
                if (start == 0 || !is_blank(decoded.code_points[start - 1]))
                    break;
                k = back_over_blanks(decoded, start);
            }
            return !first.empty() && names_a_version(first);
        }
    }

    // Takes the letters, digits and hyphens that end at position, which must not exceed the number
    // of code points. start is a code-point index, while the view is cut from utf8 by byte offsets
    // and lives only as long as that text. With no such character before position, the view is
    // empty and start equals position.
    std::string_view token_before(const decoded_text& decoded, std::string_view utf8, std::size_t position,
                                  std::size_t& start)
    {
        std::size_t s = position;
        while (s > 0) {
            const std::uint32_t c = decoded.code_points[s - 1];
            if (!is_letter(c) && !is_digit(c) && c != '-')
                break;
            --s;
        }
        start = s;
        return utf8.substr(decoded.offsets[s], decoded.offsets[position] - decoded.offsets[s]);
    }

    bool is_version_or_comparison(std::string_view utf8, const decoded_text& decoded, std::uint64_t begin,
                                  std::uint64_t end, const date_candidate& candidate, int depth)
    {
        // The recursive call passes the same candidate, so its form, separator and year tests hold
        // again there; only the range and the depth change.
        if ((candidate.form != 0 && candidate.form != 1) || candidate.separator != 2 || !candidate.short_year ||
            depth > max_series_depth || begin >= end || end > decoded.size())
            return false;
        const std::vector<std::uint32_t>& cp = decoded.code_points;

        const std::size_t i = back_over_blanks(decoded, begin);
        if (i == 0)
            return false;
        const bool stepped_over_blanks = i != begin;
        const std::uint32_t c = cp[i - 1];
        // Only the last character of a sign is seen, which is enough for "<=" and ">=" since both
        // end in "=".
        if (c == '<' || c == '=' || c == '>' || c == '~' || c == '@' || c == 0x2264 || c == 0x2265)
            return true;
        // "V2.4.18", "(V2.1.13)": a "v" that starts no longer word.
        if (!stepped_over_blanks && (c == 'v' || c == 'V') && (i < 2 || !is_letter(cp[i - 2])))
            return true;

        // For punctuation before the number w is empty and s equals i; the tests on c further down
        // handle that case.
        std::size_t s = 0;
        const std::string w = fold_text(token_before(decoded, utf8, i, s));
        if (!w.empty()) {
            if (names_a_version(w))
                return true;
            std::string p;
            // p is filled only when a blank separates it from w: "older than 2.4.18" gives w
            // "than" and p "older".
            if (s > 0 && is_blank(cp[s - 1])) {
                std::size_t ignored = 0;
                p = fold_text(token_before(decoded, utf8, back_over_blanks(decoded, s), ignored));
            }
            if (!p.empty() && than_words().contains(w) && comparative_words().contains(p))
                return true;  // "older than 2.4.18"
            // "Windows Server 1.2.10"; "version de 1.2.10" is not decided here.
            if (!p.empty() && names_a_version(p) && !function_words().contains(w) &&
                !since_until_words().contains(w))
                return true;
            if (comparative_words().contains(w))
                return true;
        }

        if (c == '|' || c == '\t')
            return cell_names_a_version(utf8, decoded, i - 1);
        if (c == ':' && label_names_a_version(utf8, decoded, i - 1))
            return true;

        // A later member of a series: the earlier member decides.
        std::size_t u = 0;
        // u becomes the end of the earlier member, before the punctuation or before the joining
        // word.
        if (c == ',' || c == '/' || c == ';')
            u = i - 1;
        else if (and_or_words().contains(w))
            u = s;
        else
            return false;
        u = back_over_blanks(decoded, u);
        // Drops a numeric suffix such as the "-4" of "1.2.3-4", so that the member read below is
        // "1.2.3".
        std::size_t t = u;
        while (t > 0 && is_digit(cp[t - 1]))
            --t;
        if (t < u && t >= 2 && cp[t - 1] == '-' && is_digit(cp[t - 2]))
            u = t - 1;  // "1.2.3-4, 1.2.10"
        std::size_t v = u;
        while (v > 0 && (is_digit(cp[v - 1]) || cp[v - 1] == '.'))
            --v;
        if (v == u || (v > 0 && is_letter_or_digit(cp[v - 1])))
            return false;
        std::size_t dots = 0;
        for (std::size_t k = v; k < u; ++k)
            dots += cp[k] == '.';
        if (dots != 2 || cp[v] == '.' || cp[u - 1] == '.')
            return false;
        // In "Firefox 1.2.8, 1.2.9 and 1.2.10" the last number leads to 1.2.9, that one to 1.2.8,
        // and the product name before it makes all three versions. Each step moves to an earlier
        // range, so the recursion ends.
        return is_version_or_comparison(utf8, decoded, v, u, candidate, depth + 1);
    }
}
