#include "engine/detect/lists/word_list_flags.h"

#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/name_word_sets.h"
#include "engine/detect/lists/word_list_catalogue.h"

#include <string>
#include <vector>

namespace dlib
{
    namespace
    {
        const word_set& non_name_articles()
        {
            static const word_set set = make_word_set("san los las");
            return set;
        }

        // Every entry of the flagged lists once, with the flags of the lists
        // that hold it.
        struct flag_index
        {
            word_set entries;
            std::vector<std::uint32_t> flags;

            void add(const word_set& list, std::uint32_t flag)
            {
                for (const std::string_view entry : list) {
                    entries.insert(entry);
                    const std::size_t number = entries.find(entry);
                    if (number >= flags.size())
                        flags.resize(number + 1, 0);
                    flags[number] |= flag;
                }
            }
        };

        const flag_index& index()
        {
            static const flag_index built = [] {
                flag_index x;
                x.add(common_words(), flag_common_word);
                x.add(first_names(), flag_first_name);
                x.add(ambiguous_first_names(), flag_ambiguous_first_name);
                x.add(civil_titles(), flag_civil_title);
                x.add(name_particles(), flag_name_particle);
                x.add(person_role_cues(), flag_person_role_cue);
                x.add(street_types_fr(), flag_street_type_fr);
                x.add(birth_residence_cues(), flag_birth_residence_cue);
                x.add(organisation_words(), flag_organisation_word);
                x.add(known_organisations(), flag_known_organisation);
                x.add(function_words(), flag_function_word);
                x.add(non_name_words(), flag_non_name_word);
                x.add(software_names(), flag_software_name);
                return x;
            }();
            return built;
        }
    }

    const word_set& non_name_words()
    {
        static const word_set set = [] {
            std::string literal;
            for (const word_set* words :
                 {&non_name_articles(), &common_words(), &common_acronyms(), &civil_titles(), &office_titles(),
                  &organisation_words(), &company_forms(), &street_types_fr(), &person_role_cues(),
                  &greeting_words()})
                for (const std::string_view entry : *words)
                    if (entry.find(' ') == std::string_view::npos)
                        literal.append(entry).append(" ");
            return make_word_set(literal.c_str());
        }();
        return set;
    }

    std::uint32_t word_list_flags(std::string_view folded)
    {
        const flag_index& x = index();
        const std::size_t number = x.entries.find(folded);
        return flags_known | (number == word_set::npos ? 0 : x.flags[number]);
    }
}
