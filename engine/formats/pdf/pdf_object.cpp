/*
 * Looks up keys in dictionary-like values and turns parsed doubles into bounded integers, so that
 * no cast meets a value its integer type cannot hold.
 */
#include "engine/formats/pdf/pdf_object.h"

#include <cmath>
#include <limits>

namespace dlib::pdf_impl
{
    const object* object::find(const std::string& key) const
    {
        if (kind != dictionary_kind && kind != stream_kind) return nullptr;
        const auto it = entries.find(key);
        return it == entries.end() ? nullptr : &it->second;
    }

    int clamp_to_int(double x)
    {
        if (std::isnan(x)) return 0;
        if (x > 1e9) return 1000000000;
        if (x < -1e9) return -1000000000;
        return static_cast<int>(x);
    }

    std::int64_t clamp_to_int64(double x)
    {
        if (std::isnan(x) || x <= 0) return 0;
        // 2^63 is exact as a double; the largest int64 is not.
        if (x >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
        return static_cast<std::int64_t>(x);
    }
}
