// The paragraph rewrite of the Office driver: the values of a paragraph's
// text found as one text, each given its replacement (a tag or substitute
// when protecting, the original when restoring), and the new text spread
// back over the runs the text came from.
#include "engine/formats/office/ooxml_anonymizer.h"

#include "engine/detect/frame/pii_detector.h"
#include "engine/formats/markup/markup_anonymizer.h"
#include "engine/formats/text/document_spans.h"
#include "engine/interface/document_report.h"
#include "engine/interface/text_runs.h"
#include "engine/pseudonymize/pseudonymizer.h"
#include "engine/pseudonymize/tag_builder.h"
#include "engine/pseudonymize/tag_finder.h"

#include <algorithm>

namespace dlib
{
    namespace
    {
        using paragraph_replacement = markup_replacement;

        bool overlaps(std::uint64_t b1, std::uint64_t e1, std::uint64_t b2, std::uint64_t e2) noexcept
        {
            // The ranges are half open, so ones that merely touch, such as [0,4) and [4,8), do not
            // overlap.
            return b1 < e2 && b2 < e1;
        }

        void sort_by_begin(std::vector<paragraph_replacement>& replacements)
        {
            // Stable, so that replacements with the same begin keep the order in which they were
            // added.
            std::stable_sort(replacements.begin(), replacements.end(),
                             [](const paragraph_replacement& a, const paragraph_replacement& b) {
                                 return a.begin < b.begin;
                             });
        }

        // [begin, end) without its leading and trailing blanks; false when
        // nothing is left.
        bool trim_blanks(std::string_view text, std::uint64_t& begin, std::uint64_t& end) noexcept
        {
            // Only the blank character is cut; tabs and line breaks stay. The caller's offsets are
            // moved even when the result is false.
            while (begin < end && text[begin] == ' ')
                ++begin;
            while (end > begin && text[end - 1] == ' ')
                --end;
            return begin < end;
        }

        // True when at least one run has a piece outside the removed ranges. Besides sparing
        // needless detection, this guarantees spread_replacements a run that can carry new text.
        bool examined(const ooxml_part& part, const ooxml_paragraph& paragraph)
        {
            return std::any_of(paragraph.runs.begin(), paragraph.runs.end(), [&](const ooxml_run& run) {
                if (run.piece < 0)
                    return false;
                const ooxml_text_piece& piece = part.pieces[static_cast<std::size_t>(run.piece)];
                return !inside_removed_range(part, piece.begin, piece.end);
            });
        }

        // The replacements written over the runs: text outside them copied,
        // each replacement's text put into the first run with a piece from
        // where it is met (or the nearest one before).
        void spread_replacements(ooxml_part& part, const ooxml_paragraph& paragraph,
                                 const std::vector<paragraph_replacement>& replacements)
        {
            const std::vector<ooxml_run>& runs = paragraph.runs;
            const std::string_view text = paragraph.text;
            // The new text of each run is built up here and applied only at the end, because a
            // replacement may go to a run other than the one being walked.
            std::vector<std::string> fresh(runs.size());
            std::vector<bool> changed(runs.size(), false);
            std::vector<bool> used(replacements.size(), false);
            // Searching forward first puts the replacement ahead of the later run's own text,
            // which is appended when the walk gets there. The backward search appends after text
            // that is already complete. Both keep the reading order.
            const auto carrier_from = [&](std::size_t r) -> std::size_t {
                for (std::size_t k = r; k < runs.size(); ++k)
                    if (runs[k].piece >= 0)
                        return k;
                for (std::size_t k = r; k-- > 0;)
                    if (runs[k].piece >= 0)
                        return k;
                return r;
            };
            // Shared by all runs and never moved back, which is why the replacements must arrive
            // sorted by begin.
            std::size_t next = 0;
            for (std::size_t r = 0; r < runs.size(); ++r) {
                std::uint64_t pos = runs[r].begin;
                const std::uint64_t run_end = runs[r].end;
                while (pos < run_end) {
                    // A replacement reaching past the end of a run is not skipped, so the next run
                    // still sees it and drops its own share of the covered text.
                    while (next < replacements.size() && replacements[next].end <= pos)
                        ++next;
                    if (next == replacements.size()) {
                        fresh[r].append(text.substr(pos, run_end - pos));
                        break;
                    }
                    const paragraph_replacement& rep = replacements[next];
                    // Untouched text before the replacement is copied, at most to the end of this
                    // run.
                    if (rep.begin > pos) {
                        const std::uint64_t stop = std::min(rep.begin, run_end);
                        fresh[r].append(text.substr(pos, stop - pos));
                        pos = stop;
                        continue;
                    }
                    changed[r] = true;
                    // A replacement over several runs is written once. With runs "Anna " [0,5) and
                    // "Berg" [5,9) and a replacement [0,9), the first run receives the whole new
                    // text and the second becomes empty.
                    if (!used[next]) {
                        const std::size_t carrier = carrier_from(r);
                        fresh[carrier] += rep.text;
                        // The carrier may lie outside the replaced range, yet it has to be written
                        // back because it now holds extra text.
                        changed[carrier] = true;
                        used[next] = true;
                    }
                    pos = std::min(rep.end, run_end);
                }
            }
            for (std::size_t r = 0; r < runs.size(); ++r) {
                // Runs that no replacement touched keep their source exactly as it was.
                if (!changed[r])
                    continue;
                const ooxml_run& run = runs[r];
                if (run.piece >= 0) {
                    ooxml_text_piece& piece = part.pieces[static_cast<std::size_t>(run.piece)];
                    piece.changed = true;
                    piece.replacement = fresh[r];
                } else if (run.source_begin != ooxml_no_offset &&
                           fresh[r] != text.substr(run.begin, run.end - run.begin)) {
                    // A run without a piece has nowhere to store new text, so its source range is
                    // replaced by nothing once a replacement has covered some of it. Runs without
                    // a source offset have nothing to edit.
                    add_edit(part, run.source_begin, run.source_end, std::string());
                }
            }
        }
    }

    std::string ooxml_anonymizer::replacement_of(std::int32_t kind, std::string_view value)
    {
        // The leading qualifier is needed: inside the class the bare name would find this member
        // instead of the free function.
        return ::replacement_of(job, static_cast<entity_kind>(kind), value, report);
    }

    std::vector<detected_span> ooxml_anonymizer::filter_spans(std::string_view text,
                                                              const std::vector<detected_span>& spans) const
    {
        return ::filter_spans(job, text, spans);
    }

    void ooxml_anonymizer::rewrite_paragraph(ooxml_part& part, const ooxml_paragraph& paragraph)
    {
        if (paragraph.text.empty() || !examined(part, paragraph))
            return;
        // Counted after the early return, so empty and unexamined paragraphs do not show up in the
        // report.
        ++report.text_runs;
        const std::string_view text = paragraph.text;
        // With property substitutes in use, the property parts take branches of their own in both
        // directions below.
        const bool property_part =
            property_substitutes && (part.family == "core" || part.family == "app" || part.family == "custom");
        const detect_context context{paragraph.value_kind, paragraph.label_kind};
        std::vector<paragraph_replacement> replacements;

        if (!restoring && !property_part) {
            for (const detected_span& span : filter_spans(text, job.detector->find_spans(text, context))) {
                // Spans that are empty or reach past the text are dropped before they are used as
                // offsets.
                if (span.begin >= span.end || span.end > text.size() || !is_replaced_kind(job, span.kind))
                    continue;
                // Counted once per detected value, even when the cuts below split it into several
                // replacements.
                report.count(span.kind);
                // Cut where a link, field or revision begins or ends inside
                // the value: each side gets its own replacement.
                std::uint64_t from = span.begin;
                std::vector<std::uint64_t> cuts;
                for (const std::uint64_t b : paragraph.boundaries)
                    if (b > span.begin && b < span.end)
                        cuts.push_back(b);
                // The span's end closes the last piece. A span [4,14) with a boundary at 9 gives
                // the cuts 9 and 14 and so the pieces [4,9) and [9,14). The boundaries must be
                // ascending, as each piece starts where the one before ended.
                cuts.push_back(span.end);
                for (const std::uint64_t to : cuts) {
                    std::uint64_t b = from, e = to;
                    // Advanced before the blank test, so a piece made only of blanks is passed
                    // over without shifting the next one.
                    from = to;
                    if (!trim_blanks(text, b, e))
                        continue;
                    replacements.push_back({b, e, replacement_of(span.kind, text.substr(b, e - b))});
                }
            }
        } else if (!restoring) {
            // Substitutes already present in the text are located first, so that a detected value
            // overlapping one is not substituted a second time.
            const std::vector<tag_match> known = find_restorations(job.pseudonymizer, text, document_resolver);
            for (const detected_span& span : job.detector->find_spans(text, context)) {
                if (span.begin >= span.end || span.end > text.size() || !is_replaced_kind(job, span.kind))
                    continue;
                const bool over_known = std::any_of(known.begin(), known.end(), [&](const tag_match& m) {
                    return overlaps(span.begin, span.end, m.begin, m.end);
                });
                std::uint64_t b = span.begin, e = span.end;
                if (over_known || !trim_blanks(text, b, e))
                    continue;
                report.count(span.kind);
                try {
                    std::string tag;
                    std::string substitute = substitute_of(job.pseudonymizer, span.kind, text.substr(b, e - b), &tag);
                    // The report takes a copy of the substitute before the next statement moves it
                    // away.
                    report.substitutions.push_back({substitute, std::move(tag), false});
                    replacements.push_back({b, e, std::move(substitute)});
                } catch (const unencodable_value_error&) {
                    // No replacement was added, so the value stays in the text and the report says
                    // so through the note.
                    report.add_note(unencodable_value_note);
                }
            }
        } else if (!property_part) {
            // Placeholders removed, tags and the call's known substitutes
            // restored, as in any other text of a document.
            replacements = markup_run_replacements(job, text, report, true);
        } else {
            restore_counts counts;
            std::vector<tag_match> tags;
            find_marked_regions(job.pseudonymizer, text, tag_open, tag_close, false, &counts, tags);
            // Tag values are moved out of the matches, which are not used again.
            for (tag_match& tag : tags)
                replacements.push_back({tag.begin, tag.end, std::move(tag.value)});
            report.tags_restored += counts.restored;
            report.tags_rejected += counts.rejected;
            sort_by_begin(replacements);
            restore_counts recognised;
            // Tags come first and win: a recognised substitute is taken only where it overlaps no
            // replacement gathered so far, including those added by this loop.
            for (tag_match& found : find_restorations(job.pseudonymizer, text, document_resolver, &recognised)) {
                const bool over_earlier = std::any_of(replacements.begin(), replacements.end(), [&](const auto& r) {
                    return overlaps(found.begin, found.end, r.begin, r.end);
                });
                if (!over_earlier)
                    replacements.push_back({found.begin, found.end, std::move(found.value)});
            }
            report.substitutes_restored += recognised.restored;
        }

        if (!replacements.empty()) {
            // The branches above may append out of order, and spread_replacements relies on
            // ascending begins.
            sort_by_begin(replacements);
            spread_replacements(part, paragraph, replacements);
        }
    }
}
