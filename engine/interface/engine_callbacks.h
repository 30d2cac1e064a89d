// The engine's picture function and resolver made from the host's C
// callbacks. Each call hands the host a fresh {NULL, 0} buffer and releases
// whatever the host put in it, whatever the callback returned.
#pragma once

#include "engine/interface/engine_result.h"
#include "engine/interface/morvantel_engine.h"

namespace morvantel
{
    // The description is the answer's bytes when the callback returns exactly
    // 1 with data set; otherwise there is none.
    picture_function picture_function_of(mvt_picture_fn picture, void* user);

    // The tags are the non-empty lines of the answer (split at line feeds,
    // carriage returns kept) when the callback returns exactly 1 with data
    // set; otherwise there are none.
    resolver_function resolver_of_callback(mvt_resolve_fn resolve, void* user);
}
