#include "engine/detect/frame/term_tokenizer.h"

#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"
#include "engine/interface/utf8_text.h"

#include <vector>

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
        void fold_word(const std::string& text, std::string& folded)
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

        // tokenize_terms with the sink called directly.
        template <class Sink>
        void tokenize_terms_into(std::string_view text, Sink&& sink)
        {
            term_token word;
            bool in_word = false;
            bool line_start = true;
            std::size_t separators = 0;
            // The "]]" found for the last "[[" candidate; searched again only when
            // it lies before the next candidate's ':'.
            std::size_t close = 0;
            bool close_known = false;
            // The bytes of the word since its start or its last invisible
            // character, appended to its text in one piece.
            std::size_t run_begin = 0;
            std::size_t run_end = 0;

            auto end_run = [&] {
                word.text.append(text.substr(run_begin, run_end - run_begin));
                run_begin = run_end;
            };
            auto flush = [&] {
                if (!in_word)
                    return;
                end_run();
                fold_word(word.text, word.folded);
                sink(word);
                in_word = false;
                line_start = false;
                separators = 0;
            };

            std::size_t p = 0;
            while (p < text.size()) {
                if (text[p] == '[' && p + 1 < text.size() && text[p + 1] == '[') {
                    std::size_t q = p + 2;
                    while (q < text.size() && q < p + 34 && is_kind_name_byte(text[q]))
                        ++q;
                    if (q > p + 2 && q < text.size() && text[q] == ':') {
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
                const std::size_t start = p;
                const std::uint32_t c = next_code_point_strict(text, p);
                const bool valid = !(c == 0xFFFD && p - start == 1);
                if (valid && is_invisible(c)) {
                    if (in_word) {
                        end_run();
                        run_begin = run_end = p;
                        word.end = p;
                    }
                    continue;
                }
                if (valid && (is_letter(c) || (c >= '0' && c <= '9'))) {
                    if (!in_word) {
                        word.begin = start;
                        word.text.clear();
                        word.joined = !line_start && separators <= 2;
                        in_word = true;
                        run_begin = start;
                    }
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
        tokenize_terms_into(text, sink);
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

    std::vector<term_match> tokenize_skipping_tags(std::string_view text, const pii_detector& detector)
    {
        std::vector<term_match> matches;
        if (detector.longest_term == 0)
            return matches;
        constexpr std::uint32_t unknown = 0xFFFFFFFF;
        using trie = pii_detector::term_trie;
        auto number_of = [](const trie& t, const std::string& word) {
            if (t.ending.empty() || !t.may_hold(word))
                return unknown;
            const auto found = t.word_numbers.find(word);
            return found == t.word_numbers.end() ? unknown : found->second;
        };

        // The last longest_term joined words, numbered, in a ring. Beside
        // it, for each word that may still begin a match, the longest match
        // found from it so far; a word longest_term words back, or before a
        // word that is not joined, can begin none any more and its match is
        // handed out.
        struct numbered_word
        {
            std::uint64_t begin = 0;
            std::uint32_t folded = unknown;
            std::uint32_t exact = unknown;
        };
        struct pending_match
        {
            bool found = false;
            std::uint64_t term = 0;  // its position in the list of terms
            term_match match;
        };
        const std::size_t capacity = detector.longest_term;
        std::vector<numbered_word> ring(capacity);
        std::vector<pending_match> pending(capacity);
        std::size_t count = 0;       // joined words in the ring, the current one included
        std::uint64_t word = 0;      // the number of the current word in the text
        std::uint64_t next_out = 0;  // the first word whose match is not handed out
        auto hand_out_before = [&](std::uint64_t end) {
            for (; next_out < end; ++next_out) {
                pending_match& slot = pending[next_out % capacity];
                if (slot.found)
                    matches.push_back(slot.match);
                slot.found = false;
            }
        };
        // The terms of one trie that end at the current word, walking back
        // one step per word.
        auto walk = [&](const trie& t, bool exact, std::uint64_t end) {
            std::uint32_t node = 0;
            for (std::size_t k = 0; k < count; ++k) {
                const std::uint64_t at = word - k;
                const numbered_word& w = ring[at % capacity];
                const std::uint32_t number = exact ? w.exact : w.folded;
                if (number == unknown)
                    return;
                const auto edge = t.edges.find(std::uint64_t{node} << 32 | number);
                if (edge == t.edges.end())
                    return;
                node = edge->second;
                const std::vector<std::uint64_t>& ending = t.ending[node];
                if (ending.empty())
                    continue;
                // Ends grow from word to word, so a later match from one
                // beginning is the longer; between terms that span the same
                // words, the first listed wins.
                pending_match& slot = pending[at % capacity];
                if (!slot.found || slot.match.end < end || ending.front() < slot.term)
                    slot = pending_match{true, ending.front(),
                                         term_match{w.begin, end, detector.term_sequences.at(ending.front()).kind}};
            }
        };

        tokenize_terms_into(text, [&](const term_token& token) {
            if (!token.joined) {
                count = 0;
                hand_out_before(word);
            } else if (word >= capacity) {
                hand_out_before(word - capacity + 1);
            }
            if (count == capacity)
                --count;
            numbered_word& w = ring[word % capacity];
            w.begin = token.begin;
            w.folded = number_of(detector.folded_terms, token.folded);
            w.exact = number_of(detector.exact_terms, token.text);
            ++count;
            if (w.folded != unknown || w.exact != unknown) {
                walk(detector.folded_terms, false, token.end);
                walk(detector.exact_terms, true, token.end);
            }
            ++word;
        });
        hand_out_before(word);
        return matches;
    }
}
