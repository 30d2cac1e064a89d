/*
 * Decodes raw DEFLATE streams, and zlib streams on top of them with their Adler-32 check.
 * inflate_raw runs the blocks with one bit_reader for the input and one output_buffer for the
 * result, both passed on by reference, so a match may reach back into earlier blocks. Compressed
 * blocks use a literal and a distance table made by build_decode_table and read through
 * decode_symbol. A decoded entry is symbol << 4 | length, or 0 for no match, and the caller must
 * drop the length bits itself. Errors in the stream leave as exceptions.
 */
#include "engine/formats/archive/inflate.h"

#include "engine/formats/archive/deflate_tables.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace dlib
{
    namespace
    {
        using deflate_format::code_length_order;
        using deflate_format::distance_base;
        using deflate_format::distance_extra;
        using deflate_format::length_base;
        using deflate_format::length_extra;

        // Scratch bytes kept past the output so the fast loop may copy whole
        // 8-byte words; they are trimmed before the output is handed back.
        constexpr std::size_t slack = 16;
        // Room the fast loop needs for one symbol: the longest match plus slack.
        constexpr std::size_t fast_room = 258 + slack;
        // Writable bytes made at the start; the output then doubles as it needs.
        constexpr std::size_t initial_room = 65536;

        [[noreturn]] void fail(const char* what) { throw deflate_error(std::string("inflate_raw(): ") + what); }

        // The separate type lets a caller tell an output past the limit from damaged data, as
        // gzip_decompress does.
        [[noreturn]] void fail_limit() { throw inflate_limit_error("inflate_raw(): output exceeds the size limit"); }

        // Reads 8 bytes at any alignment, so all 8 must exist. The swap on big-endian machines
        // keeps the first input byte in the lowest bits, where the bit reader takes its next bits.
        inline std::uint64_t load_le64(const unsigned char* p)
        {
            std::uint64_t v;
            std::memcpy(&v, p, 8);
            if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap64(v);
            return v;
        }

        // Swaps neighbouring bits, then pairs, nibbles and bytes, so 0x0001 becomes 0x8000. It is
        // needed because Huffman codes are sent most significant bit first, while the reader holds
        // the stream least significant bit first.
        inline unsigned reverse16(unsigned v)
        {
            v = ((v >> 1) & 0x5555u) | ((v & 0x5555u) << 1);
            v = ((v >> 2) & 0x3333u) | ((v & 0x3333u) << 2);
            v = ((v >> 4) & 0x0F0Fu) | ((v & 0x0F0Fu) << 4);
            v = ((v >> 8) & 0x00FFu) | ((v & 0x00FFu) << 8);
            return v & 0xFFFFu;
        }

        // Canonical decoding of a code longer than 9 bits: the next 16 bits
        // read most-significant first, matched against lengths 10 to 15.
        // Gives symbol << 4 | length, or 0 when no code matches.
        [[gnu::noinline]] unsigned decode_long(const huffman_decode_table& t, std::uint64_t bits)
        {
            const unsigned r = reverse16(static_cast<unsigned>(bits & 0xFFFF));
            // Canonical codes of one length are consecutive numbers, so code - first[len] is the
            // rank of the symbol within that length, and a rank below count[len] means a match.
            for (unsigned len = 10; len <= 15; ++len) {
                const unsigned code = r >> (16 - len);
                if (code >= t.first[len] && code - t.first[len] < t.count[len])
                    return static_cast<unsigned>(t.symbols[t.offset[len] + code - t.first[len]]) << 4 | len;
            }
            return 0;
        }

        struct fixed_tables
        {
            huffman_decode_table literal;
            huffman_decode_table distance;
        };

        // The tables are built on the first call and then kept. The language runs the
        // initialisation of a local static once, even when several threads arrive together.
        const fixed_tables& fixed()
        {
            static const fixed_tables t = [] {
                fixed_tables f{};
                std::uint8_t lengths[288];
                std::fill(lengths, lengths + 144, 8);
                std::fill(lengths + 144, lengths + 256, 9);
                std::fill(lengths + 256, lengths + 280, 7);
                std::fill(lengths + 280, lengths + 288, 8);
                build_decode_table(f.literal, lengths, 288);
                // Only 30 of the 32 possible five-bit codes get a symbol. The other two find no
                // entry and end as an invalid distance code in compressed_block.
                std::fill(lengths, lengths + 30, 5);
                build_decode_table(f.distance, lengths, 30);
                return f;
            }();
            return t;
        }

        // The output string, written through a raw pointer and sized ahead
        // of the data. pos is the number of bytes decoded; the string is cut
        // back to pos whatever way decoding ends.
        struct output_buffer
        {
            std::string& s;
            std::size_t limit;
            std::size_t cap_max;  // limit plus slack, saturated
            std::size_t pos = 0;
            std::size_t phys = 0;
            unsigned char* base = nullptr;

            output_buffer(std::string& out, std::size_t lim, std::size_t reserve)
                : s(out), limit(lim),
                  cap_max(lim > std::numeric_limits<std::size_t>::max() - slack ? std::numeric_limits<std::size_t>::max()
                                                                                 : lim + slack)
            {
                // The capacity is reserved at once, but only a first stretch is
                // made writable: growing writes zeros, and a short stream must
                // not pay for the whole reservation (a gzip file of many tiny
                // members asks for it once per member).
                s.clear();
                s.reserve(reserve + slack);
                resize(std::min<std::size_t>(reserve, initial_room) + slack);
            }
            // pos never exceeds phys, so this only shrinks the string. After an exception the
            // caller's string holds the bytes decoded up to the error.
            ~output_buffer() { s.resize(pos); }
            output_buffer(const output_buffer&) = delete;
            output_buffer& operator=(const output_buffer&) = delete;

            // Growing may move the string's storage, so base is fetched again here. Pointers into
            // the output must be worked out after the last ensure, never kept across it.
            void resize(std::size_t n)
            {
                s.resize(n);
                phys = n;
                base = reinterpret_cast<unsigned char*>(s.data());
            }

            // Makes room for need bytes (need <= limit + slack), growing geometrically.
            void ensure(std::size_t need)
            {
                if (need <= phys) return;
                // The comparison comes before the doubling so that phys * 2 cannot overflow. With
                // a limit of 100,000, cap_max is 100,016; a phys of 65,552 is above half of that,
                // so the next growth goes straight to 100,016.
                std::size_t want = phys > cap_max / 2 ? cap_max : std::max<std::size_t>(phys * 2, 4096);
                want = std::min(std::max(want, need), cap_max);
                resize(want);
            }

            // Grows so that the fast loop can run, when the limit allows it.
            void ensure_fast_room()
            {
                // Close to the limit even cap_max leaves less than fast_room. Nothing grows then,
                // and compressed_block goes on in its checked loop.
                if (pos + fast_room <= phys || phys >= cap_max) return;
                ensure(std::min(pos + fast_room, cap_max));
            }
        };

        // Bit reader. buf holds cnt valid bits, least significant first; bits
        // above cnt are either zero or copies of the bytes at in, which a
        // later refill ORs in again unchanged. Past the end of the input the
        // reader feeds zero bytes and counts them in overrun, so the stream
        // has been overrun exactly when overrun * 8 > cnt.
        struct bit_reader
        {
            const unsigned char* start;
            // The next byte to load, not the next to decode: bytes before it may still wait in
            // buf.
            const unsigned char* in;
            const unsigned char* end;
            std::uint64_t buf = 0;
            unsigned cnt = 0;
            std::size_t overrun = 0;

            // Byte-wise refill, safe at the end of the input.
            inline void refill()
            {
                // Leaves 57 to 64 bits. At 64, some bits must be dropped before refill_fast, whose
                // shift needs cnt below 64.
                while (cnt <= 56) {
                    std::uint64_t b = 0;
                    if (in < end) b = *in++;
                    else ++overrun;
                    buf |= b << cnt;
                    cnt += 8;
                }
            }
            // Word refill; needs at least 8 input bytes left. Leaves 56 to 63 bits.
            inline void refill_fast()
            {
                // Loads a whole word above the bits held but counts only the bytes that fit
                // completely. With cnt = 20, in moves (63 - 20) >> 3 = 5 bytes and cnt becomes 20
                // | 56 = 60, which is 20 + 40.
                buf |= load_le64(in) << cnt;
                in += (63 - cnt) >> 3;
                cnt |= 56;
            }
            inline unsigned peek(unsigned n) const { return static_cast<unsigned>(buf & ((std::uint64_t{1} << n) - 1)); }
            inline void drop(unsigned n)
            {
                buf >>= n;
                cnt -= n;
            }
            inline unsigned take(unsigned n)
            {
                unsigned v = peek(n);
                drop(n);
                return v;
            }
            // Zero bytes loaded ahead do no harm until one of their bits is used. With overrun 3,
            // 24 of the held bits are made up: cnt = 30 is still fine, cnt = 23 is not. Once true
            // it stays true, as a refill past the end adds 8 to both sides, so callers may test
            // after several reads.
            inline bool overrun_past_end() const { return overrun * 8 > cnt; }
            // Input bytes used, the bits of the last byte rounded up.
            std::size_t consumed_bytes() const
            {
                // Bits loaded, fed zero bytes included, less the bits still held. With 5 real
                // bytes, overrun 3 and cnt 30, that is 64 - 30 = 34 bits, so 5 bytes.
                const std::uint64_t bits = (static_cast<std::uint64_t>(in - start) + overrun) * 8 - cnt;
                return static_cast<std::size_t>((bits + 7) / 8);
            }
            // Moves to the next byte boundary and gives back the whole bytes
            // held in the buffer, so that in is the next unread byte.
            void align_and_rewind()
            {
                // Loading goes by whole bytes, so cnt % 8 is what remains of the current byte. Fed
                // zero bytes were loaded last and are given back first: with k = 6 and overrun 2,
                // in moves back by 4. An overrun still above 0 afterwards means that made-up bits
                // were used.
                drop(cnt % 8);
                std::size_t k = cnt / 8;
                if (overrun >= k) overrun -= k;
                else {
                    in -= k - overrun;
                    overrun = 0;
                }
                buf = 0;
                cnt = 0;
            }
        };

        inline unsigned decode_symbol(const huffman_decode_table& t, std::uint64_t bits)
        {
            // Looks up the next 9 bits without consuming them. A zero length field stands for a
            // longer code as well as for an invalid one; decode_long tells the two apart.
            unsigned e = t.direct[bits & 511];
            if (e & 15) [[likely]]
                return e;
            return decode_long(t, bits);
        }

        void stored_block(bit_reader& br, output_buffer& o)
        {
            // The length fields start at a byte boundary. The refill after it guarantees the 32
            // bits that the two fields take.
            br.drop(br.cnt % 8);
            br.refill();
            const unsigned len = br.take(16);
            const unsigned nlen = br.take(16);
            if (nlen != (~len & 0xFFFFu)) fail("corrupt stored block length");
            if (len > o.limit - o.pos) fail_limit();
            // The buffer has already loaded bytes of the block's content. They go back to the
            // input first, so that the copy below can read everything from br.in.
            br.align_and_rewind();
            if (br.overrun > 0 || static_cast<std::size_t>(br.end - br.in) < len) fail("truncated stored block");
            o.ensure(o.pos + len);
            std::memcpy(o.base + o.pos, br.in, len);
            o.pos += len;
            br.in += len;
        }

        // Does not test for the end of the input. Its loops are bounded by the header counts, and
        // an overrun here is still seen by compressed_block at its first symbol.
        void read_dynamic_tables(bit_reader& br, huffman_decode_table& literal, huffman_decode_table& distance)
        {
            br.refill();
            const unsigned hlit = br.take(5) + 257;
            const unsigned hdist = br.take(5) + 1;
            const unsigned hclen = br.take(4) + 4;
            // The five-bit fields could give up to 288 and 32, more than the lengths array below
            // has room for.
            if (hlit > 286 || hdist > 30) fail("invalid dynamic block header");

            // Lengths that the block does not send stay 0, which marks the symbol as unused.
            std::uint8_t code_length_lengths[19] = {};
            for (unsigned i = 0; i < hclen; ++i) {
                br.refill();
                code_length_lengths[code_length_order[i]] = static_cast<std::uint8_t>(br.take(3));
            }
            huffman_decode_table code_lengths;
            if (!build_decode_table(code_lengths, code_length_lengths, 19)) fail("invalid code length code");

            // Both sets of lengths form one run, because a repeat may cross from the first into
            // the second. With hlit = 257, a repeat of 5 at index 255 also sets the first three
            // distance lengths.
            std::uint8_t lengths[286 + 30];
            const unsigned n = hlit + hdist;
            unsigned i = 0;
            while (i < n) {
                br.refill();
                const unsigned e = decode_symbol(code_lengths, br.buf);
                if (!e) fail("invalid code length symbol");
                br.drop(e & 15);
                const unsigned sym = e >> 4;
                if (sym < 16) {
                    lengths[i++] = static_cast<std::uint8_t>(sym);
                    continue;
                }
                std::uint8_t value = 0;
                unsigned repeat;
                // Symbol 16 copies the previous length 3 to 6 times, 17 writes 3 to 10 zeros and
                // 18 writes 11 to 138 zeros.
                if (sym == 16) {
                    if (i == 0) fail("repeat without a previous length");
                    value = lengths[i - 1];
                    repeat = 3 + br.take(2);
                } else if (sym == 17) {
                    repeat = 3 + br.take(3);
                } else {
                    repeat = 11 + br.take(7);
                }
                if (repeat > n - i) fail("code lengths overflow");
                std::memset(lengths + i, value, repeat);
                i += repeat;
            }
            // A block without this code could not end. The index is always filled, since hlit is
            // at least 257.
            if (lengths[256] == 0) fail("missing end-of-block code");
            if (!build_decode_table(literal, lengths, hlit) || !build_decode_table(distance, lengths + hlit, hdist))
                fail("over-subscribed Huffman code");
        }

        // Decodes the symbols of one compressed block up to its end-of-block
        // code. The fast loop runs while 8 input bytes and room for a longest
        // match (within the limit) remain, so it needs no per-symbol checks
        // beyond the code validity; the checked loop handles the rest.
        void compressed_block(bit_reader& br, output_buffer& o, const huffman_decode_table& literal,
                              const huffman_decode_table& distance)
        {
            const std::size_t limit = o.limit;
            for (;;) {
                o.ensure_fast_room();
                // Near the limit both room tests stop at the same place: for a limit of 1,000 they
                // hold up to pos 742, as 742 + 274 = 1,016 and 1,000 - 742 = 258.
                if (br.end - br.in >= 8 && o.pos + fast_room <= o.phys && limit - o.pos >= 258) {
                    // One refill serves the whole round: a match takes at most 15 + 5 + 15 + 13 =
                    // 48 bits, and at least 56 are held.
                    br.refill_fast();
                    unsigned e = decode_symbol(literal, br.buf);
                    if (!e) fail("invalid literal/length code");
                    br.drop(e & 15);
                    unsigned sym = e >> 4;
                    if (sym < 256) {
                        o.base[o.pos++] = static_cast<unsigned char>(sym);
                        // A second literal often fits in the bits already held (at
                        // least 41 remain after the first).
                        e = literal.direct[br.buf & 511];
                        // For a long code, a length or the end of the block nothing is dropped,
                        // and the next round decodes it again after a refill.
                        if ((e & 15) && (e >> 4) < 256) {
                            br.drop(e & 15);
                            o.base[o.pos++] = static_cast<unsigned char>(e >> 4);
                        }
                        continue;
                    }
                    if (sym == 256) return;
                    if (sym >= 286) fail("invalid length symbol");
                    sym -= 257;
                    const unsigned length = length_base[sym] + br.take(length_extra[sym]);
                    e = decode_symbol(distance, br.buf);
                    if (!e || (e >> 4) > 29) fail("invalid distance code");
                    br.drop(e & 15);
                    sym = e >> 4;
                    const std::size_t dist = distance_base[sym] + br.take(distance_extra[sym]);
                    if (dist > o.pos) fail("distance beyond the start of the output");
                    unsigned char* dst = o.base + o.pos;
                    const unsigned char* src = dst - dist;
                    unsigned char* const stop = dst + length;
                    // From distance 8 on, the source and target of one 8-byte step do not overlap.
                    // The last step may write up to 7 bytes too many, which fast_room covers and
                    // later output or the final trim removes.
                    if (dist >= 8) {
                        do {
                            std::memcpy(dst, src, 8);
                            dst += 8;
                            src += 8;
                        } while (dst < stop);
                    } else if (dist == 1) {
                        std::memset(dst, *src, length);
                    } else {
                        // Distances 2 to 7 must go byte by byte, as the copy reads bytes it has
                        // just written: after "abc", distance 3 and length 7 give "abcabca".
                        do *dst++ = *src++;
                        while (dst < stop);
                    }
                    o.pos += length;
                    continue;
                }

                // One symbol is decoded here with full checks, then the loop tries the fast
                // conditions again.
                br.refill();
                unsigned e = decode_symbol(literal, br.buf);
                if (!e) fail("invalid literal/length code");
                br.drop(e & 15);
                // Tested before the symbol is used, so that fed zero bits cannot turn into output.
                if (br.overrun_past_end()) fail("truncated stream");
                unsigned sym = e >> 4;
                if (sym < 256) {
                    // Fails only when one more byte is due, so an output of exactly limit bytes
                    // still reaches its end-of-block code.
                    if (o.pos >= limit) fail_limit();
                    o.ensure(o.pos + 1);
                    o.base[o.pos++] = static_cast<unsigned char>(sym);
                    continue;
                }
                if (sym == 256) return;
                if (sym >= 286) fail("invalid length symbol");
                sym -= 257;
                const unsigned length = length_base[sym] + br.take(length_extra[sym]);
                br.refill();
                e = decode_symbol(distance, br.buf);
                if (!e || (e >> 4) > 29) fail("invalid distance code");
                br.drop(e & 15);
                sym = e >> 4;
                const std::size_t dist = distance_base[sym] + br.take(distance_extra[sym]);
                if (br.overrun_past_end()) fail("truncated stream");
                if (dist > o.pos) fail("distance beyond the start of the output");
                if (length > limit - o.pos) fail_limit();
                o.ensure(o.pos + length);
                unsigned char* dst = o.base + o.pos;
                const unsigned char* src = dst - dist;
                for (unsigned k = 0; k < length; ++k) dst[k] = src[k];
                o.pos += length;
            }
        }
    }

    // Counts the symbols of each length, derives the first code of each length, then hands out
    // codes in symbol order. Returns false for a length above 15 or for more codes than a length
    // can hold. A code with gaps is accepted; its unused patterns stay 0 and decode as no match.
    bool build_decode_table(huffman_decode_table& t, const std::uint8_t* lengths, unsigned count)
    {
        std::memset(&t, 0, sizeof t);
        for (unsigned i = 0; i < count; ++i) {
            if (lengths[i] > 15) return false;
            ++t.count[lengths[i]];
        }
        // Unused symbols have length 0 and must not shift the first codes.
        t.count[0] = 0;
        std::uint32_t first = 0;
        std::uint16_t offset = 0;
        for (unsigned len = 1; len <= 15; ++len) {
            // For the fixed literal code, 24 codes of length 7 start at 0, length 8 starts at (0 +
            // 24) * 2 = 48, and length 9 at (48 + 152) * 2 = 400. Its 112 codes end at 511, the
            // last that fits in 9 bits.
            if (len > 1) first = (first + t.count[len - 1]) * 2;
            if (t.count[len] && first + t.count[len] - 1 >= (std::uint32_t{1} << len)) return false;
            t.first[len] = static_cast<std::uint16_t>(std::min<std::uint32_t>(first, 0xFFFF));
            t.offset[len] = offset;
            offset = static_cast<std::uint16_t>(offset + t.count[len]);
        }
        std::uint16_t next[16];
        std::memcpy(next, t.offset, sizeof next);
        for (unsigned sym = 0; sym < count; ++sym) {
            const unsigned len = lengths[sym];
            if (!len) continue;
            // The position in symbols, which is sorted by length and then by symbol. Less
            // offset[len] it is the rank that decode_long computes.
            const unsigned rank = next[len]++;
            t.symbols[rank] = static_cast<std::uint16_t>(sym);
            if (len > 9) continue;
            const unsigned code = t.first[len] + rank - t.offset[len];
            const unsigned rev = reverse16(code) >> (16 - len);
            const auto entry = static_cast<std::uint16_t>(sym << 4 | len);
            // Every 9-bit index whose low len bits equal the reversed code gets the entry,
            // whatever bits follow it. A 7-bit code fills 4 of the 512 places.
            for (unsigned idx = rev; idx < 512; idx += 1u << len) t.direct[idx] = entry;
        }
        return true;
    }

    void inflate_raw(const void* data, std::size_t size, std::size_t limit, std::size_t* consumed, std::string& out)
    {
        // A first guess at the output size, saturated against overflow: 1,000 input bytes ask for
        // 4,064. The limit and a fixed ceiling cap the reservation, and the buffer grows later if
        // the guess is too low.
        const std::size_t by_input = size > (std::numeric_limits<std::size_t>::max() - 64) / 4 ? std::numeric_limits<std::size_t>::max() : 4 * size + 64;
        output_buffer o(out, limit, std::min({by_input, limit, std::size_t{16777216}}));
        bit_reader br;
        br.start = br.in = static_cast<const unsigned char*>(data);
        br.end = br.start + size;

        bool final_block = false;
        do {
            br.refill();
            final_block = br.take(1) != 0;
            const unsigned type = br.take(2);
            if (type == 0) {
                stored_block(br, o);
            } else if (type == 1) {
                const fixed_tables& f = fixed();
                compressed_block(br, o, f.literal, f.distance);
            } else if (type == 2) {
                huffman_decode_table literal, distance;
                read_dynamic_tables(br, literal, distance);
                compressed_block(br, o, literal, distance);
            } else {
                fail("invalid block type");
            }
        } while (!final_block);
        // Past this test consumed_bytes is at most size, which callers rely on when they subtract
        // it from the length they passed.
        if (br.overrun_past_end()) fail("truncated stream");
        if (consumed) *consumed = br.consumed_bytes();
    }

    // On a deflate_error the pair holds false and the bytes decoded before the error.
    std::pair<std::string, bool> try_inflate_raw(std::string_view input, std::size_t limit)
    {
        std::pair<std::string, bool> result{std::string(), true};
        try {
            inflate_raw(input.data(), input.size(), limit, nullptr, result.first);
        } catch (const deflate_error&) {
            result.second = false;
        }
        return result;
    }

    std::uint32_t adler32(const void* data, std::size_t length, std::uint32_t initial)
    {
        constexpr std::uint32_t mod = 65521;
        auto p = static_cast<const unsigned char*>(data);
        std::uint32_t a = initial & 0xFFFF, b = initial >> 16;
        while (length) {
            // Both sums are reduced once per stretch, not per byte. 5,552 is the longest stretch
            // for which b, starting from reduced sums, cannot overflow 32 bits. For the single
            // byte 97 and an initial value of 1, both sums become 98.
            std::size_t n = std::min<std::size_t>(length, 5552);
            length -= n;
            while (n >= 8) {
                a += p[0]; b += a; a += p[1]; b += a; a += p[2]; b += a; a += p[3]; b += a;
                a += p[4]; b += a; a += p[5]; b += a; a += p[6]; b += a; a += p[7]; b += a;
                p += 8;
                n -= 8;
            }
            while (n--) {
                a += *p++;
                b += a;
            }
            a %= mod;
            b %= mod;
        }
        return b << 16 | a;
    }

    std::string zlib_decompress(std::string_view stream, std::size_t limit)
    {
        if (stream.size() < 2) throw deflate_error("zlib_decompress(): stream too short");
        const auto cmf = static_cast<unsigned char>(stream[0]);
        const auto flg = static_cast<unsigned char>(stream[1]);
        // The low four bits must name DEFLATE, the high four a window of at most 32 KiB, and the
        // two bytes read as one number must divide by 31: 78 9C is 30,876 = 31 * 996.
        if ((cmf & 0x0F) != 8 || cmf >= 0x80 || (cmf * 256u + flg) % 31 != 0)
            throw deflate_error("zlib_decompress(): invalid zlib header");
        if (flg & 0x20) throw deflate_error("zlib_decompress(): preset dictionaries are not supported");
        std::string out;
        std::size_t used = 0;
        inflate_raw(stream.data() + 2, stream.size() - 2, limit, &used, out);
        const std::size_t rest = stream.size() - 2 - used;
        if (rest < 4) throw deflate_error("zlib_decompress(): missing Adler-32 checksum");
        const auto* t = reinterpret_cast<const unsigned char*>(stream.data()) + 2 + used;
        // The zlib checksum is stored highest byte first, unlike the gzip trailer. Bytes after it
        // are ignored.
        const std::uint32_t stored = std::uint32_t{t[0]} << 24 | std::uint32_t{t[1]} << 16 | std::uint32_t{t[2]} << 8 | t[3];
        if (stored != adler32(out.data(), out.size(), 1)) throw deflate_error("zlib_decompress(): Adler-32 mismatch");
        return out;
    }
}
