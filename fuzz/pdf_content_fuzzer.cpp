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

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace dlib::pdf_impl;

namespace
{
    std::string stream(const std::string& dict, const std::string& data)
    {
        return "<<" + dict + " /Length " + std::to_string(data.size()) + ">>\nstream\n" + data + "\nendstream";
    }

    std::string document_of(const std::string& content, const std::string& cmap)
    {
        const std::vector<std::string> bodies = {
            "<< /Type /Catalog /Pages 2 0 R >>",
            "<< /Type /Pages /Kids [] /Count 0 >>",
            "<< /Font << /F1 4 0 R /F2 5 0 R /F3 6 0 R >> /XObject << /A 8 0 R /B 9 0 R /I 10 0 R >> >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
            "<< /Type /Font /Subtype /Type0 /Encoding /Identity-H /DescendantFonts [ << /W [ 1 [ 500 600 ] 10 20 700 ] >> ] /ToUnicode 7 0 R >>",
            "<< /Type /Font /Subtype /Type3 /FontMatrix [ 0.01 0 0 0.01 0 0 ] /FirstChar 32 /Widths [ 50 60 70 ] "
            "/Encoding << /Differences [ 32 /space /A.sc /uni0042 /g12 ] >> /ToUnicode 7 0 R >>",
            stream("", cmap),
            stream("/Subtype /Form /Matrix [ 1 0 0 1 5 5 ] /Resources 3 0 R", content),
            stream("/Subtype /Form", content),
            stream("/Subtype /Image /Width 1 /Height 1", "x"),
        };
        std::string out = "%PDF-1.7\n";
        std::vector<std::size_t> offsets;
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            offsets.push_back(out.size());
            out += std::to_string(i + 1) + " 0 obj\n" + bodies[i] + "\nendobj\n";
        }
        const std::size_t xref = out.size();
        out += "xref\n0 " + std::to_string(bodies.size() + 1) + "\n0000000000 65535 f \n";
        char line[32];
        for (const std::size_t o : offsets) {
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
            out += line;
        }
        out += "trailer\n<< /Size " + std::to_string(bodies.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
               std::to_string(xref) + "\n%%EOF\n";
        return out;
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
