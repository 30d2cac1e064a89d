// The reading of a request object and the dispatch of its operation to the
// engine, with the result object each operation answers.
#pragma once

#include "engine/interface/engine.h"
#include "engine/interface/engine_result.h"
#include "foundation/json.h"

#include <string>
#include <string_view>
#include <vector>

namespace morvantel
{
    // The members of a request; a member of the wrong type takes its default.
    struct engine_request
    {
        std::string operation;
        std::string name = "document";
        bool tags = true;
        std::vector<substitution> substitutions;
        std::string ascii_encoding;  // read for "restore" only
        std::string entry;           // read for "extract" only
    };

    engine_request decode_request(const json& request);

    // The result object and the output bytes of one call.
    struct dispatch_outcome
    {
        json result;
        // When not empty, the result already written as JSON text (long
        // lists are written straight to text): it stands for result.
        std::string result_text;
        // When it holds a block, the result written as JSON text in it: it
        // stands for result and result_text, and is handed to the caller's
        // buffer as it is.
        engine_bytes result_bytes;
        std::string output;
        // When it holds a block, the output instead of output: handed to
        // the caller's buffer as it is.
        engine_bytes output_bytes;
    };

    // Runs the operation; an unknown one raises std::runtime_error
    // "unknown operation: " followed by its text.
    dispatch_outcome dispatch_request(const engine& engine, const engine_request& request,
                                      std::string_view input, const picture_function& picture,
                                      const resolver_function& resolver);

    // The text after the last '!' or '/' of an entry path.
    std::string last_entry_level(std::string_view entry);
}
