#include "engine/detect/names/spaced_word_fold.h"

namespace dlib
{
    bool fold_spaced_words(std::string_view utf8, const decoded_text& decoded, std::span<const word_token> words,
                           std::string& out)
    {
        if (words.empty())
            return false;
        const std::vector<std::uint64_t>& offsets = decoded.offsets;
        std::size_t size = 0;
        for (std::size_t k = 0; k < words.size(); ++k) {
            const word_token& w = words[k];
            const std::uint64_t from = offsets[w.begin];
            // The word's bytes are its text (the text is built from its code
            // points; bytes a normalised decoding left out would differ).
            if (offsets[w.end] - from != w.text.size() || utf8.compare(from, w.text.size(), w.text) != 0)
                return false;
            if (k + 1 < words.size()) {
                const word_token& next = words[k + 1];
                if (next.begin != w.end + 1 || offsets[next.begin] != offsets[w.end] + 1 ||
                    utf8[offsets[w.end]] != ' ')
                    return false;
            }
            size += w.folded.size() + 1;
        }
        out.clear();
        out.reserve(size);
        for (std::size_t k = 0; k < words.size(); ++k) {
            if (k > 0)
                out.push_back(' ');
            out.append(words[k].folded);
        }
        return true;
    }
}
