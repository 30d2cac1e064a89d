/*
 * Prepares the bytes a network scores and turns its scores back into labelled spans of the text.
 * Filtering records where each kept byte came from, and the window functions split long input into
 * overlapping pieces with one owner per position. A Viterbi search picks the best permitted
 * labels; their runs are then trimmed, widened to words and mapped back through the recorded
 * offsets.
 */
#include "engine/privacy/span_model_steps.h"

#include "engine/detect/frame/word_tokens.h"
#include "engine/interface/text_case.h"
#include "engine/interface/utf8_text.h"
#include "engine/privacy/pii_labels.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace dlib
{
    namespace
    {
        // Label 0 is outside; an odd label begins a type and the even label after it continues
        // that type: 3 begins what 4 continues.
        constexpr std::size_t L = pii_label_count;

        bool is_dropped(std::uint32_t c)
        {
            return c == 0xAD || c == 0x200B || c == 0x200C || c == 0x200D || c == 0x2060 || c == 0xFEFF;
        }

        bool is_break(char c) { return c == '\t' || c == '\n' || c == '\r'; }

        bool is_word(std::uint32_t c) { return is_letter_or_digit(c); }

        // A case change between a and b (c follows b, 0 at the end).
        bool case_boundary(std::uint32_t a, std::uint32_t b, std::uint32_t c)
        {
            if (is_lower_letter(a) && is_upper_letter(b))
                return true;
            // The last capital of a run belongs to the word it starts: XMLFile divides between L
            // and F because i follows.
            return is_upper_letter(a) && is_upper_letter(b) && is_lower_letter(c);
        }

        bool is_trimmed(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ':' || c == ';'; }
        bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
    }

    span_model_input span_model_bytes(std::string_view text)
    {
        span_model_input in;
        in.bytes.reserve(text.size());
        in.offsets.reserve(text.size() + 1);
        std::size_t p = 0;
        while (p < text.size()) {
            const std::size_t start = p;
            const std::uint32_t c = next_code_point_strict(text, p);
            // A well-formed character outside ASCII takes at least two bytes, so an advance of one
            // over a high byte marks a malformed one, kept whatever code point the decoder gives
            // for it.
            const bool malformed = p - start == 1 && static_cast<unsigned char>(text[start]) >= 0x80;
            if (!malformed && is_dropped(c))
                continue;
            for (std::size_t k = start; k < p; ++k) {
                in.bytes.push_back(text[k]);
                // A dropped character shows as a jump in the offsets: a, U+200B, b gives the bytes
                // ab with offsets 0 and 4, then the closing 5.
                in.offsets.push_back(k);
            }
        }
        in.offsets.push_back(text.size());
        return in;
    }

    std::vector<std::size_t> span_window_starts(std::size_t n, std::size_t window)
    {
        const std::size_t u = std::min(n, window);
        if (n <= window)
            return {0};
        // Neighbours overlap by about a quarter; the floor of one keeps the loop moving when a
        // window of 1 makes the division give 0.
        const std::size_t stride = std::max<std::size_t>(1, 3 * window / 4);
        std::vector<std::size_t> starts;
        // These starts stay below n - u, and one last window is then set flush with the end: 900
        // bytes in windows of 400 start at 0, 300 and 500.
        for (std::size_t s = 0; s + u < n; s += stride)
            starts.push_back(s);
        if (starts.back() != n - u)
            starts.push_back(n - u);
        return starts;
    }

    std::vector<std::size_t> span_window_owners(std::size_t n, std::size_t window,
                                                const std::vector<std::size_t>& starts)
    {
        const std::size_t u = std::min(n, window);
        std::vector<std::size_t> owner(n, 0);
        std::vector<std::ptrdiff_t> best(n, -1);
        for (std::size_t k = 0; k < starts.size(); ++k) {
            const std::size_t s = starts[k];
            for (std::size_t j = s; j < s + u; ++j) {
                // Distance to the nearer edge: with windows of 400 at 0 and 300, position 349
                // scores 50 against 49 and stays with the first, while 350 scores 49 against 50
                // and goes to the second.
                const auto centrality = static_cast<std::ptrdiff_t>(std::min(j - s, s + u - 1 - j));
                if (centrality > best[j]) {
                    best[j] = centrality;
                    owner[j] = k;
                }
            }
        }
        return owner;
    }

    void span_log_probabilities(const float* z, float* out)
    {
        // Taking the maximum out makes the largest term exp(0) = 1, so large scores do not
        // overflow. Fifteen equal scores sum to 15 and each come out as -log 15, about -2.71.
        const float m = *std::max_element(z, z + L);
        double s = 0;
        for (std::size_t k = 0; k < L; ++k)
            s += std::exp(static_cast<double>(z[k]) - m);
        const double shift = m + std::log(s);
        for (std::size_t k = 0; k < L; ++k)
            out[k] = static_cast<float>(z[k] - shift);
    }

    // score holds the best total of a path ending in each label at the current byte, back the
    // label before it. The first row is read before the loop, so bytes must not be empty.
    std::vector<unsigned long> span_constrained_labels(const std::vector<float>& logp, std::string_view bytes)
    {
        const std::size_t n = bytes.size();
        constexpr double none = -std::numeric_limits<double>::infinity();
        std::vector<double> score(L), next(L);
        std::vector<unsigned char> back(n * L, 0);
        for (std::size_t y = 0; y < L; ++y) {
            if (y == 0)
                score[y] = logp[0];
            else if (y % 2 == 1)
                score[y] = is_break(bytes[0]) ? none : logp[y];
            else
                score[y] = none;
        }
        // The best previous label among the candidates, the first of the
        // highest scores; none is never a candidate.
        struct choice
        {
            double best = none;
            std::size_t from = 0;
            bool found = false;
            void consider(double s, std::size_t p)
            {
                if (s == none)
                    return;
                if (!found || s > best) {
                    best = s;
                    from = p;
                    found = true;
                }
            }
        };
        for (std::size_t t = 1; t < n; ++t) {
            const bool brk = is_break(bytes[t]);
            // Outside and begin labels may follow any label: one choice
            // serves them all.
            choice any;
            for (std::size_t p = 0; p < L; ++p)
                any.consider(score[p], p);
            for (std::size_t y = 0; y < L; ++y) {
                choice c = any;
                if (y != 0 && y % 2 == 0) {
                    // A continue label follows its begin label or itself.
                    c = choice{};
                    c.consider(score[y - 1], y - 1);
                    c.consider(score[y], y);
                }
                back[t * L + y] = static_cast<unsigned char>(c.from);
                // On a break only outside keeps a score, so a continue label on the next byte has
                // no predecessor and no span crosses a tab or line end.
                next[y] = (!c.found || (y != 0 && brk)) ? none : c.best + logp[t * L + y];
            }
            score.swap(next);
        }
        std::size_t y = 0;
        for (std::size_t k = 1; k < L; ++k)
            if (score[k] > score[y])
                y = k;
        std::vector<unsigned long> labels(n);
        for (std::size_t t = n; t-- > 0;) {
            labels[t] = y;
            y = back[t * L + y];
        }
        return labels;
    }

    std::vector<pii_span> span_model_answer(const span_model_input& input, std::string_view text,
                                            const std::vector<float>& logp)
    {
        return span_model_answer(input, text, logp, span_constrained_labels(logp, input.bytes), nullptr);
    }

    std::vector<pii_span> span_model_answer(const span_model_input& input, std::string_view text,
                                            const std::vector<float>& logp, const std::vector<unsigned long>& labels,
                                            std::vector<std::size_t>* runs)
    {
        const std::string& S = input.bytes;
        const std::size_t n = S.size();
        if (runs)
            runs->clear();
        std::vector<std::pair<std::uint64_t, std::uint64_t>> units(n);
        std::vector<double> probabilities(n);
        for (std::size_t j = 0; j < n; ++j) {
            units[j] = {j, j + 1};
            probabilities[j] = std::exp(static_cast<double>(logp[j * L + labels[j]]));
        }
        std::vector<pii_span> raw = pii_bio_to_spans(units, labels, probabilities);

        // Trimming.
        std::vector<pii_span> spans;
        for (std::size_t run = 0; run < raw.size(); ++run) {
            pii_span& span = raw[run];
            std::uint64_t b = span.begin, e = std::min<std::uint64_t>(span.end, n);
            // A run may begin or end inside a multi-byte character; both ends move outward to take
            // in the whole character.
            while (b > 0 && b < n && is_continuation(S[b]))
                --b;
            while (e < n && is_continuation(S[e]))
                ++e;
            for (bool moved = true; moved && b < e;) {
                moved = false;
                if (is_trimmed(S[b])) {
                    ++b;
                    moved = true;
                } else if (b + 1 < e && S[b] == '\xC2' && S[b + 1] == '\xA0') {
                    b += 2;
                    moved = true;
                }
            }
            for (bool moved = true; moved && b < e;) {
                moved = false;
                if (is_trimmed(S[e - 1])) {
                    --e;
                    moved = true;
                } else if (e >= b + 2 && S[e - 2] == '\xC2' && S[e - 1] == '\xA0') {
                    e -= 2;
                    moved = true;
                }
            }
            // When two runs divide one character, both have just grown over it; the earlier span
            // keeps it, and a later one left empty is dropped.
            if (!spans.empty() && spans.back().end > b)
                b = spans.back().end;
            if (b < e) {
                span.begin = b;
                span.end = e;
                spans.push_back(std::move(span));
                // Dropped runs still count: if the middle of three is all spaces, runs receives 0
                // and 2, in step with spans.
                if (runs)
                    runs->push_back(run);
            }
        }

        // Word snapping: a span that stops inside a word takes the whole word,
        // short of a case change and of its neighbours.
        if (!spans.empty()) {
            const decoded_text decoded(S, false);
            const auto& cp = decoded.code_points;
            const auto& off = decoded.offsets;
            const std::size_t m = cp.size();
            const auto index_of = [&](std::uint64_t byte) {
                return static_cast<std::size_t>(std::lower_bound(off.begin(), off.end(), byte) - off.begin());
            };
            const auto at = [&](std::size_t i) -> std::uint32_t { return i < m ? cp[i] : 0; };
            std::uint64_t a = 0;
            for (std::size_t k = 0; k < spans.size(); ++k) {
                pii_span& span = spans[k];
                // Growth to the right stops at the next span's trimmed begin, growth to the left
                // at a, the widened end of the span before, so neighbours do not come to overlap.
                const std::uint64_t limit = k + 1 < spans.size() ? spans[k + 1].begin : n;
                std::size_t e = index_of(span.end);
                // John labelled in Johnson grows to the whole word, while in JohnSmith it stops
                // before the S.
                while (e > 0 && e < m && is_word(cp[e - 1]) && is_word(cp[e]) &&
                       !case_boundary(cp[e - 1], cp[e], at(e + 1)) && off[e + 1] <= limit)
                    ++e;
                std::size_t b = index_of(span.begin);
                while (b > 0 && b < m && is_word(cp[b - 1]) && is_word(cp[b]) &&
                       !case_boundary(cp[b - 1], cp[b], at(b + 1)) && off[b - 1] >= a)
                    --b;
                span.begin = off[b];
                span.end = off[e];
                a = span.end;
            }
        }

        if (text.size() != n)
            for (pii_span& span : spans) {
                span.begin = input.offsets[span.begin];
                // One past the last kept byte, not the offset of the next, which would take in
                // dropped characters after the span: in a, U+200B, b the span of a ends at 1, not
                // 4.
                span.end = input.offsets[span.end - 1] + 1;
            }
        return spans;
    }

    void limit_blas_threads()
    {
        static const bool done = [] {
            using setter = void (*)(int);
            // The lookup at run time needs no link against OpenBLAS; where the symbol is not
            // found, nothing is set. The static's initialiser runs once even when several threads
            // arrive together.
            if (const auto set = reinterpret_cast<setter>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads")))
                set(1);
            return true;
        }();
        (void)done;
    }
}
