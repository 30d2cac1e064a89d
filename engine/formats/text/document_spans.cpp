/*
 * Learns the values of a text, filters its detected spans and builds the text that replaces a
 * value. The job's write_substitutes flag steers the last two: with it, spans take in existing
 * tags and values become substitutes; without it, values become tags. The job is only read, and
 * what has to be told goes to the report.
 */
#include "engine/formats/text/document_spans.h"

#include "engine/detect/frame/detection_windows.h"
#include "engine/interface/document_job.h"
#include "engine/interface/text_runs.h"
#include "engine/pseudonymize/pseudonymizer.h"
#include "engine/pseudonymize/tag_builder.h"

void learn_text(dlib::pii_detector& detector, std::string_view text, const detect_context& context)
{
    if (text.size() < dlib::window_min_bytes)
        detector.learn_document(text, context);
    else
        dlib::collect_in_windows(text, detector, context);
}

std::vector<detected_span> filter_spans(const document_job& job, std::string_view text,
                                        const std::vector<detected_span>& spans)
{
    std::vector<detected_span> kept = drop_spans_over_known_substitutes(job, text, spans);
    if (job.write_substitutes)
        kept = merge_existing_tag_spans(job.pseudonymizer, text, kept);
    return kept;
}

std::string replacement_of(const document_job& job, entity_kind kind, std::string_view value,
                           document_report& report)
{
    try {
        if (!job.write_substitutes)
            return job.pseudonymizer.tag(kind, value);
        std::string tag;
        // The tag comes back through the last argument, so the report can pair it with the
        // substitute.
        std::string substitute = dlib::substitute_of(job.pseudonymizer, kind, value, &tag);
        report.substitutions.push_back({substitute, std::move(tag), true});
        return substitute;
    } catch (const dlib::unencodable_value_error&) {
        // The exception leaves before anything is recorded in the substitutions.
        report.add_note(unencodable_value_note);
        return std::string(value);
    }
}

bool is_replaced_kind(const document_job& job, entity_kind kind) noexcept
{
    return kind != KIND_NONE && !(kind == KIND_DATE && job.pseudonymizer.date_mode() == dlib::pseudonymizer::date_leave);
}
