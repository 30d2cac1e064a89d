// One engine, created from the pseudonymisation key and an options object,
// and the calls that the service makes on it: JSON in and out, bytes in and
// out, error texts, and the release of every buffer the engine returns. The
// engine may ask, during a process call, for the description of a picture
// and for the tags known for a substitute: the two plain callbacks below
// pass those questions to function objects of the calling operation.
//
// The session holds no lock: the engine serves concurrent calls on one
// handle, and each call has its own context, buffers and functions.
#pragma once

#include "engine/interface/morvantel_engine.h"
#include "foundation/json.h"
#include "service/core/engine_library.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace morvantel
{
    // A picture the engine asks to be described, copied out of its record.
    struct picture_request
    {
        std::string bytes;
        std::string id;
        std::string sha256;
        std::string type;
        std::string name;
    };

    // The description of a picture; empty for none.
    using picture_function = std::function<std::string(const picture_request&)>;
    // The tags that a substitute stood for in earlier protections.
    using substitute_function = std::function<std::vector<std::string>(std::string_view)>;

    // What a process call hands the engine as its user context.
    struct engine_call_context
    {
        const picture_function* picture = nullptr;
        const substitute_function* substitute = nullptr;
        const engine_library* library = nullptr;
    };

    // The callbacks with the signatures mvt_process takes; they answer 1 with
    // a buffer from the engine's allocator, or 0, and never throw.
    extern "C" std::int32_t picture_callback(void* context, const mvt_picture* picture, mvt_buffer* out);
    extern "C" std::int32_t substitute_callback(void* context, const char* value, std::uint64_t length,
                                                mvt_buffer* out);

    class engine_session
    {
    public:
        // Creates the engine; on failure the handle stays null and error says
        // why ("no engine library", the engine's text, or "the engine cannot
        // start").
        engine_session(std::shared_ptr<engine_library> library, std::string_view key, const json& options,
                       std::string& error);
        ~engine_session();
        engine_session(const engine_session&) = delete;
        engine_session& operator=(const engine_session&) = delete;

        bool ready() const { return handle_ != nullptr; }

        // Runs one operation. True with the parsed result (null when it is not
        // JSON) and the output bytes; false with the engine's error text
        // ("the engine failed" when it gave none), result and output then
        // unchanged. Either function may be empty.
        bool process(const json& request, std::string_view input, json& result, std::string& output,
                     const picture_function& picture, std::string& error, const substitute_function& substitute);

        // Replace the engine's imposed terms or columns at once; false with
        // the engine's message, the former list staying.
        bool set_terms(const json& terms, std::string& error);
        bool set_columns(const json& columns, std::string& error);

        std::string key_fingerprint() const;
        std::string build() const;
        std::string variant() const;
        json models() const;

    private:
        bool set_list(const json& list, bool columns, std::string& error);

        std::shared_ptr<engine_library> library_;
        mvt_engine* handle_ = nullptr;
    };
}
