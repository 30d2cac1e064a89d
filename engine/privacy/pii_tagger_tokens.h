// The word tokens the sequence tagger labels: words (letters, digits, '_',
// inner dots), "@" handles, and single other characters.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace dlib
{
    // Byte range [first, second) of one token.
    using pii_tagger_token = std::pair<std::uint64_t, std::uint64_t>;

    std::vector<pii_tagger_token> pii_tagger_tokenize(std::string_view text);
}
