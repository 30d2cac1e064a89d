// The keys of values learned one after the other, numbered from 0 in the
// order learned, each value with the same count of keys: they tell whether
// a value learned since a mark has one of the keys a pass asked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace dlib
{
    class numbered_keys
    {
    public:
        using key_type = std::uint32_t;

        explicit numbered_keys(std::size_t keys_per_value) : per_value(keys_per_value) {}

        // The count of values keyed.
        std::size_t size() const noexcept { return in_order.size() / per_value; }
        std::size_t keys_per_value() const noexcept { return per_value; }
        // The keys of the value numbered number.
        const key_type* keys_of(std::size_t number) const noexcept { return in_order.data() + per_value * number; }

        // Keys the next value by keys, which hold keys_per_value keys.
        void add(const key_type* keys);

        // True when a value numbered from mark on has one of the keys of
        // asked.
        bool learned_since(std::size_t mark, std::span<const key_type> asked) const;

        void clear() noexcept;

        // The numbers of the keys follow from the keys in order.
        bool operator==(const numbered_keys& other) const
        {
            return per_value == other.per_value && in_order == other.in_order;
        }

    private:
        // The last number of a value that has each key (a key that two
        // values share keeps the later one), in an open table at most half
        // full: every pass over a block asks it tens of times.
        struct slot
        {
            key_type key = 0;
            std::uint32_t number = empty;
        };
        static constexpr std::uint32_t empty = UINT32_MAX;
        std::size_t slot_of(key_type key) const noexcept;
        void grow();
        std::vector<slot> last;
        std::size_t last_used = 0;
        // The keys of value i at per_value * i on.
        std::vector<key_type> in_order;
        std::size_t per_value;
    };

    // The keys of a few numbered_keys at once, in one open table at most
    // half full with the last number each key has in each: a check of a
    // pass's questions against the values those tables learned since its
    // marks looks each asked key up once, where each table would look it up
    // again. Made for the checks of many passes against tables that do not
    // change meanwhile.
    class numbered_key_index
    {
    public:
        using key_type = numbered_keys::key_type;
        static constexpr std::size_t max_tables = 3;

        // Indexes every value of each table (null for none).
        void index(const std::array<const numbered_keys*, max_tables>& tables);

        // As tables[t].learned_since(since[t], asked) for some table t of
        // those whose bit t is set in asked_tables, with the tables as they
        // were indexed.
        bool learned_since(unsigned asked_tables, const std::array<std::size_t, max_tables>& since,
                           std::span<const numbered_keys::key_type> asked) const;

    private:
        // A key's last number in each table, plus 1 (0 for none).
        struct slot
        {
            key_type key = 0;
            bool used = false;
            std::uint32_t last[max_tables] = {};
        };
        std::vector<slot> slots;
        std::array<std::size_t, max_tables> sizes{};
    };
}
