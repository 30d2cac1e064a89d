#include "engine/detect/names/civil_title_reading.h"

#include "engine/detect/frame/decoded_text_positions.h"

#include <gtest/gtest.h>

namespace
{
    TEST(civil_title_reading, glued_titles)
    {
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
            EXPECT_EQ(utf8_range(decoded, text, at, decoded.size()), c.name);
        }
    }
}
