// The word sets that stay as they are inside the enciphered word bodies of
// organisation, address, place and person values: legal forms and
// organisation words, street words, place-name particles and name particles.
#pragma once

#include "engine/detect/lists/word_set.h"

namespace dlib
{
    // Legal forms, organisation nouns and the small words between them (97).
    const word_set& company_forms_ext();

    // Street types, abbreviations and the small words of addresses (92).
    const word_set& street_type_words();

    // Particles of place names: saint, sur, les, lez, cedex ... (19).
    const word_set& place_name_particles();

    // Particles and suffixes of person names: de, van, bin, jr, iii ... (36).
    const word_set& name_particles();
}
