/*
 * Collects pairs of substitute and tag as compact records and turns results into JSON. Each add()
 * appends one record to a single byte block, and a hash table of record positions lets an equal
 * pair be stored as a short reference to its first record. take_as_json() rewrites that same block
 * into JSON text from back to front and leaves the object empty for a new list. The free functions
 * build such a list from a plain vector, as a JSON value or as text, wrap a whole result, and read
 * pairs back from a JSON list.
 */
#include "engine/interface/engine_result.h"

#include <cstring>
#include <emmintrin.h>
#include <stdexcept>

namespace morvantel
{
    namespace
    {
        // True when the JSON writer writes text as it is between its quotes:
        // it holds only printable ASCII bytes besides '"' and '\\' (the
        // writer copies such bytes unchanged, and takes care of all others).
        bool written_as_it_is(std::string_view text) noexcept
        {
            const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
            const std::size_t n = text.size();
            std::size_t i = 0;
            // Whole steps of 16 bytes only, so nothing is read past the end: a text of 20 bytes
            // takes one step and leaves 4 bytes to the loop below. The load is the unaligned one
            // because a view may start at any address.
            for (; i + 16 <= n; i += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
                // Below 0x20 or from 0x80 is below 0x20 as a signed byte.
                const __m128i care = _mm_or_si128(
                    _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                    _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(0x7F)), _mm_cmplt_epi8(v, _mm_set1_epi8(0x20))));
                // One set bit is enough to refuse the text. 0x7F needs its own comparison above
                // because as a signed byte it is 127 and passes the test against 0x20.
                if (_mm_movemask_epi8(care) != 0)
                    return false;
            }
            for (; i < n; ++i)
                if (bytes[i] < 0x20 || bytes[i] >= 0x7F || bytes[i] == '"' || bytes[i] == '\\')
                    return false;
            return true;
        }

        // text appended to out as the JSON writer writes it.
        void put_json_string(std::string& out, std::string_view text)
        {
            if (written_as_it_is(text)) {
                out.push_back('"');
                out.append(text);
                out.push_back('"');
            } else {
                write_json_string(out, text);
            }
        }

        // The size of text as the JSON writer writes it; scratch is any
        // string, used for the texts it takes care of.
        std::size_t json_string_size(std::string_view text, std::string& scratch)
        {
            // The two extra bytes are the quotes. The branch uses the same test as
            // put_json_string(), so the size counted here is the size written there;
            // take_as_json() relies on both agreeing to the byte.
            if (written_as_it_is(text))
                return text.size() + 2;
            scratch.clear();
            write_json_string(scratch, text);
            return scratch.size();
        }

        // The hash of a pair by its tag, which as a rule holds the
        // substitute, and its flag: the tag's length and its first and last
        // eight bytes, where the check characters of a tag lie.
        std::uint32_t pair_hash(std::string_view tag, bool text) noexcept
        {
            // The shift frees the lowest bit for the flag: a tag of 20 bytes with the flag set
            // starts from 41. The substitute is not hashed, so pairs sharing a tag but not a
            // substitute collide and are told apart by first_record().
            std::uint64_t h = tag.size() << 1 | (text ? 1u : 0u);
            if (tag.size() >= 8) {
                // For tags of 8 to 15 bytes the two windows overlap, and at 8 they are the same
                // bytes; the different multipliers keep equal windows from simply cancelling out
                // in the xor.
                std::uint64_t first, last;
                std::memcpy(&first, tag.data(), 8);
                std::memcpy(&last, tag.data() + tag.size() - 8, 8);
                h ^= (first * 0x9E3779B97F4A7C15ULL) ^ (last * 0xC2B2AE3D27D4EB4FULL);
            } else {
                for (const char c : tag)
                    h = h * 0x100000001B3ULL ^ static_cast<unsigned char>(c);
            }
            h *= 0x9E3779B97F4A7C15ULL;
            // The upper half is kept because the high bits of a product depend on all lower bits
            // of h, while its low bits depend on the low ones only.
            return static_cast<std::uint32_t>(h >> 32);
        }

        // The fixed parts of an element: 14 and 7 bytes, a closing brace and four quotes make the
        // 26 that take_as_json() counts on. write_substitutions_json() and substitutions_to_json()
        // spell the same member names themselves, so a renamed member has to change there too.
        constexpr std::string_view first_substitute = "{\"substitute\":";
        constexpr std::string_view tag_member = ",\"tag\":";
        constexpr std::string_view text_member = ",\"text\":true}";
    }

    std::size_t substitution_records::first_record(std::string_view substitute, std::string_view tag, bool text,
                                                   std::uint32_t hash) const noexcept
    {
        // Before the first remember() there is no table, and the mask below would wrap around to
        // all ones.
        if (slots_.empty())
            return std::string_view::npos;
        const std::size_t mask = slots_.size() - 1;
        const char* const base = block_.view().data();
        // Linear probing over a table whose size is a power of two. The loop ends because
        // remember() keeps at least half of the slots empty.
        for (std::size_t k = hash & mask;; k = (k + 1) & mask) {
            const std::uint64_t slot = slots_[k];
            if (slot == 0)
                return std::string_view::npos;
            if (static_cast<std::uint32_t>(slot >> 32) != hash)
                continue;
            // The low half of a slot holds the position plus one, so that a record at position 0
            // with hash 0 still differs from an empty slot. Positions are kept, not pointers,
            // because the block may move as it grows.
            const std::size_t at = static_cast<std::uint32_t>(slot) - 1;
            const record_head head = read_head(base, at);
            const char* const texts = base + head.texts;
            if (head.text == text && head.substitute == substitute.size() && head.tag == tag.size() &&
                std::memcmp(texts, substitute.data(), substitute.size()) == 0 &&
                std::memcmp(texts + substitute.size(), tag.data(), tag.size()) == 0)
                return at;
        }
    }

    void substitution_records::remember(std::size_t at, std::uint32_t hash)
    {
        // A pair that is not remembered is still listed; its later repeats are just written in
        // full. The position must stay below repeat_bit because a repeat stores both in one word.
        if (remembered_ >= max_remembered || at >= repeat_bit)
            return;
        // Doubles before the table would be more than half full: 64 slots hold 32 pairs, and the
        // 33rd makes it 128. Rehashing needs only the slots, as each carries its whole hash.
        if (2 * (remembered_ + 1) > slots_.size()) {
            std::vector<std::uint64_t> grown(slots_.empty() ? 64 : 2 * slots_.size(), 0);
            const std::size_t mask = grown.size() - 1;
            for (const std::uint64_t slot : slots_) {
                if (slot == 0)
                    continue;
                std::size_t k = static_cast<std::uint32_t>(slot >> 32) & mask;
                while (grown[k] != 0)
                    k = (k + 1) & mask;
                grown[k] = slot;
            }
            slots_.swap(grown);
        }
        const std::size_t mask = slots_.size() - 1;
        std::size_t k = hash & mask;
        while (slots_[k] != 0)
            k = (k + 1) & mask;
        slots_[k] = std::uint64_t{hash} << 32 | (at + 1);
        ++remembered_;
    }

    void substitution_records::add(std::string_view substitute, std::string_view tag, bool text)
    {
        // Each length is tested before the sum, and the whole record must fit the 32-bit length at
        // its end. The throw comes before anything is appended, so the list stays as it was.
        if (substitute.size() > max_text_bytes || tag.size() > max_text_bytes ||
            substitute.size() + tag.size() > 0xFFFFFFFFu - head_bytes - tail_bytes)
            throw std::length_error("a substitute or tag too long to list");
        const std::uint32_t hash = pair_hash(tag, text);
        if (const std::size_t first = first_record(substitute, tag, text, hash); first != std::string_view::npos) {
            // The second word is the repeat's own length, placed where a full record has its
            // closing length, so the backward walk steps over both kinds alike.
            const std::uint32_t words[2] = {static_cast<std::uint32_t>(first) | repeat_bit,
                                            static_cast<std::uint32_t>(repeat_bytes)};
            block_.append(std::string_view(reinterpret_cast<const char*>(words), sizeof words));
            ++count_;
            return;
        }
        const std::size_t at = block_.size();
        const auto length = static_cast<std::uint32_t>(head_bytes + substitute.size() + tag.size() + tail_bytes);
        // The top bit of the tag's length word carries the flag.
        const std::uint32_t words[2] = {static_cast<std::uint32_t>(substitute.size()),
                                        static_cast<std::uint32_t>(tag.size()) | (text ? 0x80000000u : 0u)};
        char record[256];
        // A short record is put together on the stack and appended in one call. The longer road
        // below must produce the same layout: two words, substitute, tag, total length.
        if (length <= sizeof record) {
            std::memcpy(record, words, head_bytes);
            std::memcpy(record + head_bytes, substitute.data(), substitute.size());
            std::memcpy(record + head_bytes + substitute.size(), tag.data(), tag.size());
            std::memcpy(record + length - tail_bytes, &length, tail_bytes);
            block_.append(std::string_view(record, length));
        } else {
            block_.append(std::string_view(reinterpret_cast<const char*>(words), head_bytes));
            block_.append(substitute);
            block_.append(tag);
            block_.append(std::string_view(reinterpret_cast<const char*>(&length), tail_bytes));
        }
        ++count_;
        remember(at, hash);
    }

    engine_bytes substitution_records::take_as_json(std::string_view before, std::string_view after)
    {
        // The size of the list, computed first, so that the block grows once
        // to the result's size. The elements are then written from the end
        // backwards, each over records already read: an element's text is
        // longer than its record (at least 26 bytes besides its two texts,
        // against 12, and 8 for a repeat), so the place written next always
        // lies past the records still to read.
        std::string scratch;
        // Two brackets and a comma between elements. One unflagged pair "A" and "B" gives 2 + 14 +
        // 3 + 7 + 3 + 1 = 30 bytes.
        std::size_t list = 2 + (count_ > 1 ? count_ - 1 : 0);
        for_each([&](std::string_view substitute, std::string_view tag, bool text) {
            list += first_substitute.size() + json_string_size(substitute, scratch) + tag_member.size() +
                    json_string_size(tag, scratch) + (text ? text_member.size() : 1);
        });
        const std::size_t records = block_.size();
        const std::size_t count = count_;
        engine_bytes out = std::move(block_);
        block_ = engine_bytes();
        count_ = 0;
        std::vector<std::uint64_t>().swap(slots_);
        remembered_ = 0;
        const std::size_t total = before.size() + list + after.size();
        const char* const records_at = out.data();
        out.resize(total);
        // A block that could not grow where it lay was copied, and the heap
        // keeps the pages of the records left behind beside the result:
        // they go back before the result is written over its whole size.
        if (out.data() != records_at)
            give_back_free_pages();
        // Taken only after the resize, which may have moved the block.
        char* data = out.data();
        std::size_t to = total - after.size();
        if (!after.empty())
            std::memcpy(data + to, after.data(), after.size());
        data[--to] = ']';
        std::size_t from = records;
        for (std::size_t k = count; k-- > 0;) {
            // A repeat's first record lies before it, among those not read
            // yet.
            std::uint32_t length;
            // The length closing each record is what allows walking backwards without an index.
            std::memcpy(&length, data + from - tail_bytes, tail_bytes);
            from -= length;
            const record_head head = read_head(data, from);
            const char* texts = data + head.texts;
            // The element is built aside because its place may overlap the very record its texts
            // are read from.
            scratch.clear();
            if (k > 0)
                scratch.push_back(',');
            scratch.append(first_substitute);
            put_json_string(scratch, std::string_view(texts, head.substitute));
            scratch.append(tag_member);
            put_json_string(scratch, std::string_view(texts + head.substitute, head.tag));
            if (head.text)
                scratch.append(text_member);
            else
                scratch.push_back('}');
            // The order of the tests matters: with to below from, the unsigned difference would
            // wrap to a huge room.
            if (to < from || scratch.size() > to - from)
                throw std::logic_error("substitution_records::take_as_json(): the list outgrew its size");
            to -= scratch.size();
            std::memcpy(data + to, scratch.data(), scratch.size());
        }
        // Exactly the opening bracket and before must be left to fill.
        if (to != before.size() + 1)
            throw std::logic_error("substitution_records::take_as_json(): the list missed its size");
        data[before.size()] = '[';
        // Written last, since the first records lay at the front of the block until the loop had
        // read them.
        if (!before.empty())
            std::memcpy(data, before.data(), before.size());
        return out;
    }

    json substitutions_to_json(const std::vector<substitution>& substitutions)
    {
        json list = json::empty_array();
        for (const substitution& s : substitutions) {
            json item = json::empty_object();
            item["substitute"] = json(s.substitute);
            item["tag"] = json(s.tag);
            // The member is present only when true; its absence means false.
            if (s.text)
                item["text"] = json(true);
            list.push_back(std::move(item));
        }
        return list;
    }

    void write_substitutions_json(std::string& out, const std::vector<substitution>& substitutions)
    {
        out.push_back('[');
        for (std::size_t i = 0; i < substitutions.size(); ++i) {
            const substitution& s = substitutions[i];
            out.append(i == 0 ? "{\"substitute\":" : ",{\"substitute\":");
            write_json_string(out, s.substitute);
            out.append(",\"tag\":");
            write_json_string(out, s.tag);
            out.append(s.text ? ",\"text\":true}" : "}");
        }
        out.push_back(']');
    }

    json engine_result_to_json(const engine_result& result)
    {
        json out = json::empty_object();
        out["name"] = json(result.name);
        out["kind"] = json(result.kind);
        out["report"] = result.report;
        json pictures = json::empty_array();
        for (const std::string& id : result.pictures)
            pictures.push_back(json(id));
        out["pictures"] = std::move(pictures);
        out["substitutions"] = substitutions_to_json(result.substitutions);
        // Unlike "pictures" and "substitutions", which appear even when empty, "entries" is left
        // out when there are none.
        if (!result.entries.empty()) {
            json entries = json::empty_array();
            for (const result_entry& e : result.entries) {
                json item = json::empty_object();
                item["original"] = json(e.original);
                item["name"] = json(e.name);
                item["sha256"] = json(e.sha256);
                item["kind"] = json(e.kind);
                entries.push_back(std::move(item));
            }
            out["entries"] = std::move(entries);
        }
        return out;
    }

    std::vector<substitution> parse_substitutions(const json& member)
    {
        std::vector<substitution> list;
        for (const json& element : member.items()) {
            const json& substitute = element.member("substitute");
            const json& tag = element.member("tag");
            // An element whose substitute or tag is not a string, or is empty, is skipped without
            // an error. Order and duplicates are kept, and the flag is set whatever "text" the
            // element carries.
            if (substitute.is_string() && tag.is_string() && !substitute.text.empty() &&
                !tag.text.empty())
                list.push_back({substitute.text, tag.text, true});
        }
        return list;
    }
}
