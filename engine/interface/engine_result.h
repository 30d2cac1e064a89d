// The records that carry a call's results inside the engine, the functions
// the engine calls back through, and their JSON forms.
#pragma once

#include "engine/interface/engine_buffers.h"
#include "engine/interface/substitution.h"
#include "foundation/json.h"

#include <cstring>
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
    // their bytes. Most are pairs written before (a text repeats its
    // values), each then held as a reference to its first record. The block
    // then becomes the call's result text, the JSON list written over the
    // records it is made from.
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
            for_each_record([&](std::string_view substitute, std::string_view tag, bool text, bool) {
                f(substitute, tag, text);
            });
        }

        // The same with f(substitute, tag, text, repeated): repeated when the
        // pair was added before and its texts are those of that first
        // record (a pair added again may also come with repeated false).
        template <typename F>
        void for_each_record(F&& f) const
        {
            const char* const base = block_.view().data();
            std::size_t at = 0;
            for (std::size_t i = 0; i < count_; ++i) {
                const record_head head = read_head(base, at);
                const char* texts = base + head.texts;
                f(std::string_view(texts, head.substitute), std::string_view(texts + head.substitute, head.tag),
                  head.text, head.length == repeat_bytes);
                at += head.length;
            }
        }

        // before, the JSON list that write_substitutions_json gives for the
        // same substitutions, then after, as one text: the block of this
        // list, which is left empty.
        engine_bytes take_as_json(std::string_view before, std::string_view after);

    private:
        // Each record: its head (the two lengths, the flag in the top bit of
        // the second), the substitute, the tag, then its length in all, by
        // which the list is read from the end. A pair met before is a record
        // of repeat_bytes: the offset of its first record with repeat_bit
        // set, where a head has the substitute's length, then repeat_bytes
        // as its length in all.
        static constexpr std::size_t head_bytes = 8;
        static constexpr std::size_t tail_bytes = 4;
        static constexpr std::size_t repeat_bytes = 8;
        static constexpr std::uint32_t repeat_bit = 0x80000000u;
        // The pairs whose first records are remembered for their repeats, at
        // most: a table of twice as many offsets, 1 MiB.
        static constexpr std::size_t max_remembered = std::size_t{1} << 16;

        // The record at offset at of the block at base, its texts those of
        // the first record of its pair: where they lie, their lengths, the
        // flag, and the record's own length.
        struct record_head
        {
            std::size_t texts = 0;
            std::uint32_t substitute = 0;
            std::uint32_t tag = 0;
            bool text = false;
            std::size_t length = 0;
        };
        static record_head read_head(const char* base, std::size_t at) noexcept
        {
            std::uint32_t words[2];
            std::memcpy(words, base + at, sizeof words);
            std::size_t length = repeat_bytes;
            if ((words[0] & repeat_bit) != 0) {
                at = words[0] & ~repeat_bit;
                std::memcpy(words, base + at, sizeof words);
            } else {
                length = head_bytes + words[0] + (words[1] & 0x7FFFFFFFu) + tail_bytes;
            }
            return {at + head_bytes, words[0], words[1] & 0x7FFFFFFFu, (words[1] & 0x80000000u) != 0, length};
        }

        // The offset of the first record of the pair, or npos.
        std::size_t first_record(std::string_view substitute, std::string_view tag, bool text,
                                 std::uint32_t hash) const noexcept;
        // Remembers the record at offset at, of a pair not remembered yet.
        void remember(std::size_t at, std::uint32_t hash);

        engine_bytes block_;
        std::size_t count_ = 0;
        // An open table of remembered pairs, at most half full: each slot
        // the pair's hash in its top half, its first record's offset plus
        // one below (0 for an empty slot).
        std::vector<std::uint64_t> slots_;
        std::size_t remembered_ = 0;
    };

    // "name", "kind", "report", "pictures", "substitutions" and, for
    // archives, "entries".
    json engine_result_to_json(const engine_result& result);

    // The elements of a request's "substitutions" member that hold both
    // texts, each with text = true; anything but an array gives none.
    std::vector<substitution> parse_substitutions(const json& member);
}
