/*
 * Compresses bytes into a raw DEFLATE stream, or into one with a zlib header and checksum. The
 * encoder looks for earlier copies of the coming bytes through hash chains and collects literals
 * and matches, with their frequencies, until a block is full. The block is then written in the
 * cheapest form: stored, fixed codes or dynamic codes. Positions have to enter the chains in input
 * order, and the bit writer needs its space reserved before bits are written. The Huffman helpers
 * also serve two public functions that use no encoder.
 */
#include "engine/formats/archive/deflate.h"

#include "engine/formats/archive/deflate_tables.h"
#include "engine/formats/archive/inflate.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>

namespace dlib
{
    namespace
    {
        using deflate_format::code_length_order;
        using deflate_format::distance_base;
        using deflate_format::distance_extra;
        using deflate_format::length_base;
        using deflate_format::length_extra;

        // Must be a power of two, since positions are reduced to slots of prev_ with window - 1 as
        // a mask.
        constexpr std::size_t window = 32768;
        constexpr std::size_t hash_size = 32768;
        constexpr std::size_t block_symbols = 32768;

        // Search effort of one level: max_chain bounds the candidates examined per search, lazy
        // compares a match with the one at the next position, and nice_length is the length
        // accepted without that comparison.
        struct level_parameters
        {
            int max_chain;
            bool lazy;
            int nice_length;
        };
        // Indexed by level. Level 0 makes no search, as run() stores its input directly; levels 8
        // and 9 skip the look-ahead only for a full 258-byte match.
        constexpr level_parameters parameters[10] = {
            {0, false, 32},   {8, false, 32},   {16, false, 32}, {32, false, 32},  {32, true, 32},
            {64, true, 32},   {128, true, 32},  {256, true, 32}, {1024, true, 258}, {4096, true, 258},
        };

        // Length code index (0..28) of every match length 3..258, and
        // distance code of every distance (through two tables, as the codes
        // of distances above 256 depend only on (distance - 1) >> 7).
        struct code_tables
        {
            std::uint8_t length_code[259];
            std::uint8_t distance_code_low[256];   // distance - 1 for distances 1..256
            std::uint8_t distance_code_high[256];  // (distance - 1) >> 7 for distances 257..32768
        };

        const code_tables& codes()
        {
            static const code_tables t = [] {
                code_tables c{};
                for (unsigned len = 3; len <= 258; ++len) {
                    unsigned code = 0;
                    // Length 258 has a code of its own, so the search below stops at index 27,
                    // which covers 227 to 257.
                    if (len == 258) code = 28;
                    else
                        while (code + 1 < 28 && length_base[code + 1] <= len) ++code;
                    c.length_code[len] = static_cast<std::uint8_t>(code);
                }
                auto dcode = [](unsigned d) {
                    unsigned code = 0;
                    while (code + 1 < 30 && distance_base[code + 1] <= d) ++code;
                    return static_cast<std::uint8_t>(code);
                };
                for (unsigned d = 1; d <= 256; ++d) c.distance_code_low[d - 1] = dcode(d);
                // Starts at 2 because distance 257 gives (257 - 1) >> 7 = 2. The first distance of
                // a group, h * 128 + 1, stands for all 128 in it.
                for (unsigned h = 2; h < 256; ++h) c.distance_code_high[h] = dcode(h * 128 + 1);
                return c;
            }();
            return t;
        }

        // Distance 300 reads the high table at (300 - 1) >> 7 = 2, which holds 16, the code of
        // distance 257. d must not be 0.
        inline unsigned distance_code(const code_tables& t, unsigned d)
        {
            return d <= 256 ? t.distance_code_low[d - 1] : t.distance_code_high[(d - 1) >> 7];
        }

        // Length-limited Huffman lengths into out[0..n), by the two-queue
        // construction over the symbols sorted by ascending frequency.
        void code_lengths(const std::uint32_t* frequencies, unsigned n, unsigned max_length, std::uint8_t* out)
        {
            std::uint32_t freq[288];
            std::copy(frequencies, frequencies + n, freq);
            unsigned used = 0;
            for (unsigned i = 0; i < n; ++i) used += freq[i] != 0;
            // A complete code needs two symbols, so the first unused ones get a frequency of 1. A
            // block without matches thus gives distance codes 0 and 1 a length of 1 each.
            for (unsigned i = 0; i < n && used < 2; ++i)
                if (freq[i] == 0) {
                    freq[i] = 1;
                    ++used;
                }
            std::fill(out, out + n, std::uint8_t{0});
            if (used == 0) return;

            std::uint16_t sorted[288];
            unsigned m = 0;
            for (unsigned i = 0; i < n; ++i)
                if (freq[i]) sorted[m++] = static_cast<std::uint16_t>(i);
            std::stable_sort(sorted, sorted + m, [&](std::uint16_t a, std::uint16_t b) { return freq[a] < freq[b]; });

            // Nodes 0..m-1 are the sorted leaves, m..2m-2 the internal nodes
            // in creation order; weights and parents are kept per node.
            std::uint64_t weight[2 * 288];
            std::uint16_t parent[2 * 288];
            for (unsigned i = 0; i < m; ++i) weight[i] = freq[sorted[i]];
            unsigned leaf = 0, inner = m, next = m;
            // Takes the lighter of the two queue heads. Internal nodes are created in ascending
            // weight, so both queues stay sorted without a heap; on a tie the leaf goes first,
            // which keeps the tree shallow.
            auto take = [&]() -> unsigned {
                if (leaf < m && (inner >= next || weight[leaf] <= weight[inner])) return leaf++;
                return inner++;
            };
            while (next < 2 * m - 1) {
                const unsigned a = take();
                const unsigned b = take();
                weight[next] = weight[a] + weight[b];
                parent[a] = parent[b] = static_cast<std::uint16_t>(next);
                ++next;
            }
            unsigned depth[2 * 288];
            const unsigned root = 2 * m - 2;
            depth[root] = 0;
            // A parent is created after its children and has the higher index, so going down from
            // the root finds the parent's depth already set.
            for (unsigned i = root; i-- > 0;) depth[i] = depth[parent[i]] + 1;

            std::uint64_t count[16] = {};
            for (unsigned i = 0; i < m; ++i) ++count[std::min(depth[i], max_length)];
            std::uint64_t kraft = 0;
            // Sums the code space used, in units of the longest code: with max_length 7, a length
            // of 5 takes 1 << 2 = 4 of 128 units.
            for (unsigned len = 1; len <= max_length; ++len) kraft += count[len] << (max_length - len);
            const std::uint64_t full = std::uint64_t{1} << max_length;
            // Pulling deep leaves up to max_length can use more space than there is. Each round
            // frees one unit: a code at the limit goes, and a shorter one is replaced by two that
            // are one bit longer, so the symbol count stays the same. Depths 1, 2, 3, 4, 4 with a
            // limit of 3 give counts 1, 1, 3 and 9 of 8 units; one round makes them 1, 0, 4,
            // exactly 8.
            for (std::uint64_t overflow = kraft > full ? kraft - full : 0; overflow > 0; --overflow) {
                --count[max_length];
                unsigned t = max_length - 1;
                while (t > 0 && count[t] == 0) --t;
                --count[t];
                count[t + 1] += 2;
            }
            unsigned pos = 0;
            // sorted begins with the rarest symbols, so they receive the longest lengths; the
            // individual depths no longer matter.
            for (unsigned len = max_length; len >= 1; --len)
                for (std::uint64_t k = 0; k < count[len]; ++k) out[sorted[pos++]] = static_cast<std::uint8_t>(len);
        }

        // DEFLATE sends Huffman codes from their most significant bit, while the bit writer adds
        // values from the least significant, so codes are kept mirrored: 110 becomes 011.
        inline std::uint16_t reverse_bits(unsigned code, unsigned len)
        {
            unsigned r = 0;
            for (unsigned i = 0; i < len; ++i) {
                r = r << 1 | (code & 1);
                code >>= 1;
            }
            return static_cast<std::uint16_t>(r);
        }

        // Canonical codes, mirrored for the bit writer. Lengths 2, 1, 3, 3 give next[1] = 0,
        // next[2] = 2 and next[3] = 6, hence the codes 10, 0, 110 and 111 before mirroring. A
        // length of 0 gets code 0, and lengths must not exceed 15, the last index of the arrays.
        void make_codes(const std::uint8_t* lengths, unsigned n, std::uint16_t* out)
        {
            unsigned count[16] = {};
            for (unsigned i = 0; i < n; ++i) ++count[lengths[i]];
            count[0] = 0;
            unsigned next[16] = {};
            unsigned code = 0;
            for (unsigned len = 1; len <= 15; ++len) {
                code = (code + count[len - 1]) << 1;
                next[len] = code;
            }
            for (unsigned i = 0; i < n; ++i)
                out[i] = lengths[i] ? reverse_bits(next[lengths[i]]++, lengths[i]) : 0;
        }

        // Bits are added least-significant first; whole 32-bit groups go to
        // the output as soon as they are complete. The output is sized ahead
        // (reserve) and written through pos.
        struct bit_writer
        {
            std::string output;
            std::size_t pos = 0;
            std::uint64_t buf = 0;
            int count = 0;

            // Makes room for the given bytes plus 16 of slack, which takes in bits still held in
            // buf and the final flush. write_bits and append_bytes do not check the size
            // themselves.
            void reserve(std::size_t bytes)
            {
                if (output.size() - pos >= bytes + 16) return;
                output.resize(std::max(output.size() * 2, pos + bytes + 16));
            }
            // count <= 32 bits per call.
            inline void write_bits(std::uint64_t value, int n)
            {
                // value must have no bits set at n or above, as they would spill into the next
                // field. With count below 32 and n at most 32, the sum fits the 64 bits of buf.
                buf |= value << count;
                count += n;
                if (count >= 32) {
                    auto* p = reinterpret_cast<unsigned char*>(output.data()) + pos;
                    p[0] = static_cast<unsigned char>(buf);
                    p[1] = static_cast<unsigned char>(buf >> 8);
                    p[2] = static_cast<unsigned char>(buf >> 16);
                    p[3] = static_cast<unsigned char>(buf >> 24);
                    pos += 4;
                    buf >>= 32;
                    count -= 32;
                }
            }
            // Pads with zero bits to the byte boundary and flushes every byte.
            void align()
            {
                // Rounding up is enough to pad, since the bits of buf above count are already
                // zero: 13 bits become 16 and give two bytes.
                count = (count + 7) & ~7;
                while (count > 0) {
                    output[pos++] = static_cast<char>(buf & 0xFF);
                    buf >>= 8;
                    count -= 8;
                }
                buf = 0;
                count = 0;
            }
            // Copies straight to the output, so buf must be empty; otherwise the bits held there
            // would land after these bytes.
            void append_bytes(const unsigned char* data, std::size_t n)
            {
                std::memcpy(output.data() + pos, data, n);
                pos += n;
            }
            std::string finish()
            {
                align();
                output.resize(pos);
                return std::move(output);
            }
        };

        struct deflate_symbol
        {
            std::uint16_t value;     // literal byte, or match length
            std::uint16_t distance;  // 0 for a literal
        };

        // Compresses one input in a single run() call; the input is not copied and must outlive
        // the encoder. Pos is the type of the positions in head_, signed because -1 marks an empty
        // chain. deflate_compress picks 32 bits when the input size allows, which halves that
        // table.
        template <typename Pos>
        class deflate_encoder
        {
        public:
            deflate_encoder(std::string_view data, int lvl) : input_(reinterpret_cast<const unsigned char*>(data.data())), n_(data.size())
            {
                level_ = std::clamp(lvl, 0, 9);
                max_chain_ = parameters[level_].max_chain;
                lazy_ = parameters[level_].lazy;
                nice_length_ = parameters[level_].nice_length;
            }

            std::string run();

        private:
            // Hashes three bytes, the shortest match length, to the 15 bits that index head_.
            // Different triples can share a value, so candidates still have to be compared.
            static inline std::uint32_t hash_at(const unsigned char* p)
            {
                const std::uint32_t v = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
                return (v * 0x9E3779B1u) >> 17;
            }

            // Puts p at the head of its chain. The last two positions are skipped, as no three
            // bytes start there. A gap of 32768 or more is stored as 0 and ends the chain, being
            // out of reach for later positions too.
            inline void insert_hash(std::size_t p)
            {
                if (p + 2 < n_) {
                    const std::uint32_t h = hash_at(input_ + p);
                    const std::int64_t older = head_[h];
                    const std::int64_t gap = static_cast<std::int64_t>(p) - older;
                    prev_[p & (window - 1)] = older >= 0 && gap < static_cast<std::int64_t>(window)
                                                  ? static_cast<std::uint16_t>(gap)
                                                  : std::uint16_t{0};
                    head_[h] = static_cast<Pos>(p);
                }
            }

            // Compares eight bytes at a time and finds the first unequal byte from the XOR: on a
            // little-endian machine, 19 trailing zero bits mean 19 >> 3 = 2 more equal bytes. The
            // two ranges may overlap, as in a run of one byte.
            static inline std::size_t match_length(const unsigned char* a, const unsigned char* b, std::size_t max)
            {
                std::size_t len = 0;
                while (len + 8 <= max) {
                    std::uint64_t x, y;
                    std::memcpy(&x, a + len, 8);
                    std::memcpy(&y, b + len, 8);
                    if (x != y) {
                        if constexpr (std::endian::native == std::endian::little)
                            return len + static_cast<std::size_t>(std::countr_zero(x ^ y) >> 3);
                        else
                            return len + static_cast<std::size_t>(std::countl_zero(x ^ y) >> 3);
                    }
                    len += 8;
                }
                while (len < max && a[len] == b[len]) ++len;
                return len;
            }

            static inline std::uint32_t load32(const unsigned char* p)
            {
                std::uint32_t v;
                std::memcpy(&v, p, 4);
                return v;
            }

            // One walk along a hash chain: the longest match for position p
            // among the chain's candidates within the window, nearer
            // candidates winning ties. A candidate is measured only when it
            // could beat the best so far: its bytes at best - 3 .. best and
            // its first bytes agree.
            //
            // With beat > 0 only a match longer than beat is of interest (the
            // lazy look-ahead): the walk visits the same candidates, and since
            // the best only ever changes to a strictly longer match, starting
            // from beat finds the same longest match, or none.
            struct chain_walk
            {
                const unsigned char* s;
                std::size_t p;
                std::size_t max;
                // Exclusive bound: a candidate must lie above p - 32768, so distances reach at
                // most 32767.
                std::int64_t lowest;
                std::int64_t c;
                int budget;
                std::size_t best;
                // Stays 0 until a match longer than beat is found; result() relies on this, as
                // best itself starts at beat.
                std::size_t best_distance;
                bool active;
            };

            // Takes the chain head as it is now, so the positions before p must already be entered
            // and p itself must not be, or it would match itself at distance 0.
            inline void start_walk(chain_walk& w, std::size_t p, std::size_t beat) const
            {
                w.s = input_ + p;
                w.p = p;
                w.max = std::min<std::size_t>(258, n_ - p);
                w.lowest = static_cast<std::int64_t>(p) - static_cast<std::int64_t>(window);
                w.c = -1;
                w.budget = max_chain_;
                w.best = beat;
                w.best_distance = 0;
                w.active = false;
                if (p + 2 >= n_ || beat >= w.max) return;
                w.c = head_[hash_at(w.s)];
                w.active = w.c >= 0 && w.c > w.lowest && w.budget > 0;
            }

            // Examines the current candidate and moves to the next one.
            inline void step(chain_walk& w) const
            {
                const unsigned char* m = input_ + w.c;
                const unsigned char* s = w.s;
                const std::size_t best = w.best;
                bool measure;
                // To win, a candidate must agree at byte best. From best = 3 on it also needs four
                // equal bytes at the front, so the 4-byte loads lose no match; best stays below
                // max, which keeps them inside the input.
                if (best >= 3) measure = load32(m + best - 3) == load32(s + best - 3) && load32(m) == load32(s);
                else measure = m[best] == s[best] && m[0] == s[0];
                if (measure) {
                    const std::size_t len = match_length(m, s, w.max);
                    if (len > best) {
                        w.best = len;
                        w.best_distance = w.p - static_cast<std::size_t>(w.c);
                        // Nothing can be longer than max, and another step would test byte best
                        // beyond it.
                        if (len >= w.max) {
                            w.active = false;
                            return;
                        }
                    }
                }
                const unsigned gap = prev_[static_cast<std::size_t>(w.c) & (window - 1)];
                w.c -= gap;
                w.active = gap != 0 && w.c > w.lowest && --w.budget > 0;
            }

            // Gives length and distance, or {0, 0} when nothing usable was found. Hash collisions
            // can yield matches under 3 bytes, which DEFLATE cannot express.
            static inline std::pair<unsigned, unsigned> result(const chain_walk& w)
            {
                if (w.best < 3 || w.best_distance == 0) return {0, 0};
                return {static_cast<unsigned>(w.best), static_cast<unsigned>(w.best_distance)};
            }

            inline std::pair<unsigned, unsigned> find_match(std::size_t p, std::size_t beat = 0) const
            {
                chain_walk w;
                start_walk(w, p, beat);
                while (w.active) step(w);
                return result(w);
            }

            // The searches of p and p + 1 as the main loop would make them,
            // each seeing exactly the positions before its own in the chains
            // (p is entered between the starts of the two walks, and cannot
            // change the first walk: its slot belongs to a position outside
            // that walk's window). The walks are independent, so they run
            // interleaved and their memory latencies overlap.
            inline void find_match_pair(std::size_t p, std::pair<unsigned, unsigned>* out)
            {
                chain_walk a, b;
                start_walk(a, p, 0);
                insert_hash(p);
                start_walk(b, p + 1, 0);
                while (a.active && b.active) {
                    step(a);
                    step(b);
                }
                while (a.active) step(a);
                while (b.active) step(b);
                out[0] = result(a);
                out[1] = result(b);
            }

            // Only records the symbol and counts it; the bits are written when encode() closes the
            // block. block_check has to follow, or symbols_ could overflow.
            inline void emit_literal(unsigned char b)
            {
                symbols_[nsymbols_++] = {b, 0};
                ++literal_freq_[b];
            }

            inline void emit_match(unsigned len, unsigned dist)
            {
                symbols_[nsymbols_++] = {static_cast<std::uint16_t>(len), static_cast<std::uint16_t>(dist)};
                ++literal_freq_[257 + codes_.length_code[len]];
                ++distance_freq_[distance_code(codes_, dist)];
            }

            // p must be the exact end of the input that the symbols so far stand for, as encode()
            // may store those raw bytes instead.
            inline void block_check(bit_writer& bw, std::size_t p)
            {
                if (nsymbols_ >= block_symbols) {
                    encode(bw, block_start_, p, false);
                    block_start_ = p;
                }
            }

            void encode(bit_writer& bw, std::size_t start, std::size_t end, bool final_block);
            void write_stored_blocks(bit_writer& bw, std::size_t start, std::size_t end, bool final_block);

            const unsigned char* input_;
            std::size_t n_;
            int level_ = 6;
            int max_chain_ = 128;
            bool lazy_ = true;
            int nice_length_ = 32;
            std::unique_ptr<Pos[]> head_;
            // The previous position of each chain, stored as its distance
            // back (0: none, or beyond the window). Within the window no link
            // is ever stale: a slot is reused only by a position 32,768 later.
            std::unique_ptr<std::uint16_t[]> prev_;

            const code_tables& codes_ = codes();
            std::unique_ptr<deflate_symbol[]> symbols_;
            std::size_t nsymbols_ = 0;
            std::size_t block_start_ = 0;
            std::uint32_t literal_freq_[286] = {};
            std::uint32_t distance_freq_[30] = {};
        };

        // Writes input uncompressed, split at 65535 because the length field has 16 bits. The loop
        // runs at least once, so empty input still gives one block, and only the last chunk can
        // carry the final flag.
        template <typename Pos>
        void deflate_encoder<Pos>::write_stored_blocks(bit_writer& bw, std::size_t start, std::size_t end, bool final_block)
        {
            do {
                const std::size_t chunk = std::min<std::size_t>(end - start, 65535);
                const bool last = start + chunk == end;
                bw.reserve(chunk + 8);
                bw.write_bits(final_block && last ? 1 : 0, 1);
                bw.write_bits(0, 2);
                bw.align();
                const auto len = static_cast<unsigned>(chunk);
                // The length and its complement, low byte first: 5 gives 0xFFFA0005, written as 05
                // 00 FA FF. After align() these 32 bits leave buf at once, as append_bytes needs.
                bw.write_bits(len | (~len & 0xFFFFu) << 16, 32);
                bw.append_bytes(input_ + start, chunk);
                start += chunk;
            } while (start < end);
        }

        // Writes the open block in its cheapest form and resets the symbols and frequencies. The
        // costs are worked out before any bit is written, because they also size the output
        // buffer.
        template <typename Pos>
        void deflate_encoder<Pos>::encode(bit_writer& bw, std::size_t start, std::size_t end, bool final_block)
        {
            // The end-of-block symbol is not in symbols_, so it is counted here; its nonzero
            // length also keeps hlit at 257 or more.
            literal_freq_[256] = 1;
            std::uint8_t literal_lengths[286], distance_lengths[30];
            code_lengths(literal_freq_, 286, 15, literal_lengths);
            code_lengths(distance_freq_, 30, 15, distance_lengths);

            unsigned hlit = 286;
            while (hlit > 257 && literal_lengths[hlit - 1] == 0) --hlit;
            unsigned hdist = 30;
            while (hdist > 1 && distance_lengths[hdist - 1] == 0) --hdist;

            // Run-length coding of the code lengths over both parts.
            std::uint8_t sequence[286 + 30];
            std::memcpy(sequence, literal_lengths, hlit);
            std::memcpy(sequence + hlit, distance_lengths, hdist);
            const unsigned total = hlit + hdist;
            std::uint8_t rle_symbol[286 + 30];
            std::uint8_t rle_extra[286 + 30];
            unsigned nrle = 0;
            std::uint32_t cl_freq[19] = {};
            auto put = [&](unsigned sym, unsigned extra) {
                rle_symbol[nrle] = static_cast<std::uint8_t>(sym);
                rle_extra[nrle] = static_cast<std::uint8_t>(extra);
                ++nrle;
                ++cl_freq[sym];
            };
            for (unsigned i = 0; i < total;) {
                const std::uint8_t v = sequence[i];
                unsigned k = 1;
                while (i + k < total && sequence[i + k] == v) ++k;
                i += k;
                // Symbol 16 repeats the previous length 3 to 6 times, so the value itself goes
                // first. Nine lengths of 8 become 8, then 16 with extra 3 for six more, then 8
                // twice.
                if (v != 0) {
                    put(v, 0);
                    unsigned remaining = k - 1;
                    while (remaining >= 3) {
                        const unsigned r = std::min(remaining, 6u);
                        put(16, r - 3);
                        remaining -= r;
                    }
                    while (remaining--) put(v, 0);
                } else {
                    // Zeros need no leading value: 18 covers 11 to 138 of them and 17 covers 3 to
                    // 10. A run of 150 gives 18 with extra 127, then 18 with extra 1 for the other
                    // 12.
                    unsigned remaining = k;
                    while (remaining >= 11) {
                        const unsigned r = std::min(remaining, 138u);
                        put(18, r - 11);
                        remaining -= r;
                    }
                    if (remaining >= 3) put(17, remaining - 3);
                    else
                        while (remaining--) put(0, 0);
                }
            }
            std::uint8_t cl_lengths[19];
            code_lengths(cl_freq, 19, 7, cl_lengths);
            unsigned hclen = 19;
            while (hclen > 4 && cl_lengths[code_length_order[hclen - 1]] == 0) --hclen;

            // Exact costs in bits, block header bits excluded.
            std::uint64_t dynamic_cost = 14 + 3 * hclen, fixed_cost = 0;
            for (unsigned i = 0; i < nrle; ++i) {
                const unsigned s = rle_symbol[i];
                dynamic_cost += cl_lengths[s] + (s == 16 ? 2 : s == 17 ? 3 : s == 18 ? 7 : 0);
            }
            for (unsigned s = 0; s < 286; ++s) {
                const std::uint64_t f = literal_freq_[s];
                if (!f) continue;
                const unsigned extra = s >= 257 ? length_extra[s - 257] : 0;
                // Must agree with fixed_lit below, or the choice of form and the reserved size
                // would be wrong.
                const unsigned fixed_length = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
                dynamic_cost += f * (literal_lengths[s] + extra);
                fixed_cost += f * (fixed_length + extra);
            }
            for (unsigned d = 0; d < 30; ++d) {
                const std::uint64_t f = distance_freq_[d];
                dynamic_cost += f * (distance_lengths[d] + distance_extra[d]);
                fixed_cost += f * (5 + distance_extra[d]);
            }
            const std::uint64_t n = end - start;
            // Counts five bytes for further stored blocks and 47 bits for the first one's padding
            // and length fields, an upper bound because the padding depends on the bit position.
            const std::uint64_t stored_cost = 8 * (n + 5 * (n / 65535)) + 47;

            if (stored_cost <= dynamic_cost && stored_cost <= fixed_cost) {
                write_stored_blocks(bw, start, end, final_block);
            } else {
                std::uint16_t literal_codes[288], distance_codes[30];
                const std::uint8_t* lit_len;
                const std::uint8_t* dist_len;
                std::uint8_t fixed_lit[288], fixed_dist[30];
                if (fixed_cost <= dynamic_cost) {
                    // All 288 lengths are needed although symbols 286 and 287 do not occur: they
                    // belong to the 152 codes of 8 bits, after which the 9-bit codes start at (48
                    // + 152) << 1 = 400.
                    std::fill(fixed_lit, fixed_lit + 144, 8);
                    std::fill(fixed_lit + 144, fixed_lit + 256, 9);
                    std::fill(fixed_lit + 256, fixed_lit + 280, 7);
                    std::fill(fixed_lit + 280, fixed_lit + 288, 8);
                    std::fill(fixed_dist, fixed_dist + 30, 5);
                    make_codes(fixed_lit, 288, literal_codes);
                    make_codes(fixed_dist, 30, distance_codes);
                    lit_len = fixed_lit;
                    dist_len = fixed_dist;
                    bw.reserve(fixed_cost / 8 + 8);
                    bw.write_bits(final_block ? 1 : 0, 1);
                    bw.write_bits(1, 2);
                } else {
                    make_codes(literal_lengths, 286, literal_codes);
                    make_codes(distance_lengths, 30, distance_codes);
                    lit_len = literal_lengths;
                    dist_len = distance_lengths;
                    bw.reserve(dynamic_cost / 8 + 8);
                    bw.write_bits(final_block ? 1 : 0, 1);
                    bw.write_bits(2, 2);
                    bw.write_bits(hlit - 257, 5);
                    bw.write_bits(hdist - 1, 5);
                    bw.write_bits(hclen - 4, 4);
                    for (unsigned i = 0; i < hclen; ++i) bw.write_bits(cl_lengths[code_length_order[i]], 3);
                    std::uint16_t cl_codes[19];
                    make_codes(cl_lengths, 19, cl_codes);
                    for (unsigned i = 0; i < nrle; ++i) {
                        const unsigned s = rle_symbol[i];
                        bw.write_bits(cl_codes[s], cl_lengths[s]);
                        if (s == 16) bw.write_bits(rle_extra[i], 2);
                        else if (s == 17) bw.write_bits(rle_extra[i], 3);
                        else if (s == 18) bw.write_bits(rle_extra[i], 7);
                    }
                }
                for (std::size_t i = 0; i < nsymbols_; ++i) {
                    const deflate_symbol sym = symbols_[i];
                    if (sym.distance == 0) {
                        bw.write_bits(literal_codes[sym.value], lit_len[sym.value]);
                        continue;
                    }
                    const unsigned lc = codes_.length_code[sym.value];
                    // The extra bits go above the code in the same call: length 14 has index 9
                    // with base 13, so its one extra bit is 1. A length takes at most 15 + 5 bits
                    // and a distance 15 + 13, within the 32 allowed.
                    bw.write_bits(literal_codes[257 + lc] | static_cast<std::uint64_t>(sym.value - length_base[lc])
                                                                 << lit_len[257 + lc],
                                  lit_len[257 + lc] + length_extra[lc]);
                    const unsigned dc = distance_code(codes_, sym.distance);
                    bw.write_bits(distance_codes[dc] | static_cast<std::uint64_t>(sym.distance - distance_base[dc])
                                                           << dist_len[dc],
                                  dist_len[dc] + distance_extra[dc]);
                }
                bw.write_bits(literal_codes[256], lit_len[256]);
            }
            nsymbols_ = 0;
            std::fill(std::begin(literal_freq_), std::end(literal_freq_), 0u);
            std::fill(std::begin(distance_freq_), std::end(distance_freq_), 0u);
        }

        // At each position a match is held back while the next position offers a longer one; the
        // byte before it then becomes a literal. At the top of the main loop, symbols cover the
        // input before p and next equals p, which the paired search depends on.
        template <typename Pos>
        std::string deflate_encoder<Pos>::run()
        {
            bit_writer bw;
            bw.output.resize(n_ / 2 + 64);
            if (level_ == 0 || n_ == 0) {
                write_stored_blocks(bw, 0, n_, true);
                return bw.finish();
            }
            head_ = std::make_unique_for_overwrite<Pos[]>(hash_size);
            prev_ = std::make_unique_for_overwrite<std::uint16_t[]>(window);
            // prev_ needs no filling: a chain only reads the entries of the
            // positions already entered, and entering writes them.
            std::fill(head_.get(), head_.get() + hash_size, Pos{-1});
            symbols_ = std::make_unique_for_overwrite<deflate_symbol[]>(block_symbols + 2);

            // ahead[k] holds the search of position p + k when known[k]; next
            // is the first position not yet entered in the chains. A search
            // not yet made for p + k implies next <= p + k, so every search
            // made here sees exactly the positions before its own.
            std::size_t p = 0, next = 0;
            std::pair<unsigned, unsigned> ahead[2];
            bool known[2] = {false, false};
            // Enters positions once and in order. Entering one twice would link it to itself with
            // gap 0 and cut off the rest of its chain.
            auto enter_through = [&](std::size_t q) {
                for (; next <= q; ++next) insert_hash(next);
            };
            auto advance = [&](std::size_t k) {
                for (std::size_t i = 0; i < 2; ++i) {
                    known[i] = i + k < 2 && known[i + k];
                    if (known[i]) ahead[i] = ahead[i + k];
                }
            };
            while (p < n_) {
                if (!known[0]) {
                    // A lazy level may want the search at p + 1 as well, so both are made
                    // together. The pair enters p itself, which is why next moves to p + 1.
                    if (lazy_ && p + 1 < n_) {
                        find_match_pair(p, ahead);
                        known[0] = known[1] = true;
                        next = p + 1;
                    } else {
                        ahead[0] = find_match(p);
                    }
                }
                auto [len, dist] = ahead[0];
                bool taken = false;
                while (len >= 3) {
                    enter_through(p);
                    if (!lazy_ || static_cast<int>(len) >= nice_length_ || p + 1 == n_) {
                        taken = true;
                        break;
                    }
                    // The fallback search reports only matches longer than len, otherwise {0, 0},
                    // so the test below then takes the current match. A kept result may be of any
                    // length.
                    const auto [len2, dist2] = known[1] ? ahead[1] : find_match(p + 1, len);
                    if (len2 <= len) {
                        taken = true;
                        break;
                    }
                    emit_literal(input_[p]);
                    block_check(bw, p + 1);
                    ++p;
                    advance(1);
                    len = len2;
                    dist = dist2;
                }
                if (taken) {
                    emit_match(len, dist);
                    // Positions inside the match are entered as well, so later data can refer to
                    // them, and next ends up at the new p.
                    enter_through(p + len - 1);
                    p += len;
                    advance(2);
                } else {
                    enter_through(p);
                    emit_literal(input_[p]);
                    ++p;
                    advance(1);
                }
                block_check(bw, p);
            }
            // Runs even if the last check has just closed a block: the stream must end with a
            // block marked final, which may then hold no symbols.
            encode(bw, block_start_, n_, true);
            return bw.finish();
        }
    }

    std::string deflate_compress(std::string_view data, int level)
    {
        if (data.size() < static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            return deflate_encoder<std::int32_t>(data, level).run();
        return deflate_encoder<std::int64_t>(data, level).run();
    }

    std::string zlib_compress(std::string_view data, int level)
    {
        // The header announces DEFLATE with a 32 KB window and no preset dictionary. Its level
        // hint is the same whatever level is asked for, and decoding does not depend on it.
        std::string out = "\x78\x9C";
        out += deflate_compress(data, level);
        const std::uint32_t a = adler32(data.data(), data.size(), 1);
        // zlib stores the Adler-32 of the uncompressed data with the most significant byte first.
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((a >> shift) & 0xFF));
        return out;
    }

    // Returns one length per frequency. Only the first 288 symbols are coded, the size of the work
    // arrays, and later ones keep length 0; max_length is clamped to 1 to 15.
    std::vector<std::uint8_t> build_code_lengths(const std::vector<std::uint32_t>& frequencies, int max_length)
    {
        std::vector<std::uint8_t> out(frequencies.size());
        if (frequencies.empty()) return out;
        const auto n = static_cast<unsigned>(std::min<std::size_t>(frequencies.size(), 288));
        code_lengths(frequencies.data(), n, static_cast<unsigned>(std::clamp(max_length, 1, 15)), out.data());
        return out;
    }

    // The codes come back mirrored, ready for a writer that adds bits from the least significant
    // end. Lengths above 15 are cut to 15 so that make_codes stays within its arrays.
    std::vector<std::uint16_t> canonical_codes(const std::vector<std::uint8_t>& lengths)
    {
        std::vector<std::uint16_t> out(lengths.size());
        std::vector<std::uint8_t> clipped(lengths);
        for (auto& l : clipped) l = std::min<std::uint8_t>(l, 15);
        make_codes(clipped.data(), static_cast<unsigned>(clipped.size()), out.data());
        return out;
    }
}
