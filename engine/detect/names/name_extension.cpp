// Widens accepted names over an apostrophe ending ("MC'KAY", "Dell'acqua")
// and over the capitalised particles before a person's name ("Van Hoek",
// "De La Brosse").
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/names/accepted_spans.h"
#include "engine/detect/names/name_text.h"
#include "engine/interface/entity_kind.h"

namespace dlib
{
    namespace
    {
        // Two are enough for "De La Brosse". The walk below stops after that many even when
        // another particle precedes.
        constexpr std::size_t max_leading_particles = 2;
        constexpr std::uint64_t max_particle_code_points = 4;

        // Endings of English contractions and possessives, compared in small letters: "Paul's"
        // keeps the span on "Paul".
        const word_set& contractions()
        {
            static const word_set set = make_word_set("s t d m ll re ve");
            return set;
        }

        // Too common as plain words to be taken right before a name. They need another particle
        // between them and the name, or at its head: "De" is taken before "La Brosse" but not
        // before "Vodizu".
        const word_set& short_particles()
        {
            static const word_set set = make_word_set("de du des d");
            return set;
        }

        bool is_ascii_digit(std::uint32_t c) noexcept { return c >= '0' && c <= '9'; }

        // Works when the span stops right at an apostrophe with a letter after it. For "MC'KAY"
        // with the span [0, 2), the letters from 3 to 6 are read and the span becomes [0, 6).
        // Every refusal returns before anything is changed.
        void extend_over_apostrophe(const rule_pass_text& pass, interval_set& occupied, rule_span& span)
        {
            const std::vector<std::uint32_t>& cps = pass.decoded.code_points;
            const std::uint64_t n = cps.size();
            const std::uint64_t e = span.end;
            // The span must hold two code points so that both letters read below lie in it, and
            // one must follow the apostrophe.
            if (e - span.begin < 2 || e + 1 >= n || !is_name_apostrophe(cps[e]))
                return;
            const std::uint32_t x = cps[e - 2];
            const std::uint32_t y = cps[e - 1];
            if (!is_letter(x) || !is_letter(y) || !is_letter(cps[e + 1]))
                return;
            // "qu" before an apostrophe is an elided French word, not the first part of a name.
            if (lower_code_point(x) == 'q' && lower_code_point(y) == 'u')
                return;
            // The ending must match the casing of the two letters before the apostrophe: after two
            // capitals it is all capitals, otherwise it holds none. "Dell'acqua" passes and
            // "Dell'Acqua" is left as it is.
            const bool capitals = is_capital(x) && is_capital(y);
            std::uint64_t t = e + 1;
            std::string lowered;
            while (t < n && is_letter(cps[t])) {
                if (is_capital(cps[t]) != capitals)
                    return;
                append_utf8(lowered, lower_code_point(cps[t]));
                ++t;
            }
            // A digit right after the letters, as in "Dell'acqua2", marks a code or identifier
            // rather than a name.
            if (t < n && (is_letter(cps[t]) || is_ascii_digit(cps[t])))
                return;
            // The range tested starts at the apostrophe, because the span's own range is already
            // occupied.
            if (contractions().contains(lowered) || !range_is_free(occupied, e, t))
                return;
            occupied[span.begin] = t;
            span.end = t;
        }

        // False when no particle can stand before a name that begins at
        // begin: the walk below takes one only when it ends one blank before
        // begin, has at most max_particle_code_points and is capitalised or
        // in capitals, so that it holds a capital among the code points
        // before that blank. Most names of prose follow a word in small
        // letters, and are turned away here before their words are looked up.
        bool may_follow_capital_particle(const std::vector<std::uint32_t>& cps, std::uint64_t begin)
        {
            if (begin < 2 || !is_space_or_nbsp(cps[begin - 1]))
                return false;
            // The lower bound is held at 0 so that the unsigned subtraction cannot wrap. For a
            // name at 10 the blank is at 9 and the code points 5 to 8 are searched.
            const std::uint64_t from = begin - 1 > max_particle_code_points ? begin - 1 - max_particle_code_points : 0;
            for (std::uint64_t p = from; p < begin - 1; ++p)
                if (is_capital(cps[p]))
                    return true;
            return false;
        }

        // Walks left from the first word of the span, one particle at a time, and stops at the
        // first word that fails a test. begin is the start reached so far; span and occupied
        // change once, after the walk.
        void extend_over_particles(const rule_pass_text& pass, interval_set& occupied, rule_span& span)
        {
            const std::vector<word_token>& words = pass.words;
            const std::vector<std::uint32_t>& cps = pass.decoded.code_points;
            if (!may_follow_capital_particle(cps, span.begin))
                return;
            const std::size_t first = word_index_at(pass, span.begin);
            if (first >= words.size())
                return;
            const word_token& head = words[first];
            // A single capital letter does not show that the name is written in capitals, so it
            // does not make particles in capitals acceptable.
            const bool capitals = head.casing == casing_upper && head.end - head.begin > 1;
            if (!capitals && head.casing != casing_capitalised && head.casing != casing_camel)
                return;
            // A name that already begins with a particle lets a short one join directly, as "De"
            // before "La Brosse".
            bool particle_seen = in_list(head, flag_name_particle);
            std::uint64_t begin = span.begin;
            std::size_t k = first;
            for (std::size_t taken = 0; taken < max_leading_particles && k > 0; ++taken) {
                const word_token& w = words[k - 1];
                if (w.end + 1 != words[k].begin || !is_space_or_nbsp(cps[w.end]))
                    break;
                if (!in_list(w, flag_name_particle) || w.end - w.begin > max_particle_code_points)
                    break;
                // The particle follows the style of the name: "VAN HOEK" and "Van Hoek" are
                // widened, "VAN Hoek" is not.
                if (capitals ? w.casing != casing_upper : w.casing != casing_capitalised)
                    break;
                if (short_particles().contains(w.folded) && !particle_seen)
                    break;
                // A letter, digit, period, hyphen or apostrophe touching the particle makes it the
                // tail of a longer form, which must not be cut.
                if (w.begin > 0) {
                    const std::uint32_t c = cps[w.begin - 1];
                    if (is_letter(c) || c == '\'' || c == '-' || c == '.' || is_ascii_digit(c) || c == 0x02BC ||
                        c == 0x2010 || c == 0x2011 || c == 0x2019)
                        break;
                }
                if (!range_is_free(occupied, w.begin, begin))
                    break;
                begin = w.begin;
                particle_seen = true;
                --k;
            }
            if (begin == span.begin)
                return;
            // Moves the entry from the old start to the new one, so it has to run while span.begin
            // still holds the old start.
            move_range(occupied, span.begin, begin, span.end);
            span.begin = begin;
        }
    }

    // The range test on kind relies on the numeric order of the kinds from KIND_PERSON to
    // KIND_ADDRESS. A span that ends past the text is skipped, as the helpers index the code
    // points from its ends. The apostrophe step moves only the end and the particle step only the
    // beginning, so neither disturbs the other.
    void extend_name_spans(const pii_detector&, const rule_pass_text& pass, interval_set& occupied,
                           std::vector<rule_span>& accepted)
    {
        for (rule_span& span : accepted) {
            if (span.kind < KIND_PERSON || span.kind > KIND_ADDRESS || span.end > pass.decoded.size())
                continue;
            extend_over_apostrophe(pass, occupied, span);
            if (span.kind == KIND_PERSON)
                extend_over_particles(pass, occupied, span);
        }
    }
}
