/*
 * Keeps one table of the values already taught in a document, each with the way it was taught, so
 * that learning can skip repeats. The slots hold offsets into one shared byte string, not text of
 * their own, so table and bytes are filled and cleared together.
 */
#include "engine/detect/learning/span_lessons.h"

#include "engine/detect/frame/pii_detector.h"

namespace dlib
{
    void span_lessons::grow()
    {
        std::vector<slot> old = std::move(slots);
        slots.assign(old.empty() ? 64 : 2 * old.size(), slot{});
        const std::size_t mask = slots.size() - 1;
        for (const slot& s : old) {
            if (s.how == 0)
                continue;
            // The mask has changed, so each entry is placed anew; old entries are distinct and
            // need no comparison.
            std::size_t k = static_cast<std::size_t>(s.hash) & mask;
            while (slots[k].how != 0)
                k = (k + 1) & mask;
            slots[k] = s;
        }
    }

    bool span_lessons::first_time(std::string_view value, std::uint32_t how)
    {
        if (slots.empty())
            grow();
        const std::uint64_t hash = text_hash{}(value) ^ (how * 0x9E3779B97F4A7C15ULL);
        const std::size_t mask = slots.size() - 1;
        std::size_t k = static_cast<std::size_t>(hash) & mask;
        for (; slots[k].how != 0; k = (k + 1) & mask) {
            const slot& s = slots[k];
            if (s.hash == hash && s.how == how && std::string_view(bytes).substr(s.at, s.size) == value)
                return false;
        }
        if (bytes.size() + value.size() > max_value_bytes)
            return true;
        slots[k] = slot{hash, static_cast<std::uint32_t>(bytes.size()), static_cast<std::uint32_t>(value.size()), how};
        bytes.append(value);
        // At most half full, so probing meets an empty slot: 64 slots double at the 33rd value.
        if (2 * ++used > slots.size())
            grow();
        return true;
    }

    void span_lessons::clear() noexcept
    {
        slots = {};
        used = 0;
        bytes = std::string();
    }
}
