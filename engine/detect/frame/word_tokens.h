// The first two views of a decoded text that the rule pass builds before any
// recognizer runs: its words with their case forms, and the ranges of the
// tags of this installation already written in it, which no candidate may
// touch. Positions are code-point indexes, ranges half-open.
#pragma once

#include "engine/detect/frame/pii_detector.h"
#include "engine/detect/lists/word_list_flags.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dlib
{
    enum word_casing : std::int32_t
    {
        casing_other = 0,        // small letters, or a first letter that is no capital
        casing_capitalised = 1,  // one capital, the first letter, and small letters
        casing_upper = 2,        // capitals and no small letter
        casing_camel = 3,        // capital first, a capital right after a small letter
        casing_none = 4,         // no cased letter
    };

    struct word_token
    {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
        // Views of bytes that the word_tokens the word came from keeps (or
        // of bytes that outlive the word, for a word made by hand).
        std::string_view text;    // UTF-8
        std::string_view folded;  // fold_text of text
        std::int32_t casing = casing_other;
        // word_list_flags of folded, worked out on the first question that
        // the lists' quick tests cannot answer; 0 until then. A word whose
        // fold is changed must have it set back to 0.
        mutable std::uint32_t lists = 0;
    };

    // Words with the bytes of their texts and folds. The bytes lie in
    // blocks that never move, so the views stay valid while the words are
    // moved; the words read as a const std::vector<word_token>& only from a
    // named word_tokens, never from a temporary, whose bytes would be gone
    // before the vector is read.
    class word_tokens
    {
    public:
        word_tokens() = default;
        word_tokens(word_tokens&&) noexcept = default;
        word_tokens& operator=(word_tokens&&) noexcept = default;
        word_tokens(const word_tokens&) = delete;
        word_tokens& operator=(const word_tokens&) = delete;

        operator const std::vector<word_token>&() const& noexcept { return list_; }
        operator const std::vector<word_token>&() const&& = delete;
        const std::vector<word_token>& list() const& noexcept { return list_; }

        std::vector<word_token>::const_iterator begin() const noexcept { return list_.begin(); }
        std::vector<word_token>::const_iterator end() const noexcept { return list_.end(); }
        std::size_t size() const noexcept { return list_.size(); }
        bool empty() const noexcept { return list_.empty(); }
        const word_token& operator[](std::size_t i) const noexcept { return list_[i]; }
        const word_token& front() const noexcept { return list_.front(); }
        const word_token& back() const noexcept { return list_.back(); }

        // For the builders: a word whose views already lie in bytes this
        // keeps (or that outlive it), and a copy of bytes kept here.
        void push_back(const word_token& word) { list_.push_back(word); }
        std::string_view keep(std::string_view bytes);

        // The bytes of the blocks this holds, in use or kept for another
        // text.
        std::size_t block_bytes() const noexcept;

    private:
        friend word_tokens tokenize_words(const decoded_text& text, word_tokens&& room);
        // Room for at least size bytes at next_, in the last block or in a
        // new one of at least block_size bytes.
        char* room(std::size_t size, std::size_t block_size)
        {
            return static_cast<std::size_t>(limit_ - next_) >= size ? next_ : new_block(size, block_size);
        }
        char* new_block(std::size_t size, std::size_t block_size);

        struct block
        {
            std::unique_ptr<char[]> bytes;
            std::size_t size = 0;
        };
        std::vector<word_token> list_;
        std::vector<block> blocks_;
        // Blocks left by the words of another text, the next to take last:
        // each is taken again as a new block when large enough.
        std::vector<block> spare_;
        char* next_ = nullptr;
        char* limit_ = nullptr;
    };

    // The word's list flags, worked out now by flags_of(folded) when the word
    // carries none. The flags depend on the fold alone, so any source that
    // answers word_list_flags may serve.
    template <std::uint32_t (*flags_of)(std::string_view)>
    inline std::uint32_t list_flags_from(const word_token& w)
    {
        if (w.lists == 0)
            w.lists = flags_of(w.folded);
        return w.lists;
    }

    // True when the list of the flag (one flag) holds the word's fold. A word
    // whose flags are not worked out yet and that the list's quick test
    // rejects is answered without them.
    template <std::uint32_t (*flags_of)(std::string_view)>
    inline bool in_list_from(const word_token& w, word_list_flag flag)
    {
        if (w.lists == 0 && !word_list_may_hold(flag, w.folded))
            return false;
        return (list_flags_from<flags_of>(w) & flag) != 0;
    }

    inline std::uint32_t list_flags(const word_token& w) { return list_flags_from<word_list_flags>(w); }

    inline bool in_list(const word_token& w, word_list_flag flag) { return in_list_from<word_list_flags>(w, flag); }

    // The maximal runs of letters of the text, in text order.
    word_tokens tokenize_words(const decoded_text& text);
    // The same in the room of the words of another text, which go: a caller
    // that tokenizes text after text keeps the room of the last.
    word_tokens tokenize_words(const decoded_text& text, word_tokens&& room);

    // The longest body between the kind's ":" and the "#" of the check
    // characters that is read as a tag; every tag the engine builds fits.
    inline constexpr std::size_t max_tag_body_code_points = 20000;

    // The ranges of "[[KIND:body#CCC]]" tags in text order, accepting only
    // kind names of tag_kind_names, bodies without "[" or "]" of at most
    // max_tag_body_code_points, and tags that the verifier confirms (none
    // without a verifier). utf8 is the text that decoded was made from.
    std::vector<code_point_range> find_existing_tags(const decoded_text& decoded, std::string_view utf8,
                                               const pii_detector::tag_verifier& verify);

    // The 21 kind names PERSON to NATIONALITY, built once.
    const text_set& tag_kind_names();

    // A code point with a capital form of its own, or one of U+00DF,
    // U+0138, U+0149, U+017F, U+03C2.
    bool is_lower_letter(std::uint32_t c) noexcept;

    // A code point with a small-letter form of its own.
    bool is_upper_letter(std::uint32_t c) noexcept;
}
