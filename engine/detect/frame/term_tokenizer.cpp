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
    }

    void tokenize_terms(std::string_view text, const std::function<void(const term_token&)>& sink)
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
            word.folded = fold_text(word.text);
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
        // The last longest_term joined words, in a ring whose slots keep
        // their string buffers from word to word: oldest at head.
        const std::size_t capacity = detector.longest_term;
        bool compares_text = false;
        bool compares_folded = false;
        for (const pii_detector::term_sequence& term : detector.term_sequences)
            (term.case_sensitive ? compares_text : compares_folded) = true;
        std::vector<term_token> ring;
        std::size_t head = 0;
        std::size_t count = 0;
        auto window = [&](std::size_t k) -> const term_token& { return ring[(head + k) % capacity]; };
        tokenize_terms(text, [&](const term_token& token) {
            if (!token.joined)
                count = 0;
            if (count == capacity) {
                head = (head + 1) % capacity;
                --count;
            }
            const std::size_t slot = (head + count) % capacity;
            if (slot == ring.size())
                ring.emplace_back();
            // Only the forms that some term compares are kept.
            term_token& kept = ring[slot];
            kept.begin = token.begin;
            kept.end = token.end;
            kept.joined = token.joined;
            if (compares_text)
                kept.text = token.text;
            if (compares_folded)
                kept.folded = token.folded;
            ++count;
            const auto found = detector.term_index.find(token.folded);
            if (found == detector.term_index.end())
                return;
            for (const std::uint64_t position : found->second) {
                const pii_detector::term_sequence& term = detector.term_sequences.at(position);
                const std::size_t n = term.words.size();
                if (n == 0 || count < n)
                    continue;
                const std::size_t first = count - n;
                bool equal = true;
                for (std::size_t k = 0; k < n && equal; ++k) {
                    const term_token& w = window(first + k);
                    equal = (term.case_sensitive ? w.text : w.folded) == term.words[k];
                }
                if (equal)
                    matches.push_back(term_match{window(first).begin, token.end, term.kind});
            }
        });
        return matches;
    }
}
