// Stand-ins for the vocabularies whose entries are not written yet: the
// first names, the names of well-known organisations and the nationality
// test answer nothing until their lists exist.
#include "engine/detect/lists/word_list_catalogue.h"

namespace dlib
{
    const word_set& first_names()
    {
        static const word_set set;
        return set;
    }

    const word_set& known_organisations()
    {
        static const word_set set;
        return set;
    }

    bool is_nationality_word(std::string_view) { return false; }
}
