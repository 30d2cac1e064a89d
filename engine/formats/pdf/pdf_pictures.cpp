/*
 * Takes an image object out of a PDF as a picture that can be used by itself: JPEG data is cut
 * straight from the document, other 8-bit images are decoded, converted pixel by pixel to gray or
 * RGB and written as a PNG. picture_of leads the work and asks the colour space counter how many
 * components a pixel has. For an indexed space that counter object also carries the palette and
 * base count into the pixel loop, so it has to live until the loop ends. An image that is declined
 * keeps its name but has no bytes.
 */
#include "engine/formats/pdf/pdf_pictures.h"

#include "engine/formats/pdf/pdf_filters.h"
#include "engine/formats/pdf/pdf_limits.h"
#include "engine/formats/pdf/pdf_reader.h"

#include "engine/interface/pictures.h"
#include "engine/interface/png_writer.h"

#include <cmath>
#include <vector>

namespace dlib::pdf_impl
{
    namespace
    {
        // Writes one pixel at offset at of out, which must already be large enough: one byte for
        // gray, three for RGB and CMYK.
        void pixel_to_output(const unsigned char* source, int components, std::string& out, std::size_t at)
        {
            if (components == 1) {
                out[at] = static_cast<char>(source[0]);
            } else if (components == 3) {
                out[at] = static_cast<char>(source[0]);
                out[at + 1] = static_cast<char>(source[1]);
                out[at + 2] = static_cast<char>(source[2]);
            } else {
                // K scales what the other inks leave: C 0, M 255, Y 0, K 51 gives k = 204 and the
                // output 204, 0, 204.
                const int k = 255 - source[3];
                for (int i = 0; i < 3; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<char>((255 - source[i]) * k / 255);
            }
        }

        // The counts pixel_to_output can take; its last branch treats whatever is not 1 or 3 as
        // four and reads source[3].
        bool is_usable_count(int components) { return components == 1 || components == 3 || components == 4; }
    }

    int pdf_colour_space_components::count(const object& space_object, int depth)
    {
        if (depth > picture_limits::space_depth) return 0;
        const object& space = reader.resolve(space_object, 1);
        if (space.is_name()) {
            const std::string& n = space.text;
            if (n == "DeviceGray" || n == "G" || n == "CalGray") return 1;
            if (n == "DeviceRGB" || n == "RGB" || n == "CalRGB") return 3;
            if (n == "DeviceCMYK" || n == "CMYK") return 4;
            return 0;
        }
        if (!space.is_array() || space.items.empty()) return 0;
        const object& family = reader.resolve(space.items[0], 1);
        if (!family.is_name()) return 0;
        const std::string& n = family.text;
        if (n == "CalGray") return 1;
        if (n == "CalRGB") return 3;
        if (n == "ICCBased") {
            if (space.items.size() < 2) return 0;
            const object& profile = reader.resolve(space.items[1], 1);
            const object* components = reader.lookup(profile, "N");
            return components && components->is_number() ? clamp_to_int(components->number) : 0;
        }
        if ((n == "Indexed" || n == "I") && space.items.size() >= 4 && !has_palette) {
            // Set before the base is counted, so an indexed space based on another indexed one
            // gets 0 for its base and is refused. It also ties the object to one image.
            has_palette = true;
            base = std::max(count(space.items[1], depth + 1), 0);
            // Item 2, the highest index, is not read; picture_of checks each index against the
            // palette's own length instead.
            const object& lookup = reader.resolve(space.items[3], 1);
            if (lookup.is_stream()) palette = decode_stream(reader, lookup);
            else if (lookup.kind == string_kind) palette = lookup.text;
            // Only bases that a pixel can be written from are usable.
            return is_usable_count(base) && !palette.empty() ? -1 : 0;
        }
        return 0;
    }

    std::int32_t image_number_entry(pdf_reader& reader, const object& dictionary, const char* key)
    {
        const object* value = reader.lookup(dictionary, key);
        // NaN has to leave here: it would pass both range comparisons and reach the cast, which is
        // undefined for it.
        if (!value || !value->is_number() || std::isnan(value->number)) return 0;
        // Truncation comes before the range check, so 2147483647.5 still gives 2147483647.
        const double v = std::trunc(value->number);
        if (v < -2147483648.0 || v > 2147483647.0) return -1;
        return static_cast<std::int32_t>(v);
    }

    dlib::document_image picture_of(pdf_reader& reader, std::int32_t object_number, std::uint64_t page_index)
    {
        dlib::document_image picture;
        picture.name = "page " + std::to_string(page_index + 1);
        const object& image = reader.object_at(object_number);
        if (!image.is_stream() || !image.document_bytes) return picture;

        std::vector<std::string> filters;
        if (const object* filter = reader.lookup(image, "Filter")) {
            if (filter->is_name()) {
                filters.push_back(filter->text);
            } else if (filter->is_array()) {
                for (const object& item : filter->items) {
                    const object& name = reader.resolve(item, 1);
                    if (!name.is_name()) return picture;
                    filters.push_back(name.text);
                }
            }
        }
        if (const object* mask = reader.lookup(image, "ImageMask"); mask && mask->kind == boolean_kind && mask->boolean)
            return picture;
        // With DCT as the lone filter the stored bytes are the JPEG file itself. Combined with
        // another filter they are still wrapped, and the loop further down returns the picture
        // without bytes.
        if (filters.size() == 1 && (filters[0] == "DCTDecode" || filters[0] == "DCT")) {
            const std::string& bytes = *image.document_bytes;
            if (image.stream_start <= image.stream_end && image.stream_end <= bytes.size())
                picture.bytes = bytes.substr(image.stream_start, image.stream_end - image.stream_start);
            if (morvantel::picture_kind(picture.bytes) == "image/jpeg") picture.media_type = "image/jpeg";
            else picture.bytes.clear();
            return picture;
        }
        for (const std::string& f : filters)
            if (f == "DCTDecode" || f == "DCT" || f == "JPXDecode" || f == "JBIG2Decode" || f == "CCITTFaxDecode" || f == "CCF")
                return picture;

        const std::int32_t width = image_number_entry(reader, image, "Width");
        const std::int32_t height = image_number_entry(reader, image, "Height");
        // Multiplied as doubles, since two 32-bit sides can overflow an int; 5000 by 5000 just
        // passes. Absent (0) and out-of-range (-1) sides stop here too.
        if (width <= 0 || height <= 0 || static_cast<double>(width) * height > picture_limits::pixels) return picture;
        if (image_number_entry(reader, image, "BitsPerComponent") != 8) return picture;
        const object* space = reader.lookup(image, "ColorSpace");
        if (!space) return picture;
        pdf_colour_space_components counter(reader);
        const int m = counter.count(*space, 0);
        if (m != -1 && !is_usable_count(m)) return picture;

        // The sizes are bounded above (25,000,000 pixels of at most 4
        // bytes), so the product cannot overflow; an image whose pixels
        // exceed what one decoding stage may produce is not decoded at all.
        const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
        // An indexed pixel is one byte whatever its base. At 1000 by 1000, CMYK needs 4,000,000
        // decoded bytes and indexed 1,000,000.
        const int source_bytes = m == -1 ? 1 : m;
        const std::uint64_t needed = pixels * static_cast<std::uint64_t>(source_bytes);
        if (needed > limits::stage_output) return picture;
        const std::string data = decode_stream(reader, image);
        // The loop below reads needed bytes without checking again; surplus data is ignored.
        if (data.size() < needed) return picture;

        const int in_components = m == -1 ? counter.base : m;
        const int out_components = in_components == 1 ? 1 : 3;
        std::string out(pixels * static_cast<std::uint64_t>(out_components), '\0');
        const auto* source = reinterpret_cast<const unsigned char*>(data.data());
        const auto* palette = reinterpret_cast<const unsigned char*>(counter.palette.data());
        // Used for an index past the palette's end: black for a gray or RGB base, white for CMYK,
        // where zero means no ink.
        const unsigned char zeros[4] = {0, 0, 0, 0};
        for (std::uint64_t i = 0; i < pixels; ++i) {
            const std::size_t at = static_cast<std::size_t>(i) * static_cast<std::size_t>(out_components);
            if (m == -1) {
                // With base 3, index 10 takes palette bytes 30 to 32, so the palette must hold at
                // least 33.
                const std::size_t offset = static_cast<std::size_t>(counter.base) * source[i];
                const bool inside = offset + static_cast<std::size_t>(counter.base) <= counter.palette.size();
                pixel_to_output(inside ? palette + offset : zeros, counter.base, out, at);
            } else {
                pixel_to_output(source + i * static_cast<std::uint64_t>(m), m, out, at);
            }
        }
        picture.bytes = morvantel::write_png(out, static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height),
                                             static_cast<std::uint64_t>(out_components));
        if (!picture.bytes.empty()) picture.media_type = "image/png";
        return picture;
    }
}
