/*
 * Wraps the host's C callbacks in closures the engine can call. Each closure keeps the callback
 * and its user pointer as they are, so both must stay valid for as long as it may be called. The
 * host's answer is copied into std::string values before callback_answer frees the block, which
 * must therefore be one that std::free accepts.
 */
#include "engine/interface/engine_callbacks.h"

#include "engine/interface/engine_buffers.h"

#include <string>
#include <string_view>
#include <vector>

namespace morvantel
{
    namespace
    {
        // Releases a buffer a host callback filled, also when what follows
        // the callback throws.
        struct callback_answer
        {
            mvt_buffer buffer{nullptr, 0};
            callback_answer() = default;
            // A copy would hold the same pointer, and the two destructors would free it twice.
            callback_answer(const callback_answer&) = delete;
            callback_answer& operator=(const callback_answer&) = delete;
            ~callback_answer() { release_buffer(&buffer); }

            std::string_view bytes() const
            {
                return std::string_view(reinterpret_cast<const char*>(buffer.data), buffer.size);
            }
        };
    }

    picture_function picture_function_of(mvt_picture_fn picture, void* user)
    {
        return [picture, user](const picture_found& found) {
            // The record only borrows from found, so its pointers are good for the host during
            // this call and not after it.
            const mvt_picture record{reinterpret_cast<const unsigned char*>(found.bytes.data()),
                                     found.bytes.size(),
                                     found.identifier.c_str(),
                                     found.sha256.c_str(),
                                     found.media_type.c_str(),
                                     found.name.c_str()};
            callback_answer answer;
            const std::int32_t status = picture(user, &record, &answer.buffer);
            if (status != 1 || !answer.buffer.data)
                return std::string();
            return std::string(answer.bytes());
        };
    }

    resolver_function resolver_of_callback(mvt_resolve_fn resolve, void* user)
    {
        return [resolve, user](std::string_view substitute) {
            const std::string text(substitute);  // a NUL follows its bytes
            callback_answer answer;
            const std::int32_t status = resolve(user, text.c_str(), text.size(), &answer.buffer);
            std::vector<std::string> tags;
            if (status != 1 || !answer.buffer.data)
                return tags;
            const std::string_view lines = answer.bytes();
            std::size_t start = 0;
            // For "a\n\nb" the passes cover 0 to 1, giving "a", 2 to 2, skipped as empty, and 3 to
            // 4, giving "b"; start is then 5 and the loop ends. Order and repeated lines are kept.
            while (start < lines.size()) {
                std::size_t end = lines.find('\n', start);
                if (end == std::string_view::npos)
                    end = lines.size();
                if (end > start)
                    tags.emplace_back(lines.substr(start, end - start));
                start = end + 1;
            }
            return tags;
        };
    }
}
