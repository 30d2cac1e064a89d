// find_person_attributes against its plain definition (each person's line
// start sought by a walk up to the person, each line then read again from
// its start), over generated lines with persons, separators and line ends of
// every kind: the same spans added, in the same order.
#include "engine/detect/frame/code_point_search.h"
#include "engine/detect/frame/decoded_text_positions.h"
#include "engine/detect/frame/recognizer_families.h"
#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/lists/word_list_tests.h"
#include "engine/detect/names/accepted_spans.h"
#include "engine/detect/names/name_text.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"
#include "tests/engine/detect/names/names_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

// The plain definition, as find_person_attributes was written before.
namespace dlib::plain_lines
{
    namespace
    {
        constexpr double attribute_score = 0.85;
        // A full priority, not an offset; add() takes the kind's own priority off it.
        constexpr std::int32_t bracket_id_priority = 70;
        // Lengths are in code points between the brackets, both bounds included. "(12345)" just
        // passes with 5; "(AB/1234)" has 7, with exactly the 4 digits needed.
        constexpr std::uint64_t min_bracket_id = 5;
        constexpr std::uint64_t max_bracket_id = 21;
        constexpr int min_bracket_digits = 4;
        constexpr std::uint64_t max_field_code_points = 40;
        constexpr std::size_t min_fields = 3;

        // Built on the first call and then shared. The words carry no accents because they are
        // compared with folded text.
        const word_set& attribute_gender_words()
        {
            static const word_set set = make_word_set("masculin feminin homme femme male female");
            return set;
        }

        bool is_ascii_digit(std::uint32_t c) noexcept { return c >= '0' && c <= '9'; }
        bool is_ascii_alnum(std::uint32_t c) noexcept
        {
            return is_ascii_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        }

        // Decides what is trimmed from the ends of a field. The range stops at U+200A, so a zero
        // width space (U+200B) stays in the field and keeps it from matching a word.
        bool is_field_white(std::uint32_t c) noexcept
        {
            return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
                   (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
                   c == 0x3000;
        }

        // What the steps of one call share. Spans go to added, not to the accepted list, while
        // occupied is updated at once, so each step sees what the earlier ones took.
        struct attribute_context
        {
            const pii_detector& detector;
            const rule_pass_text& pass;
            interval_set& occupied;
            std::vector<rule_span>& added;

            void add(std::uint64_t b, std::uint64_t e, std::int32_t kind, std::int32_t priority)
            {
                // The first to claim a range keeps it: a nationality found after a person's comma
                // is not added again when its line is read, and a field that holds the person is
                // refused.
                if (b >= e || !range_is_free(occupied, b, e))
                    return;
                // The range is marked as taken only if add_candidate really added a span;
                // otherwise the set would hold a range that no span has. The priority is passed as
                // a difference from the kind's own, so 0 for nationality, gender and title.
                const std::size_t mark = added.size();
                detector.add_candidate(added, b, e, kind, attribute_score, priority - pii_kind_priority(kind), false);
                if (added.size() > mark)
                    occupied[b] = e;
            }
        };

        // Takes the word right after a person, a comma and exactly one space, as in "Paul,
        // française".
        void nationality_after_comma(attribute_context& c, const rule_span& span)
        {
            const std::vector<std::uint32_t>& cps = c.pass.decoded.code_points;
            const std::uint64_t n = cps.size();
            const std::uint64_t b = span.end + 2;
            // Testing b first keeps the reads at span.end and span.end + 1, both below b, inside
            // the text.
            if (b >= n || cps[span.end] != ',' || cps[span.end + 1] != ' ' || !is_letter(cps[b]))
                return;
            std::uint64_t e = b;
            // A hyphen belongs to the word only when a letter follows, so "sri-lankaise" is read
            // whole, while "française-" stops before the hyphen and is refused just below.
            while (e < n && (is_letter(cps[e]) || (cps[e] == '-' && e + 1 < n && is_letter(cps[e + 1]))))
                ++e;
            // The word may end with the text; otherwise one of these must follow, so "française2"
            // and "française:" are refused.
            if (e < n) {
                const std::uint32_t x = cps[e];
                if (!is_line_end(x) && !is_space_or_nbsp(x) && x != '\t' && x != ')' && x != ',' && x != '.' &&
                    x != ';')
                    return;
            }
            if (is_nationality_word(folded_text_of(c.pass, b, e)))
                c.add(b, e, KIND_NATIONALITY, pii_kind_priority(KIND_NATIONALITY));
        }

        void identifier_in_brackets(attribute_context& c, const rule_span& span)
        {
            const std::vector<std::uint32_t>& cps = c.pass.decoded.code_points;
            const std::uint64_t n = cps.size();
            std::uint64_t p = span.end;
            // Steps over two spaces at most. With none, p has not moved; with three, p stands on
            // the third, which is not a bracket. Both are refused below.
            while (p < n && p - span.end < 2 && is_space_or_nbsp(cps[p]))
                ++p;
            if (p == span.end || p >= n || cps[p] != '(')
                return;
            const std::uint64_t b = p + 1;
            std::uint64_t e = b;
            int digits = 0;
            // A hyphen or slash may not come first. The bound stops the walk after 22 code points,
            // one more than is allowed, so a long run is not read to its end.
            while (e < n && e - b <= max_bracket_id &&
                   (is_ascii_alnum(cps[e]) || ((cps[e] == '-' || cps[e] == '/') && e > b))) {
                digits += is_ascii_digit(cps[e]) ? 1 : 0;
                ++e;
            }
            // The end of the text is tested before cps[e] is read, and the minimum length before
            // cps[e - 1]. "(AB-1234-5)" passes with 9 code points and 5 digits; "(1234)" is too
            // short, and "(AB-1234-)" ends in a hyphen.
            if (e >= n || cps[e] != ')' || e - b < min_bracket_id || e - b > max_bracket_id ||
                digits < min_bracket_digits || !is_ascii_alnum(cps[e - 1]))
                return;
            c.add(b, e, KIND_ID, bracket_id_priority);
        }

        // A half-open range of code points, already trimmed; begin equals end for a blank field.
        struct field_range
        {
            std::uint64_t begin;
            std::uint64_t end;
        };

        // The fields of [b, e) between separators, into fields (cleared first).
        void split_line(const decoded_text& decoded, std::uint64_t b, std::uint64_t e, std::uint32_t separator,
                        std::vector<field_range>& fields)
        {
            const std::vector<std::uint32_t>& cps = decoded.code_points;
            fields.clear();
            std::uint64_t start = b;
            // k runs up to e itself so that the last field is closed too; cut is then already true
            // and cps[e] is not read. Even an empty line gives one field, a blank one.
            for (std::uint64_t k = b; k <= e; ++k) {
                bool cut = k == e;
                // An en dash cuts only with a space on both sides inside the line, so "1990–1995"
                // stays one field.
                if (!cut && cps[k] == separator)
                    cut = separator != 0x2013 || (k > b && k + 1 < e && cps[k - 1] == ' ' && cps[k + 1] == ' ');
                if (!cut)
                    continue;
                std::uint64_t pb = start;
                std::uint64_t pe = k;
                while (pb < pe && is_field_white(cps[pb]))
                    ++pb;
                while (pe > pb && is_field_white(cps[pe - 1]))
                    --pe;
                fields.push_back({pb, pe});
                start = k + 1;
            }
            // Outer bars are borders, not fields: "| Paul | avocat | F |" is cut into five and
            // keeps three. Only one blank is dropped at each end; blanks further in stay and count
            // as fields.
            if (separator == '|') {
                if (!fields.empty() && fields.front().begin == fields.front().end)
                    fields.erase(fields.begin());
                if (!fields.empty() && fields.back().begin == fields.back().end)
                    fields.pop_back();
            }
        }

        // Reads a line as a row of a table: finds a separator that gives at least three fields,
        // then tests each field against the enabled kinds. line_begin must be the start of a line,
        // or the first field would be cut short.
        void line_fields(attribute_context& c, std::uint64_t line_begin)
        {
            const decoded_text& decoded = c.pass.decoded;
            const std::vector<std::uint32_t>& cps = decoded.code_points;
            // One walk finds the line's end and counts the separators; a
            // line is split only by one that occurs often enough to give
            // three fields.
            const std::uint32_t separators[] = {'|', '\t', ';', 0x2013, ','};
            // Indexed like separators; the switch below must keep the same order.
            std::size_t counts[5] = {};
            std::uint64_t line_end = line_begin;
            const std::uint64_t n = cps.size();
            const std::uint32_t* const p = cps.data();
            for (; line_end < n; ++line_end) {
                // Most code points are neither a separator nor a line end.
                line_end = code_point_search::next_line_end_or_separator(p, line_end, n);
                // No line end was left, so the line runs to the end of the text.
                if (line_end >= n)
                    break;
                // Hides the parameter c inside the loop: here c is a code point, not the context.
                const std::uint32_t c = p[line_end];
                // Leaves line_end on the line end itself, which keeps it out of the last field.
                // After a separator, the loop's own step moves past it.
                if (is_line_end(c))
                    break;
                switch (c) {
                case '|': ++counts[0]; break;
                case '\t': ++counts[1]; break;
                case ';': ++counts[2]; break;
                case 0x2013: ++counts[3]; break;
                case ',': ++counts[4]; break;
                default: break;
                }
            }
            // Scratch reused from line to line: nothing here comes back to
            // line_fields.
            thread_local std::vector<field_range> fields;
            thread_local std::string folded;
            std::uint32_t used = 0;
            // The order of separators decides: in "Paul | avocat, x, y | F" the bars already give
            // three fields, so the commas are not tried.
            for (std::size_t s = 0; s < 5; ++s) {
                const std::uint32_t separator = separators[s];
                if (counts[s] < min_fields - 1)
                    continue;
                split_line(decoded, line_begin, line_end, separator, fields);
                // Enough separators may still give too few fields: en dashes without spaces do not
                // cut, and "| Paul |" keeps one field once its borders are dropped.
                if (fields.size() >= min_fields) {
                    used = separator;
                    break;
                }
            }
            // fields may now hold a split that was turned down, or one from an earlier line, so it
            // must not be read.
            if (used == 0)
                return;
            // Exactly three fields between commas give no title, though they can still give a
            // nationality or a gender; four fields can give all three.
            const bool three_by_comma = used == ',' && fields.size() == 3;
            for (const field_range& p : fields) {
                // Skips blank fields and those longer than 40 code points; 40 itself is still
                // read.
                if (p.begin == p.end || p.end - p.begin > max_field_code_points)
                    continue;
                fold_text_into(utf8_view(decoded, c.pass.utf8, p.begin, p.end), folded);
                // Read from the text before folding, so a small f, h or m does not count as a
                // gender.
                const bool single_capital =
                    p.end - p.begin == 1 && (cps[p.begin] == 'F' || cps[p.begin] == 'H' || cps[p.begin] == 'M');
                // A field gets one kind at most. A disabled kind lets the field fall through to
                // the next test, but a match that add() refuses ends there.
                if (c.detector.is_enabled(KIND_NATIONALITY) && is_nationality_word(folded))
                    c.add(p.begin, p.end, KIND_NATIONALITY, pii_kind_priority(KIND_NATIONALITY));
                else if (c.detector.is_enabled(KIND_GENDER) && (attribute_gender_words().contains(folded) || single_capital))
                    c.add(p.begin, p.end, KIND_GENDER, pii_kind_priority(KIND_GENDER));
                else if (c.detector.is_enabled(KIND_TITLE) && !three_by_comma && value_fits_kind(KIND_TITLE, folded))
                    c.add(p.begin, p.end, KIND_TITLE, pii_kind_priority(KIND_TITLE));
            }
        }
    }

    // Looks first at what follows each person, then at the lines the persons stand on. That order
    // settles which step gets a range both could take, and the order of the spans added.
    void plain_person_attributes(const pii_detector& detector, const rule_pass_text& pass, interval_set& occupied,
                                std::vector<rule_span>& accepted)
    {
        if (!detector.is_enabled(KIND_NATIONALITY) && !detector.is_enabled(KIND_GENDER) &&
            !detector.is_enabled(KIND_TITLE) && !detector.is_enabled(KIND_ID))
            return;
        const std::vector<std::uint32_t>& cps = pass.decoded.code_points;
        // Scratch reused from call to call (the function does not come
        // back to itself).
        thread_local std::vector<rule_span> added;
        thread_local std::vector<std::uint64_t> begins;
        thread_local std::vector<std::uint64_t> line_starts;
        // The scratch keeps its contents between calls on a thread; without this, spans and
        // positions of the last text would come back.
        added.clear();
        begins.clear();
        line_starts.clear();
        attribute_context c{detector, pass, occupied, added};
        for (const rule_span& span : accepted) {
            // A span that ends past the text would make the helpers read outside it. Nothing is
            // added to accepted in this loop, as growing it would invalidate the iteration.
            if (span.kind != KIND_PERSON || span.end > cps.size())
                continue;
            if (detector.is_enabled(KIND_NATIONALITY))
                nationality_after_comma(c, span);
            if (detector.is_enabled(KIND_ID))
                identifier_in_brackets(c, span);
            begins.push_back(span.begin);
        }
        // The line starts of the persons, found in one walk over the text;
        // each line is split once, however many persons it names.
        std::sort(begins.begin(), begins.end());
        std::uint64_t line_start = 0;
        std::uint64_t walked = 0;
        for (const std::uint64_t b : begins) {
            // Goes on from where the last person's walk stopped. In "Paul\nMarie F", a person at 0
            // has line start 0; for one at 5, the line end at 4 is found and line_start becomes 5.
            // After "\r\n" the start behind the \n is the one that stays.
            for (;;) {
                walked = code_point_search::next_line_end(cps.data(), walked, b);
                if (walked >= b)
                    break;
                line_start = ++walked;
            }
            // Persons come in text order, so those of one line are neighbours and comparing with
            // the last start is enough to drop repeats.
            if (line_starts.empty() || line_starts.back() != line_start)
                line_starts.push_back(line_start);
        }
        for (const std::uint64_t s : line_starts)
            line_fields(c, s);
        // The given spans keep their places at the front; the new ones follow, those beside
        // persons first, then those of the lines from the top down.
        accepted.insert(accepted.end(), added.begin(), added.end());
    }
}

namespace
{
    // Nationalities, genders and titles, bracketed identifiers that pass, and words that match
    // nothing, so that fields of each sort turn up.
    const char* const words[] = {
        "Paul", "Vodizu", "Jeanne", "Martin", "française", "Français", "allemande", "F", "H", "M", "masculin",
        "femme", "Madame", "avocat", "directeur", "(AB-1234-5)", "(12345)", "(AB/1234)", "né", "x", "Müller",
        "東京", "12", "ǅemal",
    };
    // The space is repeated to make it more frequent. The en dash comes with and without spaces,
    // since only the spaced one cuts a line.
    const char* const joins[] = {
        " ", " ", " ", ", ", ",", " | ", "|", "\t", ";", " ; ", " \u2013 ", "\u2013", "\n", "\r\n", "\r",
        "\u2028", "\u2029", "\v", "\f", " (", ") ", "  ", "\u00A0", "\u200B", "\xff", "\xc3", "-",
        " [[PERSON:Abc#XYZ]] ",
    };

    // Joins that hold no separator, some of them bytes near U+2013's
    // (U+2014, U+2019, its first two bytes cut off, a stray E2).
    const char* const plain_joins[] = {
        " ", " ", "\n", "\r\n", "  ", "\u2014", "\u2019", "\xe2\x80", "\xe2", "\xe2\x80\xe2\x80\x93",
    };

    // One join in sparse_one from joins, the others from plain_joins: the
    // texts then hold each separator none, once or a few times.
    std::string generated_text(std::mt19937& random, std::size_t max_words, unsigned sparse_one = 0)
    {
        std::uniform_int_distribution<std::size_t> length(1, max_words);
        std::uniform_int_distribution<std::size_t> word(0, std::size(words) - 1);
        std::uniform_int_distribution<std::size_t> join(0, std::size(joins) - 1);
        std::uniform_int_distribution<std::size_t> plain_join(0, std::size(plain_joins) - 1);
        // With sparse_one 0 the first test settles it, so there is no remainder by zero and all
        // joins come from joins. With 6, about one join in six does.
        const auto next_join = [&] {
            return sparse_one == 0 || random() % sparse_one == 0 ? joins[join(random)] : plain_joins[plain_join(random)];
        };
        std::string text;
        // One text in three opens with a join, so that separators and line ends also occur at
        // position 0.
        if (random() % 3 == 0)
            text += next_join();
        for (std::size_t k = length(random); k > 0; --k) {
            text += words[word(random)];
            text += next_join();
        }
        return text;
    }

    // What a run leaves behind, for comparing the two versions; given is the number of spans
    // before the pass, so what it added is accepted.size() - given.
    struct result
    {
        std::vector<rule_span> accepted;
        dlib::interval_set occupied;
        std::size_t given = 0;
    };

    // Persons on about a third of the words (one or two words each), and
    // now and then another kind, with the interval set that holds them.
    result run(void (*pass_function)(const dlib::pii_detector&, const dlib::rule_pass_text&, dlib::interval_set&,
                                     std::vector<rule_span>&),
               const dlib::pii_detector& detector, const std::string& text, std::uint32_t seed)
    {
        const names_test::pass_view view(text);
        const std::vector<dlib::word_token>& words = view.words;
        // Seeded by the caller, so two runs with the same text and seed start from the same spans
        // in the same order.
        std::mt19937 random(seed);
        result r;
        for (std::size_t k = 0; k < words.size(); ++k) {
            // Of nine values, 0 is a person of one word, 1 a person of two, 2 an organisation, and
            // the others leave the word free.
            const std::uint32_t pick = random() % 9;
            if (pick > 2)
                continue;
            rule_span s;
            s.begin = words[k].begin;
            // The last word has no neighbour, so a pick of 1 there gives a person of one word.
            const std::size_t last = pick == 1 && k + 1 < words.size() ? k + 1 : k;
            s.end = words[last].end;
            s.kind = pick == 2 ? KIND_ORG : KIND_PERSON;
            s.score = 0.9;
            s.priority = dlib::pii_kind_priority(s.kind);
            r.accepted.push_back(s);
            r.occupied[s.begin] = s.end;
            // Goes on behind the second word of a pair, so the given spans do not overlap, as the
            // interval set needs.
            k = last;
        }
        // Acceptance order is not text order.
        std::shuffle(r.accepted.begin(), r.accepted.end(), random);
        // Counted before the pass, which appends to this same list.
        r.given = r.accepted.size();
        pass_function(detector, view.pass, r.occupied, r.accepted);
        return r;
    }

    // Runs both versions on the same text, detector and starting spans, and compares the spans one
    // by one, in order, and then the interval sets.
    TEST(person_attributes_lines, same_spans_as_the_plain_definition)
    {
        // A fixed seed, so a failure comes back on the next run.
        std::mt19937 random(1229);
        const auto detector = detector_test::make_detector();
        std::size_t added = 0;
        // Short texts, and long ones that name many persons (whose begins
        // are put in order through bits rather than sorted).
        // Texts that hold few separators too, most of whose lines are
        // not read.
        struct shape
        {
            int rounds;
            std::size_t max_words;
            unsigned sparse_one;
        };
        // Rounds, words at most, and sparseness: with 40, about one join in forty comes from the
        // full list.
        for (const shape sh : {shape{3000, 60, 0}, shape{300, 600, 0}, shape{3000, 30, 6}, shape{300, 200, 40}}) {
            for (int round = 0; round < sh.rounds; ++round) {
                const std::string text = generated_text(random, sh.max_words, sh.sparse_one);
                SCOPED_TRACE(text);
                const std::uint32_t seed = random();
                const result fast = run(dlib::find_person_attributes, *detector, text, seed);
                const result plain = run(dlib::plain_lines::plain_person_attributes, *detector, text, seed);
                // Stops the test on a difference, since the loop below indexes both lists up to
                // the size of the first.
                ASSERT_EQ(fast.accepted.size(), plain.accepted.size());
                for (std::size_t k = 0; k < fast.accepted.size(); ++k) {
                    EXPECT_EQ(fast.accepted[k].begin, plain.accepted[k].begin);
                    EXPECT_EQ(fast.accepted[k].end, plain.accepted[k].end);
                    EXPECT_EQ(fast.accepted[k].kind, plain.accepted[k].kind);
                    EXPECT_EQ(fast.accepted[k].priority, plain.accepted[k].priority);
                    EXPECT_EQ(fast.accepted[k].score, plain.accepted[k].score);
                }
                EXPECT_EQ(fast.occupied, plain.occupied);
                added += fast.accepted.size() - fast.given;
            }
        }
        // The lines reach the fields, not only the walk.
        EXPECT_GT(added, 500u);
    }
}
