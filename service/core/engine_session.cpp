/*
 * Wraps the C interface of the engine so that the service deals in strings, JSON and function
 * objects. A process call puts pointers to the caller's functions and to the library in a context
 * on its own stack; the engine passes that context back to the two callbacks, which answer in
 * memory from the engine's allocator. Buffers the engine fills are copied into strings first and
 * then released with mvt_free. The shared pointer keeps the library object, and with it the bound
 * functions, alive as long as the session.
 */
#include "service/core/engine_session.h"

#include <cstring>

namespace morvantel
{
    namespace
    {
        std::string buffer_text(const mvt_buffer& buffer)
        {
            // The size decides the length, not a terminator, so output bytes that contain zeros
            // are copied whole.
            if (!buffer.data || buffer.size == 0) return {};
            return std::string(reinterpret_cast<const char*>(buffer.data), buffer.size);
        }

        // Gives the text to the engine in a block of its own allocator.
        std::int32_t hand_over(const engine_library* library, std::string_view text, mvt_buffer* out)
        {
            if (!library || !library->mvt_alloc) return 0;
            auto* data = static_cast<unsigned char*>(library->mvt_alloc(text.size()));
            if (!data) return 0;
            std::memcpy(data, text.data(), text.size());
            data[text.size()] = 0;
            // The buffer is filled in only once the allocation has succeeded, so an answer of 0
            // leaves it empty, as the callback set it.
            out->data = data;
            out->size = text.size();
            return 1;
        }

        // Constructing a std::string from a null pointer is undefined, and the text fields of a
        // picture are not assumed to be set.
        const char* or_empty(const char* text) { return text ? text : ""; }
    }

    extern "C" std::int32_t picture_callback(void* context, const mvt_picture* picture, mvt_buffer* out)
    {
        if (!out) return 0;
        // Emptied before anything can fail, so each answer of 0 after this comes with an empty
        // buffer.
        out->data = nullptr;
        out->size = 0;
        try
        {
            const auto* call = static_cast<const engine_call_context*>(context);
            // Tests the pointer and then the function object behind it, since calling an empty
            // std::function throws.
            if (!call || !picture || !call->picture || !*call->picture) return 0;
            picture_request request;
            if (picture->data && picture->size)
                request.bytes.assign(reinterpret_cast<const char*>(picture->data), picture->size);
            request.id = or_empty(picture->id);
            request.sha256 = or_empty(picture->sha256);
            request.type = or_empty(picture->type);
            request.name = or_empty(picture->name);
            const std::string description = (*call->picture)(request);
            if (description.empty()) return 0;
            return hand_over(call->library, description, out);
        }
        catch (...)
        {
            // An exception must not travel through the engine's C frames. The engine gets the same
            // answer as for a picture without a description.
            return 0;
        }
    }

    extern "C" std::int32_t substitute_callback(void* context, const char* value, std::uint64_t length,
                                                mvt_buffer* out)
    {
        if (!out) return 0;
        out->data = nullptr;
        out->size = 0;
        try
        {
            const auto* call = static_cast<const engine_call_context*>(context);
            if (!call || !call->substitute || !*call->substitute) return 0;
            const std::string_view asked = value ? std::string_view(value, length) : std::string_view();
            const std::vector<std::string> candidates = (*call->substitute)(asked);
            std::string joined;
            for (const std::string& candidate : candidates)
            {
                // The line break separates the candidates, so one that contains a line break would
                // read as two and is left out. The candidates A, an empty text, B with a line
                // break inside, and D are joined as A, a line break and D.
                if (candidate.empty() || candidate.find('\n') != std::string::npos) continue;
                if (!joined.empty()) joined.push_back('\n');
                joined += candidate;
            }
            if (joined.empty()) return 0;
            return hand_over(call->library, joined, out);
        }
        catch (...)
        {
            return 0;
        }
    }

    engine_session::engine_session(std::shared_ptr<engine_library> library, std::string_view key,
                                   const json& options, std::string& error)
        : library_(std::move(library))
    {
        if (!library_ || !library_->mvt_create)
        {
            error = "no engine library";
            return;
        }
        const std::string options_text = options.dump();
        mvt_buffer failure{};
        // The error text is written only when no handle came back; the failure buffer is released
        // on both outcomes.
        handle_ = library_->mvt_create(key.data(), key.size(), options_text.c_str(), &failure);
        if (!handle_)
        {
            error = buffer_text(failure);
            if (error.empty()) error = "the engine cannot start";
        }
        if (library_->mvt_free) library_->mvt_free(&failure);
    }

    engine_session::~engine_session()
    {
        // Runs before the members are destroyed, so library_ still holds the function that takes
        // the handle back.
        if (handle_ && library_ && library_->mvt_destroy) library_->mvt_destroy(handle_);
    }

    bool engine_session::process(const json& request, std::string_view input, json& result, std::string& output,
                                 const picture_function& picture, std::string& error,
                                 const substitute_function& substitute)
    {
        if (!handle_ || !library_ || !library_->mvt_process)
        {
            error = "no engine";
            return false;
        }
        // Holds addresses of the caller's functions and lives on this stack frame, so it is valid
        // only until mvt_process returns. Concurrent calls each have their own.
        engine_call_context context{&picture, &substitute, library_.get()};
        const std::string request_text = request.dump();
        mvt_buffer result_buffer{}, output_buffer{}, error_buffer{};
        // An empty function is passed as a null callback, so the engine can tell that there is
        // nobody to ask.
        const std::int32_t done = library_->mvt_process(
            handle_, request_text.c_str(), input.data(), input.size(), picture ? &picture_callback : nullptr,
            substitute ? &substitute_callback : nullptr, &context, &result_buffer, &output_buffer, &error_buffer);
        try
        {
            if (done == 1)
            {
                result = json::parse_or_null(buffer_text(result_buffer));
                output = buffer_text(output_buffer);
            }
            else
            {
                error = buffer_text(error_buffer);
                if (error.empty()) error = "the engine failed";
            }
        }
        catch (...)
        {
            // Copying or parsing can throw, for instance when memory runs out; the three buffers
            // are released here before the exception goes on to the caller.
            library_->mvt_free(&result_buffer);
            library_->mvt_free(&output_buffer);
            library_->mvt_free(&error_buffer);
            throw;
        }
        library_->mvt_free(&result_buffer);
        library_->mvt_free(&output_buffer);
        library_->mvt_free(&error_buffer);
        return done == 1;
    }

    bool engine_session::set_list(const json& list, bool columns, std::string& error)
    {
        // Both entries have the same signature, so one path serves terms and columns. A null
        // library gives a null entry, which the next test refuses.
        auto entry = library_ ? (columns ? library_->mvt_set_columns : library_->mvt_set_terms) : nullptr;
        if (!handle_ || !entry)
        {
            error = "no engine";
            return false;
        }
        const std::string text = list.dump();
        mvt_buffer failure{};
        const bool done = entry(handle_, text.data(), text.size(), &failure) == 1;
        if (!done)
        {
            error = buffer_text(failure);
            if (error.empty()) error = columns ? "the columns were refused" : "the terms were refused";
        }
        library_->mvt_free(&failure);
        return done;
    }

    bool engine_session::set_terms(const json& terms, std::string& error) { return set_list(terms, false, error); }

    bool engine_session::set_columns(const json& columns, std::string& error)
    {
        return set_list(columns, true, error);
    }

    std::string engine_session::key_fingerprint() const
    {
        // A handle exists only when the constructor found a library, so testing the handle also
        // covers library_. Any failure gives an empty text.
        if (!handle_ || !library_->mvt_key_fingerprint) return {};
        mvt_buffer out{};
        std::string text;
        if (library_->mvt_key_fingerprint(handle_, &out) == 1) text = buffer_text(out);
        library_->mvt_free(&out);
        return text;
    }

    std::string engine_session::build() const
    {
        // Needs the library but no handle, so it answers even when the engine could not be
        // created. The returned text is copied and, unlike a buffer, not released.
        if (!library_ || !library_->mvt_build) return {};
        const char* text = library_->mvt_build();
        return text ? text : "";
    }

    std::string engine_session::variant() const
    {
        if (!library_ || !library_->mvt_variant) return {};
        const char* text = library_->mvt_variant();
        return text ? text : "";
    }

    json engine_session::models() const
    {
        if (!library_ || !library_->mvt_models || !library_->mvt_free) return json();
        mvt_buffer out{};
        json value;
        // A failed call, an empty buffer and text that is not JSON all end as a null value.
        if (library_->mvt_models(&out) == 1 && out.data) value = json::parse_or_null(buffer_text(out));
        library_->mvt_free(&out);
        return value;
    }
}
