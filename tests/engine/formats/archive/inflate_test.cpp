/*
 * Tests the inflater on streams written by zlib and on streams assembled bit by bit. The zlib
 * streams cover levels, strategies, window sizes, output limits, truncation and random damage,
 * with the original data or zlib's own decoder as the reference. The handmade ones each reach one
 * rule of the format, and their errors are caught as text and compared with the expected message.
 * The same checks extend to the zlib wrapper, its Adler-32 checksum and the table that maps
 * incoming bits to symbols.
 */
#include "engine/formats/archive/inflate.h"

#include "tests/engine/formats/archive/archive_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

using namespace archive_test;

namespace
{
    constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

    // Builds a DEFLATE stream bit by bit, least significant bit first.
    struct bits
    {
        std::string out;
        int used = 0;  // bits used in the last byte
        bits& put(unsigned value, int count)
        {
            // A new byte is opened only when a bit needs it. put(1, 1).put(2, 2) sends the bits 1,
            // 0, 1 and leaves the byte 0x05: a final block of type 2.
            for (int i = 0; i < count; ++i) {
                if (used == 0) out.push_back('\0');
                if ((value >> i) & 1) out.back() = static_cast<char>(out.back() | (1 << used));
                used = (used + 1) % 8;
            }
            return *this;
        }
        // A Huffman code is sent most significant bit first.
        bits& code(unsigned value, int count)
        {
            // Code 10 in binary goes out as 1, then 0, the reverse of what put does with a plain
            // number.
            for (int i = count - 1; i >= 0; --i) put((value >> i) & 1, 1);
            return *this;
        }
        bits& align()
        {
            // The rest of the last byte is already zero, so dropping the position is enough; the
            // next put opens a new byte.
            used = 0;
            return *this;
        }
        bits& bytes(const std::string& b)
        {
            // The contents of a stored block start on a byte boundary.
            align();
            out += b;
            return *this;
        }
    };

    // Fixed literal/length code of RFC 1951 for a symbol.
    void fixed_symbol(bits& b, unsigned sym)
    {
        // The four ranges have codes of 8, 9, 7 and 8 bits. 'a' is 97 and gets 0x30 + 97 = 0x91,
        // while the end-of-block symbol 256 gets seven zero bits.
        if (sym < 144) b.code(0x30 + sym, 8);
        else if (sym < 256) b.code(0x190 + sym - 144, 9);
        else if (sym < 280) b.code(sym - 256, 7);
        else b.code(0xC0 + sym - 280, 8);
    }

    std::string inflate(const std::string& s, std::size_t limit = unlimited, std::size_t* consumed = nullptr)
    {
        // When inflate_raw throws, the partial output is lost with this local string. Tests that
        // inspect it call inflate_raw directly.
        std::string out;
        dlib::inflate_raw(s.data(), s.size(), limit, consumed, out);
        return out;
    }

    std::string error_of(const std::function<void()>& f)
    {
        // Only deflate_error is turned into text; another kind of exception escapes and fails the
        // test. The text returned when nothing is thrown matches none of the expected messages.
        try {
            f();
        } catch (const dlib::deflate_error& e) {
            return e.what();
        }
        return "(no error)";
    }

    // A final dynamic block header whose code-length code gives every symbol
    // 0..18 length 5 (an incomplete code, which is accepted), so that
    // code-length symbol s is sent as the 5-bit code s.
    bits dynamic_header(unsigned hlit, unsigned hdist)
    {
        bits b;
        // The fields hold the counts minus their minimum, so hlit must be at least 257 and hdist
        // at least 1. The last field announces all 19 code-length lengths.
        b.put(1, 1).put(2, 2).put(hlit - 257, 5).put(hdist - 1, 5).put(19 - 4, 4);
        // Nineteen codes of length 5 use 19 of the 32 possible values. Canonical codes of equal
        // length follow symbol order, so symbol s gets code s whatever order the lengths are sent
        // in.
        for (int i = 0; i < 19; ++i) b.put(5, 3);
        return b;
    }
    // Code-length symbol s under the all-length-5 code-length code.
    void cl(bits& b, unsigned s) { b.code(s, 5); }
}

TEST(inflate, decodes_what_zlib_writes_at_every_level_and_strategy)
{
    const std::vector<std::string> inputs = {"", "a", words(100000, 1), random_bytes(70000, 2),
                                             std::string(200000, 'x'), mixed(300000, 3)};
    // These steer zlib to different streams: Z_HUFFMAN_ONLY writes no matches, Z_RLE only matches
    // at distance 1, and Z_FIXED no dynamic blocks.
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (const auto& in : inputs)
        for (int level = 0; level <= 9; ++level)
            for (int strategy : strategies) {
                SCOPED_TRACE("size " + std::to_string(in.size()) + " level " + std::to_string(level) +
                             " strategy " + std::to_string(strategy));
                const std::string raw = zlib_reference_compress(in, level, -15, strategy);
                std::size_t consumed = 0;
                // The added text shows that decoding stops at the end of the final block and that
                // consumed counts the stream alone, not all of the input.
                EXPECT_TRUE(same_bytes(inflate(raw + "trailing", unlimited, &consumed), in));
                EXPECT_EQ(consumed, raw.size());
                const std::string z = zlib_reference_compress(in, level, 15, strategy);
                // Bytes after the checksum are accepted as well.
                EXPECT_TRUE(same_bytes(dlib::zlib_decompress(z + "xyz", unlimited), in));
            }
}

TEST(inflate, decodes_small_windows_and_every_size_near_the_fast_loop_bounds)
{
    for (std::size_t n = 0; n < 600; n += 7) {
        const std::string in = mixed(n, static_cast<std::uint32_t>(n));
        // Negative values ask for raw streams, here with windows of 512, 4096 and 32768 bytes.
        for (int wbits : {-9, -12, -15}) {
            const std::string raw = zlib_reference_compress(in, 9, wbits);
            EXPECT_TRUE(same_bytes(inflate(raw), in)) << n;
            // A limit equal to the output size must not count as exceeded.
            EXPECT_TRUE(same_bytes(inflate(raw, n), in)) << n;
        }
    }
}

TEST(inflate, refuses_zlib_streams_with_a_preset_dictionary)
{
    const std::string dict = "the records of protected files";
    // Compressing with a dictionary sets the flag in the zlib header that the decompressor has to
    // refuse.
    const std::string z = zlib_reference_compress(words(1000, 5), 6, 15, Z_DEFAULT_STRATEGY, &dict);
    EXPECT_EQ(error_of([&] { dlib::zlib_decompress(z, unlimited); }),
              "zlib_decompress(): preset dictionaries are not supported");
}

TEST(inflate, holds_the_output_limit_exactly)
{
    const std::string in = mixed(50000, 9);
    for (int level : {0, 1, 6, 9})
        for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED, Z_RLE, Z_HUFFMAN_ONLY}) {
            const std::string raw = zlib_reference_compress(in, level, -15, strategy);
            EXPECT_TRUE(same_bytes(inflate(raw, in.size()), in));
            std::string out;
            // One byte less than needed must fail. out is passed in directly so that it can be
            // examined after the throw.
            EXPECT_EQ(error_of([&] { dlib::inflate_raw(raw.data(), raw.size(), in.size() - 1, nullptr, out); }),
                      "inflate_raw(): output exceeds the size limit");
            // A match that would cross the limit is not copied in part, so
            // only a stream ending in a literal fills the limit exactly (a
            // stored block is refused whole).
            EXPECT_LE(out.size(), in.size() - 1);
            // Whatever was written before the refusal must be the true beginning of the data.
            EXPECT_TRUE(same_bytes(out, in.substr(0, out.size())));
            // With Z_HUFFMAN_ONLY each output byte is a literal, so the limit is reached exactly.
            // Level 0 is left out because it writes stored blocks whatever the strategy.
            if (level != 0 && strategy == Z_HUFFMAN_ONLY) {
                EXPECT_EQ(out.size(), in.size() - 1);
            }
        }
}

TEST(inflate, limit_zero_accepts_an_empty_block_and_refuses_a_literal)
{
    // The low ten bits are a final block, type 1 and the seven-bit end-of-block code: a valid
    // stream without output.
    EXPECT_EQ(inflate(std::string("\x03\x00", 2), 0), "");
    bits b;
    // A final block with fixed codes, holding one literal and the end-of-block symbol.
    b.put(1, 1).put(1, 2);
    fixed_symbol(b, 'A');
    fixed_symbol(b, 256);
    EXPECT_EQ(inflate(b.out, 1), "A");
    EXPECT_EQ(error_of([&] { inflate(b.out, 0); }), "inflate_raw(): output exceeds the size limit");
}

TEST(inflate, every_cut_of_a_stream_fails_cleanly)
{
    const std::string in = mixed(20000, 11);
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
        const std::string raw = zlib_reference_compress(in, 6, -15, strategy);
        // Stops one byte short of the full stream, since the complete one is valid.
        for (std::size_t cut = 0; cut < raw.size(); ++cut) {
            std::string out;
            const std::string e = error_of([&] { dlib::inflate_raw(raw.data(), cut, unlimited, nullptr, out); });
            // The message depends on where the cut falls, so only its prefix is checked: rfind
            // from position 0 can match nowhere but at the start.
            EXPECT_EQ(e.rfind("inflate_raw(): ", 0), 0u) << cut << ": " << e;
            EXPECT_TRUE(same_bytes(out, in.substr(0, out.size())));
        }
        EXPECT_EQ(error_of([&] { inflate(raw.substr(0, raw.size() / 2)); }), "inflate_raw(): truncated stream");
    }
}

TEST(inflate, decoded_corruptions_agree_with_zlib)
{
    const std::string in = mixed(30000, 12);
    const std::string raw = zlib_reference_compress(in, 6, -15);
    std::mt19937 rng(13);
    int agreed = 0;
    for (int round = 0; round < 400; ++round) {
        std::string bad = raw;
        // Flips one bit in each of three randomly chosen bytes; the same byte may be picked more
        // than once.
        for (int k = 0; k < 3; ++k) bad[rng() % bad.size()] ^= static_cast<char>(1u << (rng() % 8));
        std::string ours;
        bool ours_ok = true;
        try {
            // Damage can turn into long matches, so the output is capped at 1 MiB, well above the
            // 30000 bytes of the original.
            dlib::inflate_raw(bad.data(), bad.size(), 1 << 20, nullptr, ours);
        } catch (const dlib::deflate_error&) {
            ours_ok = false;
        }
        std::string reference;
        const bool zlib_ok = zlib_reference_inflate(bad, -15, reference);
        // Streams that only one side accepts are passed over: this inflater takes some incomplete
        // codes that zlib refuses. Where both succeed, the output must be the same.
        if (ours_ok && zlib_ok) {
            EXPECT_TRUE(same_bytes(ours, reference));
            ++agreed;
        }
    }
    SUCCEED() << agreed << " corrupted streams decoded by both";
}

TEST(inflate, reports_each_malformed_stream)
{
    struct row
    {
        const char* what;
        std::function<std::string()> build;
        const char* message;
    };
    // Each stream is valid up to the part under test. The two header rows sit just past the
    // limits: a field of 30 means 257 + 30 = 287 literal codes, where 286 is the most, or 31
    // distance codes, where 30 is the most.
    const std::vector<row> rows = {
        {"block type 3", [] { return bits().put(1, 1).put(3, 2).out; }, "inflate_raw(): invalid block type"},
        {"stored length without its complement",
         [] { return bits().put(1, 1).put(0, 2).bytes(std::string("\x05\x00\x00\x00", 4)).out; },
         "inflate_raw(): corrupt stored block length"},
        {"stored block longer than the input",
         [] { return bits().put(1, 1).put(0, 2).bytes(std::string("\x05\x00\xFA\xFF" "abc", 7)).out; },
         "inflate_raw(): truncated stored block"},
        {"HLIT of 287",
         [] { return bits().put(1, 1).put(2, 2).put(30, 5).put(0, 5).put(0, 4).out; },
         "inflate_raw(): invalid dynamic block header"},
        {"HDIST of 31",
         [] { return bits().put(1, 1).put(2, 2).put(0, 5).put(30, 5).put(0, 4).out; },
         "inflate_raw(): invalid dynamic block header"},
        {"over-subscribed code-length code",
         [] {
             bits b;
             b.put(1, 1).put(2, 2).put(0, 5).put(0, 5).put(0, 4);
             // Only two codes of length 1 can exist, so four claim twice the code space.
             for (int i = 0; i < 4; ++i) b.put(1, 3);  // four codes of length 1
             return b.out;
         },
         "inflate_raw(): invalid code length code"},
        {"code-length symbol outside an incomplete code",
         [] {
             bits b;
             b.put(1, 1).put(2, 2).put(0, 5).put(0, 5).put(0, 4);
             // These lengths are sent in the order 16, 17, 18, 0, so the fourth one belongs to
             // symbol 0.
             b.put(0, 3).put(0, 3).put(0, 3).put(1, 3);  // only symbol 0, length 1: code "0"
             b.put(1, 1);                                // bit 1 matches nothing
             return b.out;
         },
         "inflate_raw(): invalid code length symbol"},
        {"repeat first",
         [] {
             bits b = dynamic_header(257, 1);
             // Symbol 16 repeats the previous length, and here it comes before any length has been
             // sent.
             cl(b, 16);
             b.put(0, 2);
             return b.out;
         },
         "inflate_raw(): repeat without a previous length"},
        {"zeros past HLIT + HDIST",
         [] {
             // Symbol 18 writes 11 zeros plus the value of its seven extra bits, so 127 gives 138
             // and 0 gives 11.
             bits b = dynamic_header(257, 1);
             cl(b, 18);
             b.put(127, 7);  // 138
             cl(b, 18);
             b.put(127, 7);  // 276
             cl(b, 18);
             b.put(0, 7);  // 287 > 258
             return b.out;
         },
         "inflate_raw(): code lengths overflow"},
        {"no end-of-block code",
         [] {
             // All 259 lengths are supplied, and symbols 0 and 257 form a complete code, so the
             // zero length of symbol 256 is the only thing left to object to.
             bits b = dynamic_header(258, 1);
             cl(b, 1);  // symbol 0
             cl(b, 18);
             b.put(127, 7);  // 1..138
             cl(b, 18);
             b.put(107, 7);  // 139..256
             cl(b, 1);       // 257
             cl(b, 1);       // distance 0
             return b.out;
         },
         "inflate_raw(): missing end-of-block code"},
        {"over-subscribed literal code",
         [] {
             bits b = dynamic_header(257, 1);
             // The header itself is well formed; the conflict appears only when the literal code
             // is built from these lengths.
             for (int i = 0; i < 257; ++i) cl(b, 1);  // 257 codes of length 1
             cl(b, 1);
             return b.out;
         },
         "inflate_raw(): over-subscribed Huffman code"},
        {"literal bits outside an incomplete code",
         [] {
             // A literal code with 256 as its only symbol is accepted, so the error has to come
             // from the data bit after the header.
             bits b = dynamic_header(257, 1);
             cl(b, 18);
             b.put(127, 7);  // 0..137
             cl(b, 18);
             b.put(107, 7);  // 138..255
             cl(b, 1);       // 256 alone: code "0"
             cl(b, 0);       // no distance code
             b.code(1, 1);   // matches nothing
             return b.out;
         },
         "inflate_raw(): invalid literal/length code"},
        {"fixed length symbol 286",
         [] {
             bits b;
             b.put(1, 1).put(1, 2);
             // Symbols 286 and 287 have fixed codes but stand for no length.
             fixed_symbol(b, 286);
             return b.out;
         },
         "inflate_raw(): invalid length symbol"},
        {"fixed distance code 30",
         [] {
             bits b;
             b.put(1, 1).put(1, 2);
             fixed_symbol(b, 'a');
             // Symbol 257 is a match of length 3 without extra bits, so the distance code follows
             // at once.
             fixed_symbol(b, 257);
             // Fixed distance codes have five bits, but values 30 and 31 stand for no distance.
             b.code(30, 5);
             return b.out;
         },
         "inflate_raw(): invalid distance code"},
        {"distance before the start",
         [] {
             bits b;
             b.put(1, 1).put(1, 2);
             fixed_symbol(b, 'a');
             fixed_symbol(b, 257);
             // Only one byte has been written at this point, so distance 2 reaches back before it.
             b.code(1, 5);  // distance 2
             fixed_symbol(b, 256);
             return b.out;
         },
         "inflate_raw(): distance beyond the start of the output"},
        {"cut inside a fixed block",
         [] {
             bits b;
             // The block is not final and never ends. After 3 header bits and the 8 of the
             // literal, 5 padding bits remain, too few for even a seven-bit code.
             b.put(0, 1).put(1, 2);
             fixed_symbol(b, 'a');
             return b.out;
         },
         "inflate_raw(): truncated stream"},
    };
    for (const auto& r : rows) EXPECT_EQ(error_of([&] { inflate(r.build()); }), r.message) << r.what;
}

TEST(inflate, decodes_incomplete_distance_codes)
{
    // Literal code: 'a' and 256 of length 1, plus symbol 257 (length 3): lengths
    // 'a'=1, 256=2, 257=2. Distance code: one code of length 1.
    bits b = dynamic_header(258, 1);
    cl(b, 18);
    // The 86 in the extra bits plus 11 gives 97 zeros, for symbols 0 to 96.
    b.put(97 - 11, 7);  // 0..96 zero
    cl(b, 1);           // 'a'
    cl(b, 18);
    b.put(127, 7);  // 98..235
    cl(b, 18);
    b.put(9, 7);  // 236..255 (20)
    cl(b, 2);     // 256
    cl(b, 2);     // 257
    cl(b, 1);     // distance 0
    // Lengths 1, 2 and 2 give the codes 0 for 'a', 10 for 256 and 11 for 257.
    b.code(0, 1);   // 'a'
    b.code(3, 2);   // 257: length 3
    // The single distance code is 0, and the bit 1 stays unassigned. Copying 3 bytes from distance
    // 1 overlaps the output being written, so one 'a' grows into four.
    b.code(0, 1);   // distance 1
    b.code(2, 2);   // end of block
    EXPECT_EQ(inflate(b.out), "aaaa");

    // No distance code at all: fine while the block holds no match.
    bits c = dynamic_header(257, 1);
    cl(c, 18);
    c.put(97 - 11, 7);
    cl(c, 1);  // 'a'
    cl(c, 18);
    c.put(127, 7);
    cl(c, 18);
    c.put(9, 7);  // 98..255
    cl(c, 1);      // 256
    // HDIST cannot be less than 1, so a block without distances still sends one length, which is
    // zero.
    cl(c, 0);      // distance 0: length 0
    // With two codes of length 1, 'a' is 0 and the end of the block is 1.
    c.code(0, 1).code(0, 1).code(1, 1);
    EXPECT_EQ(inflate(c.out), "aa");
}

TEST(inflate, zlib_stream_checks)
{
    const std::string in = words(5000, 21);
    const std::string z = zlib_reference_compress(in, 6, 15);
    std::string bad_sum = z;
    // Changes only the stored checksum, so the data still decodes and the comparison at the end
    // has to notice.
    bad_sum.back() = static_cast<char>(bad_sum.back() ^ 1);
    struct row
    {
        std::string stream;
        const char* message;
    };
    // The two header bytes, read as one number, must be a multiple of 31. 0x789D leaves 1 and
    // 0x799C leaves 8. 0x8898 divides evenly but asks for a window above 32768 bytes, and 0x78BB
    // divides evenly but has the dictionary flag set.
    const std::vector<row> rows = {
        {"x", "zlib_decompress(): stream too short"},
        {std::string("\x78\x9D\x03\x00", 4), "zlib_decompress(): invalid zlib header"},
        {std::string("\x79\x9C\x03\x00", 4), "zlib_decompress(): invalid zlib header"},
        {std::string("\x88\x98\x03\x00", 4), "zlib_decompress(): invalid zlib header"},
        {std::string("\x78\xBB\x03\x00", 4), "zlib_decompress(): preset dictionaries are not supported"},
        {z.substr(0, z.size() - 2), "zlib_decompress(): missing Adler-32 checksum"},
        {bad_sum, "zlib_decompress(): Adler-32 mismatch"},
        {std::string("\x78\x9C\x01\x00", 4), "inflate_raw(): corrupt stored block length"},
    };
    for (const auto& r : rows) EXPECT_EQ(error_of([&] { dlib::zlib_decompress(r.stream, unlimited); }), r.message);
    EXPECT_TRUE(same_bytes(dlib::zlib_decompress(z, in.size()), in));
    // The limit is passed on to the raw decoder, whose message comes through unchanged.
    EXPECT_EQ(error_of([&] { dlib::zlib_decompress(z, in.size() - 1); }),
              "inflate_raw(): output exceeds the size limit");
}

TEST(inflate, try_inflate_raw_keeps_what_decoded)
{
    const std::string in = words(40000, 22);
    const std::string raw = zlib_reference_compress(in, 6, -15);
    // Returns the output with a success flag, so a broken stream is reported without an exception.
    auto [out, ok] = dlib::try_inflate_raw(raw, unlimited);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(same_bytes(out, in));
    auto [part, ok2] = dlib::try_inflate_raw(std::string_view(raw).substr(0, raw.size() / 2), unlimited);
    EXPECT_FALSE(ok2);
    // Half of the stream must leave something behind, or the prefix check below would pass on an
    // empty string.
    EXPECT_FALSE(part.empty());
    EXPECT_TRUE(same_bytes(part, in.substr(0, part.size())));
}

TEST(inflate, adler32_matches_zlib)
{
    // The third argument is the starting sum, which comes back unchanged when there is no data.
    EXPECT_EQ(dlib::adler32("", 0, 1), 1u);
    // The long tail of 0xFF bytes makes the sums grow as fast as they can, so a modulo step taken
    // too late would overflow and show up at full length.
    const std::string data = random_bytes(200000, 23) + std::string(100000, '\xFF');
    for (std::size_t n : {std::size_t{1}, std::size_t{15}, std::size_t{5552}, std::size_t{5553}, std::size_t{65536},
                          data.size()}) {
        const uLong ref = ::adler32(1, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(n));
        EXPECT_EQ(dlib::adler32(data.data(), n, 1), ref) << n;
    }
    // The sum of the first 1000 bytes is the start value for the next 5000, and the result must
    // equal one pass over all 6000.
    const std::uint32_t half = dlib::adler32(data.data(), 1000, 1);
    EXPECT_EQ(dlib::adler32(data.data() + 1000, 5000, half), dlib::adler32(data.data(), 6000, 1));
}

TEST(inflate, build_decode_table_refuses_over_subscribed_codes)
{
    dlib::huffman_decode_table t;
    // Two codes of length 1 already fill the code space.
    const std::uint8_t three_ones[] = {1, 1, 1};
    EXPECT_FALSE(dlib::build_decode_table(t, three_ones, 3));
    // DEFLATE codes have at most 15 bits, so a length of 16 is refused.
    const std::uint8_t too_long[] = {16, 1};
    EXPECT_FALSE(dlib::build_decode_table(t, too_long, 2));
    // Incomplete codes, down to no code at all, are accepted here; a bit pattern without a symbol
    // is an error only once a stream uses it.
    const std::uint8_t one[] = {0, 3};
    EXPECT_TRUE(dlib::build_decode_table(t, one, 2));
    const std::uint8_t none[] = {0, 0};
    EXPECT_TRUE(dlib::build_decode_table(t, none, 2));
    // RFC 1951's example: lengths 3,3,3,3,3,2,4,4 give F = 00, A = 010, G = 1110.
    const std::uint8_t example[] = {3, 3, 3, 3, 3, 2, 4, 4};
    ASSERT_TRUE(dlib::build_decode_table(t, example, 8));
    // An entry holds the symbol shifted left by four with the code length in the low four bits, so
    // G, symbol 6 with length 4, is stored as 100. The index has the first bit received as its
    // lowest bit, which is why the codes appear reversed.
    EXPECT_EQ(t.direct[0b00], 5 << 4 | 2);     // F: bits 0,0
    EXPECT_EQ(t.direct[0b010], 0 << 4 | 3);    // A: sent 0,1,0 -> index 0b010
    EXPECT_EQ(t.direct[0b0111], 6 << 4 | 4);   // G: sent 1,1,1,0 -> index 0b0111
}
