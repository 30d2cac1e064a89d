// Aliases, nicknames and pen names found through the cue that introduces
// them ("Paul Vodizu, dit Bébert", "Marie Martin alias Mimi", "sous le
// pseudonyme de Zorglub"); only the alias is tagged, never the cue.
#pragma once

#include "engine/detect/frame/word_tokens.h"

#include <cstddef>
#include <vector>

namespace dlib
{
    // True when the words that end with words[last] name a person; comma
    // tells that a comma stands between that word and the cue.
    bool is_name_before_cue(const std::vector<word_token>& words, const decoded_text& decoded, std::size_t last,
                            bool comma);
}
