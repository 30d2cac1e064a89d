#include "engine/detect/lists/word_list_flags.h"

#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/name_word_sets.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/names/word_prefilter.h"

#include <array>
#include <bit>
#include <initializer_list>
#include <memory>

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
                    const std::size_t number = entries.insert(entry);
                    if (number == flags.size())
                        flags.push_back(0);  // a new entry
                    else if (number > flags.size())
                        flags.resize(number + 1, 0);
                    flags[number] |= flag;
                }
            }
        };

        using word_list_detail::flag_count;

        // The list of each flag, in the order of the flags' bits.
        std::array<const word_set*, flag_count> flagged_lists()
        {
            return {&common_words(),     &first_names(),          &ambiguous_first_names(), &civil_titles(),
                    &name_particles(),   &person_role_cues(),     &street_types_fr(),       &birth_residence_cues(),
                    &organisation_words(), &known_organisations(), &function_words(),      &non_name_words(),
                    &software_names()};
        }

        const flag_index& index()
        {
            static const flag_index built = [] {
                flag_index x;
                const auto lists = flagged_lists();
                // The first list, added to the empty index, would take the
                // first numbers in its own order: it is copied whole instead
                // of entry by entry (the largest list, of common words).
                x.entries = *lists[0];
                // Room for the other lists' entries as if none were shared.
                std::size_t entries = 0;
                std::size_t bytes = 0;
                for (std::size_t bit = 1; bit < flag_count; ++bit) {
                    entries += lists[bit]->size();
                    for (const std::string_view entry : *lists[bit])
                        bytes += entry.size();
                }
                x.entries.reserve(entries, bytes);
                x.flags.reserve(x.entries.size() + entries);
                x.flags.assign(x.entries.size(), 1u << 0);
                for (std::size_t bit = 1; bit < flag_count; ++bit)
                    x.add(*lists[bit], 1u << bit);
                return x;
            }();
            return built;
        }

    }

    const word_set& non_name_words()
    {
        static const word_set set = [] {
            const std::initializer_list<const word_set*> lists = {
                &non_name_articles(), &common_words(),    &common_acronyms(), &civil_titles(),
                &office_titles(),     &organisation_words(), &company_forms(), &street_types_fr(),
                &person_role_cues(),  &greeting_words()};
            // The entries without a blank, put in as make_word_set would
            // read them written one after the other, blanks between: an
            // entry is put in whole unless it holds other white space,
            // whose pieces are then put in one by one.
            std::size_t entries = 0;
            std::size_t bytes = 0;
            for (const word_set* words : lists) {
                entries += words->size();
                for (const std::string_view entry : *words)
                    bytes += entry.size();
            }
            word_set built;
            built.reserve(entries, bytes);
            for (const word_set* words : lists)
                for (const std::string_view entry : *words) {
                    bool blank = false;
                    bool white = false;
                    for (const char c : entry)
                        if (static_cast<unsigned char>(c) <= ' ') {
                            blank = blank || c == ' ';
                            white = white || (c >= '\t' && c <= '\r');
                        }
                    if (blank || entry.empty())
                        continue;
                    if (white)
                        insert_words(built, {std::string(entry).c_str()});
                    else
                        built.insert(entry);
                }
            return built;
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

namespace dlib
{
    const word_prefilter* word_list_detail::build_quick_tests()
    {
        // Kept for the life of the process, as the lists are.
        static const std::vector<word_prefilter> tests = [] {
            std::vector<word_prefilter> built;
            built.reserve(flag_count);
            for (const word_set* list : flagged_lists())
                built.emplace_back(*list);
            return built;
        }();
        return tests.data();
    }
}
