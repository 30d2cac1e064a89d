#include "engine/interface/document_job.h"

#include "engine/detect/frame/detection_windows.h"
#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/names/name_line_tests.h"
#include "engine/formats/markup/markup_anonymizer.h"
#include "engine/formats/office/ooxml_anonymizer.h"
#include "engine/formats/pdf/pdf_anonymizer.h"
#include "engine/formats/text/delimited_table.h"
#include "engine/formats/text/delimited_records.h"
#include "engine/formats/text/text_decoding.h"
#include "engine/interface/engine_buffers.h"
#include "engine/interface/file_classification.h"
#include "engine/interface/shifted_date_count.h"
#include "engine/interface/text_blocks.h"
#include "engine/interface/text_case.h"
#include "engine/interface/text_checks.h"
#include "engine/interface/text_encoding.h"
#include "engine/interface/text_runs.h"
#include "engine/pseudonymize/pseudonymizer.h"
#include "engine/pseudonymize/tag_finder.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace
{
    constexpr std::string_view windows_1252_note = "text decoded as Windows-1252 and written back in that encoding";
    constexpr std::string_view windows_1252_to_utf8_note =
        "text decoded as Windows-1252; it now holds characters that Windows-1252 cannot hold and is written in UTF-8";

    bool is_space(char c) noexcept { return c == ' '; }
}

document_job::document_job(const dlib::pseudonymizer& pseudonymizer, dlib::pii_detector* detector)
    : pseudonymizer(pseudonymizer), detector(detector)
{
}

void document_job::set_imposed_columns(const std::vector<imposed_column>& columns)
{
    imposed_columns.clear();
    imposed_column_names.clear();
    for (const imposed_column& column : columns) {
        if (column.kind == KIND_NONE)
            continue;
        std::string folded = fold_text(column.name);
        if (folded.empty() ||
            std::find(imposed_column_names.begin(), imposed_column_names.end(), folded) != imposed_column_names.end())
            continue;
        imposed_columns.push_back(column);
        imposed_column_names.push_back(std::move(folded));
    }
}

std::string document_job::process(std::string_view data, dlib::document_format format, document_report& report,
                                  bool restore)
{
    report.operation = restore ? "restore" : "anonymize";
    report.key_fingerprint = pseudonymizer.fingerprint();
    report.format = morvantel::document_format_name(format);

    switch (format) {
    case dlib::document_format::txt:
    case dlib::document_format::csv:
    case dlib::document_format::xml: {
        int code = ENCODING_UTF8;
        const std::string text = dlib::decode_text_to_utf8(data, code);
        const std::size_t decoding_note = report.notes.size();
        if (code == ENCODING_WINDOWS_1252)
            report.add_note(windows_1252_note);
        std::string output;
        if (format == dlib::document_format::txt) {
            if (!imposed_column_names.empty() &&
                dlib::imposed_columns_delimiter(text, imposed_column_names, name) != 0) {
                report.format = "csv";
                output = anonymize_delimited_table(*this, text, report, restore);
            } else {
                output = anonymize_text_run(text, report, restore);
            }
        } else if (format == dlib::document_format::csv) {
            output = anonymize_delimited_table(*this, text, report, restore);
        } else {
            output = markup_anonymizer::anonymize(*this, text, report, restore);
        }
        if (!restore && code == ENCODING_WINDOWS_1252 && is_ascii(output))
            report.add_note("the protected text is plain ASCII: its restoration will be written in UTF-8, "
                            "unless the caller knows its original was written in Windows-1252");
        if (restore && code == ENCODING_UTF8 && is_ascii(text) && !is_ascii(output)) {
            if (ascii_windows_1252 && fits_windows_1252(output)) {
                report.add_note("the restored text is written in Windows-1252, the encoding of its original");
                code = ENCODING_WINDOWS_1252;
            } else {
                report.add_note("the restored text is written in UTF-8, the encoding of ASCII input is unknown");
            }
        }
        if (code == ENCODING_WINDOWS_1252 && !fits_windows_1252(output)) {
            // Nothing is written as '?': a text Windows-1252 cannot hold
            // goes out in UTF-8.
            if (decoding_note < report.notes.size() && report.notes[decoding_note] == windows_1252_note)
                report.notes[decoding_note] = windows_1252_to_utf8_note;
            else
                report.add_note(windows_1252_to_utf8_note);
            code = ENCODING_UTF8;
        }
        report.encoding = text_encoding_name(code);
        return encode_from_utf8(output, code);
    }
    case dlib::document_format::docx:
    case dlib::document_format::xlsx:
    case dlib::document_format::pptx:
        if (!restore && detector == nullptr)
            throw dlib::error("ooxml_anonymizer::anonymize(): a detector is required");
        return dlib::anonymize_office_package(*this, data, report, restore);
    case dlib::document_format::pdf:
        if (!restore && detector == nullptr)
            throw dlib::error("pdf_anonymizer::anonymize(): a detector is required");
        {
            dlib::pdf_anonymizer pdf(*this, report, restore);
            std::string output;
            pdf.anonymize(output, std::string(data), restore);
            return output;
        }
    case dlib::document_format::legacy_office:
        throw dlib::error(
            "binary or password protected Office file: save it as DOCX, XLSX or PPTX without password first");
    default:
        throw dlib::error("unsupported document format");
    }
}

std::string document_job::anonymize_text_run(std::string_view text, document_report& report, bool restore)
{
    if (restore) {
        const std::string without_ranges = remove_excluded_ranges(*this, text, report);
        restore_counts counts;
        std::vector<tag_match>* read = nullptr;
        if (report.tag_reading != nullptr && report.tag_reading->text == without_ranges) {
            report.tag_reading->tags.clear();
            report.tag_reading->read = true;
            read = &report.tag_reading->tags;
        }
        const std::string with_values = dlib::restore_tags_in_text(pseudonymizer, without_ranges, &counts, read);
        std::string out = restore_known_substitutes(*this, with_values, report);
        report.tags_rejected += counts.rejected;
        report.tags_restored += counts.restored;
        report.text_runs += 1;
        return out;
    }

    std::string out;
    protect_text_run(text, report, out);
    return out;
}

namespace
{
    // The text of released scans after which the heap gives its free pages
    // back to the system.
    // The kept scans are many small blocks among the detector's long-lived
    // memory, so freeing them leaves pages that the allocator keeps while
    // the output grows in blocks of its own: the whole free pages go back
    // each time this much is released.
    constexpr std::size_t scan_bytes_between_trims = 1 << 20;
}

namespace
{
    // The scans of a block that occurs again stay to its last occurrence,
    // and so would the arena blocks they lie in, with the scans of every
    // text learned beside them: they are copied, the same, into arena
    // blocks of their own, so that the others go as they are released.
    void keep_repeated_scans_apart(dlib::pii_detector& detector, const std::vector<std::string_view>& repeated)
    {
        if (repeated.empty())
            return;
        detector.learned_scan_storage.drop_current();
        for (const std::string_view text : repeated) {
            const auto kept = detector.learned_scans.find(text);
            // The candidates of their memory families are shared with the
            // copy, the rest is copied.
            dlib::kept_text_scans copy = dlib::text_scans::keep_in(
                detector.learned_scan_storage, detector.learned_question_storage, kept->second->view(),
                detector.learned_texts_outlive ? std::string_view() : kept->second->own_text());
            const std::string_view key = detector.learned_texts_outlive ? kept->first : copy->own_text();
            detector.learned_scans.erase(kept);
            detector.learned_scans.emplace(key, std::move(copy));
        }
        detector.learned_scan_storage.drop_current();
    }
}

template <typename Out>
void document_job::protect_text_run(std::string_view text, document_report& report, Out& out)
{
    if (detector == nullptr)
        throw dlib::error("document_job::anonymize_text_run(): a detector is required");
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> blocks = split_text_blocks(text);
    const detect_context context;

    // Learning sees every block before any is replaced, so a value learned in
    // a late block is also found in an early one.
    detector->reset_memory();
    for (const auto& [b, e] : blocks) {
        const std::string_view block = text.substr(b, e - b);
        if (block.size() < dlib::window_min_bytes)
            detector->learn_document(block, context);
        else
            dlib::collect_in_windows(block, *detector, context);
    }
    // The memory stays as it is until the last block is detected: whether
    // each kept block's spans hold is decided now, and the questions that
    // decide it go back before the output grows.
    detector->settle_learned_scans();
    if (after_learning)
        after_learning();
    morvantel::give_back_free_pages();

    // The learning pass kept each block with its scans for the detection
    // pass; they go once the last detection of that block has read them,
    // rather than staying beside the growing output. A block that occurs
    // again keeps them until its last occurrence: each kept record counts
    // the detections of its block still to come.
    //
    // Each span of a block becomes a tag, and the learning pass kept most
    // blocks' spans: the list of written tags takes room for them at once,
    // rather than doubling as it grows, which holds the old list and its
    // copy together at the largest sizes. The detection pass finds more
    // than the learning pass kept, the values learned in later blocks (in
    // the benchmark's prose 38% more), so the room is half as much again;
    // room not written is never touched. Substitutes list no tags.
    //
    // The record of each block is looked up once here for the detection
    // below, a hash of the block's text each time saved: the records stay
    // where they are while only others are erased. A block that occurs
    // again moves its record, and then the detection looks each up again.
    std::vector<std::string_view> repeated;
    std::size_t expected_tags = 0;
    using kept_place = decltype(detector->learned_scans)::iterator;
    std::vector<kept_place> kept_places;
    if (!detector->learned_scans.empty()) {
        kept_places.reserve(blocks.size());
        for (const auto& [b, e] : blocks) {
            const std::string_view block = text.substr(b, e - b);
            const auto kept = detector->learned_scans.find(block);
            kept_places.push_back(kept);
            if (kept != detector->learned_scans.end()) {
                auto& scans = const_cast<dlib::kept_scans&>(*kept->second);
                if (++scans.detections_left == 2)
                    repeated.push_back(block);
                expected_tags += scans.span_count();
            }
        }
    }
    keep_repeated_scans_apart(*detector, repeated);
    if (!repeated.empty())
        kept_places.clear();
    if (report.written_tags != nullptr && !write_substitutes)
        report.written_tags->reserve(report.written_tags->size() + expected_tags + expected_tags / 2);

    // A tag is longer than its value by its kind's name, its marks, its check
    // and the letters its body needs beyond the value's bytes: about twenty
    // bytes in all. The output takes that room for the expected tags at
    // once, since growing a block past its room copies the whole of it, the
    // old block and the new held together. Room not written is never touched.
    const std::size_t tag_room = write_substitutes ? 0 : expected_tags * 20;
    out.reserve(out.size() + text.size() + text.size() / 4 + tag_room);
    // Each block is replaced in one string kept for the whole run, then
    // appended, so that no block makes a string of its own.
    std::string replaced;
    // A text names its values again and again: the tags written in the run
    // are kept by value (views of the text) for the blocks after.
    written_tag_memo memo(pseudonymizer);
    std::size_t released = 0;  // text of the scans freed since the last trim
    std::uint64_t last = 0;
    // The values replaced are counted by kind over the whole run and added
    // to the report once, when the run ends or leaves by an exception.
    kind_tally tally;
    const bool own_tally = report.value_tally == nullptr;
    if (own_tally)
        report.value_tally = &tally;
    const auto add_tally = [&] {
        if (!own_tally)
            return;
        report.value_tally = nullptr;
        tally.add_to(report.values);
    };
    try {
        for (std::size_t k = 0; k < blocks.size(); ++k) {
            const auto [b, e] = blocks[k];
            const std::string_view block = text.substr(b, e - b);
            // Found before the detection, which changes no kept scans.
            auto kept = detector->learned_scans.end();
            if (!kept_places.empty())
                kept = kept_places[k];
            else if (!detector->learned_scans.empty())
                kept = detector->learned_scans.find(block);
            std::vector<detected_span> spans =
                detector->find_spans(block, context,
                                     kept == detector->learned_scans.end() ? nullptr : kept->second.get());
            if (kept != detector->learned_scans.end()) {
                if (--const_cast<dlib::kept_scans&>(*kept->second).detections_left == 0) {
                    detector->learned_scan_bytes -= kept->first.size();
                    detector->learned_scans.erase(kept);
                    released += block.size();
                    if (released >= scan_bytes_between_trims) {
                        morvantel::give_back_free_pages();
                        released = 0;
                    }
                }
            }
            spans = drop_spans_over_known_substitutes(*this, block, std::move(spans));
            if (write_substitutes)
                spans = merge_existing_tag_spans(pseudonymizer, block, std::move(spans));
            out.append(text.substr(last, b - last));
            // The tags written are listed at their places in out.
            report.written_tags_base = out.size();
            replaced.clear();
            append_replaced_spans(block, spans, report, replaced, &memo);
            out.append(replaced);
            last = e;
        }
    } catch (...) {
        add_tally();
        throw;
    }
    add_tally();
    out.append(text.substr(last));
    report.written_tags_base = 0;
    report.text_runs += blocks.size();
}

template void document_job::protect_text_run(std::string_view, document_report&, std::string&);
template void document_job::protect_text_run(std::string_view, document_report&, morvantel::engine_bytes&);

std::string document_job::replace_spans(std::string_view text, const std::vector<detected_span>& spans,
                                        document_report& report) const
{
    std::string out;
    append_replaced_spans(text, spans, report, out);
    return out;
}

void document_job::append_replaced_spans(std::string_view text, const std::vector<detected_span>& spans,
                                         document_report& report, std::string& out, written_tag_memo* memo) const
{
    report.dates_shifted += shifted_date_count(pseudonymizer, text, spans, write_substitutes);
    if (!write_substitutes) {
        append_spans_with_tags(pseudonymizer, text, spans, report, out, memo);
        return;
    }
    substitute_pairs pairs;
    append_spans_with_substitutes(pseudonymizer, text, spans, report, out, &pairs);
    if (report.substitution_records != nullptr) {
        for (const auto& [substitute, tag] : pairs)
            report.substitution_records->add(substitute, tag, true);
        report.substitutes_listed += pairs.size();
        return;
    }
    for (auto& [substitute, tag] : pairs)
        report.substitutions.push_back({std::move(substitute), std::move(tag), true});
}

std::string document_job::protect_short_text(std::string_view text, document_report& report) const
{
    if (text.empty())
        return std::string();
    if (detector == nullptr)
        throw dlib::error("document_job::protect_short_text(): a detector is required");
    std::string detection(text);
    std::replace(detection.begin(), detection.end(), '_', ' ');

    const std::vector<tag_match> known = find_restorations(pseudonymizer, text, resolver);
    const std::vector<detected_span> spans = detector->find_spans(detection, detect_context());
    const bool dates_left = pseudonymizer.date_mode() == dlib::pseudonymizer::date_leave;
    std::vector<detected_span> kept;
    for (detected_span span : spans) {
        if (span.kind == KIND_DATE && dates_left)
            continue;
        const bool over_known = std::any_of(known.begin(), known.end(), [&](const tag_match& m) {
            return span.begin < m.end && m.begin < span.end;
        });
        if (over_known)
            continue;
        if (span.end > detection.size() || span.begin >= span.end)
            continue;
        while (span.begin < span.end && is_space(detection[span.begin]))
            ++span.begin;
        while (span.end > span.begin && is_space(detection[span.end - 1]))
            --span.end;
        if (span.kind == KIND_PERSON || span.kind == KIND_ORG)
            span.begin = dlib::skip_leading_common_words(detection, span.begin, span.end);
        if (span.begin < span.end)
            kept.push_back(span);
    }
    report.dates_shifted += shifted_date_count(pseudonymizer, text, kept, true);
    substitute_pairs pairs;
    std::string out = ::replace_spans(pseudonymizer, text, kept, report, &pairs);
    for (auto& [substitute, tag] : pairs)
        report.substitutions.push_back({std::move(substitute), std::move(tag), false});
    return out;
}

std::string restore_known_substitutes(const document_job& job, std::string_view text, document_report& report)
{
    if (!job.substitution_resolver)
        return std::string(text);
    restore_counts counts;
    std::string out = restore_text(job.pseudonymizer, text, job.substitution_resolver, &counts);
    report.substitutes_restored += counts.restored;
    return out;
}
