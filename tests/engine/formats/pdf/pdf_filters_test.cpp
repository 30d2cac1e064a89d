// Stream filters: the stages on the listed cases, decode_stream's chain and
// parameters, the caps on decoded size, and every filter against qpdf on a
// file made at test time.
#include "engine/formats/pdf/pdf_filters.h"

#include "engine/formats/pdf/pdf_parser.h"
#include "engine/formats/pdf/pdf_reader.h"
#include "engine/interface/engine_errors.h"
#include "tests/engine/formats/pdf/pdf_test_support.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <memory>
#include <string>

using namespace dlib::pdf_impl;
using namespace pdf_test;

namespace
{
    // Turns each pair of hex digits into one byte, so "0201" gives the bytes 2 and 1. A lone last
    // digit is dropped, and a pair that does not start with a hex digit makes std::stoi throw.
    // Zero bytes are kept, which a C string literal could not carry.
    std::string unhex(const std::string& text)
    {
        std::string out;
        for (std::size_t i = 0; i + 1 < text.size(); i += 2) out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
        return out;
    }

    // Window bits of 15 give deflate data inside zlib's header and checksum. The chain test passes
    // -15 instead to get the bare deflate data.
    std::string zlib_stream(const std::string& data)
    {
        return archive_test::zlib_reference_compress(data, 9, 15);
    }

    // A reader over a document whose object 3 is the stream given; the
    // document outlives the reader through the fixture.
    struct one_stream
    {
        // Declared before the reader so that it is destroyed after it.
        std::string bytes;
        std::unique_ptr<pdf_reader> reader;
        one_stream(const std::string& dict, const std::string& data, const std::string& extra = "")
        {
            // The order of the additions fixes the numbers: the stream must be object 3, which
            // decode() asks for, and the extra object then becomes 4, which a dictionary can name
            // as "4 0 R".
            document d = minimal_document();
            d.add(stream_body(dict, data));
            if (!extra.empty()) d.add(extra);
            bytes = d.bytes();
            reader = std::make_unique<pdf_reader>(bytes);
        }
        std::string decode() { return decode_stream(*reader, reader->object_at(3)); }
    };

    // Parses a parameter dictionary from bare text with no document behind it, so a case can hold
    // a reference such as 5 0 R that leads nowhere.
    object parameters(const std::string& text)
    {
        pdf_parser p(text, 0, nullptr);
        return p.parse_object(true, 0);
    }

    // LZW codes written most significant bit first, the width following the
    // decoder's table as it grows.
    struct lzw_writer
    {
        // Between calls fewer than 8 bits are held, so even a 12-bit code brings the buffer to 19
        // bits at the most and 32 are enough.
        std::string out;
        std::uint32_t buffer = 0;
        int held = 0;
        void put(unsigned code, int width)
        {
            // The new code goes in below the held bits, and whole bytes leave from the top.
            // put(256, 9) writes 0x80 and holds one 0 bit; put('A', 9) then makes ten bits, writes
            // 0x10 and holds the bits 01.
            buffer = buffer << width | code;
            held += width;
            while (held >= 8) {
                out += static_cast<char>(buffer >> (held - 8));
                held -= 8;
            }
            buffer &= (1u << held) - 1;
        }
        // Fills the last byte with zero bits on the right. For the single code 258 in 9 bits the
        // result is 81 00: the 7 bits of padding are too few to be read as another code. Clearing
        // held makes a second call add nothing.
        std::string finish()
        {
            if (held) out += static_cast<char>(buffer << (8 - held));
            held = 0;
            return out;
        }
    };
}

TEST(pdf_filters, stages_on_listed_cases)
{
    // The digits are the characters less 33: 37, 34, 69, 45 and 23 in base 85 make 0x74657374, the
    // four bytes of "test".
    EXPECT_EQ(ascii85_decode("FCfN8"), "test");
    // A short last group of n digits stands for n - 1 bytes, so four digits give three.
    EXPECT_EQ(ascii85_decode("FCfL"), "tes");
    // Inside a group a z is skipped; between groups, as in the next case, it stands for four zero
    // bytes.
    EXPECT_EQ(ascii85_decode("FzCfN8"), "test");
    EXPECT_EQ(ascii85_decode("zFCfN8"), std::string(4, '\0') + "test");
    EXPECT_EQ(ascii85_decode("<~FCfN8~>"), "test");
    EXPECT_EQ(ascii85_decode("FCfN8F"), "test");  // a single leftover digit is dropped
    // Spaces are skipped, and the odd last digit is read as if a 0 followed it: 41, then 40.
    EXPECT_EQ(ascii_hex_decode("4 1 4"), "\x41\x40");
    // The x is passed over like a space, and > ends the data, so the 43 behind it is not read.
    EXPECT_EQ(ascii_hex_decode("41x42>43"), "AB");
    // A length byte above 128 repeats the next byte 257 - length times: 0xFE is 254, hence three
    // copies. 0x80 ends the data.
    EXPECT_EQ(run_length_decode("\xFE\x41\x80"), "AAA");
    // A length byte below 128 announces length + 1 literal bytes, here three. The 0xFF then asks
    // for two copies of a byte that is not there, and adds nothing.
    EXPECT_EQ(run_length_decode("\x02xyz\xFF"), "xyz");
    // Six literals are announced and two are present; the two are kept.
    EXPECT_EQ(run_length_decode("\x05xy"), "xy");

    const object png = parameters("<< /Predictor 12 /Columns 4 >>");
    // Each row is a tag byte and four columns. Tag 2 adds the row above: 01 over the zero row
    // stays 01, and 01 over 01 gives 02. The tags do not reach the output.
    EXPECT_EQ(hex(apply_predictor(unhex("02010101010201010101"), &png)), "0101010102020202");
    // A predictor that is still a reference counts as none, and the bytes come back unchanged.
    const object indirect = parameters("<< /Predictor 5 0 R /Columns 4 >>");
    EXPECT_EQ(apply_predictor("\x02\x01\x01", &indirect), "\x02\x01\x01");
    // TIFF prediction on 4-bit samples is not undone; the data passes through.
    const object tiff4 = parameters("<< /Predictor 2 /BitsPerComponent 4 >>");
    EXPECT_EQ(apply_predictor("\x01\x02", &tiff4), "\x01\x02");
    // Each byte adds its left neighbour, starting afresh every three columns: 01 01 01 gives 01 02
    // 03, and 05 05 05 gives 05 0A 0F. The single 09 of the short last row stays as it is.
    const object tiff = parameters("<< /Predictor 2 /Colors 1 /Columns 3 >>");
    EXPECT_EQ(hex(apply_predictor(unhex("01010105050509"), &tiff)), "010203050A0F09");
    // Average and Paeth with a previous row, a short last row padded.
    const object png3 = parameters("<< /Predictor 15 /Columns 2 /Colors 1 >>");
    // Row two is Average: 10 + (0 + 10) / 2 = 18, then 10 + (18 + 20) / 2 = 2C, all in hex. Row
    // three has only its Paeth tag; its missing bytes count as zero, and the nearest neighbour is
    // the one above both times, so 18 2C comes out again.
    EXPECT_EQ(hex(apply_predictor(unhex("00102003101004"), &png3)), "1020182C182C");

    // The first code must be a literal, since no earlier string exists to build entry 258 from.
    // Decoding stops there with nothing written.
    lzw_writer first258;
    first258.put(258, 9);
    EXPECT_EQ(lzw_decode(first258.finish(), 1), "");
    // After A and B, entry 258 is "AB"; reading 258 adds 259, "BA". Code 260 is not in the table
    // yet when it arrives, so it must be the last string plus its own first letter, "ABA". No end
    // code follows, and what was decoded is still returned.
    lzw_writer no_end;
    no_end.put(256, 9);
    no_end.put('A', 9);
    no_end.put('B', 9);
    no_end.put(258, 9);
    no_end.put(260, 9);  // the next code: "AB" + "A"
    EXPECT_EQ(lzw_decode(no_end.finish(), 1), "ABABABA");
}

TEST(pdf_filters, lzw_early_change_shifts_each_width_change_by_one_code)
{
    // 'a' and then the newest code each time: the table grows one entry per
    // code, so the width changes at a known code count.
    auto make = [](int early) {
        lzw_writer w;
        // Follows the size of the decoder's table, where 256 and 257 are taken by the clear and
        // end codes, so that 258 is the first free entry.
        std::size_t size = 258;
        int width = 9;
        w.put('a', width);
        std::string expected = "a";
        std::string last = "a";
        for (int i = 0; i < 600; ++i) {
            w.put(static_cast<unsigned>(size), width);
            last += 'a';
            expected += last;
            ++size;
            // With early 1, code 510 brings the size to 511, and 511 + 1 reaches 512, so code 511
            // already takes 10 bits. With early 0 it still takes 9, and 512 is the first of 10.
            // The 600 codes end at 857, so this is the one change of width.
            if (size + static_cast<std::size_t>(early) >= (std::size_t{1} << width) && width < 12) ++width;
        }
        w.put(257, width);
        return std::make_pair(w.finish(), expected);
    };
    for (const int early : {0, 1}) {
        const auto [codes, expected] = make(early);
        EXPECT_EQ(lzw_decode(codes, early), expected) << early;
        // The wrong setting reads code 511 at the wrong width and loses step from there, which
        // proves that the parameter is really used.
        EXPECT_NE(lzw_decode(codes, 1 - early), expected) << early;
    }
}

TEST(pdf_filters, decode_stream_chains_and_parameters)
{
    const std::string text = "BT /F1 12 Tf (Hello) Tj ET\n";
    struct row
    {
        std::string dict;
        std::string data;
        std::string expected;
        // The bytes that decoding adds to the reader's decoded_bytes: the output of each stage
        // that ran, not only of the last one. In the /AHx /Fl row both the compressed bytes and
        // the text are counted.
        std::uint64_t charged;
    };
    const std::string z = zlib_stream(text);
    // Negative window bits leave out the zlib header; the /Fl row expects such data to inflate as
    // well.
    const std::string raw = archive_test::zlib_reference_compress(text, 9, -15);
    // An empty array or a number as /Filter returns the stored bytes uncharged, while an unknown
    // name, a name in the wrong case or a number inside the array gives an empty result. An image
    // filter at the end of a chain also gives nothing, though the deflate stage before it is
    // charged. The last row shows that a predictor has no effect on a hex stage.
    const row rows[] = {
        {"", text, text, text.size()},
        {"/Filter []", text, text, 0},
        {"/Filter 7", text, text, 0},
        {"/Filter /FlateDecode", z, text, text.size()},
        {"/Filter /Fl", raw, text, text.size()},
        {"/Filter [/FlateDecode /DCTDecode]", z, "", text.size()},
        {"/Filter [/AHx /Fl]", hex(z) + ">", text, z.size() + text.size()},
        {"/Filter [3]", text, "", 0},
        {"/Filter /Unknown", text, "", 0},
        {"/Filter /flatedecode", z, "", 0},
        {"/Filter /AHx /DecodeParms << /Predictor 12 /Columns 4 >>", "414243", "ABC", 3},
    };
    for (const auto& r : rows) {
        one_stream s(r.dict, r.data);
        // The charge is measured as a difference, so anything counted while the document was
        // opened does not matter.
        const std::uint64_t before = s.reader->decoded_bytes;
        EXPECT_EQ(s.decode(), r.expected) << r.dict;
        EXPECT_EQ(s.reader->decoded_bytes - before, r.charged) << r.dict;
    }
}

TEST(pdf_filters, predictor_parameters_follow_the_filter)
{
    // Parameters by reference, as an array with a null for the first stage,
    // and under the abbreviation /DP.
    const std::string rows = unhex("02010101010201010101");
    const std::string z = zlib_stream(rows);
    struct row
    {
        std::string dict;
        std::string data;
        std::string extra;
    };
    // Parameters are matched to filters by position: in the array case the null belongs to /AHx
    // and the dictionary to /FlateDecode. A single dictionary is also accepted beside an array of
    // one filter.
    const row cases[] = {
        {"/Filter /FlateDecode /DecodeParms 4 0 R", z, "<< /Predictor 12 /Columns 4 >>"},
        {"/Filter [/FlateDecode] /DecodeParms << /Predictor 12 /Columns 4 >>", z, ""},
        {"/Filter [/AHx /FlateDecode] /DecodeParms [null << /Predictor 12 /Columns 4 >>]", hex(z), ""},
        {"/Filter /FlateDecode /DP << /Predictor 12 /Columns 4 >>", z, ""},
    };
    for (const auto& c : cases) {
        one_stream s(c.dict, c.data, c.extra);
        EXPECT_EQ(hex(s.decode()), "0101010102020202") << c.dict;
    }
}

TEST(pdf_filters, damaged_deflate_keeps_what_was_inflated)
{
    std::string text;
    for (int i = 0; i < 2000; ++i) text += "line " + std::to_string(i) + "\n";
    const std::string z = zlib_stream(text);
    // Half of the compressed bytes cut the data in mid-stream and take the checksum with them.
    one_stream s("/Filter /FlateDecode", z.substr(0, z.size() / 2));
    const std::string out = s.decode();
    EXPECT_EQ(s.reader->damaged_streams, 1u);
    EXPECT_FALSE(out.empty());
    EXPECT_LT(out.size(), text.size());
    // What remains must be an exact beginning of the text: no rubbish at the cut, and a nonzero
    // damage count instead of an exception.
    EXPECT_EQ(out, text.substr(0, out.size()));
}

// Each stage at its cap of 64 MiB, one test each so that they run side by
// side.
constexpr std::size_t cap = 67108864;

TEST(pdf_filters, deflate_is_cut_at_the_cap_and_counted_as_damaged)
{
    // 100 bytes past the cap are enough to reach it, and zeros keep the compressed data small.
    one_stream s("/Filter /FlateDecode", archive_test::zlib_reference_compress(std::string(cap + 100, '\0'), 1, 15));
    const std::size_t size = s.decode().size();
    EXPECT_LE(size, cap);
    // The cut may fall up to 1023 bytes short of the cap, but not past it. Unlike the other
    // stages, deflate does not throw here.
    EXPECT_GT(size, cap - 1024);
    EXPECT_EQ(s.reader->damaged_streams, 1u);
}

TEST(pdf_filters, predictor_output_is_capped)
{
    // A second row of 34 MiB, padded, passes the cap.
    const std::string data = archive_test::zlib_reference_compress(std::string(34 * 1048576 + 2, '\0'), 1, 15);
    // A row is 17 colors x 16 bits x 1048576 columns = 34 MiB plus its tag. The data holds one
    // full row and the tag of a second, so it inflates below the cap, but two rows of output would
    // need 68 MiB.
    one_stream s("/Filter /FlateDecode /DecodeParms << /Predictor 10 /Colors 17 /BitsPerComponent 16 "
                 "/Columns 1048576 >>",
                 data);
    EXPECT_EQ(error_of([&] { s.decode(); }), "PDF: stream too large");
}

TEST(pdf_filters, lzw_output_is_capped)
{
    // The longest entry over and over.
    lzw_writer w;
    std::size_t size = 258;
    int width = 9;
    w.put('a', width);
    // Fills the table to its last entry, 4095, writing the newest code each time with an early
    // change of 1. The width then stays at 12.
    while (size < 4096) {
        w.put(static_cast<unsigned>(size), width);
        ++size;
        if (size + 1 >= (std::size_t{1} << width) && width < 12) ++width;
    }
    // Entry 258 is two letters long and each next one a letter longer, so 4095 stands for 3839
    // letters. 20000 of them make 76780000 bytes, over the cap, from about 30 KB of codes.
    for (int i = 0; i < 20000; ++i) w.put(4095, 12);
    EXPECT_EQ(error_of([&] { lzw_decode(w.finish(), 1); }), "PDF: LZW stream too large");
}

TEST(pdf_filters, run_length_output_is_capped)
{
    std::string runs;
    // 0x81 is 129, so each pair gives 257 - 129 = 128 letters. One pair more than cap / 128 passes
    // the cap by 128 bytes.
    for (std::size_t i = 0; i < cap / 128 + 1; ++i) runs += "\x81z";
    EXPECT_EQ(error_of([&] { run_length_decode(runs); }), "PDF: run length stream too large");
    // Without the last pair the output is exactly the cap, which is still accepted.
    EXPECT_EQ(run_length_decode(runs.substr(0, runs.size() - 2)).size(), cap);
}

TEST(pdf_filters, ascii85_output_is_capped)
{
    // Each z gives four zero bytes, so cap / 4 of them reach the cap exactly, and one more is
    // refused.
    EXPECT_EQ(error_of([&] { ascii85_decode(std::string(cap / 4 + 1, 'z')); }), "PDF: ASCII85 stream too large");
    EXPECT_EQ(ascii85_decode(std::string(cap / 4, 'z')).size(), cap);
}

TEST(pdf_filters, ascii_hex_output_is_capped)
{
    // Two digits make a byte, and the odd last digit makes one more than the cap allows.
    EXPECT_EQ(error_of([&] { ascii_hex_decode(std::string(2 * cap + 1, '0')); }), "PDF: ASCIIHex stream too large");
}

TEST(pdf_filters, document_budget)
{
    one_stream s("", "abc");
    // Charges the reader up to exactly 1 GiB, counted over the whole document. Reaching the limit
    // is allowed; the three bytes of the stream then pass it.
    s.reader->charge_decoded(1073741824 - s.reader->decoded_bytes);
    EXPECT_FALSE(s.reader->budget_exceeded());
    EXPECT_THROW(
        {
            try {
                // The message is checked on the way and the exception thrown on, so that
                // EXPECT_THROW can check its type as well.
                s.decode();
            } catch (const dlib::pdf_error& e) {
                EXPECT_STREQ(e.what(), "PDF: the decoded streams exceed the size limit");
                throw;
            }
        },
        dlib::pdf_error);
    EXPECT_TRUE(s.reader->budget_exceeded());
}

// Every filter and predictor in a file written by Python's zlib, base64 and
// small encoders, decoded by qpdf as the control.
TEST(pdf_filters, same_bytes_as_qpdf)
{
    PDF_REQUIRE_TOOL("qpdf");
    PDF_REQUIRE_TOOL("python3");
    temp_folder tmp;
    const auto script = tmp / "make.py";
    // The fixed seed keeps the data the same from run to run. The PNG encoder goes through tags 0
    // to 4 row by row under both predictors, so decoding must follow each row's tag and not the
    // /Predictor number. The LZW encoder adds an entry one code sooner than a decoder can, hence
    // its nxt - 1 in the width test, and it clears the table before it is full.
    write_file(script, R"PY(
import base64, random, sys, zlib
random.seed(5)
words = [b'the ', b'records ', b'of ', b'protected ', b'files ', b'BT ', b'(Hello) Tj ', b'ET\n', b'0 0 1 rg ']
text = b''.join(random.choice(words) for _ in range(3000))
binary = bytes(random.randrange(256) for _ in range(3000))

def lzw(data, early):
    out, buf, held = bytearray(), 0, 0
    def put(code, width):
        nonlocal buf, held
        buf = (buf << width) | code; held += width
        while held >= 8:
            out.append((buf >> (held - 8)) & 255); held -= 8
        buf &= (1 << held) - 1
    table = {bytes([i]): i for i in range(256)}
    nxt, width = 258, 9
    put(256, width)
    w = b''
    for c in data:
        wc = w + bytes([c])
        if wc in table:
            w = wc; continue
        put(table[w], width)
        if nxt < 4096:
            table[wc] = nxt; nxt += 1
        if nxt - 1 + early >= (1 << width) and width < 12: width += 1
        if nxt >= 4094:
            put(256, width); table = {bytes([i]): i for i in range(256)}; nxt, width = 258, 9
        w = bytes([c])
    put(table[w], width)
    nxt += 1
    if nxt - 1 + early >= (1 << width) and width < 12: width += 1
    put(257, width)
    if held: out.append((buf << (8 - held)) & 255)
    return bytes(out)

def run_length(data):
    out, i = bytearray(), 0
    while i < len(data):
        j = i
        while j < len(data) and j - i < 128 and data[j] == data[i]: j += 1
        if j - i >= 2:
            out += bytes([257 - (j - i), data[i]]); i = j; continue
        j = i
        while j < len(data) and j - i < 128 and not (j + 1 < len(data) and data[j] == data[j + 1]): j += 1
        out += bytes([j - i - 1]) + data[i:j]; i = j
    return bytes(out + b'\x80')

def png(data, columns, bpp):
    rows, prev, out = [data[i:i + columns] for i in range(0, len(data), columns)], bytes(columns), bytearray()
    for n, row in enumerate(rows):
        row = row.ljust(columns, b'\0'); t = n % 5; out.append(t)
        for j, x in enumerate(row):
            a = row[j - bpp] if j >= bpp else 0; b = prev[j]; c = prev[j - bpp] if j >= bpp else 0
            if t == 1: p = a
            elif t == 2: p = b
            elif t == 3: p = (a + b) // 2
            elif t == 4:
                q = a + b - c; pa, pb, pc = abs(q - a), abs(q - b), abs(q - c)
                p = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            else: p = 0
            out.append((x - p) & 255)
        prev = row
    return bytes(out)

def tiff(data, columns, bpp):
    out = bytearray(data)
    for r in range(0, len(data) - columns + 1, columns):
        for j in range(columns - 1, bpp - 1, -1):
            out[r + j] = (data[r + j] - data[r + j - bpp]) & 255
    return bytes(out)

streams = [
    (b'/Filter /FlateDecode', zlib.compress(text)),
    (b'/Filter /FlateDecode', zlib.compress(binary, 1)),
    (b'/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 30 >>', zlib.compress(png(binary, 30, 1))),
    (b'/Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors 3 /Columns 10 >>', zlib.compress(png(binary, 30, 3))),
    (b'/Filter /FlateDecode /DecodeParms << /Predictor 2 /Colors 3 /Columns 20 >>', zlib.compress(tiff(binary, 60, 3))),
    (b'/Filter /LZWDecode', lzw(text, 1)),
    (b'/Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>', lzw(text, 0)),
    (b'/Filter /LZWDecode', lzw(binary * 3, 1)),
    (b'/Filter /LZWDecode /DecodeParms << /Predictor 12 /Columns 30 >>', lzw(png(text, 30, 1), 1)),
    (b'/Filter /ASCIIHexDecode', base64.b16encode(binary) + b'>'),
    (b'/Filter /ASCIIHexDecode', b' '.join(base64.b16encode(binary[i:i + 7]).lower() for i in range(0, 301, 7)) + b'>'),
    (b'/Filter /ASCII85Decode', base64.a85encode(binary + bytes(40)) + b'~>'),
    (b'/Filter /ASCII85Decode', base64.a85encode(text[:1001], wrapcol=64) + b'~>'),
    (b'/Filter /RunLengthDecode', run_length(bytes(500) + binary[:300] + b'x' * 1000)),
    (b'/Filter [/ASCII85Decode /FlateDecode]', base64.a85encode(zlib.compress(text)) + b'~>'),
    (b'/Filter [/ASCIIHexDecode /RunLengthDecode]', base64.b16encode(run_length(text[:700])) + b'>'),
    (b'/Filter [/AHx /LZW] /DecodeParms [null << /EarlyChange 1 >>]', base64.b16encode(lzw(text[:2000], 1)) + b'>'),
]
out = bytearray(b'%PDF-1.7\n')
offsets = []
def obj(body):
    offsets.append(len(out)); out.extend(b'%d 0 obj\n' % len(offsets) + body + b'\nendobj\n')
obj(b'<< /Type /Catalog /Pages 2 0 R >>')
obj(b'<< /Type /Pages /Kids [] /Count 0 >>')
for d, data in streams:
    obj(b'<< ' + d + b' /Length %d >>\nstream\n' % len(data) + data + b'\nendstream')
x = len(out)
out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(offsets) + 1)
for o in offsets: out += b'%010d 00000 n \n' % o
out += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(offsets) + 1, x)
open(sys.argv[1], 'wb').write(out)
print(len(offsets))
)PY");
    const auto pdf = tmp / "filters.pdf";
    std::string count_text;
    // The script prints the number of objects it wrote; a failed run must stop here, before that
    // text is read as a number.
    ASSERT_EQ(run("python3 " + quoted(script) + " " + quoted(pdf), &count_text), 0) << count_text;
    const int count = std::stoi(count_text);
    const std::string bytes = read_file(pdf);
    pdf_reader reader(bytes);
    // Objects 1 and 2 are the catalog and the page tree; the streams begin at 3.
    for (int n = 3; n <= count; ++n) {
        const auto out = tmp / ("object" + std::to_string(n));
        // Status 3 is qpdf's "done, with warnings".
        std::string warnings;
        // The decoded bytes go to a file inside the parentheses, so that they do not mix with the
        // messages collected in warnings.
        const int status = run("(qpdf --show-object=" + std::to_string(n) + " --filtered-stream-data " + quoted(pdf) +
                                   " > " + quoted(out) + ")",
                               &warnings);
        ASSERT_TRUE(status == 0 || status == 3) << n << ": " << warnings;
        const std::string expected = read_file(out);
        const std::string ours = decode_stream(reader, reader.object_at(n));
        // Two empty results would compare as equal, so an empty control is a failure of its own.
        EXPECT_FALSE(expected.empty()) << n;
        EXPECT_TRUE(archive_test::same_bytes(ours, expected)) << "object " << n;
    }
    EXPECT_EQ(reader.damaged_streams, 0u);
}
