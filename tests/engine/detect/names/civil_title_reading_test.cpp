/*
 * Checks the two readers of civil titles that stand before a name. glued_title_length measures a
 * title stuck to the name, as in "MrSmith", and is compared with a plain reference on generated
 * texts as well as with fixed answers. read_title_group steps over the titles at the head of a
 * value, collects the ranges of those to report and returns where the name starts. Ranges and
 * lengths are in code points.
 */
#include "engine/detect/names/civil_title_reading.h"

#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/detect/names/name_text.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <string_view>

namespace
{
    // glued_title_length as it was written before it turned away, on their
    // second letter, the words that no glued title opens.
    std::uint64_t plain_glued_title_length(const decoded_text& decoded, std::uint64_t begin, std::uint64_t end)
    {
        // The order of the list does not affect the result. "Mr" is the one entry that opens
        // another, and in "MrsSmith" it fails because the "s" after it is no capital.
        constexpr std::array<std::string_view, 10> glued_titles = {
            "Mademoiselle", "Monsieur", "Madame", "MONSIEUR", "MADAME", "Mlle", "Mme", "Mrs", "Mr", "Ms"};
        const std::vector<std::uint32_t>& cps = decoded.code_points;
        // The generated test passes an end one past the text, so it is cut back before any code
        // point is read.
        end = std::min<std::uint64_t>(end, cps.size());
        if (begin >= end || cps[begin] != 'M')
            return 0;
        for (const std::string_view title : glued_titles) {
            const std::uint64_t n = title.size();
            // The two extra places are for the capital and at least one more code point after it.
            // "MlleX" has 5 code points where 4 + 2 are needed, so it gives 0.
            if (end < begin || end - begin < n + 2)
                continue;
            bool same = true;
            for (std::uint64_t k = 0; k < n && same; ++k)
                same = cps[begin + k] == static_cast<unsigned char>(title[k]);
            if (same && dlib::is_capital(cps[begin + n]))
                return n;
        }
        return 0;
    }

    TEST(civil_title_reading, glued_titles_as_the_plain_reading_at_every_place)
    {
        // Pieces of titles and names, so that most places begin with "M" and
        // many hold a title but for one letter or a short tail.
        const char* const pieces[] = {"M", "Ma", "Mad", "Madame", "MADAME", "Mademoiselle", "Mo", "Monsieur",
                                      "MONSIEUR", "Ml", "Mlle", "Mm", "Mme", "Mr", "Mrs", "Ms", "MS", "MR",
                                      "Martin", "Durand", "X", "x", "É", "é", " ", "-", ".", "Élodie",
                                      "İ", " ", "3", "Mü"};
        // The fixed seed lets a failing text come up again, though uniform_int_distribution may
        // pick differently in another standard library.
        std::mt19937 random(20261230);
        std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
        std::uniform_int_distribution<int> count(1, 8);
        for (int round = 0; round < 3000; ++round) {
            std::string text;
            for (int k = count(random); k > 0; --k)
                text += pieces[pick(random)];
            SCOPED_TRACE(text);
            const decoded_text decoded(text, true);
            // The bounds take in empty ranges, a begin at the very end and an end one past the
            // text.
            for (std::uint64_t b = 0; b <= decoded.size(); ++b)
                for (std::uint64_t e = b; e <= decoded.size() + 1; ++e)
                    ASSERT_EQ(dlib::glued_title_length(decoded, b, e), plain_glued_title_length(decoded, b, e))
                        << b << " " << e;
        }
    }

    TEST(civil_title_reading, glued_titles)
    {
        // The title must be followed by a capital and a further letter, which rules out "Mrs"
        // alone, "Monsieurvodizu" and "MlleX".
        const std::pair<const char*, std::uint64_t> cases[] = {
            {"MrsSmith", 3}, {"MrSmith", 2},         {"Mrs", 0},          {"MonsieurVodizu", 8},
            {"Monsieurvodizu", 0}, {"MmeMartin", 3}, {"MADAMEDURAND", 6}, {"MlleX", 0},
            {"MademoiselleRossi", 12}, {"Paul", 0},
        };
        for (const auto& [text, length] : cases) {
            SCOPED_TRACE(text);
            const decoded_text decoded(text, true);
            EXPECT_EQ(dlib::glued_title_length(decoded, 0, decoded.size()), length);
        }
    }

    TEST(civil_title_reading, title_groups)
    {
        struct group_case
        {
            const char* value;
            std::vector<std::string> titles;
            const char* name;  // what follows the returned position
        };
        // Professional titles such as "Docteur" or "le Président" are stepped over but not listed.
        // A joining "et" is passed only if another title follows, so in "Mme et Paul Martin" it
        // stays with the name. "Madame" alone leaves no name behind it and is returned untouched.
        // Of seven times "Docteur" six are passed, which shows the cap on the walk.
        const group_case cases[] = {
            {"M. Vodizu", {"M."}, "Vodizu"},
            {"M Vodizu", {}, "M Vodizu"},
            {"Mme et M. Martin", {"Mme", "M."}, "Martin"},
            {"M. et Mme Vodizu", {"M.", "Mme"}, "Vodizu"},
            {"Mme et Paul Martin", {"Mme"}, "et Paul Martin"},
            {"Docteur Martin", {}, "Martin"},
            {"Monsieur le Président Martin", {"Monsieur"}, "Martin"},
            {"MmeVodizu", {"Mme"}, "Vodizu"},
            {"Madame", {}, "Madame"},
            {"M.Vodizu", {"M."}, "Vodizu"},
            {"Mr and Mrs Smith", {"Mr", "Mrs"}, "Smith"},
            {"Frau Dr. Müller", {"Frau"}, "Müller"},
            {"Sig. Rossi", {"Sig."}, "Rossi"},
            {"Sra. García", {"Sra."}, "García"},
            {"Docteur Docteur Docteur Docteur Docteur Docteur Docteur Martin", {}, "Docteur Martin"},
        };
        for (const group_case& c : cases) {
            SCOPED_TRACE(c.value);
            const std::string text = c.value;
            const decoded_text decoded(text, true);
            std::vector<dlib::code_point_range> titles;
            const std::uint64_t at = dlib::read_title_group(text, decoded, 0, decoded.size(), titles);
            std::vector<std::string> got;
            for (const auto& r : titles)
                got.push_back(utf8_range(decoded, text, r.begin, r.end));
            EXPECT_EQ(got, c.titles);
            // Comparing the rest of the text, not the bare position, also shows that the blanks
            // after the last title were skipped.
            EXPECT_EQ(utf8_range(decoded, text, at, decoded.size()), c.name);
        }
    }
}
