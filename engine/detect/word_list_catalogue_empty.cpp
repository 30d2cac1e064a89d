// Stand-ins for the vocabulary lists not written yet: empty sets, and tests
// that find nothing.
#include "engine/detect/word_list_catalogue.h"

namespace dlib
{
// Gives each vocabulary accessor a body that returns one function-local empty set, and makes the
// two vocabulary tests answer false. The set is built on the first call and shared by later ones,
// so the returned reference does not dangle.
#define MVT_EMPTY_WORD_SET(name)         \
    const word_set& name()               \
    {                                    \
        static const word_set set;       \
        return set;                      \
    }

    // A set defined in its own source must lose its line here, or the linker sees two definitions.
    MVT_EMPTY_WORD_SET(function_words)
    MVT_EMPTY_WORD_SET(common_acronyms)
    MVT_EMPTY_WORD_SET(office_titles)
    MVT_EMPTY_WORD_SET(medical_terms)
    MVT_EMPTY_WORD_SET(software_names)
    MVT_EMPTY_WORD_SET(regulation_acronyms)
    MVT_EMPTY_WORD_SET(person_role_cues)
    MVT_EMPTY_WORD_SET(greeting_words)
    MVT_EMPTY_WORD_SET(salutation_titles)
    MVT_EMPTY_WORD_SET(gender_words)
    MVT_EMPTY_WORD_SET(country_names)
    MVT_EMPTY_WORD_SET(known_organisations)

#undef MVT_EMPTY_WORD_SET

    bool is_nationality_word(std::string_view) { return false; }

    bool has_organisation_word(std::string_view, const decoded_text&, std::size_t, std::size_t) { return false; }
}
