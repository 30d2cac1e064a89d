#include "engine/detect/learning/remembered_values.h"

#include "engine/detect/frame/recognizer_families.h"
#include "engine/interface/text_case.h"
#include "engine/interface/text_checks.h"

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

    std::vector<word_token> number_tokens(const decoded_text& decoded, const std::vector<word_token>& words)
    {
        std::vector<word_token> tokens;
        tokens.reserve(words.size());
        const std::vector<std::uint32_t>& cp = decoded.code_points;
        std::size_t copied = 0;
        for (std::uint64_t i = 0; i < cp.size();) {
            if (!is_digit(cp[i])) {
                ++i;
                continue;
            }
            std::uint64_t e = i;
            word_token digits;
            while (e < cp.size() && is_digit(cp[e]))
                digits.folded.push_back(static_cast<char>(cp[e++]));
            digits.begin = i;
            digits.end = e;
            digits.casing = casing_none;
            while (copied < words.size() && words[copied].begin < i)
                tokens.push_back(words[copied++]);
            tokens.push_back(std::move(digits));
            i = e;
        }
        tokens.insert(tokens.end(), words.begin() + static_cast<std::ptrdiff_t>(copied), words.end());
        return tokens;
    }

    void find_remembered_values(const pii_detector& detector, const rule_pass_text& pass, std::vector<rule_span>& out)
    {
        if (detector.remembered_values.empty())
            return;
        const decoded_text& decoded = pass.decoded;
        const std::vector<word_token> tokens = number_tokens(decoded, pass.words);
        for (std::size_t p = 0; p < tokens.size(); ++p) {
            const word_token& first = tokens[p];
            if (first.casing == casing_other)
                continue;
            const auto listed = detector.remembered_index.find(first.folded);
            if (listed == detector.remembered_index.end())
                continue;
            for (const std::uint64_t position : listed->second) {
                const pii_detector::remembered_value& value = detector.remembered_values[position];
                const std::size_t n = value.words.size();
                if (n == 0 || tokens.size() - p < n || !detector.is_enabled(value.kind))
                    continue;
                bool match = true;
                for (std::size_t k = 1; k < n && match; ++k) {
                    const word_token& t = tokens[p + k];
                    match = t.folded == value.words[k] && t.begin <= tokens[p + k - 1].end + max_word_gap;
                }
                if (!match)
                    continue;
                const word_token& last = tokens[p + n - 1];
                if (is_all_digits(value.words.front()) && first.begin > 0 && joins(decoded, first.begin - 1))
                    continue;
                if (is_all_digits(value.words.back()) && joins(decoded, last.end))
                    continue;
                detector.add_candidate(out, first.begin, last.end, value.kind, 0.85, 0, false);
            }
        }
    }
}
