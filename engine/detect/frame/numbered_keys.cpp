/*
 * Records for each key the number of the latest value that carried it, which is enough to tell
 * whether a value at or past a mark has the key. Adding a value writes its keys both to the list
 * in order, from which the count follows, and to a hash table probed slot by slot. The combined
 * index copies up to three such lists into one table; it is a snapshot and must be built again
 * once a list has grown.
 */
#include "engine/detect/frame/numbered_keys.h"

#include <limits>
#include <stdexcept>

namespace dlib
{
    namespace
    {
        // Where a key's walk starts in an open table of mask + 1 slots.
        std::size_t first_slot(numbered_keys::key_type key, std::size_t mask) noexcept
        {
            // The mask keeps low bits only, so it takes them from the upper half of the product,
            // where the whole key has had its effect. Table sizes must be powers of two.
            return static_cast<std::size_t>((std::uint64_t{key} * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
        }
    }

    std::size_t numbered_keys::slot_of(key_type key) const noexcept
    {
        // Needs a table that is not empty, or the mask wraps round. The walk ends because at least
        // half of the slots are free.
        const std::size_t mask = last.size() - 1;
        std::size_t at = first_slot(key, mask);
        while (last[at].number != empty && last[at].key != key)
            at = (at + 1) & mask;
        return at;
    }

    void numbered_keys::grow()
    {
        std::vector<slot> old = std::move(last);
        last.assign(old.empty() ? 64 : 2 * old.size(), slot{});
        for (const slot& s : old)
            if (s.number != empty)
                last[slot_of(s.key)] = s;
    }

    void numbered_keys::add(const key_type* keys)
    {
        // Taken before the loop, since size() follows from in_order, which the loop extends.
        const std::size_t number = size();
        if (number >= empty)
            throw std::length_error("numbered_keys::add: too many values");
        for (std::size_t k = 0; k < per_value; ++k) {
            // Growing comes before the slot is looked up, as it replaces the storage that the
            // reference points into. With 64 slots and 32 used, 2 * 33 is above 64 and the table
            // doubles.
            if (2 * (last_used + 1) > last.size())
                grow();
            slot& s = last[slot_of(keys[k])];
            if (s.number == empty)
                ++last_used;
            s = slot{keys[k], static_cast<std::uint32_t>(number)};
            in_order.push_back(keys[k]);
        }
    }

    bool numbered_keys::learned_since(std::size_t mark, std::span<const key_type> asked) const
    {
        // With no value added, size() is 0 and this returns before slot_of meets an empty table.
        if (asked.empty() || mark >= size())
            return false;
        for (const key_type key : asked) {
            const slot& s = last[slot_of(key)];
            if (s.number != empty && s.number >= mark)
                return true;
        }
        return false;
    }

    void numbered_keys::clear() noexcept
    {
        last.clear();
        last_used = 0;
        in_order.clear();
    }

    void numbered_key_index::index(const std::array<const numbered_keys*, max_tables>& tables)
    {
        // Keys that repeat are counted each time, so the table can only come out emptier than
        // planned. 20 keys ask for 40 slots and get 64.
        std::size_t keys = 0;
        for (std::size_t t = 0; t < max_tables; ++t) {
            sizes[t] = tables[t] == nullptr ? 0 : tables[t]->size();
            keys += sizes[t] * (tables[t] == nullptr ? 0 : tables[t]->keys_per_value());
        }
        std::size_t size = 16;
        while (size < 2 * keys)
            size <<= 1;
        slots.assign(size, slot{});
        const std::size_t mask = size - 1;
        for (std::size_t t = 0; t < max_tables; ++t) {
            for (std::size_t number = 0; number < sizes[t]; ++number) {
                const key_type* const value = tables[t]->keys_of(number);
                for (std::size_t k = 0; k < tables[t]->keys_per_value(); ++k) {
                    std::size_t at = first_slot(value[k], mask);
                    while (slots[at].used && slots[at].key != value[k])
                        at = (at + 1) & mask;
                    slots[at].key = value[k];
                    slots[at].used = true;
                    // In the order learned: the last number written is the
                    // largest.
                    slots[at].last[t] = static_cast<std::uint32_t>(number + 1);
                }
            }
        }
    }

    bool numbered_key_index::learned_since(unsigned asked_tables, const std::array<std::size_t, max_tables>& since,
                                           std::span<const key_type> asked) const
    {
        // A key hits table t when its last number there, plus 1, is above
        // floor[t]; no number is above the floor of a table not asked or
        // with no value numbered from its mark on.
        constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
        std::uint32_t floor[max_tables];
        bool any = false;
        for (std::size_t t = 0; t < max_tables; ++t) {
            // A mark of 5 gives a floor of 5: value 5 is stored as 6 and hits, value 4 is stored
            // as 5 and does not. An index never filled has sizes of 0, so no table opens and the
            // empty slots are not read.
            const bool open = (asked_tables >> t & 1U) != 0 && since[t] < sizes[t];
            floor[t] = open ? static_cast<std::uint32_t>(since[t]) : none;
            any = any || open;
        }
        if (!any || asked.empty())
            return false;
        const std::size_t mask = slots.size() - 1;
        for (const key_type key : asked) {
            std::size_t at = first_slot(key, mask);
            while (slots[at].used && slots[at].key != key)
                at = (at + 1) & mask;
            const slot& s = slots[at];
            // The comparisons are written out for the three tables of max_tables and must change
            // with it.
            if (s.used && (s.last[0] > floor[0] || s.last[1] > floor[1] || s.last[2] > floor[2]))
                return true;
        }
        return false;
    }
}
