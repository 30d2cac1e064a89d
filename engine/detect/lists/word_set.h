// A set of folded words or phrases, built once from one text literal and
// read afterwards without a lock. Lookup is exact byte equality: callers
// ask with the fold_text form of the text.
//
// The entries lie back to back in one buffer and an open-addressing table
// of entry numbers finds them, so a set of thousands of entries takes a
// handful of allocations to build and none to ask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace dlib
{
    class word_set
    {
    public:
        // The entries in the order they were first inserted.
        class const_iterator
        {
        public:
            using iterator_category = std::forward_iterator_tag;
            using value_type = std::string_view;
            using difference_type = std::ptrdiff_t;
            using pointer = void;
            using reference = std::string_view;

            const_iterator() = default;
            std::string_view operator*() const noexcept { return set_->entry(index_); }
            const_iterator& operator++() noexcept
            {
                ++index_;
                return *this;
            }
            const_iterator operator++(int) noexcept
            {
                const_iterator before = *this;
                ++index_;
                return before;
            }
            bool operator==(const const_iterator& other) const noexcept { return index_ == other.index_; }

        private:
            friend class word_set;
            const_iterator(const word_set* set, std::size_t index) noexcept : set_(set), index_(index) {}
            const word_set* set_ = nullptr;
            std::size_t index_ = 0;
        };

        bool contains(std::string_view key) const noexcept { return may_hold(key) && contains_hashed(key); }
        // The entry's number in insertion order, or npos.
        static constexpr std::size_t npos = static_cast<std::size_t>(-1);
        std::size_t find(std::string_view key) const noexcept { return may_hold(key) ? find_hashed(key) : npos; }
        std::size_t size() const noexcept { return starts_.empty() ? 0 : starts_.size() - 1; }
        const_iterator begin() const noexcept { return {this, 0}; }
        const_iterator end() const noexcept { return {this, size()}; }

        // For the builders: a repeated entry is stored once. The entry's
        // number in insertion order, that of the entry stored before for a
        // repeat.
        std::size_t insert(std::string_view entry);
        // Room for entries entries of bytes bytes in all, so that inserting
        // them moves nothing and grows no table.
        void reserve(std::size_t entries, std::size_t bytes);

    private:
        // False when no entry has the key's length (lengths of 63 bytes and
        // more share one bit) or, for a key that is not empty, its first
        // byte: most words asked of a small set are turned away so, before
        // any hashing. True says nothing.
        bool may_hold(std::string_view key) const noexcept
        {
            const std::size_t n = key.size();
            if (((lengths_ >> (n < 63 ? n : 63)) & 1U) == 0)
                return false;
            if (n == 0)
                return true;
            const auto c = static_cast<unsigned char>(key[0]);
            return ((first_bytes_[c >> 6] >> (c & 63)) & 1U) != 0;
        }
        bool contains_hashed(std::string_view key) const noexcept;
        std::size_t find_hashed(std::string_view key) const noexcept;
        std::string_view entry(std::size_t index) const noexcept
        {
            return std::string_view(bytes_).substr(starts_[index], starts_[index + 1] - starts_[index]);
        }
        // The slot that holds key, or the empty slot where it would go;
        // hash is the key's.
        std::size_t slot_of(std::string_view key, std::uint64_t hash) const noexcept;
        void grow_table();
        // The table made anew with slots slots (a power of two, at most
        // 2^32), from the hashes kept in the slots: no entry is hashed again.
        void rebuild_table(std::size_t slots);

        std::string bytes_;                       // the entries back to back
        std::vector<std::uint32_t> starts_{0};    // entry i is [starts_[i], starts_[i + 1])
        // Entry number + 1 in the low half, 0 for an empty slot; the high
        // half of the entry's hash above it, compared before the entry. An
        // entry's first slot is given by the top bits of its hash (hash >>
        // shift_), which the high half keeps.
        std::vector<std::uint64_t> slots_;
        std::size_t mask_ = 0;                    // slots_.size() - 1
        unsigned shift_ = 64;                     // 64 - log2(slots_.size())
        // Bit min(n, 63) set for every entry length n; bit c of the 256 for
        // every first byte c.
        std::uint64_t lengths_ = 0;
        std::uint64_t first_bytes_[4] = {};
    };

    // Entries are the maximal runs of bytes other than white space (blank,
    // tab, line feed, vertical tab, form feed, carriage return).
    word_set make_word_set(const char* literal);

    // The entries of make_word_set of each literal inserted into set in
    // their order, without building those sets.
    void insert_words(word_set& set, std::initializer_list<const char*> literals);

    // Entries are the non-empty pieces between "|" separators, blanks kept.
    word_set make_phrase_set(const char* literal);
}
