// extend_name_spans against its plain definition (the one that looked up the
// first word of every person before it asked whether a particle could stand
// before it), over generated texts with particles in every casing, capitals
// beyond ASCII, blanks of several kinds and spans of several kinds: the same
// spans and the same interval set.
#include "engine/detect/frame/detector_seams.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/names/accepted_spans.h"
#include "engine/detect/names/name_text.h"
#include "engine/interface/entity_kind.h"
#include "tests/engine/detect/names/names_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

// The plain definition, as extend_name_spans was written before.
namespace dlib::plain_extension
{
    namespace
    {
        constexpr std::size_t max_leading_particles = 2;
        // The comparison is a strict greater-than, so a four-letter particle such as "Bint" passes
        // and a five-letter one such as "Della" ends the walk.
        constexpr std::uint64_t max_particle_code_points = 4;

        // Letter runs that never extend a span over an apostrophe: in "Marc's" the run "s" is
        // found here and the span keeps its end. The entries are in small letters because the
        // caller lowers the run before the lookup.
        const word_set& contractions()
        {
            static const word_set set = make_word_set("s t d m ll re ve");
            return set;
        }

        // These count only once particle_seen is true, so when the head is itself a particle or
        // another one was taken nearer to it. "De" directly before a head that is no particle ends
        // the walk.
        const word_set& short_particles()
        {
            static const word_set set = make_word_set("de du des d");
            return set;
        }

        bool is_ascii_digit(std::uint32_t c) noexcept { return c >= '0' && c <= '9'; }

        // Moves the end of a span over an apostrophe and the letters behind it, so "Dell" in
        // "Dell'acqua" grows to the whole word. Every refusal returns before anything is written;
        // the span and its interval change together at the end.
        void extend_over_apostrophe(const rule_pass_text& pass, interval_set& occupied, rule_span& span)
        {
            const std::vector<std::uint32_t>& cps = pass.decoded.code_points;
            const std::uint64_t n = cps.size();
            const std::uint64_t e = span.end;
            // The length test also covers the read of cps[e - 2] below, and the bound on e + 1
            // ensures there is a code point behind the apostrophe.
            if (e - span.begin < 2 || e + 1 >= n || !is_name_apostrophe(cps[e]))
                return;
            const std::uint32_t x = cps[e - 2];
            const std::uint32_t y = cps[e - 1];
            if (!is_letter(x) || !is_letter(y) || !is_letter(cps[e + 1]))
                return;
            if (lower_code_point(x) == 'q' && lower_code_point(y) == 'u')
                return;
            // The run must match the casing of the two letters before the apostrophe: "DELL'ACQUA"
            // and "Dell'acqua" pass, "Dell'Acqua" fails at its second capital A. A mixed pair
            // counts as small.
            const bool capitals = is_capital(x) && is_capital(y);
            std::uint64_t t = e + 1;
            std::string lowered;
            while (t < n && is_letter(cps[t])) {
                if (is_capital(cps[t]) != capitals)
                    return;
                append_utf8(lowered, lower_code_point(cps[t]));
                ++t;
            }
            if (t < n && (is_letter(cps[t]) || is_ascii_digit(cps[t])))
                return;
            if (contractions().contains(lowered) || !range_is_free(occupied, e, t))
                return;
            // The interval set is keyed by begin, which stays put here, so overwriting the stored
            // end is enough.
            occupied[span.begin] = t;
            span.end = t;
        }

        // Walks left from the word at the span's begin and gathers particles into a local begin.
        // The span and the set are written once after the loop, so a break keeps the particles
        // already taken.
        void extend_over_particles(const rule_pass_text& pass, interval_set& occupied, rule_span& span)
        {
            const std::vector<word_token>& words = pass.words;
            const std::vector<std::uint32_t>& cps = pass.decoded.code_points;
            const std::size_t first = word_index_at(pass, span.begin);
            if (first >= words.size())
                return;
            const word_token& head = words[first];
            // A head of one letter in casing_upper fails both this test and the next one, so it
            // gets no particles.
            const bool capitals = head.casing == casing_upper && head.end - head.begin > 1;
            if (!capitals && head.casing != casing_capitalised && head.casing != casing_camel)
                return;
            bool particle_seen = in_list(head, flag_name_particle);
            std::uint64_t begin = span.begin;
            std::size_t k = first;
            for (std::size_t taken = 0; taken < max_leading_particles && k > 0; ++taken) {
                const word_token& w = words[k - 1];
                // Exactly one blank may stand between the two words. A double space fails the
                // distance test, and a tab or line break fails the blank test.
                if (w.end + 1 != words[k].begin || !is_space_or_nbsp(cps[w.end]))
                    break;
                if (!in_list(w, flag_name_particle) || w.end - w.begin > max_particle_code_points)
                    break;
                if (capitals ? w.casing != casing_upper : w.casing != casing_capitalised)
                    break;
                if (short_particles().contains(w.folded) && !particle_seen)
                    break;
                if (w.begin > 0) {
                    const std::uint32_t c = cps[w.begin - 1];
                    if (is_letter(c) || c == '\'' || c == '-' || c == '.' || is_ascii_digit(c) || c == 0x02BC ||
                        c == 0x2010 || c == 0x2011 || c == 0x2019)
                        break;
                }
                // Only the stretch from this particle up to the current begin is tested, because
                // the nearer ones were cleared in earlier rounds.
                if (!range_is_free(occupied, w.begin, begin))
                    break;
                begin = w.begin;
                particle_seen = true;
                --k;
            }
            if (begin == span.begin)
                return;
            // Here the key itself changes, so the interval has to be moved and not just
            // overwritten as for the apostrophe.
            move_range(occupied, span.begin, begin, span.end);
            span.begin = begin;
        }
    }

    void plain_extend_name_spans(const pii_detector&, const rule_pass_text& pass, interval_set& occupied,
                                 std::vector<rule_span>& accepted)
    {
        // Spans are taken in list order, and each extension is entered in occupied before the next
        // span is tested. Two spans that want the same stretch are therefore settled by their
        // place in the list.
        for (rule_span& span : accepted) {
            if (span.kind < KIND_PERSON || span.kind > KIND_ADDRESS || span.end > pass.decoded.size())
                continue;
            extend_over_apostrophe(pass, occupied, span);
            if (span.kind == KIND_PERSON)
                extend_over_particles(pass, occupied, span);
        }
    }
}

namespace
{
    // Particles in capitals, capitalised and in small letters, of one to
    // five letters (a capital four letters before the blank in "Bint"); capitals beyond ASCII and titlecase letters; names and
    // words in small letters; apostrophe endings.
    const char* const words[] = {
        "Van", "VAN", "van", "De", "DE", "de", "La", "LA", "la", "Du", "DU", "du", "Des", "d", "D", "Von", "VON",
        "Di", "Da", "Del", "Della", "Le", "Los", "Bint", "BINT", "Abu", "Ibn", "El", "Ǆabu", "Hoek", "HOEK", "Villard", "Brosse", "BROSSE", "Marc", "Dubois",
        "chez", "vu", "hier", "et", "MC", "Dell", "Élodie", "ÉL", "Ében", "ǅemal", "ǅ", "İstanbul", "İ", "東京",
        "Καλημέρα", "Ω", "x9", "12", "McKay", "DeVito",
    };
    // The repeated single space makes plain gaps the most frequent draw. Entries such as "'acqua "
    // bring an ending together with its own blank, and the empty entry glues two words into one.
    const char* const joins[] = {
        " ", " ", " ", " ", " ", " ", " ", " ", "  ", "\u00A0", "\u00A0", "'", "\u2019", "'S ", "'acqua ", "'Acqua ", "-", ".", ". ", "\n", "\t",
        "\u200B", "\u00AD", "\u2010", "\u02BC", "3", "",
    };

    struct result
    {
        std::vector<rule_span> accepted;
        dlib::interval_set occupied;
    };

    // Spans of one to three words on about half of the words, mostly
    // persons, now and then one that begins or ends inside a word, with the
    // interval set that holds them.
    result run(void (*pass_function)(const dlib::pii_detector&, const dlib::rule_pass_text&, dlib::interval_set&,
                                     std::vector<rule_span>&),
               const dlib::pii_detector& detector, const names_test::pass_view& view, std::uint32_t seed)
    {
        const std::vector<dlib::word_token>& ws = view.words;
        const std::int32_t kinds[] = {KIND_PERSON, KIND_PERSON, KIND_PERSON, KIND_PERSON, KIND_ORG, KIND_LOCATION,
                                      KIND_ADDRESS, KIND_EMAIL};
        // All draws come from this seed, the shuffle included, so runs with the same view and seed
        // start from identical lists that can be compared index by index.
        std::mt19937 random(seed);
        result r;
        for (std::size_t k = 0; k < ws.size(); ++k) {
            if (random() % 2 == 0)
                continue;
            const std::size_t last = std::min(ws.size() - 1, k + random() % 3);
            rule_span s;
            s.begin = ws[k].begin;
            s.end = ws[last].end;
            // The begin moves by at least one and leaves at least one code point: a span from 10
            // to 15 may begin at 11 to 14.
            if (random() % 8 == 0 && s.end - s.begin > 1)
                s.begin += 1 + random() % (s.end - s.begin - 1);
            s.kind = kinds[random() % std::size(kinds)];
            s.score = 0.9;
            s.priority = dlib::pii_kind_priority(s.kind);
            r.accepted.push_back(s);
            r.occupied[s.begin] = s.end;
            // Together with the loop's increment the next candidate is last + 1 or last + 2, so
            // spans never overlap and each begin is a distinct key in occupied.
            k = last + random() % 2;
        }
        // Acceptance order is not text order.
        std::shuffle(r.accepted.begin(), r.accepted.end(), random);
        pass_function(detector, view.pass, r.occupied, r.accepted);
        return r;
    }

    TEST(name_extension_walk, same_spans_as_the_plain_definition)
    {
        std::mt19937 random(20261230);
        const auto detector = detector_test::make_detector();
        std::size_t widened = 0;
        for (int round = 0; round < 10000; ++round) {
            const std::string text = names_test::generated_text(random, words, joins, 40);
            SCOPED_TRACE(text);
            const names_test::pass_view view(text);
            const std::uint32_t seed = random();
            const result fast = run(dlib::extend_name_spans, *detector, view, seed);
            const result plain = run(dlib::plain_extension::plain_extend_name_spans, *detector, view, seed);
            ASSERT_EQ(fast.accepted.size(), plain.accepted.size());
            // A pass that does nothing returns the spans as they were before extension, the
            // baseline for counting moved begins.
            const result given = run([](const dlib::pii_detector&, const dlib::rule_pass_text&,
                                        dlib::interval_set&, std::vector<rule_span>&) {},
                                     *detector, view, seed);
            for (std::size_t k = 0; k < fast.accepted.size(); ++k) {
                EXPECT_EQ(fast.accepted[k].begin, plain.accepted[k].begin);
                EXPECT_EQ(fast.accepted[k].end, plain.accepted[k].end);
                EXPECT_EQ(fast.accepted[k].kind, plain.accepted[k].kind);
                // Only a begin that moved left counts, which is the work of the particle walk; an
                // extension over an apostrophe moves the end and is not counted.
                widened += plain.accepted[k].begin < given.accepted[k].begin ? 1 : 0;
            }
            EXPECT_EQ(fast.occupied, plain.occupied);
            if (HasFailure())
                return;
        }
        // The texts reach the particles, not only the prefilter.
        EXPECT_GT(widened, 300u);
    }
}
