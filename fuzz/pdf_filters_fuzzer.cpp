// Fuzzes the stream filters. The first byte picks a /Filter chain and its
// parameters, the rest is the stream data; the stream is decoded through a
// reader over a small document, and each stage is also run on its own. Only
// dlib::pdf_error may escape, and no stage passes its cap.
#include "engine/formats/pdf/pdf_filters.h"
#include "engine/formats/pdf/pdf_limits.h"
#include "engine/formats/pdf/pdf_parser.h"
#include "engine/formats/pdf/pdf_reader.h"

#include "engine/interface/engine_errors.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace dlib::pdf_impl;

namespace
{
    const char* const chains[] = {
        "/Filter /FlateDecode",
        "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 4 >>",
        "/Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns 7 >>",
        "/Filter /Fl /DecodeParms << /Predictor 2 /Colors 2 /Columns 5 >>",
        "/Filter /LZWDecode",
        "/Filter /LZW /DecodeParms << /EarlyChange 0 >>",
        "/Filter /LZWDecode /DecodeParms << /Predictor 11 /Colors 4 /BitsPerComponent 16 /Columns 3 >>",
        "/Filter /ASCIIHexDecode",
        "/Filter /ASCII85Decode",
        "/Filter /RunLengthDecode",
        "/Filter [/AHx /Fl]",
        "/Filter [/A85 /LZW /RL] /DecodeParms [null << /EarlyChange 0 >> null]",
        "/Filter [/RL /RL /RL]",
        "/Filter [/Fl /DCTDecode]",
        "/Filter 4 0 R /DecodeParms 5 0 R",
        "",
    };

    template <typename F>
    void stage(F f)
    {
        try {
            if (f().size() > limits::stage_output) std::abort();
        } catch (const dlib::pdf_error&) {
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    const std::string_view payload(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string dict = chains[data[0] % (sizeof chains / sizeof *chains)];

    std::string document = "%PDF-1.7\n";
    const std::size_t one = document.size();
    document += "1 0 obj\n<< /Type /Catalog >>\nendobj\n";
    const std::size_t three = document.size();
    document += "3 0 obj\n<<" + dict + " /Length " + std::to_string(payload.size()) + ">>\nstream\n";
    document.append(payload);
    document += "\nendstream\nendobj\n";
    const std::size_t four = document.size();
    document += "4 0 obj\n[/FlateDecode]\nendobj\n";
    const std::size_t five = document.size();
    document += "5 0 obj\n[<< /Predictor 10 /Columns 3 >>]\nendobj\n";
    auto offset = [](std::size_t o) {
        std::string s = std::to_string(o);
        return std::string(10 - s.size(), '0') + s + " 00000 n \n";
    };
    const std::size_t xref = document.size();
    document += "xref\n0 6\n0000000000 65535 f \n" + offset(one) + "0000000000 65535 f \n" + offset(three) +
                offset(four) + offset(five) + "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" +
                std::to_string(xref) + "\n%%EOF\n";
    try {
        pdf_reader reader(document);
        const std::string out = decode_stream(reader, reader.object_at(3));
        if (out.size() > limits::stage_output && out.size() > payload.size()) std::abort();
    } catch (const dlib::pdf_error&) {
    }

    stage([&] { return lzw_decode(payload, 1); });
    stage([&] { return lzw_decode(payload, 0); });
    stage([&] { return ascii_hex_decode(payload); });
    stage([&] { return ascii85_decode(payload); });
    stage([&] { return run_length_decode(payload); });
    const object png = pdf_parser("<< /Predictor 14 /Colors 3 /Columns 9 >>", 0, nullptr).parse_object(false, 0);
    stage([&] { return apply_predictor(std::string(payload), &png); });
    return 0;
}
