#include "engine/detect/lists/word_list_flags.h"

#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/name_word_sets.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/names/word_prefilter.h"

#include <array>
#include <bit>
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

        // The lists of non_name_words, in their order.
        std::array<const word_set*, 10> non_name_lists()
        {
            return {&non_name_articles(), &common_words(),    &common_acronyms(), &civil_titles(),
                    &office_titles(),     &organisation_words(), &company_forms(), &street_types_fr(),
                    &person_role_cues(),  &greeting_words()};
        }

        // Room for the entries of the lists: their count and bytes.
        void count_entries(const word_set& list, std::size_t& entries, std::size_t& bytes)
        {
            entries += list.size();
            for (const std::string_view entry : list)
                bytes += entry.size();
        }

        // f(entry) for each entry of non_name_words, in its order, repeats
        // not taken out: the entries without a blank of its lists, as
        // make_word_set would read them written one after the other, blanks
        // between. An entry is given whole unless it holds other white
        // space, whose pieces are then given one by one.
        template <class F>
        void for_each_non_name_word(F&& f)
        {
            for (const word_set* words : non_name_lists())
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
                        for (const std::string_view piece : make_word_set(std::string(entry).c_str()))
                            f(piece);
                    else
                        f(entry);
                }
        }

        // Every entry of the flagged lists once, with the flags of the lists
        // that hold it.
        struct flag_index
        {
            word_set entries;
            std::vector<std::uint32_t> flags;

            void add(std::string_view entry, std::uint32_t flag)
            {
                const std::size_t number = entries.insert(entry);
                if (number == flags.size())
                    flags.push_back(0);  // a new entry
                else if (number > flags.size())
                    flags.resize(number + 1, 0);
                flags[number] |= flag;
            }
        };

        using word_list_detail::flag_count;
        constexpr std::size_t non_name_bit = std::countr_zero(static_cast<std::uint32_t>(flag_non_name_word));

        // The list of each flag, in the order of the flags' bits; none for
        // the non-name words, which the index takes from their lists
        // without building their set.
        std::array<const word_set*, flag_count> flagged_lists()
        {
            return {&common_words(),     &first_names(),          &ambiguous_first_names(), &civil_titles(),
                    &name_particles(),   &person_role_cues(),     &street_types_fr(),       &birth_residence_cues(),
                    &organisation_words(), &known_organisations(), &function_words(),      nullptr,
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
                for (std::size_t bit = 1; bit < flag_count; ++bit)
                    if (bit != non_name_bit)
                        count_entries(*lists[bit], entries, bytes);
                for (const word_set* list : non_name_lists())
                    count_entries(*list, entries, bytes);
                x.entries.reserve(entries, bytes);
                x.flags.reserve(x.entries.size() + entries);
                x.flags.assign(x.entries.size(), 1u << 0);
                for (std::size_t bit = 1; bit < flag_count; ++bit)
                    if (bit == non_name_bit)
                        for_each_non_name_word([&x](std::string_view entry) { x.add(entry, flag_non_name_word); });
                    else
                        for (const std::string_view entry : *lists[bit])
                            x.add(entry, 1u << bit);
                return x;
            }();
            return built;
        }

    }

    const word_set& non_name_words()
    {
        static const word_set set = [] {
            std::size_t entries = 0;
            std::size_t bytes = 0;
            for (const word_set* list : non_name_lists())
                count_entries(*list, entries, bytes);
            word_set built;
            built.reserve(entries, bytes);
            for_each_non_name_word([&built](std::string_view entry) { built.insert(entry); });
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
    const word_quick_test* word_list_detail::build_quick_tests()
    {
        // Kept for the life of the process, as the lists are. Each test is
        // made of the index's entries that carry its flag: the entries of
        // its list.
        static const std::vector<word_quick_test> tests = [] {
            std::vector<word_quick_test> built(flag_count);
            const flag_index& x = index();
            std::size_t number = 0;
            for (const std::string_view entry : x.entries) {
                for (std::uint32_t flags = x.flags[number++]; flags != 0; flags &= flags - 1)
                    built[static_cast<std::size_t>(std::countr_zero(flags))].add(entry);
            }
            return built;
        }();
        return tests.data();
    }
}
