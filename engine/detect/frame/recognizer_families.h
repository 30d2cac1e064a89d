// The recognizer families of the main rule pass, in the order the pass calls
// them, with one signature: each reads the pass's view of the text and
// appends candidates through pii_detector::add_candidate. A family returns
// at once when its kinds are not enabled and never removes or shortens a
// candidate of another family. Each family is defined in its own source.
#pragma once

#include "engine/detect/frame/cue_windows.h"
#include "engine/detect/frame/kept_candidates.h"
#include "engine/detect/frame/model_span.h"
#include "engine/detect/frame/pii_detector.h"
#include "engine/detect/frame/word_tokens.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dlib
{
    class first_word_finder;
    namespace contact_scan
    {
        struct text_marks;
    }

    // What the rule pass hands every family for one text.
    struct rule_pass_text
    {
        std::string_view utf8;
        const decoded_text& decoded;
        const std::vector<word_token>& words;
        const detect_context& context;
        // Tags of the text and addresses that carry no personal value; only
        // find_urls appends to it (the pass sorts it afterwards).
        std::vector<code_point_range>& protected_ranges;
        // Folded cue windows of this text, shared by the families; null
        // for a pass view made without them (cue_before then folds anew).
        cue_windows* cues = nullptr;
        // The rule pass's lookup of the first word at or after a position,
        // which its final passes share; null before them and for a pass
        // view made without it (each lookup is then a binary search).
        first_word_finder* first_words = nullptr;
        // The marks of the text (contact_scan::mark_text), which the
        // families that jump from mark to mark read; null for a pass view
        // made without them.
        const contact_scan::text_marks* marks = nullptr;
    };

    // has_cue_before over the pass's shared cue windows.
    inline bool cue_before(const rule_pass_text& pass, std::size_t index, cue_list cues, std::size_t window)
    {
        return pass.cues != nullptr ? pass.cues->has_cue_before(index, cues, window)
                                    : has_cue_before(pass.decoded, index, cues, window);
    }

    using recognizer_family = void (*)(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);

    // Identifiers and contact values.
    void find_emails(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    void find_urls(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    void find_listed_urls(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    void find_ip_addresses(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    void find_mac_addresses(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    void find_ibans(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    void find_french_numbers(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    void find_plate_shapes(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    void find_path_user_names(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    void find_coordinates(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    void find_identifiers(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    void find_tax_codes(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    void find_phone_numbers(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    void find_handles(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    void find_french_plates(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    void find_vehicle_plates(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);

    // Labelled fields ("label: value"; the pass flags their candidates
    // known_kind) and tables written in plain text.
    void scan_labelled_fields(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    void scan_text_tables(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);

    // Vocabularies.
    void find_nationality_and_gender(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    void find_street_addresses(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    void find_cities(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    void find_postal_localities(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    void find_organisation_names(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    void find_known_organisations(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    void find_public_bodies(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    void find_uk_public_bodies(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    // The four families above in their order, each word hashed once for
    // their first tests: the pass runs this one.
    void find_organisations(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    void find_person_names(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    void find_aliases(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    void find_remembered_values(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);

    // Reference numbers and user names.
    void find_reference_codes(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    void find_professional_registrations(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    // The two above in one walk over the words, their candidates in the
    // same order.
    void find_reference_codes_and_registrations(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    void find_dated_references(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);
    void find_usernames(const pii_detector&, const rule_pass_text&, std::vector<rule_span>&);

    // The candidates that a value of a known kind yields (TITLE, GENDER,
    // NATIONALITY or a kind announced by a label), over [begin, end).
    void find_value_of_kind(const pii_detector&, const rule_pass_text&, std::uint64_t begin, std::uint64_t end,
                            std::int32_t kind, std::vector<rule_span>&);

    // The date candidates of the text with the detector's date order, as the
    // date step of the pass reads them.
    struct date_candidate
    {
        std::uint64_t byte_begin = 0;
        std::uint64_t byte_end = 0;
        std::int32_t year = 0;
        std::int32_t month = 0;  // 0 when absent
        std::int32_t day = 0;    // 0 when absent
        // Of the date layout: 0 day first, 1 month first, 2 year first (all
        // numeric), 3 to 7 the written forms; separator 0 '/', 1 '-', 2 other.
        std::int32_t form = 0;
        std::int32_t separator = 0;
        bool short_year = false;
    };
    // digit_marks as ::find_date_candidates takes them, or null.
    std::vector<date_candidate> find_date_candidates(const decoded_text& decoded, bool month_first,
                                                     const std::vector<std::uint64_t>* digit_marks = nullptr);

    // What the rule pass finds in a text from its code points and the
    // detector's options alone, whatever the document has taught: the
    // candidates of the shape families (find_ip_addresses to
    // find_vehicle_plates, which read no words, cues or protected ranges),
    // in the pass's order, and the date candidates.
    //
    // A text the learning pass read also keeps what the whole rule pass
    // found in it (in byte offsets), with the context and the memory mark of
    // that pass, and the candidates of the families that read nothing but
    // the text, its words and cues and the detector's options: find_emails;
    // scan_labelled_fields and scan_text_tables; find_nationality_and_gender
    // to find_organisations, and find_aliases; find_reference_codes to
    // find_usernames. Those families must not read the per-document memory,
    // the protected ranges (find_urls adds to them by the memory) or the
    // other families' candidates; a family that comes to read them leaves
    // this list.
    //
    // A span of the learning pass as its kept scans hold it, in 16 bytes:
    // the byte offset, the length and the kind packed in one word, and the
    // score as it is. A span that does not fit (a text past 4 GiB, a value
    // of 16 MiB or more, a kind past 255) is not kept.
    struct kept_span
    {
        std::uint32_t begin = 0;
        std::uint32_t length_and_kind = 0;  // length << 8 | kind
        double score = 0.0;

        static bool fits(const detected_span& span) noexcept
        {
            return span.begin <= span.end && span.end <= std::numeric_limits<std::uint32_t>::max() &&
                   span.end - span.begin < (std::uint64_t{1} << 24) && span.kind >= 0 && span.kind < 256;
        }
        // For a span that fits.
        static kept_span of(const detected_span& span) noexcept
        {
            return {static_cast<std::uint32_t>(span.begin),
                    static_cast<std::uint32_t>((span.end - span.begin) << 8 | static_cast<std::uint64_t>(span.kind)),
                    span.score};
        }
        detected_span span() const noexcept
        {
            return {begin, std::uint64_t{begin} + (length_and_kind >> 8),
                    static_cast<std::int32_t>(length_and_kind & 0xFF), score};
        }
    };

    // A recognizer's settled span as kept scans hold it, in 24 bytes: the
    // code points in 32 bits each, the kind in 16. A span that does not
    // fit is not kept.
    struct kept_model_span
    {
        double score = 0.0;
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
        std::int32_t pieces = 1;
        std::int16_t kind = 0;
        text_vetoes vetoes;

        static bool fits(const model_span& span) noexcept
        {
            constexpr std::uint64_t top = std::numeric_limits<std::uint32_t>::max();
            return span.begin <= top && span.end <= top && span.kind >= std::numeric_limits<std::int16_t>::min() &&
                   span.kind <= std::numeric_limits<std::int16_t>::max();
        }
        // For a span that fits.
        static kept_model_span of(const model_span& span) noexcept
        {
            return {span.score, static_cast<std::uint32_t>(span.begin), static_cast<std::uint32_t>(span.end),
                    span.pieces, static_cast<std::int16_t>(span.kind), span.vetoes};
        }
        model_span span() const noexcept { return {begin, end, kind, score, pieces, vetoes}; }
    };

    // A weak hint as kept scans hold it: code points in 32 bits each.
    struct kept_range
    {
        std::uint32_t begin = 0;
        std::uint32_t end = 0;

        static bool fits(const code_point_range& range) noexcept
        {
            return range.begin <= range.end && range.end <= std::numeric_limits<std::uint32_t>::max();
        }
    };

    // What the candidate vetoes of the rule pass settled from the text alone
    // (text_veto) of a candidate, a PERSON or LOCATION candidate inside a
    // code-like token among the rejected, and the start of an accepted ORG
    // candidate (trim_organisation_start), as kept scans hold them: code
    // points in 32 bits each. A candidate that does not fit is not kept.
    struct kept_veto
    {
        std::uint32_t begin = 0;
        std::uint32_t end = 0;
        std::uint32_t start = 0;
        std::int32_t kind = 0;
        std::uint8_t settled = 0;  // a text_veto

        // For a candidate with begin <= end.
        static bool fits(const rule_span& span) noexcept
        {
            return span.end <= std::numeric_limits<std::uint32_t>::max();
        }
    };

    // The memory mark of a learning pass as kept scans hold it: each size in
    // 32 bits. A mark that does not fit leaves the text not learned. It
    // reads as the mark it keeps.
    struct kept_memory_mark
    {
        std::uint32_t sizes[std::size(pii_detector::memory_mark{}.sizes)] = {};

        static bool fits(const pii_detector::memory_mark& mark) noexcept
        {
            return std::all_of(std::begin(mark.sizes), std::end(mark.sizes), [](std::size_t size) {
                return size <= std::numeric_limits<std::uint32_t>::max();
            });
        }
        // For a mark that fits.
        static kept_memory_mark of(const pii_detector::memory_mark& mark) noexcept
        {
            kept_memory_mark kept;
            std::copy(std::begin(mark.sizes), std::end(mark.sizes), kept.sizes);
            return kept;
        }
        operator pii_detector::memory_mark() const noexcept
        {
            pii_detector::memory_mark mark;
            std::copy(std::begin(sizes), std::end(sizes), mark.sizes);
            return mark;
        }
        bool operator==(const kept_memory_mark&) const = default;
    };

    // What the rule pass scans of a text, for a later pass over the same
    // text; the learning pass keeps a copy in the detector's scan_arena (see
    // keep_in and kept_scans).
    struct text_scans
    {
        candidate_vector shapes;
        scan_vector<date_candidate> dates;

        // Whether the learning pass kept what the families below found: those
        // that read the text alone (under vocabulary_context), the two
        // memory families and the recognizers.
        bool vocabulary_kept = false;
        bool memory_families_kept = false;
        bool recognizers_kept = false;
        detect_context vocabulary_context;
        candidate_vector emails;
        candidate_vector labels;  // known_kind already flagged on the labelled fields
        candidate_vector vocabulary;
        candidate_vector aliases;
        candidate_vector references;
        // The vetoes' answers to the candidates that the text alone settled,
        // kept with the families above: they read the text alone too.
        scan_vector<kept_veto> vetoes;

        // The candidates of two families that read the memory but not its
        // person values, as the learning pass found them: find_urls and
        // find_listed_urls (with the ranges they protect) and the learned
        // organisation step; null when they found nothing (a document's
        // texts are many, and most have none). The rule pass over the text
        // reads each again while the parts of the memory that family reads
        // are as they were under the learning pass.
        struct memory_family_candidates
        {
            std::vector<rule_span> urls;
            std::vector<code_point_range> url_ranges;
            std::vector<rule_span> organisations;
        };
        std::shared_ptr<const memory_family_candidates> memory_families;

        // The attached recognizers' answers as the learning pass settled
        // them (settle_model_spans), one recognizer after the other; two
        // counts each in recognized_counts, its settled spans and its weak
        // hints. A recognizer reads the text alone, so a later pass with
        // the families kept takes them from here, rather than from the
        // cache, which a long document empties before its detection pass.
        // Not kept when one of them does not fit.
        scan_vector<kept_model_span> recognized;
        scan_vector<kept_range> recognized_hints;
        scan_vector<std::uint32_t> recognized_counts;

        bool learned = false;
        // Set by settle_learned_scans, which gives back the questions.
        bool settled = false;
        bool spans_hold = false;
        // The detections of the text still to come, for a caller that frees
        // the scans after the last one (the text road counts them).
        std::uint32_t detections_left = 0;
        detect_context context;
        kept_memory_mark memory;
        pii_detector::memory_questions questions;
        scan_vector<kept_span> spans;  // when learned

        // These scans copied into one piece of arena (of the heap when
        // larger than a piece may be; see kept_scans), a copy of text with
        // them when it is not empty. The keys take a piece of
        // questions_arena of their own. memory_families is taken over as it
        // is.
        static kept_text_scans keep_in(scan_arena& arena, scan_arena& questions_arena, text_scans&& scans,
                                       std::string_view text = {});
    };

    // Scans as the learning pass keeps them, in one piece: this record, the
    // text when given, then each vector's elements at its exact size but
    // the questions' keys, in the order text_scans declares them (the
    // candidates in their kept form, see candidate_vector). A document has
    // many texts, so the record holds each vector's count and form rather
    // than the vector, and in full only what the passes read or set
    // between them; view gives back the scans it keeps.
    struct kept_scans
    {
        static constexpr std::size_t vector_count = 12;

        std::shared_ptr<const text_scans::memory_family_candidates> memory_families;
        pii_detector::memory_questions questions;
        detect_context vocabulary_context;
        detect_context context;
        kept_memory_mark memory;
        std::uint32_t detections_left = 0;
        std::uint32_t text_size = 0;
        std::uint32_t counts[vector_count] = {};
        // Of each candidate vector: candidate_vector::form.
        std::uint8_t forms[vector_count] = {};
        bool vocabulary_kept = false;
        bool memory_families_kept = false;
        bool recognizers_kept = false;
        bool learned = false;
        bool settled = false;
        bool spans_hold = false;

        // The learned text, when its caller's may not outlive the detector.
        std::string_view own_text() const noexcept
        {
            return {reinterpret_cast<const char*>(this) + sizeof(kept_scans), text_size};
        }
        std::size_t span_count() const noexcept { return counts[vector_count - 1]; }
        // The scans kept, their vectors viewing this piece and their keys
        // those of questions.
        text_scans view() const;
        // The spans of view(), without the rest of it.
        scan_vector<kept_span> spans_view() const;
    };
    text_scans scan_text(const pii_detector& detector, std::string_view text, const decoded_text& decoded);

    // True when the date candidate over the code points [begin, end) is a
    // version number or a comparison threshold rather than a personal date
    // ("version 1.2.10", ">= 12.05.18", "Firefox | 1.2.10"). Only dotted
    // digit dates with a two-digit year are examined. depth counts the
    // earlier members of a series already followed; callers pass 0.
    bool is_version_or_comparison(std::string_view utf8, const decoded_text& decoded, std::uint64_t begin,
                                  std::uint64_t end, const date_candidate& candidate, int depth = 0);

    // The bytes of the longest run of letters, ASCII digits and "-" that ends
    // at the code point position, unchanged; start receives its first code
    // point (position itself for an empty run).
    std::string_view token_before(const decoded_text& decoded, std::string_view utf8, std::size_t position,
                                  std::size_t& start);
}
