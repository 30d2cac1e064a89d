// The accepted spans of the rule pass and its interval set of occupied
// ranges, kept in step by the final passes: a span that moves has its range
// moved with it, and a new span only goes where the set is free.
#pragma once

#include "engine/detect/frame/detector_seams.h"

#include <cstdint>

namespace dlib
{
    // True when [begin, end) overlaps no range of the set.
    inline bool range_is_free(const interval_set& occupied, std::uint64_t begin, std::uint64_t end)
    {
        return occupied.is_free(begin, end);
    }

    // Moves the range that begins at old_begin to [begin, end).
    inline void move_range(interval_set& occupied, std::uint64_t old_begin, std::uint64_t begin, std::uint64_t end)
    {
        occupied.erase(old_begin);
        occupied[begin] = end;
    }

    // The folded text of the code points [begin, end).
    std::string folded_text_of(const rule_pass_text& pass, std::uint64_t begin, std::uint64_t end);
}
