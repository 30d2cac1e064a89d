// The records that carry a call's results inside the engine, the functions
// the engine calls back through, and their JSON forms.
#pragma once

#include "engine/interface/substitution.h"
#include "foundation/json.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace morvantel
{
    // The tags known for a substitute; an empty list when none is known.
    using resolver_function = std::function<std::vector<std::string>(std::string_view substitute)>;

    // A picture found in a document or given as a file, as handed to the
    // picture function.
    struct picture_found
    {
        std::string identifier;  // 16 lower-case hexadecimal characters
        std::string sha256;      // 64 lower-case hexadecimal characters
        std::string media_type;  // empty when the bytes carry no known signature
        std::string name;
        std::string_view bytes;
    };

    // The description of a picture; empty for none.
    using picture_function = std::function<std::string(const picture_found& picture)>;

    // One entry of a processed archive.
    struct result_entry
    {
        std::string original;  // path in the input archive
        std::string name;      // path in the output archive
        std::string sha256;
        std::string kind;
    };

    // The result of "anonymize" and "restore".
    struct engine_result
    {
        std::string output;
        std::string name;
        std::string kind;
        json report = json::empty_object();
        std::vector<std::string> pictures;
        std::vector<substitution> substitutions;
        std::vector<result_entry> entries;
    };

    // {"substitute", "tag"} objects, with "text": true only for content
    // substitutes.
    json substitutions_to_json(const std::vector<substitution>& substitutions);
    // The same list appended to out as the JSON text that
    // substitutions_to_json(...).dump() gives, without building it.
    void write_substitutions_json(std::string& out, const std::vector<substitution>& substitutions);

    // "name", "kind", "report", "pictures", "substitutions" and, for
    // archives, "entries".
    json engine_result_to_json(const engine_result& result);

    // The elements of a request's "substitutions" member that hold both
    // texts, each with text = true; anything but an array gives none.
    std::vector<substitution> parse_substitutions(const json& member);
}
