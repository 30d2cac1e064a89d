// A set of folded words or phrases, built once from one text literal and
// read afterwards without a lock. Lookup is exact byte equality: callers
// ask with the fold_text form of the text.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace dlib
{
    class word_set
    {
        struct text_hash
        {
            using is_transparent = void;
            std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
        };
        using set_type = std::unordered_set<std::string, text_hash, std::equal_to<>>;

    public:
        using const_iterator = set_type::const_iterator;

        bool contains(std::string_view key) const { return entries_.find(key) != entries_.end(); }
        std::size_t size() const noexcept { return entries_.size(); }
        const_iterator begin() const noexcept { return entries_.begin(); }
        const_iterator end() const noexcept { return entries_.end(); }

        // For the builders: a repeated entry is stored once.
        void insert(std::string_view entry) { entries_.emplace(entry); }

    private:
        set_type entries_;
    };

    // Entries are the maximal runs of bytes other than white space (blank,
    // tab, line feed, vertical tab, form feed, carriage return).
    word_set make_word_set(const char* literal);

    // Entries are the non-empty pieces between "|" separators, blanks kept.
    word_set make_phrase_set(const char* literal);
}
