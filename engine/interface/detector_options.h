// The template from which every detector of the engine is built.
#pragma once

#include "engine/interface/entity_kind.h"
#include "engine/interface/imposed_lists.h"

#include <cstdint>
#include <vector>

struct detector_options
{
    std::vector<entity_kind> enabled_kinds;  // the engine enables all 21
    std::int32_t date_order = 0;             // 1 month first, 0 day first
    // The two recognizer families; the second adds the public bodies. The
    // engine sets both.
    bool use_vocabularies = true;
    bool use_public_bodies = true;
    std::vector<imposed_term> terms;  // copied from the engine for each call
};
