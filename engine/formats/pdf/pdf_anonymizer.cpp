/*
 * Replaces personal data in a PDF with tags or substitutes, or gives the values back when
 * restoring. One walk of the input yields runs of text per page, which are grouped into units. The
 * detector first learns from the units, then each unit is processed and its findings become edits
 * addressed by page, run and offset. Information entries are handled apart, as key and value
 * pairs. The edits are either applied to the runs for a text-only document or handed to the
 * rewriter for one that keeps its layout, so the edit list must be complete before writing starts.
 */
#include "engine/formats/pdf/pdf_anonymizer.h"

#include "engine/formats/markup/markup_anonymizer.h"
#include "engine/formats/text/document_spans.h"
#include "engine/interface/document_job.h"
#include "engine/interface/document_report.h"
#include "engine/interface/text_runs.h"
#include "engine/pseudonymize/pseudonymizer.h"
#include "engine/pseudonymize/tag_builder.h"
#include "engine/pseudonymize/tag_finder.h"

#include <algorithm>
#include <optional>

namespace dlib
{
    namespace
    {
        // A replacement in unit text, as a half-open byte range. It may cross runs until
        // process_unit() cuts it into edits.
        struct unit_replacement
        {
            std::uint64_t begin = 0;
            std::uint64_t end = 0;
            std::string text;
        };

        // Ranges that only touch do not overlap: [0, 5) and [5, 8) give false, [0, 6) and [5, 8)
        // give true.
        bool overlaps(std::uint64_t b1, std::uint64_t e1, std::uint64_t b2, std::uint64_t e2)
        {
            return b1 < e2 && b2 < e1;
        }

        // False for an empty list, so without known substitutes no span is held back.
        bool overlaps_any(const std::vector<tag_match>& ranges, std::uint64_t begin, std::uint64_t end)
        {
            return std::any_of(ranges.begin(), ranges.end(),
                               [&](const tag_match& m) { return overlaps(begin, end, m.begin, m.end); });
        }

        // Narrows [begin, end) past the spaces and, when line_feeds, the line
        // feeds at both ends; false when nothing is left.
        bool trim(std::string_view text, std::uint64_t& begin, std::uint64_t& end, bool line_feeds)
        {
            // For "  Ann " followed by a line feed, [0, 7) becomes [2, 5) with line_feeds; without
            // it the end stays at 7, because the line feed stops the scan.
            const auto blank = [&](char c) { return c == ' ' || (line_feeds && c == '\n'); };
            while (begin < end && blank(text[begin])) ++begin;
            while (end > begin && blank(text[end - 1])) --end;
            return begin < end;
        }
    }

    namespace pdf_impl
    {
        // An exact, case-sensitive test. process_information() uses it to choose the entries to
        // write again and document_information_note() to leave them out of the removed parts, so
        // both must go by this one list.
        bool is_info_key_personal(std::string_view key)
        {
            return key == "Title" || key == "Author" || key == "Subject" || key == "Keywords" || key == "Creator";
        }
    }

    // Substitutes belong to anonymizing only, so the flag is false when restoring, whatever the
    // job asks for.
    pdf_anonymizer::pdf_anonymizer(document_job& j, document_report& r, bool restoring)
        : job(&j), report(&r), substitutes_flag(!restoring && j.write_substitutes), restore(restoring)
    {
    }

    bool pdf_anonymizer::has_detector() const { return job && job->detector; }

    // Works in two steps: replacements are collected in unit offsets, by restoring or by
    // detecting, then cut at the runs. The unit itself is not changed; edits are appended to
    // text_edits, which anonymize() clears for each document.
    void pdf_anonymizer::process_unit(const pdf_impl::page_text_unit& unit)
    {
        if (unit.text.empty() || !job) return;
        const std::string_view text = unit.text;
        const dlib::pseudonymizer& p = job->pseudonymizer;
        std::vector<unit_replacement> replacements;

        if (restore) {
            // Placeholders removed, then the tags outside them and the
            // call's known substitutes given back, sorted by begin.
            for (markup_replacement& r : markup_run_replacements(*job, text, *report, true))
                replacements.push_back({r.begin, r.end, std::move(r.text)});
        } else if (job->detector) {
            // Substitutes that the job's resolver already knows. Detected spans that overlap one
            // are passed over below, so that a substitute is not replaced a second time.
            const std::vector<tag_match> known = job->substitution_resolver
                                                     ? find_restorations(p, text, job->substitution_resolver)
                                                     : std::vector<tag_match>();
            // Uses the same imposed and label kinds as the learning pass in anonymize().
            std::vector<detected_span> spans = job->detector->find_spans(text, {unit.imposed_kind, unit.label_kind});
            if (substitutes_flag) {
                spans = merge_existing_tag_spans(p, text, spans);
                // A valid tag that crosses runs is left as it stands: only
                // one inside a single run can become its substitute.
                std::erase_if(spans, [&](const detected_span& s) {
                    const std::string_view value = text.substr(s.begin, s.end - s.begin);
                    if (!value.starts_with("[[")) return false;
                    std::int32_t kind = 0;
                    std::string restored;
                    // Text that begins like a tag but cannot be restored is no valid tag and stays
                    // an ordinary span.
                    if (!p.restore_tag(value, kind, restored)) return false;
                    // With runs [0, 10) and [11, 25), a tag over [3, 20) fits in neither and its
                    // span is erased; a tag over [12, 20) stays.
                    return std::none_of(unit.segments.begin(), unit.segments.end(), [&](const pdf_impl::run_segment& g) {
                        return g.begin <= s.begin && s.end <= g.end;
                    });
                });
            }
            const auto& segments = unit.segments;
            for (const detected_span& span : spans) {
                // Empty spans and spans past the end are dropped, since trim() indexes the text
                // without a check of its own.
                if (span.begin >= span.end || span.end > text.size()) continue;
                if (overlaps_any(known, span.begin, span.end) || !is_replaced_kind(*job, span.kind)) continue;
                // Each piece of the span that lies in one run is replaced and
                // counted on its own.
                std::uint64_t at = span.begin;
                // Runs must be in ascending order. With runs [0, 4) and [5, 9), the span [2, 9)
                // gives the pieces [2, 4) and [5, 9) and skips the separator at 4. The extra
                // round, with i equal to the number of runs, takes what lies after the last run,
                // or the whole span when there are no runs.
                for (std::size_t i = 0; i <= segments.size(); ++i) {
                    const std::uint64_t limit = i < segments.size() ? segments[i].end : span.end;
                    // This run ends before the rest of the span begins.
                    if (limit <= at) continue;
                    std::uint64_t b = at, e = std::min(limit, span.end);
                    // Saved before trim() narrows e, because the loop must advance from the
                    // untrimmed end; the trimmed one could lie short of the span's end and keep
                    // the loop going.
                    const std::uint64_t piece_end = e;
                    // A piece made only of blanks is neither replaced nor counted.
                    if (trim(text, b, e, true)) {
                        const std::string_view value = text.substr(b, e - b);
                        try {
                            std::string replacement;
                            if (substitutes_flag) {
                                std::string tag;
                                // The tag behind the substitute comes back as well, and the report
                                // keeps the two together.
                                replacement = substitute_of(p, span.kind, value, &tag);
                                report->substitutions.push_back({replacement, std::move(tag), true});
                            } else {
                                replacement = p.tag(span.kind, value);
                            }
                            replacements.push_back({b, e, std::move(replacement)});
                            report->count(span.kind);
                        } catch (const unencodable_value_error&) {
                            // The piece gets no replacement and keeps its text; the note names the
                            // kind but not the value.
                            report->add_note(std::string(unencodable_value_note) + ": " + entity_kind_name(span.kind));
                        }
                    }
                    if (piece_end >= span.end) break;
                    if (i + 1 < segments.size()) {
                        at = segments[i + 1].begin;
                        // The span ended inside the separator, so nothing of it lies in the next
                        // run.
                        if (at >= span.end) break;
                    } else {
                        at = piece_end;
                    }
                }
            }
        }

        // Cut at the runs: the first piece of a replacement carries its text,
        // the others erase; separators between runs give no edit.
        for (unit_replacement& r : replacements) {
            bool first = true;
            for (const pdf_impl::run_segment& g : unit.segments) {
                // The part of the replacement inside this run; an empty one gives no edit, which
                // is how separators drop out.
                const std::uint64_t b = std::max(r.begin, g.begin), e = std::min(r.end, g.end);
                if (b >= e) continue;
                // Converts unit offsets to offsets in the run. For a segment [10, 16) with
                // run_offset 3, the replacement [12, 20) gives the edit [5, 9). The text is moved
                // out once, for the first run it meets, and the later runs get an empty string.
                text_edits.push_back({unit.page, g.run, b - g.begin + g.run_offset, e - g.begin + g.run_offset,
                                      first ? std::move(r.text) : std::string()});
                first = false;
            }
        }
    }

    // Returns the non-empty personal entries with their new values, and whether any value changed.
    // The list is empty when information_flag is off or there is no job.
    std::pair<pdf_impl::info_edits, bool> pdf_anonymizer::process_information(const pdf_impl::walk_result& walk)
    {
        std::pair<pdf_impl::info_edits, bool> result{{}, false};
        if (!information_flag || !job) return result;
        const dlib::pseudonymizer& p = job->pseudonymizer;
        for (const pdf_impl::info_entry& entry : walk.info_entries) {
            if (!pdf_impl::is_info_key_personal(entry.key) || entry.text.empty()) continue;
            std::string value = entry.text;
            if (restore) {
                restore_counts tags;
                // Tags are restored first, then substitutes are looked for in the result, so a
                // value may hold both. Each step has its own counts, as the report lists them
                // apart.
                value = restore_tags_in_text(p, value, &tags);
                report->tags_restored += tags.restored;
                report->tags_rejected += tags.rejected;
                restore_counts substitutes;
                value = restore_text(p, value, job->resolver, &substitutes);
                report->substitutes_restored += substitutes.restored;
            } else if (job->detector) {
                // The Author entry is imposed as a person; the other keys leave the kind to the
                // detector.
                const detect_context context{entry.key == "Author" ? KIND_PERSON : 0, 0};
                const std::vector<tag_match> known = find_restorations(p, value, job->resolver);
                std::vector<detected_span> kept;
                for (detected_span span : job->detector->find_spans(value, context)) {
                    if (span.begin >= span.end || span.end > value.size()) continue;
                    if (!is_replaced_kind(*job, span.kind) || overlaps_any(known, span.begin, span.end)) continue;
                    // span is a copy that trim() narrows in place, so kept holds the trimmed
                    // offsets.
                    if (trim(value, span.begin, span.end, false)) kept.push_back(span);
                }
                // Information values always get substitutes, which read as
                // values where a viewer shows them; replace_spans counts them.
                substitute_pairs pairs;
                value = replace_spans(p, value, kept, *report, &pairs);
                for (auto& [substitute, tag] : pairs) report->substitutions.push_back({std::move(substitute), std::move(tag), false});
            }
            // Unchanged values are returned too, since the list is what gets written. The flag
            // lets anonymize() tell whether a restored document differs from its input.
            if (value != entry.text) result.second = true;
            result.first.emplace_back(entry.key, std::move(value));
        }
        return result;
    }
}

namespace dlib
{
    // Gives an empty function when restoring, or when the job has no picture describer or no
    // detector. The description itself goes through anonymization before it is returned, as it may
    // name people too. The function holds plain pointers to the job and the report, so both must
    // outlive it.
    std::function<std::string(const dlib::document_image&)> pdf_anonymizer::picture_function() const
    {
        if (restore || !job || !job->picture || !job->detector) return {};
        document_job* j = job;
        document_report* r = report;
        return [j, r](const dlib::document_image& image) {
            const std::string description = j->picture(image);
            return description.empty() ? description : j->anonymize_text_run(description, *r, false);
        };
    }
}

#include "engine/detect/frame/detection_windows.h"
#include "engine/formats/pdf/pdf_reader.h"
#include "engine/formats/pdf/pdf_rewriter.h"

namespace dlib
{
    namespace
    {
        // The walk's document-level parts as removed parts; the information
        // dictionary lists only the keys that are not written again.
        void document_information_note(const pdf_anonymizer& anonymizer, const pdf_impl::walk_result& walk,
                                       document_report& report)
        {
            static constexpr std::string_view information = "document information";
            for (const std::string& part : walk.parts) {
                // With information_flag off no entry is written again, so the information part is
                // reported whole, like the other parts.
                if (!anonymizer.information_flag || !part.starts_with(information)) {
                    report.removed.push_back(part);
                    continue;
                }
                const std::size_t open = part.find('('), close = part.rfind(')');
                // Without a list in parentheses there are no keys to sort out, and the part is
                // reported as it is.
                if (open == std::string::npos || close == std::string::npos || close < open) {
                    report.removed.push_back(part);
                    continue;
                }
                std::string kept;
                const std::string_view names = std::string_view(part).substr(open + 1, close - open - 1);
                // For "document information (Title, Producer, Author)" only Producer is left,
                // since the other two are written again. After the last name comma is set to the
                // size, so at moves past it and the loop ends, also for an empty list.
                for (std::size_t at = 0; at <= names.size();) {
                    std::size_t comma = names.find(',', at);
                    if (comma == std::string_view::npos) comma = names.size();
                    std::string_view name = names.substr(at, comma - at);
                    while (name.starts_with(' ')) name.remove_prefix(1);
                    if (!name.empty() && !pdf_impl::is_info_key_personal(name)) kept += (kept.empty() ? "" : ", ") + std::string(name);
                    at = comma + 1;
                }
                // When all the listed keys are personal, nothing was removed and no line is added.
                if (!kept.empty()) report.removed.push_back("document information (" + kept + ")");
            }
        }
    }

    // Runs in a fixed order: walk, learn, collect edits, process the information entries, then
    // write by one of two ways. The text-only way returns early; the layout way may also hand back
    // the input as it is when there is nothing to restore.
    void pdf_anonymizer::anonymize(std::string& output, const std::string& input, bool restoring)
    {
        restore = restoring;
        report->format = "pdf";
        // One walk serves the detection and the layout reconstruction: the
        // rewriter keeps the reader, the records of the text operators and
        // the laid-out pages it needs later.
        std::optional<pdf_impl::pdf_rewriter> rewriter(std::in_place, input, caps);
        // walk and pages refer to data inside the rewriter, which must therefore stay alive until
        // the output and the report are done.
        const pdf_impl::walk_result& walk = rewriter->walk;
        // privacy_flag overrules the rest and forces the text-only way. Otherwise the layout is
        // kept when restoring, when the option asks for it, or when the walk set layout_flag.
        keep_layout = !walk.privacy_flag && (restore || layout_option || walk.layout_flag);
        // Edits of an earlier document would otherwise be applied to this one, since
        // process_unit() only appends.
        text_edits.clear();
        // The text-only reconstruction edits these runs in place: the
        // rewriter serves nothing else once it is written.
        std::vector<std::vector<pdf_impl::layout_run>>& pages = rewriter->layout_runs;
        for (const std::string& note : walk.notes) report->add_note("PDF " + note);
        if (walk.missing_unicode > 0)
            report->add_note(std::to_string(walk.missing_unicode) +
                             " glyphs have no Unicode mapping in their font; they were not copied (written as '?')");
        std::vector<pdf_impl::page_text_unit> units;
        for (std::size_t p = 0; p < pages.size(); ++p) pdf_impl::page_text_units(*this, p, pages[p], units);
        // The detector drops what it held from an earlier document, then goes over all the
        // non-empty units before any is replaced. What it learns on the last page can thus serve
        // on the first.
        if (!restore && job->detector) {
            job->detector->reset_memory();
            for (const pdf_impl::page_text_unit& u : units) {
                if (u.text.empty()) continue;
                const detect_context context{u.imposed_kind, u.label_kind};
                // Long units are taken in windows, but only when no kind is imposed; a unit with
                // an imposed kind is passed whole, whatever its length.
                if (u.text.size() > window_max_bytes && u.imposed_kind == 0)
                    collect_in_windows(u.text, *job->detector, context);
                else
                    job->detector->learn_document(u.text, context);
            }
        }
        // Must follow the learning loop, and must finish before either way of writing reads
        // text_edits.
        for (const pdf_impl::page_text_unit& u : units) process_unit(u);
        const auto [info, info_changed] = process_information(walk);

        if (!keep_layout) {
            std::vector<pdf_impl::text_edit> sorted = text_edits;
            // Within a run the edits go from the last to the first, because a replacement shifts
            // all that follows it. With edits at [2, 5) and [8, 10), doing 8 first leaves the
            // offsets 2 and 5 valid, whatever the length of the new text.
            std::stable_sort(sorted.begin(), sorted.end(), [](const pdf_impl::text_edit& a, const pdf_impl::text_edit& b) {
                if (a.page != b.page) return a.page < b.page;
                if (a.run != b.run) return a.run < b.run;
                return a.start > b.start;
            });
            for (const pdf_impl::text_edit& e : sorted) {
                // Edits that point outside the pages, the runs or, below, the text are passed
                // over, as replace() throws on a start past the end.
                if (e.page >= pages.size() || e.run >= pages[e.page].size()) continue;
                std::string& text = pages[e.page][e.run].text;
                if (e.start <= e.end && e.end <= text.size()) text.replace(e.start, e.end - e.start, e.text);
            }
            // The list of removed parts describes an anonymized document; restoring adds none.
            if (!restore) {
                std::uint64_t images = 0, annotations = 0;
                for (std::size_t p = 0; p < walk.pages.size(); ++p) {
                    images += walk.pages[p].images;
                    annotations += walk.pages[p].annotations;
                    // Images without a single run suggest a scan. The page number is p + 1, as
                    // pages are counted from 0 here.
                    if (walk.pages[p].runs.empty() && walk.pages[p].images > 0)
                        report->add_note("page " + std::to_string(p + 1) +
                                         " has no text layer (scanned page?): its content was removed with the images, no OCR is performed");
                }
                if (images > 0) report->removed.push_back("images (" + std::to_string(images) + ")");
                if (annotations > 0) report->removed.push_back("annotations (" + std::to_string(annotations) + ")");
                document_information_note(*this, walk, *report);
                report->removed.push_back("fonts, colors and vector graphics (text-only reconstruction)");
            }
            std::uint64_t replaced = 0;
            // Writes from the runs edited in place above, together with the processed information
            // entries.
            pdf_impl::write_pdf_text(output, walk, pages, &replaced, info);
            if (replaced > 0)
                report->add_note(std::to_string(replaced) +
                                 " characters outside the Latin repertoire of the standard PDF fonts were written as '?'");
            return;
        }
        // The input is copied byte for byte only if all four conditions hold. A document with
        // layout_flag set is rewritten even without edits, and so is one where just an information
        // value changed.
        if (restore && !walk.layout_flag && text_edits.empty() && !info_changed) {
            report->add_note("no tag found: the document is returned unchanged");
            output = input;
            return;
        }
        pdf_impl::rewrite_counters counters;
        // prepare() takes the edits, the picture function and the information values, so it must
        // come before write_layout_pdf(). The counters are read only after both calls.
        rewriter->prepare(text_edits, &counters, picture_function(), info);
        rewriter->write_layout_pdf(output);
        // These notes tell what anonymizing took out or redrew. The one on replaced characters
        // stands outside the block because it applies to restoring as well.
        if (!restore) {
            if (counters.images_grayed > 0)
                report->removed.push_back("images (" + std::to_string(counters.images_grayed) + ", replaced by gray boxes)");
            if (counters.boxes_described > 0)
                report->add_note(std::to_string(counters.boxes_described) + " gray box(es) received the text of the image describer");
            if (counters.annotations_dropped > 0)
                report->removed.push_back("annotations (" + std::to_string(counters.annotations_dropped) + ")");
            document_information_note(*this, walk, *report);
            report->removed.push_back("embedded fonts (text drawn with standard fonts of the same style)");
            if (counters.appearances_drawn > 0)
                report->add_note(std::to_string(counters.appearances_drawn) +
                                 " form field, free text or stamp appearance(s) drawn into their page");
            // The same test as in the text-only way, but the note differs: here the pictures
            // remain as gray boxes instead of being left out.
            for (std::size_t p = 0; p < walk.pages.size(); ++p)
                if (walk.pages[p].runs.empty() && walk.pages[p].images > 0)
                    report->add_note("page " + std::to_string(p + 1) +
                                     " has no text layer (scanned page?): its pictures became gray boxes, no OCR is performed");
            if (counters.scanned_pages_drawn > 0)
                report->add_note(std::to_string(counters.scanned_pages_drawn) +
                                 " scanned page(s): their recognized text is drawn visible over gray boxes");
        }
        if (counters.characters_replaced > 0)
            report->add_note(std::to_string(counters.characters_replaced) +
                             " characters outside the Latin repertoire of the standard PDF fonts were written as '?'");
    }
}
