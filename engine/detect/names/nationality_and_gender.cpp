#include "engine/detect/names/nationality_and_gender.h"

#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/frame/word_search.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/names/name_line_tests.h"
#include "engine/detect/names/name_text.h"
#include "engine/detect/names/word_prefilter.h"
#include "engine/interface/entity_kind.h"

#include <cstring>

namespace dlib
{
    namespace
    {
        constexpr double attribute_score = 0.9;
        constexpr std::int32_t attribute_bonus = 6;

        const word_set& nationality_cues_before()
        {
            static const word_set set = make_word_set(
                "nationalite nationalites citoyen citoyenne citoyens citoyennes ressortissant ressortissante "
                "ressortissants ressortissantes nationality citizenship passeport passeports identite nazionalita "
                "cittadinanza cittadino cittadina cittadini cittadine passaporto nacionalidad ciudadano ciudadana "
                "ciudadanos ciudadanas pasaporte");
            return set;
        }

        const word_set& nationality_cues_after()
        {
            static const word_set set = make_word_set(
                "national nationals citizen citizens nationality passport passports identity id age agee ages agees "
                "staatsangehoriger staatsangehorige staatsangehorigen staatsangehorigkeit staatsburger "
                "staatsburgerin staatsburgerschaft reisepass");
            return set;
        }

        const word_set& gender_cues()
        {
            static const word_set set = make_word_set("sexe sex");
            return set;
        }

        // Every word next to which a nationality or gender may stand: the
        // cues, "old" and "de"; a word with no such neighbour is not looked up.
        const word_set& neighbour_words()
        {
            static const word_set set = [] {
                std::string literal = "old de";
                for (const word_set* cues : {&nationality_cues_before(), &nationality_cues_after(), &gender_cues()})
                    for (const std::string_view w : *cues)
                        literal.append(" ").append(w);
                return make_word_set(literal.c_str());
            }();
            return set;
        }

        bool is_digit(std::uint32_t c) noexcept { return c >= '0' && c <= '9'; }

        // "35-year-old French", "40 years old French": words first and
        // first + 1 before the value are "year(s)" and "old".
        bool after_age(const decoded_text& decoded, const std::vector<word_token>& words, std::size_t first,
                       std::uint64_t span_begin)
        {
            if (first < 2)
                return false;
            const word_token& year = words[first - 2];
            const word_token& old = words[first - 1];
            if ((year.folded != "year" && year.folded != "years") || old.folded != "old")
                return false;
            std::uint64_t p = year.begin;
            while (p > 0 && (decoded.code_points[p - 1] == ' ' || is_name_hyphen(decoded.code_points[p - 1])))
                --p;
            return p > 0 && is_digit(decoded.code_points[p - 1]) && has_no_line_break(decoded, p, span_begin) &&
                   is_cue_gap(decoded, old.end, span_begin);
        }

        // "française de 35 ans".
        bool before_age(const decoded_text& decoded, const std::vector<word_token>& words, std::size_t last)
        {
            if (last + 2 >= words.size())
                return false;
            const word_token& de = words[last + 1];
            const word_token& ans = words[last + 2];
            if (de.folded != "de" || ans.folded != "ans" || !is_cue_gap(decoded, words[last].end, de.begin))
                return false;
            bool digit = false;
            for (std::uint64_t k = de.end; k < ans.begin; ++k) {
                const std::uint32_t c = decoded.code_points[k];
                if (is_digit(c))
                    digit = true;
                else if (!is_space_or_nbsp(c))
                    return false;
            }
            return digit;
        }

        std::string without_separators(std::string_view folded)
        {
            std::string out;
            for (const char c : folded)
                if (c != ' ' && c != '-' && c != '.')
                    out.push_back(c);
            return out;
        }
    }

    bool is_cue_gap(const decoded_text& decoded, std::uint64_t begin, std::uint64_t end)
    {
        if (end < begin || end - begin > 3 || end > decoded.size())
            return false;
        for (std::uint64_t k = begin; k < end; ++k) {
            const std::uint32_t c = decoded.code_points[k];
            if (!is_space_or_nbsp(c) && c != ':')
                return false;
        }
        return true;
    }

    void find_nationality_and_gender(const pii_detector& detector, const rule_pass_text& pass,
                                     std::vector<rule_span>& out)
    {
        const bool nationality = detector.is_enabled(KIND_NATIONALITY);
        const bool gender = detector.is_enabled(KIND_GENDER);
        if (!nationality && !gender)
            return;
        const decoded_text& decoded = pass.decoded;
        const std::vector<word_token>& words = pass.words;
        // One lookup per word tells whether it can stand next to a value.
        static const word_prefilter neighbours(neighbour_words());
        // Plain bytes, reused from call to call (the test of a bit vector
        // costs more than the lookup it saves).
        thread_local std::vector<std::uint8_t> neighbour;
        neighbour.assign(words.size(), 0);
        {
            // The words, their count and the marks through locals: a byte
            // stored through the vector may alias anything, so the vectors
            // would be read again for every word.
            const std::size_t count = words.size();
            const word_token* const word_data = words.data();
            const word_token* const words_end = word_data + count;
            std::uint8_t* const marked = neighbour.data();
            // The words that the quick test of the set passes, one after
            // the other: the lookup passes no other.
            const auto may_be_neighbour = [](const word_token& w) { return neighbours.may_contain(w.folded); };
            for (const word_token* w = first_word_where(word_data, words_end, may_be_neighbour); w != words_end;
                 w = first_word_where(w + 1, words_end, may_be_neighbour)) {
                // "de", a neighbour and a common word, is one only before
                // "ans": it is told apart before the lookup.
                const auto k = static_cast<std::size_t>(w - word_data);
                const std::string_view folded = w->folded;
                if (folded == "de" ? k + 1 < count && word_data[k + 1].folded == "ans" : neighbours.contains(folded))
                    marked[k] = 1;
            }
        }
        auto near_cue = [&](std::size_t first, std::size_t last) {
            return (first > 0 && neighbour[first - 1] != 0) || (last + 1 < words.size() && neighbour[last + 1] != 0);
        };
        const std::uint8_t* const marks = neighbour.data();
        for (std::size_t m = 0; m < words.size(); ++m) {
            const word_token& w = words[m];
            if (!near_cue(m, m) && !(m + 2 < words.size() && neighbour[m + 2] != 0)) {
                // Neighbours are rare: the words m + 1 to k - 3, with k the
                // first neighbour from m on, see none at m' - 1, m' + 1 or
                // m' + 2 either, so the walk goes on at k - 2 (or m + 1).
                const void* next = std::memchr(marks + m, 1, words.size() - m);
                if (next == nullptr)
                    break;
                const auto k = static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - marks);
                if (k >= m + 3)
                    m = k - 3;  // the loop's step makes it k - 2
                continue;
            }
            bool emitted = false;
            for (int count = 2; count >= 1 && !emitted; --count) {
                std::size_t last = m;
                std::string candidate;
                if (count == 2) {
                    if (m + 1 >= words.size() || words[m + 1].begin != w.end + 1)
                        continue;
                    const std::uint32_t between = decoded.code_points[w.end];
                    if (between != ' ' && !is_name_hyphen(between))
                        continue;
                    last = m + 1;
                    candidate.assign(w.folded).append(between == ' ' ? " " : "-").append(words[last].folded);
                } else {
                    candidate.assign(w.folded);
                }
                const std::uint64_t begin = w.begin;
                const std::uint64_t end = words[last].end;
                if (!near_cue(m, last))
                    continue;
                if (nationality && is_nationality_word(candidate)) {
                    const bool cue =
                        (m > 0 && nationality_cues_before().contains(words[m - 1].folded) &&
                         is_cue_gap(decoded, words[m - 1].end, begin)) ||
                        (last + 1 < words.size() && nationality_cues_after().contains(words[last + 1].folded) &&
                         is_cue_gap(decoded, end, words[last + 1].begin)) ||
                        after_age(decoded, words, m, begin) || before_age(decoded, words, last);
                    if (cue) {
                        detector.add_candidate(out, begin, end, KIND_NATIONALITY, attribute_score, attribute_bonus,
                                               false);
                        m = last;
                        emitted = true;
                        continue;
                    }
                }
                if (count == 1 && gender && m > 0 && gender_words().contains(without_separators(candidate)) &&
                    gender_cues().contains(words[m - 1].folded) && is_cue_gap(decoded, words[m - 1].end, begin)) {
                    detector.add_candidate(out, begin, end, KIND_GENDER, attribute_score, attribute_bonus, false);
                    emitted = true;
                }
            }
        }
    }
}
