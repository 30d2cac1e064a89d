#include "engine/detect/learning/remembered_values.h"

#include "engine/detect/frame/code_point_search.h"
#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/frame/thread_scratch.h"
#include "engine/detect/frame/word_search.h"
#include "engine/interface/text_case.h"
#include "engine/interface/text_checks.h"

#include <algorithm>

namespace dlib
{
    namespace
    {
        constexpr std::uint64_t max_word_gap = 2;  // code points between two words of a value

        bool is_digit(std::uint32_t c) noexcept { return c - '0' < 10u; }
        bool joins(const decoded_text& decoded, std::uint64_t position)
        {
            return position < decoded.size() &&
                   (is_letter(decoded.code_points[position]) || is_digit(decoded.code_points[position]));
        }
    }

    namespace
    {
        // A token of the merged list without copies: a word of the list or a
        // digit run, whose digits are those of the text.
        struct token_view
        {
            std::uint64_t begin = 0;
            std::uint64_t end = 0;
            const word_token* word = nullptr;  // null for a digit run
        };

        // The tokens of the merged list one after the other: the digit runs
        // between the words and the words, in text order. A digit found
        // inside a word's range is passed by with the word.
        class token_walk
        {
        public:
            // The text and the words are read through plain pointers and
            // sizes taken once: the walk is asked for every token of a text.
            token_walk(const decoded_text& decoded, const std::vector<word_token>& words)
                : cp_(decoded.code_points.data()),
                  size_(decoded.code_points.size()),
                  word_(words.data()),
                  words_end_(words.data() + words.size()),
                  digit_(code_point_search::next_digit(cp_, 0, size_))
            {
            }

            // The next token; false after the last.
            bool next(token_view& token)
            {
                return next_kept<false>(token, [](const token_view&) { return false; });
            }

            // The next token that skip (called on each token in turn, true
            // to pass it by) keeps; false when none is left. The tokens
            // passed by are those next would give one after the other. With
            // pass_other, skip passes by every word of casing_other and does
            // nothing else for it, so such words are passed by without it;
            // the words must then be the tokenizer's, in text order and
            // apart, so that their ends rise.
            template <bool pass_other, typename Skip>
            __attribute__((always_inline)) bool next_kept(token_view& token, Skip&& skip)
            {
                const std::uint32_t* const cp = cp_;
                const std::uint64_t size = size_;
                const word_token* const words_end = words_end_;
                const word_token* word = word_;
                // The first digit at or after the end of the last token: the
                // text is searched for digits a block at a time, and a word
                // before it costs one comparison.
                std::uint64_t digit = digit_;
                // Kept in registers until the token is given.
                const auto give = [&](const token_view& t) {
                    token = t;
                    word_ = word;
                    digit_ = digit;
                    return true;
                };
                for (;;) {
                    // The words that end at or before the next digit (all
                    // the words left when no digit is): no run comes before
                    // one and no digit lies inside one. Most texts hold far
                    // more words than runs, and this loop passes most of
                    // them by.
                    while (word != words_end && word->end <= digit) {
                        if constexpr (pass_other) {
                            // Most words of prose: a loop of their own reads
                            // no more of them than their casing. The ends
                            // rise, so the words passed that end after the
                            // digit (digits are few) are those from the first
                            // such on, found by halves and walked again.
                            if (word->casing == casing_other) {
                                const word_token* const from = word;
                                word = first_word_where(word + 1, words_end, [](const word_token& w) {
                                    return w.casing != casing_other;
                                });
                                if (word[-1].end > digit)
                                    word = std::partition_point(from + 1, word - 1, [digit](const word_token& w) {
                                        return w.end <= digit;
                                    });
                                continue;
                            }
                        }
                        const word_token& w = *word++;
                        const token_view t{w.begin, w.end, &w};
                        if (!skip(t))
                            return give(t);
                    }
                    if (word != words_end && (word->begin <= digit || digit >= size)) {
                        // A digit inside the word's range (or a word that
                        // ends past the text): the next run is looked for
                        // after it.
                        const word_token& w = *word++;
                        const token_view t{w.begin, w.end, &w};
                        digit = code_point_search::next_digit(cp, w.end, size);
                        if (!skip(t))
                            return give(t);
                        continue;
                    }
                    if (digit >= size) {
                        word_ = word;
                        digit_ = digit;
                        return false;
                    }
                    // A run before the next word, or after the last.
                    std::uint64_t e = digit + 1;
                    while (e < size && is_digit(cp[e]))
                        ++e;
                    const token_view run{digit, e, nullptr};
                    digit = code_point_search::next_digit(cp, e, size);
                    if (!skip(run))
                        return give(run);
                }
            }

        private:
            const std::uint32_t* cp_;
            std::uint64_t size_;
            const word_token* word_;  // the next word
            const word_token* words_end_;
            std::uint64_t digit_;   // the first digit of the next digit run, size_ when none is left
        };

        // The node after node by word, null when none is. Most nodes past
        // the first have one or two: their words are compared, which costs
        // less than hashing word.
        const std::uint32_t* child_of(const pii_detector::remembered_node& node, std::string_view word)
        {
            constexpr std::size_t compared = 2;
            if (node.next.size() <= compared) {
                for (const auto& [next_word, child] : node.next)
                    if (next_word == word)
                        return &child;
                return nullptr;
            }
            const auto child = node.next.find(word);
            return child != node.next.end() ? &child->second : nullptr;
        }

        // The digits of a digit run into digits, whose storage is used again.
        void copy_digits(const decoded_text& decoded, const token_view& t, std::string& digits)
        {
            digits.clear();
            for (std::uint64_t k = t.begin; k < t.end; ++k)
                digits.push_back(static_cast<char>(decoded.code_points[k]));
        }
    }

    word_tokens number_tokens(const decoded_text& decoded, const std::vector<word_token>& words)
    {
        word_tokens tokens;
        std::string run;  // the digits of a run, kept by tokens
        token_walk walk(decoded, words);
        for (token_view t; walk.next(t);) {
            if (t.word != nullptr) {
                tokens.push_back(*t.word);
                continue;
            }
            word_token digits;
            digits.begin = t.begin;
            digits.end = t.end;
            copy_digits(decoded, t, run);
            digits.folded = tokens.keep(run);
            digits.casing = casing_none;
            tokens.push_back(digits);
        }
        return tokens;
    }

    namespace
    {
        // A token the walk has read ahead.
        struct read_token
        {
            token_view token;
            std::uint64_t hash = 0;  // text_hash of the token's fold, once hashed
            bool hashed = false;
        };

        // The walk's lists, lent by a scratch_lease, as each block of a
        // document is walked.
        struct walk_scratch
        {
            static constexpr std::size_t max_kept = 1024;
            std::vector<read_token> tokens;
            std::vector<std::uint64_t> matched;
            bool busy = false;

            void trim() noexcept
            {
                if (tokens.capacity() > max_kept)
                    std::vector<read_token>().swap(tokens);
                if (matched.capacity() > max_kept)
                    std::vector<std::uint64_t>().swap(matched);
            }
        };
    }

    void find_remembered_values(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& out)
    {
        pii_detector::memory_questions* const asked = detector.questions;
        if (detector.remembered_values.empty()) {
            if (asked != nullptr)
                asked->remembered_empty = true;
            return;
        }
        const decoded_text& decoded = pass.decoded;
        // Most tokens start no remembered value: the tokens after one that
        // may are read only then, as far as the values need, and kept for
        // the tokens after it, which read the same tokens again.
        token_walk reader(decoded, pass.words);
        walk_scratch own_scratch;
        const scratch_lease<walk_scratch> use(own_scratch);
        // The tokens read ahead of the walk: from the token looked at (at
        // start, when it may start a value) on, the next token to look at
        // being tokens[next] while next is below the size.
        std::vector<read_token>& tokens = use.scratch.tokens;
        tokens.clear();
        std::size_t start = 0;
        std::size_t next = 0;
        // True when tokens holds count tokens from start on, reading more as
        // needed. Kept inline: most calls find the tokens read already.
        const auto reach = [&](std::size_t count) __attribute__((always_inline)) {
            token_view t;
            while (tokens.size() - start < count && reader.next(t))
                tokens.push_back({t});
            return tokens.size() - start >= count;
        };
        std::string digits;
        std::string next_digits;
        std::string chained_digits;  // of a digit run after the first token, for its key
        // The hash of the fold of the token k after start, kept for the
        // tokens before it that ask it again.
        const auto hash_of = [&](std::size_t k) {
            read_token& r = tokens[start + k];
            if (!r.hashed) {
                if (r.token.word != nullptr) {
                    r.hash = text_hash{}(r.token.word->folded);
                } else {
                    copy_digits(decoded, r.token, chained_digits);
                    r.hash = text_hash{}(chained_digits);
                }
                r.hashed = true;
            }
            return r.hash;
        };
        std::vector<std::uint64_t>& matched = use.scratch.matched;  // positions of the values found at a token
        // The bits of remembered_first found unset and asked, as laid out
        // there: the pass keeps its keys as a set, so each is noted once
        // (most tokens start no value and ask one).
        std::uint32_t bits_asked[256] = {};
        // True when the token starts no remembered value, by the first byte
        // and length of its fold; notes the bit asked.
        const auto starts_none = [&](const token_view& t) __attribute__((always_inline)) {
            std::size_t slot = 0;
            std::uint32_t bit = 0;
            if (t.word != nullptr) {
                if (t.word->casing == casing_other)
                    return true;
                slot = pii_detector::first_slot(t.word->folded);
                bit = pii_detector::length_bit(t.word->folded);
            } else {
                // A digit run folds to its digits: its first byte and length
                // are known before they are copied.
                const std::uint64_t length = t.end - t.begin;
                slot = static_cast<unsigned char>(decoded.code_points[t.begin]);
                bit = 1U << (length < 31 ? length : 31);
            }
            if ((detector.remembered_first[slot] & bit) == 0) {
                if (asked != nullptr && (bits_asked[slot] & bit) == 0) {
                    bits_asked[slot] |= bit;
                    asked->ask(pii_detector::remembered_bit_key(slot, bit));
                }
                return true;
            }
            return false;
        };
        for (;;) {
            // The next token that may start a value, from those read ahead
            // or from the text.
            token_view first;
            const bool read_ahead = next < tokens.size();
            if (read_ahead) {
                first = tokens[next++].token;
                if (starts_none(first))
                    continue;
            } else if (!reader.next_kept<true>(first, starts_none)) {
                break;
            }
            if (first.word == nullptr)
                copy_digits(decoded, first, digits);
            if (read_ahead) {
                start = next - 1;
                // The tokens before the first are read no more.
                if (start >= 256) {
                    tokens.erase(tokens.begin(), tokens.begin() + static_cast<std::ptrdiff_t>(start));
                    next -= start;
                    start = 0;
                }
            } else {
                tokens.assign(1, read_token{first});
                start = 0;
                next = 1;
            }
            // The token k after the first.
            const auto ahead = [&](std::size_t k) -> const token_view& { return tokens[start + k].token; };
            const std::string_view key =
                first.word != nullptr ? std::string_view(first.word->folded) : std::string_view(digits);
            if (asked != nullptr) {
                // The keys of the values that could be found here: a value
                // matches only tokens that fold to its words, each at most
                // max_word_gap after the one before (as the walk below).
                std::uint64_t here = pii_detector::remembered_first_key(key);
                asked->ask(here);
                // The tokens are read at once, those after a gap too: the
                // tokens after the first are read in their order whoever
                // asks them.
                reach(pii_detector::remembered_key_words);
                const std::size_t known = std::min(tokens.size() - start, pii_detector::remembered_key_words);
                for (std::size_t k = 1; k < known; ++k) {
                    if (ahead(k).begin > ahead(k - 1).end + max_word_gap)
                        break;
                    here = pii_detector::remembered_next_key_hashed(here, hash_of(k));
                    asked->ask(here);
                }
            }
            if (detector.remembered_trie.empty())
                continue;
            const std::uint32_t* const listed = child_of(detector.remembered_trie.front(), key);
            if (listed == nullptr)
                continue;
            // The values that match here end at the nodes of the trie that
            // the tokens from the first on reach, each token near enough to
            // the one before and folding to the next word.
            matched.clear();
            std::size_t depth = 1;
            for (std::uint32_t node = *listed;;) {
                const pii_detector::remembered_node& here = detector.remembered_trie[node];
                matched.insert(matched.end(), here.ending.begin(), here.ending.end());
                if (here.next.empty() || !reach(depth + 1))
                    break;
                const token_view& t = ahead(depth);
                if (t.begin > ahead(depth - 1).end + max_word_gap)
                    break;
                if (t.word == nullptr)
                    copy_digits(decoded, t, next_digits);
                const std::uint32_t* const child = child_of(here, t.word != nullptr ? std::string_view(t.word->folded)
                                                                                   : std::string_view(next_digits));
                if (child == nullptr)
                    break;
                node = *child;
                ++depth;
            }
            // In the order the values were learned.
            std::sort(matched.begin(), matched.end());
            for (const std::uint64_t position : matched) {
                const pii_detector::remembered_value& value = detector.remembered_values[position];
                const std::size_t n = value.words.size();
                if (!detector.is_enabled(value.kind))
                    continue;
                const token_view& last = ahead(n - 1);
                if (is_all_digits(value.words.front()) && first.begin > 0 && joins(decoded, first.begin - 1))
                    continue;
                if (is_all_digits(value.words.back()) && joins(decoded, last.end))
                    continue;
                detector.add_candidate(out, first.begin, last.end, value.kind, 0.85, 0, false);
            }
        }
    }
}
