// Protecting and restoring a CSV or TSV table cell by cell. What the table
// tells about its columns (a header of field labels, imposed columns, a
// column of gender words, a column of names) guides detection; the table is
// written back byte for byte except the content of the cells that changed.
// A text that does not read as a table is processed as one plain text run.
#pragma once

#include "engine/detect/frame/pii_detector.h"
#include "engine/formats/text/delimited_records.h"

#include <string>
#include <string_view>
#include <vector>

class document_job;
struct document_report;

// The note of a text that does not read as a table.
inline constexpr std::string_view plain_text_table_note =
    "the delimited structure could not be parsed; the file was processed as plain text";

// Bounds of the per-document sets of imposed values learned and substituted.
inline constexpr std::size_t max_learned_column_values = 262144;

// The new text of a decoded table; restore false protects.
std::string anonymize_delimited_table(document_job& job, std::string_view text, document_report& report,
                                      bool restore);

// Per column, GENDER for a column of a table without header that holds
// gender words: at least 3 of them, 2 distinct, 10 times as many as other
// values, and single letters only from one set ("mfx", "hfx", "mwdx",
// "hmx"); NONE otherwise.
std::vector<entity_kind> gender_column_kinds(const std::vector<dlib::csv_cell>& cells);

// In a table without header, the detected cells of a column of names that
// detection left without a span get one over their value when it looks
// like a proper name (score 0.8).
void vote_column_kinds(const std::vector<dlib::csv_cell>& cells, const std::vector<bool>& detected,
                       std::vector<std::vector<detected_span>>& spans);

// Makes the detector remember a value of an imposed column (PERSON, ORG,
// LOCATION and EMAIL, when enabled; a value holding a tag is left out).
void learn_column_value(dlib::pii_detector& detector, std::string_view value, entity_kind kind);
