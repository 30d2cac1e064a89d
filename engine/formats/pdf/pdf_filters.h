// Stream filters: decode_stream applies a stream's /Filter chain with its
// /DecodeParms. FlateDecode, LZWDecode, ASCIIHexDecode, ASCII85Decode and
// RunLengthDecode are decoded, each also under its abbreviation, and the PNG
// and TIFF predictors are undone after FlateDecode and LZWDecode. Every
// stage is capped at 64 MiB of output and every decoded byte is charged to
// the reader's budget of 1 GiB per document.
#pragma once

#include "engine/formats/pdf/pdf_object.h"

#include <string>
#include <string_view>

namespace dlib::pdf_impl
{
    class pdf_reader;

    // The decoded bytes of a stream object. Empty when the object is not a
    // stream or a filter of its chain is not decoded here; the raw bytes,
    // uncharged, when /Filter is neither a name nor an array with elements.
    // Throws dlib::pdf_error at the size limits.
    std::string decode_stream(pdf_reader& reader, const object& stream);

    // Undoes the predictor of a stage's parameters (nullptr for none).
    std::string apply_predictor(std::string data, const object* parameters);

    // One stage each, bytes in, bytes out.
    std::string lzw_decode(std::string_view data, int early_change);
    std::string ascii_hex_decode(std::string_view data);
    std::string ascii85_decode(std::string_view data);
    std::string run_length_decode(std::string_view data);
}
