// An engine stand-in for the service core tests: the twelve exported
// functions of the engine interface, answering the service's build text.
// "extract" takes its input as a JSON object of member paths and contents
// and answers the content of the requested entry; set_terms and set_columns
// take any JSON array and refuse anything else without a text.
#include "engine/interface/morvantel_engine.h"
#include "foundation/json.h"
#include "service/core/build_identity.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#ifndef MVT_TEST_ENGINE_API_VERSION
#define MVT_TEST_ENGINE_API_VERSION 5
#endif

struct mvt_engine
{
    int lists_set = 0;
};

namespace
{
    void fill(mvt_buffer* buffer, std::string_view text)
    {
        if (!buffer) return;
        auto* data = static_cast<unsigned char*>(std::malloc(text.size() + 1));
        if (!data) return;
        std::memcpy(data, text.data(), text.size());
        data[text.size()] = 0;
        buffer->data = data;
        buffer->size = text.size();
    }
}

extern "C" {

MVT_API int32_t mvt_api_version(void) { return MVT_TEST_ENGINE_API_VERSION; }
MVT_API const char* mvt_build(void) { return morvantel::build_text.data(); }
MVT_API const char* mvt_variant(void) { return "baseline"; }
MVT_API void* mvt_alloc(uint64_t n) { return std::malloc(n + 1); }

MVT_API void mvt_free(mvt_buffer* buffer)
{
    if (!buffer) return;
    std::free(buffer->data);
    buffer->data = nullptr;
    buffer->size = 0;
}

MVT_API mvt_engine* mvt_create(const void*, uint64_t key_size, const char* options, mvt_buffer* error)
{
    if (key_size != 32)
    {
        fill(error, "the key must be 32 bytes long");
        return nullptr;
    }
    morvantel::json parsed;
    if (options && *options && !morvantel::json::parse(options, parsed))
    {
        fill(error, "the options of the engine are not JSON");
        return nullptr;
    }
    return new (std::nothrow) mvt_engine();
}

MVT_API void mvt_destroy(mvt_engine* engine) { delete engine; }

MVT_API int32_t mvt_key_fingerprint(const mvt_engine* engine, mvt_buffer* out)
{
    if (!engine) return 0;
    fill(out, "TESTFINGERPR");
    return 1;
}

MVT_API int32_t mvt_models(mvt_buffer* out)
{
    fill(out, "{\"models\":[]}");
    return 1;
}

static int32_t set_list(mvt_engine* engine, const char* data, uint64_t size)
{
    morvantel::json parsed;
    if (!engine || !data || !morvantel::json::parse(std::string_view(data, size), parsed) || !parsed.is_array())
        return 0;
    ++engine->lists_set;
    return 1;
}

MVT_API int32_t mvt_set_terms(mvt_engine* engine, const char* data, uint64_t size, mvt_buffer*)
{
    return set_list(engine, data, size);
}

MVT_API int32_t mvt_set_columns(mvt_engine* engine, const char* data, uint64_t size, mvt_buffer*)
{
    return set_list(engine, data, size);
}

MVT_API int32_t mvt_process(mvt_engine* engine, const char* request, const void* data, uint64_t size,
                            mvt_picture_fn, mvt_resolve_fn, void*, mvt_buffer* result, mvt_buffer* output,
                            mvt_buffer* error)
{
    morvantel::json parsed;
    if (!engine || !request || !morvantel::json::parse(request, parsed) || !parsed.is_object())
    {
        fill(error, "the request is not a JSON object");
        return 0;
    }
    const std::string operation = parsed.member("operation").string_or("");
    if (operation != "extract")
    {
        fill(error, "unknown operation: " + operation);
        return 0;
    }
    const morvantel::json archive =
        morvantel::json::parse_or_null(std::string_view(static_cast<const char*>(data), size));
    const std::string entry = parsed.member("entry").string_or("");
    const morvantel::json& member = archive.member(entry);
    if (!member.is_string())
    {
        fill(error, "extract: " + entry + " is not a member of the archive");
        return 0;
    }
    fill(output, member.text);
    fill(result, "{\"name\":\"entry\",\"kind\":\"entry\",\"report\":{}}");
    return 1;
}
}
