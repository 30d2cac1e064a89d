// What the table and markup drivers share around detection: learning one
// text of a document (whole or in windows), the filtering of detected spans
// against known substitutes and existing tags, and the text that replaces
// one value.
#pragma once

#include "engine/detect/frame/pii_detector.h"

#include <string>
#include <string_view>
#include <vector>

class document_job;
struct document_report;

// The collecting pass over one text: whole below the window size, else in
// windows.
void learn_text(dlib::pii_detector& detector, std::string_view text, const detect_context& context);

// The spans to replace: those over known substitutes dropped and, when the
// job writes substitutes, the tags already present added so that they too
// give way to substitutes.
std::vector<detected_span> filter_spans(const document_job& job, std::string_view text,
                                        const std::vector<detected_span>& spans);

// The tag of the value or, when the job writes substitutes, its substitute,
// recorded in the report's substitutions. A value no tag can carry stays as
// it is, with the report's note.
std::string replacement_of(const document_job& job, entity_kind kind, std::string_view value,
                           document_report& report);

// True when the span is replaced: a kind, and not a DATE while dates are left.
bool is_replaced_kind(const document_job& job, entity_kind kind) noexcept;
