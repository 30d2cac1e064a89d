// Every limit that the PDF code applies to untrusted input, in one place.
// A parse, a decode or a read that would pass one of them fails with a
// dlib::pdf_error naming it, so that no document can make the engine run
// out of memory or time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dlib::pdf_impl::limits
{
    // Parser.
    inline constexpr int nesting_depth = 64;                        // deepest depth read; one more fails
    inline constexpr std::uint64_t parsed_values = 8388608;          // values one counter may reach
    inline constexpr std::size_t dictionary_entries = 1048576;
    inline constexpr std::size_t array_items = 1048576;
    inline constexpr double reference_number_end = 1000000000.0;   // object numbers below this
    inline constexpr int reference_generation_digits = 5;

    // Reader.
    inline constexpr std::size_t header_search = 1024;              // latest offset of %PDF-
    inline constexpr std::size_t xref_sections = 4096;               // visited offsets that end the chain
    inline constexpr double xref_subsection_entries = 10000000.0;
    inline constexpr int xref_field_width = 8;
    inline constexpr int object_stream_headers = 1000000;
    inline constexpr std::size_t objects_in_progress = 32;           // above this many, a request gets null
    inline constexpr int reference_chain = 32;
    inline constexpr int scanned_number_digits = 8;
    // Bytes after the offset of a cross-reference entry within which the
    // object header (number, generation, obj) must stand. Offsets that miss
    // it fall back to the scan index; the window keeps a flood of entries
    // aimed into one long run of bytes from re-reading that run each time.
    inline constexpr std::uint64_t object_header_window = 4096;

    // Per-document budget. The fuzz build tightens it, so that each input
    // stays within the fuzzer's time and memory.
#ifdef MVT_FUZZING
    inline constexpr std::uint64_t decoded_bytes = 67108864;
#else
    inline constexpr std::uint64_t decoded_bytes = 1073741824;      // 1 GiB
#endif
#ifdef MVT_FUZZING
    inline constexpr std::uint64_t content_operations = 4194304;
#else
    inline constexpr std::uint64_t content_operations = 134217728;
#endif
    // Bytes of the file read by object headers and bodies, beyond four
    // times the file's size. Bodies that do not overlap read each byte once; objects whose
    // headers stand inside one long string or array of another would
    // otherwise each read, and copy, the rest of it.
    inline constexpr std::uint64_t body_bytes_per_document_byte = 4;
    inline constexpr std::uint64_t body_bytes_allowance = 67108864;
    inline constexpr std::uint64_t forms_invoked = 131072;

    // Content streams and fonts.
    inline constexpr int content_depth = 12;                         // deepest form level interpreted
    inline constexpr std::uint64_t content_tokens = 50000000;        // tokens of one stream; this one stops
    inline constexpr std::size_t content_operands = 4096;            // more empty the list
    inline constexpr std::size_t saved_states = 1000;
    inline constexpr std::size_t forms_in_progress = 64;             // above this many, "Do" skips a form
    inline constexpr std::size_t shown_string_bytes = 1048576;       // longer strings are read in part
    inline constexpr std::size_t page_runs = 5000000;
    // Text runs of the whole document, and objects of a written one: the
    // walk and the writers hold them all in memory at once.
    inline constexpr std::uint64_t document_runs = 16777216;
    inline constexpr std::size_t written_objects = 8388608;
    // The two as the walk and the writer take them; a test lowers them to
    // reach the refusals with a small document.
    struct document_caps
    {
        std::uint64_t runs = document_runs;
        std::size_t objects = written_objects;
    };
    inline constexpr std::size_t cmap_operands = 300000;             // more empty the stack

    // Stream filters.
#ifdef MVT_FUZZING
    inline constexpr std::size_t stage_output = 4194304;
#else
    inline constexpr std::size_t stage_output = 67108864;           // 64 MiB, every expanding stage
#endif
    inline constexpr std::size_t lzw_table = 4096;
    inline constexpr int predictor_colors = 32;
    inline constexpr int predictor_bits = 16;
    inline constexpr int predictor_columns = 1048576;
}
