// The twelve exported functions. Each one catches every failure, allocation
// failures included, and turns it into its result and error text.
#include "engine/interface/morvantel_engine.h"

#include "engine/interface/engine.h"
#include "engine/interface/engine_buffers.h"
#include "engine/interface/engine_callbacks.h"
#include "engine/interface/engine_dispatch.h"
#include "engine/interface/engine_handle.h"
#include "foundation/json.h"

#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#ifndef MVT_ENGINE_VARIANT
#error "MVT_ENGINE_VARIANT names the build: \"baseline\" or \"avx2\""
#endif

namespace
{
    using morvantel::json;

    constexpr const char* build_text = "1.0.11+20261111143417-e002cb54";

    // The error buffer is optional, and without one the message is dropped. The outcome of the
    // copy is not looked at, so the return value of the exported function remains the signal of
    // failure.
    void write_error(mvt_buffer* error, std::string_view message) noexcept
    {
        if (error)
            morvantel::copy_to_buffer(error, message);
    }

    // Writes the error text of the exception being handled: "out of memory"
    // for an allocation failure, the message of one that carries a message,
    // "unexpected error" otherwise. Allocates nothing but the buffer.
    void write_current_failure(mvt_buffer* error) noexcept
    {
        // Rethrows the exception being handled in order to sort it by type, so this may be called
        // only from inside a catch block; elsewhere the bare throw would end the program. The
        // allocation failure is caught first because std::bad_alloc is itself a std::exception.
        try {
            throw;
        } catch (const std::bad_alloc&) {
            write_error(error, "out of memory");
        } catch (const std::exception& e) {
            const char* what = e.what();
            write_error(error, what && *what ? std::string_view(what) : "unexpected error");
        } catch (...) {
            write_error(error, "unexpected error");
        }
    }

    // Parses, validates and only then hands the list to the engine, so text that is not JSON or a
    // refused list leaves the engine's present list in place. Of a refusal only the message
    // reaches the host, not its code or index. The function is noexcept, so the catch at its end
    // is needed to keep a failure from ending the program.
    std::int32_t set_list(mvt_engine* handle, const char* data, std::uint64_t size,
                          mvt_buffer* error, bool columns) noexcept
    {
        morvantel::clear_buffer(error);
        if (!handle || !handle->engine) {
            write_error(error, "no engine");
            return 0;
        }
        try {
            // Null data is read as an empty text whatever size says.
            const std::string_view text = data ? std::string_view(data, size) : std::string_view();
            json document;
            if (!json::parse(text, document)) {
                write_error(error, columns ? "the columns are not JSON" : "the terms are not JSON");
                return 0;
            }
            if (columns) {
                const auto validation = validate_columns(document);
                if (!validation.accepted) {
                    write_error(error, validation.refusal.message);
                    return 0;
                }
                // An accepted empty list gets here too, so "[]" replaces the columns with none.
                handle->engine->set_columns(validation.items);
            } else {
                const auto validation = validate_terms(document);
                if (!validation.accepted) {
                    write_error(error, validation.refusal.message);
                    return 0;
                }
                handle->engine->set_terms(validation.items);
            }
            return 1;
        } catch (...) {
            write_current_failure(error);
            return 0;
        }
    }
}

extern "C" {

MVT_API std::int32_t mvt_api_version(void) { return MVT_API_VERSION; }

MVT_API const char* mvt_build(void) { return build_text; }

MVT_API const char* mvt_variant(void) { return MVT_ENGINE_VARIANT; }

MVT_API void* mvt_alloc(std::uint64_t n) { return morvantel::engine_allocate(n); }

MVT_API void mvt_free(mvt_buffer* buffer) { morvantel::release_buffer(buffer); }

MVT_API mvt_engine* mvt_create(const void* key, std::uint64_t key_size, const char* options,
                               mvt_buffer* error)
{
    morvantel::clear_buffer(error);
    // Declared outside the try block so that the handler can delete it when building the engine
    // throws. If the failure comes earlier it is still null, and deleting null does nothing.
    mvt_engine* handle = nullptr;
    try {
        morvantel::engine_options engine_options;
        // With null or empty options nothing is parsed, and engine_options keeps its defaults.
        if (options && *options) {
            json document;
            if (!json::parse(options, document)) {
                write_error(error, "the options of the engine are not JSON");
                return nullptr;
            }
            // An option that is not a string is passed over without an error, and its default
            // stays.
            const json& date_order = document.member("date_order");
            if (date_order.is_string())
                engine_options.date_order = date_order.text;
            const json& context = document.member("context");
            if (context.is_string())
                engine_options.context = context.text;
        }
        // A null key becomes an empty view, whatever key_size says, and goes to the constructor of
        // the engine like any other key.
        const std::string_view key_bytes =
            key ? std::string_view(static_cast<const char*>(key), key_size) : std::string_view();
        handle = new mvt_engine;
        handle->engine = std::make_unique<morvantel::engine>(key_bytes, engine_options);
        return handle;
    } catch (...) {
        delete handle;
        write_current_failure(error);
        return nullptr;
    }
}

MVT_API void mvt_destroy(mvt_engine* engine) { delete engine; }

MVT_API std::int32_t mvt_key_fingerprint(const mvt_engine* engine, mvt_buffer* out)
{
    morvantel::clear_buffer(out);
    if (!engine || !engine->engine)
        return 0;
    // With a working engine and no buffer to fill, the call reports success and writes nothing.
    // The engine is tested first, so a null engine gives 0 in either case.
    if (!out)
        return 1;
    try {
        return morvantel::copy_to_buffer(out, engine->engine->key_fingerprint()) ? 1 : 0;
    } catch (...) {
        morvantel::release_buffer(out);
        return 0;
    }
}

MVT_API std::int32_t mvt_models(mvt_buffer* out)
{
    morvantel::clear_buffer(out);
    // No buffer means nothing to write, which counts as success, as in mvt_key_fingerprint.
    if (!out)
        return 1;
    try {
        json models = json::empty_object();
        models["tagger"] = json("pii_tagger.dat");
        models["span_model"] = json("pii_span_tiny.dat");
        models["size"] = json("tiny");
        // The models are listed as JSON text, and a copy that fails gives 0, just as an exception
        // does.
        return morvantel::copy_to_buffer(out, models.dump()) ? 1 : 0;
    } catch (...) {
        morvantel::release_buffer(out);
        return 0;
    }
}

MVT_API std::int32_t mvt_set_columns(mvt_engine* engine, const char* data, std::uint64_t size,
                                     mvt_buffer* error)
{
    return set_list(engine, data, size, error, true);
}

MVT_API std::int32_t mvt_set_terms(mvt_engine* engine, const char* data, std::uint64_t size,
                                   mvt_buffer* error)
{
    return set_list(engine, data, size, error, false);
}

MVT_API std::int32_t mvt_process(mvt_engine* engine, const char* request, const void* data,
                                 std::uint64_t size, mvt_picture_fn picture,
                                 mvt_resolve_fn resolve, void* user, mvt_buffer* result,
                                 mvt_buffer* output, mvt_buffer* error)
{
    // The three buffers are cleared before the first possible return, so the early refusals below
    // leave no old pointers in the result and the output.
    morvantel::clear_buffer(result);
    morvantel::clear_buffer(output);
    morvantel::clear_buffer(error);
    if (!engine || !engine->engine) {
        write_error(error, "no engine");
        return 0;
    }
    try {
        json document;
        // The null test comes first, so the parser is not given a null request. JSON that is not
        // an object, such as "[1]", gets the same message as text that is not JSON.
        if (!request || !json::parse(request, document) || !document.is_object()) {
            write_error(error, "the request is not a JSON object");
            return 0;
        }
        const morvantel::engine_request decoded = morvantel::decode_request(document);
        // Without a host callback the function stays empty, and describe_picture tests for that
        // before it calls it. The same holds for building the resolver, which is wrapped only when
        // the host gave one.
        morvantel::picture_function picture_function;
        if (picture)
            picture_function = morvantel::picture_function_of(picture, user);
        morvantel::resolver_function resolver;
        if (resolve)
            resolver = morvantel::resolver_of_callback(resolve, user);
        // The input is a view of the host's memory, so the host must leave those bytes alone until
        // the call returns.
        const std::string_view input =
            data ? std::string_view(static_cast<const char*>(data), size) : std::string_view();

        morvantel::dispatch_outcome outcome =
            morvantel::dispatch_request(*engine->engine, decoded, input, picture_function, resolver);
        bool written = false;
        // The result can come as a byte block, as ready text or as a JSON value. When it is a
        // block, the output is brought into block form as well, so that both go to
        // write_call_outputs in the same form.
        if (outcome.result_bytes.holds_block()) {
            if (!outcome.output_bytes.holds_block())
                outcome.output_bytes.append(outcome.output);
            written = morvantel::write_call_outputs(outcome.result_bytes, outcome.output_bytes, result, output);
        } else {
            // The JSON value is turned into text only when there is no ready text. The view on the
            // next line points into one of the two strings, so this one needs a name that lasts
            // until the outputs are written.
            const std::string result_text = outcome.result_text.empty() ? outcome.result.dump() : std::string();
            const std::string_view written_result = outcome.result_text.empty() ? result_text : outcome.result_text;
            written = outcome.output_bytes.holds_block()
                          ? morvantel::write_call_outputs(written_result, outcome.output_bytes, result, output)
                          : morvantel::write_call_outputs(written_result, outcome.output, result, output);
        }
        // Nothing is released on this path, so write_call_outputs must leave both buffers empty
        // when it fails, for the header promises {NULL, 0} on a return of 0.
        if (!written) {
            write_error(error, "out of memory");
            return 0;
        }
        return 1;
    } catch (...) {
        // An exception may come after a buffer was filled, so both are released before the error
        // is written.
        morvantel::release_buffer(result);
        morvantel::release_buffer(output);
        write_current_failure(error);
        return 0;
    }
}

}
