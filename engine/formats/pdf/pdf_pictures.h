// The pictures of a document's pages as the engine's picture callback
// reads them: a JPEG image with its stored bytes, any other 8-bit gray,
// RGB, CMYK, ICC-based or indexed image decoded and written as a PNG.
// Images that cannot be taken out (JPEG 2000, JBIG2, fax, masks, other
// depths and colour spaces, oversized ones) come back without bytes.
#pragma once

#include "engine/formats/pdf/pdf_object.h"

#include "engine/interface/document_image.h"

#include <cstdint>
#include <string>

namespace dlib::pdf_impl
{
    class pdf_reader;

    namespace picture_limits
    {
        inline constexpr double pixels = 25000000.0;   // width × height
        inline constexpr int space_depth = 2;           // colour spaces nested below the image's own
    }

    // The component count of a colour space for one picture: 1, 3 or 4, the
    // /N of an ICC-based space, -1 for a usable indexed space (whose palette
    // and base count it keeps), 0 for a space that cannot be converted.
    class pdf_colour_space_components
    {
    public:
        explicit pdf_colour_space_components(pdf_reader& r) : reader(r) {}

        int count(const object& space, int depth);

        pdf_reader& reader;
        bool has_palette = false;
        std::string palette;
        int base = 0;
    };

    // An entry's number (reference followed) truncated to 32 bits; 0 when
    // absent or not a number, -1 outside the 32-bit range.
    std::int32_t image_number_entry(pdf_reader& reader, const object& dictionary, const char* key);

    // The picture of the image XObject of that number, named "page " and
    // the page's number from 1. Errors of the reader and of the stream
    // decoding pass through.
    dlib::document_image picture_of(pdf_reader& reader, std::int32_t object_number, std::uint64_t page_index);
}
