// Fuzzes the content interpreter with its fonts and forms. The input is the
// content of a page whose resources hold a standard font, an Identity-H
// font and a simple font whose ToUnicode map and /Differences come from the
// input too, and forms A and B that run the same content, so calls between
// forms, nesting and recursion guards are reached. Input after the first
// "\n%%\n" is the ToUnicode map. Only dlib::pdf_error may escape; every
// run's text is valid UTF-8 and no page passes the run limit.
#include "engine/formats/pdf/pdf_content_interpreter.h"
#include "engine/formats/pdf/pdf_limits.h"
#include "engine/formats/pdf/pdf_reader.h"

#include "engine/interface/engine_errors.h"
#include "engine/interface/utf8_text.h"
#include "tests/engine/formats/pdf/pdf_document_writer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace dlib::pdf_impl;

namespace
{
    std::string document_of(const std::string& content, const std::string& cmap)
    {
        pdf_test::document d;
        for (const std::string& body : {
                 std::string("<< /Type /Catalog /Pages 2 0 R >>"),
                 std::string("<< /Type /Pages /Kids [] /Count 0 >>"),
                 std::string("<< /Font << /F1 4 0 R /F2 5 0 R /F3 6 0 R >> /XObject << /A 8 0 R /B 9 0 R /I 10 0 R >> >>"),
                 std::string("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"),
                 std::string("<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [ << /W [ 1 [ 500 600 ] 10 20 700 ] >> ] /ToUnicode 7 0 R >>"),
                 std::string("<< /Type /Font /Subtype /Type3 /FontMatrix [ 0.01 0 0 0.01 0 0 ] /FirstChar 32 /Widths [ 50 60 70 ] "
                             "/Encoding << /Differences [ 32 /space /A.sc /uni0042 /g12 ] >> /ToUnicode 7 0 R >>"),
                 pdf_test::stream_body("", cmap),
                 pdf_test::stream_body("/Subtype /Form /Matrix [ 1 0 0 1 5 5 ] /Resources 3 0 R", content),
                 pdf_test::stream_body("/Subtype /Form", content),
                 pdf_test::stream_body("/Subtype /Image /Width 1 /Height 1", "x"),
             })
            d.add(body);
        return d.bytes();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find("\n%%\n");
    const std::string content = input.substr(0, split);
    const std::string cmap = split == std::string::npos ? "" : input.substr(split + 4);
    const std::string bytes = document_of(content, cmap);
    try {
        pdf_reader reader(bytes);
        font_cache fonts;
        page_record page;
        rewrite_records records;
        std::uint64_t missing = 0;
        content_interpreter context(reader, fonts, page, &missing);
        context.records = &records;
        context.stream_id = -1;
        context.interpret(content, &reader.object_at(3), matrix{}, 0);
        if (!context.forms_in_progress.empty() || context.stream_id != -1) std::abort();
        if (page.runs.size() > limits::page_runs) std::abort();
        for (const text_run& run : page.runs)
            if (run.text.empty() || !is_valid_utf8(run.text)) std::abort();
        for (const text_operator_record& op : records.text_operators) {
            if (op.start > op.end) std::abort();
            for (const shown_string_record& s : op.shown)
                if (s.run >= page.runs.size() || s.glyph_offsets.back() != page.runs[s.run].text.size()) std::abort();
        }
    } catch (const dlib::pdf_error&) {
    }
    return 0;
}
