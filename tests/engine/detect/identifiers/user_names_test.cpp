// User names, logins and machine names proposed as ID.
#include "engine/detect/identifiers/user_names.h"

#include "engine/detect/lists/common_words.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"
#include "tests/engine/detect/names/names_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

namespace
{
    // Tests the proposal of user names as ID spans with a table of fixed texts, a check of one
    // span's attributes, and a random comparison with a plain reference walk. The table covers
    // each shape beside near misses. The reference walk covers only machine names and cue phrases,
    // so its random texts must hold no sign that opens another shape. It calls the library's own
    // name reader and common word list, so the comparison tests where names are looked for, while
    // the table's literal values pin what is read there.
    TEST(find_usernames, the_four_shapes_and_their_look_alikes)
    {
        struct row
        {
            const char* text;
            // The names in the order they are proposed; an empty list means that the text must
            // give nothing at all.
            std::vector<std::string> found;
        } rows[] = {
            {"user=jvodizu", {"jvodizu"}},
            {"Login='M.Martin'", {"M.Martin"}},
            {"user=jvodizu@vodizu.fr", {}},
            {"xuser=abc", {}},
            {"user=a", {}},
            {"user=aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", {}},  // 41 code points
            {"[10:42] alice: hello", {"alice"}},
            {"[10:42:07] <bob> hi", {"bob"}},
            {"[1:2] alice: hi", {}},
            {"vu [10:42] alice: hello", {}},
            {"(PC-jvodizu01)", {"jvodizu01"}},
            {"(PC-JVODIZU)", {}},
            {"PC-jvodizu", {}},
            {"created by jvodizu.", {"jvodizu"}},
            {"created by John", {}},
            {"created by system", {}},
            {"created by  jvodizu", {}},
            {"session opened for user42 by sshd", {"user42"}},
            {"modifie par m.martin.", {"m.martin"}},
            // Wide and dropped code points before the sign move its code
            // point away from its byte.
            {"\xC3\xA9t\xC3\xA9 \xE2\x80\x94 user=jvodizu", {"jvodizu"}},
            {"co\xC2\xAD" "de: user=jvodizu login=pmartin", {"jvodizu", "pmartin"}},
            {"r\xC3\xA9sum\xC3\xA9\n[10:42] alice: hello\n[10:43] <bob> hi", {"alice", "bob"}},
            {"caf\xC3\xA9=x user=jv user=jvodizu=", {"jv", "jvodizu"}},
        };
        for (const row& r : rows)
            EXPECT_EQ(names_test::values(names_test::run_family(dlib::find_usernames, r.text)), r.found) << r.text;
    }

    TEST(find_usernames, score_priority_and_disabled_kind)
    {
        const auto found = names_test::run_family(dlib::find_usernames, "user=jvodizu");
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].kind, KIND_ID);
        // Compared exactly, so the score must be the very double that 0.85 denotes.
        EXPECT_EQ(found[0].score, 0.85);
        EXPECT_EQ(found[0].priority, 72);
        detector_options options = detector_test::all_kinds();
        // The same text gave one span above, so an empty result here comes from the missing kind.
        std::erase(options.enabled_kinds, KIND_ID);
        const dlib::pii_detector detector(options);
        EXPECT_TRUE(names_test::run_family(dlib::find_usernames, "user=jvodizu", detector).empty());
    }

    // The machine names and cue phrases as they were first found, by a
    // walk over every word: the spans in the order find_usernames proposes
    // them, for a text without '=' or '[' (where the other two shapes find
    // nothing).
    std::vector<std::pair<std::uint64_t, std::uint64_t>> machines_and_cues_word_by_word(const names_test::pass_view& view)
    {
        const decoded_text& d = view.decoded;
        const std::vector<dlib::word_token>& words = view.words;
        // Reads 0 past the end, so the comparisons with a sign below simply fail there and need no
        // bounds check.
        const auto at = [&](std::uint64_t i) -> std::uint32_t { return i < d.size() ? d.code_points[i] : 0; };
        const auto is_one_of = [](std::string_view w, std::initializer_list<std::string_view> set) {
            return std::find(set.begin(), set.end(), w) != set.end();
        };
        std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
        for (const dlib::word_token& w : words) {
            // The test for 0 comes first because begin - 1 would wrap. At least one code point
            // must follow the '-'.
            if (w.begin == 0 || d.code_points[w.begin - 1] != '(' || at(w.end) != '-' || w.end + 1 >= d.size() ||
                !is_one_of(w.folded, {"pc", "tel", "portable", "laptop", "desktop", "mobile", "phone", "ws", "poste"}))
                continue;
            // In "(PC-jvodizu01)" the word ends at 3, so a is 4 and the name ends at 13, where the
            // ')' stands. An end not beyond a means that no name was read.
            const std::uint64_t a = w.end + 1;
            const std::uint64_t e = dlib::read_user_name(d, a, true);
            if (e > a && at(e) == ')')
                out.push_back({a, e});
        }
        const std::vector<std::vector<std::string_view>> cues = {
            {"session", "opened", "for"}, {"created", "by"},      {"modified", "by"},      {"opened", "by"},
            {"ouvert", "par"},            {"cree", "par"},        {"modifie", "par"},      {"username", "is"},
            {"login", "is"},              {"connexion", "est"},   {"utilisateur", "est"}, {"identifiant", "est"},
        };
        for (std::size_t s = 0; s < words.size(); ++s) {
            // Exactly one plain space is stepped over: after "created by" and two blanks, the name
            // would have to start at the second blank.
            if (at(words[s].end) != 0x20 || s == 0 || !is_one_of(words[s].folded, {"for", "by", "par", "is", "est"}))
                continue;
            for (const auto& cue : cues) {
                // A cue longer than the words up to s would start before the first word, and the
                // unsigned index below would wrap. "session opened for" ending at word 2 just fits
                // and is compared from word 0.
                if (cue.size() > s + 1 || words[s].folded != cue.back())
                    continue;
                bool match = true;
                // The last word has been compared already. Only the words count here, not what
                // stands between them. Cues with the same last word differ before it, so at most
                // one matches for each s.
                for (std::size_t k = 0; k + 1 < cue.size() && match; ++k)
                    match = words[s + 1 - cue.size() + k].folded == cue[k];
                if (!match)
                    continue;
                const std::uint64_t a = words[s].end + 1;
                const std::uint64_t e = dlib::read_user_name(d, a, true);
                if (e <= a)
                    continue;
                const std::uint32_t after = at(e);
                // The name must reach the end of the text, a line break, a space or one of these
                // signs; before anything else it is dropped whole, not shortened.
                if (!(e >= d.size() || (after >= 0x0A && after <= 0x0D) || after == 0x2028 || after == 0x2029 || after == 0x20 || after == '(' || after == ')' || after == ',' ||
                      after == '.' || after == ':'))
                    continue;
                // Spans count code points while the text is bytes, so offsets translates both
                // ends. As e may equal the text's size, offsets is read one place past the last
                // code point too.
                const std::string_view bytes = view.pass.utf8;
                // Lower-cased first, so that capitals do not hide a common word. Machine names
                // above skip this check.
                if (!dlib::common_words().contains(
                        to_lower_utf8(bytes.substr(d.offsets[a], d.offsets[e] - d.offsets[a]))))
                    out.push_back({a, e});
            }
        }
        // All machine names come before all cue names, whatever their places in the text, and the
        // caller compares the order too.
        return out;
    }

    TEST(find_usernames, machines_and_cues_found_as_a_walk_over_every_word_finds_them)
    {
        // Brackets before and after machine words, cue phrases whole and
        // cut, words of the cue ends' lengths that are no cue end, and user
        // names with capitals, digits and signs.
        constexpr std::array words = {"(PC-jvodizu01)", "(pc-", "(tel-m.martin)", "(Poste-a1)", "PC-", "(x-",
                                      "(", "jvodizu01", ")", "jvodizu", "Anna", "m.martin", "user42", "system",
                                      "created by", "session opened for", "opened for", "modifie par", "login is",
                                      "username is", "utilisateur est", "identifiant", "BY", "by", "par", "is",
                                      "for", "est", "the", "bye", "paru", "isle", "\xC3\xA9t\xC3\xA9"};
        // The repeated space makes whole cue phrases followed by a name more frequent. Neither
        // list holds '=' or '[', which the reference walk does not handle.
        constexpr std::array joins = {" ", " ", " ", " ", "", "-", ".", ",", ":", "\n", "  ", ")", "("};
        // The fixed seed repeats the same sequence of numbers in each run, so a failing text can
        // be met again.
        std::mt19937 random(5);
        std::size_t found = 0;
        const auto detector = detector_test::make_detector();
        for (int round = 0; round < 4000; ++round) {
            const std::string text = names_test::generated_text(random, words, joins, 30);
            const names_test::pass_view view(text);
            std::vector<rule_span> actual;
            dlib::find_usernames(*detector, view.pass, actual);
            std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
            // Only the bounds are compared; kind, score and priority are checked in the test
            // before.
            for (const rule_span& s : actual)
                spans.push_back({s.begin, s.end});
            const auto expected = machines_and_cues_word_by_word(view);
            ASSERT_EQ(spans, expected) << text;
            found += expected.size();
        }
        // The texts hold names of both shapes, often several.
        EXPECT_GT(found, 2000u);
    }
}
