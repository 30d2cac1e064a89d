#include "engine/detect/frame/word_tokens.h"

#include "engine/detect/frame/code_point_search.h"

#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"
#include "engine/pseudonymize/crockford.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <tuple>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dlib
{
    namespace
    {
        bool has_no_capital_form(std::uint32_t c) noexcept
        {
            return c == 0x00DF || c == 0x0138 || c == 0x0149 || c == 0x017F || c == 0x03C2;
        }

        bool is_ascii_name_char(std::uint32_t c) noexcept
        {
            return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        }
    }

    bool is_lower_letter(std::uint32_t c) noexcept { return upper_code_point(c) != c || has_no_capital_form(c); }

    bool is_upper_letter(std::uint32_t c) noexcept { return lower_code_point(c) != c; }

    namespace
    {
        // The letters below this code point have their case classes and
        // folds in one table (ASCII, Latin, Greek, Cyrillic, Latin Extended
        // Additional); a word with a letter beyond it is folded whole.
        constexpr std::uint32_t table_limit = 0x2000;

        enum : std::uint8_t
        {
            class_letter = 1,
            class_capital = 2,
            class_small = 4,
            class_own_fold = 8,  // the fold below is that of the letter alone
        };

        struct letter_entry
        {
            std::uint8_t classes = 0;
            std::uint8_t fold_size = 0;
            char fold[6] = {};
        };

        const std::vector<letter_entry>& letter_table()
        {
            static const std::vector<letter_entry> table = [] {
                std::vector<letter_entry> built(table_limit);
                std::string utf8;
                for (std::uint32_t c = 0; c < table_limit; ++c) {
                    letter_entry& entry = built[c];
                    if (!is_letter(c))
                        continue;
                    entry.classes = class_letter;
                    const bool capital = c < 0x80 ? c - 'A' < 26u : is_upper_letter(c);
                    const bool small = !capital && (c < 0x80 ? c - 'a' < 26u : is_lower_letter(c));
                    if (capital)
                        entry.classes |= class_capital;
                    if (small)
                        entry.classes |= class_small;
                    // The fold of a word of letters is the folds of its
                    // letters one after the other when none of them folds
                    // to nothing or to a blank.
                    utf8.clear();
                    append_utf8(utf8, c);
                    const std::string folded = fold_text(utf8);
                    if (!folded.empty() && folded.size() <= sizeof entry.fold &&
                        folded.find_first_of(" \t\n\v\f\r") == std::string::npos) {
                        entry.classes |= class_own_fold;
                        entry.fold_size = static_cast<std::uint8_t>(folded.size());
                        folded.copy(entry.fold, folded.size());
                    }
                }
                return built;
            }();
            return table;
        }
    }

    namespace
    {
        // The UTF-8 form of the code point written at out, as append_utf8
        // writes it; returns the end.
        char* put_utf8(char* out, std::uint32_t c) noexcept
        {
            if (c < 0x80) {
                *out++ = static_cast<char>(c);
            } else if (c < 0x800) {
                *out++ = static_cast<char>(0xC0 | (c >> 6));
                *out++ = static_cast<char>(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                *out++ = static_cast<char>(0xE0 | (c >> 12));
                *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                *out++ = static_cast<char>(0x80 | (c & 0x3F));
            } else {
                *out++ = static_cast<char>(0xF0 | ((c >> 18) & 0x07));
                *out++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
                *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                *out++ = static_cast<char>(0x80 | (c & 0x3F));
            }
            return out;
        }
    }

    namespace
    {
#if defined(__SSE2__)
        namespace lanes = code_point_search::detail;
#endif

        // Sixteen narrowed code points read at once, one bit a byte (the
        // first in bit 0): the quick letters, the capitals among them, and
        // the code points beyond ASCII. The quick letters are the ASCII
        // letters and the Latin-1 letters from U+00C0 to U+00FE but U+00C6,
        // U+00DF and U+00E6 (the capitals U+00C0 to U+00DE, the rest small),
        // without U+00D7 and U+00F7; each of them is its own byte narrowed,
        // the table calls it a capital (bit 5 clear) or a small letter (bit 5
        // set), and it folds to one ASCII byte. small holds the bytes with
        // bit 5 set, which are the folds of the ASCII letters.
        struct lane_masks
        {
            unsigned letters;
            unsigned capitals;
            unsigned beyond;
            unsigned latin;  // the quick letters beyond ASCII
        };

#if defined(__SSE2__)
        [[gnu::always_inline]] inline lane_masks masks_of(__m128i v, __m128i small) noexcept
        {
            lane_masks m{static_cast<unsigned>(_mm_movemask_epi8(lanes::byte_in_range(small, 'a', 26))), 0,
                         static_cast<unsigned>(_mm_movemask_epi8(v)), 0};
            if (m.beyond != 0) {
                const __m128i not_letters = _mm_or_si128(lanes::byte_equal(small, 0xF7), lanes::byte_equal(small, 0xE6));
                const __m128i latin = _mm_andnot_si128(not_letters, lanes::byte_in_range(small, 0xE0, 31));
                m.latin = static_cast<unsigned>(_mm_movemask_epi8(latin));
                m.letters |= m.latin;
            }
            // A quick letter is a capital when bit 5 of its byte is clear,
            // the bit that the shift brings to the top of the byte.
            m.capitals = m.letters & ~static_cast<unsigned>(_mm_movemask_epi8(_mm_slli_epi16(v, 2)));
            return m;
        }
#endif

        // The folds of the quick letters beyond ASCII by their narrowed byte
        // less 0xC0: the one byte of the table's fold.
        const std::array<char, 64>& latin_folds()
        {
            static const std::array<char, 64> folds = [] {
                std::array<char, 64> built{};
                const letter_entry* const table = letter_table().data();
                for (std::uint32_t c = 0xC0; c < 0x100; ++c)
                    if ((table[c].classes & class_own_fold) != 0 && table[c].fold_size == 1)
                        built[c - 0xC0] = table[c].fold[0];
                return built;
            }();
            return folds;
        }

        // The sixteen code points v narrowed from position i written at
        // narrowed + i, their folds at folds + i (of the quick letters; other
        // bytes hold anything), and their masks.
#if defined(__SSE2__)
        [[gnu::always_inline]] inline lane_masks sixteen_narrowed(__m128i v, std::size_t i, unsigned char* narrowed,
                                                                  char* folds, const char* latin) noexcept
        {
            const __m128i small = _mm_or_si128(v, _mm_set1_epi8(0x20));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(narrowed + i), v);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(folds + i), small);
            const lane_masks m = masks_of(v, small);
            for (unsigned rest = m.latin; rest != 0; rest &= rest - 1) {
                const std::size_t k = i + static_cast<unsigned>(std::countr_zero(rest));
                folds[k] = latin[narrowed[k] - 0xC0];
            }
            return m;
        }
#endif

        // The code points [i, i + 16) narrowed (those from n on as zeros)
        // and written at narrowed + i, their folds at folds + i, and their
        // masks.
        lane_masks narrow_sixteen_at(const std::uint32_t* cps, std::size_t n, std::size_t i, unsigned char* narrowed,
                                     char* folds, const char* latin) noexcept
        {
#if defined(__SSE2__)
            __m128i v;
            if (n - i >= 16) {
                v = lanes::narrow_sixteen(cps + i);
            } else {
                alignas(16) unsigned char last[16] = {};
                for (std::size_t k = i; k < n; ++k)
                    last[k - i] = code_point_search::narrowed_byte(cps[k]);
                v = _mm_load_si128(reinterpret_cast<const __m128i*>(last));
            }
            return sixteen_narrowed(v, i, narrowed, folds, latin);
#else
            lane_masks m{0, 0, 0, 0};
            for (unsigned k = 0; k < 16; ++k) {
                const unsigned b = i + k < n ? code_point_search::narrowed_byte(cps[i + k]) : 0;
                const unsigned small = b | 0x20;
                narrowed[i + k] = static_cast<unsigned char>(b);
                folds[i + k] = static_cast<char>(small);
                const bool quick_latin = small - 0xE0 < 31u && small != 0xF7 && small != 0xE6;
                m.letters |= static_cast<unsigned>(small - 'a' < 26u || quick_latin) << k;
                m.capitals |= static_cast<unsigned>((small - 'a' < 26u || quick_latin) && (b & 0x20) == 0) << k;
                m.beyond |= (b >> 7) << k;
                m.latin |= static_cast<unsigned>(quick_latin) << k;
            }
            for (unsigned rest = m.latin; rest != 0; rest &= rest - 1) {
                const std::size_t k = i + static_cast<unsigned>(std::countr_zero(rest));
                folds[k] = latin[narrowed[k] - 0xC0];
            }
            return m;
#endif
        }

        // The code points as bits, one a code point, 64 to a word (the first
        // in bit 0): the quick letters, the capitals among them, the code
        // points beyond ASCII. Zero words follow, so that 64 bits may be read
        // from any position up to the text's end. Building them writes the
        // code points narrowed at narrowed and the folds of the quick
        // letters at folds, each with room for n + 16 bytes (the last step
        // writes sixteen, zeros at narrowed past n).
        class text_bits
        {
        public:
            text_bits(const std::uint32_t* cps, std::size_t n, unsigned char* narrowed, char* folds)
                : size_(n / 64 + 2),
                  heap_(size_ > local_words ? std::make_unique_for_overwrite<std::uint64_t[]>(3 * size_) : nullptr),
                  bits_(heap_ ? heap_.get() : local_)
            {
                std::uint64_t* const letters = bits_;
                std::uint64_t* const capitals = letters + size_;
                std::uint64_t* const beyond = capitals + size_;
                const char* const latin = latin_folds().data();
                std::size_t k = 0;
#if defined(__SSE2__)
                // Whole words of 64 code points take their four steps in a
                // row, with no test of the text's end. Each step writes its
                // sixteen bits of each kind as the quarter of the word they
                // are (the low quarter first: x86 is little-endian), which
                // spares holding the masks of the four steps together.
                const auto put = [](std::uint64_t* words, std::size_t i, unsigned mask) {
                    const auto quarter = static_cast<std::uint16_t>(mask);
                    std::memcpy(reinterpret_cast<unsigned char*>(words) + i / 8, &quarter, sizeof quarter);
                };
                const auto step = [&](std::size_t i) {
                    const lane_masks m = sixteen_narrowed(lanes::narrow_sixteen(cps + i), i, narrowed, folds, latin);
                    put(letters, i, m.letters);
                    put(capitals, i, m.capitals);
                    put(beyond, i, m.beyond);
                };
                for (; 64 * k + 64 <= n; ++k) {
                    step(64 * k);
                    step(64 * k + 16);
                    step(64 * k + 32);
                    step(64 * k + 48);
                }
#endif
                for (; 64 * k < n; ++k) {
                    std::uint64_t l = 0;
                    std::uint64_t c = 0;
                    std::uint64_t b = 0;
                    for (unsigned g = 0; g < 4 && 64 * k + 16 * g < n; ++g) {
                        const lane_masks m = narrow_sixteen_at(cps, n, 64 * k + 16 * g, narrowed, folds, latin);
                        l |= std::uint64_t{m.letters} << (16 * g);
                        c |= std::uint64_t{m.capitals} << (16 * g);
                        b |= std::uint64_t{m.beyond} << (16 * g);
                    }
                    letters[k] = l;
                    capitals[k] = c;
                    beyond[k] = b;
                }
                for (; k < size_; ++k)
                    letters[k] = capitals[k] = beyond[k] = 0;
            }

            text_bits(const text_bits&) = delete;
            text_bits& operator=(const text_bits&) = delete;

            // The 64 bits from position i, i at most the text's size.
            std::uint64_t letters(std::size_t i) const noexcept { return from(bits_, i); }
            std::uint64_t capitals(std::size_t i) const noexcept { return from(bits_ + size_, i); }
            std::uint64_t beyond(std::size_t i) const noexcept { return from(bits_ + 2 * size_, i); }

        private:
            static std::uint64_t from(const std::uint64_t* bits, std::size_t i) noexcept
            {
                const std::size_t k = i / 64;
                const unsigned shift = i % 64;
                return (bits[k] >> shift) | ((bits[k + 1] << 1) << (63 - shift));
            }

            // Short texts, the most of those tokenized, keep their bits here.
            static constexpr std::size_t local_words = 18;

            std::size_t size_;
            std::unique_ptr<std::uint64_t[]> heap_;
            std::uint64_t* bits_;
            std::uint64_t local_[3 * local_words];
        };

        // What the casing and the bytes of a word need of it.
        struct word_shape
        {
            std::size_t end = 0;
            std::size_t capitals = 0;  // may stop counting at 2
            bool smalls = false;       // a small letter among them
            bool first_capital = false;
            bool capital_after_small = false;
            bool last_small = false;
            bool ascii = true;
            std::size_t text_size = 0;  // bytes of its UTF-8
        };

        [[gnu::always_inline]] inline word_casing casing_of(const word_shape& shape) noexcept
        {
            if (shape.capitals == 0)
                return shape.smalls ? casing_other : casing_none;
            if (!shape.smalls)
                return casing_upper;
            if (!shape.first_capital)
                return casing_other;
            if (shape.capitals == 1)
                return casing_capitalised;
            return shape.capital_after_small ? casing_camel : casing_other;
        }

        // The bits set in bits, counted one at a time: a word holds few
        // letters beyond ASCII.
        [[gnu::always_inline]] inline std::size_t few_bits(std::uint64_t bits) noexcept
        {
            std::size_t count = 0;
            for (; bits != 0; bits &= bits - 1)
                ++count;
            return count;
        }

        // The casing of the quick letters whose bits are run (at least one),
        // the lowest of them first, with the capitals among them at
        // run_capitals.
        [[gnu::always_inline]] inline word_casing quick_casing(std::uint64_t run, std::uint64_t run_capitals,
                                                               std::uint64_t first) noexcept
        {
            if (run_capitals == 0)
                return casing_other;
            if (run_capitals == run)
                return casing_upper;
            if ((run_capitals & first) == 0)
                return casing_other;
            if ((run_capitals & (run_capitals - 1)) == 0)
                return casing_capitalised;
            return (((run & ~run_capitals) << 1) & run_capitals) != 0 ? casing_camel : casing_other;
        }

        // The quick letters whose bits are the low bits given, from bit 0
        // up to the first that is no quick letter, fewer than 64.
        [[gnu::always_inline]] inline word_shape quick_shape(std::uint64_t letters, std::uint64_t capitals,
                                                             std::uint64_t beyond) noexcept
        {
            const auto length = static_cast<unsigned>(std::countr_one(letters));
            const std::uint64_t run = (std::uint64_t{1} << length) - 1;
            const std::uint64_t run_capitals = capitals & run;
            const std::uint64_t run_beyond = beyond & run;
            word_shape shape;
            shape.capitals = (run_capitals != 0 ? 1 : 0) + ((run_capitals & (run_capitals - 1)) != 0 ? 1 : 0);
            shape.smalls = run_capitals != run;
            shape.first_capital = (run_capitals & 1) != 0;
            shape.capital_after_small = (((run & ~run_capitals) << 1) & run_capitals) != 0;
            shape.last_small = length != 0 && (run_capitals >> (length - 1) & 1) == 0;
            shape.ascii = run_beyond == 0;
            shape.text_size = length + few_bits(run_beyond);
            return shape;
        }

        // Whether a code point is a letter, a capital, a small letter, as
        // the words' casing counts them.
        struct letter_case
        {
            bool letter = false;
            bool capital = false;
            bool small = false;
        };

        [[gnu::always_inline]] inline letter_case case_of(std::uint32_t c, const letter_entry* table)
        {
            if (c < 0x80) {
                const bool letter = (c | 0x20) - 'a' < 26u;
                return {letter, letter && (c & 0x20) == 0, letter && (c & 0x20) != 0};
            }
            if (c < table_limit) {
                const std::uint8_t classes = table[c].classes;
                return {(classes & class_letter) != 0, (classes & class_capital) != 0, (classes & class_small) != 0};
            }
            if (!is_letter(c))
                return {};
            const bool capital = is_upper_letter(c);
            return {true, capital, !capital && is_lower_letter(c)};
        }

        // The word at begin, a letter, read code point by code point from
        // from on; shape is that of the letters before from (their casing,
        // bytes of UTF-8 and whether they are ASCII).
        [[gnu::always_inline]] inline word_shape shape_of(const std::uint32_t* cps, std::size_t n, std::size_t begin,
                                                          std::size_t from, word_shape shape,
                                                          const letter_entry* table)
        {
            if (from == begin)
                shape.first_capital = case_of(cps[begin], table).capital;
            std::size_t capitals = shape.capitals;
            bool smalls = shape.smalls;
            bool capital_after_small = shape.capital_after_small;
            bool previous_small = shape.last_small;
            bool ascii = shape.ascii;
            std::size_t beyond_bytes = 0;  // the bytes of UTF-8 beyond one a code point
            std::size_t i = from;
            for (; i < n; ++i) {
                const std::uint32_t c = cps[i];
                bool capital;
                bool small;
                if (c < 0x80) {
                    if ((c | 0x20) - 'a' >= 26u)
                        break;
                    capital = (c & 0x20) == 0;
                    small = !capital;
                } else {
                    const letter_case lc = case_of(c, table);
                    if (!lc.letter)
                        break;
                    capital = lc.capital;
                    small = lc.small;
                    ascii = false;
                    beyond_bytes += c < 0x800 ? 1 : c < 0x10000 ? 2 : 3;
                }
                capitals += capital ? 1 : 0;
                smalls = smalls || small;
                capital_after_small = capital_after_small || (capital && previous_small);
                previous_small = small;
            }
            shape.end = i;
            shape.capitals = capitals;
            shape.smalls = smalls;
            shape.capital_after_small = capital_after_small;
            shape.last_small = previous_small;
            shape.ascii = ascii;
            shape.text_size += (i - from) + beyond_bytes;
            return shape;
        }

        // Bytes copied sixteen a step: a step may read up to 15 bytes past
        // the length, inside the narrowed bytes or their zeros, and write up
        // to 15 bytes past the copy.
        void copy_by_sixteen(const unsigned char* from, std::size_t length, char* to) noexcept
        {
#if defined(__SSE2__)
            for (std::size_t k = 0; k < length; k += 16)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)));
#else
            std::memcpy(to, from, length);
#endif
        }

        // The ASCII letters from, of which there are length, written at to:
        // copied sixteen bytes a step, or in one step of sixteen when the
        // caller knows there are no more.
        template <bool one_step>
        [[gnu::always_inline]] inline void copy_ascii_run(const unsigned char* from, std::size_t length,
                                                          char* to) noexcept
        {
            if constexpr (one_step)
                std::memcpy(to, from, 16);
            else
                copy_by_sixteen(from, length, to);
        }

        // The UTF-8 text of the quick letters at from, narrowed, of which
        // those beyond ASCII are the bits of beyond: the ASCII letters
        // between them are copied sixteen at a time (in one step each for a
        // word of at most 16 letters; the bytes copied past a run are
        // replaced by the next writes), each Latin-1 letter takes two bytes.
        // to has room for two bytes a letter and 16 more. Returns the text's
        // end.
        template <bool one_step>
        char* write_quick_text_in(const unsigned char* from, std::size_t length, std::uint64_t beyond,
                                  char* to) noexcept
        {
            std::size_t done = 0;
            for (; beyond != 0; beyond &= beyond - 1) {
                const auto k = static_cast<std::size_t>(std::countr_zero(beyond));
                copy_ascii_run<one_step>(from + done, k - done, to);
                to += k - done;
                to[0] = static_cast<char>(0xC3);
                to[1] = static_cast<char>(from[k] & 0xBF);
                to += 2;
                done = k + 1;
            }
            copy_ascii_run<one_step>(from + done, length - done, to);
            return to + (length - done);
        }

        char* write_quick_text(const unsigned char* from, std::size_t length, std::uint64_t beyond, char* to) noexcept
        {
            return length <= 16 ? write_quick_text_in<true>(from, length, beyond, to)
                                : write_quick_text_in<false>(from, length, beyond, to);
        }

        // The UTF-8 text of code points, letters with one beyond ASCII,
        // written at text, and the fold of each letter after it at fold,
        // text's end, with room for six bytes a letter (the table's folds;
        // six are copied at once). Returns the fold's end, or null when a
        // letter has no fold of its own and the word is folded whole.
        char* write_text_and_fold(const std::uint32_t* letters, std::size_t length, char* text, char* fold,
                                  const letter_entry* table) noexcept
        {
            bool own_folds = true;
            for (std::size_t k = 0; k < length; ++k) {
                const std::uint32_t c = letters[k];
                if (c < 0x80) {
                    *text++ = static_cast<char>(c);
                    *fold++ = static_cast<char>(c | 0x20);
                } else {
                    text = put_utf8(text, c);
                    if (c < table_limit && (table[c].classes & class_own_fold) != 0) {
                        std::memcpy(fold, table[c].fold, sizeof table[c].fold);
                        fold += table[c].fold_size;
                    } else {
                        own_folds = false;
                    }
                }
            }
            return own_folds ? fold : nullptr;
        }
    }

    namespace
    {
        [[gnu::noinline]] void push_growing(std::vector<word_token>& words, const word_token& word)
        {
            words.push_back(word);
        }
    }

    char* word_tokens::new_block(std::size_t size, std::size_t block_size)
    {
        const std::size_t capacity = std::max(size, block_size);
        block taken;
        if (!spare_.empty()) {
            taken = std::move(spare_.back());
            spare_.pop_back();
        }
        if (taken.size < capacity)
            taken = {std::make_unique_for_overwrite<char[]>(capacity), capacity};
        blocks_.push_back(std::move(taken));
        next_ = blocks_.back().bytes.get();
        limit_ = next_ + blocks_.back().size;
        return next_;
    }

    std::size_t word_tokens::block_bytes() const noexcept
    {
        std::size_t bytes = 0;
        for (const std::vector<block>* blocks : {&blocks_, &spare_})
            for (const block& b : *blocks)
                bytes += b.size;
        return bytes;
    }

    std::string_view word_tokens::keep(std::string_view bytes)
    {
        char* const at = room(bytes.size(), 256);
        std::copy(bytes.begin(), bytes.end(), at);
        next_ = at + bytes.size();
        return {at, bytes.size()};
    }

    word_tokens tokenize_words(const decoded_text& text) { return tokenize_words(text, word_tokens()); }

    word_tokens tokenize_words(const decoded_text& text, word_tokens&& room)
    {
        word_tokens tokens = std::move(room);
        tokens.list_.clear();
        while (!tokens.blocks_.empty()) {
            tokens.spare_.push_back(std::move(tokens.blocks_.back()));
            tokens.blocks_.pop_back();
        }
        tokens.next_ = nullptr;
        tokens.limit_ = nullptr;
        const std::uint32_t* const cps = text.code_points.data();
        const std::size_t n = text.code_points.size();
        if (n == 0)
            return tokens;
        std::vector<word_token>& words = tokens.list_;
        const letter_entry* const table = letter_table().data();
        // Prose holds a word in about every five or six code points; room
        // for one in five spares most texts a second allocation and the
        // copy of their words.
        words.reserve(n / 5 + 1);
        // The first block holds the code points narrowed to bytes and then
        // their folds: the words are found in the bits of the narrowed
        // bytes, a word of ASCII letters is its narrowed bytes, and a word
        // of quick letters folds to its bytes in the folds. The zeros after
        // the narrowed bytes are read by the steps that copy sixteen bytes.
        const std::size_t pad = 16;
        char* const narrow_block = tokens.new_block(2 * (n + pad), 0);
        char* const fold_block = narrow_block + n + pad;
        const auto* const bytes = reinterpret_cast<const unsigned char*>(narrow_block);
        std::memset(narrow_block + n, 0, pad);
        tokens.next_ = tokens.limit_;
        const text_bits bits(cps, n, reinterpret_cast<unsigned char*>(narrow_block), fold_block);
        // The other bytes, the texts of words beyond ASCII and the folds of
        // those with letters beyond the quick ones, go to further blocks.
        // They are written out of the main loop, which keeps its bits in
        // registers.
        const std::size_t block_size = n + 64;
        std::string folded;  // a fold worked out by fold_text_into
        // A word written in place, or by a call when the vector must grow:
        // the vector's own growth would need a copy of the word in memory
        // on every path.
        const auto add = [&words](std::size_t begin, std::size_t end, std::string_view word_text,
                                  std::string_view word_fold, word_casing casing) {
            if (words.size() == words.capacity()) [[unlikely]]
                push_growing(words, {begin, end, word_text, word_fold, casing});
            else
                words.push_back({begin, end, word_text, word_fold, casing});
        };
        // A word of quick letters with one beyond ASCII, the bits of those
        // beyond ASCII given from begin on: its text is written, its fold
        // lies in the folds. The pointers and the size it reads are copies
        // of its own, each read in one load rather than through a reference.
        const auto add_quick_word = [&tokens, &add, bytes, fold_block, block_size](
                                        std::size_t begin, std::size_t length, std::uint64_t run_beyond,
                                        word_casing casing) __attribute__((noinline)) {
            char* const t = tokens.room(2 * length + 16, block_size);
            char* const end = write_quick_text(bytes + begin, length, run_beyond, t);
            tokens.next_ = end;
            add(begin, begin + length, std::string_view(t, static_cast<std::size_t>(end - t)),
                std::string_view(fold_block + begin, length), casing);
        };
        // The text and fold of a word with letters beyond ASCII, from its
        // code points and the size of its UTF-8: the text, then its fold; a
        // word folded whole is copied after its text.
        const auto write_beyond_ascii = [&](std::size_t begin, std::size_t length, std::size_t text_size) {
            char* const t = tokens.room(text_size + 6 * length, block_size);
            char* const f = t + text_size;
            const std::string_view word_text(t, text_size);
            if (char* const fold_end = write_text_and_fold(cps + begin, length, t, f, table)) {
                tokens.next_ = fold_end;
                return std::pair{word_text, std::string_view(f, static_cast<std::size_t>(fold_end - f))};
            }
            tokens.next_ = f;
            fold_text_into(word_text, folded);
            // The fold may be longer than the room left: it goes to a new
            // block then, and the text stays where it is.
            char* const g = tokens.room(folded.size(), block_size);
            std::copy(folded.begin(), folded.end(), g);
            tokens.next_ = g + folded.size();
            return std::pair{word_text, std::string_view(g, folded.size())};
        };
        // A word read code point by code point from from on, its letters
        // before from being the quick ones of the masks given (none when
        // from is begin); returns its end.
        const auto add_word_slowly = [&write_beyond_ascii, &add, cps, n, table, narrow_block, fold_block](
                                         std::size_t begin, std::size_t from, std::uint64_t letters_at,
                                         std::uint64_t capitals_at, std::uint64_t beyond_at) __attribute__((noinline)) {
            const word_shape shape =
                shape_of(cps, n, begin, from,
                         from == begin ? word_shape{} : quick_shape(letters_at, capitals_at, beyond_at), table);
            const std::size_t end = shape.end;
            std::string_view word_text(narrow_block + begin, end - begin);
            std::string_view word_fold(fold_block + begin, end - begin);
            if (!shape.ascii)
                std::tie(word_text, word_fold) = write_beyond_ascii(begin, end - begin, shape.text_size);
            add(begin, end, word_text, word_fold, casing_of(shape));
            return end;
        };
        // A code point beyond the quick letters opens a word when the table
        // or is_letter calls it a letter.
        const auto opens_word = [cps, table](std::size_t i) __attribute__((noinline)) {
            return case_of(cps[i], table).letter;
        };
        // The bits of the code points [at, at + 64), those before the next
        // word to look at cleared from open (the quick letters and the code
        // points beyond ASCII, that may open a word).
        std::size_t at = 0;
        std::uint64_t letters = 0;
        std::uint64_t capitals = 0;
        std::uint64_t beyond = 0;
        std::uint64_t open = 0;
        const auto read_bits = [&](std::size_t from) {
            at = from;
            letters = bits.letters(at);
            capitals = bits.capitals(at);
            beyond = bits.beyond(at);
            open = letters | beyond;
        };
        read_bits(0);
        for (;;) {
            if (open == 0) {
                if (at + 64 >= n)
                    break;
                read_bits(at + 64);
                continue;
            }
            // The quick letters from the first open code point on, as bits
            // in place, and the bit after them (none past the bits): adding
            // the first bit to the letters carries through them. When the
            // first open code point is no quick letter, run is empty and the
            // bit after it is the first, which is open.
            const std::uint64_t first = open & (~open + 1);
            const std::uint64_t run = letters & ~(letters + first);
            const std::uint64_t after_run = run + first;
            const auto lane = static_cast<unsigned>(__builtin_ctzll(open));
            const std::size_t begin = at + lane;
            if (after_run != 0 && (open & after_run) == 0) {
                // Quick letters followed, inside the bits, by no other code
                // point beyond ASCII: most words, read from the bits at hand.
                // They fold to their bytes in the folds, and those of ASCII
                // letters are their own text.
                const std::size_t end = at + static_cast<unsigned>(__builtin_ctzll(after_run));
                const std::uint64_t run_capitals = capitals & run;
                const std::uint64_t run_beyond = beyond & run;
                const word_casing casing = quick_casing(run, run_capitals, first);
                open ^= run;
                if (run_beyond != 0)
                    add_quick_word(begin, end - begin, run_beyond >> lane, casing);
                else
                    add(begin, end, std::string_view(narrow_block + begin, end - begin),
                        std::string_view(fold_block + begin, end - begin), casing);
                continue;
            }
            const auto length = static_cast<unsigned>(std::countr_one(letters >> lane));
            const unsigned after = lane + length;
            if (length == 0 && !opens_word(begin)) {
                open &= open - 1;
                continue;
            }
            if (after == 64 && lane != 0) {
                // The letters may go on past the bits: read them from the
                // word's start.
                read_bits(begin);
                continue;
            }
            // Other letters beyond ASCII after the quick ones, or more than
            // 63 quick letters.
            const std::size_t end = add_word_slowly(begin, after < 64 ? at + after : begin, letters >> lane,
                                                    capitals >> lane, beyond >> lane);
            // The next word is looked for past this one, in the bits at hand
            // when it ends inside them.
            if (end - at < 64)
                open &= ~std::uint64_t{0} << (end - at);
            else
                read_bits(end);
        }
        return tokens;
    }

    const text_set& tag_kind_names()
    {
        static const text_set names = [] {
            text_set set;
            for (const entity_kind kind : all_entity_kinds())
                set.insert(entity_kind_name(kind));
            return set;
        }();
        return names;
    }

    std::vector<code_point_range> find_existing_tags(const decoded_text& decoded, std::string_view utf8,
                                               const pii_detector::tag_verifier& verify)
    {
        std::vector<code_point_range> tags;
        const std::vector<std::uint32_t>& cps = decoded.code_points;
        const std::size_t n = cps.size();
        // A tag opens at a "[". Each "[" byte of the text is a code point
        // "[" at its offset and the other way round (no byte of a longer
        // form, nor of one read as U+FFFD, is ASCII), so the first is looked
        // for in the bytes, most texts having none, and the walk starts at
        // its code point: the walk passes every code point before it.
        const std::size_t opening = utf8.find('[');
        if (opening == std::string_view::npos)
            return tags;
        const auto opening_at = std::lower_bound(decoded.offsets.begin(), decoded.offsets.begin() + n, opening);
        // Index of the first "]" of the first "]]" at or after the last
        // search start; n when there is none.
        std::size_t closing = 0;
        bool searched = false;
        std::string type;
        std::size_t d = static_cast<std::size_t>(opening_at - decoded.offsets.begin());
        while (d + 1 < n) {
            // A "[[" starts only at a "[" before the last code point.
            d = code_point_search::next_of<'['>(cps.data(), d, n - 1);
            if (d + 1 >= n)
                break;
            if (cps[d + 1] != '[') {
                d += 2;
                continue;
            }
            const std::size_t i = d + 2;
            if (!searched || closing < i) {
                closing = n;
                for (std::size_t k = i; k + 1 < n; ++k)
                    if (cps[k] == ']' && cps[k + 1] == ']') {
                        closing = k;
                        break;
                    }
                searched = true;
            }
            if (closing == n)
                break;
            std::size_t c = i;
            type.clear();
            while (c < closing && type.size() < 16 && is_ascii_name_char(cps[c]))
                type.push_back(static_cast<char>(cps[c++]));
            if (c >= closing || cps[c] != ':' || !tag_kind_names().contains(type)) {
                ++d;
                continue;
            }
            const std::size_t e = closing;
            bool well_formed = e >= c + 6 && cps[e - 4] == '#';
            for (std::size_t k = e - 3; well_formed && k < e; ++k)
                well_formed = cps[k] < 0x80 && crockford_value(static_cast<char>(cps[k])) >= 0;
            // The body runs from c + 1 to the "#" at e - 4.
            well_formed = well_formed && (e - 4) - (c + 1) <= max_tag_body_code_points;
            for (std::size_t k = c + 1; well_formed && k + 4 < e; ++k)
                well_formed = cps[k] != '[' && cps[k] != ']';
            // Only a tag of this installation shields what it holds; any
            // other text shaped like one is read as text.
            if (well_formed && verify) {
                const std::uint64_t first = decoded.offsets.at(d);
                const std::uint64_t last = decoded.offsets.at(e + 2);
                well_formed = verify(utf8.substr(first, last - first));
            } else {
                well_formed = false;
            }
            if (!well_formed) {
                ++d;
                continue;
            }
            tags.push_back(code_point_range{d, e + 2});
            d = e + 2;
        }
        return tags;
    }
}
