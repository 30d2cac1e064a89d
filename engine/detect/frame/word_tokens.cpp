#include "engine/detect/frame/word_tokens.h"

#include "engine/detect/frame/code_point_search.h"

#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"
#include "engine/pseudonymize/crockford.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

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

#if defined(__SSE2__)
    namespace
    {
        // All ones in the 16-bit lanes where low <= v < low + count.
        __m128i lanes_in_range(__m128i v, std::uint16_t low, std::uint16_t count) noexcept
        {
            const __m128i x = _mm_sub_epi16(v, _mm_set1_epi16(static_cast<short>(low)));
            return _mm_cmpeq_epi16(_mm_subs_epu16(x, _mm_set1_epi16(static_cast<short>(count - 1))),
                                   _mm_setzero_si128());
        }
    }
#endif

#if defined(__SSE2__)
    namespace
    {
        // The number of bits set in each byte value (the build does not
        // assume a population count instruction).
        struct bit_count_table
        {
            std::uint8_t count[256] = {};
            constexpr bit_count_table()
            {
                for (unsigned b = 1; b < 256; ++b)
                    count[b] = static_cast<std::uint8_t>(count[b >> 1] + (b & 1));
            }
        };
        constexpr bit_count_table bit_counts{};
        constexpr const std::uint8_t* bits_set = bit_counts.count;
    }
#endif

    char* word_tokens::new_block(std::size_t size, std::size_t block_size)
    {
        const std::size_t capacity = std::max(size, block_size);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(capacity));
        next_ = blocks_.back().get();
        limit_ = next_ + capacity;
        return next_;
    }

    std::string_view word_tokens::keep(std::string_view bytes)
    {
        char* const at = room(bytes.size(), 256);
        std::copy(bytes.begin(), bytes.end(), at);
        next_ = at + bytes.size();
        return {at, bytes.size()};
    }

    word_tokens tokenize_words(const decoded_text& text)
    {
        word_tokens tokens;
        std::vector<word_token>& words = tokens.list_;
        const std::uint32_t* const cps = text.code_points.data();
        const std::size_t n = text.code_points.size();
        const letter_entry* const table = letter_table().data();
        // Prose holds a word in about every five or six code points; room
        // for one in five spares most texts a second allocation and the
        // copy of their words.
        words.reserve(n / 5 + 1);
        // A word of ASCII letters takes two bytes a code point (its text and
        // its fold), and words are most of a text: one block of twice the
        // code points holds the bytes of most texts.
        const std::size_t block_size = 2 * n + 64;
        std::string folded;  // a fold worked out by fold_text_into
        std::size_t i = 0;
        while (i < n) {
            const std::uint32_t first = cps[i];
            // An ASCII code point is a letter when is_letter says so, tested
            // inline as is_letter does it; the table answers the same.
            if (first < 0x80 ? (first | 0x20) - 'a' >= 26u
                             : first < table_limit ? (table[first].classes & class_letter) == 0 : !is_letter(first)) {
                ++i;
                continue;
            }
            // Built in place: the strings are not moved once more.
            word_token& token = words.emplace_back();
            token.begin = i;
            // The ASCII letters that open the word, counted in one tight
            // pass: (c | 0x20) - 'a' < 26 holds for ASCII letters only, and
            // bit 0x20 tells a small letter from a capital.
            std::size_t capitals = 0;
            // Set when a step stopped at a code point that is no ASCII
            // letter: the loop below would stop there at once.
            bool stopped = false;
#if defined(__SSE2__)
            // Eight code points a step, packed into 16-bit lanes with signed
            // saturation: a lane below 0x80 holds the ASCII code point it
            // came from, and no other lane passes either test. The count
            // stops at the first lane that is no ASCII letter, as the loop
            // below does.
            while (n - i >= 8) {
                const __m128i v = _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cps + i)),
                                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(cps + i + 4)));
                // The lanes' answers (all ones or zero) narrowed to bytes:
                // one mask bit per lane, the letters in the low eight bits,
                // the capitals in the high eight.
                const auto lanes = static_cast<unsigned>(_mm_movemask_epi8(
                    _mm_packs_epi16(lanes_in_range(_mm_or_si128(v, _mm_set1_epi16(0x20)), 'a', 26),
                                    lanes_in_range(v, 'A', 26))));
                // The run is the lanes before the first that is no letter.
                const unsigned others = ~lanes & 0xFFu;
                const unsigned run = others == 0 ? 8u : static_cast<unsigned>(std::countr_zero(others));
                capitals += bits_set[(lanes >> 8) & ((1u << run) - 1)];
                i += run;
                if (others != 0) {
                    stopped = true;
                    break;
                }
            }
#endif
            if (!stopped)
                for (; i < n && (cps[i] | 0x20) - 'a' < 26u; ++i)
                    capitals += ((cps[i] >> 5) & 1) ^ 1;
            const std::size_t ascii_end = i;
            std::size_t smalls = (ascii_end - token.begin) - capitals;
            // Whether a capital follows a small letter among them is asked
            // below only when it can decide the casing.
            bool capital_after_small = false;
            bool ascii = true;
            // They stopped at a code point that is no ASCII letter: the
            // word goes on only when it is a letter beyond ASCII.
            if (i < n && cps[i] >= 0x80) {
                bool previous_small = ascii_end > token.begin && (cps[ascii_end - 1] & 0x20) != 0;
                for (; i < n; ++i) {
                    const std::uint32_t c = cps[i];
                    bool capital = false;
                    bool small = false;
                    if (c < 0x80) {
                        if ((c | 0x20) - 'a' >= 26u)
                            break;
                        capital = (c & 0x20) == 0;
                        small = !capital;
                    } else if (c < table_limit) {
                        const std::uint8_t classes = table[c].classes;
                        if ((classes & class_letter) == 0)
                            break;
                        capital = (classes & class_capital) != 0;
                        small = (classes & class_small) != 0;
                        ascii = false;
                    } else {
                        if (!is_letter(c))
                            break;
                        capital = is_upper_letter(c);
                        small = !capital && is_lower_letter(c);
                        ascii = false;
                    }
                    if (capital) {
                        ++capitals;
                        if (previous_small)
                            capital_after_small = true;
                    }
                    if (small)
                        ++smalls;
                    previous_small = small;
                }
            }
            token.end = i;
            const std::size_t length = token.end - token.begin;
            const std::uint32_t* const letters = cps + token.begin;
            if (ascii) {
                // ASCII letters are their own bytes and fold to their small
                // forms: the text, then the fold right after it, unless the
                // text has no capital and is its own fold.
                const bool fold_apart = capitals != 0;
                char* const t = tokens.room((fold_apart ? 2 * length : length) + 16, block_size);
                char* const f = fold_apart ? t + length : t;
                std::size_t k = 0;
#if defined(__SSE2__)
                // Eight code points a step, narrowed to bytes (they are
                // below 0x80, so neither saturating pack changes them) and
                // stored eight at a time. A step may read code points past
                // the word, still inside the text, and write their bytes
                // past its text or fold: the text's extra bytes are then
                // overwritten by the fold, the fold's lie in the room's 16
                // spare bytes, unused.
                const std::size_t readable = n - token.begin;  // code points from the word to the text's end
                const auto narrowed = [letters](std::size_t from) {
                    const __m128i half =
                        _mm_packs_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(letters + from)),
                                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(letters + from + 4)));
                    return _mm_packus_epi16(half, half);
                };
                if (length <= 8 && readable >= 8) {
                    // Most words: one step for the text and its fold.
                    const __m128i bytes = narrowed(0);
                    _mm_storel_epi64(reinterpret_cast<__m128i*>(t), bytes);
                    if (fold_apart)
                        _mm_storel_epi64(reinterpret_cast<__m128i*>(f), _mm_or_si128(bytes, _mm_set1_epi8(0x20)));
                } else {
                    for (; k < length && readable - k >= 8; k += 8)
                        _mm_storel_epi64(reinterpret_cast<__m128i*>(t + k), narrowed(k));
                    // The last code points of the text, fewer than eight.
                    for (; k < length; ++k)
                        t[k] = static_cast<char>(letters[k]);
                    for (k = 0; fold_apart && k < length; k += 8) {
                        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t + k));
                        _mm_storel_epi64(reinterpret_cast<__m128i*>(f + k), _mm_or_si128(bytes, _mm_set1_epi8(0x20)));
                    }
                }
#else
                for (; k < length; ++k) {
                    const auto b = static_cast<char>(letters[k]);
                    t[k] = b;
                    if (fold_apart)
                        f[k] = static_cast<char>(b | 0x20);
                }
#endif
                tokens.next_ = f + length;
                token.text = std::string_view(t, length);
                token.folded = std::string_view(f, length);
            } else {
                // At most four bytes of text and six of fold a code point
                // (the table's folds); a word folded whole is copied after
                // its text.
                char* const t = tokens.room(10 * length, block_size);
                char* end = t;
                for (std::size_t k = 0; k < length; ++k)
                    end = put_utf8(end, letters[k]);
                token.text = std::string_view(t, static_cast<std::size_t>(end - t));
                char* const f = end;
                bool own_folds = true;
                for (std::size_t k = 0; own_folds && k < length; ++k) {
                    const std::uint32_t c = letters[k];
                    if (c < 0x80) {
                        *end++ = static_cast<char>(c | 0x20);
                    } else if (c < table_limit && (table[c].classes & class_own_fold) != 0) {
                        // All six bytes at once, the fold's first: the room
                        // holds six bytes of fold for each code point after
                        // the text, so the copy stays inside it.
                        std::memcpy(end, table[c].fold, sizeof table[c].fold);
                        end += table[c].fold_size;
                    } else {
                        own_folds = false;
                    }
                }
                if (own_folds) {
                    tokens.next_ = end;
                    token.folded = std::string_view(f, static_cast<std::size_t>(end - f));
                } else {
                    tokens.next_ = f;
                    fold_text_into(token.text, folded);
                    // The fold may be longer than the room left: it goes
                    // to a new block then, and the text stays where it is.
                    char* const g = tokens.room(folded.size(), block_size);
                    std::copy(folded.begin(), folded.end(), g);
                    tokens.next_ = g + folded.size();
                    token.folded = std::string_view(g, folded.size());
                }
            }
            if (capitals == 0)
                token.casing = smalls == 0 ? casing_none : casing_other;
            else if (smalls == 0)
                token.casing = casing_upper;
            else if (!is_upper_letter(cps[token.begin]))
                token.casing = casing_other;
            else if (capitals == 1)
                token.casing = casing_capitalised;
            else {
                // A capital right after a small letter among the opening
                // ASCII letters.
                for (std::size_t k = token.begin + 1; !capital_after_small && k < ascii_end; ++k)
                    capital_after_small = (cps[k] & 0x20) == 0 && (cps[k - 1] & 0x20) != 0;
                token.casing = capital_after_small ? casing_camel : casing_other;
            }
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
        // Index of the first "]" of the first "]]" at or after the last
        // search start; n when there is none.
        std::size_t closing = 0;
        bool searched = false;
        std::string type;
        std::size_t d = 0;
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
