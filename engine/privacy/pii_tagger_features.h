// The sparse features of the tagger's tokens: pairs of a name and a value
// hashed into 32-bit ids. Names, values and hashing are fixed by the trained
// weights: a feature computed differently is a different feature.
#pragma once

#include "engine/privacy/pii_tagger_tokens.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dlib
{
    // The tagger's feature space: 2^hash_bits hashed emission weights.
    class pii_tagger_features
    {
    public:
        explicit pii_tagger_features(unsigned long hash_bits = 20);
        unsigned long hash_bits() const noexcept { return bits; }

    private:
        unsigned long bits;
    };

    struct pii_token_features
    {
        std::vector<std::uint32_t> ids;  // duplicates kept
        bool line_break = false;         // begins a line or follows a TAB
    };

    class word_set;

    // A word list the features read, by the class name its members get.
    struct pii_tagger_lexicon
    {
        const char* name;
        const word_set& (*set)();
    };
    std::span<const pii_tagger_lexicon> pii_tagger_lexicons();

    // The lexicon classes of a folded word, in fixed order.
    std::vector<const char*> pii_token_lexicon_features(std::string_view folded);

    std::vector<pii_token_features> pii_tagger_token_features(const pii_tagger_features& features,
                                                              std::string_view text,
                                                              const std::vector<pii_tagger_token>& tokens);

    // What the features of a token and of its neighbours take from the
    // token's own text alone.
    struct pii_word_features
    {
        std::uint32_t leading[12];  // "w", "s", "ss", "len", then the "p" and "x" of each length
        std::uint8_t leading_count;
        std::uint8_t marks;         // underscore, inner period, at sign
        std::uint16_t lexicon;      // bit k: member of pii_tagger_lexicons()[k]
        std::uint32_t word_context[4], shape_context[4];  // "w-2" ... "w2" and "s-2" ... "s2" of this word
        // Hash states after this word: "bg-1" and "|", "bg+1" and "|",
        // "sh3" and "|" with its shape.
        std::uint64_t left_state, right_state, shape_state;
    };

    // The same features of every token back to back, in storage that is
    // reused from one text to the next: token i has the ids
    // [starts[i], starts[i + 1]).
    struct pii_flat_features
    {
        std::vector<std::uint32_t> ids;
        std::vector<std::uint32_t> starts;
        std::vector<char> line_break;
        // How many of token i's first ids come from its own text alone
        // ("b", the pii_word_features leading ids, "lex").
        std::vector<std::uint8_t> own;

        // Working storage of the computation.
        std::vector<std::string> fold, shape1;
        std::vector<pii_word_features> words;
        std::vector<char> bol, eol, tab;
        std::vector<std::int32_t> kind;

        // Gives back the storage of a text far longer than usual.
        void trim();
    };
    void pii_tagger_flat_features(std::string_view text, const std::vector<pii_tagger_token>& tokens,
                                  pii_flat_features& out);
}

// FNV-1a (64 bits) of name, 0x1F and value, folded to 32 bits.
std::uint32_t feature_id(std::string_view name, std::string_view value);
