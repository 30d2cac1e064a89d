#include "foundation/version_compare.h"

#include <cstdint>

namespace morvantel
{
    namespace
    {
        constexpr int compared_parts = 4;

        // The decimal conversion of the C library (strtol with a 32-bit
        // long): leading blanks, an optional sign, digits up to the first
        // other character, clamped to the bounds.
        std::int64_t part_value(std::string_view part)
        {
            std::size_t i = 0;
            auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
            while (i < part.size() && blank(part[i])) ++i;
            bool negative = false;
            if (i < part.size() && (part[i] == '+' || part[i] == '-')) negative = part[i++] == '-';
            std::int64_t value = 0;
            constexpr std::int64_t bound = 2147483648LL;  // enough to tell either limit
            for (; i < part.size() && part[i] >= '0' && part[i] <= '9'; ++i)
            {
                value = value * 10 + (part[i] - '0');
                if (value > bound) value = bound;
            }
            if (negative) return -value;
            return value > 2147483647LL ? 2147483647LL : value;
        }

        // The next part of text at pos and whether one exists; pos moves
        // past the part and its full stop.
        bool next_part(std::string_view text, std::size_t& pos, bool& exhausted, std::string_view& part)
        {
            if (exhausted) return false;
            std::size_t dot = text.find('.', pos);
            if (dot == std::string_view::npos)
            {
                part = text.substr(pos);
                exhausted = true;
            }
            else
            {
                part = text.substr(pos, dot - pos);
                pos = dot + 1;
            }
            return true;
        }
    }

    int compare_versions(std::string_view a, std::string_view b)
    {
        // The empty text has no part at all.
        std::size_t pa = 0, pb = 0;
        bool done_a = a.empty(), done_b = b.empty();
        for (int step = 0; step < compared_parts; ++step)
        {
            std::string_view part;
            std::int64_t va = next_part(a, pa, done_a, part) ? part_value(part) : 0;
            std::int64_t vb = next_part(b, pb, done_b, part) ? part_value(part) : 0;
            if (va != vb) return va < vb ? -1 : 1;
        }
        return 0;
    }
}
