#include "engine/detect/lists/word_set.h"

#include "engine/detect/lists/word_bytes.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace dlib
{
    namespace
    {
        // A hash of the bytes whose top bits are mixed from all of them: the
        // table takes an entry's first slot from the top bits. The sets are
        // asked about every word of a text, and their words are short: a
        // word of at most eight bytes is one number, with its length in the
        // top byte, times one odd constant. A longer one is read eight bytes
        // at a time. Only lookups depend on it (entries keep the order they
        // were inserted in).
        inline __attribute__((always_inline)) std::uint64_t hash_of(std::string_view text) noexcept
        {
            const char* p = text.data();
            std::size_t n = text.size();
            if (n < 8)
                return (word_bytes::short_number(p, n) ^ static_cast<std::uint64_t>(n) << 56) * 0x9E3779B97F4A7C15ULL;
            if (n == 8) {
                std::uint64_t v = 0;
                std::memcpy(&v, p, 8);
                return (v ^ std::uint64_t{8} << 56) * 0x9E3779B97F4A7C15ULL;
            }
            std::uint64_t h = 0x9E3779B97F4A7C15ULL ^ n;
            for (; n >= 8; p += 8, n -= 8) {
                std::uint64_t v = 0;
                std::memcpy(&v, p, 8);
                h = (h ^ v) * 0xBF58476D1CE4E5B9ULL;
                h ^= h >> 31;
            }
            if (n != 0) {
                h = (h ^ word_bytes::short_number(p, n)) * 0x94D049BB133111EBULL;
                h ^= h >> 29;
            }
            return h * 0xBF58476D1CE4E5B9ULL;
        }

        std::uint64_t slot_value(std::uint64_t hash, std::size_t number) noexcept
        {
            return (hash & 0xFFFFFFFF00000000ULL) | number;
        }

        bool is_white(char c) noexcept
        {
            return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
        }

        // Neither white space nor the end of the literal. A byte above the
        // blank is neither: most bytes of a literal pass on that one test.
        bool is_word_byte(char c) noexcept
        {
            return static_cast<unsigned char>(c) > ' ' || (c != '\0' && !is_white(c));
        }
    }

    // Inline in the lookups: they are asked about most words of a text, and
    // the probe is a few instructions against a call's saving of registers.
    inline __attribute__((always_inline)) std::size_t word_set::slot_of(std::string_view key,
                                                                         std::uint64_t hash) const noexcept
    {
        const std::uint64_t high = hash & 0xFFFFFFFF00000000ULL;
        for (std::size_t slot = hash >> shift_;; slot = (slot + 1) & mask_) {
            const std::uint64_t value = slots_[slot];
            const auto number = static_cast<std::uint32_t>(value);
            if (number == 0)
                return slot;
            if ((value & 0xFFFFFFFF00000000ULL) != high)
                continue;
            const std::uint32_t start = starts_[number - 1];
            if (starts_[number] - start == key.size() && word_bytes::same(bytes_.data() + start, key.data(), key.size()))
                return slot;
        }
    }

    bool word_set::contains_hashed(std::string_view key) const noexcept
    {
        return !slots_.empty() && slots_[slot_of(key, hash_of(key))] != 0;
    }

    std::size_t word_set::find_hashed(std::string_view key) const noexcept
    {
        if (slots_.empty())
            return npos;
        const auto number = static_cast<std::uint32_t>(slots_[slot_of(key, hash_of(key))]);
        return number == 0 ? npos : number - 1;
    }

    void word_set::grow_table() { rebuild_table(slots_.empty() ? 64 : slots_.size() * 2); }

    void word_set::rebuild_table(std::size_t slots)
    {
        if (slots > (std::size_t{1} << 32))
            throw std::length_error("word_set: the table is full");
        std::vector<std::uint64_t> table(slots, 0);
        slots_.swap(table);
        mask_ = slots - 1;
        shift_ = static_cast<unsigned>(64 - std::countr_zero(slots));
        for (const std::uint64_t value : table)
            if (value != 0) {
                std::size_t slot = value >> shift_;
                while (slots_[slot] != 0) slot = (slot + 1) & mask_;
                slots_[slot] = value;
            }
    }

    void word_set::reserve(std::size_t entries, std::size_t bytes)
    {
        if (starts_.empty())  // a set moved from
            starts_.push_back(0);
        // The table that inserting entries would grow to, at most half full.
        std::size_t slots = slots_.empty() ? 64 : slots_.size();
        while ((size() + entries) * 2 > slots)
            slots *= 2;
        starts_.reserve(size() + entries + 1);
        bytes_.reserve(bytes_.size() + bytes);
        if (slots != slots_.size())
            rebuild_table(slots);
    }

    std::size_t word_set::insert(std::string_view entry)
    {
        if (starts_.empty())  // a set moved from
            starts_.push_back(0);
        const std::uint64_t hash = hash_of(entry);
        std::size_t slot = 0;
        if (!slots_.empty()) {
            slot = slot_of(entry, hash);
            if (slots_[slot] != 0)
                return static_cast<std::uint32_t>(slots_[slot]) - 1;
        }
        if (bytes_.size() + entry.size() >= std::numeric_limits<std::uint32_t>::max() ||
            size() + 1 >= std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("word_set::insert: the set is full");
        // The table stays at most half full, so a probe ends soon.
        if ((size() + 1) * 2 > slots_.size()) {
            grow_table();
            slot = slot_of(entry, hash);
        }
        // Both reservations come first, so a failed allocation leaves the set
        // as it was.
        if (starts_.size() == starts_.capacity())
            starts_.reserve(starts_.size() * 2);
        if (bytes_.size() + entry.size() > bytes_.capacity())
            bytes_.reserve(std::max(bytes_.capacity() * 2, bytes_.size() + entry.size()));
        bytes_.append(entry);
        starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
        slots_[slot] = slot_value(hash, size());
        lengths_ |= std::uint64_t{1} << (entry.size() < 63 ? entry.size() : 63);
        if (!entry.empty()) {
            const auto c = static_cast<unsigned char>(entry[0]);
            first_bytes_[c >> 6] |= std::uint64_t{1} << (c & 63);
        }
        return size() - 1;
    }

    namespace
    {
        // Puts the pieces into the set, which takes them all without growing:
        // the literals hold up to tens of thousands of entries.
        void insert_pieces(word_set& set, const std::vector<std::string_view>& pieces)
        {
            std::size_t bytes = 0;
            for (const std::string_view piece : pieces)
                bytes += piece.size();
            set.reserve(pieces.size(), bytes);
            for (const std::string_view piece : pieces)
                set.insert(piece);
        }
    }

    void insert_words(word_set& set, std::initializer_list<const char*> literals)
    {
        std::vector<std::string_view> words;
        for (const char* literal : literals)
            for (const char* p = literal; *p != '\0';) {
                while (*p != '\0' && is_white(*p)) ++p;
                const char* start = p;
                while (is_word_byte(*p)) ++p;
                if (p != start) words.emplace_back(start, static_cast<std::size_t>(p - start));
            }
        insert_pieces(set, words);
    }

    word_set make_word_set(const char* literal)
    {
        word_set set;
        insert_words(set, {literal});
        return set;
    }

    word_set make_phrase_set(const char* literal)
    {
        std::vector<std::string_view> phrases;
        const char* start = literal;
        for (const char* p = literal;; ++p) {
            if (*p == '|' || *p == '\0') {
                if (p != start) phrases.emplace_back(start, static_cast<std::size_t>(p - start));
                if (*p == '\0') break;
                start = p + 1;
            }
        }
        word_set set;
        insert_pieces(set, phrases);
        return set;
    }
}
