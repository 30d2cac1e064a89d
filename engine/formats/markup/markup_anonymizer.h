// Protecting and restoring one HTML, XHTML, SVG or XML document in place.
// The document is tokenized, never rebuilt: its readable text is gathered
// into runs (text and CDATA joined across inline elements; comment bodies,
// and the raw text of script and style elements, on their own) and the
// values of the attributes that hold text; detection and pseudonymisation
// (or restoration) work on those decoded texts, and every change is mapped
// back onto the document's own bytes and spliced there. Bytes no change
// touches are written out unchanged.
#pragma once

#include "engine/interface/text_runs.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class document_job;
struct document_report;

namespace markup_anonymizer
{
    // The note of a document that xml_tokenize refused.
    inline constexpr std::string_view tolerant_reading_note =
        "the markup is not well-formed XML; it was read with the tolerance of HTML parsers";

    // The new document text; restore false protects. Errors of detection and
    // pseudonymisation pass through.
    std::string anonymize(document_job& job, std::string_view text, document_report& report, bool restore);
}

// How the raw bytes of a piece of a run relate to its text.
enum class markup_segment_kind : std::uint8_t
{
    text = 0,     // character data: references decoded, new text escaped
    cdata = 1,    // CDATA content, as it stands
    comment = 2,  // a comment body, as it stands
    raw_text = 3, // the content of an HTML script or style element, as it stands
};

struct markup_segment
{
    std::uint64_t token = 0;  // index in the token list
    std::uint64_t run_begin = 0;
    std::uint64_t run_end = 0;
    std::uint64_t source_begin = 0;
    std::uint64_t source_end = 0;
    markup_segment_kind kind = markup_segment_kind::text;
};

struct markup_run
{
    std::string text;
    std::vector<markup_segment> segments;
};

// A change of [begin, end) of a run's or a segment's decoded text.
struct markup_replacement
{
    std::uint64_t begin = 0;
    std::uint64_t end = 0;
    std::string text;
};

// The replacements of one run's text: detected values by their tags or
// substitutes (in span order) when protecting; removed ranges, tags and
// known substitutes by their values (sorted by begin) when restoring.
std::vector<markup_replacement> markup_run_replacements(document_job& job, std::string_view text,
                                                        document_report& report, bool restore);

// Per segment, the replacements that touch it, relative to its decoded
// text; a replacement over several segments is written whole into its first
// one and erased from the others.
std::vector<std::vector<markup_replacement>> split_replacements_by_segment(
    const markup_run& run, const std::vector<markup_replacement>& replacements);

// The bytes that replace a segment's raw bytes. restoring relaxes the
// comment rule: a restored body keeps its "--" unless it would close the
// comment early.
std::string rewrite_markup_segment(std::string_view raw, markup_segment_kind kind,
                                   const std::vector<markup_replacement>& replacements, bool restoring = false);
