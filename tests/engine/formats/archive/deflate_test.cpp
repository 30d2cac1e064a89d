/*
 * Checks the DEFLATE compressor from both sides: its streams must decode with zlib and with the
 * project's own inflater, and their block layout must match what each test expects. A shared set
 * of samples, from empty to highly repetitive and incompressible data, feeds the round trips and
 * the size comparison with zlib. Where a stream should hold only stored blocks, a small parser
 * walks it and returns the block lengths. The last tests turn to the building blocks, code lengths
 * and canonical codes, and to the header of a dynamic block.
 */
#include "engine/formats/archive/deflate.h"

#include "engine/formats/archive/inflate.h"
#include "tests/engine/formats/archive/archive_test_support.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace archive_test;

namespace
{
    constexpr std::size_t unlimited = std::numeric_limits<std::size_t>::max();

    std::string ours_inflated(const std::string& raw)
    {
        // A malformed stream makes inflate_raw throw, which fails the calling test instead of
        // returning partial output.
        std::string out;
        dlib::inflate_raw(raw.data(), raw.size(), unlimited, nullptr, out);
        return out;
    }

    struct sample
    {
        const char* name;
        std::string data;
    };

    const std::vector<sample>& samples()
    {
        // Built once, since two tests walk the whole list. The first three samples are too short
        // for the size comparison, which skips them.
        static const std::vector<sample> s = {
            {"empty", ""},
            {"one byte", "x"},
            {"three bytes", "abc"},
            {"text", words(150000, 31)},
            {"incompressible", random_bytes(100000, 32)},
            {"long run", std::string(70000, 'z')},
            {"two-byte period", [] {
                 // Gives 80000 bytes that repeat at distance 2, whereas the long run repeats at
                 // distance 1.
                 std::string r;
                 for (int i = 0; i < 40000; ++i) r += "ab";
                 return r;
             }()},
            {"mixed", mixed(400000, 33)},
            {"block boundary", words(32768 * 3, 34)},
        };
        return s;
    }

    // Parses the stored blocks of a stream made only of them.
    std::vector<std::size_t> stored_lengths(const std::string& s)
    {
        std::vector<std::size_t> lengths;
        std::size_t pos = 0;
        for (;;) {
            // Bit 0 marks the final block and bits 1 and 2 hold the type, which is 0 for stored. A
            // stored block ends on a byte boundary, so the next header starts at a whole byte.
            // at() throws if a broken length leads past the end.
            const auto header = static_cast<unsigned char>(s.at(pos));
            EXPECT_EQ(header & 6, 0) << "not a stored block";
            // The length is 16 bits, low byte first: FF FF gives 65535 and 05 00 gives 5.
            const std::size_t len = static_cast<unsigned char>(s.at(pos + 1)) | static_cast<unsigned char>(s.at(pos + 2)) << 8;
            lengths.push_back(len);
            // Five bytes come before the data: one for the header bits and padding, two for the
            // length and two for its complement, which is skipped unchecked.
            pos += 5 + len;
            if (header & 1) break;
        }
        // Nothing may follow the final block.
        EXPECT_EQ(pos, s.size());
        return lengths;
    }
}

TEST(deflate, every_level_inflates_with_zlib_and_with_ours)
{
    // Levels -1 and 10 lie just outside 0 to 9 and must still give valid streams.
    for (const auto& s : samples())
        for (int level = -1; level <= 10; ++level) {
            SCOPED_TRACE(std::string(s.name) + " level " + std::to_string(level));
            const std::string raw = dlib::deflate_compress(s.data, level);
            std::string reference;
            // Window bits of -15 tell zlib to expect raw DEFLATE; 15, used below, expects the zlib
            // header and checksum.
            ASSERT_TRUE(zlib_reference_inflate(raw, -15, reference));
            EXPECT_TRUE(same_bytes(reference, s.data));
            EXPECT_TRUE(same_bytes(ours_inflated(raw), s.data));
            const std::string z = dlib::zlib_compress(s.data, level);
            std::string from_zlib;
            ASSERT_TRUE(zlib_reference_inflate(z, 15, from_zlib));
            EXPECT_TRUE(same_bytes(from_zlib, s.data));
        }
}

TEST(deflate, empty_input_gives_one_empty_stored_block)
{
    for (int level : {-3, 0, 1, 6, 9, 12}) {
        // 01 is a final stored block, 00 00 its length and FF FF the complement.
        EXPECT_EQ(dlib::deflate_compress("", level), std::string("\x01\x00\x00\xFF\xFF", 5));
    }
    // The two header bytes come first, then the same five-byte block, then the Adler-32 of no
    // data, which is 1, high byte first.
    EXPECT_EQ(dlib::zlib_compress("", 6), std::string("\x78\x9C\x01\x00\x00\xFF\xFF\x00\x00\x00\x01", 11));
}

TEST(deflate, level_zero_cuts_stored_blocks_at_65535_bytes)
{
    const std::string in = random_bytes(140000, 35);
    for (int level : {0, -1}) {
        // A stored length has 16 bits, so 140000 bytes need two full blocks and one of 8930. Level
        // -1 must act like level 0.
        const auto lengths = stored_lengths(dlib::deflate_compress(in, level));
        EXPECT_EQ(lengths, (std::vector<std::size_t>{65535, 65535, 140000 - 2 * 65535}));
    }
}

TEST(deflate, level_above_nine_acts_as_nine)
{
    const std::string in = mixed(100000, 36);
    EXPECT_EQ(dlib::deflate_compress(in, 10), dlib::deflate_compress(in, 9));
    EXPECT_EQ(dlib::deflate_compress(in, 1000), dlib::deflate_compress(in, 9));
}

TEST(deflate, a_long_run_becomes_matches_of_258)
{
    // One literal and 272 matches (271 of 258 at distance 1 and one of 81):
    // a dynamic block of 2-bit symbols, under a hundred bytes.
    const std::string raw = dlib::deflate_compress(std::string(70000, 'q'), 6);
    EXPECT_LT(raw.size(), 100u);
    EXPECT_TRUE(same_bytes(ours_inflated(raw), std::string(70000, 'q')));
}

TEST(deflate, incompressible_input_stays_in_stored_blocks)
{
    const std::string in = random_bytes(300000, 37);
    const std::string raw = dlib::deflate_compress(in, 6);
    // Blocks of 32,768 symbols each (a few short matches make them cover a
    // little more), every one stored: 5 header bytes a block.
    const auto lengths = stored_lengths(raw);
    // A block covers fewer than 33500 bytes, and 300000 / 33500 is about 8.96, so there must be
    // more than eight.
    EXPECT_GE(lengths.size(), 8u);
    // The last block holds only what is left, so the size bounds leave it out.
    for (std::size_t i = 0; i + 1 < lengths.size(); ++i) {
        EXPECT_GE(lengths[i], 32768u);
        EXPECT_LT(lengths[i], 33500u);
    }
    EXPECT_EQ(raw.size(), in.size() + 5 * lengths.size());
}

TEST(deflate, compresses_about_as_well_as_zlib)
{
    // A loose bound: a broken matcher or block choice shows as a large gap.
    for (const auto& s : samples()) {
        if (s.data.size() < 1000) continue;
        const double ours = static_cast<double>(dlib::deflate_compress(s.data, 6).size());
        const double reference = static_cast<double>(zlib_reference_compress(s.data, 6, -15).size());
        // For a reference of 50000 bytes, the result must stay under 52064.
        EXPECT_LT(ours, reference * 1.04 + 64) << s.name;
    }
}

TEST(deflate, code_lengths_are_complete_and_limited)
{
    // Adds 2^(max - l) for each used code, so a complete code sums to exactly 2^max. With max 15,
    // lengths 1, 2 and 2 give 16384 + 8192 + 8192 = 32768. Zero lengths mean unused symbols and
    // add nothing.
    auto kraft = [](const std::vector<std::uint8_t>& lengths, int max) {
        std::uint64_t sum = 0;
        for (auto l : lengths)
            if (l) sum += std::uint64_t{1} << (max - l);
        return sum;
    };
    // Fibonacci frequencies force depths beyond the limit.
    std::vector<std::uint32_t> fib(30);
    // Without a limit, 30 such frequencies give a tree 29 levels deep, well past the largest limit
    // tested, 15.
    fib[0] = fib[1] = 1;
    for (std::size_t i = 2; i < fib.size(); ++i) fib[i] = fib[i - 1] + fib[i - 2];
    for (int max : {7, 9, 15}) {
        const auto lengths = dlib::build_code_lengths(fib, max);
        for (auto l : lengths) {
            EXPECT_GE(l, 1);
            EXPECT_LE(l, max);
        }
        EXPECT_EQ(kraft(lengths, max), std::uint64_t{1} << max);
        // More frequent symbols never get longer codes.
        for (std::size_t i = 1; i < lengths.size(); ++i) EXPECT_LE(lengths[i], lengths[i - 1]);
    }
    std::mt19937 rng(38);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::uint32_t> f(286);
        // About a third of the frequencies are zero outright, and the rest range from 0 to below
        // 2^19, so the trees come out very uneven.
        for (auto& v : f) v = (rng() % 3 == 0) ? 0 : rng() % (1u << (rng() % 20));
        const auto lengths = dlib::build_code_lengths(f, 15);
        int used = 0;
        for (std::size_t i = 0; i < f.size(); ++i) {
            if (f[i]) {
                EXPECT_GT(lengths[i], 0);
            }
            used += lengths[i] != 0;
        }
        // A single code of length 1 fills only half of the code space, so completeness is asked
        // only from two codes up.
        if (used >= 2) {
            EXPECT_EQ(kraft(lengths, 15), std::uint64_t{1} << 15);
        }
    }
}

TEST(deflate, code_lengths_give_every_code_two_symbols)
{
    // Unused symbols are taken from the front until two have a code: with only symbol 2 in use,
    // symbol 0 is the filler.
    EXPECT_EQ(dlib::build_code_lengths({0, 0, 0}, 15), (std::vector<std::uint8_t>{1, 1, 0}));
    EXPECT_EQ(dlib::build_code_lengths({0, 0, 9}, 15), (std::vector<std::uint8_t>{1, 0, 1}));
    EXPECT_EQ(dlib::build_code_lengths({5, 0, 9}, 15), (std::vector<std::uint8_t>{1, 0, 1}));
}

TEST(deflate, canonical_codes_follow_the_rfc_example)
{
    // Lengths (3,3,3,3,3,2,4,4) give 010, 011, 100, 101, 110, 00, 1110, 1111,
    // written here bit-reversed.
    const auto codes = dlib::canonical_codes({3, 3, 3, 3, 3, 2, 4, 4});
    // DEFLATE sends a code from its top bit but fills bytes from the low bit, so a reversed code
    // can be written in one go. Symbol 1, for example, has 011 and is stored as 0b110.
    EXPECT_EQ(codes, (std::vector<std::uint16_t>{0b010, 0b110, 0b001, 0b101, 0b011, 0b00, 0b0111, 0b1111}));
}

TEST(deflate, a_block_without_matches_declares_two_distance_codes)
{
    // A walk over nine letters that never repeats a triple: no match exists,
    // yet Huffman coding pays, so the block is dynamic and its distance code
    // holds codes 0 and 1 (HDIST 2).
    const std::string letters = "etaoinshr";
    std::mt19937 rng(39);
    // One flag for each possible three-byte key. Three bytes is the shortest DEFLATE match, so a
    // walk without a repeated triple leaves nothing to match.
    std::vector<bool> seen(1 << 24);
    std::string in = "et";
    while (in.size() < 700) {
        bool extended = false;
        for (int attempt = 0; attempt < 40 && !extended; ++attempt) {
            const char c = letters[rng() % letters.size()];
            const unsigned key = static_cast<unsigned char>(in[in.size() - 2]) << 16 |
                                 static_cast<unsigned char>(in.back()) << 8 | static_cast<unsigned char>(c);
            if (seen[key]) continue;
            seen[key] = true;
            in += c;
            extended = true;
        }
        // After 40 failed draws the walk ends early; the assertion below makes sure that it is
        // still long enough.
        if (!extended) break;
    }
    ASSERT_GT(in.size(), 300u);
    const std::string raw = dlib::deflate_compress(in, 6);
    ASSERT_TRUE(same_bytes(ours_inflated(raw), in));
    ASSERT_EQ((static_cast<unsigned char>(raw[0]) >> 1) & 3, 2) << "dynamic block";
    // Three header bits and the five bits of HLIT fill the first byte, so HDIST is the low five
    // bits of the second. The field holds the count minus one.
    EXPECT_EQ((static_cast<unsigned char>(raw[1]) & 31) + 1, 2);
}
