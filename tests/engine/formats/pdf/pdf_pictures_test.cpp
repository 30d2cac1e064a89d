// Pictures of pages: JPEG kept as stored, 8-bit gray, RGB, CMYK,
// ICC-based and indexed images written as PNG (read back with zlib and
// ImageMagick), and the images that come back without bytes.
#include "engine/formats/pdf/pdf_pictures.h"
#include "engine/formats/pdf/pdf_parser.h"
#include "engine/formats/pdf/pdf_reader.h"

#include "tests/engine/formats/pdf/pdf_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace dlib::pdf_impl;
using namespace pdf_test;

namespace
{
    // Compressed by the zlib reference, so that the reader under test inflates data it did not
    // produce itself.
    std::string flate(const std::string& data) { return archive_test::zlib_reference_compress(data, 6, 15); }

    // The picture of an image whose dictionary holds dict and whose stream data is data.
    dlib::document_image picture(const std::string& dict, const std::string& data, std::uint64_t page = 0,
                                 const std::vector<std::string>& extra = {})
    {
        document d = minimal_document();
        // The image is added first and the extra bodies after it. The cases refer to their first
        // extra object as 4 0 R, so they depend on this order and on the number of objects
        // minimal_document starts with.
        const int image = d.add(stream_body("/Type /XObject /Subtype /Image " + dict, data));
        for (const std::string& body : extra) d.add(body);
        const std::string bytes = d.bytes();
        pdf_reader reader(bytes);
        return picture_of(reader, image, page);
    }

    // The second argument is not used; callers may pass the source data or an empty string. The
    // defaults describe two pixels in one row at 8 bits, which is the size the PNG cases expect.
    // Width and height are long long so that values beyond 32 bits can be written.
    std::string rgb_image(const std::string& space, const std::string&, long long w = 2, long long h = 1, int bits = 8)
    {
        return "/Width " + std::to_string(w) + " /Height " + std::to_string(h) + " /BitsPerComponent " + std::to_string(bits) +
               " /ColorSpace " + space + " /Filter /FlateDecode";
    }

    struct png_pixels
    {
        // Stays -1 when the bytes are not a PNG, which matches no expected type.
        int colour_type = -1;
        std::uint32_t width = 0, height = 0;
        std::string pixels;   // rows without their filter bytes
    };

    std::uint32_t be32(const std::string& s, std::size_t at)
    {
        // PNG stores its integers with the high byte first. The step through uint8_t matters where
        // char is signed: a byte such as 0xFF would otherwise be extended to a negative number and
        // spoil the higher bits.
        return (std::uint32_t(std::uint8_t(s[at])) << 24) | (std::uint32_t(std::uint8_t(s[at + 1])) << 16) |
               (std::uint32_t(std::uint8_t(s[at + 2])) << 8) | std::uint8_t(s[at + 3]);
    }

    // The PNG read with zlib's inflater (rows must be unfiltered, as written).
    png_pixels read_png(const std::string& png)
    {
        png_pixels out;
        // 33 bytes are the 8 of the signature and the 25 of the IHDR chunk (length 4, type 4, data
        // 13, CRC 4). Past this test the fixed offsets below can be read: width at 16, height at
        // 20, bit depth at 24, colour type at 25.
        if (png.size() < 33 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return out;
        out.width = be32(png, 16);
        out.height = be32(png, 20);
        out.colour_type = std::uint8_t(png[25]);
        std::string idat;
        // A chunk is its length, type, data and CRC, 12 bytes besides the data. The data of the
        // IDAT chunks form one zlib stream and are joined before inflating. The CRCs are not
        // checked here.
        for (std::size_t at = 8; at + 8 <= png.size();) {
            const std::uint32_t length = be32(png, at);
            if (png.compare(at + 4, 4, "IDAT") == 0) idat += png.substr(at + 8, length);
            at += 12 + length;
        }
        std::string raw;
        if (!archive_test::zlib_reference_inflate(idat, 15, raw)) return out;
        // Colour type 2 is RGB with three samples a pixel; gray has one. At 8 bits a sample is one
        // byte.
        const std::size_t channels = out.colour_type == 2 ? 3 : 1;
        // Each row starts with a filter byte, so two RGB pixels take 1 + 3 * 2 = 7 bytes.
        const std::size_t row = 1 + channels * out.width;
        // Drops the filter byte without applying it, which is right for filter 0. If the data end
        // early the loop stops, and the missing rows show up as a difference in the pixels.
        for (std::size_t r = 0; r < out.height && (r + 1) * row <= raw.size(); ++r) out.pixels += raw.substr(r * row + 1, row - 1);
        return out;
    }
}

TEST(PdfPictures, JpegIsKeptAsStored)
{
    // Has the opening bytes of a JPEG but no image behind them. It still comes back byte for byte,
    // which shows that the data are passed on without being decoded. Pages count from 0, so page 2
    // is named "page 3".
    const std::string jpeg = "\xFF\xD8\xFF\xE0 pretend JPEG data";
    const dlib::document_image p = picture("/Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceCMYK /Filter /DCTDecode", jpeg, 2);
    EXPECT_EQ(p.bytes, jpeg);
    EXPECT_EQ(p.media_type, "image/jpeg");
    EXPECT_EQ(p.name, "page 3");
    // /DCT is the short name of the same filter. Data that do not begin like a JPEG give neither
    // bytes nor a media type, but the name is still set.
    const dlib::document_image other = picture("/Filter /DCT", "not a JPEG");
    EXPECT_TRUE(other.bytes.empty());
    EXPECT_TRUE(other.media_type.empty());
    EXPECT_EQ(other.name, "page 1");
}

TEST(PdfPictures, DecodedImagesBecomePng)
{
    // The source is given uncompressed and goes through flate() in the loop. The pixels are what
    // the PNG must hold after any conversion of colours.
    struct png_case
    {
        const char* name;
        std::string space;
        std::string source;   // decoded image data
        int colour_type;
        std::string pixels;
        std::vector<std::string> extra;
    };
    // The lengths are spelled out because the data contain zero bytes, at which a plain literal
    // would end. For indexed RGB the palette is 0A0B0C and 0D0E0F: index 1 gives 0D0E0F, and index
    // 5 lies beyond it and gives zeros, black. In CMYK the same zeros mean no ink, so index 7
    // gives white. The gray palette comes from a stream, 11 77, and indexes 1 and 0 give 77 11.
    const png_case cases[] = {
        {"RGB", "/DeviceRGB", std::string("\x10\x20\x30\x40\x50\x60", 6), 2, std::string("\x10\x20\x30\x40\x50\x60", 6), {}},
        {"gray", "/DeviceGray", std::string("\x00\x80", 2), 0, std::string("\x00\x80", 2), {}},
        {"CMYK white and black", "/DeviceCMYK", std::string("\0\0\0\0\0\0\0\xFF", 8), 2, std::string("\xFF\xFF\xFF\0\0\0", 6), {}},
        {"ICC of three", "[/ICCBased 4 0 R]", std::string("\x01\x02\x03\x04\x05\x06", 6), 2,
         std::string("\x01\x02\x03\x04\x05\x06", 6), {stream_body("/N 3", "profile")}},
        {"indexed RGB", "[/Indexed /DeviceRGB 1 <0A0B0C0D0E0F>]", std::string("\x01\x05", 2), 2,
         std::string("\x0D\x0E\x0F\0\0\0", 6), {}},
        {"indexed CMYK beyond the palette is white", "[/Indexed /DeviceCMYK 0 <00000000>]", std::string("\x00\x07", 2), 2,
         std::string("\xFF\xFF\xFF\xFF\xFF\xFF", 6), {}},
        {"indexed gray", "[/Indexed /DeviceGray 1 4 0 R]", std::string("\x01\x00", 2), 0, std::string("\x77\x11", 2),
         {stream_body("", "\x11\x77")}},
        {"extra data ignored", "/DeviceGray", std::string("\x01\x02\x03", 3), 0, std::string("\x01\x02", 2), {}},
    };
    for (const png_case& c : cases) {
        const dlib::document_image p = picture(rgb_image(c.space, c.source), flate(c.source), 0, c.extra);
        // Ends the test at once, since the checks below make sense for a PNG alone.
        ASSERT_EQ(p.media_type, "image/png") << c.name;
        const png_pixels png = read_png(p.bytes);
        EXPECT_EQ(png.colour_type, c.colour_type) << c.name;
        EXPECT_EQ(png.width, 2u) << c.name;
        EXPECT_EQ(png.height, 1u) << c.name;
        // Compared as hex so that a failure prints readable bytes.
        EXPECT_EQ(hex(png.pixels), hex(c.pixels)) << c.name;
    }
}

TEST(PdfPictures, ImagesThatAreNotTakenOut)
{
    // Six bytes, exactly two RGB pixels of 8 bits, so a case using them with that layout is not
    // refused for lack of data. The sixteen-bit case doubles them for the same reason, and "one
    // byte short" drops one.
    const std::string two = std::string("\x01\x02\x03\x04\x05\x06", 6);
    struct refusal
    {
        const char* name;
        std::string dict;
        std::string data;
    };
    // The refusals have different grounds: the filter, the bit depth, the size, the colour space,
    // the palette or the amount of data. 5000 by 5001 is 25,005,000 pixels, one row more than the
    // image of the next test.
    const refusal cases[] = {
        {"flate then DCT", "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter [/FlateDecode /DCTDecode]",
         two},
        {"JPEG 2000", "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter /JPXDecode", two},
        {"fax", "/Width 2 /Height 1 /BitsPerComponent 1 /Filter /CCITTFaxDecode", two},
        {"filter array with a number", "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceRGB /Filter [5]", two},
        {"one bit", rgb_image("/DeviceGray", "", 2, 1, 1), flate(two)},
        {"sixteen bits", rgb_image("/DeviceRGB", "", 2, 1, 16), flate(two + two)},
        {"too many pixels", rgb_image("/DeviceGray", "", 5000, 5001), flate("x")},
        {"zero width", rgb_image("/DeviceGray", "", 0, 1), flate(two)},
        {"width beyond 32 bits", rgb_image("/DeviceGray", "", 10000000000LL, 1), flate(two)},
        {"mask", "/ImageMask true /Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "\x01\x02"},
        {"no colour space", "/Width 2 /Height 1 /BitsPerComponent 8", "\x01\x02"},
        {"ICC of two", rgb_image("[/ICCBased << /N 2 >>]", ""), flate(two)},
        {"Lab", rgb_image("[/Lab << >>]", ""), flate(two)},
        {"separation", rgb_image("[/Separation /Spot /DeviceCMYK 0 0 R]", ""), flate(two)},
        {"indexed over two components", rgb_image("[/Indexed [/ICCBased << /N 2 >>] 1 <0102030405>]", ""), flate("\x00\x01")},
        {"indexed empty palette", rgb_image("[/Indexed /DeviceRGB 0 ()]", ""), flate("\x00\x01")},
        {"one byte short", rgb_image("/DeviceRGB", ""), flate(two.substr(0, 5))},
        {"undecoded filter", "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Filter /Crypt", "\x01\x02"},
    };
    for (const refusal& c : cases) {
        // A refused image is still reported under the name of its page, with nothing in it; page 4
        // counted from 0 is "page 5".
        const dlib::document_image p = picture(c.dict, c.data, 4);
        EXPECT_TRUE(p.bytes.empty()) << c.name;
        EXPECT_TRUE(p.media_type.empty()) << c.name;
        EXPECT_EQ(p.name, "page 5") << c.name;
    }
}

TEST(PdfPictures, ImageTooLargeForOneDecodingStageIsNotDecoded)
{
    // 5,000 × 5,000 CMYK pixels need 100,000,000 bytes, more than one
    // decoding stage may produce: refused before the stream is inflated,
    // so no decoding error ends the document.
    const std::string dict = rgb_image("/DeviceCMYK", "", 5000, 5000);
    document d = minimal_document();
    // The stream really holds 1 MiB of zeros, which compress to very little. If it were inflated,
    // decoded_bytes would no longer be 0.
    const int image = d.add(stream_body("/Type /XObject /Subtype /Image " + dict, flate(std::string(1 << 20, '\0'))));
    const std::string bytes = d.bytes();
    pdf_reader reader(bytes);
    const dlib::document_image p = picture_of(reader, image, 0);
    EXPECT_TRUE(p.bytes.empty());
    EXPECT_EQ(reader.decoded_bytes, 0u);
}

TEST(PdfPictures, ImageMagickReadsThePng)
{
    PDF_REQUIRE_TOOL("identify");
    std::string pixels;
    // Four bytes for each of the 84 pixels, the last of them, black, being 0. With i at most 83, i
    // * 3 reaches 249 and still fits in a byte, so the values vary without wrapping.
    for (int i = 0; i < 12 * 7; ++i) pixels += std::string{char(i), char(255 - i), char(i * 3), char(0)};
    const dlib::document_image p = picture(rgb_image("/DeviceCMYK", "", 12, 7), flate(pixels));
    ASSERT_EQ(p.media_type, "image/png");
    temp_folder dir;
    write_file(dir / "p.png", p.bytes);
    std::string out;
    // A program independent of this code reads the file, so an error shared by the writer and
    // read_png would not stay hidden. The format has no line end, hence the exact comparison
    // below.
    ASSERT_EQ(run(quiet("identify -format '%w %h %m' " + quoted(dir / "p.png")), &out), 0);
    EXPECT_EQ(out, "12 7 PNG");
}

TEST(PdfPictures, ColourSpaceCounts)
{
    document d = minimal_document();
    // The first object added here, referred to as 3 0 R; its /N is the count expected for the ICC
    // case.
    d.add(stream_body("/N 4", "icc"));
    const std::string bytes = d.bytes();
    pdf_reader reader(bytes);
    // A positive result is the number of components, 0 a space that is not taken and -1 an indexed
    // one, whose pixels go through a palette. The short names /G, /RGB, /CMYK and /I count like
    // the long ones. An ICC array without its stream gives 0.
    const std::pair<std::string, int> cases[] = {
        {"/G", 1}, {"/RGB", 3}, {"/CMYK", 4}, {"/Pattern", 0}, {"[/CalRGB << >>]", 3}, {"[/CalGray << >>]", 1},
        {"[/ICCBased 3 0 R]", 4}, {"[/ICCBased]", 0}, {"[/I /DeviceRGB 0 <000000>]", -1}, {"[/DeviceN [/A] /DeviceRGB 0 0 R]", 0},
        {"[/Indexed [/Indexed [/Indexed /DeviceGray 0 <00>] 0 <00>] 0 <00>]", 0},   // a second palette is not taken
    };
    for (const auto& [text, count] : cases) {
        dlib::pdf_impl::pdf_parser parser(text, 0, nullptr);
        const object space = parser.parse_object(true, 0);
        // A new counter for each case, so that nothing kept from one space can affect the next.
        pdf_colour_space_components counter(reader);
        EXPECT_EQ(counter.count(space, 0), count) << text;
    }
}
