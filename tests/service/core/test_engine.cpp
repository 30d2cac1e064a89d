// An engine stand-in for the service core tests: the twelve exported
// functions of the engine interface, answering the service's build text.
// "extract" takes its input as a JSON object of member paths and contents
// and answers the content of the requested entry; set_terms and set_columns
// take any JSON array and refuse anything else without a text.
// "anonymize" replaces every "Alice" by the substitute "Bella" (with the tag
// "{P_1}" in front when tags are asked for), names the substitute of the
// file name apart, lists an entry for every line "entry:NAME" and asks for
// the description of a picture for every line "picture:ID". A name ending
// in ".bin" is refused as a kind of file not supported; the output is named
// "p-" and the name, or the name itself when it begins with "keep-".
// A name beginning with "slow-" takes 4 s. "anonymize_name" replaces
// "Alice" by "Bella" in the name.
#include "engine/interface/morvantel_engine.h"
#include "foundation/json.h"
#include "service/core/build_identity.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <thread>

#ifndef MVT_TEST_ENGINE_API_VERSION
// Applies only when the build has not defined the macro, so a build can produce an engine that
// reports another interface version.
#define MVT_TEST_ENGINE_API_VERSION 5
#endif

struct mvt_engine
{
    // Goes up by one for each list that set_list accepts; a refused list leaves it unchanged.
    int lists_set = 0;
};

namespace
{
    // Hands text to the caller as a malloc block, which mvt_free or a plain free can release. A
    // zero byte is added behind the text but not counted in size, so "abc" takes 4 bytes and
    // reports 3. The old data pointer is overwritten and not freed, so the buffer must be empty on
    // entry.
    void fill(mvt_buffer* buffer, std::string_view text)
    {
        // A null buffer means the caller does not want this text.
        if (!buffer) return;
        auto* data = static_cast<unsigned char*>(std::malloc(text.size() + 1));
        if (!data) return;
        std::memcpy(data, text.data(), text.size());
        data[text.size()] = 0;
        buffer->data = data;
        buffer->size = text.size();
    }
}

namespace
{
    int32_t anonymize(const morvantel::json& request, const void* data, uint64_t size, mvt_picture_fn picture,
                      void* context, mvt_buffer* result, mvt_buffer* output, mvt_buffer* error)
    {
        const std::string name = request.member("name").string_or("");
        // The size check comes first because size() - 4 is unsigned and would wrap around for a
        // name shorter than four characters.
        if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".bin") == 0)
        {
            fill(error, name + ": this kind of file is not supported");
            return 0;
        }
        // A slow protection, for tests that change the file meanwhile.
        if (name.rfind("slow-", 0) == 0) std::this_thread::sleep_for(std::chrono::seconds(4));
        const bool tags = request.member("tags").flag;
        const std::string input(static_cast<const char*>(data), size);
        const std::string substitute = tags ? "{P_1}Bella" : "Bella";
        std::string out;
        bool replaced = false;
        int replacements = 0;
        // The search runs over input and never over out, so inserted text is not searched again.
        // For "Hi Alice!" found is 3, out becomes "Hi Bella", at moves to 8 and the last round
        // appends "!".
        for (std::size_t at = 0;;)
        {
            const std::size_t found = input.find("Alice", at);
            if (found == std::string::npos)
            {
                // When the input ends in "Alice", at equals its size here and substr gives an
                // empty string.
                out += input.substr(at);
                break;
            }
            out += input.substr(at, found - at) + substitute;
            replaced = true;
            ++replacements;
            at = found + 5;
        }
        morvantel::json answer = morvantel::json::empty_object();
        answer["name"] = name.rfind("keep-", 0) == 0 ? name : "p-" + name;
        // Counts occurrences, while the list of substitutions below holds the pair once however
        // often it was used.
        answer["report"]["total"] = replacements;
        answer["kind"] = "txt";
        answer["report"]["encoding"] = "utf-8";
        // Sends back how many substitutions came with the request, so a test can see in the answer
        // that they arrived.
        answer["report"]["substitutions_given"] = request.member("substitutions").size();
        morvantel::json& pairs = answer["substitutions"];
        pairs = morvantel::json::empty_array();
        // The pair carries its tag even when the request asked for no tags and the output holds
        // the bare substitute.
        if (replaced)
        {
            morvantel::json pair = morvantel::json::empty_object();
            pair["substitute"] = "Bella";
            pair["tag"] = "{P_1}";
            pair["text"] = true;
            pairs.push_back(pair);
        }
        // Added on every call, so the list is never empty. It lacks the "text" mark, which tells
        // it from the pair used in the content.
        morvantel::json name_pair = morvantel::json::empty_object();
        name_pair["substitute"] = "Nomen";
        name_pair["tag"] = "{N_1}";
        pairs.push_back(name_pair);
        morvantel::json& entries = answer["entries"];
        entries = morvantel::json::empty_array();
        // The reference entries is still used in the loop below, after this member is added, so
        // adding a member must not move the ones already there.
        morvantel::json& pictures = answer["pictures"];
        pictures = morvantel::json::empty_array();
        std::size_t line_start = 0;
        // Reads the lines of the input, not of the output, so "entry:Alice.txt" is listed with the
        // name Alice.txt. Empty input gives no round.
        while (line_start < input.size())
        {
            std::size_t line_end = input.find('\n', line_start);
            // A last line without a line end runs to the end of the input; line_start then becomes
            // size + 1 and ends the loop.
            if (line_end == std::string::npos) line_end = input.size();
            const std::string line = input.substr(line_start, line_end - line_start);
            // Searching backwards from position 0 can match only at the start of the line, so this
            // is a prefix test.
            if (line.rfind("entry:", 0) == 0)
            {
                morvantel::json entry = morvantel::json::empty_object();
                entry["name"] = line.substr(6);
                entry["original"] = line.substr(6);
                // A fixed text as long as a SHA-256 in hex; it is not computed from the entry.
                entry["sha256"] = std::string(64, 'e');
                entry["kind"] = "txt";
                entries.push_back(entry);
            }
            // Without a callback the picture lines are passed over and their IDs are not listed
            // either.
            if (line.rfind("picture:", 0) == 0 && picture)
            {
                // The picture only points into id and sha, so both must live until the callback
                // has returned.
                const std::string id = line.substr(8);
                const std::string sha = std::string(64, 'c');
                mvt_picture p{};
                // The ID doubles as the picture's bytes, so pictures with different IDs have
                // different contents.
                p.data = reinterpret_cast<const unsigned char*>(id.data());
                p.size = id.size();
                p.id = id.c_str();
                p.sha256 = sha.c_str();
                p.type = "image/png";
                p.name = "picture.png";
                mvt_buffer description{};
                // A nonzero answer hands the description over to this code, which frees it with
                // std::free; the callback must therefore allocate it with malloc or mvt_alloc. The
                // ID is listed below whatever the callback answers.
                if (picture(context, &p, &description)) std::free(description.data);
                pictures.push_back(id);
            }
            line_start = line_end + 1;
        }
        fill(output, out);
        fill(result, answer.dump());
        return 1;
    }
}

extern "C" {

MVT_API int32_t mvt_api_version(void) { return MVT_TEST_ENGINE_API_VERSION; }
MVT_API const char* mvt_build(void) { return morvantel::build_text.data(); }
MVT_API const char* mvt_variant(void) { return "baseline"; }
// The extra byte leaves room for a closing zero and keeps a request for 0 bytes from becoming
// malloc(0).
MVT_API void* mvt_alloc(uint64_t n) { return std::malloc(n + 1); }

// Resetting the fields makes a second call harmless, since free does nothing on a null pointer.
MVT_API void mvt_free(mvt_buffer* buffer)
{
    if (!buffer) return;
    std::free(buffer->data);
    buffer->data = nullptr;
    buffer->size = 0;
}

// Checks only the length of the key, never its bytes. Options may be null or empty; otherwise they
// must parse as JSON, and their values are then dropped.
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
    // With nothrow a failed allocation comes back as null, so no exception crosses the C
    // interface.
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

// Shared by both setters. The null checks stand before the parse because a string_view must not be
// built from a null pointer with a size.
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

// Picks the work by the request's "operation". The request ends at its zero byte, while data is
// measured by size. The resolve callback has no name because it is never called.
MVT_API int32_t mvt_process(mvt_engine* engine, const char* request, const void* data, uint64_t size,
                            mvt_picture_fn picture, mvt_resolve_fn, void* context, mvt_buffer* result,
                            mvt_buffer* output, mvt_buffer* error)
{
    morvantel::json parsed;
    if (!engine || !request || !morvantel::json::parse(request, parsed) || !parsed.is_object())
    {
        fill(error, "the request is not a JSON object");
        return 0;
    }
    // A missing operation becomes an empty string, matches no name and ends in the "unknown
    // operation" refusal.
    const std::string operation = parsed.member("operation").string_or("");
    if (operation == "anonymize") return anonymize(parsed, data, size, picture, context, result, output, error);
    if (operation == "anonymize_name")
    {
        std::string name(static_cast<const char*>(data), size);
        // The search goes on from the replaced spot, which ends because "Bella" holds no "A" that
        // could start a new match. In "Alice-Alice" at is first 0, then 6.
        for (std::size_t at = name.find("Alice"); at != std::string::npos; at = name.find("Alice", at))
            name.replace(at, 5, "Bella");
        fill(output, name);
        fill(result, "{\"substitutions\":[]}");
        return 1;
    }
    if (operation != "extract")
    {
        fill(error, "unknown operation: " + operation);
        return 0;
    }
    const morvantel::json archive =
        morvantel::json::parse_or_null(std::string_view(static_cast<const char*>(data), size));
    const std::string entry = parsed.member("entry").string_or("");
    const morvantel::json& member = archive.member(entry);
    // Anything but a string is refused, so member.text below is the content itself.
    if (!member.is_string())
    {
        fill(error, "extract: " + entry + " is not a member of the archive");
        return 0;
    }
    fill(output, member.text);
    // The result is the same for each entry; only the output depends on the one requested.
    fill(result, "{\"name\":\"entry\",\"kind\":\"entry\",\"report\":{}}");
    return 1;
}
}
