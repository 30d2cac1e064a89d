// The learning pass: the rule pass over a whole text of the document, whose
// findings the detector remembers for the texts detected after it.
#include "engine/detect/frame/pii_detector.h"

#include "engine/detect/frame/detector_seams.h"
#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/frame/thread_scratch.h"
#include "engine/interface/engine_buffers.h"
#include "engine/interface/entity_kind.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace dlib
{
    namespace
    {
        // Leaves each key once, in the order first asked. A pass asks the
        // same keys again and again (a name, a phrase): an open table at most
        // half full drops the repeats. The questions are only looked up one
        // by one, so their order does not matter. table is room for the
        // table, reused from call to call.
        void keep_keys_once(scan_vector<pii_detector::short_key_type>& keys,
                            std::vector<pii_detector::short_key_type>& table)
        {
            if (keys.size() < 2)
                return;
            int bits = 4;
            while ((std::size_t{1} << bits) < 2 * keys.size())
                ++bits;
            const std::size_t mask = (std::size_t{1} << bits) - 1;
            // 0 marks an empty slot; the key 0 is kept apart.
            table.assign(mask + 1, 0);
            bool zero_kept = false;
            std::size_t kept = 0;
            for (const pii_detector::short_key_type key : keys) {
                if (key == 0) {
                    if (!zero_kept)
                        keys[kept++] = key;
                    zero_kept = true;
                    continue;
                }
                std::size_t slot =
                    static_cast<std::size_t>((std::uint64_t{key} * 0x9E3779B97F4A7C15ULL) >> (64 - bits));
                while (table[slot] != 0 && table[slot] != key)
                    slot = (slot + 1) & mask;
                if (table[slot] == 0) {
                    table[slot] = key;
                    keys[kept++] = key;
                }
            }
            keys.resize(kept);
        }
    }

    namespace
    {
        // What a learning pass builds for itself and leaves at its end, lent
        // by a scratch_lease: the decoded text, the questions' keys and the
        // table that drops their repeats, the spans the pass accepts and
        // those it keeps. Room grown past what a text of max_kept_bytes needs
        // goes back when the pass ends.
        struct learning_scratch
        {
            static constexpr std::size_t max_kept_bytes = std::size_t{1} << 14;
            decoded_text decoded;
            scan_vector<pii_detector::short_key_type> keys;
            std::vector<pii_detector::short_key_type> key_table;
            std::vector<rule_span> accepted;
            std::vector<kept_span> spans;
            bool busy = false;

            void trim() noexcept
            {
                if (decoded.code_points.capacity() > max_kept_bytes)
                    decoded = decoded_text();
                if (keys.capacity() > max_kept_bytes / 4)
                    keys = {};
                if (key_table.capacity() > max_kept_bytes / 4)
                    std::vector<pii_detector::short_key_type>().swap(key_table);
                if (accepted.capacity() > max_kept_bytes / 8)
                    std::vector<rule_span>().swap(accepted);
                if (spans.capacity() > max_kept_bytes / 8)
                    std::vector<kept_span>().swap(spans);
            }
        };
    }

    namespace
    {
        // The pieces of kept scans: from their arena when they fit one, else
        // from the heap.
        bool piece_from_arena(std::size_t bytes) noexcept { return bytes <= scan_arena::largest_piece; }

        void* take_piece(scan_arena& arena, std::size_t bytes)
        {
            return piece_from_arena(bytes) ? arena.allocate(bytes) : ::operator new(bytes);
        }

        void give_back_piece(void* piece, bool from_arena) noexcept
        {
            if (from_arena)
                scan_arena::release(piece);
            else
                ::operator delete(piece);
        }

        // The keys of kept questions lie in a piece of their own.
        void give_back_keys(scan_vector<pii_detector::short_key_type>& keys) noexcept
        {
            if (!keys.empty())
                give_back_piece(keys.data(), piece_from_arena(keys.size() * sizeof(keys[0])));
            keys = {};
        }

        // A copy of keys in a piece of arena (none for no keys).
        scan_vector<pii_detector::short_key_type> keys_in(scan_arena& arena,
                                                          const scan_vector<pii_detector::short_key_type>& keys)
        {
            if (keys.empty())
                return {};
            auto* const elements =
                static_cast<pii_detector::short_key_type*>(take_piece(arena, keys.size() * sizeof(keys[0])));
            std::copy(keys.begin(), keys.end(), elements);
            return scan_vector<pii_detector::short_key_type>::borrowing(elements, keys.size());
        }

        std::size_t key_bytes(const kept_scans& scans) noexcept
        {
            return scans.questions.keys.size() * sizeof(pii_detector::short_key_type);
        }

        // Whether the spans the learning pass found for scans hold under the
        // memory as it is, marked now, whose keyed parts keys indexes.
        bool learned_spans_hold(const pii_detector& detector, const kept_scans& scans,
                                const pii_detector::memory_mark& now, const numbered_key_index& keys)
        {
            if (!scans.learned)
                return false;
            const pii_detector::memory_mark mark = scans.memory;
            return mark == now || detector.answers_as_under(mark, scans.questions, &keys);
        }

        // Decides scans for good, and gives back the questions that decided.
        void settle(kept_scans& scans, bool spans_hold) noexcept
        {
            scans.spans_hold = spans_hold;
            scans.settled = true;
            give_back_keys(scans.questions.keys);
        }

        // f on each vector of scans but the questions' keys, with its place
        // in kept_scans::counts, in the order their elements follow a kept
        // record.
        template <typename Scans, typename F>
        void each_scan_vector(Scans& scans, F&& f)
        {
            std::size_t k = 0;
            f(scans.shapes, k++);
            f(scans.dates, k++);
            f(scans.emails, k++);
            f(scans.labels, k++);
            f(scans.vocabulary, k++);
            f(scans.aliases, k++);
            f(scans.references, k++);
            f(scans.vetoes, k++);
            f(scans.recognized, k++);
            f(scans.recognized_hints, k++);
            f(scans.recognized_counts, k++);
            f(scans.spans, k++);
        }

        // The fields that text_scans and kept_scans both hold in full but
        // the questions' keys and the memory families' candidates.
        template <typename To, typename From>
        void copy_fields(To& to, const From& from) noexcept
        {
            to.vocabulary_kept = from.vocabulary_kept;
            to.vocabulary_context = from.vocabulary_context;
            to.memory_families_kept = from.memory_families_kept;
            to.recognizers_kept = from.recognizers_kept;
            to.learned = from.learned;
            to.settled = from.settled;
            to.spans_hold = from.spans_hold;
            to.detections_left = from.detections_left;
            to.context = from.context;
            to.memory = from.memory;
            to.questions.person_values_empty = from.questions.person_values_empty;
            to.questions.remembered_empty = from.questions.remembered_empty;
            to.questions.mail_words_empty = from.questions.mail_words_empty;
        }

        constexpr std::size_t aligned_to(std::size_t at, std::size_t alignment)
        {
            return (at + alignment - 1) / alignment * alignment;
        }

        // Of a vector's elements in a kept piece: their alignment, their
        // bytes, their copy at an address so aligned (its form returned),
        // and their view there.
        template <typename T>
        std::size_t kept_alignment(const scan_vector<T>&) noexcept
        {
            return alignof(T);
        }
        std::size_t kept_alignment(const candidate_vector&) noexcept { return candidate_vector::kept_alignment; }
        template <typename T>
        std::size_t kept_bytes(const scan_vector<T>& from) noexcept
        {
            return from.size() * sizeof(T);
        }
        std::size_t kept_bytes(const candidate_vector& from) noexcept { return from.kept_bytes(); }
        template <typename T>
        std::uint8_t keep_at(char* at, const scan_vector<T>& from)
        {
            std::copy(from.begin(), from.end(), reinterpret_cast<T*>(at));
            return 0;
        }
        std::uint8_t keep_at(char* at, const candidate_vector& from) noexcept { return from.keep_at(at).form(); }
        // The bytes of n elements of the vector's type kept in form.
        template <typename T>
        std::size_t kept_bytes(const scan_vector<T>&, std::uint32_t n, std::uint8_t) noexcept
        {
            return std::size_t{n} * sizeof(T);
        }
        std::size_t kept_bytes(const candidate_vector&, std::uint32_t n, std::uint8_t form) noexcept
        {
            return candidate_vector::kept_bytes(n, form);
        }
        template <typename T>
        void view_at(const char* at, std::uint32_t n, std::uint8_t, scan_vector<T>& into) noexcept
        {
            into = scan_vector<T>::borrowing(reinterpret_cast<T*>(const_cast<char*>(at)), n);
        }
        void view_at(const char* at, std::uint32_t n, std::uint8_t form, candidate_vector& into) noexcept
        {
            into = candidate_vector::viewing(at, n, form);
        }
    }

    void kept_scans_release::operator()(const kept_scans* scans) const noexcept
    {
        auto* const piece = const_cast<kept_scans*>(scans);
        give_back_keys(piece->questions.keys);
        scans->~kept_scans();
        give_back_piece(piece, from_arena);
    }

    kept_text_scans text_scans::keep_in(scan_arena& arena, scan_arena& questions_arena, text_scans&& scans,
                                        std::string_view text)
    {
        if (text.size() > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("text_scans::keep_in: text too long");
        std::size_t bytes = sizeof(kept_scans) + text.size();
        each_scan_vector(scans, [&](const auto& from, std::size_t) {
            bytes = aligned_to(bytes, kept_alignment(from)) + kept_bytes(from);
        });
        static_assert(alignof(kept_scans) <= scan_arena::piece_alignment);
        char* const piece = static_cast<char*>(take_piece(arena, bytes));
        kept_text_scans kept(new (piece) kept_scans(), kept_scans_release{piece_from_arena(bytes)});
        auto& to = const_cast<kept_scans&>(*kept);
        std::copy(text.begin(), text.end(), piece + sizeof(kept_scans));
        to.text_size = static_cast<std::uint32_t>(text.size());
        std::size_t at = sizeof(kept_scans) + text.size();
        each_scan_vector(scans, [&](const auto& from, std::size_t k) {
            at = aligned_to(at, kept_alignment(from));
            to.forms[k] = keep_at(piece + at, from);
            to.counts[k] = static_cast<std::uint32_t>(from.size());
            at += kept_bytes(from, to.counts[k], to.forms[k]);
        });
        to.questions.keys = keys_in(questions_arena, scans.questions.keys);
        copy_fields(to, scans);
        to.memory_families = std::move(scans.memory_families);
        return kept;
    }

    namespace
    {
        // Calls f(vector, k, its elements' place) for each vector of scans
        // (of whose types the kept vectors are) at its place in the piece
        // of kept.
        template <typename Scans, typename F>
        void each_kept_vector(const kept_scans& kept, Scans& scans, F&& f)
        {
            const char* const piece = reinterpret_cast<const char*>(&kept);
            std::size_t at = sizeof(kept_scans) + kept.text_size;
            each_scan_vector(scans, [&](auto& v, std::size_t k) {
                at = aligned_to(at, kept_alignment(v));
                f(v, k, piece + at);
                at += kept_bytes(v, kept.counts[k], kept.forms[k]);
            });
        }
    }

    text_scans kept_scans::view() const
    {
        text_scans scans;
        each_kept_vector(*this, scans,
                         [&](auto& into, std::size_t k, const char* at) { view_at(at, counts[k], forms[k], into); });
        scans.questions.keys = scan_vector<pii_detector::short_key_type>::borrowing(
            const_cast<pii_detector::short_key_type*>(questions.keys.data()), questions.keys.size());
        copy_fields(scans, *this);
        scans.memory_families = memory_families;
        return scans;
    }

    scan_vector<kept_span> kept_scans::spans_view() const
    {
        // Only the types of the vectors are read, to find the spans' place.
        static const text_scans types{};
        scan_vector<kept_span> spans;
        each_kept_vector(*this, types, [&](const auto&, std::size_t k, const char* at) {
            if (k == vector_count - 1)
                view_at(at, counts[k], forms[k], spans);
        });
        return spans;
    }

    void pii_detector::settle_learned_scans()
    {
        settled_memory = memory_size_mark();
        // The memory stays as it is while the texts are decided: its keys
        // are looked up in one index.
        numbered_key_index keys;
        keys.index(keys_indexed());
        for (auto& [text, kept] : learned_scans) {
            // The scans were made as a mutable object.
            auto& scans = const_cast<kept_scans&>(*kept);
            if (!scans.settled)
                settle(scans, learned_spans_hold(*this, scans, settled_memory, keys));
        }
        learned_question_storage.drop_current();
        learned_question_bytes = 0;
        question_bytes_swept = 0;
    }

    void pii_detector::settle_failed_scans()
    {
        const memory_mark now = memory_size_mark();
        const std::size_t before = learned_question_bytes;
        std::size_t held = 0;
        numbered_key_index keys;
        keys.index(keys_indexed());
        for (auto& [text, kept] : learned_scans) {
            // The scans were made as a mutable object.
            auto& scans = const_cast<kept_scans&>(*kept);
            if (scans.settled)
                continue;
            if (learned_spans_hold(*this, scans, now, keys))
                held += key_bytes(scans);
            else
                settle(scans, false);
        }
        // The keys of the texts that still hold lie among those given back:
        // once they are at most half of what was kept, they move together
        // into blocks of their own, and the old blocks go back whole.
        if (before != 0 && held <= before / 2) {
            learned_question_storage.drop_current();
            for (auto& [text, kept] : learned_scans) {
                auto& keys = const_cast<kept_scans&>(*kept).questions.keys;
                scan_vector<short_key_type> moved = keys_in(learned_question_storage, keys);
                give_back_keys(keys);
                keys = std::move(moved);
            }
            // The blocks freed lie among the detector's memory in use, where
            // the heap would keep their pages while the pass goes on.
            morvantel::give_back_free_pages();
        }
        learned_question_bytes = held;
        question_bytes_swept = held;
    }

    void pii_detector::learn_document(std::string_view text, const detect_context& context)
    {
        learning_scratch own_scratch;
        const scratch_lease<learning_scratch> use(own_scratch);
        decoded_text& decoded = use.scratch.decoded;
        decoded.assign(text, true);
        text_scans scans = scan_text(*this, text, decoded);
        // The questions' keys grow in the room of the scratch's, which they
        // give back, with any room grown, once the scans are kept.
        struct keys_lent
        {
            scan_vector<short_key_type>& keys;
            scan_vector<short_key_type>& room;
            ~keys_lent() { room = std::move(keys); }
        };
        if (scans.questions.keys.empty()) {
            scans.questions.keys = std::move(use.scratch.keys);
            scans.questions.keys.resize(0);
        }
        const keys_lent lent{scans.questions.keys, use.scratch.keys};
        std::vector<rule_span>& accepted = use.scratch.accepted;
        questions = &scans.questions;
        try {
            run_rules(text, decoded, context, scans, accepted, &scans);
        } catch (...) {
            questions = nullptr;
            throw;
        }
        questions = nullptr;
        keep_keys_once(scans.questions.keys, use.scratch.key_table);
        scans.context = context;
        const memory_mark mark = memory_size_mark();
        scans.memory = kept_memory_mark::of(mark);
        // The byte spans (those of byte_spans) go to their kept form on the
        // thread's room, with no vector of their own. A mark or spans that
        // do not all fit the kept form leave the text to be detected again.
        std::vector<kept_span>& kept_spans = use.scratch.spans;
        kept_spans.clear();
        bool spans_fit = true;
        for (const rule_span& span : accepted) {
            const detected_span bytes{decoded.offsets.at(span.begin), decoded.offsets.at(span.end), span.kind,
                                      span.score};
            spans_fit = spans_fit && kept_span::fits(bytes);
            if (spans_fit)
                kept_spans.push_back(kept_span::of(bytes));
        }
        scans.learned = kept_memory_mark::fits(mark) && spans_fit;
        // The scans view the spans in that room, which nothing uses again
        // before the scans are kept (their elements copied) or dropped.
        if (scans.learned)
            scans.spans = scan_vector<kept_span>::borrowing(kept_spans.data(), kept_spans.size());
        for (const date_candidate& date : scans.dates) {
            if (date.byte_begin >= date.byte_end || date.byte_end > text.size())
                continue;
            const auto first = std::lower_bound(decoded.offsets.begin(), decoded.offsets.end(), date.byte_begin);
            const auto last = std::lower_bound(decoded.offsets.begin(), decoded.offsets.end(), date.byte_end);
            const std::uint64_t b = static_cast<std::uint64_t>(first - decoded.offsets.begin());
            const std::uint64_t e = static_cast<std::uint64_t>(last - decoded.offsets.begin());
            if (version_dates.size() < max_version_dates &&
                is_version_or_comparison(text, decoded, b, e, date))
                version_dates.emplace(text.substr(date.byte_begin, date.byte_end - date.byte_begin));
        }
        learn_span_values(*this, text, decoded, accepted);
        // The detection pass over the same text reads the same scans.
        if (learned_scan_bytes + text.size() > max_learned_scan_bytes)
            return;
        const kept_scans* added = nullptr;
        if (learned_texts_outlive) {
            // Keyed by the caller's text: its place is taken before the
            // scans are kept, with one hash of the text.
            const auto [at, empty] = learned_scans.try_emplace(text);
            if (!empty)
                return;
            try {
                at->second = text_scans::keep_in(learned_scan_storage, learned_question_storage, std::move(scans), {});
            } catch (...) {
                learned_scans.erase(at);
                throw;
            }
            added = at->second.get();
        } else {
            if (learned_scans.count(text) != 0)
                return;
            kept_text_scans kept =
                text_scans::keep_in(learned_scan_storage, learned_question_storage, std::move(scans), text);
            added = kept.get();
            learned_scans.emplace(kept->own_text(), std::move(kept));
        }
        learned_question_bytes += key_bytes(*added);
        learned_scan_bytes += text.size();
        if (learned_question_bytes >= std::max(question_sweep_bytes, 2 * question_bytes_swept))
            settle_failed_scans();
    }
}
