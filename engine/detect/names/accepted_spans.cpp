/*
 * Gives the folded text of a code point range by viewing its UTF-8 bytes and folding them.
 */
#include "engine/detect/names/accepted_spans.h"

#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/interface/text_case.h"

namespace dlib
{
    std::string folded_text_of(const rule_pass_text& pass, std::uint64_t begin, std::uint64_t end)
    {
        return fold_text(utf8_view(pass.decoded, pass.utf8, begin, end));
    }
}
