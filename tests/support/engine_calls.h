// Text operations through the engine's C interface, as a host calls them:
// one request, its result JSON, output bytes and error text, every buffer
// released.
#pragma once

#include "engine/interface/morvantel_engine.h"
#include "foundation/json.h"

#include <string>

namespace morvantel::testing
{
    // The bytes of an engine buffer, which is released.
    inline std::string take(mvt_buffer& b)
    {
        std::string text = b.data ? std::string(reinterpret_cast<const char*>(b.data), b.size) : std::string();
        mvt_free(&b);
        return text;
    }

    struct engine_reply
    {
        bool ok = false;
        json result;
        std::string output;
        std::string error;
    };

    inline engine_reply process(mvt_engine* engine, const json& request, const std::string& input)
    {
        mvt_buffer result{}, output{}, error{};
        engine_reply r;
        r.ok = mvt_process(engine, request.dump().c_str(), input.data(), input.size(), nullptr, nullptr, nullptr,
                           &result, &output, &error) == 1;
        r.result = json::parse_or_null(take(result));
        r.output = take(output);
        r.error = take(error);
        return r;
    }

    inline engine_reply anonymize_text(mvt_engine* engine, const std::string& text, bool tags = true)
    {
        json request = json::empty_object();
        request["operation"] = json("anonymize_text");
        request["name"] = json("note.txt");
        request["tags"] = json(tags);
        return process(engine, request, text);
    }

    // Restores with the substitutions an anonymization returned.
    inline engine_reply restore_text(mvt_engine* engine, const std::string& text,
                                     const json& substitutions = json::empty_array())
    {
        json request = json::empty_object();
        request["operation"] = json("restore_text");
        request["name"] = json("note.txt");
        request["substitutions"] = substitutions;
        return process(engine, request, text);
    }
}
