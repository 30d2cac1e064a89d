// The learning step after the learning pass: what the accepted spans of the
// document teach its later texts (person values and their name words,
// organisations and places as remembered values, e-mail domains and the
// name words of e-mail local parts).
#include "engine/detect/frame/detector_seams.h"

#include "engine/detect/learning/remembered_values.h"
#include "engine/detect/lists/common_words.h"
#include "engine/detect/lists/name_word_sets.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"
#include "engine/interface/text_checks.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace dlib
{
    namespace
    {
        constexpr double min_learned_score = 0.8;
        constexpr std::size_t min_mail_word = 3;

        const word_set& company_head_nouns()
        {
            static const word_set set = make_word_set(
                "societe ste entreprise company firme firma ditta azienda unternehmen gesellschaft empresa sociedad "
                "societa");
            return set;
        }

        // The folded words and digit runs of a value, kept per thread for
        // recent values (recent_answer). The reference is valid until the
        // next call.
        const std::vector<std::string>& value_words(std::string_view value)
        {
            thread_local text_map<std::vector<std::string>> answers;
            return recent_answer(answers, value, [](std::string_view v) {
                const decoded_text decoded(v, true);
                std::vector<std::string> words;
                const word_tokens text_words = tokenize_words(decoded);
                for (const word_token& t : number_tokens(decoded, text_words))
                    words.emplace_back(t.folded);
                return words;
            });
        }

        // What a person value teaches: its fold and the fold of each of its
        // significant words (no particle, civil title or common word, no
        // digit or '_', at least two code points), in their order.
        struct person_lesson
        {
            std::string folded;
            std::vector<std::string> name_words;
        };

        // The lesson of a person value, which depends on the value and the
        // fixed word lists alone, kept per thread for recent values: a
        // document names the same people again and again. The reference is
        // valid until the next call.
        const person_lesson& person_lesson_of(std::string_view value)
        {
            thread_local text_map<person_lesson> answers;
            return recent_answer(answers, value, [](std::string_view v) {
                person_lesson lesson;
                lesson.folded = fold_text(v);
                const decoded_text decoded(v, true);
                for (const word_token& token : tokenize_words(decoded)) {
                    if (token.end - token.begin < 2)
                        continue;
                    const std::string_view f = token.folded;
                    if (f.find_first_of("0123456789_") != std::string_view::npos)
                        continue;
                    if (name_particles().contains(f) || civil_titles().contains(f) || common_words().contains(f) ||
                        is_common_word(f, true))
                        continue;
                    lesson.name_words.emplace_back(f);
                }
                return lesson;
            });
        }

        void learn_place_or_organisation(pii_detector& detector, std::string_view value, std::int32_t kind)
        {
            const std::vector<std::string>& all = value_words(value);
            std::size_t first = 0;
            std::size_t last = all.size();
            if (kind == KIND_LOCATION) {
                if (last > 0 && is_all_digits(all[0]))
                    first = 1;  // a postcode
            } else {
                while (last > first && company_forms().contains(all[last - 1]))
                    --last;
                while (first < last && company_forms().contains(all[first]))
                    ++first;
            }
            if (first == 0 && last == all.size()) {
                // The kept words are all the words: remembering the same
                // words again would change nothing.
                detector.remember_value(all, kind);
            } else {
                const std::vector<std::string> kept(all.begin() + static_cast<std::ptrdiff_t>(first),
                                                    all.begin() + static_cast<std::ptrdiff_t>(last));
                detector.remember_value(kept, kind);
                detector.remember_value(all, kind);
            }
            // "Societe Durand SARL" also teaches "durand".
            if (kind == KIND_ORG && last - first == 2 && company_head_nouns().contains(all[first]) &&
                !is_common_word(all[first + 1], true))
                detector.remember_value({all[first + 1]}, KIND_ORG);
        }

        // to_lower_utf8 of text into out, whose storage is used again. The
        // text is most often ASCII (a domain), whose capitals alone change.
        void lower_into(std::string_view text, std::string& out)
        {
            out.assign(text);
            for (char& c : out) {
                const auto u = static_cast<unsigned char>(c);
                if (u >= 0x80) {
                    out = to_lower_utf8(text);
                    return;
                }
                if (static_cast<unsigned>(u) - 'A' < 26U)
                    c = static_cast<char>(u + 32);
            }
        }

        void learn_email(pii_detector& detector, std::string_view value)
        {
            // An address written in a link's query has its at sign escaped.
            std::size_t at = value.find('@');
            std::size_t after = at + 1;
            if (at == std::string_view::npos && (at = value.find("%40")) != std::string_view::npos)
                after = at + 3;
            const std::string_view local = at == std::string_view::npos ? value : value.substr(0, at);
            thread_local std::string domain;
            lower_into(at == std::string_view::npos ? value : value.substr(after), domain);
            if (!consumer_mail_domains().contains(domain) && domain.find('.') != std::string::npos &&
                detector.learned_domains.size() < pii_detector::max_learned_domains)
                detector.learned_domains.insert(domain);
            std::string run;
            for (std::size_t k = 0; k <= local.size(); ++k) {
                const char c = k < local.size() ? local[k] : '\0';
                if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
                    run.push_back(static_cast<char>(c | 0x20));
                    continue;
                }
                if (run.size() >= min_mail_word && !common_words().contains(run))
                    detector.add_mail_word(run);
                run.clear();
            }
        }
    }

    namespace
    {
        // What a span teaches: its value as an acronym, a person, a place or
        // organisation, or a mail address; none of them for most spans.
        struct span_lesson
        {
            bool acronym = false;
            bool person = false;
            bool place_or_organisation = false;
            bool email = false;

            bool teaches() const noexcept { return acronym || person || place_or_organisation || email; }
            // The key's part beside the value: the kind and the flags.
            std::uint32_t how(std::int32_t kind) const noexcept
            {
                return static_cast<std::uint32_t>(kind) << 3 | std::uint32_t{acronym} << 2 | std::uint32_t{person} << 1 |
                       std::uint32_t{place_or_organisation};
            }
        };

        span_lesson lesson_of(const rule_span& span) noexcept
        {
            span_lesson lesson;
            lesson.acronym = span.kind == KIND_ORG && span.acronym;
            lesson.person = span.kind == KIND_PERSON && span.vouched;
            lesson.place_or_organisation =
                (span.kind == KIND_ORG || span.kind == KIND_LOCATION) && span.score >= min_learned_score;
            lesson.email = span.kind == KIND_EMAIL;
            return lesson;
        }
    }

    void significant_name_words(std::string_view value, text_set& words)
    {
        for (const std::string& f : person_lesson_of(value).name_words)
            words.insert(f);
    }

    void learn_span_values(pii_detector& detector, std::string_view utf8, const decoded_text& decoded,
                           const std::vector<rule_span>& accepted)
    {
        // A document names the same values again and again, and a value
        // learned a second time the same way changes nothing: what each
        // step below adds for a value it adds the first time, and what it
        // turns away then (by the value, or for a part of the memory full)
        // it turns away again, as the memory only grows until reset_memory.
        // Each is learned once a document.
        for (const rule_span& span : accepted) {
            // Most spans teach nothing: that is asked first.
            const span_lesson lesson = lesson_of(span);
            if (!lesson.teaches() || span.begin >= span.end || span.end > decoded.size())
                continue;
            const std::string_view value =
                utf8.substr(decoded.offsets[span.begin], decoded.offsets[span.end] - decoded.offsets[span.begin]);
            if (!detector.learned_lessons.first_time(value, lesson.how(span.kind)))
                continue;
            if (lesson.acronym)
                detector.learned_organisations.emplace(value);
            if (lesson.person) {
                const person_lesson& person = person_lesson_of(value);
                detector.add_person_value(person.folded);
                for (const std::string& f : person.name_words)
                    detector.learned_name_words.insert(f);
            } else if (lesson.place_or_organisation) {
                learn_place_or_organisation(detector, value, span.kind);
            } else if (lesson.email) {
                learn_email(detector, value);
            }
        }
    }
}
