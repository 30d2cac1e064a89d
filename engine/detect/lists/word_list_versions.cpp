/*
 * Pairs the names of word lists with their accessors and computes a SHA-256 fingerprint of a
 * list's content. A caller can walk the table, call an accessor to obtain its set and pass that
 * set to the digest function. The digest depends on the entries alone, not on the list's name or
 * the order in which its entries were added, so it can show whether the vocabulary itself has
 * changed.
 */
#include "engine/detect/lists/word_list_versions.h"

#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/name_word_sets.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/interface/text_checks.h"
#include "engine/pseudonymize/crypto/sha256.h"

#include <algorithm>
#include <vector>

namespace dlib
{
    std::span<const named_word_list> shared_word_lists()
    {
        // Holds the accessors themselves, not their results, so no set is built until a caller
        // invokes one. Static storage keeps the returned span valid after the function ends. A
        // list without a row here is not seen by code that walks the table.
        static constexpr named_word_list lists[] = {
            {"common_acronyms", common_acronyms},
            {"function_words", function_words},
            {"greeting_words", greeting_words},
            {"software_names", software_names},
            {"file_extensions", file_extensions},
            {"medical_terms", medical_terms},
            {"first_names", first_names},
            {"male_first_names", male_first_names},
            {"ambiguous_first_names", ambiguous_first_names},
            {"salutation_titles", salutation_titles},
            {"civil_titles", civil_titles},
            {"name_particles", name_particles},
            {"person_role_cues", person_role_cues},
            {"birth_residence_cues", birth_residence_cues},
            {"office_titles", office_titles},
            {"gender_words", gender_words},
            {"street_types_fr", street_types_fr},
            {"street_type_words", street_type_words},
            {"street_types_en", street_types_en},
            {"place_name_particles", place_name_particles},
            {"residence_cues", residence_cues},
            {"country_names", country_names},
            {"region_names", region_names},
            {"french_regions", french_regions},
            {"company_forms", company_forms},
            {"company_forms_ext", company_forms_ext},
            {"short_company_forms", short_company_forms},
            {"organisation_words", organisation_words},
            {"partner_words", partner_words},
            {"business_activity_words", business_activity_words},
            {"trade_words", trade_words},
            {"sector_words", sector_words},
            {"organisation_vocabulary", organisation_vocabulary},
            {"known_organisations", known_organisations},
            {"public_body_acronyms", public_body_acronyms},
            {"public_body_words", public_body_words},
            {"public_body_names", public_body_names},
            {"regulation_acronyms", regulation_acronyms},
            {"nationality_words", nationality_words},
            {"consumer_mail_domains", consumer_mail_domains},
            {"common_words", common_words},
            {"procurement_terms", procurement_terms},
        };
        return lists;
    }

    std::string word_list_digest(const word_set& set)
    {
        // These are views into the set's own text, so sorting moves no strings and leaves the set
        // untouched.
        std::vector<std::string_view> entries(set.begin(), set.end());
        // Iteration follows the set's own order, so without the sort, moving a word within a list
        // would change the digest. Views compare byte by byte, independent of locale.
        std::sort(entries.begin(), entries.end());
        sha256 hash;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // The separator keeps entry boundaries in the hash: "ab", "c" and "a", "bc" would
            // otherwise both feed "abc". It goes only between entries, so an empty set hashes no
            // bytes at all.
            if (i != 0)
                hash.update("\n");
            hash.update(entries[i]);
        }
        unsigned char digest[32];
        hash.final(digest);
        // As digest is an array, sizeof gives its full 32 bytes, the length of a SHA-256 result;
        // with a pointer it would give the pointer's size.
        return to_hex(digest, sizeof digest);
    }
}
