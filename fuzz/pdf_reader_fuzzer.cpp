// Fuzzes the PDF reader on whole documents: open, then read every object
// that the cross-reference data lists, follow the trailer's references and
// decode every stream. Only dlib::pdf_error may escape; an object read twice
// is the same object, and no decoded stream passes the stage cap.
#include "engine/formats/pdf/pdf_filters.h"
#include "engine/formats/pdf/pdf_limits.h"
#include "engine/formats/pdf/pdf_reader.h"

#include "engine/interface/engine_errors.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace dlib::pdf_impl;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        pdf_reader reader(bytes);
        if (!reader.trailer.is_dictionary()) std::abort();
        for (const char* key : {"Root", "Info", "ID"}) reader.lookup(reader.trailer, key);
        std::size_t visited = 0;
        for (const auto& [number, entry] : reader.xref()) {
            if (++visited > 20000) break;
            const object& first = reader.object_at(number);
            if (&reader.object_at(number) != &first) std::abort();
            reader.resolve(first, 1);
            if (first.is_stream()) {
                if (first.document_bytes != &bytes) std::abort();
                const std::string decoded = decode_stream(reader, first);
                // Each stage is capped; a chain ends with one stage's output.
                if (decoded.size() > limits::stage_output && decoded.size() > first.stream_end - first.stream_start)
                    std::abort();
            }
            if (first.is_dictionary())
                for (const auto& [key, value] : first.entries) reader.resolve(value, 1);
        }
        if (reader.decoded_bytes > limits::decoded_bytes) std::abort();
    } catch (const dlib::pdf_error&) {
    }
    return 0;
}
