#include "engine/detect/names/spaced_word_fold.h"

#include "engine/detect/lists/word_bytes.h"

#include <cstdint>
#include <cstring>

namespace dlib
{
    namespace
    {
        // memcpy(to, from, n) for n from sizeof(Piece) to twice that: the
        // first and the last sizeof(Piece) bytes, which overlap.
        template <class Piece>
        [[gnu::always_inline]] inline void copy_ends(char* to, const char* from, std::size_t n) noexcept
        {
            Piece head{};
            Piece tail{};
            std::memcpy(&head, from, sizeof head);
            std::memcpy(&tail, from + n - sizeof tail, sizeof tail);
            std::memcpy(to, &head, sizeof head);
            std::memcpy(to + n - sizeof tail, &tail, sizeof tail);
        }

        // memcpy(to, from, n), in two loads and stores of eight or four
        // bytes rather than a call for a word of at most sixteen bytes: most
        // folds of names are shorter.
        [[gnu::always_inline]] inline void copy_word(char* to, const char* from, std::size_t n) noexcept
        {
            if (n > 16) {
                std::memcpy(to, from, n);
            } else if (n >= 8) {
                copy_ends<std::uint64_t>(to, from, n);
            } else if (n >= 4) {
                copy_ends<std::uint32_t>(to, from, n);
            } else if (n > 0) {
                to[0] = from[0];
                to[n / 2] = from[n / 2];
                to[n - 1] = from[n - 1];
            }
        }
    }

    bool fold_spaced_words(std::string_view utf8, const decoded_text& decoded, std::span<const word_token> words,
                           std::string& out)
    {
        if (words.empty())
            return false;
        const std::uint64_t* const offsets = decoded.offsets.data();
        const char* const bytes = utf8.data();
        const std::size_t n = words.size();
        std::size_t size = n - 1;
        for (std::size_t k = 0; k < n; ++k) {
            const word_token& w = words[k];
            const std::uint64_t from = offsets[w.begin];
            // The word's bytes are its text (the text is built from its code
            // points; bytes a normalised decoding left out would differ).
            if (offsets[w.end] - from != w.text.size() || !word_bytes::same(bytes + from, w.text.data(), w.text.size()))
                return false;
            if (k + 1 < n) {
                const word_token& next = words[k + 1];
                if (next.begin != w.end + 1 || offsets[next.begin] != offsets[w.end] + 1 ||
                    bytes[offsets[w.end]] != ' ')
                    return false;
            }
            size += w.folded.size();
        }
        out.resize(size);
        char* at = out.data();
        for (std::size_t k = 0; k < n; ++k) {
            if (k > 0)
                *at++ = ' ';
            copy_word(at, words[k].folded.data(), words[k].folded.size());
            at += words[k].folded.size();
        }
        return true;
    }
}
