#include "engine/detect/frame/numbered_keys.h"

#include <stdexcept>

namespace dlib
{
    std::size_t numbered_keys::slot_of(key_type key) const noexcept
    {
        const std::size_t mask = last.size() - 1;
        std::size_t at = static_cast<std::size_t>((std::uint64_t{key} * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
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
        const std::size_t number = size();
        if (number >= empty)
            throw std::length_error("numbered_keys::add: too many values");
        for (std::size_t k = 0; k < per_value; ++k) {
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
}
