// File operations through the engine's C interface, as a host drives them:
// a host that keeps the substitutions the engine returned and answers the
// resolve callback from them, and answers pictures with a fixed description.
#pragma once

#include "engine/interface/morvantel_engine.h"
#include "foundation/json.h"
#include "tests/support/engine_calls.h"

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace morvantel::testing
{
    // An engine of the C interface with imposed terms, destroyed with it.
    struct engine_with_terms
    {
        mvt_engine* engine = nullptr;
        // The key goes in as pointer and size, so it may hold zero bytes; the terms are measured
        // with strlen, so they must be a non-null, zero-terminated string.
        engine_with_terms(const std::string& key, const char* terms)
            : engine(mvt_create(key.data(), key.size(), nullptr, nullptr))
        {
            mvt_set_terms(engine, terms, std::strlen(terms), nullptr);
        }
        ~engine_with_terms() { mvt_destroy(engine); }
        // Two copies would both hand the same engine to mvt_destroy, so the owner can't be copied.
        engine_with_terms(const engine_with_terms&) = delete;
        engine_with_terms& operator=(const engine_with_terms&) = delete;
    };

    // One host carries its state from call to call: call passes the host itself as the user
    // pointer of both callbacks, and learn fills known from the result. Restoring a file therefore
    // needs the same host that anonymized it, since a new one knows no substitute.
    struct file_host
    {
        // Tags stand in the order learnt and repeats are kept, so learning the same result twice
        // lists its tags twice.
        std::map<std::string, std::vector<std::string>> known;  // substitute -> tags
        std::string description;
        int pictures_asked = 0;

        // Keeps the substitutions of a result.
        void learn(const json& result)
        {
            for (const json& s : result.member("substitutions").items())
                known[s.member("substitute").text].push_back(s.member("tag").text);
        }

        // Static, so that it fits a C function pointer; the host comes back through user. An
        // unknown substitute returns 0 and leaves the buffer untouched.
        static std::int32_t resolve(void* user, const char* substitute, std::uint64_t size, mvt_buffer* tags)
        {
            auto* host = static_cast<file_host*>(user);
            const auto found = host->known.find(std::string(substitute, size));
            if (found == host->known.end())
                return 0;
            // Each tag ends with a newline, the last one too: "A" and "B" give the four bytes
            // "A\nB\n".
            std::string lines;
            for (const std::string& tag : found->second)
                lines += tag + "\n";
            // The bytes must outlive this function, so they are copied out of the local string
            // into memory from the engine's own allocator.
            tags->data = static_cast<unsigned char*>(mvt_alloc(lines.size()));
            std::memcpy(tags->data, lines.data(), lines.size());
            tags->size = lines.size();
            return 1;
        }

        static std::int32_t picture(void* user, const mvt_picture*, mvt_buffer* description)
        {
            auto* host = static_cast<file_host*>(user);
            // Counted before the description is looked at, so pictures that the host declines to
            // describe count too.
            ++host->pictures_asked;
            if (host->description.empty())
                return 0;
            description->data = static_cast<unsigned char*>(mvt_alloc(host->description.size()));
            std::memcpy(description->data, host->description.data(), host->description.size());
            description->size = host->description.size();
            return 1;
        }

        engine_reply call(mvt_engine* engine, const json& request, const std::string& input)
        {
            mvt_buffer result{}, output{}, error{};
            engine_reply r;
            r.ok = mvt_process(engine, request.dump().c_str(), input.data(), input.size(), &file_host::picture,
                               &file_host::resolve, this, &result, &output, &error) == 1;
            // All three buffers are taken whatever mvt_process returned: take also releases them,
            // and a failed call still delivers its error text.
            r.result = json::parse_or_null(take(result));
            r.output = take(output);
            r.error = take(error);
            // Learning comes after the call and only on success, so resolve answers during a call
            // from the results of earlier calls alone.
            if (r.ok)
                learn(r.result);
            return r;
        }

        engine_reply file(mvt_engine* engine, const char* operation, const std::string& name, const std::string& input,
                          bool tags = true)
        {
            json request = json::empty_object();
            request["operation"] = json(operation);
            request["name"] = json(name);
            request["tags"] = json(tags);
            return call(engine, request, input);
        }

        // Entry names the part wanted of the input called name. The request goes through call like
        // the others, so substitutions in its result are learnt as well.
        engine_reply extract(mvt_engine* engine, const std::string& name, const std::string& entry,
                             const std::string& input)
        {
            json request = json::empty_object();
            request["operation"] = json("extract");
            request["name"] = json(name);
            request["entry"] = json(entry);
            return call(engine, request, input);
        }
    };
}
