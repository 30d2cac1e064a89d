/*
 * One loop, walk_regions, reads a text from left to right, pairs a closing marker with the nearest
 * opening marker before it and hands each region that restores to a callback. Listing, counting
 * and rewriting differ only in that callback. Bodies are answered through a region_memo that lives
 * for one walk; a region that matches an entry of the written list skips that step. The rewriting
 * scan leaves out the text after the last restored region and returns where it starts, so its
 * caller must append it. A full restore runs the plain walk first and the percent walk over its
 * output.
 */
#include "engine/pseudonymize/tag_finder.h"

#include "engine/pseudonymize/crypto/secure_wipe.h"
#include "engine/pseudonymize/pseudonymizer.h"

#include <cstring>
#include <functional>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dlib
{
    namespace
    {
        // A char that is no hexadecimal digit gives -1, so a caller must test the sign before
        // using the result; 'c' and 'C' both give 12.
        int hex_digit(char c) noexcept
        {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        }

        // The marker at position i. In percent mode a "B" or "D" of the
        // marker also matches its small letter; nothing else is folded.
        bool marker_at(std::string_view text, std::size_t i, std::string_view marker, bool percent) noexcept
        {
            // A marker cut off by the end of the text is no match, and this test keeps the loop
            // below from reading past that end.
            if (i + marker.size() > text.size()) return false;
            for (std::size_t k = 0; k < marker.size(); ++k) {
                const char m = marker[k];
                const char c = text[i + k];
                if (c == m) continue;
                // Only the marker's own letter is lowered: for m == 'B' this accepts 'b', while a
                // small letter in the marker would not accept a capital in the text.
                if (percent && (m == 'B' || m == 'D') && c == m - 'A' + 'a') continue;
                return false;
            }
            return true;
        }

        std::size_t find_marker(std::string_view text, std::size_t from, std::string_view marker, bool percent) noexcept
        {
            // An empty marker has no first byte to search for, so it is found nowhere.
            if (marker.empty()) return std::string_view::npos;
            // The first byte is compared without folding, which holds for markers that begin with
            // a bracket or "%", as neither has a second case.
            for (std::size_t i = text.find(marker[0], from); i != std::string_view::npos; i = text.find(marker[0], i + 1))
                if (marker_at(text, i, marker, percent)) return i;
            return std::string_view::npos;
        }

        // The last marker that begins in [from, before), or npos.
        std::size_t find_last_marker(std::string_view text, std::size_t from, std::size_t before,
                                     std::string_view marker, bool percent) noexcept
        {
            if (marker.empty()) return std::string_view::npos;
            const char first = marker[0];
            // Each failed candidate becomes the new exclusive end, so the range shrinks by at
            // least one byte a turn. Only the marker's first byte has to lie before the limit;
            // marker_at may read on beyond it.
            for (std::size_t end = before; end > from;) {
                const void* found = memrchr(text.data() + from, first, end - from);
                if (found == nullptr) return std::string_view::npos;
                const std::size_t i = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
                if (marker_at(text, i, marker, percent)) return i;
                end = i;
            }
            return std::string_view::npos;
        }

        bool has_tag_shape(std::string_view region) noexcept
        {
            const std::size_t colon = region.find(':');
            // The "#" has to follow the first colon: "a:b#c" has the shape, "a#b:c" has not. This
            // decides only whether a failed region is counted as rejected, never whether it
            // restores.
            return colon != std::string_view::npos && region.find('#', colon + 1) != std::string_view::npos;
        }

        // True when no byte of [from, to) of text is a or b. The pieces read
        // are short (the text before a tag, a tag's body): sixteen bytes a
        // step, the last step ending at to over bytes already read, or byte
        // by byte below sixteen, where two calls that each set up a search
        // of their own cost more than the bytes.
        inline bool lacks_bytes(std::string_view text, std::size_t from, std::size_t to, char a, char b) noexcept
        {
            const char* p = text.data();
#if defined(__SSE2__)
            // from must not be past to, or this unsigned difference would wrap. At sixteen bytes
            // or more the last load, at to - 16, cannot begin before the range.
            if (to - from >= 16) {
                const __m128i va = _mm_set1_epi8(a);
                const __m128i vb = _mm_set1_epi8(b);
                const auto holds = [&](std::size_t at) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
                    return _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb))) != 0;
                };
                // With 40 bytes the loads begin at 0 and 16, the loop stops with 8 left, and the
                // closing load begins at 24, reading 24 to 31 a second time. With exactly 16 the
                // loop does not run and the closing load does it all.
                for (; to - from > 16; from += 16)
                    if (holds(from)) return false;
                return !holds(to - 16);
            }
#endif
            for (; from < to; ++from)
                if (p[from] == a || p[from] == b) return false;
            return true;
        }

        // The walk shared by the finder and the rewriter: on_restored gets
        // the begin and end of each restored region with its kind and value.
        template <typename OnRestored>
        void walk_regions(const pseudonymizer& p, std::string_view text, std::string_view open, std::string_view close,
                          bool percent, restore_counts* counts, const OnRestored& on_restored,
                          const std::vector<written_tag>* written = nullptr,
                          std::size_t most = static_cast<std::size_t>(-1))
        {
            std::size_t listed = 0;  // regions handed to on_restored
            std::size_t next_written = 0;
            constexpr std::size_t none = std::string_view::npos;
            std::size_t close_at = none;  // the last closing marker found
            std::size_t pos = 0;
            region_memo memo;
            // The plain walk over a text holding written tags reaches the
            // next one directly when is_next_written_region says so.
            const bool skip_to_written = written != nullptr && !percent && open == tag_open && close == tag_close;
            while (pos < text.size()) {
                if (skip_to_written) {
                    // Entries that begin before pos can no longer be met. next_written only moves
                    // forward, so the list is passed once in a walk, which is why it has to be
                    // sorted by begin.
                    while (next_written < written->size() && (*written)[next_written].begin() < pos)
                        ++next_written;
                    if (next_written < written->size()) {
                        const written_tag& w = (*written)[next_written];
                        if (is_next_written_region(text, pos, w)) {
                            const std::uint64_t w_end = w.end();
                            // Stays empty, as the body is not deciphered; the callback needs a
                            // string it may move from.
                            std::string value;
                            on_restored(w.begin(), w_end, w.kind(), value);
                            if (counts != nullptr) ++counts->restored;
                            // The test comes after the region was handed over, so the walk ends
                            // with most + 1 regions listed and the caller can tell "more than
                            // most" from "exactly most". With the default limit it does not stop
                            // early.
                            if (++listed > most) return;
                            // This marker lies before the new pos, so the next ordinary step sees
                            // that it cannot close a later region and searches for another.
                            close_at = w_end - close.size();
                            pos = w_end;
                            continue;
                        }
                    }
                }
                std::size_t p_open = find_marker(text, pos, open, percent);
                if (p_open == none) return;
                if (close_at == none || close_at < p_open + open.size())
                    close_at = find_marker(text, p_open + open.size(), close, percent);
                if (close_at == none) return;
                // The innermost opening marker before the closing one wins:
                // the last one before it, found from the closing marker back
                // so that a run of opening markers is read once.
                for (;;) {
                    // In "[[a[[b]]" the markers first found are at 0 and 6. The search back from 6
                    // gives 3, and as 6 is not below 3 + 2 the loop ends with the body "b".
                    const std::size_t q = find_last_marker(text, p_open + 1, close_at, open, percent);
                    if (q == none) break;
                    p_open = q;
                    // An opening marker that begins before close_at could still run over it. Then
                    // that closing marker cannot be its partner, and the search goes on with a
                    // later one.
                    if (close_at >= p_open + open.size()) break;
                    close_at = find_marker(text, p_open + open.size(), close, percent);
                    if (close_at == none) return;
                }

                const std::string_view raw = text.substr(p_open + open.size(), close_at - p_open - open.size());
                std::string decoded;
                std::string_view region = raw;
                if (percent) {
                    // region is a view into decoded, which is therefore declared outside this
                    // block and lives until the region has been answered. Offsets handed to the
                    // callback still refer to the encoded text.
                    decoded = percent_decode(raw);
                    region = decoded;
                }
                entity_kind kind = KIND_NONE;
                std::string value;
                bool known = false;
                if (written != nullptr) {
                    while (next_written < written->size() && (*written)[next_written].begin() < p_open)
                        ++next_written;
                    // Both ends must agree. A listed tag whose begin matches but whose closing
                    // marker was found elsewhere is deciphered like any other region.
                    if (next_written < written->size() && (*written)[next_written].begin() == p_open &&
                        (*written)[next_written].end() == close_at + close.size()) {
                        kind = (*written)[next_written].kind();
                        known = true;
                    }
                }
                if (known || memo.restore(p, region, kind, value)) {
                    const std::size_t end = close_at + close.size();
                    on_restored(p_open, end, kind, value);
                    if (counts != nullptr) ++counts->restored;
                    if (++listed > most) return;
                    pos = end;
                } else {
                    if (counts != nullptr && has_tag_shape(region)) ++counts->rejected;
                    // No opening marker begins between p_open and close_at, so resuming here
                    // passes over none. The text of a failed region is not changed or reported.
                    pos = close_at;
                }
            }
        }
    }

    bool is_next_written_region(std::string_view text, std::size_t pos, const written_tag& tag) noexcept
    {
        // The four byte comparisons below spell out markers of two bytes each.
        static_assert(tag_open.size() == 2 && tag_close.size() == 2);
        const std::uint64_t begin = tag.begin(), length = tag.length();
        // The order matters: begin is checked against the size before it is subtracted from it, so
        // the difference cannot wrap. The minimum length keeps the two markers from overlapping
        // and turns away a default written_tag, whose length is 0.
        if (begin < pos || begin > text.size() || length > text.size() - begin ||
            length < tag_open.size() + tag_close.size())
            return false;
        const char* at = text.data() + begin;
        const char* close = at + length - tag_close.size();
        // A single closing bracket in the body is enough to refuse: in "[[a]]]" the walk would
        // find "]]" at 3, not at 4 where a tag with the body "a]" ends. A refusal only sends the
        // caller to the ordinary search.
        return at[0] == tag_open[0] && at[1] == tag_open[1] && close[0] == tag_close[0] && close[1] == tag_close[1] &&
               lacks_bytes(text, pos, begin, tag_open[0], tag_open[0]) &&
               lacks_bytes(text, begin + tag_open.size(), begin + length - tag_close.size(), tag_open[0], tag_close[0]);
    }

    bool region_memo::restore(const pseudonymizer& p, std::string_view region, entity_kind& kind, std::string& value)
    {
        const bool is_long = region.size() > max_key_bytes;
        // The transparent hash and comparison let the view be looked up without building a string.
        // Failed answers are kept too, so a repeated region that does not restore is also asked
        // for once. On failure kind and value stay as the caller had them.
        if (const auto found = answers_.find(region); found != answers_.end()) {
            if (found->second.ok) {
                kind = found->second.kind;
                value = found->second.value;
            }
            return found->second.ok;
        }
        answer fresh;
        fresh.ok = p.restore_body(region, fresh.kind, fresh.value);
        if (fresh.ok) {
            kind = fresh.kind;
            value = fresh.value;
        }
        const bool ok = fresh.ok;
        // Short regions are limited by number alone, long ones also by their total bytes. With
        // 1,048,000 long bytes kept, a region of 576 bytes still fits the limit of 1,048,576 and
        // one of 577 does not. Past a limit answers stay correct but are worked out again each
        // time.
        if (answers_.size() < max_entries && (!is_long || long_key_bytes_ + region.size() <= max_long_key_bytes)) {
            answers_.emplace(std::string(region), std::move(fresh));
            if (is_long) long_key_bytes_ += region.size();
        } else {
            // An answer that is not kept would otherwise leave its value behind in released
            // memory, as the destructor below reaches only the kept ones.
            secure_wipe(fresh.value);
        }
        return ok;
    }

    region_memo::~region_memo()
    {
        // The strings' own destructors release their memory without overwriting it, so the values
        // are wiped while the map still owns them.
        for (auto& entry : answers_) secure_wipe(entry.second.value);
    }

    std::string percent_decode(std::string_view text)
    {
        std::string out;
        // Decoding never lengthens the text, so this one allocation is enough.
        out.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            // Both digits must lie inside the text: a trailing "%4" is copied as it stands, and so
            // is "%zz", whose digits fail the test below.
            if (text[i] == '%' && i + 2 < text.size()) {
                const int high = hex_digit(text[i + 1]);
                const int low = hex_digit(text[i + 2]);
                if (high >= 0 && low >= 0) {
                    out.push_back(static_cast<char>(high * 16 + low));
                    // The loop's own step passes the third byte. A decoded byte is not read again,
                    // so "%2541" gives "%41" and not "A".
                    i += 2;
                    continue;
                }
            }
            out.push_back(text[i]);
        }
        return out;
    }

    void find_marked_regions(const pseudonymizer& p, std::string_view text, std::string_view open,
                             std::string_view close, bool percent, restore_counts* counts,
                             std::vector<tag_match>& matches, const std::vector<written_tag>* written,
                             std::size_t most)
    {
        walk_regions(
            p, text, open, close, percent, counts,
            [&](std::size_t begin, std::size_t end, entity_kind kind, std::string& value) {
                matches.push_back({begin, end, kind, std::move(value)});
            },
            written, most);
    }

    std::size_t count_marked_regions(const pseudonymizer& p, std::string_view text, std::string_view open,
                                     std::string_view close, bool percent, const std::vector<written_tag>* written,
                                     std::size_t most)
    {
        std::size_t count = 0;
        // No counts are passed, so counting does not add to a caller's restore_counts. With most
        // at 0 the walk stops at the first region that restores, which answers whether there is
        // one at all.
        walk_regions(
            p, text, open, close, percent, nullptr,
            [&](std::size_t, std::size_t, entity_kind, std::string&) { ++count; }, written, most);
        return count;
    }

    std::size_t scan_tags_for_restore(const pseudonymizer& p, std::string_view text, std::string_view open,
                                      std::string_view close, bool percent, restore_counts* counts,
                                      std::string& out, std::vector<tag_match>* found)
    {
        std::size_t written = 0;
        // No written list is passed: its regions come with an empty value, which would delete the
        // tag here instead of restoring it.
        walk_regions(p, text, open, close, percent, counts,
                     [&](std::size_t begin, std::size_t end, entity_kind kind, std::string& value) {
                         out.append(text.substr(written, begin - written));
                         // The value has to be appended before it is moved into found below.
                         out.append(value);
                         written = end;
                         if (found != nullptr)
                             found->push_back({begin, end, kind, std::move(value)});
                     });
        // For "ab[[T]]cd", where the tag restores to "X", out gains "abX" and 7 is returned, the
        // place of "cd". When nothing restored this is 0 and the caller appends the whole text.
        return written;
    }

    std::string restore_percent_encoded_tags(const pseudonymizer& p, std::string_view text, restore_counts* counts)
    {
        if (text.find('%') == std::string_view::npos) return std::string(text);
        std::string out;
        out.reserve(text.size());
        const std::size_t rest = scan_tags_for_restore(p, text, percent_tag_open, percent_tag_close, true, counts, out);
        out.append(text.substr(rest));
        return out;
    }

    std::string restore_tags_in_text(const pseudonymizer& p, std::string_view text, restore_counts* counts,
                                     std::vector<tag_match>* found)
    {
        std::string out;
        // Only a first estimate, as values may be longer than their tags; the string grows when
        // needed.
        out.reserve(text.size());
        const std::size_t rest = scan_tags_for_restore(p, text, tag_open, tag_close, false, counts, out, found);
        out.append(text.substr(rest));
        // This walk reads the rewritten text, whose offsets no longer fit the caller's, so its
        // matches are not added to found. Its counts add to those of the first walk.
        return restore_percent_encoded_tags(p, out, counts);
    }
}
