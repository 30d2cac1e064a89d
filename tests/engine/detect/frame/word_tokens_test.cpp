#include "engine/detect/frame/word_tokens.h"

#include "engine/detect/frame/tag_shield.h"
#include "engine/interface/text_case.h"
#include "engine/interface/utf8_text.h"
#include "engine/pseudonymize/crockford.h"
#include "engine/pseudonymize/pseudonymizer.h"
#include "tests/engine/detect/frame/detector_fixture.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
    using dlib::word_token;

    std::vector<std::pair<std::string, std::int32_t>> words_of(const std::string& text)
    {
        std::vector<std::pair<std::string, std::int32_t>> out;
        for (const word_token& w : dlib::tokenize_words(decoded_text(text, true)))
            out.emplace_back(w.text, w.casing);
        return out;
    }

    TEST(word_tokens, words_and_case_forms)
    {
        using dlib::casing_camel, dlib::casing_capitalised, dlib::casing_none, dlib::casing_other, dlib::casing_upper;
        struct row
        {
            std::string text;
            std::vector<std::pair<std::string, std::int32_t>> words;
        };
        const std::vector<row> rows = {
            {"", {}},
            {"12, 34 !?", {}},
            {"O'Neil", {{"O", casing_upper}, {"Neil", casing_capitalised}}},
            {"McDonald MCDONALD mcDonald HEllo", {{"McDonald", casing_camel}, {"MCDONALD", casing_upper},
                                                  {"mcDonald", casing_other}, {"HEllo", casing_other}}},
            {"Straße \xc3\x9f", {{"Straße", casing_capitalised}, {"\xc3\x9f", casing_other}}},
            {"\xe4\xb8\xad\xe6\x96\x87", {{"\xe4\xb8\xad\xe6\x96\x87", casing_none}}},
            {"a\xe4\xb8\xad", {{"a\xe4\xb8\xad", casing_other}}},
            {"e\xcc\x81t\xc3\xa9", {{"e\xcc\x81t\xc3\xa9", casing_other}}},
            {"Marie-Claire A4 \xc3\x89""COLE J", {{"Marie", casing_capitalised}, {"Claire", casing_capitalised},
                                                 {"A", casing_upper}, {"\xc3\x89""COLE", casing_upper}, {"J", casing_upper}}},
            {"Ab\xff""cd", {{"Ab", casing_capitalised}, {"cd", casing_other}}},
            // A capital after a small letter across the end of the opening
            // ASCII letters, inside them, or not at all.
            {"De\xc3\x89""cole DE\xc3\xa9""cole A\xc3\x89""b Ab\xc3\x89 AbC\xc3\xa9 A\xc3\xa9",
             {{"De\xc3\x89""cole", casing_camel}, {"DE\xc3\xa9""cole", casing_other}, {"A\xc3\x89""b", casing_other},
              {"Ab\xc3\x89", casing_camel}, {"AbC\xc3\xa9", casing_camel}, {"A\xc3\xa9", casing_capitalised}}},
            {"ABCDEFGHIJKLMNOPQRSTUVWXYZabc aBCdefghijklmnopqrstuvwxyzA ABcdefghijklmnopqrstuvwxyZ",
             {{"ABCDEFGHIJKLMNOPQRSTUVWXYZabc", casing_other}, {"aBCdefghijklmnopqrstuvwxyzA", casing_other},
              {"ABcdefghijklmnopqrstuvwxyZ", casing_camel}}},
            {"Abcdefghijklmnopqrstuvwxyz\xc3\xa9Z", {{"Abcdefghijklmnopqrstuvwxyz\xc3\xa9Z", casing_camel}}},
        };
        for (const row& r : rows)
            EXPECT_EQ(words_of(r.text), r.words) << r.text;
        const auto tokens = dlib::tokenize_words(decoded_text("x \xc3\x89lodie", true));
        ASSERT_EQ(tokens.size(), 2u);
        EXPECT_EQ(tokens[1].begin, 2u);
        EXPECT_EQ(tokens[1].end, 8u);
        EXPECT_EQ(tokens[1].folded, "elodie");
    }

    // The tokenizer folds a word letter by letter; the result must be
    // fold_text of the whole word for every letter, alone, between ASCII
    // letters and next to a letter without a fold of its own.
    TEST(word_tokens, folds_are_those_of_fold_text)
    {
        std::string text;
        std::size_t letters = 0;
        for (std::uint32_t c = 0x80; c < 0x3000; ++c) {
            if (!is_letter(c))
                continue;
            ++letters;
            for (const std::uint32_t neighbour : {0x41u, 0x7Au, 0xC9u, 0x4E2Du}) {
                append_utf8(text, c);
                text += ' ';
                append_utf8(text, neighbour);
                append_utf8(text, c);
                append_utf8(text, neighbour);
                text += ' ';
            }
        }
        ASSERT_GT(letters, 1000u);
        std::size_t checked = 0;
        for (const word_token& w : dlib::tokenize_words(decoded_text(text, true))) {
            EXPECT_EQ(w.folded, fold_text(w.text)) << w.text;
            ++checked;
        }
        EXPECT_EQ(checked, letters * 8);
    }

    std::vector<std::pair<std::uint64_t, std::uint64_t>> tags_of(const std::string& text,
                                                                 const dlib::pii_detector::tag_verifier& verify)
    {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
        for (const auto& r : dlib::find_existing_tags(decoded_text(text, true), text, verify))
            out.emplace_back(r.begin, r.end);
        return out;
    }

    TEST(word_tokens, tag_shapes)
    {
        // A verifier that accepts every well-formed shape shows the grammar.
        const dlib::pii_detector::tag_verifier any = [](std::string_view) { return true; };
        using ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
        struct row
        {
            std::string text;
            ranges expected;
        };
        const std::vector<row> rows = {
            {"[[PERSON:Kx3Vqrst#7KQ]]", {{0, 23}}},
            {"[[person:Kx3Vqrst#7KQ]]", {}},
            {"[[PERSONS:Kx3Vqrst#7KQ]]", {}},
            {"[[PERSON:#7KQ]]", {}},
            {"[[PERSON:ab#7UQ]]", {}},
            {"[[PERSON:ab#7$Q]]", {}},
            {"[[PERSON:ab#oil]]", {{0, 17}}},
            {"[[PHONE:x]y#ABC]]", {}},
            {"[[ [[EMAIL:ab#0Z1]]", {{3, 19}}},
            {"a [[ORG:ab#012]] b [[ORG:cd", {{2, 16}}},
            {"[[ORG:cd [[ORG:ab#012]]", {{9, 23}}},
            {"[[ ORG:ab#012]]", {}},
            {"[[ORG:" + std::string(20001, 'a') + "#012]]", {}},
            {"[[ORG:" + std::string(20000, 'a') + "#012]]", {{0, 20012}}},
        };
        for (const row& r : rows)
            EXPECT_EQ(tags_of(r.text, any), r.expected) << r.text.substr(0, 40);
        // Without a verifier nothing is shielded.
        EXPECT_TRUE(tags_of("[[PERSON:Kx3Vqrst#7KQ]]", {}).empty());
    }

    // The search jumps to each "[" eight code points a step: a tag after
    // fillers of every length, among them single brackets and code points
    // whose low bits are those of "[", is found where it stands.
    TEST(word_tokens, tags_at_every_offset)
    {
        const dlib::pii_detector::tag_verifier any = [](std::string_view) { return true; };
        const char* const fillers[] = {"a", " ", "[", "]", "\xC5\x9B" /* U+015B */, "\xF0\x90\x81\x9B" /* U+1005B */,
                                       "\xE5\xAD\x9B" /* U+5B5B */};
        for (std::size_t offset = 0; offset <= 25; ++offset) {
            for (std::size_t pick = 0; pick < std::size(fillers); ++pick) {
                std::string text;
                for (std::size_t k = 0; k < offset; ++k)
                    text += fillers[(k + pick) % std::size(fillers)];
                text += "[[ORG:ab#012]] [";
                using ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
                EXPECT_EQ(tags_of(text, any), (ranges{{offset, offset + 14}}))
                    << offset << " " << pick;
                EXPECT_TRUE(tags_of(text.substr(0, text.size() - 4) + "]", any).empty()) << offset << " " << pick;
            }
        }
    }

    // The former tag search, which walks the code points from the first:
    // the reference of the search that starts at the first "[" byte.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> former_tags(const decoded_text& decoded,
                                                                     std::string_view utf8,
                                                                     const dlib::pii_detector::tag_verifier& verify)
    {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> tags;
        const std::vector<std::uint32_t>& cps = decoded.code_points;
        const std::size_t n = cps.size();
        std::size_t closing = 0;
        bool searched = false;
        std::string type;
        std::size_t d = 0;
        while (d + 1 < n) {
            while (d < n - 1 && cps[d] != '[')
                ++d;
            if (d + 1 >= n)
                break;
            if (cps[d + 1] != '[') {
                d += 2;
                continue;
            }
            const std::size_t i = d + 2;
            if (!searched || closing < i) {
                closing = n;
                for (std::size_t k = i; k + 1 < n; ++k)
                    if (cps[k] == ']' && cps[k + 1] == ']') {
                        closing = k;
                        break;
                    }
                searched = true;
            }
            if (closing == n)
                break;
            std::size_t c = i;
            type.clear();
            while (c < closing && type.size() < 16 &&
                   ((cps[c] >= 'A' && cps[c] <= 'Z') || (cps[c] >= '0' && cps[c] <= '9')))
                type.push_back(static_cast<char>(cps[c++]));
            if (c >= closing || cps[c] != ':' || !dlib::tag_kind_names().contains(type)) {
                ++d;
                continue;
            }
            const std::size_t e = closing;
            bool well_formed = e >= c + 6 && cps[e - 4] == '#';
            for (std::size_t k = e - 3; well_formed && k < e; ++k)
                well_formed = cps[k] < 0x80 && dlib::crockford_value(static_cast<char>(cps[k])) >= 0;
            well_formed = well_formed && (e - 4) - (c + 1) <= dlib::max_tag_body_code_points;
            for (std::size_t k = c + 1; well_formed && k + 4 < e; ++k)
                well_formed = cps[k] != '[' && cps[k] != ']';
            if (well_formed && verify) {
                const std::uint64_t first = decoded.offsets.at(d);
                const std::uint64_t last = decoded.offsets.at(e + 2);
                well_formed = verify(utf8.substr(first, last - first));
            } else {
                well_formed = false;
            }
            if (!well_formed) {
                ++d;
                continue;
            }
            tags.emplace_back(d, e + 2);
            d = e + 2;
        }
        return tags;
    }

    // The search starts at the first "[" byte of the text: texts of tags,
    // brackets, brackets apart by characters the normalisation leaves out,
    // code points whose low bits are those of "[", longer forms, malformed
    // bytes, cut at every place from either end, with verifiers that take
    // every tag, none, or every other one, give the tags of the former walk.
    TEST(word_tokens, tags_from_the_first_bracket_are_those_of_the_former_walk)
    {
        const std::vector<std::string> pieces = {
            "[[",       "[",  "]]", "]",  "ORG:",         "PERSON:",      "EMAIL:", "ab", "#012", "#7KQ",
            " ",        "x",  "\xC2\xAD", "\xE2\x80\x8B", "\xEF\xBB\xBF", "\xC5\x9B", "\xEF\xBC\xBB",
            "\xF0\x90\x81\x9B", "\xE5\xAD\x9B", "\xFF", "\xE2\x82", "\xC3\xA9",
            "[[ORG:ab#012]]", "[\xC2\xAD[ORG:ab#012]]", "[[PERSON:x\xC3\xA9y#7KQ]]", "[[EMAIL:a]b#0Z1]]",
            "[[ORG:a\xE2\x80\x8B" "b#012]\xC2\xAD]"};
        const dlib::pii_detector::tag_verifier any = [](std::string_view) { return true; };
        const dlib::pii_detector::tag_verifier even = [](std::string_view tag) { return tag.size() % 2 == 0; };
        const dlib::pii_detector::tag_verifier none;
        std::mt19937 random(41);
        for (int round = 0; round < 1500; ++round) {
            std::string text;
            const std::size_t count = 1 + random() % 14;
            for (std::size_t k = 0; k < count; ++k)
                text += pieces[random() % pieces.size()];
            for (std::size_t cut = 0; cut <= text.size(); ++cut) {
                for (const std::string& part : {text.substr(0, cut), text.substr(cut)}) {
                    const decoded_text decoded(part, true);
                    for (const auto* verify : {&any, &even, &none}) {
                        std::vector<std::pair<std::uint64_t, std::uint64_t>> found;
                        for (const auto& r : dlib::find_existing_tags(decoded, part, *verify))
                            found.emplace_back(r.begin, r.end);
                        ASSERT_EQ(found, former_tags(decoded, part, *verify)) << round << " " << cut << " " << part;
                    }
                }
            }
        }
    }

    // The words as the header states them, read code point by code point.
    dlib::word_tokens plain_words(const decoded_text& text)
    {
        dlib::word_tokens words;
        const std::vector<std::uint32_t>& cp = text.code_points;
        for (std::size_t i = 0; i < cp.size();) {
            if (!is_letter(cp[i])) {
                ++i;
                continue;
            }
            word_token w;
            std::string utf8;
            w.begin = i;
            std::size_t capitals = 0;
            std::size_t smalls = 0;
            bool previous_small = false;
            bool capital_after_small = false;
            for (; i < cp.size() && is_letter(cp[i]); ++i) {
                const bool capital = dlib::is_upper_letter(cp[i]);
                const bool small = !capital && dlib::is_lower_letter(cp[i]);
                capitals += capital ? 1 : 0;
                smalls += small ? 1 : 0;
                capital_after_small = capital_after_small || (capital && previous_small);
                previous_small = small;
                append_utf8(utf8, cp[i]);
            }
            w.end = i;
            w.text = words.keep(utf8);
            w.folded = words.keep(fold_text(utf8));
            if (capitals == 0)
                w.casing = smalls == 0 ? dlib::casing_none : dlib::casing_other;
            else if (smalls == 0)
                w.casing = dlib::casing_upper;
            else if (!dlib::is_upper_letter(cp[w.begin]))
                w.casing = dlib::casing_other;
            else if (capitals == 1)
                w.casing = dlib::casing_capitalised;
            else
                w.casing = capital_after_small ? dlib::casing_camel : dlib::casing_other;
            words.push_back(w);
        }
        return words;
    }

    std::string describe_words(const dlib::word_tokens& words)
    {
        std::string s;
        for (const word_token& w : words)
            s += "[" + std::to_string(w.begin) + "," + std::to_string(w.end) + " " + std::string(w.text) + " " + std::string(w.folded) + " " +
                 std::to_string(w.casing) + "]";
        return s;
    }

    // The ASCII letters of a word are counted eight a step: words of every
    // length and case pattern at every offset, ended by code points that
    // share the low bits of a letter, that the 16-bit packing saturates, or
    // that are letters beyond ASCII, give the words of a plain walk.
    TEST(word_tokens, words_at_every_offset_and_length)
    {
        const std::uint32_t ends[] = {' ', '@', '[', '`', '{', '0', 0x7F, 0xC1, 0xE9, 0x130, 0x141, 0x161,
                                      0x7FFF, 0x8000, 0x10041, 0x10061, 0x1D400, 0x80000041u, 0xFFFFFFFFu};
        const char* const patterns[] = {"a", "A", "aB", "Ab", "AB", "abC"};
        for (std::size_t offset = 0; offset <= 9; ++offset)
            for (std::size_t length = 1; length <= 19; ++length)
                for (const char* pattern : patterns)
                    for (const std::uint32_t end : ends) {
                        decoded_text text;
                        for (std::size_t k = 0; k < offset; ++k)
                            text.code_points.push_back(k % 2 == 0 ? ' ' : '.');
                        const std::string p = pattern;
                        for (std::size_t k = 0; k < length; ++k)
                            text.code_points.push_back(static_cast<unsigned char>(p[k % p.size()]));
                        text.code_points.push_back(end);
                        for (std::size_t k = 0; k < length % 5; ++k)
                            text.code_points.push_back('Q' - static_cast<std::uint32_t>(k));
                        ASSERT_EQ(describe_words(dlib::tokenize_words(text)), describe_words(plain_words(text)))
                            << offset << " " << length << " " << pattern << " " << end;
                    }
    }

    // The texts and folds lie in blocks of the word_tokens: words beyond
    // ASCII take more bytes than the first block gives the text (two a code
    // point), a letter without a fold of its own is folded whole, and the
    // views stay right once the words are moved.
    TEST(word_tokens, words_keep_their_bytes_across_blocks_and_moves)
    {
        std::string utf8;
        for (int k = 0; k < 300; ++k)
            utf8 += k % 3 == 0 ? "\xc3\x89t\xc3\xa9 " : k % 3 == 1 ? "Stra\xc3\x9f""e " : "\xe1\xba\x9e\xef\xac\x83x ";
        utf8 += "Fin";
        const decoded_text text(utf8, true);
        const std::string expected = describe_words(plain_words(text));
        dlib::word_tokens words = dlib::tokenize_words(text);
        EXPECT_EQ(describe_words(words), expected);
        const dlib::word_tokens moved = std::move(words);
        EXPECT_EQ(describe_words(moved), expected);
        std::vector<dlib::word_tokens> held;
        held.push_back(dlib::tokenize_words(text));
        held.push_back(dlib::tokenize_words(decoded_text("un deux", true)));
        EXPECT_EQ(describe_words(held[0]), expected);
        EXPECT_EQ(describe_words(held[1]), "[0,2 un un 0][3,7 deux deux 0]");
    }

    // The walk the tokenizer made before it read words from bits of the
    // narrowed code points, without its SSE2 steps and with the bytes in
    // strings: the opening ASCII letters counted in one pass, the letters
    // beyond ASCII after them, folds letter by letter from a table while
    // each letter has one of its own, and the camel test asked last.
    struct former_word
    {
        std::uint64_t begin = 0;
        std::uint64_t end = 0;
        std::string text;
        std::string folded;
        std::int32_t casing = dlib::casing_other;
        bool operator==(const former_word&) const = default;
    };

    std::vector<former_word> former_words(const decoded_text& text)
    {
        struct entry
        {
            bool letter = false;
            bool capital = false;
            bool small = false;
            bool own_fold = false;
            std::string fold;
        };
        static const std::vector<entry> table = [] {
            std::vector<entry> built(0x2000);
            for (std::uint32_t c = 0; c < 0x2000; ++c) {
                entry& e = built[c];
                if (!is_letter(c))
                    continue;
                e.letter = true;
                e.capital = c < 0x80 ? c - 'A' < 26u : dlib::is_upper_letter(c);
                e.small = !e.capital && (c < 0x80 ? c - 'a' < 26u : dlib::is_lower_letter(c));
                std::string utf8;
                append_utf8(utf8, c);
                const std::string folded = fold_text(utf8);
                if (!folded.empty() && folded.size() <= 6 && folded.find_first_of(" \t\n\v\f\r") == std::string::npos) {
                    e.own_fold = true;
                    e.fold = folded;
                }
            }
            return built;
        }();
        std::vector<former_word> words;
        const std::vector<std::uint32_t>& cps = text.code_points;
        const std::size_t n = cps.size();
        std::size_t i = 0;
        while (i < n) {
            const std::uint32_t first = cps[i];
            if (first < 0x80 ? (first | 0x20) - 'a' >= 26u : first < 0x2000 ? !table[first].letter : !is_letter(first)) {
                ++i;
                continue;
            }
            former_word& token = words.emplace_back();
            token.begin = i;
            std::size_t capitals = 0;
            for (; i < n && (cps[i] | 0x20) - 'a' < 26u; ++i)
                capitals += ((cps[i] >> 5) & 1) ^ 1;
            const std::size_t ascii_end = i;
            std::size_t smalls = (ascii_end - token.begin) - capitals;
            bool capital_after_small = false;
            bool ascii = true;
            if (i < n && cps[i] >= 0x80) {
                bool previous_small = ascii_end > token.begin && (cps[ascii_end - 1] & 0x20) != 0;
                for (; i < n; ++i) {
                    const std::uint32_t c = cps[i];
                    bool capital = false;
                    bool small = false;
                    if (c < 0x80) {
                        if ((c | 0x20) - 'a' >= 26u)
                            break;
                        capital = (c & 0x20) == 0;
                        small = !capital;
                    } else if (c < 0x2000) {
                        if (!table[c].letter)
                            break;
                        capital = table[c].capital;
                        small = table[c].small;
                        ascii = false;
                    } else {
                        if (!is_letter(c))
                            break;
                        capital = dlib::is_upper_letter(c);
                        small = !capital && dlib::is_lower_letter(c);
                        ascii = false;
                    }
                    if (capital) {
                        ++capitals;
                        if (previous_small)
                            capital_after_small = true;
                    }
                    if (small)
                        ++smalls;
                    previous_small = small;
                }
            }
            token.end = i;
            for (std::size_t k = token.begin; k < token.end; ++k)
                append_utf8(token.text, cps[k]);
            if (ascii) {
                for (const char b : token.text)
                    token.folded += static_cast<char>(b | 0x20);
            } else {
                bool own_folds = true;
                for (std::size_t k = token.begin; own_folds && k < token.end; ++k) {
                    const std::uint32_t c = cps[k];
                    if (c < 0x80)
                        token.folded += static_cast<char>(c | 0x20);
                    else if (c < 0x2000 && table[c].own_fold)
                        token.folded += table[c].fold;
                    else
                        own_folds = false;
                }
                if (!own_folds)
                    token.folded = fold_text(token.text);
            }
            if (capitals == 0)
                token.casing = smalls == 0 ? dlib::casing_none : dlib::casing_other;
            else if (smalls == 0)
                token.casing = dlib::casing_upper;
            else if (!dlib::is_upper_letter(cps[token.begin]))
                token.casing = dlib::casing_other;
            else if (capitals == 1)
                token.casing = dlib::casing_capitalised;
            else {
                for (std::size_t k = token.begin + 1; !capital_after_small && k < ascii_end; ++k)
                    capital_after_small = (cps[k] & 0x20) == 0 && (cps[k - 1] & 0x20) != 0;
                token.casing = capital_after_small ? dlib::casing_camel : dlib::casing_other;
            }
        }
        return words;
    }

    // The generated texts' choices, the same from run to run.
    struct xorshift
    {
        std::uint64_t seed;
        std::uint64_t operator()()
        {
            seed ^= seed << 13;
            seed ^= seed >> 7;
            seed ^= seed << 17;
            return seed;
        }
    };

    std::vector<former_word> as_former(const dlib::word_tokens& words)
    {
        std::vector<former_word> out;
        for (const word_token& w : words) {
            out.push_back({w.begin, w.end, std::string(w.text), std::string(w.folded), w.casing});
            EXPECT_EQ(w.lists, 0u);
        }
        return out;
    }

    std::vector<former_word> words_as_former(const decoded_text& text) { return as_former(dlib::tokenize_words(text)); }

    // The tokenizer reads 64 code points a step from their bits and runs
    // of them at once: over generated texts of words in every case, with
    // letters beyond ASCII (é, ß, Greek, Cyrillic, letters past U+2000 and
    // beyond the 16-bit range), invisible characters, tags, malformed UTF-8
    // and words across the ends of every step and of the text, it finds
    // the words of the former walk, byte for byte.
    TEST(word_tokens, generated_texts_give_the_words_of_the_former_walk)
    {
        const char* const pieces[] = {
            "a", "Z", "word", "Word", "WORD", "wORD", "McDonald", "abcdefghijklmnopqrstuvwxyzABCDEFGH",
            "\xc3\xa9", "\xc3\x89", "\xc3\x9f", "Stra\xc3\x9f" "e", "\xc3\x89" "COLE", "d\xc3\xa9j\xc3\xa0",
            "\xce\xb1", "\xce\xa3", "\xcf\x82", "\xce\x86\xce\xb8\xce\xae\xce\xbd\xce\xb1",  // Greek
            "\xd0\x94", "\xd0\xb4", "\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0",        // Cyrillic
            "\xe1\xba\x9e", "\xe1\xb8\x80", "\xe2\xb1\xa5", "\xe2\x84\xaa", "\xef\xac\x83",     // past U+1E00
            "\xea\x9c\xb2", "\xe4\xb8\xad", "\xf0\x90\x90\x80", "\xf0\x90\x90\xa8",              // U+A732, U+4E2D, Deseret
            "\xcc\x81", "\xc2\xad", "\xe2\x80\x8b", "\xef\xbb\xbf", "\xc2\xa0", "\xe2\x80\x91",  // marks, invisibles
            "\xe2\x80\x99", "\xc2\xab", "\xc3\x97",                                              // no letters
            "\xc3\x80", "\xc3\x9e", "\xc3\xbe", "\xc3\xbf", "\xc3\xb7", "\xc2\xb5", "\xc2\xaa", "\xc3\xa6", // Latin-1
            "\xc3\x86" "lfred", "Z\xc3\xbcrich", "\xc5\xb8", "\xc4\x80",
            " ", " ", " ", ".", "-", "'", "0", "42", "\n", "[", "]", "@",
            "[[PERSON:Kx3Vqrst#7KQ]]", "[[ORG:ab#012]]",
            "\xff", "\xc3", "\xe2\x82", "\xed\xa0\x80", "\xc0\xaf", "\x80",                       // malformed
        };
        xorshift next{0x9E3779B97F4A7C15ull};
        std::size_t words = 0;
        // The words of each text in the room of those of the text before,
        // longer or shorter, as the rule pass keeps it.
        dlib::word_tokens kept;
        for (int round = 0; round < 3000; ++round) {
            std::string text;
            const std::size_t count = next() % 90;
            for (std::size_t k = 0; k < count; ++k) {
                // Letters more often than the rest, so that words run long.
                const std::size_t pick = next() % (std::size(pieces) + 12);
                text += pieces[pick < std::size(pieces) ? pick : pick % 8];
            }
            for (const bool normalise : {true, false}) {
                const decoded_text decoded(text, normalise);
                const std::vector<former_word> expected = former_words(decoded);
                ASSERT_EQ(words_as_former(decoded), expected) << round << " " << normalise << " " << text;
                kept = dlib::tokenize_words(decoded, std::move(kept));
                ASSERT_EQ(as_former(kept), expected) << round << " " << normalise << " " << text;
                words += expected.size();
            }
        }
        EXPECT_GT(words, 50000u);
        // Words of each shape at every offset from a step's start, so that
        // they end at, before and after the ends of steps.
        const char* const shapes[] = {"abc", "Abc", "ABC", "aB", "\xc3\xa9t\xc3\xa9", "caf\xc3\xa9", "\xc3\x89" "cole",
                                      "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz",
                                      "abcdefghijklmnopqrstuvwxyz\xc3\xa9" "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz"};
        for (std::size_t offset = 0; offset <= 140; ++offset)
            for (const char* shape : shapes)
                for (const char* after : {"", " ", "\xe2\x80\x99", "\xc3\xa9"}) {
                    std::string text;
                    for (std::size_t k = 0; k < offset; ++k)
                        text += k % 9 == 8 ? "x" : k % 2 == 0 ? " " : ".";
                    text += shape;
                    text += after;
                    text += " Fin";
                    const decoded_text decoded(text, true);
                    ASSERT_EQ(words_as_former(decoded), former_words(decoded)) << offset << " " << shape << " " << after;
                }
        // Code points no decoding gives, at the ends of 64-code-point steps.
        for (std::size_t length = 60; length <= 130; ++length)
            for (const std::uint32_t odd : {0x80000041u, 0xFFFFFFFFu, 0x7FFFFFFFu, 0x110000u, 0u}) {
                decoded_text decoded;
                for (std::size_t k = 0; k < length; ++k)
                    decoded.code_points.push_back(k % 7 == 6 ? 0xE9u : k % 3 == 0 ? 'A' + k % 26 : 'a' + k % 26);
                decoded.code_points[length / 2] = odd;
                decoded.code_points.back() = odd;
                ASSERT_EQ(words_as_former(decoded), former_words(decoded)) << length << " " << odd;
            }
    }

    // The tokenizer narrows sixteen code points a step, copies the texts of
    // words with Latin-1 letters sixteen bytes a step and reads their folds
    // from folds made for the whole text: every piece of a mixed text, cut
    // at every start within a 64-code-point step and at every end, so that
    // words meet the ends of the steps and of the text everywhere, gives the
    // words of the former walk.
    TEST(word_tokens, every_cut_of_mixed_texts_gives_the_words_of_the_former_walk)
    {
        struct category
        {
            const char* name;
            std::vector<const char*> pieces;
        };
        const std::vector<category> categories = {
            {"ascii", {"a", "Z", "word", "Word", "WORD", "wORD", "McDonald", "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ"}},
            {"latin1",
             {"\xc3\xa9", "\xc3\x89", "caf\xc3\xa9", "\xc3\xa9t\xc3\xa9", "d\xc3\xa9j\xc3\xa0", "Stra\xc3\x9f" "e",
              "\xc3\x86" "lfred", "\xc3\xa6", "\xc3\xbf", "\xc3\xb8", "\xc3\xbe", "\xc3\xb0", "\xc3\x9e",
              "Z\xc3\xbcrich", "abcdefghijklmnopq\xc3\xa9rstuvwxyzabcdefgh\xc3\x80ij\xc3\xb1"}},
            {"other scripts",
             {"\xc5\x82\xc3\xb3" "d\xc5\xba", "\xc5\x90", "\xce\x91\xce\xb8\xce\xae\xce\xbd\xce\xb1",
              "\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0", "\xe4\xb8\xad\xe6\x96\x87",
              "\xe3\x81\x8b\xe3\x81\xaa", "\xf0\x90\x90\x80"}},
            {"digits", {"0", "42", "2024", "3,14"}},
            {"punctuation", {".", ",", ";", ":", "!", "?", "(", ")", "\"", "\xc2\xab", "\xc2\xbb", "@", "[", "]"}},
            {"apostrophes", {"'", "\xe2\x80\x99", "\xca\xbc", "`"}},
            {"hyphens", {"-", "\xe2\x80\x90", "\xe2\x80\x91", "\xe2\x80\x93", "\xe2\x80\x94", "\xc2\xad"}},
            {"separators",
             {" ", " ", "\t", "\n", "\xc2\xa0", "\xe2\x80\xaf", "\xe2\x80\x89", "\xe3\x80\x80", "\xe2\x80\xa8",
              "\xe2\x80\x8b"}},
        };
        xorshift next{0x2545F4914F6CDD1Dull};
        for (int round = 0; round < 6; ++round) {
            std::string text;
            while (text.size() < 260) {
                // Letters more often than the rest, so that words run long
                // and meet each other.
                const std::size_t pick = next() % (categories.size() + 3);
                const category& c = categories[pick < categories.size() ? pick : pick % 3];
                text += c.pieces[next() % c.pieces.size()];
            }
            for (const bool normalise : {true, false}) {
                const decoded_text whole(text, normalise);
                const std::vector<std::uint32_t>& cps = whole.code_points;
                for (std::size_t start = 0; start <= 64 && start <= cps.size(); ++start)
                    for (std::size_t end = start; end <= cps.size(); ++end) {
                        decoded_text cut;
                        cut.code_points.assign(cps.begin() + static_cast<std::ptrdiff_t>(start),
                                               cps.begin() + static_cast<std::ptrdiff_t>(end));
                        ASSERT_EQ(words_as_former(cut), former_words(cut))
                            << round << " " << normalise << " " << start << " " << end << " " << text;
                    }
            }
        }
    }

    // The Latin-1 letters from U+00C0 to U+00FE but U+00DF are read from
    // the bits with the ASCII ones: the table must call each of them a
    // capital (to U+00DE) or a small letter, as the casing counts them.
    TEST(word_tokens, latin1_letters_read_with_ascii_ones_have_one_case)
    {
        for (std::uint32_t c = 0xC0; c <= 0xFE; ++c) {
            if (c == 0xD7 || c == 0xF7 || c == 0xDF)
                continue;
            EXPECT_TRUE(is_letter(c)) << c;
            EXPECT_EQ(dlib::is_upper_letter(c), c <= 0xDE) << c;
            EXPECT_TRUE(dlib::is_upper_letter(c) || dlib::is_lower_letter(c)) << c;
        }
    }

    // Words of ASCII and Latin-1 letters are read from the 64 bits of a
    // step at once: every code point U+0080 to U+00FF and U+0100, U+0178
    // (whose small form is U+00FF), in words of lengths about the ends of
    // the 16-code-point groups and of the steps, at every offset, in every
    // mix of capitals and small letters, give the words of the former walk.
    TEST(word_tokens, latin1_words_at_the_ends_of_groups_and_steps)
    {
        std::vector<std::uint32_t> latin;
        for (std::uint32_t c = 0x80; c <= 0x100; ++c)
            latin.push_back(c);
        latin.push_back(0x178);
        const std::size_t lengths[] = {1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 66, 127, 128, 129};
        // Where the letter beyond ASCII stands, and the case of the others.
        const char* const mixes[] = {"a", "A", "Ab", "aB", "AAb"};
        std::size_t checked = 0;
        for (std::size_t li = 0; li < latin.size(); ++li)
            for (const std::size_t length : lengths)
                for (std::size_t m = 0; m < std::size(mixes); ++m) {
                    const std::size_t offset = (li * 7 + length + m * 13) % 70;
                    decoded_text decoded;
                    for (std::size_t k = 0; k < offset; ++k)
                        decoded.code_points.push_back(k % 3 == 2 ? 0xE9u : ' ');
                    const std::string mix = mixes[m];
                    const std::size_t turn = (li + m) % 4;
                    const std::size_t place = turn == 0 ? 0 : turn == 1 ? length - 1 : (li * 5) % length;
                    for (std::size_t k = 0; k < length; ++k) {
                        const bool small = (mix[k % mix.size()] & 0x20) != 0;
                        decoded.code_points.push_back(k == place ? latin[li] : (small ? 'a' : 'A') + k % 26);
                    }
                    decoded.code_points.push_back(li % 2 == 0 ? ' ' : 0xE0);
                    decoded.code_points.push_back(latin[(li * 3) % latin.size()]);
                    decoded.code_points.push_back('x');
                    ASSERT_EQ(words_as_former(decoded), former_words(decoded))
                        << std::hex << latin[li] << std::dec << " " << length << " " << mixes[m] << " " << offset;
                    ++checked;
                }
        EXPECT_EQ(checked, latin.size() * std::size(lengths) * std::size(mixes));
    }

    // The text of a word of at most 16 quick letters is copied one step of
    // sixteen bytes a run of ASCII letters: words of 1 to 18 letters with
    // Latin-1 letters at every pair of places (the same place for one),
    // side by side or at the ends, ending the text or followed by a blank,
    // at the start of a step and about its end, give the words of the
    // former walk.
    TEST(word_tokens, short_words_with_latin1_letters_at_every_pair_of_places)
    {
        for (std::size_t length = 1; length <= 18; ++length)
            for (std::size_t i = 0; i < length; ++i)
                for (std::size_t j = i; j < length; ++j)
                    for (const std::size_t offset : {std::size_t{0}, std::size_t{50}, std::size_t{63}})
                        for (const bool last : {true, false}) {
                            decoded_text decoded;
                            for (std::size_t k = 0; k < offset; ++k)
                                decoded.code_points.push_back(k % 5 == 4 ? 'q' : ' ');
                            for (std::size_t k = 0; k < length; ++k)
                                decoded.code_points.push_back(k == i   ? (length % 2 == 0 ? 0xC9u : 0xE9u)
                                                              : k == j ? 0xFCu
                                                                       : (k % 3 == 0 ? 'A' : 'a') + k);
                            if (!last)
                                decoded.code_points.push_back(' ');
                            ASSERT_EQ(words_as_former(decoded), former_words(decoded))
                                << length << " " << i << " " << j << " " << offset << " " << last;
                        }
    }

    TEST(word_tokens, only_tags_of_this_key_are_shielded)
    {
        const dlib::pseudonymization_key key(std::string(32, '\x5a'));
        const dlib::pseudonymizer p(key, dlib::pseudonymizer_options{});
        const dlib::pseudonymization_key other_key(std::string(32, '\x33'));
        const dlib::pseudonymizer other(other_key, dlib::pseudonymizer_options{});
        const std::string ours = p.tag(KIND_PERSON, "Jean Dupont");
        const std::string theirs = other.tag(KIND_PERSON, "Jean Dupont");
        ASSERT_NE(ours, theirs);
        std::string forged = ours;
        forged[forged.size() - 3] = forged[forged.size() - 3] == '0' ? '1' : '0';  // one check character

        const auto verify = dlib::tag_verifier_of(p);
        const std::string text = "a " + ours + " b " + theirs + " c " + forged;
        const auto tags = tags_of(text, verify);
        ASSERT_EQ(tags.size(), 1u);
        EXPECT_EQ(tags[0].first, 2u);
        EXPECT_EQ(tags[0].second, 2u + ours.size());

        // A kind hint makes no whole-text candidate over a real tag, but a
        // forged one does not hide the text.
        const auto detector = detector_test::make_detector({}, verify);
        EXPECT_TRUE(detector->find_spans(ours, {KIND_PERSON, 0}).empty());
        EXPECT_EQ(detector->find_spans(forged, {KIND_PERSON, 0}).size(), 1u);

        // A text shaped like a tag does not hide the address it holds.
        const std::string shaped = "[[EMAIL:jean.dupont@acme.fr#ABC]]";
        const auto found = detector->find_spans(shaped, {});
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(detector_test::text_of(shaped, found[0]), "jean.dupont@acme.fr");
        EXPECT_EQ(found[0].kind, KIND_EMAIL);
        // The same address in a real tag of this key stays shielded.
        const std::string real = p.tag(KIND_EMAIL, "jean.dupont@acme.fr") + " x";
        EXPECT_TRUE(detector->find_spans(real, {}).empty()) << real;
    }

    TEST(word_tokens, kind_priorities_and_letter_case)
    {
        EXPECT_EQ(dlib::pii_kind_priority(0), 0);
        EXPECT_EQ(dlib::pii_kind_priority(22), 0);
        EXPECT_EQ(dlib::pii_kind_priority(-1), 0);
        EXPECT_EQ(dlib::pii_kind_priority(KIND_PERSON), 50);
        EXPECT_EQ(dlib::pii_kind_priority(KIND_EMAIL), 100);
        EXPECT_EQ(dlib::pii_kind_priority(KIND_NATIONALITY), 72);
        EXPECT_TRUE(dlib::is_lower_letter(0xDF));
        EXPECT_TRUE(dlib::is_lower_letter('a'));
        EXPECT_FALSE(dlib::is_lower_letter('A'));
        EXPECT_TRUE(dlib::is_upper_letter(0xC9));
        EXPECT_FALSE(dlib::is_upper_letter('1'));
        EXPECT_EQ(dlib::tag_kind_names().size(), 21u);
        EXPECT_TRUE(dlib::tag_kind_names().contains("NATIONALITY"));
        EXPECT_FALSE(dlib::tag_kind_names().contains("NONE"));
    }
}
