// Reference codes after a noun, registrations of professionals and dated
// references, proposed as ID.
#include "engine/detect/identifiers/reference_codes.h"

#include "engine/detect/lists/word_list_catalogue.h"
#include "engine/detect/names/name_line_tests.h"
#include "engine/interface/entity_kind.h"
#include "engine/interface/text_case.h"
#include "tests/engine/detect/names/names_test_support.h"
#include "tests/support/pieces_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace
{
    // The expected values are held as a list, so their order and number count too. An empty list
    // means the text must yield nothing.
    struct row
    {
        const char* text;
        std::vector<std::string> found;
    };

    // Runs one family over each text and compares the complete list of values, so an extra or
    // repeated value fails a row as much as a missing one. EXPECT lets the remaining rows run
    // after a failure, and the text is printed to tell the rows apart.
    void expect_rows(dlib::recognizer_family family, const std::vector<row>& rows)
    {
        for (const row& r : rows)
            EXPECT_EQ(names_test::values(names_test::run_family(family, r.text)), r.found) << r.text;
    }

    // Runs now and before over 2000 texts of one to most_pieces parts drawn
    // from parts, and expects the same candidates of both, in the same order.
    template <typename Now, typename Before>
    void expect_same_over_generated_texts(std::span<const char* const> parts, std::uint64_t state, int most_pieces,
                                          Now&& now_run, Before&& before_run)
    {
        const auto detector = detector_test::make_detector();
        // Two candidates are the same when their ends, kind, score and priority agree. A walk that
        // finds the right text but rates it differently still fails.
        const auto same = [](const rule_span& x, const rule_span& y) {
            return x.begin == y.begin && x.end == y.end && x.kind == y.kind && x.score == y.score &&
                   x.priority == y.priority;
        };
        for (int round = 0; round < 2000; ++round) {
            // The number of parts runs from 1 to most_pieces and starts again, so short and long
            // texts are mixed evenly: with 40, the 2000 rounds give 50 texts of each length.
            const std::string text = morvantel::testing::text_of_pieces(state, parts, 1 + round % most_pieces);
            const names_test::pass_view view(text);
            std::vector<rule_span> now;
            std::vector<rule_span> before;
            // Both runs read the same view and start from empty lists of their own, so the first
            // cannot affect what the second is compared with.
            now_run(*detector, view.pass, now);
            before_run(*detector, view.pass, before);
            // The form of std::equal with both ends also compares the lengths, so a list that is
            // merely the start of the other is refused. ASSERT stops at the first text that
            // differs.
            ASSERT_TRUE(std::equal(now.begin(), now.end(), before.begin(), before.end(), same)) << text;
        }
    }

    // Runs now and before over each text with a line end, a tab, a line
    // separator, a digit, a capital or a blank put in at every place, and
    // expects the same candidates of both; adds to found how many there were.
    template <typename Now, typename Before>
    void expect_same_with_a_code_point_put_in(const std::vector<std::string>& texts, Now&& now_run,
                                              Before&& before_run, std::size_t& found)
    {
        const auto detector = detector_test::make_detector();
        // The first three inserts try the breaks of a line. The digit and the capital can lengthen
        // a code or join it to a neighbour, and the blank can cut a word or a code in two.
        const char* const inserts[] = {"\n", "\t", "\xE2\x80\xA8", "5", "Z", " "};
        for (const std::string& base : texts)
            for (const std::string insert : inserts)
                for (std::size_t at = 0; at <= base.size(); ++at) {
                    const std::string text = base.substr(0, at) + insert + base.substr(at);
                    const names_test::pass_view view(text);
                    std::vector<rule_span> now;
                    std::vector<rule_span> before;
                    now_run(*detector, view.pass, now);
                    before_run(*detector, view.pass, before);
                    // The sizes must agree before the loop below, which indexes both lists with
                    // one counter. ASSERT leaves the function here, where EXPECT would go on and
                    // read past the shorter list.
                    ASSERT_EQ(now.size(), before.size()) << text;
                    for (std::size_t i = 0; i < now.size(); ++i) {
                        EXPECT_EQ(now[i].begin, before[i].begin) << text;
                        EXPECT_EQ(now[i].end, before[i].end) << text;
                    }
                    // The count adds up over the calls and is never reset here, so the caller sets
                    // it to zero first. It shows whether the comparison met real candidates, since
                    // two walks that find nothing agree as well.
                    found += now.size();
                }
    }

    TEST(find_reference_codes, codes_after_a_reference_noun)
    {
        // The rows stand on both sides of the limits. AB1 has three letters and digits where four
        // are needed; 20-21 has the four digits of a year but a separator saves it; 2021A is saved
        // by its letter. In AB1234 EUR the letters keep the currency from turning the code into an
        // amount. After five label words four are skipped, and the fifth, nr, is then read as a
        // code that is too short.
        expect_rows(dlib::find_reference_codes,
                    {
                        {"dossier AB1", {}},
                        {"dossier ABC1D", {}},  // one digit
                        {"dossier : n° AB12CD", {"AB12CD"}},
                        {"Dossier n° 2023-0042", {"2023-0042"}},
                        {"facture 2021", {}},  // a year
                        {"facture 20-21", {"20-21"}},
                        {"facture 2021A", {"2021A"}},
                        {"dossier AB12.pdf", {}},
                        {"facture 1234,50", {}},
                        {"facture 1234 €", {}},
                        {"facture 1234 EUR", {}},
                        {"facture AB1234 EUR", {"AB1234"}},
                        {"dossier\n12345", {}},
                        {"dossier nr12345", {"nr12345"}},
                        {"dossier n no num numero nr 12345", {}},  // five label words
                        {"Aktenzeichen: 12 O 345/21", {}},
                        {"Your invoice number is INV-2024-0042.", {"INV-2024-0042"}},
                    });
    }

    TEST(find_professional_registrations, numbers_after_a_professional_body)
    {
        // A number needs 3 to 14 digits, so 12 and the row of fifteen digits give nothing. In the
        // Madrid row n is the number word and colegiado is skipped as a link word before 45678. A
        // line end between the body and its number parts them, and the slash in 12/345 belongs to
        // the value.
        expect_rows(dlib::find_professional_registrations,
                    {
                        {"iscritto all'Ordine degli Avvocati di Milano n. 12345", {"12345"}},
                        {"Ordine dei Medici n. 12", {}},
                        {"Ordine dei Medici n. 123456789012345", {}},
                        {"Colegio de Abogados de Madrid n. colegiado 45678", {"45678"}},
                        {"Ordre\nn° 12345", {}},
                        {"ordre des médecins numéro 12/345", {"12/345"}},
                    });
    }

    // Each word of the two sets, as the first word of a text, starts the
    // code or the number after it: the quick test that the walk asks every
    // word turns none of them away.
    TEST(find_reference_codes_and_registrations, every_cue_and_body_word_is_asked_about)
    {
        const auto detector = detector_test::make_detector();
        // Pairs a set of words with the text put after a word of it and the value that must then
        // come out. The set is held by reference, so it is not copied.
        const struct
        {
            const dlib::word_set& words;
            const char* after;
            const char* value;
        } sets[] = {
            {dlib::reference_cue_words(), " AB12CD", "AB12CD"},
            {dlib::professional_body_words(), " n. 12345", "12345"},
        };
        for (const auto& set : sets) {
            std::size_t asked = 0;
            for (const std::string_view word : set.words) {
                // The word stands at the very start of the text, so nothing before it can lead to
                // the value in its place.
                const std::string text = std::string(word) + set.after;
                const names_test::pass_view view(text);
                // A word the tokenizer cuts in two is never asked about.
                if (view.words.empty() || view.words[0].folded != word)
                    continue;
                ++asked;
                const std::vector<std::string> found = names_test::values(
                    names_test::run_family(dlib::find_reference_codes_and_registrations, text, *detector));
                // The value has to be among those found, not the sole one, so a further candidate
                // from the same text does not fail the word.
                EXPECT_NE(std::find(found.begin(), found.end(), set.value), found.end()) << text;
            }
            // Guards against an empty success: if the tokenizer cut all the words of a set, the
            // loop would skip them and check nothing.
            EXPECT_GT(asked, 0u);
        }
    }

    // The walk for both families gives what the two give one after the
    // other, in that order, over texts of cue words, bodies, label and link
    // words, codes and numbers.
    TEST(find_reference_codes_and_registrations, same_as_the_two_families_one_after_the_other)
    {
        const char* const parts[] = {"dossier",   "Facture",  "ordine",   "Colegio",  "albo",    "ordre",
                                     "n",         "numero",   "nr",       "de",       "colegiado", "ref",
                                     "AB12CD",    "12345",    "2021",     "12/345",   "x.pdf",   "1234,50",
                                     "INV-2024-0042", "\xC3\xA9l\xC3\xA8ve", "word",  "ab",      " ",
                                     ": ",        ". ",       "\n",      "\xC2\xB0", "#"};
        expect_same_over_generated_texts(parts, 0x9E3779B97F4A7C15ULL, 30, dlib::find_reference_codes_and_registrations,
                                         [](const dlib::pii_detector& detector, const dlib::rule_pass_text& pass,
                                            std::vector<rule_span>& out) {
                                             // Both calls write to one list, and the comparison
                                             // goes place by place. The codes therefore have to
                                             // come before the registrations, even where a
                                             // registration stands earlier in the text.
                                             dlib::find_reference_codes(detector, pass, out);
                                             dlib::find_professional_registrations(detector, pass, out);
                                         });
    }

    // The tests of a code point that both former walks below read.
    bool is_digit(std::uint32_t c) { return c - '0' < 10u; }
    // Past the end this gives 0, which is no digit, ASCII letter, blank or separator. The walks
    // can thus look one or two places ahead without a bounds check, and their loops over blanks
    // stop at the end of the text.
    std::uint32_t code_point_at(const decoded_text& d, std::uint64_t i) { return i < d.size() ? d.code_points[i] : 0; }

    // The former find_reference_codes, kept as the reference: every word of
    // the cue set read for the code after it, with no look ahead for a
    // digit before the next line end.
    void old_find_reference_codes(const dlib::pii_detector& detector, const dlib::rule_pass_text& pass,
                                  std::vector<rule_span>& out)
    {
        if (!detector.is_enabled(KIND_ID))
            return;
        const decoded_text& d = pass.decoded;
        const std::vector<dlib::word_token>& words = pass.words;
        const auto is_ascii_alnum = [](std::uint32_t c) {
            return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        };
        const auto at = [&d](std::uint64_t i) { return code_point_at(d, i); };
        // What may stand between the cue and the code. The numbers are the no-break space, the
        // opening guillemet, the degree sign, the masculine ordinal, the right single quote and
        // the left double quote. Tabs and line ends are not among them, so either one stops the
        // skipping.
        const auto is_cue_separator = [](std::uint32_t c) {
            return c == 0x20 || c == '"' || c == '#' || c == '\'' || c == '-' || c == '.' || c == ':' || c == '=' ||
                   c == 0xA0 || c == 0xAB || c == 0xB0 || c == 0xBA || c == 0x2019 || c == 0x201C;
        };
        // Looks at the last dot between k and m and compares what follows it, in lower case, with
        // the known extensions. For AB12.pdf that is pdf, so the code is refused; a code without a
        // dot is never a file name.
        const auto is_file_name = [&](std::uint64_t k, std::uint64_t m) {
            std::uint64_t dot = m;
            for (std::uint64_t i = k; i < m; ++i)
                if (d.code_points[i] == '.')
                    dot = i;
            if (dot == m)
                return false;
            std::string extension;
            for (std::uint64_t i = dot + 1; i < m; ++i)
                append_utf8(extension, lower_code_point(d.code_points[i]));
            return dlib::file_extensions().contains(extension);
        };
        // Tells whether the digits that end at m go on as a decimal number, as in 56789,50, or are
        // followed by a currency, as in 56789 €. m is a copy, so stepping over the blanks does not
        // move the end of the code in the caller.
        const auto is_number_or_amount = [&](std::uint64_t m) {
            if (at(m) == ',' && is_digit(at(m + 1)))
                return true;
            while (at(m) == 0x20 || at(m) == 0xA0)
                ++m;
            const std::uint32_t c = at(m);
            return c == '$' || c == 0xA3 || c == 0x20AC || (c == 'E' && at(m + 1) == 'U' && at(m + 2) == 'R');
        };
        for (std::size_t cue = 0; cue < words.size(); ++cue) {
            if (!dlib::reference_cue_words().contains(words[cue].folded))
                continue;
            const std::uint64_t g = words[cue].end;
            if (g >= d.size())
                continue;
            // From the end of the cue, k moves over separators and label words to where the code
            // must start. In "dossier : n° AB12CD" it goes from 7, over the blanks, the colon, the
            // n and the degree sign, to 13.
            std::uint64_t k = g;
            std::size_t next = cue + 1;
            int labels = 0;
            bool ended = false;
            // The limit is tested before a step, and running into it is not a refusal in itself:
            // the code is then tried at k. After a cue and 31 blanks k stands on the code and it
            // is read; after 32 it stands on the last blank and the cue is dropped.
            while (k - g <= 30) {
                if (k >= d.size()) {
                    ended = true;
                    break;
                }
                if (is_cue_separator(d.code_points[k])) {
                    ++k;
                    continue;
                }
                // Separators move k without moving next, so the words left behind are passed here.
                // A label counts only if a word begins exactly at k.
                while (next < words.size() && words[next].begin < k)
                    ++next;
                // A label with a digit right behind it is taken as part of the code, which is why
                // nr12345 is kept whole. After four labels a fifth is no longer skipped.
                if (next < words.size() && words[next].begin == k && labels < 4 &&
                    dlib::number_label_words().contains(words[next].folded) && !is_digit(at(words[next].end))) {
                    k = words[next].end;
                    ++labels;
                    ++next;
                    continue;
                }
                break;
            }
            // The code must begin with an ASCII letter or digit and stand on the line of its cue.
            // A text that ends during the skipping has no code to read.
            if (ended || k >= d.size() || !is_ascii_alnum(d.code_points[k]) || !dlib::has_no_line_break(d, g, k))
                continue;
            // counted holds letters and digits but not separators, so the limits of length apply
            // to the code without its dashes. INV-2024-0042 has 11 counted and 8 digits.
            std::uint64_t m = k;
            std::size_t counted = 0;
            std::size_t digits = 0;
            bool separator = false;
            while (m < d.size()) {
                const std::uint32_t c = d.code_points[m];
                if (is_ascii_alnum(c)) {
                    // A 33rd letter or digit raises the count past the limit and ends the reading,
                    // so the test below refuses the whole code instead of keeping its first 32.
                    if (counted == 32) {
                        ++counted;
                        break;
                    }
                    ++counted;
                    digits += is_digit(c);
                    ++m;
                } else if ((c == '-' || c == '.' || c == '/' || c == '_') && is_ascii_alnum(at(m + 1))) {
                    // A separator is taken in only when a letter or digit follows it. The full
                    // stop that ends a sentence after INV-2024-0042 therefore stays outside the
                    // value.
                    separator = true;
                    ++m;
                } else {
                    break;
                }
            }
            // ASCII letters and digits were read by the loop, so the last condition is for a
            // letter or digit outside ASCII right after the code, which would mean that a longer
            // word had been cut.
            if (counted < 4 || counted > 32 || digits < 2 || (m < d.size() && is_letter_or_digit(d.code_points[m])))
                continue;
            // Four plain digits that start with 1 or 2 are read as a year. This also drops 1234
            // before the test for amounts is reached, while 3456 passes on to it.
            if (counted == 4 && digits == 4 && !separator && (d.code_points[k] == '1' || d.code_points[k] == '2'))
                continue;
            if (is_file_name(k, m))
                continue;
            // Amounts are looked for only when the code has no letters; separators do not count as
            // letters, so 20-21 is tested as well.
            if (digits == counted && is_number_or_amount(m))
                continue;
            // The span runs from k up to but not including m, so the cue and its labels are left
            // out of the value.
            detector.add_candidate(out, k, m, KIND_ID, 0.85, 2, false);
        }
    }

    // The codes against the former walk over generated texts of cues,
    // labels, codes, digits far from the cue and line ends (and tabs, which
    // break a code's line too) between them.
    TEST(find_reference_codes, same_as_the_former_walk_over_generated_texts)
    {
        // Words such as 7 and A are too short to be codes, so a cue may have a digit after it and
        // still give nothing. The two-byte line end and the line separator check that the walks
        // agree on more than a plain line end.
        const char* const parts[] = {"dossier", "Facture", "client",  "order",   "n",       "numero", "the",
                                     "of",      "de",      "AB12CD",  "12345",   "2021",    "x.pdf",  "1234,50",
                                     "7",       "A",       "word",    "ab",      " ",       " ",      " ",
                                     ": ",      ". ",      "\n",      "\r\n",    "\t",      "\xE2\x80\xA8",
                                     "#",       "-",       "\xC2\xA0", "\xC3\xA9t\xC3\xA9", "\xC2\xB0"};
        expect_same_over_generated_texts(parts, 0xD1B54A32D192ED03ULL, 40, dlib::find_reference_codes,
                                         old_find_reference_codes);
    }

    // At every place of short texts around a cue, a line end, a tab, a
    // digit or a letter put in: the codes are those of the former walk.
    TEST(find_reference_codes, same_as_the_former_walk_with_a_code_point_put_in_at_every_place)
    {
        std::size_t found = 0;
        // The texts lie near the limits: 4AB2 has exactly four letters and digits and two digits,
        // the least that a code may have, and X9 stays too short even with one more digit.
        expect_same_with_a_code_point_put_in({"dossier n AB12CD fin", "Facture: 2024-0042", "votre commande de la ref X9 1",
                                              "client  abc\tdef 12", "order of the 4AB2 and case 7 x 8"},
                                             dlib::find_reference_codes, old_find_reference_codes, found);
        EXPECT_GT(found, 50u);  // the texts hold codes, not only refusals
    }

    // The former find_professional_registrations, kept as the reference:
    // every word of the body set read for the number after it, with no look
    // ahead for a digit before the next line end.
    void old_find_professional_registrations(const dlib::pii_detector& detector, const dlib::rule_pass_text& pass,
                                             std::vector<rule_span>& out)
    {
        if (!detector.is_enabled(KIND_ID))
            return;
        const decoded_text& d = pass.decoded;
        const std::vector<dlib::word_token>& words = pass.words;
        const auto at = [&d](std::uint64_t i) { return code_point_at(d, i); };
        for (std::size_t i = 0; i < words.size(); ++i) {
            if (!dlib::professional_body_words().contains(words[i].folded))
                continue;
            // 0 can stand for "no number word found" because the search starts at i + 1, so a real
            // index is at least 1.
            std::size_t number = 0;
            // The first number word among the ten words after the body is taken. The search gives
            // up at a line break or where more than three code points part two neighbouring words,
            // so a comma and a blank are allowed but a wide gap is not.
            for (std::size_t k = i + 1; k < words.size() && k - i <= 10; ++k) {
                if (!dlib::has_no_line_break(d, words[i].end, words[k].begin) ||
                    words[k].begin > words[k - 1].end + 3)
                    break;
                if (dlib::registration_number_words().contains(words[k].folded)) {
                    number = k;
                    break;
                }
            }
            if (number == 0)
                continue;
            const std::uint64_t from = words[number].end;
            std::uint64_t p = from;
            std::size_t next = number + 1;
            int links = 0;
            bool ended = false;
            // Works like the skipping after a cue, with a shorter reach, fewer separators and at
            // most three link words. Quotes and dashes stop it here.
            while (p - from <= 24) {
                if (p >= d.size()) {
                    ended = true;
                    break;
                }
                const std::uint32_t c = d.code_points[p];
                if (c == 0x20 || c == '#' || c == '.' || c == ':' || c == 0xA0 || c == 0xB0 || c == 0xBA) {
                    ++p;
                    continue;
                }
                if (next < words.size() && words[next].begin == p && links < 3 &&
                    dlib::registration_link_words().contains(words[next].folded) && !is_digit(at(words[next].end))) {
                    p = words[next].end;
                    ++links;
                    ++next;
                    continue;
                }
                break;
            }
            // The line is checked from the end of the body word, not from the number word, so
            // body, number word and digits must share one line.
            if (ended || !is_digit(at(p)) || !dlib::has_no_line_break(d, words[i].end, p))
                continue;
            std::uint64_t e = p;
            std::size_t digits = 0;
            while (e < d.size()) {
                const std::uint32_t c = d.code_points[e];
                if (is_digit(c)) {
                    // The fifteenth digit is counted but not taken in, which makes the count fail
                    // the test below. A longer number is refused whole, not cut to fourteen
                    // digits.
                    if (++digits > 14)
                        break;
                    ++e;
                } else if ((c == '-' || c == '/') && is_digit(at(e + 1))) {
                    ++e;
                } else {
                    break;
                }
            }
            // The separators do not count towards the 3 to 14 digits. Nothing here drops repeats:
            // two body words that lead to one number add its span twice, and the walk under test
            // has to do the same.
            if (digits >= 3 && digits <= 14 && !is_letter_or_digit(at(e)))
                detector.add_candidate(out, p, e, KIND_ID, 0.85, 2, false);
        }
    }

    // Both families against the former walks, one after the other, over
    // generated texts of cues, bodies, number and link words, codes, digits
    // far from the word and line ends (and tabs) between them.
    TEST(find_reference_codes_and_registrations, same_as_the_former_walks_over_generated_texts)
    {
        // The last part is a long stretch without a digit, which puts the next digit far from a
        // cue or body before it and so exercises the look ahead that the former walks do not have.
        const char* const parts[] = {"dossier", "Facture",   "ordine", "Colegio", "albo",  "ordre",     "n",
                                     "numero",  "nr",        "de",     "colegiado", "the", "AB12CD",    "12345",
                                     "2021",    "12/345",    "7",      "x.pdf",   "word",  " ",         " ",
                                     " ",       ": ",        ". ",     "\n",      "\r\n",  "\t",        "\xE2\x80\xA8",
                                     "#",       "\xC2\xB0",  "\xC3\xA9t\xC3\xA9",
                                     "the words of a long line of running text that holds no number at all"};
        const auto before = [](const dlib::pii_detector& detector, const dlib::rule_pass_text& pass,
                               std::vector<rule_span>& out) {
            old_find_reference_codes(detector, pass, out);
            old_find_professional_registrations(detector, pass, out);
        };
        expect_same_over_generated_texts(parts, 0xA0761D6478BD642FULL, 40, dlib::find_reference_codes_and_registrations,
                                         before);
        // The registrations are also compared alone, from another start state, so a difference
        // shows as theirs and not as one of the joint walk.
        expect_same_over_generated_texts(parts, 0xE7037ED1A0B428DBULL, 40, dlib::find_professional_registrations,
                                         old_find_professional_registrations);
    }

    // At every place of short texts around a cue or a body, alone and after
    // lines of words long enough that the walk looks for the line before the
    // first digit, a line end, a tab, a digit or a letter put in: the values
    // are those of the former walks.
    TEST(find_reference_codes_and_registrations, same_as_the_former_walks_with_a_code_point_put_in_at_every_place)
    {
        // Some values are just short of enough digits: 45 has two, and the 5 put into it makes the
        // three that a registration needs. One text has a line end of its own, so a body and a
        // number on different lines also occur.
        const char* const texts[] = {"Ordine dei Medici n. 12345 e dossier AB12CD", "ordre n 123 facture 2024-0042",
                                     "albo no 45 6\ncolegio de x n colegiado 789", "dossier n x 1 ordre n 9 8"};
        // The lead does not end in a line end, so the text put after it continues the third line,
        // and the two lines before it hold no digit.
        const std::string lead = "a first line of running words with no number\nand a second one as long as it\n"
                                 "then the words of the line that holds the values: ";
        std::vector<std::string> bases;
        for (const std::string text : texts) {
            // Each text goes in twice, at the start and behind the lead, so the same values are
            // tried both near to and far from the beginning.
            bases.push_back(text);
            bases.push_back(lead + text);
        }
        std::size_t found = 0;
        expect_same_with_a_code_point_put_in(
            bases, dlib::find_reference_codes_and_registrations,
            [](const dlib::pii_detector& detector, const dlib::rule_pass_text& pass, std::vector<rule_span>& out) {
                old_find_reference_codes(detector, pass, out);
                old_find_professional_registrations(detector, pass, out);
            },
            found);
        EXPECT_GT(found, 50u);  // the texts hold values, not only refusals
    }

    TEST(find_dated_references, prefix_year_and_serial)
    {
        // The form is two to six capitals, a year from 1990 to 2099 and three to six digits,
        // joined by dashes; 1989, 2100, 42 and 1234567 are just outside. In
        // AB-2020-123-CD-2021-456 neither half is kept, because each touches the other through a
        // dash. The row with other hyphens expects them unchanged in the value.
        expect_rows(dlib::find_dated_references,
                    {
                        {"ref ABC-2021-00042", {"ABC-2021-00042"}},
                        {"CVE-2021-44228", {}},
                        {"GHSA-2021-1234", {}},
                        {"ABC-1989-00042", {}},
                        {"ABC-2100-00042", {}},
                        {"ABC-2021-42", {}},
                        {"ABC-2021-1234567", {}},
                        {"xABC-2021-00042", {}},
                        {"-ABC-2021-00042", {}},
                        {"ABC-2021-00042-7", {}},
                        {"ABC-2021-00042-, fin", {"ABC-2021-00042"}},
                        {"ABCDEFG-2021-00042", {}},
                        {"ABCDEF-2021-00042", {"ABCDEF-2021-00042"}},
                        {"A-2021-00042", {}},
                        {"1ABC-2021-00042", {}},
                        {"\xC3\x89" "ABC-2021-00042", {}},
                        {"(AB-2020-123, CD-2021-456)", {"AB-2020-123", "CD-2021-456"}},
                        {"AB-2020-123-CD-2021-456", {}},
                        {"AB\xE2\x80\x90" "2020\xE2\x80\x91" "123", {"AB\xE2\x80\x90" "2020\xE2\x80\x91" "123"}},
                    });
        const auto found = names_test::run_family(dlib::find_dated_references, "ABC-2021-00042");
        // The lines below read the first element, so a list of another size has to end the test
        // here.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].score, 0.8);
        EXPECT_EQ(found[0].priority, dlib::pii_kind_priority(KIND_ID));
    }

    // The former find_dated_references, which looked for each dash with
    // std::find one code point at a time.
    void old_find_dated_references(const dlib::pii_detector& detector, const dlib::rule_pass_text& pass,
                                   std::vector<rule_span>& out)
    {
        if (!detector.is_enabled(KIND_ID))
            return;
        const decoded_text& d = pass.decoded;
        const std::vector<std::uint32_t>& cp = d.code_points;
        // For a code point below '0' the unsigned difference wraps to a very large number, so one
        // comparison tests both ends of the range: '9' gives 9 and passes, '/' wraps and fails.
        const auto is_digit = [](std::uint32_t c) { return c - '0' < 10u; };
        const auto is_capital_ascii = [](std::uint32_t c) { return c >= 'A' && c <= 'Z'; };
        const auto at = [&d](std::uint64_t i) { return i < d.size() ? d.code_points[i] : 0; };
        // These prefixes belong to public security catalogues, whose numbers have the same form.
        // The prefix must match as a whole, so a longer one that merely contains CVE is not turned
        // away.
        const auto is_advisory_prefix = [](std::string_view prefix) {
            for (std::string_view p : {"CVE", "CWE", "CAPEC", "GHSA", "EUVD", "CNVD", "JVNDB"})
                if (prefix == p)
                    return true;
            return false;
        };
        // The end of the last reference kept. A new one may not start before it, so the spans do
        // not overlap.
        std::uint64_t kept_end = 0;
        // Each dash is tried as the one between prefix and year. The search resumes just after it,
        // so the dash before the serial is tried too, but it has a digit in front and fails for
        // want of capitals.
        for (auto dash = std::find(cp.begin(), cp.end(), U'-'); dash != cp.end();
             dash = std::find(dash + 1, cp.end(), U'-')) {
            const std::uint64_t k = static_cast<std::uint64_t>(dash - cp.begin());
            std::uint64_t s = k;
            // Goes back over as many as seven capitals, one more than allowed, so that ABCDEFG
            // counts as seven and is refused instead of being read as BCDEFG.
            while (s > 0 && k - s <= 6 && is_capital_ascii(cp[s - 1]))
                --s;
            const std::uint64_t capitals = k - s;
            if (capitals < 2 || capitals > 6 || s < kept_end)
                continue;
            // Refuses a prefix that is the tail of something longer. Lower case and accented
            // letters are caught here, since the step back takes in ASCII capitals alone: xABC and
            // ÉABC both fail.
            if (s > 0 && (is_letter(cp[s - 1]) || is_digit(cp[s - 1]) || cp[s - 1] == '-'))
                continue;
            std::string prefix;
            for (std::uint64_t i = s; i < k; ++i)
                prefix.push_back(static_cast<char>(cp[i]));
            if (is_advisory_prefix(prefix))
                continue;
            // Up to five digits are read for a year of four, so a fifth shows up as a wrong
            // length. The value stays below 100000 and cannot overflow.
            std::uint64_t y = k + 1;
            int year = 0;
            while (y < cp.size() && y - (k + 1) < 5 && is_digit(cp[y]))
                year = year * 10 + static_cast<int>(cp[y++] - '0');
            if (y - (k + 1) != 4 || year < 1990 || year > 2099 || at(y) != '-')
                continue;
            std::uint64_t e = y + 1;
            // Reads one digit past the six allowed, for the same reason: 1234567 counts as seven
            // and is refused, not cut.
            while (e < cp.size() && e - (y + 1) < 7 && is_digit(cp[e]))
                ++e;
            const std::uint64_t serial = e - (y + 1);
            if (serial < 3 || serial > 6)
                continue;
            const std::uint32_t after = at(e);
            // A dash after the serial refuses the reference only if a letter or digit follows it:
            // ABC-2021-00042-7 is part of a longer code, while in "ABC-2021-00042-, fin" the last
            // dash is left outside the value.
            if (is_letter_or_digit(after) || (after == '-' && is_letter_or_digit(at(e + 1))))
                continue;
            detector.add_candidate(out, s, e, KIND_ID, 0.8, 0, false);
            kept_end = e;
        }
    }

    // The dated references against the former search, over texts of codes,
    // pieces of codes, dashes (and the other hyphens, which the text reads
    // as dashes) and what may stand around them, dashes next to each other
    // and sixteen or more code points apart.
    TEST(find_dated_references, same_as_the_former_search_over_generated_texts)
    {
        // Halves such as ABC- and 2021- can join into full references or spoil a neighbour. The
        // last part has 17 code points and no dash, so one of it between two dashes already sets
        // them more than sixteen apart.
        const char* const parts[] = {"AB-2021-00042", "ABCDEF-2099-123", "ABCDEFG-2021-00042", "CVE-2021-44228",
                                     "AB",            "ABC-",            "-2021",              "2021-",
                                     "-123",          "00042",           "1234567",            "-",
                                     "x",             "1",               "\xC3\x89",            "\xE2\x80\x90",
                                     " ",             ", ",              "(",                  ")",
                                     "texte sans tiret "};
        expect_same_over_generated_texts(parts, 0x2545F4914F6CDD1DULL, 40, dlib::find_dated_references,
                                         old_find_dated_references);
    }
}
