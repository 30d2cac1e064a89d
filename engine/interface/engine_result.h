// The records that carry a call's results inside the engine, the functions
// the engine calls back through, and their JSON forms.
#pragma once

#include "engine/interface/engine_buffers.h"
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

    // The substitutes one call wrote, in the order written, held in one
    // block as their texts one after the other: a text may get hundreds of
    // thousands, which as substitution elements would take several times
    // their bytes. The block then becomes the call's result text, the JSON
    // list written over the records it is made from.
    class substitution_records
    {
    public:
        // Texts of up to max_text_bytes bytes; longer ones raise
        // std::length_error.
        static constexpr std::size_t max_text_bytes = (std::size_t{1} << 31) - 1;

        void add(std::string_view substitute, std::string_view tag, bool text);
        std::size_t size() const noexcept { return count_; }
        bool empty() const noexcept { return count_ == 0; }

        // Calls f(substitute, tag, text) for each, in the order added; the
        // texts are views into this list.
        template <typename F>
        void for_each(F&& f) const
        {
            const char* at = block_.view().data();
            for (std::size_t i = 0; i < count_; ++i) {
                const record_head head = read_head(at);
                const char* texts = at + head_bytes;
                f(std::string_view(texts, head.substitute), std::string_view(texts + head.substitute, head.tag),
                  head.text);
                at = texts + head.substitute + head.tag + tail_bytes;
            }
        }

        // before, the JSON list that write_substitutions_json gives for the
        // same substitutions, then after, as one text: the block of this
        // list, which is left empty.
        engine_bytes take_as_json(std::string_view before, std::string_view after);

    private:
        // Each record: its head (the two lengths, the flag in the top bit of
        // the second), the substitute, the tag, then its length in all, by
        // which the list is read from the end.
        struct record_head
        {
            std::uint32_t substitute = 0;
            std::uint32_t tag = 0;
            bool text = false;
        };
        static constexpr std::size_t head_bytes = 8;
        static constexpr std::size_t tail_bytes = 4;
        static record_head read_head(const char* at) noexcept;

        engine_bytes block_;
        std::size_t count_ = 0;
    };

    // "name", "kind", "report", "pictures", "substitutions" and, for
    // archives, "entries".
    json engine_result_to_json(const engine_result& result);

    // The elements of a request's "substitutions" member that hold both
    // texts, each with text = true; anything but an array gives none.
    std::vector<substitution> parse_substitutions(const json& member);
}
