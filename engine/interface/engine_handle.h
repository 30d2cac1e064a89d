// The cell behind an mvt_engine handle: the single owning pointer to the
// engine object. A cell holding no engine counts as no engine.
#pragma once

#include "engine/interface/engine.h"
#include "engine/interface/morvantel_engine.h"

#include <memory>

struct mvt_engine
{
    std::unique_ptr<morvantel::engine> engine;
};
