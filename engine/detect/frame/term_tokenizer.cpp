#include "engine/detect/frame/term_tokenizer.h"

#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"
#include "engine/interface/utf8_text.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <iterator>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dlib
{
    namespace
    {
        bool is_invisible(std::uint32_t c) noexcept
        {
            return c == 0x00AD || c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF;
        }

        bool is_line_end(std::uint32_t c) noexcept
        {
            return (c >= 0x0A && c <= 0x0D) || c == 0x2028 || c == 0x2029;
        }

        bool is_kind_name_byte(char c) noexcept
        {
            return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        }

        // fold_text of a word into folded, whose storage is reused: a word
        // of ASCII letters and digits folds to its small letters.
        void fold_word(std::string_view text, std::string& folded)
        {
            for (const char b : text)
                if (static_cast<unsigned char>(b) >= 0x80) {
                    fold_text_into(text, folded);
                    return;
                }
            folded.resize(text.size());
            for (std::size_t k = 0; k < text.size(); ++k) {
                const char b = text[k];
                folded[k] = b >= 'A' && b <= 'Z' ? static_cast<char>(b + 32) : b;
            }
        }

        constexpr char small_ascii(unsigned char b) noexcept
        {
            return static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
        }

        // small_ascii of each byte value, for folding a word a byte a load.
        struct small_ascii_table
        {
            char small[256] = {};
            constexpr small_ascii_table()
            {
                for (unsigned b = 0; b < 256; ++b)
                    small[b] = small_ascii(static_cast<unsigned char>(b));
            }
        };
        constexpr small_ascii_table small_bytes{};

        // The bytes that are ASCII letters or digits (is_letter, or '0' to '9').
        struct ascii_word_table
        {
            bool word[256] = {};
            constexpr ascii_word_table()
            {
                for (unsigned c = 0; c < 128; ++c)
                    word[c] = (c | 0x20) - 'a' < 26u || c - '0' < 10u;
            }
        };
        constexpr ascii_word_table ascii_words{};

        // How the tokenizer takes each byte between words: 0 for a plain
        // separator (an ASCII byte that is neither a letter, a digit nor
        // "["), 1 for a plain separator that ends a line (0x0A to 0x0D), 2
        // for the others.
        struct separator_table
        {
            unsigned char kind[256] = {};
            constexpr separator_table()
            {
                for (unsigned c = 0; c < 256; ++c)
                    kind[c] = c >= 0x80 || c == '[' || (c | 0x20) - 'a' < 26u || c - '0' < 10u ? 2
                              : c >= 0x0A && c <= 0x0D                                          ? 1
                                                                                                : 0;
            }
        };
        constexpr separator_table separator_kinds{};

        // The end of the run of ASCII letters and digits from q. (Eight or
        // sixteen bytes a step take more instructions than this walk over
        // words of a few letters; four bytes a bounds test take fewer.)
        [[gnu::always_inline]] inline const char* ascii_run_end(const char* q, const char* const last) noexcept
        {
            const bool* const word = ascii_words.word;
            for (; last - q >= 4; q += 4) {
                if (!word[static_cast<unsigned char>(q[0])])
                    return q;
                if (!word[static_cast<unsigned char>(q[1])])
                    return q + 1;
                if (!word[static_cast<unsigned char>(q[2])])
                    return q + 2;
                if (!word[static_cast<unsigned char>(q[3])])
                    return q + 3;
            }
            while (q < last && word[static_cast<unsigned char>(*q)])
                ++q;
            return q;
        }

        // One word of the text as the tokenizer hands it out; text is only
        // valid during the call.
        struct word_view
        {
            std::uint64_t begin = 0;
            std::uint64_t end = 0;   // also past invisible characters that end the word
            std::string_view text;   // letters and digits as written
            std::size_t code_points = 0;  // of text
            bool ascii = true;       // text is all ASCII
            bool joined = false;
        };

        // The words of the text, each handed to sink as a word_view. A word
        // without invisible characters inside is a view of the text itself;
        // the others are put together in a buffer reused from word to word.
        // A whole word of ASCII letters and digits is first offered to
        // passed_over, with its first byte's offset and whether it is
        // joined, which returns 0 when it leaves the word to sink, else 1
        // when it has dealt with the word itself (sink does not see it
        // then), 2 when it has so dealt with a word that no match goes on
        // through (of no term, or last in each term that has it).
        //
        // Before that, such a word is offered to interest, whose answer
        // passed_over then takes last: 0 says that the word is of no
        // interest, as if passed_over had dealt with it, and skipped_words
        // is called once for a row of such words, before passed_over or sink
        // sees another word.
        //
        // After a word of no interest or that no match goes on through,
        // place_after is given the word's end and answers where the walk
        // goes on: that end, or a later place just past an ASCII byte that
        // is neither a letter, a digit nor "[", when the words between may
        // be left out as no words at all (skipped_words is called for the
        // row as for the word before). The first word after such a place is
        // taken as not joined. The sink answers true for a word of no term,
        // whose end place_after is then given too when that end is a plain
        // separator.
        template <class Sink, class PassedOver, class Interest, class SkippedWords, class PlaceAfter>
        void tokenize_terms_into(std::string_view text, Sink&& sink, PassedOver&& passed_over, Interest&& interest,
                                 SkippedWords&& skipped_words, PlaceAfter&& place_after)
        {
            word_view word;
            std::string pieces;   // the runs of the word so far, when invisible characters cut it
            bool cut = false;
            bool in_word = false;
            bool line_start = true;
            std::size_t separators = 0;
            // The "]]" found for the last "[[" candidate; searched again only when
            // it lies before the next candidate's ':'.
            std::size_t close = 0;
            bool close_known = false;
            // The bytes of the word since its start or its last invisible
            // character.
            std::size_t run_begin = 0;
            std::size_t run_end = 0;
            // The end of the run of ASCII letters and digits at p, when the
            // loop over whole words stopped at that run and left it to the
            // steps after it.
            const char* known_run_end = nullptr;

            // Ends the word, if any; true when the sink took it as a word
            // of no term.
            auto flush = [&] {
                if (!in_word)
                    return false;
                if (cut) {
                    pieces.append(text.substr(run_begin, run_end - run_begin));
                    word.text = pieces;
                } else {
                    word.text = text.substr(run_begin, run_end - run_begin);
                }
                const bool no_term = sink(static_cast<const word_view&>(word));
                in_word = false;
                line_start = false;
                separators = 0;
                return no_term;
            };
            auto begin_word = [&](std::size_t start) {
                word.begin = start;
                word.code_points = 0;
                word.ascii = true;
                word.joined = !line_start && separators <= 2;
                in_word = true;
                cut = false;
                run_begin = start;
            };

            const std::size_t n = text.size();
            std::size_t p = 0;
            while (p < n) {
                const auto lead = static_cast<unsigned char>(text[p]);
                if (lead < 0x80) {
                    if (lead == '[' && p + 1 < n && text[p + 1] == '[') {
                        std::size_t q = p + 2;
                        while (q < n && q < p + 34 && is_kind_name_byte(text[q]))
                            ++q;
                        if (q > p + 2 && q < n && text[q] == ':') {
                            if (!close_known || (close != std::string_view::npos && close < q)) {
                                close = text.find("]]", q);
                                close_known = true;
                            }
                            if (close != std::string_view::npos && close - q <= term_tag_search_bytes &&
                                parse_entity_kind(text.substr(p + 2, q - p - 2)) != KIND_NONE) {
                                flush();
                                line_start = true;
                                p = close + 2;
                                continue;
                            }
                        }
                    }
                    if (ascii_words.word[lead]) {
                        // A run of ASCII letters and digits at once; none of
                        // them can start a tag.
                        const char* const first = text.data() + p;
                        const char* const last = text.data() + n;
                        // The run's end is known when the loop over whole
                        // words below stopped at it, and the run is then
                        // for the sink.
                        const bool known = known_run_end != nullptr;
                        const char* const q = known ? known_run_end : ascii_run_end(first + 1, last);
                        known_run_end = nullptr;
                        // A run that begins a word and ends at the text's
                        // end or at an ASCII byte (a separator, or the "["
                        // of a tag) is the whole word: the bytes beyond
                        // ASCII alone (letters, invisible characters) could
                        // carry it on. Such a word is offered to interest and
                        // passed_over, and when taken it ends as flush ends
                        // a word, without the sink; so are the whole words
                        // after it with only plain separators between them,
                        // taken as the loop would take them (flush has
                        // nothing to end).
                        if (!known && !in_word && (q == last || static_cast<unsigned char>(*q) < 0x80)) {
                            const char* at = first;
                            const char* end = q;
                            bool skipping = false;  // skipped words not yet told to skipped_words
                            for (;;) {
                                const std::string_view run(at, static_cast<std::size_t>(end - at));
                                const unsigned found = interest(run);
                                bool no_term = true;
                                if (found == 0) {
                                    skipping = true;
                                } else {
                                    if (skipping) {
                                        skipped_words();
                                        skipping = false;
                                    }
                                    const unsigned taken = passed_over(run, static_cast<std::size_t>(at - text.data()),
                                                                       !line_start && separators <= 2, found);
                                    if (taken == 0) {
                                        known_run_end = end;
                                        break;
                                    }
                                    no_term = taken == 2;
                                }
                                // The word ends as flush ends one; each plain
                                // separator after it counts one and may end
                                // a line.
                                at = end;
                                const char* const on = no_term ? place_after(at) : at;
                                if (on != at) {
                                    // Mostly a whole word that a term may
                                    // begin follows, taken below as after
                                    // separators.
                                    at = on;
                                    line_start = true;
                                    separators = 0;
                                } else if (last - at >= 2 && *at == ' ' &&
                                           ascii_words.word[static_cast<unsigned char>(at[1])]) {
                                    // Mostly one blank and the next word.
                                    line_start = false;
                                    separators = 1;
                                    end = ascii_run_end(at + 2, last);
                                    ++at;
                                    if (end != last && static_cast<unsigned char>(*end) >= 0x80) {
                                        known_run_end = end;
                                        break;
                                    }
                                    continue;
                                } else {
                                    unsigned line_ends = 0;
                                    while (at < last) {
                                        const unsigned char kind =
                                            separator_kinds.kind[static_cast<unsigned char>(*at)];
                                        if (kind == 2)
                                            break;
                                        line_ends |= kind;
                                        ++at;
                                    }
                                    line_start = line_ends != 0;
                                    separators = static_cast<std::size_t>(at - end);
                                }
                                if (at == last || !ascii_words.word[static_cast<unsigned char>(*at)])
                                    break;
                                end = ascii_run_end(at + 1, last);
                                if (end != last && static_cast<unsigned char>(*end) >= 0x80) {
                                    known_run_end = end;
                                    break;
                                }
                            }
                            if (skipping)
                                skipped_words();
                            p = static_cast<std::size_t>(at - text.data());
                            continue;
                        }
                        if (!in_word)
                            begin_word(p);
                        word.code_points += static_cast<std::size_t>(q - first);
                        p += static_cast<std::size_t>(q - first);
                        run_end = p;
                        word.end = p;
                        continue;
                    }
                    if (flush()) {
                        const char* const at = text.data() + p;
                        const char* const on = place_after(at);
                        if (on != at) {
                            p = static_cast<std::size_t>(on - text.data());
                            line_start = true;
                            separators = 0;
                            continue;
                        }
                    }
                    if (lead >= 0x0A && lead <= 0x0D)
                        line_start = true;
                    ++separators;
                    ++p;
                    continue;
                }
                const std::size_t start = p;
                std::uint32_t c = 0;
                bool valid = true;
                // Two bytes, read here as next_code_point_strict reads
                // them: a lead of 0xC2 to 0xDF and a continuation byte give
                // U+0080 to U+07FF, always valid.
                if (lead - 0xC2u <= 0xDFu - 0xC2u && n - p >= 2 &&
                    (static_cast<unsigned char>(text[p + 1]) & 0xC0) == 0x80) {
                    c = (std::uint32_t{lead & 0x1Fu} << 6) | (static_cast<unsigned char>(text[p + 1]) & 0x3Fu);
                    p += 2;
                } else {
                    c = next_code_point_strict(text, p);
                    valid = !(c == 0xFFFD && p - start == 1);
                }
                if (valid && is_invisible(c)) {
                    if (in_word) {
                        if (!cut) {
                            pieces.clear();
                            cut = true;
                        }
                        pieces.append(text.substr(run_begin, run_end - run_begin));
                        run_begin = run_end = p;
                        word.end = p;
                    }
                    continue;
                }
                if (valid && is_letter(c)) {
                    if (!in_word)
                        begin_word(start);
                    ++word.code_points;
                    word.ascii = false;
                    run_end = p;
                    word.end = p;
                    continue;
                }
                flush();
                if (is_line_end(c))
                    line_start = true;
                ++separators;
            }
            flush();
        }
    }

    void tokenize_terms(std::string_view text, const std::function<void(const term_token&)>& sink)
    {
        term_token token;
        tokenize_terms_into(text, [&](const word_view& word) {
            token.begin = word.begin;
            token.end = word.end;
            token.text.assign(word.text);
            fold_word(token.text, token.folded);
            token.joined = word.joined;
            sink(token);
            return false;
        }, [](std::string_view, std::size_t, bool, unsigned) { return 0U; }, [](std::string_view) { return 3U; },
           [] {}, [](const char* at) { return at; });
    }

    term_words tokenize_term_words(std::string_view term, bool case_sensitive)
    {
        term_words result;
        tokenize_terms(term, [&](const term_token& token) {
            result.words.push_back(case_sensitive ? token.text : token.folded);
            result.key = token.folded;
        });
        return result;
    }

    namespace
    {
        // The fold of a letter of two UTF-8 bytes (U+0080 to U+07FF) as
        // the term search reads it: its first byte when that is an ASCII
        // one and the whole fold, that byte with 0x80 added when more
        // follow, 0x80 when the fold begins with no ASCII byte or c is no
        // letter; each worked out on its first question (by any thread:
        // each writes the same answer).
        unsigned char letter_fold_code(std::uint32_t c)
        {
            static std::atomic<unsigned char> codes[0x800];  // 0 until asked
            const unsigned char known = codes[c].load(std::memory_order_relaxed);
            if (known != 0)
                return known;
            unsigned char code = 0x80;
            if (is_letter(c)) {
                std::string utf8;
                append_utf8(utf8, c);
                const std::string folded = fold_text(utf8);
                if (!folded.empty() && static_cast<unsigned char>(folded.front()) < 0x80 && folded.front() != 0)
                    code = static_cast<unsigned char>(folded.front() | (folded.size() > 1 ? 0x80 : 0));
            }
            codes[c].store(code, std::memory_order_relaxed);
            return code;
        }

        // Whether the fold of a letter of two UTF-8 bytes begins with a
        // byte beyond ASCII (false when c is no letter or folds to
        // nothing); worked out on its first question as letter_fold_code.
        bool folds_beyond_ascii(std::uint32_t c)
        {
            static std::atomic<unsigned char> answers[0x800];  // 0 until asked, then 1 or 2
            const unsigned char known = answers[c].load(std::memory_order_relaxed);
            if (known != 0)
                return known == 2;
            bool beyond = false;
            if (is_letter(c)) {
                std::string utf8;
                append_utf8(utf8, c);
                const std::string folded = fold_text(utf8);
                beyond = !folded.empty() && static_cast<unsigned char>(folded.front()) >= 0x80;
            }
            answers[c].store(beyond ? 2 : 1, std::memory_order_relaxed);
            return beyond;
        }

        // What the term search reads of the third byte of a word whose
        // first two are ASCII letters or digits, at p: its small form for
        // an ASCII letter or digit, 0 for another ASCII byte or the text's
        // end (the word has two bytes), the first byte of the fold of a
        // letter of two bytes when that is an ASCII letter or digit, 0x7F
        // when it is beyond ASCII, and -1 for any other bytes, which may go
        // on as any word (invisible characters among them).
        int third_byte_key(const char* p, const char* end)
        {
            if (p >= end)
                return 0;
            const auto d = static_cast<unsigned char>(*p);
            if (d < 0x80)
                return ascii_words.word[d] ? static_cast<unsigned char>(small_bytes.small[d]) : 0;
            if (d - 0xC2u > 0xDFu - 0xC2u || end - p < 2 || (static_cast<unsigned char>(p[1]) & 0xC0) != 0x80)
                return -1;
            const std::uint32_t c = (std::uint32_t{d & 0x1Fu} << 6) | (static_cast<unsigned char>(p[1]) & 0x3Fu);
            const unsigned char code = letter_fold_code(c);
            if (code != 0x80) {
                const auto first = static_cast<unsigned char>(code & 0x7F);
                return ascii_words.word[first] ? static_cast<unsigned char>(small_bytes.small[first]) : -1;
            }
            return folds_beyond_ascii(c) ? 0x7F : -1;
        }

        // The first byte of the fold of a letter of two UTF-8 bytes, or
        // 0x80 when that is no ASCII byte or c no letter.
        unsigned char first_fold_byte(std::uint32_t c)
        {
            const unsigned char code = letter_fold_code(c);
            return code == 0x80 ? code : static_cast<unsigned char>(code & 0x7F);
        }

        // The number of a word that no term of a trie holds.
        constexpr std::uint32_t unknown = 0xFFFFFFFF;

        // The matches of tokenize_skipping_tags; with pass_over, the words that
        // cannot be a term's by their first byte and length, or for words of
        // ASCII letters and digits by their shape, are answered without the
        // look-ups.
        template <bool pass_over>
        void find_terms(std::string_view text, const pii_detector& detector, std::vector<term_match>& matches)
        {
            matches.clear();
            if (detector.longest_term == 0)
                return;
            using trie = pii_detector::term_trie;
            // With few words in the tries (use_starts below), each trie's
            // words chained by their first byte (index_term_search): a word
            // of the text is compared with the few of its first byte instead
            // of hashed. The chains hold every word of the trie but the empty
            // one, and a word asked is never empty, so they answer as the map
            // does. (The detector's flag comes first so that indexed is no
            // constant without pass_over either: the lambdas below capture
            // it by value.)
            const bool indexed = detector.term_starts_built && pass_over;
            auto chained_number = [](const trie& t, std::string_view word) {
                for (std::int32_t k = t.chain_heads[static_cast<unsigned char>(word.front())]; k >= 0;
                     k = t.chained_words[static_cast<std::size_t>(k)].next) {
                    const trie::chained_word& e = t.chained_words[static_cast<std::size_t>(k)];
                    if (std::string_view(e.key) == word)
                        return e.number;
                }
                return unknown;
            };
            auto number_of = [&](const trie& t, std::string_view word) {
                if (indexed && !word.empty())
                    return chained_number(t, word);
                const auto found = t.word_numbers.find(word);
                return found == t.word_numbers.end() ? unknown : found->second;
            };
            // The folded form of a word is only made for the words that may be
            // a folded term word: fold_text maps each letter or digit of a word
            // on its own to at least one and at most as many bytes as it has,
            // an ASCII one to its small letter. So when the first and last code
            // points are ASCII, the folded word begins and ends with their small
            // letters and its length lies between the word's code points and
            // its bytes (is its bytes when all are ASCII).
            std::string folded;
            const trie& folded_terms = detector.folded_terms;
            auto folded_number = [&](const word_view& w) {
                if (folded_terms.shapes.empty())
                    return unknown;
                const auto first = static_cast<unsigned char>(w.text.front());
                const auto last = static_cast<unsigned char>(w.text.back());
                if (first < 0x80 && last < 0x80) {
                    const auto small_first = static_cast<unsigned char>(small_ascii(first));
                    const auto small_last = static_cast<unsigned char>(small_ascii(last));
                    bool may = false;
                    for (std::size_t length = w.ascii ? w.text.size() : w.code_points; length <= w.text.size() && !may;
                         ++length)
                        may = folded_terms.may_hold(small_first, small_last, length);
                    if (!may)
                        return unknown;
                }
                if (w.ascii) {
                    const std::size_t size = w.text.size();
                    folded.resize(size);
                    char* const to = folded.data();
                    const char* const from = w.text.data();
                    for (std::size_t k = 0; k < size; ++k)
                        to[k] = small_bytes.small[static_cast<unsigned char>(from[k])];
                    return number_of(folded_terms, folded);
                }
                auto& written = folded_terms.written_numbers;
                if (const auto known = written.find(w.text); known != written.end())
                    return known->second;
                fold_text_into(w.text, folded);
                const std::uint32_t number = folded_terms.may_hold(folded) ? number_of(folded_terms, folded) : unknown;
                if (written.size() >= trie::max_written_numbers)
                    written.clear();
                written.emplace(w.text, number);
                return number;
            };
            const trie& exact_terms = detector.exact_terms;
            auto exact_number = [&](const word_view& w) {
                if (!exact_terms.may_hold(w.text))
                    return unknown;
                return number_of(exact_terms, w.text);
            };

            // The last longest_term joined words, numbered, in a ring. Beside
            // it, for each word that may still begin a match, the longest match
            // found from it so far; a word longest_term words back, or before a
            // word that is not joined, can begin none any more and its match is
            // handed out.
            // A slot of the ring is only read for a word that numbered has
            // written to it, so the ring is left uninitialised.
            struct numbered_word
            {
                std::uint64_t begin;
                std::uint32_t folded;
                std::uint32_t exact;
            };
            struct pending_match
            {
                bool found = false;
                std::uint64_t term = 0;  // its position in the list of terms
                term_match match;
            };
            const std::size_t capacity = detector.longest_term;
            // The ring and the pending matches are indexed by word number
            // modulo a power of two of at least capacity: any capacity words
            // in a row still take distinct slots, and no division is needed.
            std::size_t slots = 1;
            while (slots < capacity)
                slots <<= 1;
            const std::size_t slot_mask = slots - 1;
            // A few slots on the stack, as terms are a few words long; more
            // in vectors.
            constexpr std::size_t local_slots = 8;
            numbered_word local_ring[local_slots];
            pending_match local_pending[local_slots];
            std::vector<numbered_word> more_ring;
            std::vector<pending_match> more_pending;
            if (slots > local_slots) {
                more_ring.resize(slots);
                more_pending.resize(slots);
            }
            numbered_word* const ring = slots > local_slots ? more_ring.data() : local_ring;
            pending_match* const pending = slots > local_slots ? more_pending.data() : local_pending;
            std::size_t count = 0;       // joined words in the ring, the current one included
            std::uint64_t word = 0;      // the number of the current word in the text
            std::uint64_t next_out = 0;  // the first word whose match is not handed out
            // The functions below take what does not change by value, and
            // one another as copies, the sink too: a function that the sink,
            // which is not inlined, took by reference would keep its
            // captures in memory, each value read through them (a load more
            // for each, five for the table of first bytes).
            auto hand_out_before = [&matches, &next_out, pending, slot_mask](std::uint64_t end) {
                for (; next_out < end; ++next_out) {
                    pending_match& slot = pending[next_out & slot_mask];
                    if (slot.found) {
                        // Room for the matches of a paragraph at once rather
                        // than from one up.
                        if (matches.capacity() == 0)
                            matches.reserve(16);
                        matches.push_back(slot.match);
                    }
                    slot.found = false;
                }
            };
            // The node that a word leads to from the root of a trie, 0 when
            // no term of it ends with that word.
            auto root_child = [](const trie& t, std::uint32_t number) -> std::uint32_t {
                // Every node's edges in a row of the table, the root's first.
                if (!t.edge_table.empty())
                    return t.edge_table[number];
                return number < t.root_edges.size() ? t.root_edges[number] : 0;
            };
            // The terms of one trie that end at the current word, walking back
            // one step per word from node, the root's child by the current
            // word (not 0).
            // Inlined in its callers, as numbered is.
            auto walk = [&word, &count, ring, pending, slot_mask](const trie& t, bool exact, std::uint64_t end,
                            std::uint32_t node) __attribute__((always_inline)) {
                const std::uint32_t* const table = t.edge_table.empty() ? nullptr : t.edge_table.data();
                const std::size_t width = t.word_numbers.size();
                for (std::size_t k = 0;;) {
                    const std::uint64_t at = word - k;
                    const std::uint64_t term = t.first_ending[node];
                    // Ends grow from word to word, so a later match from one
                    // beginning is the longer; between terms that span the same
                    // words, the first listed wins.
                    if (term != std::uint64_t(-1)) {
                        pending_match& slot = pending[at & slot_mask];
                        if (!slot.found || slot.match.end < end || term < slot.term)
                            slot = pending_match{
                                true, term, term_match{ring[at & slot_mask].begin, end, t.first_ending_kind[node]}};
                    }
                    if (++k == count)
                        return;
                    const numbered_word& w = ring[(word - k) & slot_mask];
                    const std::uint32_t number = exact ? w.exact : w.folded;
                    if (number == unknown)
                        return;
                    if (table != nullptr) {
                        node = table[std::size_t{node} * width + number];
                        if (node == 0)
                            return;
                    } else {
                        const auto edge = t.edges.find(std::uint64_t{node} << 32 | number);
                        if (edge == t.edges.end())
                            return;
                        node = edge->second;
                    }
                }
            };

            // No walk passes a word of no term: the matches that begin before
            // it are complete, and the next word starts afresh as after a word
            // that is not joined. The word takes no number, the ring has no use
            // for it.
            auto no_term_word = [&count, &next_out, &word, hand_out_before] {
                count = 0;
                if (next_out < word)
                    hand_out_before(word);
            };
            // The bits of index_term_search: bit min(length, 31) of starts[b]
            // is set for each numbered word of either trie that a word
            // beginning with the ASCII byte b and of that length in bytes may
            // be: a folded word under its first byte and, for a small letter,
            // its capital too (a word's fold begins with the small form of an
            // ASCII first byte); an exact word under its own first byte.
            const std::uint32_t* const starts = detector.term_starts;
            const bool use_starts = indexed;
            // Whether a word beginning with an ASCII byte may be a word of
            // either trie by starts: its fold has the small form of that byte
            // first, and between its code points and its bytes in length (its
            // bytes when all are ASCII), as said above folded_number; as
            // written it has its bytes. The bits of the lengths from low to
            // high, capped at 31 as in starts, are tested at once.
            auto may_start = [&](unsigned char first, std::size_t low, std::size_t high) {
                low = low < 31 ? low : 31;
                high = high < 31 ? high : 31;
                const std::uint32_t lengths = (0xFFFFFFFFU >> (31 - high)) & (0xFFFFFFFFU << low);
                return (starts[first] & lengths) != 0;
            };
            // A word that takes a number in either trie: the matches that end
            // at it are walked to. Inlined in its two callers: a call per word
            // cost more than its work.
            auto numbered = [&count, &word, &detector, capacity, ring, slot_mask, hand_out_before, root_child,
                             walk](std::uint64_t begin, std::uint64_t end, bool joined, std::uint32_t folded_word,
                                   std::uint32_t exact_word) __attribute__((always_inline)) {
                if (!joined) {
                    count = 0;
                    hand_out_before(word);
                } else if (word >= capacity) {
                    hand_out_before(word - capacity + 1);
                }
                if (count == capacity)
                    --count;
                numbered_word& w = ring[word & slot_mask];
                w.begin = begin;
                w.folded = folded_word;
                w.exact = exact_word;
                ++count;
                // A word that ends no term needs no walk (mostly a first or
                // middle word of one).
                if (folded_word != unknown)
                    if (const std::uint32_t node = root_child(detector.folded_terms, folded_word); node != 0)
                        walk(detector.folded_terms, false, end, node);
                if (exact_word != unknown)
                    if (const std::uint32_t node = root_child(detector.exact_terms, exact_word); node != 0)
                        walk(detector.exact_terms, true, end, node);
                ++word;
            };
            // The folded number of a whole word of ASCII letters and digits,
            // whose fold is its bytes with bit 0x20 set (the small letters;
            // digits have it already): with the chains, its first eight
            // bytes so folded are compared with those packed of the words of
            // its length, read at once where the text goes on far enough.
            const char* const text_end = text.data() + text.size();
            const std::int32_t* const folded_heads = folded_terms.chain_heads.data();
            const trie::chained_word* const folded_chained = folded_terms.chained_words.data();
            auto folded_ascii_number = [&folded, &folded_terms, indexed, text_end, number_of, folded_heads,
                                        folded_chained](std::string_view w) {
                const std::size_t size = w.size();
                if (!indexed) {
                    folded.resize(size);
                    for (std::size_t k = 0; k < size; ++k)
                        folded[k] = small_bytes.small[static_cast<unsigned char>(w[k])];
                    return number_of(folded_terms, folded);
                }
                // The bytes of the first eight or fewer are kept (those read
                // past the word are cleared), each with bit 0x20 set.
                const std::uint64_t head_mask = size >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * size)) - 1;
                std::uint64_t packed = 0;
                if (text_end - w.data() >= 8)
                    std::memcpy(&packed, w.data(), 8);
                else
                    std::memcpy(&packed, w.data(), size);
                packed = (packed | 0x2020202020202020ULL) & head_mask;
                const auto first = static_cast<unsigned char>(packed);
                for (std::int32_t k = folded_heads[first]; k >= 0; k = folded_chained[static_cast<std::size_t>(k)].next) {
                    const trie::chained_word& e = folded_chained[static_cast<std::size_t>(k)];
                    if (e.key.size() != size || e.packed != packed)
                        continue;
                    std::size_t j = 8;
                    while (j < size && e.key[j] == (w[j] | 0x20))
                        ++j;
                    if (j >= size)
                        return e.number;
                }
                return unknown;
            };
            // A word of ASCII letters and digits folds to its small letters, so
            // folded_number and exact_number answer unknown for it without a
            // look-up exactly when it has no entry in starts or these shape tests
            // fail; joined plays no part then, the word is handled the same
            // whether or not it is. With pass_over the tokenizer's whole words
            // of ASCII letters and digits are answered here, as the sink would.
            const unsigned char* const folded_goes_on = folded_terms.goes_on.data();
            const unsigned char* const exact_goes_on = exact_terms.goes_on.data();
            auto passed_over = [&exact_terms, folded_ascii_number, number_of, no_term_word, numbered, folded_goes_on,
                                exact_goes_on](std::string_view ascii_word, std::size_t begin, bool joined,
                                               unsigned found) -> unsigned {
                if constexpr (pass_over) {
                    // found is interest's answer, not 0.
                    const std::size_t size = ascii_word.size();
                    const std::uint32_t folded_word = (found & 1U) != 0 ? folded_ascii_number(ascii_word) : unknown;
                    const std::uint32_t exact_word = (found & 2U) != 0 ? number_of(exact_terms, ascii_word) : unknown;
                    if (folded_word == unknown && exact_word == unknown) {
                        no_term_word();
                        return 2;
                    }
                    numbered(begin, begin + size, joined, folded_word, exact_word);
                    // No match goes on through a word that every term has
                    // last: the words after it are taken as after a word of
                    // no term.
                    if ((folded_word == unknown || folded_goes_on[folded_word] == 0) &&
                        (exact_word == unknown || exact_goes_on[exact_word] == 0))
                        return 2;
                    return 1;
                } else {
                    (void)ascii_word;
                    (void)begin;
                    (void)joined;
                    (void)found;
                    (void)exact_terms;
                    (void)folded_ascii_number;
                    (void)number_of;
                    (void)no_term_word;
                    (void)numbered;
                    (void)folded_goes_on;
                    (void)exact_goes_on;
                    return 0;
                }
            };

            // The first tests of folded_number (bit 1) and exact_number (bit 2)
            // for a whole word of ASCII letters and digits, after starts: 0
            // for a word that the two tries hold neither way, which
            // no_term_word then ends (once for a row of them). With starts,
            // the chains of the word's first byte are asked at once: a word
            // that starts lets through is mostly one of them.
            const std::int32_t* const exact_heads = exact_terms.chain_heads.data();
            auto interest = [&folded_terms, &exact_terms, use_starts, starts, exact_heads](std::string_view ascii_word)
                -> unsigned {
                if constexpr (pass_over) {
                    const std::size_t size = ascii_word.size();
                    if (use_starts) {
                        const auto b = static_cast<unsigned char>(ascii_word.front());
                        if ((starts[b] >> (size < 31 ? size : 31) & 1U) == 0)
                            return 0;
                        return exact_heads[b] >= 0 ? 3U : 1U;
                    }
                    const auto first = static_cast<unsigned char>(small_bytes.small[static_cast<unsigned char>(ascii_word.front())]);
                    const auto last = static_cast<unsigned char>(small_bytes.small[static_cast<unsigned char>(ascii_word.back())]);
                    return (folded_terms.may_hold(first, last, size) ? 1U : 0U) |
                           (exact_terms.may_hold(ascii_word) ? 2U : 0U);
                } else {
                    (void)ascii_word;
                    (void)folded_terms;
                    (void)exact_terms;
                    (void)use_starts;
                    (void)starts;
                    (void)exact_heads;
                    return 3;
                }
            };

            // Whether a word that begins at q may be the first word of a
            // term, by its first letters: as written its first byte, folded
            // the small form of an ASCII one, or for a letter of two bytes
            // the first byte of its fold (see the sink below), is one of
            // term_first_bytes, and after a first letter that is or folds to
            // one ASCII byte, the next byte is one of its term_second_bytes.
            // A code point of two bytes that is no letter begins no word.
            // Other bytes beyond ASCII may begin any.
            const bool* const first_bytes = detector.term_first_bytes;
            const std::uint64_t(*const second_bytes)[2] = detector.term_second_bytes;
            const std::uint64_t* const third_bytes = detector.term_third_bytes;
            // The test for a word whose first letter is or folds to the one
            // ASCII byte b, with after just past that letter: an ASCII
            // letter or digit there is, made small, the second byte of the
            // word's fold and as written; another ASCII byte (or the text's
            // end, read as byte 0) ends the word there; a byte beyond ASCII
            // may be a letter of any fold or an invisible character, and
            // passes.
            //
            // These tests and the walk after them take what they read by
            // value, as the functions above do.
            auto may_begin_term_with = [first_bytes, second_bytes, third_bytes, text_end](unsigned char b,
                                                                                         const char* after) {
                if (!first_bytes[b])
                    return false;
                const unsigned c = after < text_end ? static_cast<unsigned char>(*after) : 0U;
                if (c >= 0x80)
                    return true;
                if ((second_bytes[b][c >> 6] >> (c & 63) & 1U) == 0)
                    return false;
                // A word of one letter is a whole first word. After two
                // ASCII bytes, a third beyond ASCII is read as third_byte_key
                // reads it (mostly a letter that leads the word to a slower
                // path than another byte); an ASCII one passes.
                if (text_end - after < 2 || static_cast<unsigned char>(after[1]) < 0x80 || !ascii_words.word[c])
                    return true;
                const int d = third_byte_key(after + 1, text_end);
                if (d < 0)
                    return true;
                const unsigned bit = pii_detector::term_third_byte_bit(
                    static_cast<unsigned char>(small_bytes.small[b]), static_cast<unsigned char>(small_bytes.small[c]),
                    static_cast<unsigned>(d));
                return (third_bytes[bit >> 6] >> (bit & 63) & 1U) != 0;
            };
            auto ascii_may_begin_term = [may_begin_term_with](const char* q) {
                return may_begin_term_with(static_cast<unsigned char>(*q), q + 1);
            };
            auto may_begin_term = [first_bytes, text_end, may_begin_term_with, ascii_may_begin_term](const char* q) {
                const auto b = static_cast<unsigned char>(*q);
                if (b < 0x80)
                    return ascii_may_begin_term(q);
                if (first_bytes[b])
                    return true;
                if (b - 0xC2u <= 0xDFu - 0xC2u && text_end - q >= 2 &&
                    (static_cast<unsigned char>(q[1]) & 0xC0) == 0x80) {
                    const std::uint32_t c =
                        (std::uint32_t{b & 0x1Fu} << 6) | (static_cast<unsigned char>(q[1]) & 0x3Fu);
                    if (!is_letter(c))
                        return false;
                    // A letter that folds to one ASCII byte is taken as
                    // that byte; one whose fold goes on, by its first byte.
                    const unsigned char code = letter_fold_code(c);
                    if (code == 0x80)
                        return true;
                    if (code > 0x80)
                        return first_bytes[code & 0x7F];
                    return may_begin_term_with(code, q + 2);
                }
                return true;
            };
            // After a word that no match goes on through (of no term, or
            // last in each term that has it), the words that none of the
            // terms can begin by may_begin_term are left out: each is at
            // most a later word of a term, whose match would have to begin
            // at a word before it, after that word. A word begins at an
            // ASCII letter or digit, or at a lead byte of 0xC0 or more, after
            // a byte that is no ASCII letter or digit; sixteen bytes a step
            // are searched for the first that may begin a term, or a "[" (a
            // tag may begin there), and the walk goes on past the last plain
            // separator before it: the place may be within a word (after a
            // letter beyond ASCII or an invisible character), whose first
            // byte came before.
            auto first_term_place = [text_end, may_begin_term](const char* const at) -> const char* {
                const char* q = at;
                const char* stop = text_end;
                // Whether the byte before q is an ASCII letter or digit
                // (the word's last byte, at at).
                unsigned before = 1;
#if defined(__SSE2__)
                for (; text_end - q >= 16; q += 16) {
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
                    const __m128i small = _mm_or_si128(v, _mm_set1_epi8(0x20));
                    // A byte of a range [low, low + n) moved by 0x80 - low
                    // is one of the n lowest signed bytes, any other byte
                    // lies above them: one comparison a range.
                    const __m128i letters =
                        _mm_cmplt_epi8(_mm_add_epi8(small, _mm_set1_epi8(static_cast<char>(0x80 - 'a'))),
                                       _mm_set1_epi8(static_cast<char>(-128 + 26)));
                    const __m128i digits =
                        _mm_cmplt_epi8(_mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - '0'))),
                                       _mm_set1_epi8(static_cast<char>(-128 + 10)));
                    const auto words = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(letters, digits)));
                    const auto leads = static_cast<unsigned>(
                        _mm_movemask_epi8(_mm_and_si128(v, _mm_cmpgt_epi8(v, _mm_set1_epi8(-65)))));
                    unsigned stops =
                        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('['))));
                    unsigned starts = (words | leads) & ~((words << 1) | before);
                    before = words >> 15;
                    if (stops != 0)
                        starts &= (stops & (0U - stops)) - 1;
                    for (; starts != 0; starts &= starts - 1) {
                        const auto k = static_cast<unsigned>(std::countr_zero(starts));
                        if (may_begin_term(q + k)) {
                            stops |= 1U << k;
                            break;
                        }
                    }
                    if (stops != 0) {
                        stop = q + std::countr_zero(stops);
                        break;
                    }
                }
                if (stop == text_end)
#endif
                    for (; q < text_end; ++q) {
                        const auto b = static_cast<unsigned char>(*q);
                        const unsigned word = ascii_words.word[b] ? 1U : 0U;
                        if (b == '[' || ((word != 0 || b >= 0xC0) && before == 0 && may_begin_term(q))) {
                            stop = q;
                            break;
                        }
                        before = word;
                    }
                const char* on = stop;
                while (on > at && separator_kinds.kind[static_cast<unsigned char>(on[-1])] == 2)
                    --on;
                return on;
            };
            auto place_after = [text_end, ascii_may_begin_term, first_term_place](const char* const at) -> const char* {
                if constexpr (pass_over) {
                    // Mostly one blank and a word to take.
                    if (text_end - at >= 2 && *at == ' ' && static_cast<unsigned char>(at[1]) < 0x80 &&
                        ascii_may_begin_term(at + 1))
                        return at;
                    return first_term_place(at);
                } else {
                    (void)text_end;
                    (void)ascii_may_begin_term;
                    (void)first_term_place;
                    return at;
                }
            };

            tokenize_terms_into(text, [&exact_terms, use_starts, may_start, no_term_word, folded_number, exact_number,
                                       numbered](const word_view& token) -> bool {
                // A word beyond ASCII matches none of the tries' words when its
                // first byte is ASCII and starts holds no length it may have
                // (the ASCII words here passed that test already, or are cut by
                // invisible characters and rare).
                if (use_starts && !token.ascii && static_cast<unsigned char>(token.text.front()) < 0x80 &&
                    !may_start(static_cast<unsigned char>(token.text.front()), token.code_points, token.text.size())) {
                    no_term_word();
                    return true;
                }
                // The same for a word whose first letter takes two bytes and
                // folds to an ASCII byte first ("\xC3\xA9t\xC3\xA9" folds to
                // "ete"): fold_text folds the letters of a word one by one,
                // so the word's fold begins with that byte. As written it is
                // a word of the exact trie only if one begins with its lead.
                if (use_starts && !token.ascii) {
                    const auto lead = static_cast<unsigned char>(token.text.front());
                    if (lead - 0xC2u <= 0xDFu - 0xC2u && exact_terms.chain_heads[lead] < 0) {
                        const std::uint32_t c = (std::uint32_t{lead & 0x1Fu} << 6) |
                                                (static_cast<unsigned char>(token.text[1]) & 0x3Fu);
                        const unsigned char f = first_fold_byte(c);
                        if (f < 0x80 && !may_start(f, token.code_points, token.text.size())) {
                            no_term_word();
                            return true;
                        }
                    }
                }
                const std::uint32_t folded_word = folded_number(token);
                const std::uint32_t exact_word = exact_number(token);
                if (folded_word == unknown && exact_word == unknown) {
                    no_term_word();
                    return true;
                }
                numbered(token.begin, token.end, token.joined, folded_word, exact_word);
                return false;
            }, passed_over, interest, no_term_word, place_after);
            hand_out_before(word);
        }
    }

    void index_term_search(pii_detector& detector)
    {
        using trie = pii_detector::term_trie;
        std::fill(std::begin(detector.term_starts), std::end(detector.term_starts), 0U);
        detector.term_starts_built = false;
        trie* const tries[] = {&detector.folded_terms, &detector.exact_terms};
        for (trie* t : tries) {
            t->chain_heads.clear();
            t->chained_words.clear();
            t->edge_table.clear();
            t->first_ending.assign(t->ending.size(), std::uint64_t(-1));
            t->first_ending_kind.assign(t->ending.size(), 0);
            for (std::size_t node = 0; node < t->ending.size(); ++node)
                if (!t->ending[node].empty()) {
                    t->first_ending[node] = t->ending[node].front();
                    t->first_ending_kind[node] = detector.term_sequences.at(t->ending[node].front()).kind;
                }
            // An edge from a node that is not the root is taken by a word
            // that stands before the words of the path to that node.
            t->goes_on.assign(t->word_numbers.size(), 0);
            for (const auto& [key, child] : t->edges)
                if ((key >> 32) != 0)
                    t->goes_on[key & 0xFFFFFFFFU] = 1;
        }
        std::fill(std::begin(detector.term_first_bytes), std::end(detector.term_first_bytes), false);
        std::memset(detector.term_second_bytes, 0, sizeof detector.term_second_bytes);
        std::memset(detector.term_third_bytes, 0, sizeof detector.term_third_bytes);
        for (const pii_detector::term_sequence& term : detector.term_sequences) {
            if (term.words.empty() || term.words.front().empty())
                continue;
            const std::string& first = term.words.front();
            // The bytes a word of the text may have first and second to be
            // this word: a folded word's small ASCII letters also as
            // capitals. A second byte beyond ASCII takes no bit: no ASCII
            // byte folds to it, and the search takes every word whose second
            // byte is beyond ASCII.
            auto forms = [&](unsigned char b, unsigned char (&out)[2]) {
                out[0] = out[1] = b;
                if (!term.case_sensitive && b >= 'a' && b <= 'z')
                    out[1] = static_cast<unsigned char>(b - 32);
            };
            unsigned char firsts[2];
            forms(static_cast<unsigned char>(first.front()), firsts);
            for (const unsigned char b : firsts) {
                detector.term_first_bytes[b] = true;
                if (b >= 0x80)
                    continue;
                if (first.size() == 1) {
                    for (unsigned c = 0; c < 0x80; ++c)
                        if (!ascii_words.word[c])
                            detector.term_second_bytes[b][c >> 6] |= std::uint64_t{1} << (c & 63);
                    continue;
                }
                unsigned char seconds[2];
                forms(static_cast<unsigned char>(first[1]), seconds);
                for (const unsigned char c : seconds)
                    if (c < 0x80)
                        detector.term_second_bytes[b][c >> 6] |= std::uint64_t{1} << (c & 63);
            }
            // The first two bytes made small (a case-sensitive term's too:
            // the search only needs to let each of its words through) and
            // the third as the search reads a word's: a case-sensitive
            // term's as the text's, a folded term's, the fold of the text's,
            // as 0x7F when beyond ASCII; none when the search lets every
            // word through.
            const auto b = static_cast<unsigned char>(first[0]);
            const auto c = first.size() > 1 ? static_cast<unsigned char>(first[1]) : 0x80U;
            if (b < 0x80 && c < 0x80 && ascii_words.word[c]) {
                const char* const third = first.data() + 2;
                const char* const end = first.data() + first.size();
                const int d = !term.case_sensitive && third < end && static_cast<unsigned char>(*third) >= 0x80
                                  ? 0x7F
                                  : third_byte_key(third, end);
                if (d >= 0) {
                    const unsigned bit = pii_detector::term_third_byte_bit(
                        static_cast<unsigned char>(small_bytes.small[b]),
                        static_cast<unsigned char>(small_bytes.small[c]), static_cast<unsigned>(d));
                    detector.term_third_bytes[bit >> 6] |= std::uint64_t{1} << (bit & 63);
                }
            }
        }
        // Made for a few words only, as the search walks their chains.
        if (detector.folded_terms.word_numbers.size() + detector.exact_terms.word_numbers.size() > 64)
            return;
        auto length_bit = [](std::size_t length) { return 1U << (length < 31 ? length : 31); };
        for (const auto& [key, number] : detector.folded_terms.word_numbers) {
            if (key.empty() || static_cast<unsigned char>(key.front()) >= 0x80)
                continue;
            const auto b = static_cast<unsigned char>(key.front());
            detector.term_starts[b] |= length_bit(key.size());
            if (b >= 'a' && b <= 'z')
                detector.term_starts[b - 32] |= length_bit(key.size());
        }
        for (const auto& [key, number] : detector.exact_terms.word_numbers)
            if (!key.empty() && static_cast<unsigned char>(key.front()) < 0x80)
                detector.term_starts[static_cast<unsigned char>(key.front())] |= length_bit(key.size());
        for (trie* t : tries) {
            t->chain_heads.assign(256, -1);
            for (const auto& [key, number] : t->word_numbers) {
                if (key.empty())
                    continue;
                const auto b = static_cast<unsigned char>(key.front());
                trie::chained_word entry;
                entry.key = key;
                std::memcpy(&entry.packed, key.data(), std::min<std::size_t>(key.size(), 8));
                entry.number = number;
                entry.next = t->chain_heads[b];
                t->chain_heads[b] = static_cast<std::int32_t>(t->chained_words.size());
                t->chained_words.push_back(std::move(entry));
            }
            // The edges as a table when it stays small.
            const std::size_t width = t->word_numbers.size();
            const std::size_t nodes = t->ending.size();
            if (width != 0 && nodes != 0 && nodes * width <= 16384) {
                t->edge_table.assign(nodes * width, 0);
                for (const auto& [key, child] : t->edges)
                    t->edge_table[(key >> 32) * width + (key & 0xFFFFFFFFU)] = child;
            }
        }
        detector.term_starts_built = true;
    }

    std::vector<term_match> tokenize_skipping_tags(std::string_view text, const pii_detector& detector)
    {
        std::vector<term_match> found;
        find_terms<true>(text, detector, found);
        return found;
    }

    void tokenize_skipping_tags(std::string_view text, const pii_detector& detector, std::vector<term_match>& found)
    {
        find_terms<true>(text, detector, found);
    }

    std::vector<term_match> tokenize_skipping_tags_word_by_word(std::string_view text, const pii_detector& detector)
    {
        std::vector<term_match> found;
        find_terms<false>(text, detector, found);
        return found;
    }
}
